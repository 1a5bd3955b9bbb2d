// The check and repair on real collections damaged case by case: each damage is reported and mended,
// the collection opens and learns afterwards, and a second repair finds nothing.
#include "collection/repair_fixture.h"
#include "support/stat_calls.h"
#include "support/read_calls.h"
#include "support/write_trap.h"
#include "support/recording_system_ui.h"
#include "components/component_data.h"
#include "components/naming.h"
#include "collection/subset_operations.h"
#include "exchange/element_text_export.h"
#include "exchange/html_export.h"
#include "navigation/browser_operations.h"
#include "navigation/contents_editing.h"
#include "navigation/contents_tree.h"
#include "navigation/element_sets.h"
#include "foundation/filespace.h"
#include "foundation/record_file.h"
#include "foundation/shell_services.h"
#include "platform/file_calls.h"
#include "navigation/contents_tree.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ctime>

namespace {

TEST_F(RepairTest, AConsistentCollectionGivesNotesOnlyAndChangesNothing) {
  Build();
  const auto elements = FileBytes(File("\\info\\elinfo.dat"));
  const auto nodes = FileBytes(File("\\info\\contents.dat"));
  const std::string report = Repair();
  EXPECT_NE(report.find("Checking 16 records"), std::string::npos) << report;
  EXPECT_NE(report.find("Verifying contents.dat"), std::string::npos) << report;
  EXPECT_NE(report.find(kNoErrors), std::string::npos) << report;
  EXPECT_EQ(report.find("ERROR #"), std::string::npos) << report;
  EXPECT_EQ(FileBytes(File("\\info\\elinfo.dat")), elements);
  EXPECT_EQ(FileBytes(File("\\info\\contents.dat")), nodes);
  ExpectConsistent();
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
}

// A check that finds nothing to mend writes no element record and no tree node: not even the same bytes
// again (a million unchanged records rewritten cost the check as much as reading them).
TEST_F(RepairTest, ACheckThatFindsNothingWritesNoRecordOrNode) {
  Build();
  RepairOptions.RepetitionHistory = true;
  RepairOptions.Filespace = true;
  for (const char* file : {"\\info\\elinfo.dat", "\\info\\contents.dat"}) {
    SCOPED_TRACE(file);
    if (db.IsOpen) db.CloseCollection();
    WriteTrap().Arm(0, 0, fs::canonical(File(file)).string());
    const std::string report = Repair();
    WriteTrap().Disarm();
    EXPECT_NE(report.find(kNoErrors), std::string::npos) << report;
    EXPECT_EQ(WriteTrap().count, 0);
  }
}

// The element pass looks at the component file's size once, not once per element with components.
TEST_F(RepairTest, TheElementPassLooksAtTheComponentFileOnce) {
  Open();
  TCategoryRecord hook;
  hook.Hook = 1;
  constexpr int kItems = 30;
  for (int i = 0; i < kItems; ++i) {
    TItemTexts t;
    t.Count = 1;
    t.Question = "Question " + std::to_string(i);
    t.Answers[0] = "Answer " + std::to_string(i);
    ASSERT_GT(db.AddQAItem(hook, t), 0);
  }
  db.CloseCollection();
  sink.Clear();
  StatCalls().Arm("compon.dat");
  const std::string report = Repair();
  StatCalls().Disarm();
  EXPECT_NE(report.find(kNoErrors), std::string::npos) << report;
  EXPECT_LT(StatCalls().count, kItems) << "looks at compon.dat for " << kItems << " items with components";
}

// Records mended by the element pass go out in a few large writes, not one write each.
TEST_F(RepairTest, ManyMendedRecordsAreWrittenInFewWrites) {
  Open();
  TCategoryRecord hook;
  hook.Hook = 1;
  constexpr int kItems = 200;
  std::vector<std::int32_t> added;
  for (int i = 0; i < kItems; ++i) {
    TItemTexts t;
    t.Count = 1;
    t.Question = "Question " + std::to_string(i);
    t.Answers[0] = "Answer " + std::to_string(i);
    added.push_back(db.AddQAItem(hook, t));
    ASSERT_GT(added.back(), 0);
  }
  db.CloseCollection();
  for (std::int32_t e : added) {
    TElementInfo r = Record(e);
    r.AFactor = 1000;
    PutRecord(e, r);
  }
  sink.Clear();
  const long before = WriteCalls();
  const std::string report = Repair();
  const long writes = WriteCalls() - before;
  EXPECT_NE(report.find("Wrong A-Factor: 1.000 at Item #" + std::to_string(added.back())), std::string::npos) << report;
  for (std::int32_t e : added) EXPECT_EQ(Record(e).AFactor, 1300) << e;
  EXPECT_LT(writes, kItems) << "writes for " << kItems << " mended records";
}

// Each case damages the built collection (closed) and names a line the report must hold.
struct TDamage {
  const char* name;
  std::function<void(RepairTest&)> damage;
  const char* reported;
  std::int32_t overwrites = 0;  // the element whose record bytes the damage overwrote
  bool shutsTheOpening = false;  // the opening finds it and offers its own repair
};

class RepairDamageTest : public RepairTest, public ::testing::WithParamInterface<int> {};

std::vector<TDamage> Damages() {
  return {
      {"header counters", [](RepairTest& t) {
         DataRecord h = t.Header();
         h.Memorized = 40;
         h.MemorizedItems = 1;
         h.Items = 3;
         h.Total = 99;
         t.PutHeader(h);
       }, "Memorized has been corrected from 40.0000 to 6.0000", 0, true},
      {"memorized item off the schedule", [](RepairTest& t) {
         auto s = t.QueueFile("\\info\\repetitions.dat");
         s[std::size_t(t.memorized[0] - 1)] = 0;
         t.PutQueueFile("\\info\\repetitions.dat", s);
       }, "Wrong date of the next repetition at item #"},
      {"duplicated and missing priority entries", [](RepairTest& t) {
         auto q = t.QueueFile("\\info\\priority.sub");
         q.erase(std::find(q.begin(), q.end(), t.items[3]));
         q.push_back(t.items[1]);
         q.push_back(77);
         t.PutQueueFile("\\info\\priority.sub", q);
       }, "Extra copy of Element #"},
      {"schedule day beyond any date", [](RepairTest& t) {
         auto s = t.QueueFile("\\info\\repetitions.dat");
         s[std::size_t(t.memorized[0] - 1)] = 2147483647;
         t.PutQueueFile("\\info\\repetitions.dat", s);
       }, "Found: day 2147483647"},
      {"filespace count beyond the files", [](RepairTest& t) {
         DataRecord h = t.Header();
         h.Filespace = 500000000;
         t.PutHeader(h);
         RepairOptions.Filespace = true;
       }, "Filespace count beyond the collection's files"},
      {"user list beyond its file", [](RepairTest& t) {
         // The member of an item's question names a user record the disk never took.
         std::vector<std::uint8_t> members = FileBytes(t.File("\\registry\\text.mem"));
         const std::int32_t users = std::int32_t(std::filesystem::file_size(t.File("\\registry\\text.lst")) / 8);
         const std::size_t head = 18;  // UserListHead in a member record
         const std::int32_t beyond = users + 5;
         for (std::size_t k = 0; k < 4; ++k) members[head + k] = std::uint8_t(beyond >> (8 * k));
         WriteBytes(t.File("\\registry\\text.mem"), members);
         RepairOptions.Registries = true;
       }, "User list beyond its file at "},
      {"pending queue holds a memorized item and a duplicate", [](RepairTest& t) {
         auto q = t.QueueFile("\\info\\intact.dat");
         q.push_back(t.memorized[1]);
         q.push_back(q.front());
         q.push_back(5000);
         t.PutQueueFile("\\info\\intact.dat", q);
       }, "Deleted/Memorized element #"},
      {"unknown type and status", [](RepairTest& t) {
         TElementInfo r = t.Record(t.items[2]);
         reinterpret_cast<std::uint8_t&>(r.Type) = 3;
         t.PutRecord(t.items[2], r);
       }, "Unknown item type 3"},
      // A status byte no operation knows: the learning data tell a memorized record from a pending one.
      {"unknown status of a memorized item", [](RepairTest& t) {
         TElementInfo r = t.Record(t.memorized[0]);
         reinterpret_cast<std::uint8_t&>(r.Status) = 200;
         t.PutRecord(t.memorized[0], r);
       }, "Unknown item status 200"},
      {"unknown status of a pending item", [](RepairTest& t) {
         TElementInfo r = t.Record(t.items[2]);
         reinterpret_cast<std::uint8_t&>(r.Status) = 4;
         t.PutRecord(t.items[2], r);
       }, "Unknown item status 4"},
      {"unknown type of a memorized item", [](RepairTest& t) {
         TElementInfo r = t.Record(t.memorized[1]);
         reinterpret_cast<std::uint8_t&>(r.Type) = 200;
         t.PutRecord(t.memorized[1], r);
       }, "Unknown item type 200"},
      {"memorized item without an interval", [](RepairTest& t) {
         TElementInfo r = t.Record(t.memorized[2]);
         r.Interval = 0;
         t.PutRecord(t.memorized[2], r);
       }, "with wrong repetition data"},
      {"future last repetition and too long interval", [](RepairTest& t) {
         TElementInfo r = t.Record(t.memorized[2]);
         r.LastRepetition = std::int16_t(r.LastRepetition + 400);
         t.PutRecord(t.memorized[2], r);
         r = t.Record(t.memorized[3]);
         r.Interval = 30000;
         t.PutRecord(t.memorized[3], r);
       }, "Wrong last repetition date"},
      {"workload counts", [](RepairTest& t) {
         std::vector<std::uint8_t> w = FileBytes(t.File("\\info\\workload.dat"));
         for (std::size_t i = 0; i + 8 <= w.size(); i += 8) w[i] = std::uint8_t(w[i] + 3);
         WriteBytes(t.File("\\info\\workload.dat"), w);
       }, "Wrong item count on "},
      {"next sibling that does not point back", [](RepairTest& t) {
         TContentsNode c = t.Node(t.items[1]);
         c.PrevSibling = t.items[3];
         t.PutNode(t.items[1], c);
       }, "Next sibling mismatch"},
      {"circular sibling list", [](RepairTest& t) {
         TContentsNode last = t.Node(t.items[3]);
         last.NextSibling = t.items[0];
         t.PutNode(t.items[3], last);
       }, "Invalid last child's sibling. Child="},
      {"child list running in a circle before its last child", [](RepairTest& t) {
         TContentsNode b = t.Node(t.items[1]);
         b.NextSibling = t.items[0];
         t.PutNode(t.items[1], b);
       }, "Circular link! Next sibling of #"},
      {"child cut out of its parent's list", [](RepairTest& t) {
         TContentsNode a = t.Node(t.items[4]), b = t.Node(t.items[5]);
         a.NextSibling = b.NextSibling;
         t.PutNode(t.items[4], a);
         TContentsNode c = t.Node(b.NextSibling);
         c.PrevSibling = t.items[4];
         t.PutNode(a.NextSibling, c);
       }, "is missing from Contents"},
      {"parent links in a circle", [](RepairTest& t) {
         // Folder 2 leaves the root's list and names its own child as parent.
         TContentsNode f = t.Node(t.folders[1]);
         TContentsNode before = t.Node(t.folders[0]), after = t.Node(t.folders[2]);
         before.NextSibling = t.folders[2];
         after.PrevSibling = t.folders[0];
         t.PutNode(t.folders[0], before);
         t.PutNode(t.folders[2], after);
         f.Parent = t.items[4];
         t.PutNode(t.folders[1], f);
       }, "also a descendant of"},
      {"wrong children and descendant counts", [](RepairTest& t) {
         TContentsNode f = t.Node(t.folders[2]);
         f.Children = 9;
         f.Descendants = 1;
         t.PutNode(t.folders[2], f);
         TContentsNode root = t.Node(1);
         root.Descendants = 4;
         t.PutNode(1, root);
       }, "Wrong children count at "},
      {"deleted element still in the tree", [](RepairTest& t) {
         TElementInfo r = t.Record(t.items[7]);
         r = TElementInfo{};
         r.Status = ElementStatus::Deleted;
         r.TitlePtr = 5;
         t.PutRecord(t.items[7], r);
       }, "Removing deleted element that makes part of the hierarchy #"},
      {"first and last child beyond the end", [](RepairTest& t) {
         TContentsNode f = t.Node(t.folders[0]);
         f.FirstChild = 90000;
         f.LastChild = 90001;
         t.PutNode(t.folders[0], f);
       }, "Invalid first child. Branch="},
      {"element file cut at an odd size", [](RepairTest& t) {
         t.Truncate("\\info\\elinfo.dat", 14 * kElementInfoSize + 13);
       }, "Adding missing element 15", 0, true},
      {"tree file cut at an odd size", [](RepairTest& t) {
         t.Truncate("\\info\\contents.dat", 13 * kContentsNodeSize + 20);
       }, "Different number of elements in contents.dat and elinfo.dat", 0, true},
      {"queues cut at odd sizes", [](RepairTest& t) {
         t.Truncate("\\info\\priority.sub", 4 * 5 + 3);
         t.Truncate("\\info\\repetitions.dat", 4 * 6 + 1);
       }, "missing from the priority queue"},
      {"workload file cut at an odd size", [](RepairTest& t) {
         t.Truncate("\\info\\workload.dat", 8 * 2 + 5);
       }, "Wrong item count on "},
      {"history file cut at an odd size", [](RepairTest& t) {
         const auto size = std::filesystem::file_size(t.File("\\info\\RepetitionHist.dat"));
         t.Truncate("\\info\\RepetitionHist.dat", size - 25 - 7);
       }, "Verifying repetition history"},
      {"bytes overwritten in a record", [](RepairTest& t) {
         std::vector<std::uint8_t> e = FileBytes(t.File("\\info\\elinfo.dat"));
         const std::size_t at = std::size_t(t.memorized[4] - 1) * kElementInfoSize;
         for (std::size_t i = 10; i < 40; ++i) e[at + i] = 0xEE;
         WriteBytes(t.File("\\info\\elinfo.dat"), e);
       }, "ERROR #", 13},
      // Loops of every kind: one repair leaves every element reachable from the root, once.
      {"element its own next sibling", [](RepairTest& t) {
         TContentsNode a = t.Node(t.items[0]);
         a.NextSibling = t.items[0];
         t.PutNode(t.items[0], a);
       }, "Circular link! Next sibling of #3 is #3"},
      {"element its own previous sibling", [](RepairTest& t) {
         TContentsNode b = t.Node(t.items[1]);
         b.PrevSibling = t.items[1];
         t.PutNode(t.items[1], b);
       }, "Next sibling=4 has a previous sibling=4"},
      {"item its own first child", [](RepairTest& t) {
         TContentsNode a = t.Node(t.items[2]);
         a.FirstChild = t.items[2];
         t.PutNode(t.items[2], a);
       }, "Circular link! First child of #5 is #5"},
      {"folder its own first and last child", [](RepairTest& t) {
         TContentsNode f = t.Node(t.folders[1]);
         f.FirstChild = f.LastChild = t.folders[1];
         t.PutNode(t.folders[1], f);
       }, "Circular link! First child of #7 is #7"},
      {"element its own parent", [](RepairTest& t) {
         TContentsNode c = t.Node(t.items[5]);
         c.Parent = t.items[5];
         t.PutNode(t.items[5], c);
       }, "Child=9 Parent=9"},
      {"root its own first child", [](RepairTest& t) {
         TContentsNode root = t.Node(1);
         root.FirstChild = 1;
         t.PutNode(1, root);
       }, "Circular link! First child of #1 is #1"},
      {"sibling cycle through the root's list", [](RepairTest& t) {
         TContentsNode f = t.Node(t.folders[2]);
         f.NextSibling = t.folders[0];
         t.PutNode(t.folders[2], f);
       }, "Invalid last child's sibling. Child=12"},
      {"two siblings pointing at each other", [](RepairTest& t) {
         TContentsNode a = t.Node(t.items[8]), b = t.Node(t.items[9]);
         a.NextSibling = t.items[9];
         b.NextSibling = t.items[8];
         b.PrevSibling = t.items[8];
         a.PrevSibling = t.items[9];
         t.PutNode(t.items[8], a);
         t.PutNode(t.items[9], b);
       }, "Circular link! Next sibling of #14 is #13"},
      {"first child pointing at its parent", [](RepairTest& t) {
         TContentsNode a = t.Node(t.items[0]);
         a.FirstChild = a.LastChild = t.folders[0];
         t.PutNode(t.items[0], a);
       }, "Circular link! First child of #3 is #2"},
      {"first child pointing at the root", [](RepairTest& t) {
         TContentsNode a = t.Node(t.items[6]);
         a.FirstChild = a.LastChild = 1;
         t.PutNode(t.items[6], a);
       }, "Circular link! First child of #10 is #1"},
      {"first child pointing at a branch listed later", [](RepairTest& t) {
         // The third folder is in the root's list and under an item of the first folder.
         TContentsNode a = t.Node(t.items[1]);
         a.FirstChild = a.LastChild = t.folders[2];
         t.PutNode(t.items[1], a);
       }, "Circular link! First child of #4 is #12"},
      {"sibling list running into another branch", [](RepairTest& t) {
         TContentsNode last = t.Node(t.items[3]);
         last.NextSibling = t.items[4];
         t.PutNode(t.items[3], last);
         TContentsNode f = t.Node(t.folders[0]);
         f.LastChild = t.items[7];
         t.PutNode(t.folders[0], f);
       }, "Wrong parent: Topic #2: #2 (Damaged)\r\n   Child=8 Parent=7"},
      {"every item the first child of the next, the last of the first", [](RepairTest& t) {
         for (std::size_t i = 0; i < t.items.size(); ++i) {
           TContentsNode a = t.Node(t.items[i]);
           a.FirstChild = a.LastChild = t.items[(i + 1) % t.items.size()];
           t.PutNode(t.items[i], a);
         }
       }, "Circular link! First child of #"},
      {"parent and child each other's first child", [](RepairTest& t) {
         TContentsNode f = t.Node(t.folders[1]), a = t.Node(t.items[4]);
         a.FirstChild = a.LastChild = t.folders[1];
         f.Parent = t.items[4];
         t.PutNode(t.items[4], a);
         t.PutNode(t.folders[1], f);
       }, "Circular link! First child of #8 is #7"},
  };
}

TEST_P(RepairDamageTest, IsReportedMendedAndASecondRepairFindsNothing) {
  const TDamage damage = Damages()[std::size_t(GetParam())];
  SCOPED_TRACE(damage.name);
  Build();
  std::vector<std::string> titles;
  Open();
  for (std::int32_t e : items) {
    std::string title;
    db.GetTitle(e, false, title);
    titles.push_back(title);
  }
  db.CloseCollection();
  damage.damage(*this);
  sink.Clear();
  RepairOptions.RepetitionHistory = true;
  std::string first;
  if (damage.shutsTheOpening) {
    // Declined at the opening, the collection stays shut: the repair command reaches it all the same.
    sink.Answer(mrNo);
    std::string p = path;
    SetCollectionObject(&db);
    db.OpenCollection(p, false);
    EXPECT_FALSE(db.IsOpen);
    TRepairTestHost host(db, path);
    RepairCollection(host);
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    first = Report();
  } else {
    first = Repair();
  }
  EXPECT_NE(first.find(damage.reported), std::string::npos) << first;
  // Everything the repair rewrote is kept as it was under "\recover".
  bool copied = false;
  for (const auto& entry : fs::directory_iterator(File("\\recover")))
    copied = copied || fs::exists(entry.path() / "info" / "elinfo.dat");
  EXPECT_TRUE(copied);
  ExpectConsistent();
  // It learns: an item is memorized and scheduled.
  for (std::int32_t e : items)
    if (db.IsPending(e) && db.IsItem(e)) {
      EXPECT_TRUE(db.CommitElement(e, 3, true));
      EXPECT_EQ(db.RepetitionSchedule->Get(e), db.Today() + 3);
      break;
    }
  const std::string second = Repair();
  EXPECT_NE(second.find(kNoErrors), std::string::npos) << damage.name << "\n" << second;
  ExpectConsistent();
  // Titles the damage did not reach are still there.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] > db.ElementCount() || db.IsDeleted(items[i])) continue;
    if (damage.overwrites == items[i]) continue;
    std::string title;
    db.GetTitle(items[i], false, title);
    if (title != titles[i]) { EXPECT_EQ(title.rfind("Recovered", 0), 0u) << title; }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RepairDamageTest, ::testing::Range(0, int(Damages().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name = Damages()[std::size_t(info.param)].name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Status and type bytes no operation knows, on every item: each command on them gives at most one
// message, the header's counts stay those of the records (the collection opens again without a fatal
// finding), and one repair leaves valid records.
TEST_F(RepairTest, UnknownStatusesAndTypesGiveOneMessagePerCommandAndKeepTheCounts) {
  struct TBadValue {
    const char* name;
    bool status;
    std::uint8_t value;
  };
  for (const TBadValue bad : {TBadValue{"status 4", true, 4}, TBadValue{"status 200", true, 200},
                              TBadValue{"type 3", false, 3}, TBadValue{"type 200", false, 200}}) {
    SCOPED_TRACE(bad.name);
    TearDown();
    SetUp();
    path = dir.File(std::string("Damaged ") + bad.name + ".Kno");
    folders.clear();
    items.clear();
    memorized.clear();
    Build();
    for (std::int32_t e : items) {
      TElementInfo r = Record(e);
      std::uint8_t* byte = bad.status ? reinterpret_cast<std::uint8_t*>(&r.Status) : reinterpret_cast<std::uint8_t*>(&r.Type);
      *byte = bad.value;
      PutRecord(e, r);
    }
    clock.now += 1;
    Open();
    sink.Clear();
    const std::int32_t pending = items[2];
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"memorize memorized", [&] { db.CommitElement(memorized[0], 10, false); }},
        {"memorize pending", [&] { db.CommitElement(pending, 10, false); }},
        {"postpone", [&] { db.PostponeElement(memorized[1], 1.5); }},
        {"reschedule", [&] { db.RescheduleElement(memorized[2], db.Today() + 10); }},
        {"A-Factor", [&] { db.SetAFactor(memorized[3], 3.0); }},
        {"priority", [&] { db.SetPriority(memorized[4], std::int8_t(1)); }},
        {"forced repetition", [&] { db.ForceRepetition(memorized[5], 2, false); }},
        {"reset", [&] { db.ResetElement(memorized[0], 0); }},
        {"reset pending", [&] { db.ResetElement(items[3], 0); }},
        {"dismiss", [&] { db.DismissElement(memorized[1]); }},
    };
    for (const auto& [what, run] : commands) {
      sink.Clear();
      run();
      EXPECT_LE(sink.Texts().size(), 1u) << what << ": " << ::testing::PrintToString(sink.Texts());
      for (const std::string& t : sink.Texts()) EXPECT_EQ(t.find("  Element"), std::string::npos) << what << ": " << t;
      std::int32_t memorizedRecords = 0;
      for (std::int32_t e = 1; e <= db.ElementCount(); ++e) memorizedRecords += db.IsMemorized(e) ? 1 : 0;
      EXPECT_EQ(db.Header.Memorized, memorizedRecords) << what;
      EXPECT_LE(db.Header.Memorized, db.Header.Total) << what;
    }
    db.CloseCollection();
    sink.Clear();
    Open();
    for (const std::string& t : sink.Texts()) EXPECT_EQ(t.find("Fatal error"), std::string::npos) << t;
    sink.Clear();
    const std::string first = Repair();
    // The status bytes left the type alone: the header counted the records as they read.
    if (bad.status) EXPECT_EQ(first.find("Memorized has been corrected"), std::string::npos) << first;
    ExpectConsistent();
    for (std::int32_t e : items) {
      const TElementInfo r = Record(e);
      EXPECT_LE(std::uint8_t(r.Status), 3) << e;
      EXPECT_LE(std::uint8_t(r.Type), 2) << e;
    }
    const std::string second = Repair();
    EXPECT_NE(second.find(kNoErrors), std::string::npos) << second;
  }
}

// The outstanding queues are checked for the memorized elements only: a pending item listed there (due on
// the schedule, so that the opening keeps the queues) is taken off the schedule, but its place in the
// queues is no finding; the reopened collection's queues, collected anew, leave it out.
TEST_F(RepairTest, APendingElementInTheOutstandingQueuesIsNoFinding) {
  Build();
  const std::int32_t pending = items[2];
  ASSERT_EQ(Record(pending).Status, ElementStatus::Pending);
  Open();
  const std::int32_t today = db.Today();
  db.CloseCollection();
  auto s = QueueFile("\\info\\repetitions.dat");
  s[std::size_t(pending - 1)] = today;
  PutQueueFile("\\info\\repetitions.dat", s);
  PutQueueFile("\\info\\Outstanding.sub", {pending});
  PutQueueFile("\\info\\OutstandingItems.sub", {pending});
  // Due work is looked for from today: the stored queues agree with the schedule and are kept.
  DataRecord h = Header();
  h.LastDay = std::uint16_t(today);
  PutHeader(h);
  const std::string report = Repair();
  EXPECT_NE(report.find("Wrong date of the next repetition at item #" + std::to_string(pending)), std::string::npos)
      << report;
  EXPECT_EQ(report.find("misplaced in the outstanding queue"), std::string::npos) << report;
  EXPECT_FALSE(db.OutstandingQueue->Contains(pending));
  EXPECT_FALSE(db.OutstandingItems->Contains(pending));
  ExpectConsistent();
}

// A pending element that still stands on the schedule is taken off it; the report gives the day its
// record points at (last repetition + interval) against the day found.
TEST_F(RepairTest, APendingElementOnTheScheduleIsReportedWithItsRecordsDay) {
  Build();
  const std::int32_t pending = items[2];
  TElementInfo r = Record(pending);
  ASSERT_EQ(r.Status, ElementStatus::Pending);
  const std::int32_t last = Record(memorized[0]).LastRepetition;
  r.LastRepetition = std::uint16_t(last);
  PutRecord(pending, r);
  auto s = QueueFile("\\info\\repetitions.dat");
  s.resize(std::max<std::size_t>(s.size(), std::size_t(pending)));
  s[std::size_t(pending - 1)] = last + 9;
  PutQueueFile("\\info\\repetitions.dat", s);
  const std::string report = Repair();
  const auto date = [&](std::int32_t day) { return FormatDateTime("ddddd", db.DayNumberToDate(day)); };
  EXPECT_NE(report.find("Wrong date of the next repetition at item #" + std::to_string(pending) +
                        "\r\n   Expected: " + date(last) + "\r\n   Found: " + date(last + 9)),
            std::string::npos)
      << report;
  EXPECT_EQ(db.RepetitionSchedule->Get(pending), 0);
  EXPECT_EQ(Record(pending).LastRepetition, last) << "a pending element keeps its last repetition";
  EXPECT_NE(Repair().find(kNoErrors), std::string::npos);
}

// A memorized item without an interval is reset to pending. Its schedule entry and its place in the
// outstanding queues agree with the record as read, so the reset is the only finding; it leaves both.
TEST_F(RepairTest, AResetItemWhoseScheduleAgreedIsReportedOnce) {
  Build();
  const std::int32_t item = memorized[0];
  Open();
  const std::int32_t today = db.Today();
  db.CloseCollection();
  TElementInfo r = Record(item);
  ASSERT_EQ(r.Status, ElementStatus::Memorized);
  r.Interval = 0;
  PutRecord(item, r);
  auto s = QueueFile("\\info\\repetitions.dat");
  s[std::size_t(item - 1)] = r.LastRepetition;
  PutQueueFile("\\info\\repetitions.dat", s);
  PutQueueFile("\\info\\Outstanding.sub", {item});
  PutQueueFile("\\info\\OutstandingItems.sub", {item});
  DataRecord h = Header();
  h.LastDay = std::uint16_t(today);
  PutHeader(h);
  const std::string report = Repair();
  EXPECT_NE(report.find("Resetting item #" + std::to_string(item) + " with wrong repetition data"), std::string::npos)
      << report;
  EXPECT_EQ(report.find("Wrong date of the next repetition"), std::string::npos) << report;
  EXPECT_EQ(report.find("misplaced in the outstanding queue"), std::string::npos) << report;
  EXPECT_EQ(Record(item).Status, ElementStatus::Pending);
  EXPECT_EQ(db.RepetitionSchedule->Get(item), 0);
  EXPECT_FALSE(db.OutstandingQueue->Contains(item));
  EXPECT_FALSE(db.OutstandingItems->Contains(item));
  ExpectConsistent();
  // The reset item is no memorized item any more: the count of memorized items leaves it out.
  EXPECT_EQ(report.find("Wrong memorized items count"), std::string::npos) << report;
  EXPECT_EQ(db.Header.MemorizedItems, std::int32_t(memorized.size()) - 1);
}

// A component pointer beyond a cut component file is reported and left as it is: the element's
// components are not thrown away by the check, and no other block can be overwritten through it.
TEST_F(RepairTest, AComponentPointerBeyondTheFileIsReportedOnly) {
  Build();
  TElementInfo r = Record(items[2]);
  r.ComponentPtr = 1 << 20;
  r.MaxCompSize = 40;
  PutRecord(items[2], r);
  Truncate("\\info\\compon.dat", 3);
  const std::string report = Repair();
  EXPECT_NE(report.find("Wrong component pointer " + std::to_string(1 << 20)), std::string::npos) << report;
  db.CloseCollection();
  const TElementInfo after = Record(items[2]);
  EXPECT_EQ(after.ComponentPtr, 1 << 20);
  EXPECT_EQ(after.MaxCompSize, 40);
}

// A corrected counter is reported with four decimals, or five in the debugging version.
TEST_F(RepairTest, CorrectionsShowAFifthDecimalInTheDebuggingVersion) {
  struct TDebuggingShell : IShellServices {
    bool debugging = false;
    bool DebuggingVersion() override { return debugging; }
  } shell;
  Build();
  SetShellServices(&shell);
  struct TRestore {
    ~TRestore() { SetShellServices(nullptr); }
  } restore;
  for (const bool debugging : {false, true}) {
    SCOPED_TRACE(debugging);
    shell.debugging = debugging;
    Open();
    db.CloseCollection();
    DataRecord h = Header();
    h.Memorized = 40;
    PutHeader(h);
    const std::string report = Repair();
    const std::string line = debugging ? "Memorized has been corrected from 40.00000 to 6.00000"
                                       : "Memorized has been corrected from 40.0000 to 6.0000";
    EXPECT_NE(report.find(line), std::string::npos) << report;
    db.CloseCollection();
  }
}

// Runs work in a child process and waits for its end with a generous bound: a walk that went round for
// ever would hang the test program. The child's first messages come back through a pipe. False when the
// child had to be killed.
bool EndsInAChild(const std::function<void()>& work, const ScriptedSink& sink, std::vector<std::string>& texts) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // Nothing leaves the child but its end: an exception let out would run the rest of the tests in it.
    try {
      work();
      std::string out;
      for (std::size_t i = 0; i < sink.shown.size() && i < 20; ++i) out += sink.shown[i].text.substr(0, 400) + '\0';
      for (std::size_t at = 0; at < out.size();) {
        const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
        if (n <= 0) break;
        at += std::size_t(n);
      }
    } catch (...) {
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  bool ended = false;
  for (int waited = 0; waited < 1200 && !ended; ++waited) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n > 0) got.append(buffer, std::size_t(n));
      else if (n == 0) ended = true;
    }
  }
  ::close(fds[0]);
  if (!ended) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  texts.clear();
  for (std::size_t at = 0; at < got.size();) {
    const std::size_t end = got.find('\0', at);
    texts.push_back(got.substr(at, end - at));
    at = end == std::string::npos ? got.size() : end + 1;
  }
  return ended;
}

