#pragma once
// What the repetition history and the retention records ask of the subsystems above the collection
// (priorities, the element's previous interval, day subsets, the learning timeline, clearing a history,
// the import's date reading). Those subsystems install their implementation; until then the stand-in
// below answers from what the collection itself holds.
#include <cstdint>
#include <string>

#include "collection/records.h"
#include "platform/clock.h"

class TDatabase;

class IHistoryServices {
public:
  virtual ~IHistoryServices() = default;
  // The element's position in the priority queue; 0 when it is not there.
  virtual std::int32_t PriorityPosition(TDatabase& db, std::int32_t element) = 0;
  // GetPriority: priority in percent 0..100 (0 the highest).
  virtual double GetPriority(TDatabase& db, std::int32_t element) = 0;
  // PriorityCategory: 1..20.
  virtual int PriorityCategory(double percent) = 0;
  // PreviousInterval of an element record (days).
  virtual std::uint16_t PreviousInterval(const TElementInfo& record) = 0;
  // TDatabase.AddToHistorySubset.
  virtual void AddToHistorySubset(TDatabase& db, std::int32_t day, std::int32_t element) = 0;
  // RegisterTimelineActivity of the learning timeline.
  virtual void RegisterTimelineActivity(TDateTime moment) = 0;
  // TDatabase.ClearElementHistory.
  virtual void ClearElementHistory(TDatabase& db, std::int32_t element) = 0;
  // ParseLastRepetitionDate: a collection day of a "dd.mm.yy" text; 0 for "0" and for what is no date.
  virtual std::int32_t ParseLastRepetitionDate(TDatabase& db, const std::string& text, std::int32_t element) = 0;
};

IHistoryServices& HistoryServices();
// Installs an implementation; null restores the stand-in.
void SetHistoryServices(IHistoryServices* services);

// Stand-in until scheduling, the timeline and the import exist: positions come from the collection's
// priority queue and the timeline is left alone.
class TStandInHistoryServices : public IHistoryServices {
public:
  std::int32_t PriorityPosition(TDatabase& db, std::int32_t element) override;
  double GetPriority(TDatabase& db, std::int32_t element) override;
  int PriorityCategory(double percent) override;
  std::uint16_t PreviousInterval(const TElementInfo& record) override;
  void AddToHistorySubset(TDatabase& db, std::int32_t day, std::int32_t element) override;
  void RegisterTimelineActivity(TDateTime) override {}
  void ClearElementHistory(TDatabase& db, std::int32_t element) override;
  std::int32_t ParseLastRepetitionDate(TDatabase& db, const std::string& text, std::int32_t element) override;
};
