/*
 * Takes a real collection on disk through damage and repair. Build fills and closes it, a test
 * then alters single records, queues or the header in the closed files, Repair runs the repair and
 * hands back the report text, and ExpectConsistent checks the reopened collection. Open must come
 * first, because it sets base, from which File and the helpers built on it make their paths. The
 * database, the messages recorded in sink and the global collection pointer are shared by these
 * steps.
 */
#pragma once
// The repair test fixture: a small real collection built on disk, damaged by each test and repaired the
// way the main window runs the repair.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "collection/collection_fixture.h"
#include "collection/database.h"
#include "collection/learning_queues.h"
#include "collection/repair.h"
#include "collection/repair_test_host.h"
#include "foundation/file_copy.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "platform/paths.h"
#include "registries/registry.h"

namespace fs = std::filesystem;


// Binary mode keeps the report's CR LF line ends. A missing file gives an empty string rather than
// a failure.
inline std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RepairTest : public CollectionTest {
public:
  void SetUp() override {
    CollectionTest::SetUp();
    SetProgramFolderForTests(dir.File("program"));
    SetLearningNeighbours(&learning);
    BatchOperationActive = false;
    path = dir.File("Damaged.Kno");
    // The options are global, so a former test's choices would carry over without this.
    PresetRepairOptions(0);
  }
  void TearDown() override {
    if (db.IsOpen) db.CloseCollection();
    SetCollectionObject(nullptr);
    SetLearningNeighbours(nullptr);
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }

  void Open() {
    SetCollectionObject(&db);
    db.CreateWithoutAsking = true;
    // OpenCollection gets a copy, so path keeps its value for later calls.
    std::string p = path;
    db.OpenCollection(p, false);
    // A failed assertion leaves only this method, with base unchanged, and the caller runs on.
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    base = db.BasePath;
  }

  // The root, three folders of four items each; the first two items of each folder memorized.
  void Build() {
    Open();
    for (int f = 0; f < 3; ++f) {
      const std::int32_t folder = db.AddElement(0, 1, ElementType::Topic, 2);
      db.PendingQueue->Add(folder, false);
      folders.push_back(folder);
      for (int i = 0; i < 4; ++i) {
        const std::int32_t e = db.AddElement(0, folder, ElementType::Item, 2);
        items.push_back(e);
        db.PendingQueue->Add(e, false);
        db.SetElementTitle(e, "Item " + std::to_string(e));
        if (i < 2) {
          // The second argument is 2 and 3 in the first folder, up to 4 and 5 in the third; six of
          // the twelve items are memorized in all.
          ASSERT_TRUE(db.CommitElement(e, 2 + i + f, true));
          memorized.push_back(e);
        }
      }
    }
    db.CloseCollection();
    sink.Clear();
  }

  std::string Report() { return ReadText(JoinPath(base, "\\reports\\Recover.txt")); }

  // The repair as the main window runs it: the open collection is closed, repaired and opened again.
  std::string Repair() {
    if (!db.IsOpen) Open();
    TRepairTestHost host(db, path);
    RepairCollection(host);
    EXPECT_FALSE(RepairInProgress);
    EXPECT_TRUE(IsTheCollection(db));
    EXPECT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    return Report();
  }

  std::string File(const std::string& relative) { return JoinPath(base, relative); }

  // Reads the file itself, not the open database. Element numbers start at 1 and records at 0, so
  // element 5 is record 4.
  TElementInfo Record(std::int32_t n) {
    TElementInfo r;
    TRecordFile f(kElementInfoSize);
    f.Open(File("\\info\\elinfo.dat"), true);
    std::array<std::uint8_t, kElementInfoSize> b{};
    EXPECT_TRUE(f.Read(n - 1, b.data()));
    return DecodeElementInfo(b);
  }
  // Replaces one record and leaves the tree, queues and header as they are, so a changed status or
  // pointer can now disagree with them.
  void PutRecord(std::int32_t n, const TElementInfo& r) {
    TRecordFile f(kElementInfoSize);
    f.Open(File("\\info\\elinfo.dat"), false);
    std::array<std::uint8_t, kElementInfoSize> b{};
    EncodeElementInfo(r, b);
    f.Write(n - 1, b.data());
    f.Close();
  }
  TContentsNode Node(std::int32_t n) {
    TRecordFile f(kContentsNodeSize);
    f.Open(File("\\info\\contents.dat"), true);
    std::array<std::uint8_t, kContentsNodeSize> b{};
    EXPECT_TRUE(f.Read(n - 1, b.data()));
    return DecodeContentsNode(b);
  }
  void PutNode(std::int32_t n, const TContentsNode& node) {
    TRecordFile f(kContentsNodeSize);
    f.Open(File("\\info\\contents.dat"), false);
    std::array<std::uint8_t, kContentsNodeSize> b{};
    EncodeContentsNode(node, b);
    f.Write(n - 1, b.data());
    f.Close();
  }
  DataRecord Header() {
    const auto bytes = FileBytes(path);
    // The file must hold at least kDataRecordSize bytes, since the span is made without asking the
    // vector's size.
    return DecodeDataRecord(std::span<const std::uint8_t, kDataRecordSize>(bytes.data(), kDataRecordSize));
  }
  void PutHeader(const DataRecord& h) { WriteBytes(path, HeaderBytes(h)); }
  std::vector<std::int32_t> QueueFile(const std::string& relative) {
    TQueue q(File(relative), false);
    std::vector<std::int32_t> v;
    for (std::int32_t i = 1; i <= q.Count(); ++i) v.push_back(q.Get(i));
    return v;
  }
  void PutQueueFile(const std::string& relative, const std::vector<std::int32_t>& v) {
    TQueue q;
    for (std::int32_t e : v) q.Add(e, true);
    q.SaveToFile(File(relative));
  }
  // A size above the present one makes the file longer, and a missing file throws.
  void Truncate(const std::string& relative, std::uintmax_t size) { fs::resize_file(File(relative), size); }

  // The open collection agrees with itself: the tree reaches every live element once with right counts,
  // the header counts the memorized records, the schedule and the queues follow the records.
  // Closed and opened again, the collection opens without a word; closed after.
  void ExpectASilentReopening() {
    // Needs an open collection and leaves it closed, so Open must come before a later
    // ExpectConsistent.
    db.CloseCollection();
    sink.Clear();
    Open();
    EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
    db.CloseCollection();
    sink.Clear();
  }
  void ExpectConsistent() {
    ASSERT_TRUE(db.IsOpen);
    const std::int32_t n = db.ElementCount();
    std::vector<TContentsNode> nodes;
    db.ReadAllContentsNodes(nodes);
    ASSERT_GE(std::int32_t(nodes.size()), n);
    std::vector<int> seen(std::size_t(n) + 1, 0);
    // Returns the number of descendants of p. After Build each folder gets 4 * (1 + 0) = 4 and the
    // root 3 * (1 + 4) = 15.
    std::function<std::int32_t(std::int32_t)> walk = [&](std::int32_t p) -> std::int32_t {
      ++seen[std::size_t(p)];
      std::int32_t count = 0, descendants = 0, previous = 0;
      for (std::int32_t c = nodes[std::size_t(p - 1)].FirstChild; c != 0; c = nodes[std::size_t(c - 1)].NextSibling) {
        EXPECT_TRUE(c >= 1 && c <= n) << c;
        // The range test guards the index, and a child met before ends the walk, so a circle in
        // the links cannot recurse forever.
        if (c < 1 || c > n || seen[std::size_t(c)]) return 0;
        EXPECT_EQ(nodes[std::size_t(c - 1)].Parent, p) << c;
        EXPECT_EQ(nodes[std::size_t(c - 1)].PrevSibling, previous) << c;
        ++count;
        descendants += 1 + walk(c);
        previous = c;
      }
      EXPECT_EQ(nodes[std::size_t(p - 1)].LastChild, previous) << p;
      EXPECT_EQ(nodes[std::size_t(p - 1)].Children, count) << p;
      EXPECT_EQ(nodes[std::size_t(p - 1)].Descendants, descendants) << p;
      return descendants;
    };
    walk(1);
    std::int32_t memorizedCount = 0, live = 0;
    std::set<std::int32_t> priority;
    for (std::int32_t i = 1; i <= db.PriorityQueue->Count(); ++i)
      EXPECT_TRUE(priority.insert(db.PriorityQueue->Get(i)).second) << "twice in the priority queue";
    for (std::int32_t e = 1; e <= n; ++e) {
      TElementInfo r;
      db.ReadElementInfo(e, r);
      const bool deleted = r.Status == ElementStatus::Deleted;
      EXPECT_EQ(seen[std::size_t(e)], deleted ? 0 : 1) << "element " << e;
      EXPECT_EQ(priority.count(e), deleted ? 0u : 1u) << "element " << e;
      if (!deleted) ++live;
      if (r.Status == ElementStatus::Memorized) {
        ++memorizedCount;
        // A record last repeated on day 100 with interval 4 must be scheduled for day 104.
        EXPECT_EQ(db.RepetitionSchedule->Get(e), r.LastRepetition + r.Interval) << "element " << e;
      } else {
        EXPECT_EQ(db.RepetitionSchedule->Get(e), 0) << "element " << e;
      }
      EXPECT_EQ(db.PendingQueue->Contains(e), r.Status == ElementStatus::Pending) << "element " << e;
    }
    EXPECT_EQ(db.Header.Memorized, memorizedCount);
    EXPECT_EQ(db.Header.Total, live);
  }

  TDatabase db;
  // Destroyed before db, as members go in reverse order; TearDown has closed the collection by
  // then.
  TStandInLearningNeighbours learning;
  std::string path, base;
  std::vector<std::int32_t> folders, items, memorized;
};

inline constexpr const char* kNoErrors = "NO ERRORS (Collection integrity check and repairs)";