// A node whose previous sibling lies beyond the end loses it and becomes its parent's last child (a later
// sibling ending the list sets the last child back).
TEST_F(RepairTest, PreviousSiblingBeyondTheEndMakesTheNodeItsParentsLastChild) {
  Build();
  TContentsNode b = Node(items[1]);
  b.PrevSibling = 90000;
  PutNode(items[1], b);
  ASSERT_EQ(Node(folders[0]).LastChild, items[3]);
  TRDatabase repair;
  SetCollectionObject(&repair);
  RepairInProgress = true;
  std::string p = path;
  repair.OpenCollection(p, false);
  ASSERT_TRUE(repair.IsOpen) << ::testing::PrintToString(sink.Texts());
  repair.ElementCount = repair.TDatabase::ElementCount();
  repair.ElementFlags.assign(std::size_t(repair.ElementCount), 0);
  repair.RecoverContentsNode(items[1]);
  repair.CloseCollection();
  RepairInProgress = false;
  SetCollectionObject(nullptr);
  EXPECT_EQ(Node(items[1]).PrevSibling, 0);
  EXPECT_EQ(Node(folders[0]).LastChild, items[1]);
  EXPECT_EQ(repair.ErrorCount, 1);
}

// Recounting after a mended count climbs to the root: a right count deep in the tree is no finding, and
// only parent links that run in a circle end the climb with a report.
TEST_F(RepairTest, RecountingTheAncestorsReportsOnlyAParentCircle) {
  struct TCase {
    const char* name;
    bool circle;
  };
  for (const TCase& c : {TCase{"an item under a folder", false}, TCase{"parents in a circle", true}}) {
    SCOPED_TRACE(c.name);
    folders.clear();
    items.clear();
    memorized.clear();
    if (fs::exists(path)) {
      fs::remove_all(base);
      fs::remove(path);
    }
    Build();
    if (c.circle) {
      TContentsNode f = Node(folders[1]);
      f.Parent = items[4];
      PutNode(folders[1], f);
    }
    TContentsNode root = Node(1);
    root.Descendants = 40;
    PutNode(1, root);
    TRDatabase repair;
    SetCollectionObject(&repair);
    RepairInProgress = true;
    std::string p = path;
    repair.OpenCollection(p, false);
    ASSERT_TRUE(repair.IsOpen) << ::testing::PrintToString(sink.Texts());
    repair.ElementCount = repair.TDatabase::ElementCount();
    repair.ElementFlags.assign(std::size_t(repair.ElementCount), 0);
    repair.SetDescendantCount(items[4], 0);
    repair.CloseCollection();
    RepairInProgress = false;
    SetCollectionObject(nullptr);
    EXPECT_EQ(repair.ErrorCount, c.circle ? 1 : 0);
    if (!c.circle) EXPECT_EQ(Node(1).Descendants, 15) << "the root is recounted";
  }
}

