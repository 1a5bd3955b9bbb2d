// A bulk add (an import of many items) killed at any moment leaves every element added up to its
// last point complete: record, node, pending and priority queues, texts found by name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "collection/bulk_add.h"
#include "collection/collection_fixture.h"
#include "collection/database.h"
#include "collection/day_subsets.h"
#include "collection/program_state.h"
#include "support/stat_calls.h"
#include "collection/learning_queues.h"
#include "collection/learning_queues_fixture.h"
#include "components/component_data.h"
#include "components/naming.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "support/read_calls.h"

namespace {

class BulkAddTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    SetProgramFolderForTests(dir.File("program"));
    SetLearningNeighbours(&learning);
    BatchOperationActive = false;
    path = dir.File("Bulk");
  }
  void TearDown() override {
    SetLearningNeighbours(nullptr);
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }
  bool Open(TDatabase& db) {
    SetCollectionObject(&db);
    db.CreateWithoutAsking = true;
    std::string p = path;
    db.OpenCollection(p, false);
    return db.IsOpen;
  }
  static std::string Question(int i) { return "Question number " + std::to_string(i) + "?"; }
  static TItemTexts Texts(int i) {
    TItemTexts t;
    t.Count = 1;
    t.Question = Question(i);
    t.Answers[0] = "Answer " + std::to_string(i);
    return t;
  }

  TStandInLearningNeighbours learning;
  std::string path;
};

// Adds items in a child process, points every 25 items; after each point the number of items added
// goes down the pipe. Never ends by itself.
pid_t StartAdder(const std::string& path, int fds[2]) {
  if (::pipe(fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child != 0) {
    ::close(fds[1]);
    return child;
  }
  ::close(fds[0]);
  TDatabase db;
  SetCollectionObject(&db);
  db.CreateWithoutAsking = true;
  std::string p = path;
  db.OpenCollection(p, false);
  if (!db.IsOpen) ::_exit(2);
  TCategoryRecord hook;
  hook.Root = hook.Hook = 1;
  TBulkAddScope bulk(db);
  for (int i = 1;; ++i) {
    TItemTexts t;
    t.Count = 1;
    t.Question = "Question number " + std::to_string(i) + "?";
    t.Answers[0] = "Answer " + std::to_string(i);
    if (db.AddQAItem(hook, t) == 0) ::_exit(3);
    if (i % 25 == 0) {
      bulk.Checkpoint();
      if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
    }
  }
}

}  // namespace

// After a refused write the header is left as it is, even when space has come back: neither written in
// place nor replaced through a temporary file beside it.
TEST_F(BulkAddTest, NoHeaderWriteAfterARefusedWriteEvenWithSpaceBack) {
  TDatabase db;
  ASSERT_TRUE(Open(db));
  const std::string kno = db.KnoFileName();
  const auto before = FileBytes(kno);
  struct stat was {};
  ASSERT_EQ(::stat(kno.c_str(), &was), 0);
  ArmWriteFault({ENOSPC, fcEveryCall, db.BasePath + "/", 1, 0});
  EXPECT_THROW(WriteFileData(db.BasePath + "/info/spare.dat", "not stored"), std::system_error);
  DisarmWriteFault();
  ASSERT_TRUE(WritesStopped(db));

  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE), 0);
  sink.Clear();
  db.Header.Memorized = 7;
  db.WriteDataRecord(false);
  db.WriteDataRecord(true);
  alignas(inotify_event) char events[4096];
  const ssize_t seen = ::read(watch, events, sizeof events);
  std::string names;
  for (ssize_t at = 0; at > -1 && at < seen;) {
    const auto* e = reinterpret_cast<const inotify_event*>(events + at);
    names += std::string(e->len ? e->name : "?") + " ";
    at += ssize_t(sizeof(inotify_event) + e->len);
  }
  ::close(watch);
  EXPECT_LE(seen, 0) << "changed beside the header: " << names;
  struct stat now {};
  ASSERT_EQ(::stat(kno.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, was.st_ino);
  EXPECT_EQ(FileBytes(kno), before);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  db.CloseCollection();
  SetCollectionObject(nullptr);
}

static std::map<std::string, std::vector<std::uint8_t>> RefusedDayFolderBytes(const std::string& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().string()] = FileBytes(entry.path().string());
  return files;
}

