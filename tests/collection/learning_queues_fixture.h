#pragma once
// A collection on disk with its learning queues created, for the learning queue and element operation
// tests: elements 2..n are items under the root topic, all pending in element order, the priority queue
// in element order, the first day 2024-03-10 (day 1).
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "collection/algorithm_optimization_record.h"
#include "collection/element_operations.h"
#include "collection/learning_queues.h"
#include "collection/priority_queue.h"
#include "collection/settings.h"
#include "collection/workload.h"
#include "collection_fixture.h"
#include "foundation/queue.h"
#include "platform/ini.h"

inline void WriteQueueFile(const std::string& path, const std::vector<std::int32_t>& values) {
  std::vector<std::uint8_t> bytes;
  for (std::int32_t v : values)
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
  WriteBytes(path, bytes);
}

inline std::vector<std::int32_t> ReadQueueFile(const std::string& path) {
  const auto bytes = FileBytes(path);
  std::vector<std::int32_t> values;
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
    values.push_back(std::int32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t(bytes[at + 3]) << 24));
  return values;
}

inline std::vector<std::int32_t> Contents(const TQueue& q) {
  std::vector<std::int32_t> values;
  for (std::int32_t i = 1; i <= q.Count(); ++i) values.push_back(q.Get(i));
  return values;
}

class LearningTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    SetLearningNeighbours(&learning);
    SetRandomSource(&random);
    CollectionSettings = TCollectionSettings();
    BatchOperationActive = false;
    SubsetOperation = TSubsetOperationRecord();
  }
  void TearDown() override {
    if (db.PendingQueue) db.FreeQueues();
    if (OptimizationRecordAllocated()) FreeOptimizationRecord();
    db.CloseKnoFile();
    if (IsTheCollection(db)) SetCollectionObject(nullptr);
    PriorityQueueChanged();
    SetLearningNeighbours(nullptr);
    CollectionTest::TearDown();
  }

  // count elements; the pending queue holds pending (elements 2..count when left empty).
  // parents as MakeCollection takes them; all children of the root when left empty.
  void Build(int count, std::vector<std::int32_t> pending = {}, std::vector<std::int32_t> parents = {}) {
    if (parents.empty()) {
      parents.assign(std::size_t(count) + 1, 1);
      parents[0] = parents[1] = 0;
    }
    kno = MakeCollection("Coll", parents);
    base = dir.File("Coll");
    for (const char* f : {"workload.dat", "Ret.dat", "BackRet.dat", "RepetitionHist.dat"}) WriteBytes(Info(f), {});
    if (pending.empty())
      for (int e = 2; e <= count; ++e) pending.push_back(e);
    WriteQueueFile(Info("intact.dat"), pending);
    std::vector<std::int32_t> priority;
    for (int e = 1; e <= count; ++e) priority.push_back(e);
    WriteQueueFile(Info("priority.sub"), priority);
    ASSERT_TRUE(Open(db, kno));
    SetCollectionObject(&db);
    db.Settings = std::make_unique<TIniFile>(base + "/collection.ini");
    if (!db.OptimizationRecord) db.ReadOptimizationRecord();
    AllocateOptimizationRecord(*db.OptimizationRecord);
    db.CreateQueues();
    ASSERT_TRUE(db.PendingQueue && db.OutstandingQueue);
  }

  std::string Info(const std::string& name) const { return base + "/info/" + name; }

  // Today becomes collection day `day`.
  void SetToday(int day) {
    clock.now = EncodeDate(2024, 3, 10) + 0.5 + (day - 1);
    db.TodayCache = 0;
  }

  TElementInfo Record(std::int32_t e) {
    TElementInfo r;
    db.ReadElementInfo(e, r);
    return r;
  }

  // Makes e memorized with the given last repetition and interval and schedules it as a commit would.
  void MakeMemorized(std::int32_t e, ElementType type, int last, int interval, int repetitions = 1) {
    TElementInfo r = Record(e);
    r.Type = type;
    r.Status = ElementStatus::Memorized;
    r.Repetitions = std::uint8_t(repetitions);
    r.LastRepetition = std::int16_t(last);
    r.Interval = std::uint16_t(interval);
    r.UFactor = std::uint16_t(interval * 1000 > 60000 ? 60000 : interval * 1000);
    db.WriteElementInfo(e, r);
    db.PendingQueue->Remove(e);
    db.ScheduleElement(e, last + interval);
  }

  // The invariants of the queues: a memorized element is scheduled on LastRepetition + Interval and
  // counted once in that day's workload; the header counts the memorized elements.
  void ExpectConsistent() {
    const std::int32_t count = db.ElementCount();
    std::int32_t memorized = 0;
    std::map<std::int32_t, std::int32_t> perDay;
    for (std::int32_t e = 1; e <= count; ++e) {
      const TElementInfo r = Record(e);
      if (r.Status == ElementStatus::Memorized) {
        ++memorized;
        const std::int32_t due = r.LastRepetition + r.Interval;
        EXPECT_EQ(db.RepetitionSchedule->Get(e), due) << "element " << e;
        ++perDay[due];
      } else {
        EXPECT_EQ(db.RepetitionSchedule->Get(e), 0) << "element " << e;
      }
    }
    EXPECT_EQ(db.Header.Memorized, memorized);
    for (const auto& [day, n] : perDay) {
      std::int32_t items = 0, others = 0;
      EXPECT_EQ(GetDayWorkload(db, day, items, others), n) << "day " << day;
    }
  }

  TStandInLearningNeighbours learning;
  TFixedRandom random;
  TDatabase db;
  std::string kno, base;
};