// An orphan whose parent is itself out of the tree with a stored parent beyond the elements: the attempt
// to attach that parent under it fails with its messages, the parent goes under "Recovered" with its
// children, and one repair leaves the tree whole.
TEST_F(RepairTest, AnOrphansParentWithAParentBeyondTheElementsGoesUnderRecovered) {
  Build();
  // The first item leaves the first folder for the third; the third folder leaves the root's list.
  TContentsNode f0 = Node(folders[0]), a = Node(items[0]), b = Node(items[1]);
  f0.FirstChild = items[1];
  b.PrevSibling = 0;
  a.Parent = folders[2];
  a.PrevSibling = a.NextSibling = 0;
  f0.Children = 3;
  f0.Descendants = 3;
  PutNode(folders[0], f0);
  PutNode(items[1], b);
  PutNode(items[0], a);
  TContentsNode f1 = Node(folders[1]), f2 = Node(folders[2]), root = Node(1);
  f1.NextSibling = 0;
  root.LastChild = folders[1];
  f2.Parent = 99999;
  f2.PrevSibling = 0;
  PutNode(folders[1], f1);
  PutNode(1, root);
  PutNode(folders[2], f2);
  sink.Clear();
  const std::string first = Repair();
  EXPECT_NE(first.find("Cannot verify flag for item #99999"), std::string::npos) << first;
  EXPECT_NE(first.find("Cannot add parent element #99999 for #" + std::to_string(folders[2])), std::string::npos)
      << first;
  EXPECT_NE(first.find("Element " + std::to_string(items[0]) + " is missing from Contents\r\n   Adding the element as "
                       "the last child of parent branch (Element #" + std::to_string(folders[2]) + ")"),
            std::string::npos)
      << first;
  ExpectConsistent();
  std::vector<TContentsNode> nodes;
  db.ReadAllContentsNodes(nodes);
  EXPECT_EQ(nodes[std::size_t(items[0] - 1)].Parent, folders[2]);
  const std::int32_t recovered = nodes[std::size_t(folders[2] - 1)].Parent;
  std::string title;
  db.GetTitle(recovered, false, title);
  EXPECT_EQ(title, "Recovered");
  EXPECT_EQ(nodes[std::size_t(folders[2] - 1)].Children, 5);
  const std::string second = Repair();
  EXPECT_NE(second.find(kNoErrors), std::string::npos) << second;
}

// The walks over the whole tree on a tree whose links loop (not repaired): each ends, with one message.
TEST_F(RepairTest, WalksOverALoopedTreeEndWithOneMessage) {
  struct TLoop {
    const char* name;
    std::function<void(RepairTest&)> damage;
  };
  const std::vector<TLoop> loops = {
      {"a memorized item its own next sibling", [](RepairTest& t) {
         TContentsNode a = t.Node(t.memorized[0]);
         a.NextSibling = t.memorized[0];
         t.PutNode(t.memorized[0], a);
       }},
      {"an item whose first child is its parent", [](RepairTest& t) {
         TContentsNode a = t.Node(t.items[1]);
         a.FirstChild = a.LastChild = t.folders[0];
         t.PutNode(t.items[1], a);
       }},
  };
  struct TWalk {
    const char* name;
    std::function<void(TDatabase&)> run;
    const char* message;
  };
  const std::vector<TWalk> walks = {
      {"sorting the pending queue", [](TDatabase& d) { d.GeneratePendingQueue(); },
       "Circular links in the knowledge hierarchy! Use Recover"},
      {"resetting the collection", [](TDatabase& d) { d.ResetCollection(); }, "Circular branch in Contents"},
  };
  Build();
  const std::string kept = dir.File("kept");
  fs::copy(base, kept, fs::copy_options::recursive);
  fs::copy_file(path, kept + ".Kno");
  for (const TLoop& loop : loops)
    for (const TWalk& walk : walks) {
      SCOPED_TRACE(std::string(loop.name) + ", " + walk.name);
      fs::remove_all(base);
      fs::copy(kept, base, fs::copy_options::recursive);
      fs::copy_file(kept + ".Kno", path, fs::copy_options::overwrite_existing);
      loop.damage(*this);
      Open();
      sink.Clear();
      std::vector<std::string> texts;
      ASSERT_TRUE(EndsInAChild([&] { walk.run(db); }, sink, texts)) << "the walk did not end";
      ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
      EXPECT_EQ(texts[0].rfind(walk.message, 0), 0u) << texts[0];
      db.CloseCollection();
    }
}

