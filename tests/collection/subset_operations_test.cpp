// Operations over element sets on a real collection: each code's step on a small set, deleted elements
// skipped, the questions before a run, cancelling, the closing report.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <sys/stat.h>

#include "collection/history.h"
#include "collection/subset_operations.h"
#include "components/component_data.h"
#include "foundation/access_level.h"
#include "organise_fixture.h"
#include "registries/registry.h"
#include "support/read_calls.h"

class SubsetOperationsTest : public OrganiseTest {
protected:
  void SetUp() override {
    OrganiseTest::SetUp();
    SetSubsetOperationNeighbours(&operations);
    for (int i = 0; i < 5; ++i) elements.push_back(Add(1));
  }
  void TearDown() override {
    SetSubsetOperationNeighbours(nullptr);
    OrganiseTest::TearDown();
  }
  void Run(int code, const std::vector<std::int32_t>& set) {
    TQueue q;
    for (std::int32_t e : set) q.Add(e, true);
    db.ExecuteSubsetOperation(q, code);
  }
  TElementInfo Record(std::int32_t e) {
    TElementInfo r;
    db.ReadElementInfo(e, r);
    return r;
  }
  // How often the run's report file says text.
  int Reported(int code, const std::string& text) {
    std::ifstream in(db.BasePath + "/reports/" + SubsetOperationName(code) + ".txt", std::ios::binary);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int n = 0;
    for (std::size_t at = report.find(text); at != std::string::npos; at = report.find(text, at + 1)) ++n;
    return n;
  }
  TStandInSubsetOperations operations;
  std::vector<std::int32_t> elements;
};

TEST_F(SubsetOperationsTest, NamesAndAvailability) {
  EXPECT_EQ(SubsetOperationName(1), "dismiss");
  EXPECT_EQ(SubsetOperationName(35), "export questions and answer");
  EXPECT_EQ(SubsetOperationName(0), "#modify#");
  EXPECT_EQ(SubsetOperationName(37), "#modify#");
  // The priority and rescheduling dialogs and the picture insertion need the windows.
  for (int code : {9, 10, 11, 12, 28, 32}) EXPECT_FALSE(operations.OperationAvailable(code)) << code;
  for (int code : {1, 2, 8, 13, 27, 31, 33, 34, 35, 36}) EXPECT_TRUE(operations.OperationAvailable(code)) << code;
  Run(SubsetOp::IncreasePriority, elements);
  EXPECT_EQ(sink.Last(), "This operation is not available yet: increase priority");
  Run(SubsetOp::Dismiss, {});
  EXPECT_EQ(sink.Last(), "There are no elements to process");
}

TEST_F(SubsetOperationsTest, DeletedElementsAreSkippedAndCounted) {
  db.WriteStatus(elements[0], ElementStatus::Deleted);
  db.WriteStatus(elements[1], ElementStatus::Deleted);
  Run(SubsetOp::Dismiss, {elements[0], elements[1]});
  EXPECT_EQ(sink.Last(), "0 conversion(s) done");
  EXPECT_EQ(SubsetOperation.Processed, 0);

  // Code 19 visits every element and changes nothing.
  Run(SubsetOp::ModifyOrdinals, elements);
  EXPECT_EQ(SubsetOperation.Processed, 3);
  EXPECT_EQ(sink.Last(), "0 conversion(s) done");

  Run(SubsetOp::Dismiss, elements);
  EXPECT_EQ(sink.Last(), "3 conversion(s) done");
  for (int i = 2; i < 5; ++i) EXPECT_TRUE(db.IsDismissed(elements[std::size_t(i)]));
  EXPECT_FALSE(BatchOperationActive);
  EXPECT_EQ(operations.refreshes, 3);
  EXPECT_GE(operations.reactivations, 1);
}

