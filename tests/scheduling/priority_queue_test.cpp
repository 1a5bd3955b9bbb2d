// The priority queue: positions and percentages, moves kept in step with the index, repairs, the
// topic nudge, categories, new extracts and clozes, and building the queue from element records.
#include "collection/priority_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <random>
#include <vector>

#include "components/naming.h"
#include "scheduling/priority_test_support.h"

namespace {

TEST_F(PriorityTest, PositionsAndPercentagesConvertBothWays) {
  MakeQueue(101);
  EXPECT_EQ(PositionToPriority(1), 0);
  EXPECT_EQ(PositionToPriority(51), 50);
  EXPECT_EQ(PositionToPriority(101), 100);
  EXPECT_EQ(PriorityToPosition(50), 51);
  EXPECT_EQ(PriorityToPosition(100), 101);
  // No clamping here: beyond 100 lies beyond the end.
  EXPECT_EQ(PriorityToPosition(150), 151);
  EXPECT_EQ(PriorityToPosition(-10), -9);
  EXPECT_THROW(PriorityToPosition(1e12), std::out_of_range);
  // An exact half goes to the even neighbour: with 5 elements 12.5% is 0.5 -> 0, 37.5% is 1.5 -> 2.
  MakeQueue(5);
  EXPECT_EQ(PriorityToPosition(12.5), 1);
  EXPECT_EQ(PriorityToPosition(37.5), 3);
}

TEST_F(PriorityTest, QueuesTooShortForAPercentageGiveTheTop) {
  for (int count : {0, 1}) {
    SCOPED_TRACE(count);
    MakeQueue(std::max(count, 1));
    if (count == 0) db.PriorityQueue->Clear(false);
    // (p - 1) / (N - 1) would divide by zero.
    EXPECT_EQ(PositionToPriority(2), 0);
    EXPECT_EQ(PositionToPriority(1), 0);
    EXPECT_EQ(GetPriority(1), 0);
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(PriorityTest, MovesKeepQueueAndIndexInStep) {
  // Random moves against a plain model of the queue: every element's priority must match its place.
  const int n = 300;
  MakeQueue(n);
  std::vector<std::int32_t> model(Entries());
  std::mt19937 rng(7);
  for (int step = 0; step < 400; ++step) {
    const int e = 1 + int(rng() % n);
    const double x = double(rng() % 12001) / 100 - 10;  // -10 .. 110
    SetPriority(e, x);
    model.erase(std::find(model.begin(), model.end(), e));
    const double clamped = std::clamp(x, 0.0, 100.0);
    const auto m = std::int64_t(model.size());
    std::int64_t to = clamped == 100 ? m + 1 : std::int64_t(std::nearbyint((long double)clamped / 100 * m)) + 1;
    model.insert(model.begin() + std::min(to, m + 1) - 1, e);
    if (step % 40 == 0) {
      ASSERT_EQ(Entries(), model);
      for (int k = 1; k <= n; k += 7) {
        const auto p = std::find(model.begin(), model.end(), k) - model.begin() + 1;
        ASSERT_EQ(PriorityPosition(k), p);
        ASSERT_DOUBLE_EQ(GetPriority(k), double(p - 1) / (n - 1) * 100);
      }
    }
  }
  EXPECT_EQ(Entries(), model);
  EXPECT_EQ(PriorityConversionCount, 400);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(PriorityTest, LookupsFollowChangesMadeBehindTheIndex) {
  MakeQueue(10);
  EXPECT_EQ(PriorityPosition(3), 3);
  db.PriorityQueue->Reverse();
  EXPECT_EQ(PriorityPosition(3), 8);
  // Same length, other members: 4 leaves, 11 comes in.
  MakeElements(11);
  db.PriorityQueue->Remove(4);
  db.PriorityQueue->Add(11, false);
  EXPECT_EQ(GetPriority(11), 100);
  EXPECT_EQ(PriorityPosition(4), 0);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(PriorityTest, SetPriorityClampsAndAppendsAtTheBottom) {
  struct Case {
    double x;
    std::int32_t position;
  } cases[] = {{100, 5}, {150, 5}, {-5, 1}, {0, 1}, {50, 3}, {99.9, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    MakeQueue(5);
    SetPriority(2, c.x);
    EXPECT_EQ(PriorityPosition(2), c.position);
    EXPECT_EQ(db.PriorityQueue->Count(), 5);
  }
}

TEST_F(PriorityTest, SetPriorityRefusesWhatIsNoElement) {
  MakeQueue(4);
  Delete(3);
  for (std::int32_t e : {3, 9}) {
    sink.Clear();
    SetPriority(e, 0);
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_EQ(sink.Texts()[0], "Setting priority for a wrong element\r\n" + ElementCaption(e));
  }
  EXPECT_EQ(Entries(), (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(PriorityConversionCount, 0);
  sink.Clear();
  SetPriority(2, std::nan(""));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Error setting priority of element #2"});
}

TEST_F(PriorityTest, AMissingElementIsReportedAndPutOnTop) {
  MakeQueue(4);
  MakeElements(5);
  EXPECT_EQ(GetPriority(5), 0);
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0],
            "Element missing from the priority queue\r\n" + ElementCaption(5) + "\r\n\r\nSetting the maximum priority!");
  EXPECT_EQ(Entries(), (std::vector<std::int32_t>{5, 1, 2, 3, 4}));

  // A deleted element is reported but stays out.
  db.PriorityQueue->Remove(2);
  Delete(2);
  sink.Clear();
  EXPECT_EQ(GetPriority(2), 0);
  EXPECT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(PriorityPosition(2), 0);
}

TEST_F(PriorityTest, PrioritiesWithoutACollectionAreReported) {
  SetCollectionObject(nullptr);
  EXPECT_EQ(GetPriority(3), 0);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot get priority for Element #3"});
  EXPECT_EQ(PriorityPosition(3), 0);
}

TEST_F(PriorityTest, ModifyPriorityFollowsTheIntervalRatio) {
  struct Case {
    std::uint16_t oldInterval, newInterval;
    bool third;
    double expected;  // from 30 % in a queue of 101
  } cases[] = {
      {10, 20, false, 50},      // s = 40: 30 / 0.6
      {20, 10, false, 18},      // 30 x 0.6
      {20, 10, true, 26},       // s = 13.33: 30 x 0.8667 = 26.0 -> position 27
      {0, 1, false, 30},        // an old interval of 0 counts as 1
      {10, 0, false, 6},        // a new one of 0 does not: s = 80
      {0, 0, false, 6},
      {100, 101, false, 31},    // too small a change: one position down
      {101, 100, false, 29},    // and one up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.oldInterval) + " -> " + std::to_string(c.newInterval));
    MakeQueue(101);
    SetPriority(7, 30);
    EXPECT_DOUBLE_EQ(ModifyPriority(7, c.oldInterval, c.newInterval, c.third, false), c.expected);
    EXPECT_EQ(PriorityPosition(7), std::int32_t(std::nearbyint(c.expected)) + 1);
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(PriorityTest, ModifyPriorityStopsAtTheEndsAndCanOnlyCompute) {
  MakeQueue(11);
  // At the top and moving up: stays at the top.
  EXPECT_EQ(ModifyPriority(1, 100, 99, false, false), 0);
  EXPECT_EQ(PriorityPosition(1), 1);
  // At the bottom and moving down a little: stays at the bottom.
  EXPECT_EQ(ModifyPriority(11, 100, 101, false, false), 100);
  EXPECT_EQ(PriorityPosition(11), 11);
  // A preview leaves the queue alone.
  EXPECT_EQ(ModifyPriority(6, 10, 20, false, true), 50 / 0.6);
  EXPECT_EQ(PriorityPosition(6), 6);
}

TEST_F(PriorityTest, CategoriesMapBothWays) {
  struct Case {
    double percent;
    int category;
  } cases[] = {{0, 1}, {0.0001, 1}, {-3, 1}, {6.25, 10}, {100, 20}, {250, 20}, {1e300, 20}, {50, 17}};
  for (const Case& c : cases) EXPECT_EQ(PriorityCategory(c.percent), c.category) << c.percent;
  EXPECT_DOUBLE_EQ(PriorityCategoryPercent(10), 6.25);
  EXPECT_DOUBLE_EQ(PriorityCategoryPercent(20), 100);
  EXPECT_EQ(PriorityCategoryPercent(0), 0);
}

TEST_F(PriorityTest, NewExtractsAndClozesDrawFromTheParentsPriority) {
  TSequenceRandom random;
  SetRandomSource(&random);
  for (std::uint32_t r : {0u, 0x80000000u, 0xFFFFFFFFu}) {
    random.value = r;
    EXPECT_EQ(NewClozePriority(0), 0);
    EXPECT_EQ(NewExtractPriority(500, 0), 0);
    EXPECT_DOUBLE_EQ(NewExtractPriority(0, 40), 0.7 * 40);
  }
  random.value = 0;
  EXPECT_DOUBLE_EQ(NewClozePriority(50), 20);
  random.value = 0x80000000u;  // r = 0.5
  const double high = std::exp(0.7 * std::log(50.0) + 0.9);
  EXPECT_DOUBLE_EQ(NewClozePriority(50), 20 + 0.5 * (std::min(high, 100.0) - 20));
  const double extractHigh = std::exp(1.7 * std::exp(0.2 * std::log(50.0)));
  EXPECT_DOUBLE_EQ(NewExtractPriority(100, 50), 35 + 0.5 * (extractHigh - 35) * 0.5);
  // Above the curve the bounds swap: 0.7 x 100 > e^(1.7 x 100^0.2)?  Results stay within 0..100.
  random.value = 0xFFFFFFFFu;
  EXPECT_LE(NewExtractPriority(100000, 100), 100);
  EXPECT_LE(NewClozePriority(100), 100);
}

}  // namespace

namespace {

std::vector<std::int32_t> FileValues(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::int32_t> v;
  std::int32_t x = 0;
  while (in.read(reinterpret_cast<char*>(&x), sizeof x)) v.push_back(x);
  return v;
}

// Where SetPriority puts an element, on a plain list.
void ModelPlace(std::vector<std::int32_t>& model, std::int32_t e, double x) {
  const auto at = std::find(model.begin(), model.end(), e);
  if (at != model.end()) model.erase(at);
  const double clamped = std::clamp(x, 0.0, 100.0);
  const auto m = std::int64_t(model.size());
  const std::int64_t to =
      clamped == 100 ? m + 1 : std::int64_t(std::nearbyint((long double)clamped / 100 * m)) + 1;
  model.insert(model.begin() + std::min(to, m + 1) - 1, e);
}

struct TBatch {
  TBatch() { BatchOperationActive = true; }
  ~TBatch() { BatchOperationActive = false; }
};

}  // namespace

TEST_F(PriorityTest, BatchPlacementsReachReadersAndTheFileInOrder) {
  // New elements and moves in a batch, with the queue read now and then in between (the values are
  // written from the tree only then), a move after the batch, and the file read back.
  const int n = 3000, added = 1500;
  MakeQueue(n);
  MakeElements(n + added);
  db.PriorityQueue->AutoSave = true;
  std::vector<std::int32_t> model(Entries());
  std::mt19937 rng(11);
  {
    TBatch batch;
    for (int step = 0; step < 6000; ++step) {
      const std::int32_t e = step < added ? n + 1 + step : 1 + std::int32_t(rng() % (n + added));
      const double x = double(rng() % 10001) / 100;
      SetPriority(e, x);
      ModelPlace(model, e, x);
      if (step % 500 == 7) {
        ASSERT_EQ(PriorityPosition(e), std::find(model.begin(), model.end(), e) - model.begin() + 1);
        ASSERT_EQ(db.PriorityQueue->Count(), std::int32_t(model.size()));
      }
      if (step % 1000 == 999) {
        ASSERT_EQ(Entries(), model);
        ASSERT_EQ(db.PriorityQueue->Get(1), model.front());
      }
    }
    EXPECT_EQ(db.PriorityQueue->IndexOf(model[100]), 101);
  }
  SetPriority(5, 50);
  ModelPlace(model, 5, 50);
  EXPECT_EQ(FileValues(QueuePath()), model);
  // Reopened from the file, every element is where it was.
  db.PriorityQueue = std::make_unique<TQueue>(QueuePath(), true);
  PriorityQueueChanged();
  for (std::int32_t k = 1; k <= n + added; k += 37)
    ASSERT_EQ(PriorityPosition(k), std::find(model.begin(), model.end(), k) - model.begin() + 1);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(PriorityTest, AQueueClosedInABatchIsSavedWhole) {
  MakeQueue(500);
  db.PriorityQueue->AutoSave = true;
  std::vector<std::int32_t> model(Entries());
  {
    TBatch batch;
    for (std::int32_t e = 500; e >= 1; e -= 3) {
      SetPriority(e, 10);
      ModelPlace(model, e, 10);
    }
    db.PriorityQueue.reset();
  }
  EXPECT_EQ(FileValues(QueuePath()), model);
  // A queue let go unsaved leaves the tree nothing to write into.
  std::filesystem::remove(QueuePath());
  MakeQueue(20);
  {
    TBatch batch;
    SetPriority(3, 90);
    db.PriorityQueue.reset();
    PriorityQueueChanged();
  }
  MakeQueue(20);
  EXPECT_EQ(PriorityPosition(3), 3);
}

TEST_F(PriorityTest, ADamagedQueueIsServedByScans) {
  // Repeated and absurd element numbers: the first entry counts, moves keep the other entries.
  MakeQueue(6);
  db.PriorityQueue->Put(2, 5);
  db.PriorityQueue->Put(4, 2000000000);
  EXPECT_EQ(Entries(), (std::vector<std::int32_t>{1, 5, 3, 2000000000, 5, 6}));
  EXPECT_EQ(PriorityPosition(5), 2);
  SetPriority(3, 0);
  EXPECT_EQ(Entries(), (std::vector<std::int32_t>{3, 1, 5, 2000000000, 5, 6}));
  EXPECT_EQ(PriorityPosition(6), 6);
  // Repaired, the tree serves it again.
  db.PriorityQueue->Put(4, 2);
  db.PriorityQueue->Put(5, 4);
  SetPriority(6, 0);
  EXPECT_EQ(Entries(), (std::vector<std::int32_t>{6, 3, 1, 5, 2, 4}));
  EXPECT_EQ(PriorityPosition(4), 6);
}

TEST_F(PriorityTest, ManyLookupsInARowStayRightAcrossMovesAndChanges) {
  // Enough lookups without a move for the table of positions; then a move, a change made elsewhere,
  // and a new element, each checked against a plain list.
  const int n = 400;
  MakeQueue(n);
  MakeElements(n + 1);
  std::vector<std::int32_t> model(Entries());
  const auto check = [&] {
    for (int round = 0; round < 15; ++round)
      for (std::int32_t k = 1; k <= n + 1; ++k) {
        const auto at = std::find(model.begin(), model.end(), k);
        ASSERT_EQ(PriorityPosition(k), at == model.end() ? 0 : at - model.begin() + 1) << k;
      }
  };
  check();
  SetPriority(7, 50);
  ModelPlace(model, 7, 50);
  check();
  db.PriorityQueue->Reverse();
  std::reverse(model.begin(), model.end());
  check();
  SetPriority(n + 1, 10);
  ModelPlace(model, n + 1, 10);
  check();
  EXPECT_EQ(Entries(), model);
}