// Sorting by the place in the tree over two folders whose parent links loop without reaching the root:
// one message for the whole sort, naming a folder of the loop; the loop's elements sort last, the others
// keep their order.
TEST_F(RepairTest, SortingByTreeOrderOverADetachedLoopSaysItOnce) {
  Build();
  TContentsNode a = Node(folders[1]), b = Node(folders[2]);
  a.Parent = folders[2];
  b.Parent = folders[1];
  PutNode(folders[1], a);
  PutNode(folders[2], b);
  Open();
  sink.Clear();
  TQueue all, keys;
  for (std::int32_t e = 1; e <= db.ElementCount(); ++e) all.Add(e, true);
  db.GetSortKeys(all, keys, 14);
  const auto texts = sink.Texts();
  ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0].rfind("Cannot get tree ordinal", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find(": 10"), std::string::npos) << "the count of elements of the loop: " << texts[0];
  ASSERT_EQ(keys.Count(), all.Count());
  std::set<std::int32_t> looped = {folders[1], folders[2]};
  for (std::size_t i = 4; i < items.size(); ++i) looped.insert(items[i]);
  for (std::int32_t p = 1; p <= all.Count(); ++p)
    EXPECT_EQ(keys.Get(p) == 0, looped.count(all.Get(p)) == 1) << all.Get(p);
  EXPECT_GT(keys.Get(items[0]), keys.Get(items[1]));
}

// Parent links that loop through elements still in their folders' lists, or lead nowhere: sorting by tree
// order and renaming the folders each say so once (a childless parent's empty list is no walk from 0).
TEST_F(RepairTest, SortingAndRenamingOverBrokenParentLinksSayItOnce) {
  struct TDamage {
    const char* name;
    std::function<void(RepairTest&)> damage;
  };
  const auto parentOf = [](RepairTest& t, std::int32_t n, std::int32_t parent) {
    TContentsNode x = t.Node(n);
    x.Parent = parent;
    t.PutNode(n, x);
  };
  const std::vector<TDamage> damages = {
      {"three items' parents in a circle", [&](RepairTest& t) {
         parentOf(t, t.items[0], t.items[5]);
         parentOf(t, t.items[5], t.items[10]);
         parentOf(t, t.items[10], t.items[0]);
       }},
      {"two folders under items of each other", [&](RepairTest& t) {
         parentOf(t, t.folders[2], t.items[1]);
         parentOf(t, t.folders[0], t.items[11]);
       }},
      {"links below zero and beyond the tree", [](RepairTest& t) {
         TContentsNode x = t.Node(t.items[2]);
         x.NextSibling = -5;
         x.FirstChild = INT32_MIN;
         x.LastChild = INT32_MAX;
         x.Parent = -1;
         t.PutNode(t.items[2], x);
       }},
  };
  Build();
  const std::string kept = dir.File("kept");
  fs::copy(base, kept, fs::copy_options::recursive);
  fs::copy_file(path, kept + ".Kno");
  for (const TDamage& d : damages) {
    SCOPED_TRACE(d.name);
    fs::remove_all(base);
    fs::copy(kept, base, fs::copy_options::recursive);
    fs::copy_file(kept + ".Kno", path, fs::copy_options::overwrite_existing);
    d.damage(*this);
    Open();
    sink.Clear();
    TQueue all, keys;
    for (std::int32_t e = 1; e <= db.ElementCount(); ++e) all.Add(e, true);
    db.GetSortKeys(all, keys, 14);
    EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    sink.Clear();
    db.RenameFolders(1, 1, "Renamed");
    EXPECT_LE(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    db.CloseCollection();
  }
}

// Deleting or moving a branch, or learning one, on a tree whose links loop or disagree: before anything
// changes the branch and its place are walked; the tree is left exactly as it was with one message, and
// one repair then reaches every element. A branch away from the damage is still deleted.
TEST_F(RepairTest, EditsOnALoopedBranchChangeNothingAndSayItOnce) {
  enum TEdit { eDelete, eMove, eLearn };
  struct TRow {
    const char* name;
    std::function<void(RepairTest&)> damage;
    TEdit edit;
    std::function<std::int32_t(RepairTest&)> element;
    bool refused;
  };
  const auto put = [](RepairTest& t, std::int32_t n, const std::function<void(TContentsNode&)>& f) {
    TContentsNode x = t.Node(n);
    f(x);
    t.PutNode(n, x);
  };
  const auto folder0 = [](RepairTest& t) { return t.folders[0]; };
  const auto folder1 = [](RepairTest& t) { return t.folders[1]; };
  const auto folder2 = [](RepairTest& t) { return t.folders[2]; };
  const auto item4 = [](RepairTest& t) { return t.items[4]; };
  const auto root = [](RepairTest&) { return std::int32_t(1); };
  const std::vector<TRow> rows = {
      {"an item's first child the root", [&](RepairTest& t) {
         put(t, t.items[3], [](TContentsNode& x) { x.FirstChild = x.LastChild = 1; x.Children = 1; });
       }, eDelete, folder0, true},
      {"a folder its own parent", [&](RepairTest& t) {
         put(t, t.folders[0], [&](TContentsNode& x) { x.Parent = t.folders[0]; });
       }, eDelete, folder0, true},
      {"a folder its own parent, moved into", [&](RepairTest& t) {
         put(t, t.folders[0], [&](TContentsNode& x) { x.Parent = t.folders[0]; });
       }, eMove, item4, true},
      {"a folder its own first child", [&](RepairTest& t) {
         put(t, t.folders[0], [&](TContentsNode& x) { x.FirstChild = t.folders[0]; });
       }, eDelete, folder0, true},
      {"a folder its own first child, another branch", [&](RepairTest& t) {
         put(t, t.folders[0], [&](TContentsNode& x) { x.FirstChild = t.folders[0]; });
       }, eDelete, folder2, false},
      {"an item its own previous sibling", [&](RepairTest& t) {
         put(t, t.items[1], [&](TContentsNode& x) { x.PrevSibling = t.items[1]; });
       }, eDelete, folder0, true},
      {"a folder's next sibling the folder before it", [&](RepairTest& t) {
         put(t, t.folders[1], [&](TContentsNode& x) { x.NextSibling = t.folders[0]; });
       }, eDelete, folder0, true},
      {"a last item's next sibling the first", [&](RepairTest& t) {
         put(t, t.items[3], [&](TContentsNode& x) { x.NextSibling = t.items[0]; });
       }, eDelete, folder0, true},
      {"two items each other's previous sibling", [&](RepairTest& t) {
         put(t, t.items[5], [&](TContentsNode& x) { x.PrevSibling = t.items[7]; });
         put(t, t.items[7], [&](TContentsNode& x) { x.PrevSibling = t.items[5]; });
       }, eDelete, folder1, true},
      {"the root's parent an item", [&](RepairTest& t) {
         put(t, 1, [&](TContentsNode& x) { x.Parent = t.items[5]; });
       }, eMove, item4, true},
      {"the root's parent an item, another branch", [&](RepairTest& t) {
         put(t, 1, [&](TContentsNode& x) { x.Parent = t.items[5]; });
       }, eDelete, folder2, true},
      {"the root its own last child", [&](RepairTest& t) {
         put(t, 1, [](TContentsNode& x) { x.LastChild = 1; });
       }, eLearn, root, true},
  };
  Build();
  const std::string kept = dir.File("kept");
  fs::copy(base, kept, fs::copy_options::recursive);
  fs::copy_file(path, kept + ".Kno");
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (db.IsOpen) db.CloseCollection();
    fs::remove_all(base);
    fs::copy(kept, base, fs::copy_options::recursive);
    fs::copy_file(kept + ".Kno", path, fs::copy_options::overwrite_existing);
    row.damage(*this);
    Open();
    sink.Clear();
    std::vector<TContentsNode> before, after;
    db.ReadAllContentsNodes(before);
    const std::int32_t count = db.ElementCount(), n = row.element(*this);
    bool done = false;
    if (row.edit == eDelete) done = db.DeleteNode(n);
    if (row.edit == eMove) done = db.MoveElement(n, folders[0], 2);
    if (row.edit == eLearn) done = db.CollectBranchElements(n);
    db.ReadAllContentsNodes(after);
    std::int32_t deleted = 0;
    for (std::int32_t e = 1; e <= db.ElementCount(); ++e) deleted += db.IsDeleted(e) ? 1 : 0;
    EXPECT_EQ(db.ElementCount(), count);
    if (row.refused) {
      EXPECT_FALSE(done);
      EXPECT_EQ(deleted, 0);
      EXPECT_TRUE(after == before) << "the tree was changed";
      const auto texts = sink.Texts();
      ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
      EXPECT_EQ(texts[0].rfind("Circular branch in Contents", 0), 0u) << texts[0];
    } else {
      EXPECT_TRUE(done);
      EXPECT_EQ(deleted, 5) << "the branch and nothing else";
      EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
    }
    sink.Clear();
    Repair();
    ExpectConsistent();
  }
}

// Learning a branch whose first child lies beyond the tree: one message, and the learning does not start.
TEST_F(RepairTest, LearningABranchWithAFirstChildBeyondTheTreeFailsWithOneMessage) {
  Build();
  TContentsNode f = Node(folders[0]);
  f.FirstChild = 99999;
  PutNode(folders[0], f);
  Open();
  sink.Clear();
  EXPECT_FALSE(db.CollectBranchElements(folders[0]));
  const auto texts = sink.Texts();
  ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0].rfind("Cannot collect descendants of", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("99999"), std::string::npos) << texts[0];
  EXPECT_FALSE(db.IsSubsetLearningActive());
  // A sound branch still learns.
  sink.Clear();
  EXPECT_TRUE(db.CollectBranchElements(folders[1]));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
}

// The branch commands over a tree whose links loop or lead past contents.dat: each tells its first
// failure once and stops there; what it writes (the tree, an export) is not written.
TEST_F(RepairTest, BranchCommandsOverABrokenTreeTellTheFirstFailureOnce) {
  struct TBrokenShape {
    const char* name;
    std::function<void(RepairTest&)> damage;
  };
  const auto put = [](RepairTest& t, std::int32_t n, const std::function<void(TContentsNode&)>& f) {
    TContentsNode x = t.Node(n);
    f(x);
    t.PutNode(n, x);
  };
  const std::vector<TBrokenShape> shapes = {
      {"links past the end of contents.dat", [&](RepairTest& t) {
         const auto count = std::int32_t(fs::file_size(t.File("\\info\\contents.dat")) / kContentsNodeSize);
         put(t, t.items[7], [&](TContentsNode& x) { x.NextSibling = count + 1; });
         put(t, t.folders[2], [&](TContentsNode& x) { x.LastChild = count + 2; });
       }},
      {"an item its own only child", [&](RepairTest& t) {
         put(t, t.items[2], [&](TContentsNode& x) {
           x.FirstChild = x.LastChild = t.items[2];
           x.Children = x.Descendants = 1;
         });
       }},
      {"an item its own next and previous sibling", [&](RepairTest& t) {
         put(t, t.items[5], [&](TContentsNode& x) { x.NextSibling = x.PrevSibling = t.items[5]; });
       }},
      {"a folder its own parent", [&](RepairTest& t) {
         put(t, t.folders[1], [&](TContentsNode& x) { x.Parent = t.folders[1]; });
       }},
  };
  struct TBranchCommand {
    const char* name;
    // Runs the command; true when it wrote something after a message was shown.
    std::function<bool(RepairTest&, const std::string& out)> run;
  };
  TStandInSubsetOperations operations;
  const auto told = [this] { return !sink.shown.empty(); };
  const auto child = [&](RepairTest& t, std::uint8_t kind) {
    TItems all(ikAll);
    all.FillOut(DefaultBrowserParameters);
    TChildCriteria c;
    c.Kind = kind;
    c.BranchRoot = t.folders[0];
    TQueue set;
    const bool made = CollectChildSet(t.db, all, c, set);
    EXPECT_TRUE(made || told()) << "a failed set is told";
    return false;
  };
  const std::vector<TBranchCommand> commands = {
      {"learning the branch", [&](RepairTest& t, const std::string&) { t.db.CollectBranchElements(1); return false; }},
      {"collecting the descendants", [&](RepairTest& t, const std::string&) {
         TQueue q;
         t.db.CollectDescendants(1, q);
         return false;
       }},
      {"the browser's branch child", [&](RepairTest& t, const std::string&) { return child(t, ikBranch); }},
      {"the browser's descendants child", [&](RepairTest& t, const std::string&) { return child(t, ikDescendants); }},
      {"an operation on the branch", [&](RepairTest& t, const std::string&) {
         SetSubsetOperationNeighbours(&operations);
         RunBranchOperation(t.db, 1, SubsetOp::Forget);
         SetSubsetOperationNeighbours(nullptr);
         return false;
       }},
      {"arranging in folders", [&](RepairTest& t, const std::string&) { t.db.ArrangeInFolders(1, 2, true); return false; }},
      {"exporting the branch as text", [&](RepairTest& t, const std::string& out) {
         const bool done = ExportBranchAsText(1, out + "/branch.txt");
         return told() && (done || fs::exists(out + "/branch.txt"));
       }},
      {"exporting the branch as pages", [&](RepairTest& t, const std::string& out) {
         THTMLExportSettings settings;
         TRecordingSystemUi ui;
         SetSystemUi(&ui);
         const int pages = RunHTMLExport(t.db, 1, settings, out + "/html");
         SetSystemUi(nullptr);
         return told() && (pages >= 0 || fs::exists(out + "/html"));
       }},
      {"saving the tree as text", [&](RepairTest& t, const std::string&) {
         TTreeTextOptions o;
         o.Expanded = o.Descendants = o.Burden = o.Structure = true;
         bool late = false;
         const bool done = WriteTreeText(
             t.db, o, [](std::int32_t) { return true; }, [] { return false; },
             [&](std::string_view) { late = late || told(); });
         return late || (done && told());
       }},
  };
  Build();
  const std::string kept = dir.File("kept");
  fs::copy(base, kept, fs::copy_options::recursive);
  fs::copy_file(path, kept + ".Kno");
  int shapeNumber = 0;
  for (const TBrokenShape& shape : shapes) {
    ++shapeNumber;
    int commandNumber = 0;
    for (const TBranchCommand& command : commands) {
      ++commandNumber;
      SCOPED_TRACE(std::string(shape.name) + ", " + command.name);
      if (db.IsOpen) db.CloseCollection();
      fs::remove_all(base);
      fs::copy(kept, base, fs::copy_options::recursive);
      fs::copy_file(kept + ".Kno", path, fs::copy_options::overwrite_existing);
      shape.damage(*this);
      Open();
      sink.Clear();
      const std::string out = dir.File("out" + std::to_string(shapeNumber) + "_" + std::to_string(commandNumber));
      fs::create_directories(out);
      const auto nodes = FileBytes(File("\\info\\contents.dat"));
      const bool late = command.run(*this, out);
      const auto texts = sink.Texts();
      EXPECT_LE(texts.size(), 1u) << ::testing::PrintToString(texts);
      EXPECT_FALSE(late) << "written after the message " << ::testing::PrintToString(texts);
      if (!texts.empty()) {
        EXPECT_EQ(FileBytes(File("\\info\\contents.dat")), nodes) << "the tree was changed";
      }
    }
  }
}