TEST_F(SubsetOperationsTest, ForgettingAndMemorizingWithChosenIntervals) {
  // A pending element goes to the end of the pending queue; a dismissed one stays as it is.
  db.DismissElement(elements[4]);
  Run(SubsetOp::Forget, {elements[0], elements[4]});
  EXPECT_EQ(db.PendingQueue->Get(db.PendingQueue->Count()), elements[0]);
  EXPECT_TRUE(db.IsDismissed(elements[4]));
  EXPECT_EQ(sink.Last(), "1 conversion(s) done");

  // Memorize with the range 5..5: every interval 5.
  sink.AnswerChoice(2);  // "Intervals in a chosen range"
  sink.AnswerInput("5-5");
  std::uint16_t low = 0, high = 0;
  ASSERT_TRUE(db.ChooseMemorizeInterval(low, high));
  EXPECT_EQ(low, 5);
  EXPECT_EQ(high, 5);
  SubsetOperation.MinInterval = SubsetOperation.MaxInterval = 5;
  for (std::int32_t e : {elements[0], elements[1]}) {
    db.ApplySubsetOperation(1, e, SubsetOp::Memorize);
    EXPECT_EQ(Record(e).Interval, 5) << e;
    EXPECT_EQ(Record(e).Status, ElementStatus::Memorized);
  }
  // 1..10: every interval within the range.
  SubsetOperation.MinInterval = 1;
  SubsetOperation.MaxInterval = 10;
  for (std::int32_t e : {elements[2], elements[3], elements[4]}) {
    db.ApplySubsetOperation(1, e, SubsetOp::Memorize);
    EXPECT_GE(Record(e).Interval, 1);
    EXPECT_LE(Record(e).Interval, 10);
  }
  // Cancelling the interval question runs nothing.
  const std::int32_t fresh = Add(1);
  sink.AnswerChoice(4);  // Cancel
  Run(SubsetOp::Memorize, {fresh});
  EXPECT_EQ(Record(fresh).Status, ElementStatus::Pending);
}

TEST_F(SubsetOperationsTest, TitlesAreNumberedAndTransfersSkipTheirOwnBranch) {
  std::int64_t erased = 0;
  db.DeleteBranch(elements[2], nullptr, erased);
  SubsetOperation.Title = "Lesson";
  Run(SubsetOp::SetTitle, elements);
  std::vector<std::string> titles;
  for (std::int32_t e : {elements[0], elements[1], elements[3], elements[4]}) {
    std::string t;
    db.GetTitle(e, false, t);
    titles.push_back(t);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"[1] Lesson", "[2] Lesson", "[3] Lesson", "[4] Lesson"}));

  // Onto itself or into its own subtree: skipped, not counted.
  const std::int32_t child = Add(elements[0]);
  SubsetOperation.TransferTarget = child;
  Run(SubsetOp::Transfer, {elements[0], child, elements[1], elements[3]});
  EXPECT_EQ(sink.Last(), "2 element(s) moved");
  EXPECT_EQ(Children(child), (std::vector<std::int32_t>{elements[1], elements[3]}));
  EXPECT_EQ(operations.contentsNode, child);
  ExpectTreeConsistent();
}

