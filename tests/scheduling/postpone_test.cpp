// Postpone settings in postpone.ini and the postpone run.
#include "scheduling/postpone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "foundation/access_level.h"
#include "foundation/progress_box.h"
#include "support/cancel_at_once.h"
#include "platform/ini.h"
#include "scheduling/scheduling_fixture.h"

namespace {

class PostponeTest : public SchedulingTest {
 protected:
  void SetUp() override {
    SchedulingTest::SetUp();
    DefaultPostponeData = TPostponeData();
  }
  TPostponeData Settings(bool priorityMethod, bool simulate) {
    TPostponeData s;
    s.PriorityMethod = priorityMethod;
    s.Simulate = simulate;
    s.ItemPriority = 0.01;
    return s;
  }
};

std::map<std::string, std::vector<std::uint8_t>> PostponeFolderBytes(const std::string& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().string()] = FileBytes(entry.path().string());
  return files;
}

TEST_F(PostponeTest, TheWorkedExampleGivesFactorOnePointTwo) {
  Build(5);
  SetToday(100);
  MakeMemorized(2, ElementType::Item, 70, 10);
  TElementInfo r = Record(2);
  r.ForgettingIndex = 10;
  db.WriteElementInfo(2, r);
  ASSERT_DOUBLE_EQ(GetPriority(2), 25);
  TPostponement p;
  TPostponeData s;
  s.Simulate = true;
  ASSERT_TRUE(ComputePostponement(2, s, p));
  EXPECT_EQ(p.Base, 30);
  EXPECT_EQ(p.Increase, 6);
  EXPECT_DOUBLE_EQ(p.Factor, 1.2);
  // The second pass: min + pr x (max - min) / 100; an element repeated today has a base of one day.
  s.SecondPass = true;
  ASSERT_TRUE(ComputePostponement(2, s, p));
  EXPECT_EQ(p.Increase, std::lround(1 + 25 * 49 / 100.0));
  MakeMemorized(3, ElementType::Item, 100, 5);
  ASSERT_TRUE(ComputePostponement(3, s, p));
  EXPECT_EQ(p.Base, 1);
}