// The repair removes the empty folders of the collection; a folder holding only dot-files (a file
// manager's view settings) is empty, a hidden folder with files is not.
TEST_F(RepairTest, FoldersHoldingOnlyDotFilesAreRemovedAsEmpty) {
  Build();
  for (const char* folder : {"\\elements\\spare\\deeper", "\\notes", "\\versioned\\.git"})
    fs::create_directories(File(folder));
  WriteBytes(File("\\elements\\spare\\.directory"), {1});
  WriteBytes(File("\\elements\\spare\\deeper\\.keep"), {});
  WriteBytes(File("\\notes\\mine.txt"), {2});
  WriteBytes(File("\\notes\\.directory"), {1});
  WriteBytes(File("\\versioned\\.git\\HEAD"), {3});
  RepairOptions.Filespace = true;
  const std::string report = Repair();
  EXPECT_NE(report.find("Removing empty directories"), std::string::npos) << report;
  EXPECT_FALSE(fs::exists(File("\\elements\\spare")));
  for (const char* kept : {"\\notes\\mine.txt", "\\notes\\.directory", "\\versioned\\.git\\HEAD"})
    EXPECT_TRUE(fs::exists(File(kept))) << kept;
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(RepairTest, FilespaceSharedMissingAndStraySlotsAreMended) {
  Build();
  Open();
  const std::string picture = dir.File("a.png");
  WriteBytes(picture, std::vector<std::uint8_t>(100, 7));
  TRegistry& images = *db.ImageRegistry;
  const std::int32_t shared = db.CopyFileToNewSlot(picture);
  const std::int32_t a = images.AddObjectMember("First", shared);
  const std::int32_t b = images.AddObjectMember("Second", shared);
  const std::int32_t gone = db.CopyFileToNewSlot(picture);
  const std::int32_t c = images.AddObjectMember("Missing", gone);
  const std::int32_t stray = db.CopyFileToNewSlot(picture);
  for (std::int32_t m : {a, b, c}) images.SetMemberFormat(m, 5);
  std::filesystem::remove(db.GetSlotPath(gone, "png", 0));
  db.EmptySlots->Add(shared, false);  // a used slot listed as free
  const std::string strayFile = db.GetSlotPath(stray, "png", 0);
  ASSERT_TRUE(std::filesystem::exists(strayFile));
  // The program's deletion mark beside it is deleted, not kept.
  const std::string mark = fs::path(strayFile).replace_extension(".del").string();
  WriteBytes(mark, {9});
  // What an earlier repair put aside under the stray file's name stays as it is.
  const std::string strayName = fs::path(strayFile).filename().string();
  fs::create_directories(File("\\recover"));
  WriteBytes(File("\\recover\\" + strayName), {1, 2, 3});
  db.CloseCollection();
  RepairOptions.Filespace = true;
  const std::string report = Repair();
  EXPECT_NE(report.find("Duplicating file: "), std::string::npos) << report;
  EXPECT_NE(report.find("Slot files missing"), std::string::npos) << report;
  EXPECT_NE(report.find("Used slot placed on empty slot list #" + std::to_string(shared)), std::string::npos);
  EXPECT_NE(report.find("Transferring stray file "), std::string::npos) << report;
  // The earlier member keeps the slot, the later one has a copy of its own.
  EXPECT_EQ(db.ImageRegistry->GetFilespaceSlot(a), shared);
  const std::int32_t own = db.ImageRegistry->GetFilespaceSlot(b);
  EXPECT_NE(own, shared);
  EXPECT_TRUE(std::filesystem::exists(db.GetSlotPath(own, "png", 0)));
  // A member without its file keeps its slot off the free list; the stray file is kept under "\recover".
  EXPECT_EQ(db.ImageRegistry->GetFilespaceSlot(c), gone);
  EXPECT_FALSE(db.EmptySlots->Contains(gone));
  EXPECT_FALSE(db.EmptySlots->Contains(shared));
  EXPECT_TRUE(db.EmptySlots->Contains(stray));
  EXPECT_FALSE(std::filesystem::exists(strayFile));
  EXPECT_FALSE(std::filesystem::exists(mark));
  bool kept = false;
  for (const auto& entry : fs::recursive_directory_iterator(File("\\recover"))) {
    kept = kept || entry.path().filename() == std::filesystem::path(strayFile).filename();
    EXPECT_NE(entry.path().extension(), ".del") << entry.path();
  }
  EXPECT_TRUE(kept);
  // Straight in the collection's "\recover" folder, beside the earlier file under a name of its own.
  EXPECT_EQ(FileBytes(File("\\recover\\" + strayName)), (std::vector<std::uint8_t>{1, 2, 3}));
  const std::string aside = File("\\recover\\" + fs::path(strayName).stem().string() + " (2).png");
  EXPECT_EQ(FileBytes(aside), std::vector<std::uint8_t>(100, 7));
  EXPECT_NE(report.find("To: " + ResolveCaseInsensitive(aside)), std::string::npos) << report;
  const std::string second = Repair();
  // The member without a file is still listed, nothing else.
  EXPECT_EQ(second.find("Duplicating"), std::string::npos) << second;
  EXPECT_EQ(second.find("Transferring"), std::string::npos) << second;
}

TEST(SlotRecordTest, SixBytesLittleEndianBothWays) {
  const TSlotRecord r{rkImage, -2, 3};
  std::array<std::uint8_t, kSlotRecordSize> bytes{};
  EncodeSlotRecord(r, bytes);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, kSlotRecordSize>{rkImage, 0xFE, 0xFF, 0xFF, 0xFF, 3}));
  EXPECT_EQ(DecodeSlotRecord(bytes), r);
}

// The progress box's view: at every poll of the box, whether the check's own slot table lies in the
// collection's "info" folder (slot 1 is claimed by no member, unlike in the stale table the test leaves
// there) and how long it is; it cancels the run at the poll cancelAt of those that saw it (0: never).
class TSlotTableWatch : public IProgressView {
public:
  static inline std::string file;
  static inline int seen = 0, cancelAt = 0;
  static inline std::uintmax_t largest = 0;
  void ShowBox(const std::string&) override {}
  void Refresh(const TProgressBox&) override {}
  bool PollCancel() override {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    const std::vector<std::uint8_t> bytes = FileBytes(file);
    if (bytes.size() < kSlotRecordSize ||
        DecodeSlotRecord(std::span<const std::uint8_t, kSlotRecordSize>(bytes.data(), kSlotRecordSize)).Kind != 0)
      return false;
    largest = std::max(largest, std::uintmax_t(bytes.size()));
    return ++seen == cancelAt;
  }
  void HideBox() override {}
  static std::unique_ptr<IProgressView> Make() { return std::make_unique<TSlotTableWatch>(); }
};

class SlotTableFileTest : public RepairTest {
public:
  // 120 slots without files, all on the empty-slot list; a table a killed repair left in the "info" folder.
  void SetUp() override {
    RepairTest::SetUp();
    Build();
    Open();
    db.Header.Filespace = kSlots;
    for (std::int32_t s = 1; s <= kSlots; ++s) db.EmptySlots->Add(s, false);
    db.SaveEmptySlots();
    db.CloseCollection();
    TSlotTableWatch::file = File("\\info\\slots.dat");
    TSlotTableWatch::seen = TSlotTableWatch::cancelAt = 0;
    TSlotTableWatch::largest = 0;
    // Every record of the stale table claims its slot: read, it would keep every slot off the list.
    std::vector<std::uint8_t> stale;
    for (std::int32_t s = 1; s <= kSlots; ++s) {
      std::array<std::uint8_t, kSlotRecordSize> r{};
      EncodeSlotRecord({rkImage, 1, 1}, r);
      stale.insert(stale.end(), r.begin(), r.end());
    }
    WriteBytes(TSlotTableWatch::file, stale);
    SetProgressViewFactory(&TSlotTableWatch::Make);
    RepairOptions.Filespace = true;
  }
  void TearDown() override {
    SetProgressViewFactory(nullptr);
    DisarmWriteFault();
    RepairTest::TearDown();
  }
  static constexpr std::int32_t kSlots = 120;
};

TEST_F(SlotTableFileTest, TheTableIsAFileOfTheCheckOnly) {
  const std::string report = Repair();
  // Seen while the slots were inspected (a poll every 50 slots), with a record of 6 bytes for each.
  EXPECT_GE(TSlotTableWatch::seen, 2);
  EXPECT_GE(TSlotTableWatch::largest, std::uintmax_t(kSlots) * kSlotRecordSize);
  EXPECT_FALSE(fs::exists(TSlotTableWatch::file));
  // The stale table was replaced, not read: every slot is free and listed once.
  EXPECT_EQ(report.find("reported as unused"), std::string::npos) << report;
  EXPECT_NE(report.find("Unused filespace slot count: " + std::to_string(kSlots)), std::string::npos) << report;
  EXPECT_EQ(db.EmptySlots->Count(), kSlots);
}

TEST_F(SlotTableFileTest, ACancelledCheckDeletesTheTable) {
  TSlotTableWatch::cancelAt = 1;
  Repair();
  EXPECT_EQ(TSlotTableWatch::seen, 1);
  EXPECT_FALSE(fs::exists(TSlotTableWatch::file));
}

// A full disk when the table grows: one message ends the check, the slots and their list stay as they were,
// and the table is gone.
TEST_F(SlotTableFileTest, AFullDiskWhileTheTableGrowsEndsTheCheck) {
  // The refused write has the collection checked again at its opening: the repair's report is read before.
  struct TReportTakingHost : TRepairTestHost {
    using TRepairTestHost::TRepairTestHost;
    void OpenCollection(const std::string& p) override {
      report = ReadText(file);
      TRepairTestHost::OpenCollection(p);
    }
    std::string file, report;
  };
  Open();
  TReportTakingHost host(db, path);
  host.file = File("\\reports\\Recover.txt");
  TWriteFault full;
  full.calls = fcWrite | fcResize;
  full.pathPart = "slots.dat";
  ArmWriteFault(full);
  RepairCollection(host);
  DisarmWriteFault();
  ASSERT_TRUE(db.IsOpen);
  const std::string& report = host.report;
  std::size_t said = 0;
  for (std::size_t at = 0; (at = report.find("Error verifying slots", at)) != std::string::npos; ++at) ++said;
  EXPECT_EQ(said, 1u) << report;
  EXPECT_NE(report.find(std::strerror(ENOSPC)), std::string::npos) << report;
  EXPECT_EQ(report.find("Inspecting filespace slots"), std::string::npos) << report;
  EXPECT_EQ(report.find("Error recovering"), std::string::npos) << report;
  EXPECT_EQ(TSlotTableWatch::seen, 0);
  EXPECT_FALSE(fs::exists(TSlotTableWatch::file));
  EXPECT_EQ(db.EmptySlots->Count(), kSlots);
  EXPECT_EQ(db.Header.Filespace, kSlots);
}

