#pragma once
// A real collection with its current task list, task elements made as the element window makes them,
// and a fixed clock.
#include <gtest/gtest.h>

#include <string>

#include "collection/organise_fixture.h"
#include "collection/tasklist.h"
#include "foundation/queue.h"
#include "foundation/system_info.h"
#include "support/recording_system_ui.h"

// Makes new task elements the way the element window will: an element of type Task in the current list.
class TTestTaskNeighbours : public ITasklistNeighbours {
public:
  explicit TTestTaskNeighbours(TDatabase& db) : db_(db) {}
  bool AddTaskElement(std::int32_t& element, std::int32_t& task, const std::string& description, double value,
                      double time) override {
    if (description == refused) return false;
    element = db_.AddElement(0, 1, ElementType::Task, 2);
    if (element <= 0) return false;
    db_.SetElementTitle(element, description);
    task = db_.MakeElementTask(element, CollectionSettings.CurrentTasklist);
    if (task <= 0) return false;
    db_.Tasklist->UpdateTask(task, 0, value, time, 0, 0);
    return true;
  }
  bool CanAddTaskElements() override { return true; }
  void RefreshElementData(std::int32_t element) override { refreshed.push_back(element); }
  std::vector<std::int32_t> refreshed;
  std::string refused;  // the element window makes no task element of this description

private:
  TDatabase& db_;
};

class TasklistTest : public OrganiseTest {
protected:
  void SetUp() override {
    OrganiseTest::SetUp();
    SetSystemUi(&systemUi);
    SetTasklistNeighbours(&neighbours);
    ASSERT_TRUE(db.Tasklist);
  }
  void TearDown() override {
    SetTasklistNeighbours(nullptr);
    SetSystemUi(nullptr);
    OrganiseTest::TearDown();
  }
  TTasklist& List() { return *db.Tasklist; }
  // A task element titled with the description; its task number.
  std::int32_t Task(const std::string& description, double value, double time, std::int32_t* element = nullptr) {
    std::int32_t n = 0, k = 0;
    EXPECT_TRUE(neighbours.AddTaskElement(n, k, description, value, time)) << ::testing::PrintToString(sink.Texts());
    if (element) *element = n;
    return k;
  }
  std::vector<std::int32_t> Order() {
    std::vector<std::int32_t> v;
    for (std::int32_t i = 1; i <= List().PriorityQueue().Count(); ++i) v.push_back(List().PriorityQueue().Get(i));
    return v;
  }

  TRecordingSystemUi systemUi;
  TTestTaskNeighbours neighbours{db};
};
