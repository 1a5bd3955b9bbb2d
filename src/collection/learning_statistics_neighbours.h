#pragma once
// What the learning statistics, the workload, the use statistics and the day subsets ask of parts built
// elsewhere: priorities and the leech filter (scheduling, browsers), the learning mode (element window),
// the retention records and the repetition history (collection), and the learning timeline (plan and
// sleep log). The implementers install theirs at start-up; the collection never includes their code.
#include <cstdint>
#include <string>
#include <vector>

#include "collection/records.h"

class TDatabase;
class TQueue;

// One record of an element's repetition history, as far as the day subsets need it.
struct THistoryDay {
  std::int32_t Element = 0;   // the element the record names
  std::int32_t Day = 0;       // collection day of the repetition
  std::int32_t Interval = 0;  // days since the previous repetition
};

class IStatisticsNeighbours {
public:
  virtual ~IStatisticsNeighbours() = default;
  // GetPriority: percent 0..100 from the element's place in the priority queue (0 the highest).
  virtual double GetPriority(std::int32_t element) = 0;
  // PriorityCategory: the category 1..20 of a priority percentage.
  virtual int PriorityCategory(double percent) = 0;
  // ElementMatchesFilter with the collection's element filter of that name.
  virtual bool ElementMatchesFilter(std::int32_t element, const TElementInfo& record, const std::string& filter,
                                    bool flag) = 0;
  // The element window's TLearningMode.
  virtual int LearningMode() = 0;
  // The element's title as the windows show it.
  virtual std::string DisplayTitle(std::int32_t element) = 0;
  // GetRetentionOfDay over "Ret.dat" (back false) or "BackRet.dat" (back true).
  virtual void GetRetentionOfDay(TDatabase& db, bool back, std::int32_t day, double& retention, int& graded,
                                 int& total) = 0;
  virtual std::int32_t GetNewItemsOfDay(TDatabase& db, std::int32_t day) = 0;
  // TSleepClass.GetTodayUseTime of the learning timeline.
  virtual double GetTodayUseTime() = 0;
  // Rebuilds the past values of "time" from the learning timeline.
  virtual void RecreateUseTimeStatistics(const std::string& path) = 0;
  // Fills the past days of that file's queue that hold no value from the learning timeline.
  virtual void FillPastUseTimeStatistics(TQueue&) {}
  // OpenRepetitionHistory / CloseRepetitionHistory, nested.
  virtual void OpenRepetitionHistory(TDatabase& db, bool& opened) = 0;
  virtual void CloseRepetitionHistory(bool opened) = 0;
  // The element's history, corrected as UpdateErroneousHistory returns it.
  virtual std::vector<THistoryDay> ElementHistory(TDatabase& db, std::int32_t element) = 0;
};

IStatisticsNeighbours& StatisticsNeighbours();
// Installs an implementation; null restores the stand-in.
void SetStatisticsNeighbours(IStatisticsNeighbours* neighbours);

// The retention records and the repetition history are the collection's own routines. The rest stands in
// until scheduling, the browsers, the element window and the learning timeline register theirs: highest
// priority, no filters, standard learning, the caption as title, no timeline. Tests derive from it.
class TDefaultStatisticsNeighbours : public IStatisticsNeighbours {
public:
  double GetPriority(std::int32_t) override { return 0; }
  int PriorityCategory(double percent) override;
  bool ElementMatchesFilter(std::int32_t, const TElementInfo&, const std::string&, bool) override { return false; }
  int LearningMode() override { return 1; }
  std::string DisplayTitle(std::int32_t element) override;
  void GetRetentionOfDay(TDatabase& db, bool back, std::int32_t day, double& retention, int& graded,
                         int& total) override;
  std::int32_t GetNewItemsOfDay(TDatabase& db, std::int32_t day) override;
  double GetTodayUseTime() override { return 0; }
  void RecreateUseTimeStatistics(const std::string&) override {}
  void OpenRepetitionHistory(TDatabase& db, bool& opened) override;
  void CloseRepetitionHistory(bool opened) override;
  std::vector<THistoryDay> ElementHistory(TDatabase& db, std::int32_t element) override;
};