// Pages and the parts folders they use: a page in a slot of two files (its old copy beside it, in another case
// of the name) moves out with its folder; an unused slot's folder that other pages still show is copied into
// theirs before it goes to "\recover". Afterwards every page finds every file it names.
TEST_F(RepairTest, NoFileAPageUsesIsMovedAway) {
  Build();
  Open();
  // The registry is read anew through the collection: a repair opens it again.
  const auto texts = [&]() -> TRegistry& { return *db.TextRegistry; };
  // A page shown by a topic of its own.
  const auto page = [&](const std::string& words) {
    const std::int32_t m = texts().AddHTMLText("<p>" + words + "</p>");
    EXPECT_GT(m, 0);
    const std::int32_t e = db.AddElement(0, 1, ElementType::Topic, 2);
    db.PendingQueue->Add(e, false);
    TComponentData set(&db);
    set.ElementNo = e;
    EXPECT_TRUE(set.AddComponent(1, ctHTML));
    set.SetTextItem(1, m, false);
    EXPECT_TRUE(set.Save(e));
    return m;
  };
  const auto pageFile = [&](std::int32_t member) {
    std::string file;
    int status = 0;
    std::int32_t p = member;
    texts().GetMemberFile(p, 2, file, false, status);
    return file;
  };
  const auto write = [](const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  };
  const auto Slashes = [](std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  };
  // Slots far enough in to lie in folders of their own.
  while (db.Header.Filespace < 12) db.AllocateFilespaceSlot(true, false);
  db.WriteDataRecord(false);
  db.EmptySlots->Clear(false);
  const std::int32_t crowded = page("Crowded"), user = page("User"), orphanUser = page("Orphan user");
  const fs::path crowdedFile = pageFile(crowded), userFile = pageFile(user), orphanUserFile = pageFile(orphanUser);
  const std::int32_t crowdedSlot = texts().GetFilespaceSlot(crowded);
  const std::string crowdedName = std::to_string(crowdedSlot) + "_files";
  // The member's page, its parts folder, and an older copy of the page in the same slot.
  write(crowdedFile.parent_path() / crowdedName / "pic.png", "PIC");
  write(crowdedFile, "<p>Crowded</p><img src=\"" + crowdedName + "/pic.png\">");
  const fs::path older = crowdedFile.parent_path() / (crowdedFile.stem().string() + ".htm");
  ASSERT_NE(older, crowdedFile);
  write(older, "<p>Crowded, an older copy</p>");
  // Another page shows the crowded page's picture.
  const std::string up = Slashes(GetRelativeSlotPath(texts().GetFilespaceSlot(user), crowdedSlot));
  write(userFile, "<p>User</p><img src=\"" + up + "_files/pic.png\">");
  // An unused slot's folder that a page still shows.
  const std::int32_t unused = db.AllocateFilespaceSlot(true, false);
  const fs::path unusedFolder = db.GetSlotPath(unused, "", 0) + "_files";
  write(unusedFolder / "old.png", "OLD");
  write(orphanUserFile, "<p>Orphan user</p><img src=\"" +
                            Slashes(GetRelativeSlotPath(texts().GetFilespaceSlot(orphanUser), unused)) + "_files/old.png\">");
  // Two members of one page with its folder: the later one gets a copy of both.
  const std::int32_t shared = page("Shared"), twin = page("Twin");
  const fs::path sharedFile = pageFile(shared);
  const std::string sharedName = sharedFile.stem().string() + "_files";
  write(sharedFile.parent_path() / sharedName / "leaf.png", "LEAF");
  write(sharedFile, "<p>Shared</p><img src=\"" + sharedName + "/leaf.png\">");
  fs::remove(pageFile(twin));
  texts().SetFilespaceSlot(twin, texts().GetFilespaceSlot(shared));
  db.CloseCollection();
  RepairOptions.Registries = RepairOptions.Filespace = true;
  const std::string report = Repair();
  EXPECT_NE(report.find("Stray files at filespace slot #" + std::to_string(crowdedSlot)), std::string::npos) << report;
  EXPECT_NE(report.find("Keeping the files a page uses"), std::string::npos) << report;
  EXPECT_NE(report.find("Duplicating file: " + sharedFile.string()), std::string::npos) << report;
  EXPECT_NE(texts().GetFilespaceSlot(twin), texts().GetFilespaceSlot(shared));
  for (const std::int32_t member : {crowded, user, orphanUser, shared, twin}) {
    const fs::path file = pageFile(member);
    const std::string html = ReadText(file.string());
    const std::size_t src = html.find("src=\"");
    ASSERT_NE(src, std::string::npos) << html;
    const std::string target = html.substr(src + 5, html.find('"', src + 5) - src - 5);
    EXPECT_TRUE(fs::exists(file.parent_path() / target)) << file << " -> " << target;
    // Each page's files are its own: none goes when another page goes.
    EXPECT_EQ(target.rfind(file.stem().string() + "_files/", 0), 0u) << file << " -> " << target;
  }
  EXPECT_NE(ReadText(pageFile(crowded)).find("Crowded</p>"), std::string::npos);
  EXPECT_FALSE(fs::exists(unusedFolder)) << "the unused folder went to \\recover";
  const std::string second = Repair();
  EXPECT_NE(second.find("NO ERRORS"), std::string::npos) << second;
}

// The pages that name an unused slot's folder cost the repair what they and its files really hold: a page
// stating far more than it stores is left as it is with a line in the report, a sparse picture is copied
// with its holes. (A folder linked out of the collection never gets here: the opening refuses it.)
enum class TUnusedFolderOdd { SparsePage, SparsePicture };

class UnusedFolderPartsTest : public RepairTest {
protected:
  static constexpr off_t kStated = off_t(64) << 20;
  static std::int64_t Stored(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? std::int64_t(st.st_blocks) * 512 : -1;
  }
  void Run(TUnusedFolderOdd odd) {
    Build();
    Open();
    TRegistry& texts = *db.TextRegistry;
    const std::int32_t m = texts.AddHTMLText("<p>Orphan user</p>");
    const std::int32_t e = db.AddElement(0, 1, ElementType::Topic, 2);
    db.PendingQueue->Add(e, false);
    TComponentData set(&db);
    set.ElementNo = e;
    ASSERT_TRUE(set.AddComponent(1, ctHTML));
    set.SetTextItem(1, m, false);
    ASSERT_TRUE(set.Save(e));
    std::string file;
    int status = 0;
    std::int32_t p = m;
    texts.GetMemberFile(p, 2, file, false, status);
    pageFile = file;
    const std::int32_t unused = db.AllocateFilespaceSlot(true, false);
    const fs::path unusedFolder = db.GetSlotPath(unused, "", 0) + "_files";
    fs::create_directories(unusedFolder);
    std::ofstream(unusedFolder / "old.png") << "OLD";
    if (odd == TUnusedFolderOdd::SparsePicture) fs::resize_file(unusedFolder / "old.png", kStated);
    std::string rel = GetRelativeSlotPath(texts.GetFilespaceSlot(m), unused);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    html = "<p>Orphan user</p><img src=\"" + rel + "_files/old.png\">";
    std::ofstream(pageFile, std::ios::binary | std::ios::trunc) << html;
    if (odd == TUnusedFolderOdd::SparsePage) fs::resize_file(pageFile, kStated);
    ownFolder = pageFile.parent_path() / (pageFile.stem().string() + "_files");
    db.CloseCollection();
    RepairOptions.Registries = RepairOptions.Filespace = true;
    report = Repair();
  }
  fs::path pageFile, ownFolder;
  std::string html, report;
};

TEST_F(UnusedFolderPartsTest, APageStatingFarMoreThanItStoresIsLeftAsItIs) {
  Run(TUnusedFolderOdd::SparsePage);
  EXPECT_NE(report.find("Page left as it is"), std::string::npos) << report;
  EXPECT_EQ(fs::file_size(pageFile), std::uintmax_t(kStated)) << "not rewritten";
  EXPECT_LT(Stored(pageFile), std::int64_t(1) << 20) << "not written out";
  EXPECT_FALSE(fs::exists(ownFolder / "old.png"));
}

TEST_F(UnusedFolderPartsTest, ASparsePictureIsCopiedWithItsHoles) {
  Run(TUnusedFolderOdd::SparsePicture);
  EXPECT_EQ(fs::file_size(ownFolder / "old.png"), std::uintmax_t(kStated)) << report;
  EXPECT_LT(Stored(ownFolder / "old.png"), std::int64_t(1) << 20) << "the copy kept the holes";
  EXPECT_NE(ReadText(pageFile.string()).find(ownFolder.filename().string() + "/old.png"), std::string::npos);
}

TEST_F(RepairTest, PresetsFollowTheKindOfRepair) {
  RepairOptions = TRepairOptions{false, false, true, true, true, false, false, true};
  PresetRepairOptions(1);
  EXPECT_TRUE(RepairOptions.Basic && RepairOptions.Registries && RepairOptions.Translation &&
              RepairOptions.RepetitionHistory);
  EXPECT_FALSE(RepairOptions.Tasklists || RepairOptions.Filespace || RepairOptions.Lexicon || RepairOptions.Backup);
  PresetRepairOptions(0);
  EXPECT_TRUE(RepairOptions.Basic);
  EXPECT_FALSE(RepairOptions.Registries || RepairOptions.Translation || RepairOptions.RepetitionHistory);
}

// A repair object reporting into its box's report file, as the repair's passes do.
void StartReporting(TRDatabase& r, TProgressBox& box) {
  r.Box = &box;
  r.ReportStarted = true;
  box.StartReport("Collection integrity check and repairs", 10);
}

std::string IntegrityReport(const std::string& base) {
  return ReadText(JoinPath(base, "\\reports\\Collection integrity check and repairs.txt"));
}

TEST_F(RepairTest, ReportsBeyondThreeThousandAreCountedNotListed) {
  Build();
  Open();
  TProgressBox box;
  TRDatabase r;
  StartReporting(r, box);
  for (int i = 1; i <= 3100; ++i) r.ReportMessage("Finding " + std::to_string(i));
  EXPECT_EQ(r.ErrorCount, 3100);
  // The box counts them all, and its summary tells the count.
  EXPECT_EQ(box.Errors(), 3100);
  EXPECT_EQ(box.Display().CountValue, "3100");
  box.Finish();
  const std::string report = IntegrityReport(base);
  EXPECT_NE(report.find("3100 ERRORS"), std::string::npos);
  EXPECT_NE(report.find("Finding 2999"), std::string::npos);
  EXPECT_EQ(report.find("Finding 3000"), std::string::npos);
  EXPECT_NE(report.find("Too many errors!!!"), std::string::npos);
  EXPECT_EQ(report.find("Finding 3001"), std::string::npos);
}

// The distributions are put aside and cleared before the element pass, compared with what it counted after
// it (a count of 60000 or more is not compared), and put back when it stops early.
TEST_F(RepairTest, DistributionsPutAsideAreComparedWithTheCountsFoundAndPutBack) {
  Build();
  Open();
  TProgressBox box;
  TRDatabase r;
  StartReporting(r, box);
  DataRecord& h = r.Header;
  h.ItemAFactorDistribution[0] = 5;
  h.TopicAFactorDistribution[19] = 4;
  h.TopicIntervalDistribution[12] = 9;
  h.LapsesDistribution[14] = 3;
  r.SaveDistributions();
  EXPECT_EQ(h.ItemAFactorDistribution[0] + h.TopicAFactorDistribution[19] + h.TopicIntervalDistribution[12] +
                h.LapsesDistribution[14],
            0);
  h.ItemAFactorDistribution[0] = 6;
  h.TopicAFactorDistribution[19] = 4;
  h.TopicIntervalDistribution[12] = 2;
  h.LapsesDistribution[14] = 60001;
  r.VerifyDistributions();
  EXPECT_EQ(r.ErrorCount, 2);
  r.RestoreDistributions();
  EXPECT_EQ(h.ItemAFactorDistribution[0], 5);
  EXPECT_EQ(h.TopicAFactorDistribution[19], 4);
  EXPECT_EQ(h.TopicIntervalDistribution[12], 9);
  EXPECT_EQ(h.LapsesDistribution[14], 3);
  box.Finish();
  const std::string report = IntegrityReport(base);
  const auto first = report.find("A-Factor distribution discrepancy in category 1");
  const auto second = report.find("Topic interval distribution discrepancy in category 13");
  EXPECT_NE(first, std::string::npos) << report;
  EXPECT_NE(second, std::string::npos) << report;
  EXPECT_LT(first, second);
  EXPECT_EQ(report.find("Lapses distribution"), std::string::npos);
}

TEST_F(RepairTest, AnInterruptedElementPassPutsTheHeaderBack) {
  Build();
  Open();
  for (int i = 0; i < 60; ++i) db.PendingQueue->Add(db.AddElement(0, 1, ElementType::Item, 2), false);
  db.CloseCollection();
  DataRecord h = Header();
  h.Memorized = 5;
  h.ItemBurden = 0.25;
  h.ItemAFactorDistribution[3] = 7;
  PutHeader(h);
  TRDatabase r;
  TProgressBox box;
  r.Box = &box;
  SetCollectionObject(&r);
  RepairInProgress = true;
  std::string p = path;
  r.OpenCollection(p, false);
  ASSERT_TRUE(r.IsOpen);
  box.StartReport("Collection integrity check and repairs", 100);
  box.RequestCancel();  // Esc before the first poll (element 50)
  r.ElementCount = r.SizeCollection();
  r.ElementFlags.assign(std::size_t(r.ElementCount), 0);
  r.ItemsPerDay = std::make_unique<TQueue>();
  r.TopicsPerDay = std::make_unique<TQueue>();
  r.SaveDistributions();
  r.RecoverElementInfo();
  EXPECT_TRUE(r.Aborted);
  r.RestoreDistributions();
  EXPECT_EQ(r.Header.Memorized, 5);
  EXPECT_DOUBLE_EQ(r.Header.ItemBurden, 0.25);
  EXPECT_EQ(r.Header.ItemAFactorDistribution[3], 7);
  r.CloseCollection();
  RepairInProgress = false;
  box.Finish();
  SetCollectionObject(&db);
}

