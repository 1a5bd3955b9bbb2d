// Building the priority queue from the element records of a collection that has none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scheduling/priority_test_support.h"

namespace {

// Reads a file of 32-bit integers, least significant byte first, whatever the byte order of the
// machine. A tail shorter than four bytes makes the read fail, so it is dropped.
std::vector<std::int32_t> FileValues(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::int32_t> values;
  std::uint8_t b[4];
  while (in.read(reinterpret_cast<char*>(b), 4))
    values.push_back(std::int32_t(b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24));
  return values;
}

class GenerationTest : public PriorityTest {
protected:
  // Writes record n from the defaults that NewElementInfo gives for the type, then sets the fields
  // the cases vary; anything not passed here keeps its default.
  void Write(int n, ElementType type, ElementStatus status, std::uint8_t fi, std::uint16_t interval,
             std::uint16_t aFactor, std::uint8_t repetitions, std::uint8_t postpones) {
    TElementInfo e;
    db.NewElementInfo(e, type);
    e.Status = status;
    e.ForgettingIndex = fi;
    e.Interval = interval;
    e.AFactor = aFactor;
    e.Repetitions = repetitions;
    e.Postpones = postpones;
    db.WriteElementInfo(n, e);
  }

  // Keys: 1 -> 83190 (FI from the header), 2 -> -90000 (pending), 3 -> 96780 (topic),
  // 4 deleted, 5 -> 6.
  void MakeMixedCollection() {
    // The temporary stream leaves an empty elinfo.dat and closes it at once, so the records below
    // start from a clean file.
    std::ofstream(dir.path() / "info" / "elinfo.dat", std::ios::binary);
    db.Header.DefaultForgettingIndex = 10;
    Write(1, ElementType::Item, ElementStatus::Memorized, 0, 100, 2500, 3, 0);
    Write(2, ElementType::Item, ElementStatus::Pending, 3, 0, 2500, 0, 0);
    Write(3, ElementType::Topic, ElementStatus::Memorized, 0, 10, 1000, 0, 0);
    Write(4, ElementType::Item, ElementStatus::Deleted, 0, 0, 2500, 0, 0);
    Write(5, ElementType::Item, ElementStatus::Memorized, 20, 1, 2500, 0, 5);
    db.PriorityQueue = std::make_unique<TQueue>(QueuePath(), false);
  }
};

TEST_F(GenerationTest, RanksElementsByTheirRecordsAndSavesTheQueue) {
  MakeMixedCollection();
  // A key file left by an older collection, longer than the collection, must not stop the sort.
  std::ofstream(dir.path() / "temp" / "priority.ord", std::ios::binary) << std::string(80, '\x01');
  GeneratePriorityQueue();
  // Largest key first: 96780, 83190, 6, -90000. The deleted element 4 gets no place.
  const std::vector<std::int32_t> expected{3, 1, 5, 2};
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(FileValues(QueuePath()), expected);
  // Positions count from 1, so element 5, after 3 and 1, is third.
  EXPECT_EQ(PriorityPosition(5), 3);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(GenerationTest, LeavesAnExistingQueueFileAlone) {
  MakeMixedCollection();
  // The length is given because the text holds zero bytes, at which a plain C string would end.
  // The four bytes are one entry, element 2.
  std::ofstream(QueuePath(), std::ios::binary) << std::string("\x02\0\0\0", 4);
  db.PriorityQueue->Load();
  GeneratePriorityQueue();
  // A rebuild from the records would have given four entries instead of this one.
  EXPECT_EQ(Entries(), std::vector<std::int32_t>{2});
}

TEST_F(GenerationTest, AllDeletedLeavesNoQueueAndNoFile) {
  MakeElements(3, ElementStatus::Deleted);
  db.PriorityQueue = std::make_unique<TQueue>(QueuePath(), false);
  GeneratePriorityQueue();
  EXPECT_EQ(db.PriorityQueue->Count(), 0);
  // With nothing to rank, not even an empty file may be written.
  EXPECT_FALSE(std::filesystem::exists(QueuePath()));
}

}  // namespace