// After the one refused write of a schedule change, the changes that follow neither write nor speak:
// their records were not stored, so comparing the schedule in memory with the files would only find
// "discrepancies" and "damage" that the refusal itself left.
TEST_F(BulkAddTest, ScheduleChangesAfterARefusedWriteSayNothingAndWriteNothing) {
  TFixedRandom random;
  random.values = {0x12345678u, 0x9ABCDEF0u, 0x0F1E2D3Cu};
  SetRandomSource(&random);
  TDatabase db;
  ASSERT_TRUE(Open(db));
  TCategoryRecord hook;
  hook.Root = hook.Hook = 1;
  std::vector<std::int32_t> items;
  for (int i = 1; i <= 20; ++i) items.push_back(db.AddQAItem(hook, Texts(i)));
  for (std::int32_t e : items) ASSERT_TRUE(db.CommitElement(e, 2 + e % 4, false)) << e;
  clock.now += 3;
  db.TodayCache = 0;
  sink.Clear();

  ArmWriteFault({ENOSPC, fcEveryCall, db.BasePath + "/", 1, 0});
  db.PostponeElement(items[1], 1.5);
  DisarmWriteFault();
  ASSERT_TRUE(WritesStopped(db));
  ASSERT_EQ(sink.Texts().size(), 1u) << sink.Last();
  EXPECT_NE(sink.Last().find(kWritesStoppedLine), std::string::npos) << sink.Last();

  const auto before = RefusedDayFolderBytes(db.BasePath);
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"postpone another", [&] { db.PostponeElement(items[2], 1.5); }},
      {"postpone the refused one again", [&] { db.PostponeElement(items[1], 2.0); }},
      {"reschedule", [&] { db.RescheduleElement(items[3], db.Today() + 10); }},
      {"reschedule the repetition", [&] { db.RescheduleRepetition(items[4], db.Today() + 3, false); }},
      {"force a repetition", [&] { db.ForceRepetition(items[5], 5, false); }},
      {"dismiss", [&] { db.DismissElement(items[6]); }},
      {"dismiss again", [&] { db.DismissElement(items[6]); }},
      {"reset", [&] { db.ResetElement(items[7], 0); }},
  };
  for (const auto& [what, step] : steps) {
    sink.Clear();
    step();
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{}) << what;
  }
  EXPECT_TRUE(RefusedDayFolderBytes(db.BasePath) == before);
  db.CloseCollection();
  SetCollectionObject(nullptr);
}