// A repair killed while it rebuilt the registries left its scratch registry files and its new component
// file: the next opening removes them and nothing else.
TEST_F(RepairTest, TheNextOpeningRemovesAKilledRepairsScratchFiles) {
  Build();
  const std::vector<std::string> scratch = {"\\registry\\RText.ptr", "\\registry\\RText.mem", "\\registry\\RFont.reg",
                                            "\\registry\\RCategory.dat", "\\registry\\RImage.ptr.~log",
                                            "\\info\\newcomp.dat"};
  for (const std::string& file : scratch) WriteBytes(File(file), std::vector<std::uint8_t>(100, 7));
  WriteBytes(File("\\registry\\Rome.txt"), {1, 2, 3});  // not a repair's
  const auto text = FileBytes(File("\\registry\\text.ptr"));
  Open();
  for (const std::string& file : scratch) EXPECT_FALSE(fs::exists(File(file))) << file;
  EXPECT_TRUE(fs::exists(File("\\registry\\Rome.txt")));
  EXPECT_EQ(FileBytes(File("\\registry\\text.ptr")), text);
  ExpectConsistent();
}

// A registry file's replacement killed before its rename leaves a scratch file that the next run's first
// write into the folder removes; a stray file in the registry folder is no registry the repair misses.
TEST_F(RepairTest, AReplacementKilledBeforeItsRenameLeavesNoFileForGoodAndNoMissingRegistry) {
  Build();
  // Killed at its first write, as a registry's pointers are written anew.
  const std::string registry = fs::canonical(File("\\registry")).string();
  const std::string ptr = registry + "/text.ptr";
  const auto before = FileBytes(ptr);
  const pid_t child = ::fork();
  if (child == 0) {
    WriteTrap().Arm(1, 0, registry);
    const std::vector<std::uint8_t> bytes(64, 9);
    ReplaceFileWithoutWaiting(ptr, bytes.data(), bytes.size());
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(FileBytes(ptr), before);
  const auto names = [&] {
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(registry)) found.insert(e.path().filename().string());
    return found;
  };
  // A stray file beside the registries.
  WriteBytes(File("\\registry\\Notes.txt"), {1, 2, 3});
  const std::string report = Repair();
  EXPECT_EQ(report.find("Collection files missing"), std::string::npos) << report;
  EXPECT_NE(report.find(kNoErrors), std::string::npos) << report;
  ExpectConsistent();
  db.CloseCollection();
  // What an earlier version's replacement left.
  WriteBytes(File("\\registry\\text.mem.~new"), {1, 2, 3});
  const std::set<std::string> left = names();
  ASSERT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.find(".~") != std::string::npos; }), 2)
      << ::testing::PrintToString(left);
  // The next run's first replacement in the folder sweeps the scratch files away.
  const pid_t next = ::fork();
  if (next == 0) {
    const std::vector<std::uint8_t> bytes(8, 1);
    ReplaceFileWithoutWaiting(registry + "/other.sub", bytes.data(), bytes.size());
    ::_exit(0);
  }
  ASSERT_EQ(::waitpid(next, &status, 0), next);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::set<std::string> expected = left;
  for (auto it = expected.begin(); it != expected.end();)
    it = it->rfind(".~", 0) == 0 || it->find(".~new") != std::string::npos ? expected.erase(it) : std::next(it);
  expected.insert({"Notes.txt", "other.sub"});
  std::set<std::string> now = names();
  EXPECT_EQ(now, expected);
}

TEST_F(RepairTest, AnEndWithoutClosingIsCheckedAtTheNextOpeningWithoutAFatalBox) {
  Build();
  Open();
  db.CloseCollection();
  // Killed while learning: counters behind the records, an item off the schedule, the marker left.
  DataRecord h = Header();
  h.Memorized = h.Total + 3;
  PutHeader(h);
  auto s = QueueFile("\\info\\repetitions.dat");
  s[std::size_t(memorized[0] - 1)] = 0;
  PutQueueFile("\\info\\repetitions.dat", s);
  MarkSessionOpen(base);
  sink.Clear();
  Open();
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  for (const auto& e : sink.shown) EXPECT_EQ(e.text.find("Total is less than Memorized"), std::string::npos);
  ExpectConsistent();
  EXPECT_EQ(db.Header.Memorized, std::int32_t(memorized.size()));
  EXPECT_NE(Report().find("Memorized has been corrected from 19.0000 to 6.0000"), std::string::npos) << Report();
  db.CloseCollection();
  EXPECT_FALSE(EndedWithoutClosing(base));
  // Closed in order: the next opening checks nothing.
  fs::remove(File("\\reports\\Recover.txt"));
  Open();
  EXPECT_FALSE(fs::exists(File("\\reports\\Recover.txt")));
  EXPECT_TRUE(EndedWithoutClosing(base));
}

// A repair killed at any of its writes leaves a fault that the next opening finds on its own: after that
// opening a repair finds nothing, and the opening says at most one thing.
TEST_F(RepairTest, ARepairKilledAtAnyWriteIsMendedByTheNextOpening) {
  Build();
  // Something for the repair to mend: a pending task element left out of the pending queue.
  Open();
  const std::int32_t task = db.AddElement(0, folders[0], ElementType::Task, 2);
  db.SetElementTitle(task, "T");
  db.CloseCollection();
  sink.Clear();
  const fs::path pristine = fs::path(dir.File("pristine"));
  fs::create_directories(pristine);
  fs::copy(path, pristine / "Damaged.Kno");
  fs::copy(base, pristine / "Damaged", fs::copy_options::recursive);
  const std::string under = fs::canonical(fs::path(path).parent_path()).string();
  bool finished = false;
  // Every fourth write: the repair's own close, its copies, its opening, its checks and the reopening.
  for (long k = 1; k <= 400 && !finished; k += 4) {
    SCOPED_TRACE("killed before write " + std::to_string(k));
    fs::remove(path);
    fs::remove_all(base);
    fs::copy(pristine / "Damaged.Kno", path);
    fs::copy(pristine / "Damaged", base, fs::copy_options::recursive);
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        Open();
        WriteTrap().Arm(k, 0, under);
        TRepairTestHost host(db, path);
        RepairCollection(host);
        WriteTrap().Disarm();
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    finished = WIFEXITED(status);
    sink.Clear();
    Open();
    EXPECT_LE(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
    const std::string report = Repair();
    EXPECT_NE(report.find(kNoErrors), std::string::npos) << report;
    db.CloseCollection();
    if (HasFailure()) break;
  }
  EXPECT_TRUE(finished) << "the repair never ran to its end";
}

}  // namespace

namespace {

TEST_F(RepairTest, ADamagedHeaderBesideItsRecordsIsRefusedAndLeftAsItIs) {
  Build();
  const DataRecord before = Header();
  ASSERT_GT(before.Memorized, 0);
  const std::vector<std::uint8_t> garbage(kDataRecordSize, 0xEE);
  WriteBytes(path, garbage);
  const auto records = FileBytes(File("\\info\\elinfo.dat"));
  // Whatever a question would be answered, none is asked and nothing is written.
  sink.Answer(mrYes);
  SetCollectionObject(&db);
  std::string p = path;
  db.OpenCollection(p, false);
  EXPECT_FALSE(db.IsOpen);
  EXPECT_EQ(db.KnoHandle, -1);
  ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::Error);
  EXPECT_NE(sink.shown[0].text.find("This file is not a collection header"), std::string::npos);
  EXPECT_EQ(FileBytes(path), garbage);
  EXPECT_EQ(FileBytes(File("\\info\\elinfo.dat")), records);
  EXPECT_FALSE(EndedWithoutClosing(base));
}

TEST_F(RepairTest, AFileThatIsNoCollectionHeaderIsRefusedWithoutAQuestion) {
  const std::string other = dir.File("Letter.Kno");
  const std::vector<std::uint8_t> text(300, 'a');
  WriteBytes(other, text);
  SetCollectionObject(&db);
  std::string p = other;
  db.OpenCollection(p, false);
  EXPECT_FALSE(db.IsOpen);
  ASSERT_EQ(sink.Texts(), std::vector<std::string>{
      "Cannot open collection!\r\nThis file is not a collection header (it is damaged or of another kind):\r\n" + other});
  EXPECT_EQ(FileBytes(other), text);
}

}  // namespace

namespace {

TEST_F(RepairTest, ACollectionWhoseTextRegistryIsMissingIsRepaired) {
  struct TCase {
    const char* name;
    std::vector<const char*> removed;
  };
  for (const TCase& c : {TCase{"name index", {".ptr"}}, TCase{"whole registry", {".ptr", ".mem", ".rtx", ".lst"}}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.File("Damaged"));
    fs::remove(path);
    folders.clear();
    items.clear();
    memorized.clear();
    Build();
    for (const char* extension : c.removed) fs::remove(File(std::string("\\registry\\text") + extension));
    sink.Clear();
    Repair();
    for (const std::string& text : sink.Texts()) EXPECT_EQ(text.find("Fatal error"), std::string::npos) << text;
    ExpectConsistent();
    std::int32_t position = 0;
    // The titles are found by name again, or were reset with the registry that held them.
    EXPECT_EQ(db.TextRegistry->FindMemberPosition("Item " + std::to_string(items[0]), position),
              c.removed.size() == 1);
    db.CloseCollection();
    // Mended: the next repair finds nothing.
    fs::remove(File("\\reports\\Recover.txt"));
    const std::string second = Repair();
    EXPECT_NE(second.find(kNoErrors), std::string::npos) << second;
    db.CloseCollection();
  }
}

}  // namespace

namespace {

TEST_F(RepairTest, DismissingEmptyElementsLeavesTheHeaderCountersRightInOneRepair) {
  Build();
  RepairOptions.Registries = true;
  const std::string report = Repair();
  ASSERT_NE(report.find("Dismissing empty element"), std::string::npos) << report;
  ExpectConsistent();
  std::int32_t memorizedItems = 0;
  for (std::int32_t e = 1; e <= db.ElementCount(); ++e) {
    TElementInfo r;
    db.ReadElementInfo(e, r);
    if (r.Status == ElementStatus::Memorized && r.Type == ElementType::Item) ++memorizedItems;
  }
  EXPECT_EQ(db.Header.MemorizedItems, memorizedItems);
  db.CloseCollection();
  fs::remove(File("\\reports\\Recover.txt"));
  const std::string second = Repair();
  EXPECT_EQ(second.find("has been corrected"), std::string::npos) << second;
}

}  // namespace

namespace {

TEST_F(RepairTest, AClockBehindTheLearnedDaysMovesNoLastRepetitionBack) {
  Build();
  // Learned ten days on; then the clock is set back.
  clock.now += 10;
  Open();
  const std::int32_t later = items[2];
  ASSERT_TRUE(db.CommitElement(later, 4, true));
  const std::int16_t learnedOn = Record(later).LastRepetition;
  ASSERT_EQ(learnedOn, db.Today());
  db.CloseCollection();
  clock.now -= 10;
  const std::string report = Repair();
  EXPECT_EQ(report.find("Wrong last repetition date"), std::string::npos) << report;
  EXPECT_EQ(Record(later).LastRepetition, learnedOn);
}

}  // namespace

namespace {

// Deleted by hand while the collection is open, any one file: the repair still runs, says which files it
// made anew, and leaves the collection open and whole.
TEST_F(RepairTest, ACollectionMissingAnyOneFileIsRepaired) {
  Build();
  std::vector<std::string> files = {fs::path(path).filename().string(), "collection.ini"};
  for (const char* sub : {"info", "registry"})
    for (const auto& entry : fs::directory_iterator(fs::path(base) / sub))
      if (entry.is_regular_file()) files.push_back(std::string(sub) + "/" + entry.path().filename().string());
  ASSERT_GT(files.size(), 20u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    fs::remove_all(base);
    fs::remove(path);
    folders.clear();
    items.clear();
    memorized.clear();
    Build();
    Open();
    const fs::path lost = file == fs::path(path).filename().string() ? fs::path(path) : fs::path(base) / file;
    ASSERT_TRUE(fs::remove(lost));
    sink.Clear();
    // A lost header is rebuilt from the folder's records without a question: the user asked for the repair.
    TRepairTestHost host(db, path);
    RepairCollection(host);
    EXPECT_FALSE(host.halted);
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(db.KnoFileName(), path);
    for (const std::string& text : sink.Texts()) EXPECT_EQ(text.find("Fatal error"), std::string::npos) << text;
    const std::string report = Report();
    // Every collection has these files, and each registry its members, index and lists: their loss is
    // named. The queues of the day and the free slots are rebuilt without a word; the learning data, the
    // settings, categories and task lists are written back by the close before the repair.
    static const std::set<std::string> named = {"Damaged.Kno",     "info/elinfo.dat",   "info/contents.dat",
                                                "info/compon.dat", "info/workload.dat", "info/priority.sub"};
    const std::string extension = fs::path(file).extension().string();
    if (named.count(file) || (file.rfind("registry/", 0) == 0 && extension != ".dat")) {
      EXPECT_NE(report.find("Collection files missing!"), std::string::npos) << report;
      EXPECT_NE(report.find(file), std::string::npos) << report;
    }
    ExpectConsistent();
    db.CloseCollection();
    // Mended: opened again, nothing is asked or found.
    sink.Clear();
    std::string p = path;
    db.OpenCollection(p, true);
    EXPECT_TRUE(db.IsOpen);
    EXPECT_TRUE(sink.shown.empty()) << ::testing::PrintToString(sink.Texts());
    db.CloseCollection();
  }
}

// A header cut short is refused in its own words at an ordinary opening and left as it is; the repair
// rebuilds it from the collection's files.
TEST_F(RepairTest, AShortHeaderIsRefusedAtOpeningAndRebuiltByTheRepair) {
  Build();
  const DataRecord before = Header();
  Open();
  // Cut short after the close that the repair makes first.
  struct TCuttingHost : TRepairTestHost {
    using TRepairTestHost::TRepairTestHost;
    void CloseCollection() override {
      TRepairTestHost::CloseCollection();
      fs::resize_file(header, 100);
    }
    std::string header;
  } host(db, path);
  host.header = path;
  db.CloseCollection();
  fs::resize_file(path, 100);
  sink.Answer(mrYes);
  SetCollectionObject(&db);
  std::string p = path;
  db.OpenCollection(p, false);
  EXPECT_FALSE(db.IsOpen);
  ASSERT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::Error);
  EXPECT_EQ(sink.shown[0].text.rfind("Wrong size of the DataRecord in the *.kno file\r\nExpected=950\r\nFound=100", 0), 0u)
      << sink.shown[0].text;
  EXPECT_EQ(fs::file_size(path), 100u);
  sink.answers.clear();