// A category's root moves with its whole branch; its hook, and what lies between the root and the hook,
// stays in the root's branch unless the target lies in that branch too.
TEST_F(SubsetOperationsTest, TransfersKeepAHookInItsRootsBranchOnly) {
  const std::int32_t root = Add(1, ElementType::Topic), middle = Add(root, ElementType::Topic);
  const std::int32_t hook = Add(middle, ElementType::Topic), inside = Add(root, ElementType::Topic);
  TCategoryRecord record;
  record.Root = root;
  record.Hook = hook;
  ASSERT_GT(static_cast<TCategoryRegistry&>(*db.CategoryRegistry).AddCategory(record, "Concepts", false), 0);
  struct TCase {
    const char* name;
    std::vector<std::int32_t> set;
    std::int32_t target;
    int moved;
    std::map<std::int32_t, std::int32_t> parents;
  };
  const std::int32_t away = elements[4];
  const std::vector<TCase> cases = {
      {"the hook alone stays", {hook}, away, 0, {{hook, middle}}},
      {"the branch above the hook stays", {middle, hook}, away, 0, {{middle, root}, {hook, middle}}},
      {"the hook moves within its root's branch", {hook}, inside, 1, {{hook, inside}}},
      {"the root alone moves with its branch", {root}, away, 1, {{root, away}, {middle, root}, {hook, middle}}},
      {"the root and its hook: the branch moves whole", {root, middle, hook}, away, 1,
       {{root, away}, {middle, root}, {hook, middle}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same tree.
    db.MoveElement(root, 1, 2);
    db.MoveElement(middle, root, 2);
    db.MoveElement(hook, middle, 2);
    sink.Clear();
    SubsetOperation.TransferTarget = c.target;
    Run(SubsetOp::Transfer, c.set);
    EXPECT_EQ(sink.Last(), std::to_string(c.moved) + " element(s) moved");
    for (const auto& [e, parent] : c.parents) EXPECT_EQ(db.Parent(e), parent) << e;
    ExpectTreeConsistent();
  }
}

TEST_F(SubsetOperationsTest, OrdinalsByPositionPendingQueueRangeAndBlend) {
  Run(SubsetOp::PositionOrdinals, elements);
  for (std::int32_t e : elements) EXPECT_EQ(Record(e).Ordinal, e);

  const std::int32_t notPending = elements[4];
  for (int i = 3; i >= 0; --i) db.PendingQueue->Add(elements[std::size_t(i)], false);
  db.DismissElement(notPending);
  db.SetOrdinal(notPending, 77);
  Run(SubsetOp::PendingOrdinals, elements);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Record(elements[std::size_t(i)]).Ordinal, db.PendingQueue->IndexOf(elements[std::size_t(i)]));
  EXPECT_EQ(Record(notPending).Ordinal, 77);

  // Spread within 10..20 over five elements: step 2.
  sink.AnswerInput("10-20");
  Run(SubsetOp::SpreadOrdinals, elements);
  std::vector<double> spread;
  for (std::int32_t e : elements) spread.push_back(Record(e).Ordinal);
  EXPECT_EQ(spread, (std::vector<double>{10, 12, 14, 16, 18}));

  // Blend with a subset holding the last element first: (1 - w) x position + w x place in the subset.
  SubsetOperation.BlendSubset = std::make_shared<TQueue>();
  SubsetOperation.BlendSubset->Add(elements[4], false);
  SubsetOperation.BlendWeight = 0.5;
  Run(SubsetOp::BlendOrdinals, {elements[0], elements[4]});
  EXPECT_EQ(Record(elements[0]).Ordinal, 0.5 * 1 + 0.5 * 2);  // not in the subset: its count + 1
  EXPECT_EQ(Record(elements[4]).Ordinal, 0.5 * 2 + 0.5 * 1);
  EXPECT_FALSE(SubsetOperation.BlendSubset);
}

TEST_F(SubsetOperationsTest, ExecuteDoneAsksAndCancelStopsAfterTheElement) {
  const std::int32_t withChild = elements[3];
  Add(withChild);
  operations.components = false;
  // The first without children: Yes deletes it; the second: Cancel; the rest is not reached.
  sink.Answer(mrYes);
  sink.Answer(mrCancel);
  Run(SubsetOp::ExecuteDone, {elements[0], elements[1], elements[2]});
  EXPECT_TRUE(db.IsDeleted(elements[0]));
  EXPECT_FALSE(db.IsDeleted(elements[1]));
  EXPECT_FALSE(db.IsDeleted(elements[2]));
  EXPECT_EQ(SubsetOperation.Processed, 2);
  EXPECT_EQ(organising.shown, (std::vector<std::int32_t>{elements[0], elements[1]}));
  // With children and no components: left alone without a question; with components they go.
  sink.Clear();
  Run(SubsetOp::ExecuteDone, {withChild});
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"0 conversion(s) done"}));
  operations.components = true;
  sink.Answer(mrYes);
  Run(SubsetOp::ExecuteDone, {withChild});
  EXPECT_FALSE(db.IsDeleted(withChild));
  EXPECT_EQ(operations.componentDeletions, 1);
  ExpectTreeConsistent();
}

TEST_F(SubsetOperationsTest, DrillFactorsForgettingIndexAndBurdens) {
  Run(SubsetOp::AddToDrill, {elements[0], elements[0], elements[1]});
  EXPECT_EQ(db.DrillQueue->Count(), 2);
  EXPECT_EQ(sink.Last(), "3 conversion(s) done");

  const std::int32_t topic = Add(1, ElementType::Topic);
  SubsetOperation.TopicAFactor = 2.5;
  Run(SubsetOp::ChangeTopicAFactors, {topic, elements[0]});
  EXPECT_EQ(Record(topic).AFactor, 2500);
  SubsetOperation.AFactorScale = 2;
  Run(SubsetOp::ModifyTopicAFactors, {topic});
  EXPECT_EQ(Record(topic).AFactor, 3990);  // (2.5 - 1.01) x 2 + 1.01
  // Scaled below 0: refused, reported, not counted.
  SubsetOperation.AFactorScale = -1;
  sink.Clear();
  Run(SubsetOp::ModifyTopicAFactors, {topic});
  EXPECT_EQ(Record(topic).AFactor, 3990);
  EXPECT_EQ(Reported(SubsetOp::ModifyTopicAFactors, "Error setting A-Factor at "), 1);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"0 conversion(s) done"}));

  SubsetOperation.ForgettingIndex = 7;
  Run(SubsetOp::ChangeForgettingIndex, {elements[2]});
  EXPECT_EQ(Record(elements[2]).ForgettingIndex, 7);

  SubsetOperation.MinInterval = SubsetOperation.MaxInterval = 4;
  db.ApplySubsetOperation(1, elements[3], SubsetOp::Memorize);
  sink.Answer(mrYes);  // skip the text sizes
  Run(SubsetOp::CollectStatistics, {elements[3], elements[4]});
  EXPECT_FALSE(SubsetOperation.Statistics.TextSizes);
  EXPECT_DOUBLE_EQ(SubsetOperation.Statistics.ItemBurden, 0.25);
  EXPECT_EQ(SubsetOperation.Statistics.Memorized, 1);
}