TEST_F(PostponeTest, SkipRulesOfItemsAndTopics) {
  Build(101);
  SetToday(100);
  struct Case {
    const char* what;
    ElementType type;
    int interval;
    std::uint8_t fi, postpones;
    std::uint16_t aFactor;
    bool postponed;
  } cases[] = {
      {"item passes", ElementType::Item, 10, 10, 0, 2500, true},
      {"item interval at skip interval", ElementType::Item, 500, 10, 0, 2500, false},
      {"item FI below 6", ElementType::Item, 10, 5, 0, 2500, false},
      {"item postponed 50 times", ElementType::Item, 10, 10, 50, 2500, false},
      {"topic passes", ElementType::Topic, 10, 10, 0, 2000, true},
      {"topic A-Factor at 1.03", ElementType::Topic, 10, 10, 0, 1030, false},
      {"topic postponed 100 times", ElementType::Topic, 10, 10, 100, 2000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeMemorized(90, c.type, 100 - c.interval, c.interval);
    TElementInfo r = Record(90);
    r.ForgettingIndex = c.fi;
    r.Postpones = c.postpones;
    r.AFactor = c.aFactor;
    db.WriteElementInfo(90, r);
    TPostponement p;
    TPostponeData s;
    s.Simulate = true;
    EXPECT_EQ(ComputePostponement(90, s, p), c.postponed);
  }
  // An element at the top of the queue is skipped by the first pass whatever priority the dialog accepts.
  MakeMemorized(2, ElementType::Item, 90, 10);
  db.PriorityQueue->MoveTo(2, 1);
  PriorityQueueChanged();
  TPostponement p;
  TPostponeData s;
  s.ItemPriority = 0.01;
  EXPECT_FALSE(ComputePostponement(2, s, p));
  s.SecondPass = true;
  ASSERT_TRUE(ComputePostponement(2, s, p));
  EXPECT_EQ(p.Increase, s.ItemMinInterval);
}

TEST_F(PostponeTest, PriorityLimitKeepsTheTopFifty) {
  BuildDue(101, 2, 101);
  db.LoadOrCollectOutstanding(true);
  ASSERT_EQ(db.OutstandingQueue->Count(), 100);
  TQueue queue;
  for (int e = 1; e <= 101; ++e) queue.Add(e, true);  // the root is not outstanding and does not count
  TPostponeData s = Settings(true, false);
  const TElementInfo before = Record(101);
  PostponeRepetitions(queue, s);
  EXPECT_EQ(PostponeStatistics.Postponed, 50);
  auto postponed = ReadQueueFile(Subset("postponed.sub"));
  std::sort(postponed.begin(), postponed.end());
  ASSERT_EQ(postponed.size(), 50u);
  EXPECT_EQ(postponed.front(), 52);
  EXPECT_EQ(postponed.back(), 101);
  auto kept = ReadQueueFile(Subset("unpostponed.sub"));
  std::sort(kept.begin(), kept.end());
  ASSERT_EQ(kept.size(), 50u);
  EXPECT_EQ(kept.front(), 2);
  EXPECT_EQ(kept.back(), 51);
  EXPECT_GT(Record(101).Interval, before.Interval);
  EXPECT_EQ(Record(2).Interval, 10);
  ExpectConsistent();
  // Only the kept half is still outstanding, in its order.
  std::vector<std::int32_t> outstanding = Contents(*db.OutstandingQueue);
  std::sort(outstanding.begin(), outstanding.end());
  EXPECT_EQ(outstanding, kept);
  EXPECT_EQ(Contents(*db.OutstandingItems).size(), 50u);
}

TEST_F(PostponeTest, SecondPassDelaysTheLowestWhenTheRulesSkipEverything) {
  BuildDue(101, 2, 101);
  TQueue queue;
  for (int e = 2; e <= 101; ++e) queue.Add(e, true);
  TPostponeData s = Settings(true, true);
  s.SkipItems = true;
  PostponeRepetitions(queue, s);
  EXPECT_EQ(PostponeStatistics.Postponed, 50);
  // pr of element 101 is 100 %: min + 100 % of (max - min).
  EXPECT_EQ(PostponeStatistics.TotalIncrease > 0, true);
  const std::string report = PostponeReportText(true);
  EXPECT_EQ(report.rfind("Elements to postpone: 50\r\n", 0), 0u) << report;
  // A simulation changes nothing.
  EXPECT_EQ(Record(101).Interval, 10);
}

TEST_F(PostponeTest, LimitAboveTheCountPostponesNothingAndOneMethodPassWritesNoUnpostponed) {
  BuildDue(12, 2, 11);
  TQueue queue;
  for (int e = 2; e <= 11; ++e) queue.Add(e, true);
  TPostponeData s = Settings(true, true);
  PostponeRepetitions(queue, s);
  EXPECT_EQ(PostponeStatistics.Postponed, 0);
  EXPECT_EQ(ReadQueueFile(Subset("unpostponed.sub")).size(), 10u);
  EXPECT_FALSE(std::filesystem::exists(Subset("postponed.sub")));

  // A run without the priority method writes no list of unpostponed elements and leaves the earlier
  // run's list as it was, for the browsers.
  const std::vector<std::int32_t> earlier = ReadQueueFile(Subset("unpostponed.sub"));
  TQueue again;
  for (int e = 2; e <= 11; ++e) again.Add(e, true);
  again.Add(12, true);  // pending: not outstanding, passed over
  s.PriorityMethod = false;
  std::filesystem::remove(Subset("unpostponed.sub"));
  PostponeRepetitions(again, s);
  EXPECT_EQ(PostponeStatistics.Postponed, 10);
  EXPECT_FALSE(std::filesystem::exists(Subset("unpostponed.sub")));
  {
    TQueue kept;
    for (std::int32_t e : earlier) kept.Add(e, true);
    kept.SaveToFile(Subset("unpostponed.sub"));
  }
  TQueue third;
  for (int e = 2; e <= 11; ++e) third.Add(e, true);
  PostponeRepetitions(third, s);
  EXPECT_EQ(ReadQueueFile(Subset("unpostponed.sub")), earlier);
}

TEST_F(PostponeTest, ADayBeyondTheLastEndsTheRunWithTheElementUnchangedAndUnlisted) {
  Build(4);
  SetToday(20100);
  MakeMemorized(3, ElementType::Item, 20090, 10);
  MakeMemorized(2, ElementType::Item, 100, 20000);  // postponed fivefold: beyond day 65535
  TPostponeData s = Settings(false, false);
  s.ItemDelay = 400;
  s.ItemMaxInterval = 65535;
  s.ItemSkipInterval = 100000;
  s.ItemSkipFI = 0;
  TQueue queue;
  for (std::int32_t e : {3, 2}) queue.Add(e, true);
  {
    TQueue earlier;
    earlier.Add(3, true);
    earlier.SaveToFile(Subset("postponed.sub"));
  }
  PostponeRepetitions(queue, s);
  EXPECT_EQ(PostponeStatistics.Postponed, 1);
  EXPECT_GT(Record(3).Interval, 10);
  EXPECT_EQ(Record(2).Interval, 20000);
  EXPECT_EQ(Record(2).LastRepetition, 100);
  // The failed run leaves no list of what it postponed, not even the list of an earlier run.
  EXPECT_FALSE(std::filesystem::exists(Subset("postponed.sub")));
  int failures = 0;
  for (const std::string& t : sink.Texts()) failures += t.rfind("Error running postpone", 0) == 0;
  EXPECT_EQ(failures, 1) << ::testing::PrintToString(sink.Texts());
  ExpectConsistent();
}

// A run that fails part-way takes what it postponed so far out of the outstanding queue.
TEST_F(PostponeTest, ARunFailingPartWayLeavesNoPostponedElementOutstanding) {
  Build(4);
  SetToday(32000);
  MakeMemorized(2, ElementType::Item, 31990, 10);
  MakeMemorized(3, ElementType::Item, 31000, 34500);  // its new day would pass 65535
  db.Header.LastDay = 32000;
  db.LoadOrCollectOutstanding(true);
  ASSERT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{2}));
  TPostponeData s = Settings(false, false);
  s.Scope = 1;
  s.Branch = 1;
  s.Dilute = true;
  s.ItemSkipInterval = 65535;
  RunPostpone(s);
  EXPECT_GT(Record(2).LastRepetition + Record(2).Interval, 32000);  // postponed
  EXPECT_EQ(Contents(*db.OutstandingQueue), (std::vector<std::int32_t>{}));
  EXPECT_EQ(Contents(*db.OutstandingItems), (std::vector<std::int32_t>{}));
  ExpectConsistent();
}

