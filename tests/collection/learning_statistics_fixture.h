/*
 * Gives statistics tests a database whose surroundings answer from plain maps and fields that a
 * test fills in. The fixture installs the scripted neighbours through a global pointer and resets
 * two global flags both before and after a test, so neither carries over into the next one. The
 * header starts as a fresh record, while the workload lives in a real file that a helper reads
 * back and decodes. Tests build their element records with the function at the end and pass them
 * to the code under test.
 */
#pragma once
// A collection folder with an empty workload file, the first day today, and scripted neighbours for the
// learning statistics, workload, use statistics and day subsets tests.
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "collection/learning_statistics_neighbours.h"
#include "collection/records.h"
#include "collection_fixture.h"
#include "foundation/file_copy.h"
#include "foundation/shell_services.h"

class TScriptedStatisticsNeighbours : public TDefaultStatisticsNeighbours {
public:
  double GetPriority(std::int32_t element) override {
    const auto it = priorities.find(element);
    return it == priorities.end() ? 0 : it->second;
  }
  int LearningMode() override { return mode; }
  void GetRetentionOfDay(TDatabase&, bool back, std::int32_t day, double& retention, int& graded,
                         int& total) override {
    const auto& days = back ? backRetention : retention_;
    const auto it = days.find(day);
    // A day without an entry gives -0.01 with zero counts, which differs from a scripted retention
    // of 0.
    if (it == days.end()) {
      retention = -0.01;
      graded = total = 0;
      return;
    }
    std::tie(retention, graded, total) = it->second;
  }
  std::int32_t GetNewItemsOfDay(TDatabase&, std::int32_t day) override {
    const auto it = newItems.find(day);
    return it == newItems.end() ? 0 : it->second;
  }
  double GetTodayUseTime() override { return useTime; }
  void RecreateUseTimeStatistics(const std::string& path) override { recreated.push_back(path); }
  void OpenRepetitionHistory(TDatabase&, bool& opened) override { opened = false; }
  void CloseRepetitionHistory(bool) override {}
  std::vector<THistoryDay> ElementHistory(TDatabase&, std::int32_t element) override {
    const auto it = history.find(element);
    return it == history.end() ? std::vector<THistoryDay>{} : it->second;
  }

  std::map<std::int32_t, double> priorities;
  int mode = 1;
  std::map<std::int32_t, std::tuple<double, std::int32_t, std::int32_t>> retention_, backRetention;
  std::map<std::int32_t, std::int32_t> newItems;
  double useTime = 0;
  std::vector<std::string> recreated;
  std::map<std::int32_t, std::vector<THistoryDay>> history;
};

class TTestShell : public IShellServices {
public:
  std::string OpenCollectionBasePath() override { return base; }
  std::string base;
};

class StatisticsTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    SetStatisticsNeighbours(&stats);
    RepairInProgress = false;
    FutureStatisticsConfirmed = false;
    db.BasePath = dir.File("Coll");
    db.CollectionName = "Coll";
    std::filesystem::create_directories(db.BasePath + "/info");
    WriteBytes(WorkloadPath(), {});
    db.NewDataRecord();
  }
  void TearDown() override {
    // The installed pointer refers to the member stats, so it has to be withdrawn before the
    // fixture object is destroyed.
    SetStatisticsNeighbours(nullptr);
    RepairInProgress = false;
    FutureStatisticsConfirmed = false;
    CollectionTest::TearDown();
  }

  // Moves the clock so that today is the collection's day `day` (day 1 is 2024-03-10).
  void SetToday(int day) {
    // The added 0.5 puts the clock at noon, half a day from either date boundary. SetToday(10)
    // gives 2024-03-19 12:00.
    clock.now = EncodeDate(2024, 3, 10) + 0.5 + (day - 1);
    // Clears the day remembered from the previous clock value, which would otherwise outlive the
    // move.
    db.TodayCache = 0;
  }
  std::string WorkloadPath() const { return db.BasePath + "/info/workload.dat"; }
  // Index i holds day i + 1, so day 15 is found at index 14. An empty file gives an empty vector.
  std::vector<TWorkloadRecord> Workload() const {
    const auto bytes = FileBytes(WorkloadPath());
    std::vector<TWorkloadRecord> records;
    // Steps over whole records; bytes at the end that do not fill one are not decoded.
    for (std::size_t at = 0; at + kWorkloadRecordSize <= bytes.size(); at += kWorkloadRecordSize)
      records.push_back(DecodeWorkloadRecord(
          std::span<const std::uint8_t, kWorkloadRecordSize>(bytes.data() + at, kWorkloadRecordSize)));
    return records;
  }

  TScriptedStatisticsNeighbours stats;
  TDatabase db;
};

// A memorized record.
inline TElementInfo MemorizedRecord(ElementType type, int repetitions, int lapses, int interval, int last,
                                    int aFactor, int forgettingIndex = 0) {
  // The casts below narrow without a check, so repetitions, lapses and the forgetting index must
  // fit 0 to 255. The A-Factor is given in thousandths: 2500 stands for 2.5.
  TElementInfo r;
  r.Type = type;
  r.Status = ElementStatus::Memorized;
  r.Repetitions = std::uint8_t(repetitions);
  r.Lapses = std::uint8_t(lapses);
  r.Interval = std::uint16_t(interval);
  r.LastRepetition = std::int16_t(last);
  r.AFactor = std::uint16_t(aFactor);
  r.ForgettingIndex = std::uint8_t(forgettingIndex);
  return r;
}