TEST_F(SubsetOperationsTest, IconKeysFollowTypeAndStatus) {
  TQueue set, keys;
  ASSERT_TRUE(db.CommitElement(elements[1], 5, true));
  db.DismissElement(elements[2]);
  for (std::int32_t e : {1, elements[0], elements[1], elements[2]}) set.Add(e, true);
  db.GetSortKeys(set, keys, 13);
  // The root is a dismissed topic; the items are pending, memorized and dismissed.
  EXPECT_EQ((std::vector<std::int32_t>{keys.Get(1), keys.Get(2), keys.Get(3), keys.Get(4)}),
            (std::vector<std::int32_t>{7, 4, 1, 7}));
}

TEST_F(SubsetOperationsTest, MembersBeyondTheElementFileAreSkippedWithOneReport) {
  const std::int32_t count = db.ElementCount();
  const std::int32_t beyond = count + 3;
  SubsetOperation.ForgettingIndex = 7;
  for (int code : {SubsetOp::Dismiss, SubsetOp::Forget, SubsetOp::StopIgnoring, SubsetOp::ChangeForgettingIndex}) {
    SCOPED_TRACE(code);
    sink.Clear();
    Run(code, {beyond, elements[0], beyond + 1});
    EXPECT_EQ(db.ElementCount(), count);
    EXPECT_EQ(SubsetOperation.Processed, 1);
    EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(Reported(code, "Element #" + std::to_string(beyond) + " of the set lies beyond the element file"), 1);
    EXPECT_EQ(Reported(code, "lies beyond the element file"), 1);
    for (std::int32_t e : {beyond, beyond + 1}) {
      EXPECT_FALSE(db.PendingQueue->Contains(e));
      EXPECT_FALSE(db.PriorityQueue->Contains(e));
    }
  }
}

TEST_F(SubsetOperationsTest, BatchDismissalMovesEachElementToTheEndAsItGoes) {
  std::vector<std::int32_t> order;
  for (std::int32_t i = 1; i <= db.PriorityQueue->Count(); ++i) order.push_back(db.PriorityQueue->Get(i));
  auto at = [&](std::int32_t e) { return std::find(order.begin(), order.end(), e) - order.begin(); };
  std::int32_t first = elements[0], second = elements[1];
  if (at(first) > at(second)) std::swap(first, second);
  // The second, behind the first, is dismissed after the first has gone to the end.
  std::vector<std::int32_t> expected = order;
  std::erase(expected, first);
  expected.push_back(first);
  const std::int32_t secondAt = std::int32_t(std::find(expected.begin(), expected.end(), second) - expected.begin()) + 1;
  std::erase(expected, second);
  expected.push_back(second);

  Run(SubsetOp::Dismiss, {first, second});
  std::vector<std::int32_t> after;
  for (std::int32_t i = 1; i <= db.PriorityQueue->Count(); ++i) after.push_back(db.PriorityQueue->Get(i));
  EXPECT_EQ(after, expected);
  TElementHistory history;
  ReadElementHistory(db, second, history);
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back().Priority, secondAt);
}

