#pragma once
// A collection on disk with its queues (the learning fixture) for the scheduling tools, with stand-in
// windows above them.
#include "collection/learning_queues_fixture.h"
#include "foundation/collection_services.h"
#include "scheduling/scheduling_neighbours.h"

// What the collection's links answer for the queue sorts.
class TPriorityServices : public ICollectionServices {
 public:
  std::int32_t PriorityPosition(std::int32_t element) override { return ::PriorityPosition(element); }
};

class SchedulingTest : public LearningTest {
 protected:
  void SetUp() override {
    LearningTest::SetUp();
    SetSchedulingNeighbours(&windows);
    SetCollectionServices(&services);
  }
  void TearDown() override {
    SetSchedulingNeighbours(nullptr);
    SetCollectionServices(nullptr);
    LearningTest::TearDown();
  }
  // count elements, elements from..to memorized items due on `today` (last repetition today - 30,
  // interval 10), today made day 100.
  void BuildDue(int count, int from, int to, ElementType type = ElementType::Item) {
    Build(count);
    SetToday(100);
    for (int e = from; e <= to; ++e) MakeMemorized(e, type, 70, 10);
  }
  std::string Subset(const std::string& name) const { return base + "/subsets/" + name; }

  TStandInSchedulingNeighbours windows;
  TPriorityServices services;
};