// A cancel ends the run's postponing: the second pass, which would delay what the rules left alone, does
// not start, and the run still saves and reports.
TEST_F(PostponeTest, ACancelInTheFirstPassStartsNoSecondPass) {
  BuildDue(101, 2, 101);
  TQueue queue;
  for (int e = 2; e <= 101; ++e) queue.Add(e, true);
  TPostponeData s = Settings(true, false);
  s.SkipItems = true;  // the first pass postpones nothing: the second would have 50 to delay
  SetProgressViewFactory(&MakeCancelAtOnce);
  PostponeRepetitions(queue, s);
  SetProgressViewFactory(nullptr);
  EXPECT_EQ(PostponeStatistics.Postponed, 0);
  for (int e = 2; e <= 101; ++e) EXPECT_EQ(Record(e).Interval, 10) << e;
  EXPECT_FALSE(std::filesystem::exists(Subset("postponed.sub")));
  ExpectConsistent();
}

TEST_F(PostponeTest, TheRootsDefaultSettingWritesThreeSections) {
  Build(5);
  TPostponeData d;
  d.PriorityLimit = 70;
  d.TopicSkipAF = 1.2;
  SavePostponeSettings(d, "Default");
  TIniFile ini(base + "/postpone.ini", true);
  std::string title;
  db.GetDisplayTitle(1, title);
  EXPECT_EQ(ini.ReadString("Branches", "Def 1", ""), "0000001 (" + title + ")");
  EXPECT_EQ(ini.ReadString("1 Settings", "Def 1", ""), "Default");
  EXPECT_EQ(ini.ReadString("1 Settings", "Branch", ""), "Global scope: " + title);
  EXPECT_EQ(ini.ReadString("#1: Default", "Branch", ""), "Global scope: " + title);
  EXPECT_EQ(ini.ReadInteger("#1: Default", "Topic skip AF", 0), 1200);
  const auto keys = ini.ReadSection("#1: Default");
  ASSERT_EQ(keys.size(), 23u);
  EXPECT_EQ(keys[1], "Priority");
  EXPECT_EQ(keys[2], "Priority limit");
  EXPECT_EQ(keys.back(), "Sub-branch use");
  TPostponeData back;
  LoadPostponeData(back, 1, "Default");
  EXPECT_EQ(back.PriorityLimit, 70);
  EXPECT_DOUBLE_EQ(back.TopicSkipAF, 1.2);

  // A second setting, then deleting both: the branch disappears from the list.
  SavePostponeSettings(d, "Other");
  SavePostponeSettings(d, "Default");  // again: one entry in "Branches"
  EXPECT_EQ(ReadPostponeBranchList().size(), 1u);
  EXPECT_EQ(ReadPostponeSettingNames(1), (std::vector<std::string>{"Default", "Other"}));
  {
    // Saved again, a setting keeps its place in the file.
    TIniFile sections(base + "/postpone.ini", true);
    const auto names = sections.ReadSections();
    const auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("#1: Default"), at("#1: Other"));
  }
  DeletePostponeSettings(1, "Other");
  EXPECT_EQ(ReadPostponeBranchList().size(), 1u);
  {
    // The list of names is written as a section of its own: the label goes with the old section.
    TIniFile names(base + "/postpone.ini", true);
    EXPECT_FALSE(names.ValueExists("1 Settings", "Branch"));
    EXPECT_EQ(names.ReadString("1 Settings", "Def 1", ""), "Default");
  }
  DeletePostponeSettings(1, "Default");
  EXPECT_TRUE(ReadPostponeBranchList().empty());
  TIniFile after(base + "/postpone.ini", true);
  EXPECT_FALSE(after.SectionExists("1 Settings"));
}