namespace {
// Every file under folder (reports aside) by its path inside it.
std::map<std::string, std::string> FilesUnder(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    if (name.rfind("reports", 0) == 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[name] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}
}  // namespace

// A run that memorizes many items holds its writes to points between items: the files end as memorizing
// them one at a time leaves them, written with a few large writes instead of several per item.
TEST_F(SubsetOperationsTest, MemorizingManyItemsLeavesWhatSingleCommitsLeaveInFewWrites) {
  // Queues as long as a large collection's: the drill that takes each item keeps a change log.
  struct TLongQueues {
    std::int32_t saved = TQueue::LogThreshold;
    TLongQueues() { TQueue::LogThreshold = 16; }
    ~TLongQueues() { TQueue::LogThreshold = saved; }
  } longQueues;
  const std::vector<std::int32_t> items = AddMany(1, 400);
  db.CloseCollection();
  const std::string twin = dir.File("twin");
  std::filesystem::create_directories(twin);
  std::filesystem::copy(dir.File("Org"), twin + "/Org", std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(dir.File("Org.Kno"), twin + "/Org.Kno");

  // The twin memorizes one item at a time, each commit whole.
  SubsetOperation.MinInterval = SubsetOperation.MaxInterval = 5;
  {
    TDatabase single;
    SetCollectionObject(&single);
    std::string path = twin + "/Org";
    single.OpenCollection(path, false);
    ASSERT_TRUE(single.IsOpen);
    for (std::int32_t e : items) single.ApplySubsetOperation(1, e, SubsetOp::Memorize);
    single.CloseCollection();
  }

  SetCollectionObject(&db);
  std::string path = dir.File("Org");
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen);
  sink.AnswerChoice(2);  // "Intervals in a chosen range"
  sink.AnswerInput("5-5");
  const long before = WriteCalls();
  Run(SubsetOp::Memorize, items);
  const long writes = WriteCalls() - before;
  EXPECT_EQ(sink.Last(), "400 conversion(s) done");
  EXPECT_LT(writes, 100) << "writes for 400 items";
  db.CloseCollection();

  const auto mine = FilesUnder(dir.File("Org")), theirs = FilesUnder(twin + "/Org");
  for (const auto& [name, bytes] : theirs) {
    const auto it = mine.find(name);
    ASSERT_NE(it, mine.end()) << name;
    EXPECT_TRUE(it->second == bytes) << name;
  }
  EXPECT_EQ(mine.size(), theirs.size());
  std::ifstream a(dir.File("Org.Kno"), std::ios::binary), b(twin + "/Org.Kno", std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(a), {}) == std::string(std::istreambuf_iterator<char>(b), {}))
      << "the header";
  path = dir.File("Org");
  db.OpenCollection(path, false);
}

namespace {
// Every file of the collection, the header and the reports with it, with its bytes.
std::map<std::string, std::string> ReadOnlyCollectionBytes(const std::string& base) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::ifstream kno(base + ".Kno", std::ios::binary);
  files[base + ".Kno"] = std::string((std::istreambuf_iterator<char>(kno)), std::istreambuf_iterator<char>());
  return files;
}

// Every operation offered, so that each code reaches its run.
class TEveryOperation : public TStandInSubsetOperations {
public:
  bool OperationAvailable(int code) override { return code >= 1 && code <= kSubsetOperationCount; }
};
}  // namespace

// On a collection open read-only every operation that would change it is refused once, before it asks
// anything, and no file changes; statistics only read and still run, leaving no report in it.
TEST_F(SubsetOperationsTest, AReadOnlyCollectionRefusesEachChangingRunOnceAndStillCounts) {
  ASSERT_TRUE(db.CommitElement(elements[1], 5, true));
  db.DismissElement(elements[2]);
  const std::string base = db.BasePath, kno = db.KnoFileName();
  db.CloseCollection();
  ::chmod(kno.c_str(), 0444);
  std::string path = base;
  db.OpenCollection(path, false);
  ::chmod(kno.c_str(), 0644);
  ASSERT_TRUE(db.IsOpen);
  ASSERT_EQ(CurrentAccessLevel(), alReadOnly);
  TEveryOperation every;
  SetSubsetOperationNeighbours(&every);
  const auto before = ReadOnlyCollectionBytes(base);
  SubsetOperation.Template = 1;
  SubsetOperation.TransferTarget = elements[0];
  for (int code = 1; code <= kSubsetOperationCount; ++code) {
    // Statistics and the text exports only read.
    if (code == SubsetOp::CollectStatistics || code >= SubsetOp::ExportHTML) continue;
    SCOPED_TRACE(SubsetOperationName(code));
    sink.Clear();
    sink.AnswerChoice(0);  // the memorize interval, were it asked
    Run(code, elements);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot run \"" + SubsetOperationName(code) +
                                                     "\" on the elements: the collection is open read-only\r\n" + kno});
    EXPECT_TRUE(sink.prompts.empty()) << ::testing::PrintToString(sink.prompts);
    sink.choices.clear();
    EXPECT_TRUE(ReadOnlyCollectionBytes(base) == before) << "a read-only collection was changed";
  }
  EXPECT_FALSE(db.IsDismissed(elements[0]));
  EXPECT_EQ(Record(elements[1]).Status, ElementStatus::Memorized);

  const auto counted = ReadOnlyCollectionBytes(base);
  sink.Clear();
  sink.Answer(mrYes);  // skip the text sizes
  Run(SubsetOp::CollectStatistics, elements);
  EXPECT_EQ(SubsetOperation.Processed, 5);
  EXPECT_EQ(SubsetOperation.Statistics.Memorized, 1);
  EXPECT_DOUBLE_EQ(SubsetOperation.Statistics.ItemBurden, 0.2);
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(ReadOnlyCollectionBytes(base) == counted) << "statistics wrote into a read-only collection";
  SetSubsetOperationNeighbours(&operations);
}