  fs::resize_file(path, kDataRecordSize);
  PutHeader(before);
  Open();
  sink.Clear();
  RepairCollection(host);
  EXPECT_FALSE(host.halted);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(db.Header.FirstDay, before.FirstDay);
  EXPECT_EQ(db.Header.Memorized, before.Memorized);
  EXPECT_EQ(db.Header.Total, before.Total);
  ExpectConsistent();
  db.CloseCollection();
  EXPECT_EQ(fs::file_size(path), kDataRecordSize);
}

}  // namespace

// The collection cannot be opened again for the repair: the user is told, and the program stops instead
// of going on without its collection.
TEST_F(RepairTest, ACollectionThatCannotBeOpenedForTheRepairStopsTheProgram) {
  Build();
  Open();
  TDatabase other;
  struct THost : TRepairTestHost {
    using TRepairTestHost::TRepairTestHost;
    void CloseCollection() override {
      TRepairTestHost::CloseCollection();
      // Another program takes the collection the moment it is closed.
      std::string p = path;
      holder->OpenCollection(p, false);
    }
    std::string path;
    TDatabase* holder = nullptr;
  } host(db, path);
  host.path = path;
  host.holder = &other;
  sink.Clear();
  RepairCollection(host);
  ASSERT_TRUE(other.IsOpen);
  other.CloseCollection();
  EXPECT_TRUE(host.halted);
  EXPECT_FALSE(RepairInProgress);
  bool told = false;
  for (const std::string& text : sink.Texts(TMsgDlgKind::Error))
    told = told || text.rfind("Fatal error! Cannot open database " + path, 0) == 0;
  EXPECT_TRUE(told) << ::testing::PrintToString(sink.Texts());
}

// A lapse count past what the one-byte field may hold is reported and cleared.
TEST_F(RepairTest, MoreThan250LapsesAreReportedAndCleared) {
  Build();
  TElementInfo r = Record(memorized[0]);
  r.Lapses = 252;
  PutRecord(memorized[0], r);
  const std::string report = Repair();
  EXPECT_NE(report.find("More than 250 lapses registered\r\n   Element: " + std::to_string(memorized[0]) +
                        "\r\n   Lapses: 252"),
            std::string::npos)
      << report;
  db.CloseCollection();
  EXPECT_EQ(Record(memorized[0]).Lapses, 0);
}

namespace {

// Learning data brought from elsewhere may predate the collection's first day: a last repetition before it
// is kept as it is; only a next repetition before it, which no day of the schedule can hold, is moved to
// the first day by a longer interval, the last repetition still kept.
TEST_F(RepairTest, ALastRepetitionBeforeTheFirstDayIsKept) {
  Build();
  const std::int32_t due = memorized[0], overdue = memorized[1];
  TElementInfo r = Record(due);
  r.LastRepetition = -20;
  r.Interval = 30;
  PutRecord(due, r);
  r = Record(overdue);
  r.LastRepetition = -40;
  r.Interval = 10;
  r.Repetitions = 3;
  r.UFactor = 2000;
  PutRecord(overdue, r);
  const std::string report = Repair();
  EXPECT_EQ(report.find("Wrong last repetition date"), std::string::npos) << report;
  EXPECT_NE(report.find("Next repetition before the first day of the collection at " + ElementCaption(overdue) +
                        "\r\n   Last repetition: "),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\r\n   Interval: 10 -> 41"), std::string::npos) << report;
  db.CloseCollection();
  EXPECT_EQ(Record(due).LastRepetition, -20);
  EXPECT_EQ(Record(due).Interval, 30);
  EXPECT_EQ(Record(overdue).LastRepetition, -40);
  EXPECT_EQ(Record(overdue).Interval, 41);
  EXPECT_EQ(Record(overdue).UFactor, 8200);
}

// A last repetition after tomorrow is a wrong date only once the pass has counted a memorized element (the
// element itself included): in a collection with nothing memorized the days start anew at every opening,
// so a pending element's creation day may lie after today and is no error.
TEST_F(RepairTest, LastRepetitionsAfterTomorrowAreWrongOnlyOnceAMemorizedElementIsCounted) {
  struct Case {
    const char* name;
    bool learned;  // built with memorized elements
    int item;      // the item given a last repetition on day 40
    bool reported;
  } cases[] = {{"nothing memorized", false, 1, false},
               {"a pending item after memorized ones", true, 2, true},
               {"the first memorized item", true, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (db.IsOpen) db.CloseCollection();
    std::error_code ec;
    fs::remove_all(dir.File("Damaged"), ec);
    fs::remove(path, ec);
    items.clear();
    memorized.clear();
    folders.clear();
    if (c.learned) {
      Build();
    } else {
      Open();
      for (int i = 0; i < 3; ++i) {
        const std::int32_t e = db.AddElement(0, 1, ElementType::Item, 2);
        db.PendingQueue->Add(e, false);
        items.push_back(e);
      }
      db.CloseCollection();
      sink.Clear();
    }
    const std::int32_t e = items[std::size_t(c.item)];
    TElementInfo r = Record(e);
    r.LastRepetition = 40;
    PutRecord(e, r);
    const std::string report = Repair();
    const std::string wrong = "Wrong last repetition date\r\n   Item:  " + std::to_string(e);
    EXPECT_EQ(report.find(wrong) != std::string::npos, c.reported) << report;
    if (!c.reported) {
      EXPECT_NE(report.find(kNoErrors), std::string::npos) << report;
    }
    db.CloseCollection();
    EXPECT_EQ(Record(e).LastRepetition == 40, !c.reported);
  }
}

}  // namespace

namespace {

// Runs work in a child process allowed 128 MB more address space than it uses: its result, or 99 when
// it failed or ran out of memory.
int RunInFalseCountMemory(const std::function<int()>& work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::uint64_t used = 0;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) used = std::stoull(line.substr(7)) << 10;
    const rlimit limit{used + (128u << 20), used + (128u << 20)};
    if (used == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(99);
    int code = 99;
    try {
      code = work();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 99;
  return WEXITSTATUS(status);
}

// A count stored in contents.dat sizes nothing: over a tree stating far more descendants or children
// than it holds, each walk runs over the real nodes in little memory, quietly; an edit tells the false
// count once.
TEST_F(RepairTest, FalseStoredCountsSizeNoWalk) {
  struct TShape {
    const char* name;
    std::function<void(RepairTest&)> damage;
  };
  struct TWalk {
    const char* name;
    std::function<bool(RepairTest&)> run;
    std::size_t messages;  // at most: a walk that changes counts may tell the false one
  };
  const auto put = [](RepairTest& t, std::int32_t n, const std::function<void(TContentsNode&)>& f) {
    TContentsNode x = t.Node(n);
    f(x);
    t.PutNode(n, x);
  };
  const std::vector<TShape> shapes = {
      {"the root states 2^31-1 descendants", [&](RepairTest& t) {
         put(t, 1, [](TContentsNode& x) { x.Descendants = INT32_MAX; });
       }},
      {"the root states 2^31-1 descendants and 65535 children", [&](RepairTest& t) {
         put(t, 1, [](TContentsNode& x) { x.Descendants = INT32_MAX; x.Children = 65535; });
       }},
      {"a folder states 100,000,000 descendants", [&](RepairTest& t) {
         put(t, t.folders[1], [](TContentsNode& x) { x.Descendants = 100000000; });
       }},
  };
  const std::vector<TWalk> walks = {
      // The queue holds no more room than the tree has nodes (and one growth step).
      {"collecting the root's branch", [](RepairTest& t) {
         TQueue q;
         return t.db.CollectDescendants(1, q) && q.Count() == t.db.ElementCount() &&
                q.Items.Capacity() <= t.db.ElementCount() + THugeArray::GrowthStep;
       }, 0},
      {"collecting a folder's branch", [](RepairTest& t) {
         TQueue q;
         return t.db.CollectDescendants(t.folders[1], q) && q.Count() == 5 &&
                q.Items.Capacity() <= t.db.ElementCount() + THugeArray::GrowthStep;
       }, 0},
      {"learning the root's branch", [](RepairTest& t) { return t.db.CollectBranchElements(1); }, 0},
      {"the tree as text with counts and burden", [](RepairTest& t) {
         TTreeTextOptions o;
         o.Expanded = o.Descendants = o.Burden = o.Structure = true;
         std::size_t lines = 0;
         const bool written = WriteTreeText(t.db, o, [](std::int32_t) { return true; }, [] { return false; },
                                            [&](std::string_view s) { lines += std::size_t(std::count(s.begin(), s.end(), '\n')); });
         return written && lines == std::size_t(t.db.ElementCount());
       }, 0},
      {"arranging the root's branch in folders", [](RepairTest& t) {
         t.db.ArrangeInFolders(1, 2, true);
         return t.db.ElementCount() < 64;
       }, 1},
  };
  Build();
  const std::string kept = dir.File("kept");
  fs::copy(base, kept, fs::copy_options::recursive);
  fs::copy_file(path, kept + ".Kno");
  const std::string said = dir.File("said.txt");
  for (const TShape& shape : shapes)
    for (const TWalk& walk : walks) {
      SCOPED_TRACE(std::string(shape.name) + ", " + walk.name);
      if (db.IsOpen) db.CloseCollection();
      fs::remove_all(base);
      fs::copy(kept, base, fs::copy_options::recursive);
      fs::copy_file(kept + ".Kno", path, fs::copy_options::overwrite_existing);
      shape.damage(*this);
      Open();
      sink.Clear();
      fs::remove(said);
      const int code = RunInFalseCountMemory([&] {
        const bool done = walk.run(*this);
        std::ofstream out(said);
        for (const std::string& text : sink.Texts()) out << text << "\n--\n";
        return !done ? 1 : sink.Texts().size() > walk.messages ? 2 : 0;
      });
      EXPECT_EQ(code, 0) << "1: the walk failed or took room for more than the tree, 2: more messages than allowed, "
                            "99: out of memory\n"
                         << ReadText(said);
    }
}

// A delete or a move over a root whose stored count is false: done, and the false count told once with
// the figure as stored, not once per changed node with a figure that wrapped around.
TEST_F(RepairTest, AFalseRootCountIsToldOncePerEditWithItsStoredFigure) {
  struct TRow {
    const char* name;
    std::function<bool(RepairTest&)> edit;
    std::int32_t deleted;
  };
  const std::vector<TRow> rows = {
      {"deleting a folder", [](RepairTest& t) { return t.db.DeleteNode(t.folders[0]); }, 5},
      {"moving a folder into another", [](RepairTest& t) { return t.db.MoveElement(t.folders[1], t.folders[0], 2); }, 0},
      {"moving an item before one of another folder",
       [](RepairTest& t) { return t.db.MoveElement(t.items[10], t.items[1], 1); }, 0},
  };
  Build();
  const std::string kept = dir.File("kept");
  fs::copy(base, kept, fs::copy_options::recursive);
  fs::copy_file(path, kept + ".Kno");
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (db.IsOpen) db.CloseCollection();
    fs::remove_all(base);
    fs::copy(kept, base, fs::copy_options::recursive);
    fs::copy_file(kept + ".Kno", path, fs::copy_options::overwrite_existing);
    TContentsNode root = Node(1);
    root.Descendants = INT32_MAX;
    PutNode(1, root);
    Open();
    sink.Clear();
    EXPECT_TRUE(row.edit(*this));
    std::int32_t deleted = 0;
    for (std::int32_t e = 1; e <= db.ElementCount(); ++e) deleted += db.IsDeleted(e) ? 1 : 0;
    EXPECT_EQ(deleted, row.deleted);
    const auto texts = sink.Texts();
    EXPECT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    if (texts.empty()) continue;
    EXPECT_EQ(texts[0].rfind("Element count at #1 greater than element total", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("Descendants total: 2147483647\r\n"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("Use File : Repair collection"), std::string::npos) << texts[0];
    sink.Clear();
    Repair();
    ExpectConsistent();
  }
}

}  // namespace