TEST_F(PostponeTest, LoadingWithoutAFileOrWithABadValue) {
  Build(3);
  TPostponeData d;
  LoadPostponeData(d, 1, "Default");
  EXPECT_DOUBLE_EQ(d.TopicSkipAF, 1.01);
  EXPECT_TRUE(sink.Texts().empty());
  {
    TIniFile ini(base + "/postpone.ini");
    ini.WriteInteger("#1: Default", "Priority limit", 70000);
    ini.WriteInteger("#1: Default", "Item delay", 90);
  }
  LoadPostponeData(d, 1, "Default");
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Error loading postpone settings from postpone.ini"}));
  EXPECT_EQ(d.ItemDelay, 20);
}

TEST_F(PostponeTest, SubBranchSettingsObeyOrCombine) {
  Build(6, {}, {0, 0, 1, 2, 2, 1, 1});  // 2 holds 3 and 4
  TPostponeData sub;
  sub.Branch = 2;
  sub.ItemDelay = 80;
  sub.SkipTopics = true;
  SavePostponeSettings(sub, "Default");
  TPostponeData root;
  root.ItemDelay = 10;
  SavePostponeSettings(root, "Default");
  LoadRelatedBranchSettings(1);
  TPostponeData copy;
  copy.ItemDelay = 10;
  copy.SubBranchUse = 0;
  AdjustPostponeData(3, copy);
  EXPECT_EQ(copy.ItemDelay, 80);
  copy = TPostponeData();
  copy.SubBranchUse = 0;
  AdjustPostponeData(5, copy);  // outside the sub-branch
  EXPECT_EQ(copy.ItemDelay, 20);
  copy = TPostponeData();
  copy.SubBranchUse = 0;
  AdjustPostponeData(2, copy);  // the sub-branch's own node is not in it
  EXPECT_EQ(copy.ItemDelay, 20);
  TPostponeData a, b;
  a.ItemDelay = 10;
  a.SkipTopics = false;
  b.ItemDelay = 80;
  b.SkipTopics = true;
  TPostponeData cons = a, lib = a;
  CombinePostponeData(b, cons, false);
  CombinePostponeData(b, lib, true);
  EXPECT_EQ(cons.ItemDelay, 10);
  EXPECT_TRUE(cons.SkipTopics);
  EXPECT_EQ(lib.ItemDelay, 80);
  EXPECT_FALSE(lib.SkipTopics);
}

// On a collection open read-only a postpone is refused once, before it reads or writes anything; a
// simulation still counts but leaves no lists behind.
TEST_F(PostponeTest, ACollectionOpenReadOnlyIsNotPostponedAndNothingIsWritten) {
  BuildDue(31, 2, 31);
  db.LoadOrCollectOutstanding(true);
  const auto before = PostponeFolderBytes(base);
  SetAccessLevel(alReadOnly);
  const std::string refusal = "Cannot postpone repetitions: the collection is open read-only\r\n" + db.KnoFileName();
  const auto due = [](TQueue& queue) {
    for (std::int32_t e = 2; e <= 31; ++e) queue.Add(e, false);
  };
  struct TCase {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> told;
  };
  const std::vector<TCase> cases = {
      {"a run", [&] { TQueue q; due(q); PostponeRepetitions(q, Settings(false, false)); }, {refusal}},
      {"a run by priority", [&] { TQueue q; due(q); PostponeRepetitions(q, Settings(true, false)); }, {refusal}},
      {"the command", [&] { RunPostpone(Settings(false, false)); }, {refusal}},
      {"a simulation", [&] { TQueue q; due(q); PostponeRepetitions(q, Settings(true, true)); }, {}},
  };
  for (const TCase& c : cases) {
    sink.Clear();
    c.run();
    EXPECT_EQ(sink.Texts(), c.told) << c.what;
    EXPECT_TRUE(PostponeFolderBytes(base) == before) << c.what;
  }
  EXPECT_EQ(Record(2).Interval, 10);
}

}  // namespace
