#pragma once
// Element sets: an ordered list of element numbers of the open collection, collected by kind (all
// elements, a queue, a type or status, a filter, a subset file, a range, the history, outstanding
// elements of a period, elements above a priority). Browsers show one set each; random tests and
// rescheduling commands read them. A set lives in memory and is written only when asked.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/queue.h"

struct TBrowserParameters {
  std::uint16_t FromDay = 0;
  std::uint16_t ToDay = 0;
  std::uint8_t QueueKind = 0;  // 0 all elements, 1 items, 2 topics
  std::int32_t FirstElement = 0;
  std::int32_t LastElement = 0;
  double Threshold = 0;  // highest priority percentage admitted
  std::string SubsetFile;
};

// The parameters of every command that needs none.
extern TBrowserParameters DefaultBrowserParameters;

// The kinds of element sets; the child-only kinds collect nothing through FillOut.
enum TItemsKind : std::uint8_t {
  ikAll = 0,
  ikPending = 1,
  ikDrill = 2,
  ikPriority = 3,
  ikOutstanding = 4,
  ikTopics = 5,
  ikItems = 6,
  ikArticles = 7,     // child only
  ikSources = 8,      // child only
  ikDescendants = 9,  // child only
  ikTasks = 10,
  ikBranch = 11,  // child only
  ikDismissed = 12,
  ikMemorized = 13,
  ikFiltered = 14,
  ikLeeches = 15,
  ikSemiLeeches = 16,
  ikSubset = 17,
  ikRange = 18,
  ikHistory = 19,
  ikNone = 20,
  ikTopPriority = 21,
};
inline constexpr int BrowserKindCount = 22;

class TItems {
 public:
  explicit TItems(std::uint8_t kind);
  ~TItems();
  TItems(const TItems&) = delete;
  TItems& operator=(const TItems&) = delete;

  const std::uint8_t Kind;
  TBrowserParameters Params;
  TQueue Elements;

  // Copies the parameters and collects by kind; nothing is cleared first.
  void FillOut(const TBrowserParameters& parameters);
  void FillOutByKind();
  void FillOutFromQueue(const TQueue& queue);
  void FillOutFromFile(const std::string& path);
  void FillOutFromRange();
  void FillOutFromHistory();
  void FillOutOutstanding(std::uint16_t fromDay, std::uint16_t toDay, bool collect, std::uint8_t queueKind);
  void FillOutTopPriority();

  std::int32_t Count() const { return Elements.Count(); }
  std::int32_t GetElement(std::int32_t position) const { return Elements.Get(position); }
  void PutElement(std::int32_t position, std::int32_t element) { Elements.Put(position, element); }
  std::int32_t IndexOf(std::int32_t element) const { return Elements.IndexOf(element); }
  void SortQueue(TQueue& keys) { Elements.SortQueue(keys); }

  // A random position whose element is live and that is not excluded; 0 when none was found.
  std::int32_t RandomPosition(std::int32_t excludedPosition) { return RandomPosition(Elements, excludedPosition); }
  // A random live element other than excluded; 0 when none. remove takes it out of the set.
  std::int32_t RandomElement(std::int32_t excludedElement, bool remove) {
    return RandomElement(Elements, excludedElement, remove);
  }
  // The same draws over any set of elements (the collection's random-test set is a bare queue).
  static std::int32_t RandomPosition(const TQueue& set, std::int32_t excludedPosition);
  static std::int32_t RandomElement(TQueue& set, std::int32_t excludedElement, bool remove);
  // Spreads the set over the days toStart..toEnd after asking; false when nothing was moved.
  bool Reschedule(std::int32_t fromStart, std::int32_t fromEnd, std::int32_t toStart, std::int32_t toEnd);
};

// How many elements of a set of count go to each day of a period of days (the last days get fewer).
std::int32_t ElementsPerDay(std::int32_t count, std::int32_t days);