TEST_F(BulkAddTest, KilledDuringABulkAddKeepsEveryElementUpToItsLastPointWhole) {
  {
    TDatabase db;
    ASSERT_TRUE(Open(db));
    db.CloseCollection();
    SetCollectionObject(nullptr);
  }
  int fds[2];
  const pid_t child = StartAdder(path, fds);
  ASSERT_GE(child, 0);
  int reported = 0, n = 0;
  for (int points = 0; points < 4 && ::read(fds[0], &n, sizeof n) == sizeof n; ++points) reported = n;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(fds[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the adder ended before it was killed: " << status;
  ASSERT_GE(reported, 100);

  TDatabase db;
  ASSERT_TRUE(Open(db));
  // Elements 2.. are the items in the order added (the root is 1).
  const std::int32_t count = db.ElementCount();
  ASSERT_GE(count - 1, reported);
  const std::vector<std::int32_t> pending = Contents(*db.PendingQueue);
  const std::vector<std::int32_t> priority = Contents(*db.PriorityQueue);
  const std::set<std::int32_t> pendingSet(pending.begin(), pending.end()), prioritySet(priority.begin(), priority.end());
  EXPECT_EQ(pendingSet.size(), pending.size()) << "no element twice in the pending queue";
  EXPECT_EQ(prioritySet.size(), priority.size()) << "no element twice in the priority queue";
  // Whatever the queues name is there.
  for (std::int32_t e : priority) EXPECT_TRUE(e >= 1 && e <= count && !db.IsDeleted(e)) << e;
  for (std::int32_t e : pending) EXPECT_TRUE(e >= 2 && e <= count && !db.IsDeleted(e)) << e;
  // Every item up to the last point is whole.
  std::int32_t children = 0;
  for (std::int32_t e = 2; e <= reported + 1; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(db.GetElementType(e), ElementType::Item);
    // Under the root, or in a folder the full root grew beside its children.
    const std::int32_t parent = db.Parent(e);
    EXPECT_TRUE(parent == 1 || db.Parent(parent) == 1) << parent;
    EXPECT_TRUE(pendingSet.count(e));
    EXPECT_TRUE(prioritySet.count(e));
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    std::string question;
    set.GetComponentText(1, question);
    EXPECT_EQ(question, Question(e - 1));
    std::int32_t position = 0;
    EXPECT_TRUE(db.TextRegistry->FindMemberPosition(Question(e - 1), position));
  }
  // The tree agrees with itself: the root's child list holds as many nodes as it counts.
  TContentsNode root;
  db.ReadContentsNode(1, root);
  for (std::int32_t c = root.FirstChild; c != 0 && children <= count; ++children) {
    TContentsNode node;
    db.ReadContentsNode(c, node);
    c = node.NextSibling;
  }
  EXPECT_EQ(children, root.Children);
  TQueue descendants;
  ASSERT_TRUE(db.CollectDescendants(1, descendants));
  EXPECT_GE(descendants.Count(), reported);
  // Adding goes on where it stopped.
  TCategoryRecord hook;
  hook.Root = hook.Hook = 1;
  EXPECT_GT(db.AddQAItem(hook, Texts(100000)), count);
  db.CloseCollection();
  SetCollectionObject(nullptr);
}

TEST_F(BulkAddTest, ABulkAddReusesFreeRegistryPlacesAndEndsWithEverythingSaved) {
  TDatabase db;
  ASSERT_TRUE(Open(db));
  TRegistry& texts = *db.TextRegistry;
  const std::int32_t a = texts.AddText("to be deleted one");
  const std::int32_t b = texts.AddText("to be deleted two");
  texts.DeleteMember(a, false);
  texts.DeleteMember(b, false);
  const std::int32_t highest = texts.HighestPosition;
  TCategoryRecord hook;
  hook.Root = hook.Hook = 1;
  {
    TBulkAddScope bulk(db);
    for (int i = 1; i <= 30; ++i) {
      db.AddQAItem(hook, Texts(i));
      bulk.ElementDone();
    }
  }
  // The two free places were taken before the registry grew.
  std::string text;
  std::int32_t p = a;
  texts.GetMemberText(p, text);
  EXPECT_NE(text, "");
  p = b;
  texts.GetMemberText(p, text);
  EXPECT_NE(text, "");
  EXPECT_GT(texts.HighestPosition, highest);
  EXPECT_FALSE(BulkAddActive);
  EXPECT_FALSE(BatchOperationActive);
  EXPECT_TRUE(db.PendingQueue->AutoSave);
  TQueue saved(db.PendingQueue->FileName, false);
  EXPECT_EQ(saved.Count(), 30);
  db.CloseCollection();
  SetCollectionObject(nullptr);
}

// The half-second points follow the program's clock: however long a loaded machine takes over the
// elements, a point comes only when that clock has moved on half a second since the last one.
TEST_F(BulkAddTest, ThePointsOfABulkAddFollowTheProgramsClock) {
  TDatabase db;
  ASSERT_TRUE(Open(db));
  TCategoryRecord hook;
  hook.Root = hook.Hook = 1;
  const auto savedPending = [&] { return TQueue(db.PendingQueue->FileName, false).Count(); };
  {
    TBulkAddScope bulk(db);
    db.AddQAItem(hook, Texts(1));
    clock.ticks += 499;
    bulk.ElementDone();
    EXPECT_EQ(savedPending(), 0) << "no point before half a second";
    db.AddQAItem(hook, Texts(2));
    clock.ticks += 1;
    bulk.ElementDone();
    EXPECT_EQ(savedPending(), 2) << "a point after half a second";
    db.AddQAItem(hook, Texts(3));
    clock.ticks += 499;
    bulk.ElementDone();
    EXPECT_EQ(savedPending(), 2) << "half a second counts from the last point";
  }
  EXPECT_EQ(savedPending(), 3);
  db.CloseCollection();
  SetCollectionObject(nullptr);
}

// Repetitions of an import spread over many days: a bulk add keeps each day's list loaded and writes it
// at its points, with the bytes single additions write; outside a bulk add each addition is written at
// once, as before.
TEST_F(BulkAddTest, DayListsOfManyDaysAreWrittenAtThePointsAsSingleAdditionsWriteThem) {
  TDatabase db;
  ASSERT_TRUE(Open(db));
  ResetHistorySubsetState();
  const auto lists = [&] {
    std::vector<std::vector<std::uint8_t>> bytes;
    for (int day = 1; day <= 10; ++day) bytes.push_back(FileBytes(HistorySubsetPath(db, day)));
    return bytes;
  };
  const auto add = [&](int from, int to) {
    for (int i = from; i < to; ++i) AddToHistorySubset(db, 1 + i % 10, 1000 + i % 170);
  };
  add(0, 300);
  const auto single = lists();
  ASSERT_EQ(single[0].size(), 4u * 17);
  std::filesystem::remove_all(db.BasePath + "/History");
  ResetHistorySubsetState();
  {
    TBulkAddScope bulk(db);
    add(0, 10);  // each day met once
    const long reads = ReadCalls(), writes = WriteCalls();
    StatCalls().Arm("/History/");
    add(10, 300);
    StatCalls().Disarm();
    // Those of reading the counts themselves only.
    EXPECT_LE(ReadCalls() - reads, 3);
    EXPECT_LE(WriteCalls() - writes, 0);
    EXPECT_EQ(StatCalls().count, 0);
  }
  EXPECT_EQ(lists(), single);
  // Another bulk add finds the lists the last one wrote, and a single addition after it sees them too.
  {
    TBulkAddScope bulk(db);
    AddToHistorySubset(db, 3, 5000);
  }
  AddToHistorySubset(db, 3, 5001);
  ResetHistorySubsetState();
  TQueue day3(HistorySubsetPath(db, 3), false);
  ASSERT_EQ(day3.Count(), 19);
  EXPECT_EQ(day3.Get(18), 5000);
  EXPECT_EQ(day3.Get(19), 5001);
  db.CloseCollection();
  SetCollectionObject(nullptr);
}
