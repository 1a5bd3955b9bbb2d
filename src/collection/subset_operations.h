#pragma once
// Operations over a set of elements (dismiss, forget, memorize, ordinals, templates, titles, transfer ...),
// run by TDatabase::ExecuteSubsetOperation under a progress box with a report. Here: the names and codes,
// and what a run asks of the windows and tools above the collection.
#include <cstdint>
#include <string>

#include "collection/records.h"

class TDatabase;
class TQueue;

inline constexpr int kSubsetOperationCount = 36;
namespace SubsetOp {
enum : int {
  Dismiss = 1, ExecuteDone = 2, Forget = 3, TurnItem = 4, TurnTopic = 5, StopIgnoring = 6, Memorize = 7,
  ResetHistory = 8, SpreadPriority = 9, AdjustPriority = 10, IncreasePriority = 11, DecreasePriority = 12,
  ChangeOrdinals = 13, PositionOrdinals = 14, PendingOrdinals = 15, DifficultyOrdinals = 16, SpreadOrdinals = 17,
  BlendOrdinals = 18, ModifyOrdinals = 19, ChangeTopicAFactors = 20, ModifyTopicAFactors = 21, ApplyTemplate = 22,
  ImposeTemplate = 23, DetachTemplates = 24, MergeTemplate = 25, AddTemplate = 26, SetTitle = 27,
  InsertPicture = 28, AddToDrill = 29, ChangeForgettingIndex = 30, Transfer = 31, Reschedule = 32,
  CollectStatistics = 33, ExportHTML = 34, ExportQA = 35, ExportTexts = 36
};
}

// "dismiss", "execute Done on", ... ; "#modify#" for any other code.
std::string SubsetOperationName(int code);
// False for the codes that only read the collection (statistics and the text exports): those run on a
// collection open read-only; every other code is refused there once, before it asks or writes anything.
bool SubsetOperationChangesCollection(int code);
// True, said once ("Cannot run \"dismiss\" on the elements: the collection is open read-only"), when code would
// change a collection that must not change: asked by every entry to a run before its questions.
bool SubsetOperationRefused(TDatabase& db, int code);
// The burden of a memorized element (1 / interval) added to the item or the other sum.
void AddElementBurden(const TElementInfo& record, double& itemBurden, double& otherBurden);

class ISubsetOperationNeighbours {
public:
  virtual ~ISubsetOperationNeighbours() = default;
  // Whether the tool that code needs is there (the priority and rescheduling dialogs, the element
  // window's picture insertion, the text export); a command for one that is not is shown disabled.
  virtual bool OperationAvailable(int code) = 0;
  // The element window lets go of its element before and after a run, and reloads it at the end.
  virtual void ReleaseElement() = 0;
  virtual void ReactivateElement() = 0;
  // After ShowElement: whether the element window shows at least one component; deletes them.
  virtual bool ShowsComponents() = 0;
  virtual void DeleteShownComponents() = 0;
  // The element window inserts the picture member into the element.
  virtual void InsertPicture(std::int32_t element, std::int32_t member) = 0;
  // The priority dialog over the set (false: cancelled) and its change applied to one element.
  virtual bool ChangeSubsetPriorities(TQueue& elements) = 0;
  virtual void ChangeElementPriority(std::int32_t element, ElementStatus status) = 0;
  // The mercy rescheduling dialog on the set; the number of elements it rescheduled.
  virtual std::int32_t ShowMercyDialog(TQueue& elements) = 0;
  // Browsers, statistics and element data windows show the changes; the contents window shows node.
  virtual void RefreshWindows(bool contents, std::int32_t node) = 0;
  // The statistics window recomputes during a run.
  virtual void RepaintStatistics() = 0;
};

ISubsetOperationNeighbours& SubsetOperationNeighbours();
// Installs an implementation; null restores the stand-in.
void SetSubsetOperationNeighbours(ISubsetOperationNeighbours* neighbours);
// False while the stand-in answers.
bool SubsetOperationNeighboursInstalled();

// Stand-in until the scheduling tools, the element window and the export register theirs: their dialogs
// answer Cancel, their operations are not available, the rest is counted. Tests derive from it.
class TStandInSubsetOperations : public ISubsetOperationNeighbours {
public:
  bool OperationAvailable(int code) override;
  void ReleaseElement() override { ++releases; }
  void ReactivateElement() override { ++reactivations; }
  bool ShowsComponents() override { return components; }
  void DeleteShownComponents() override { ++componentDeletions; }
  void InsertPicture(std::int32_t, std::int32_t) override {}
  bool ChangeSubsetPriorities(TQueue&) override { return false; }
  void ChangeElementPriority(std::int32_t, ElementStatus) override {}
  std::int32_t ShowMercyDialog(TQueue&) override { return 0; }
  void RefreshWindows(bool contents, std::int32_t node) override {
    ++refreshes;
    if (contents) contentsNode = node;
  }
  void RepaintStatistics() override {}

  bool components = true;
  int releases = 0, reactivations = 0, componentDeletions = 0, refreshes = 0;
  std::int32_t contentsNode = 0;
};
