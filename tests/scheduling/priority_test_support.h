#pragma once
// A collection folder of items with a priority queue for the scheduling tests; it is the program's
// collection object while the fixture lives.
#include <optional>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "collection/database.h"
#include "collection/priority_queue.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

class TSequenceRandom : public IRandomSource {
public:
  std::uint32_t Next() override { return value; }
  void Seed(std::uint32_t) override {}
  std::uint32_t value = 0;
};

// A collection folder of `count` memorized items whose priority queue holds 1..count in order; the
// program's collection object.
class PriorityTest : public ::testing::Test {
protected:
  void SetUp() override {
    db.BasePath = dir.str();
    std::filesystem::create_directories(dir.path() / "info");
    std::filesystem::create_directories(dir.path() / "temp");
    inPlace.emplace(&db);
    PriorityConversionCount = 0;
  }
  void TearDown() override {
    inPlace.reset();
    PriorityQueueChanged();
    SetRandomSource(nullptr);
  }

  std::string QueuePath() const { return (dir.path() / "info" / "priority.sub").string(); }

  void MakeElements(int count, ElementStatus status = ElementStatus::Memorized) {
    std::ofstream(dir.path() / "info" / "elinfo.dat", std::ios::binary);
    for (int n = 1; n <= count; ++n) {
      TElementInfo info;
      db.NewElementInfo(info, ElementType::Item);
      info.Status = status;
      db.WriteElementInfo(n, info);
    }
  }

  void MakeQueue(int count) {
    MakeElements(count);
    db.PriorityQueue = std::make_unique<TQueue>(QueuePath(), false);
    for (int n = 1; n <= count; ++n) db.PriorityQueue->Add(n, true);
    PriorityQueueChanged();
  }

  void Delete(int n) {
    TElementInfo info;
    db.ReadElementInfo(n, info);
    info.Status = ElementStatus::Deleted;
    db.WriteElementInfo(n, info);
  }

  std::vector<std::int32_t> Entries() const {
    const TQueue& q = *db.PriorityQueue;
    return std::vector<std::int32_t>(q.Items.Data(), q.Items.Data() + q.Count());
  }

  TempDir dir;
  ScriptedSink sink;
  TDatabase db;
  std::optional<TCollectionObjectScope> inPlace;
};
