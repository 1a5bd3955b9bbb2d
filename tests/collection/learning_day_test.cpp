// A learning day from end to end on a real collection: created through the opening, elements added with
// their texts, closed and reopened, learned with scripted grades (new material, the final drill, and on a
// later day the outstanding material, new material after the question and the drill again), then closed
// and reopened once more to check what reached the disk: element records, the schedule, the history
// chains, the retention counts, the header's sums and the learning timeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "collection/algorithm_repetition_data.h"
#include "collection/commit.h"
#include "collection/history.h"
#include "collection/learning_queues.h"
#include "collection/learning_statistics.h"
#include "collection/open_close.h"
#include "collection/retention.h"
#include "collection/settings.h"
#include "collection/timeline_services.h"
#include "collection/workload.h"
#include "components/naming.h"
#include "foundation/file_copy.h"
#include "foundation/queue.h"
#include "learning_queues_fixture.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

struct TAdded {
  const char* question;
  const char* answer;  // null: a topic
};

// A collection created through the opening, with the fake clock, a fixed random source and stand-in
// windows.
class LearningDayTest : public CollectionTest {
protected:
  void SetUp() override {
    CollectionTest::SetUp();
    SetProgramFolderForTests(dir.File("program"));
    random.values = {0x12345678u, 0x9ABCDEF0u, 0x0F1E2D3Cu, 0x80000000u, 0x40000000u};
    SetRandomSource(&random);
    SetLearningNeighbours(&learning);
    SetCommitNeighbours(&commitNeighbours);
    CollectionSettings = TCollectionSettings();
    BatchOperationActive = false;
    SetCollectionObject(&db);
  }
  void TearDown() override {
    db.CloseCollection();
    SetCollectionObject(nullptr);
    SetCommitNeighbours(nullptr);
    SetLearningNeighbours(nullptr);
    SetProgramFolderForTests("");
    CollectionTest::TearDown();
  }

  void SetDay(int day) {
    clock.now = EncodeDate(2024, 3, 10) + 0.5 + (day - 1);
    clock.ticks += 1000;
    db.TodayCache = 0;
  }

  void Reopen() {
    db.CloseCollection();
    ASSERT_FALSE(db.IsOpen);
    std::string again = path;
    db.OpenCollection(again, false);
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  }

  // An item with its question and answer, or a topic with its text, as the last child of the root,
  // appended to the pending queue.
  std::int32_t Add(const TAdded& a) {
    const ElementType type = a.answer ? ElementType::Item : ElementType::Topic;
    const std::int32_t n = db.AddElement(0, 1, type, 2);
    EXPECT_GT(n, 0);
    db.PendingQueue->Add(n, false);
    TItemTexts texts;
    texts.Question = a.question;
    if (a.answer) {
      texts.Count = 1;
      texts.Answers[0] = a.answer;
    }
    db.LoadImportedComponentData(n, texts);
    return n;
  }

  // Learns as the element window does until the next-element choice gives none; grades[e] lists the
  // grades item e receives in turn. Drill repetitions are not committed; the drill rule runs for every
  // item. Returns the elements in the order they were shown, each with the sequence it was shown in.
  std::vector<std::pair<std::int32_t, int>> Learn(std::map<std::int32_t, std::vector<int>> grades) {
    std::vector<std::pair<std::int32_t, int>> shown;
    learning.sequence = lsOutstanding;
    for (int guard = 0; guard < 100; ++guard) {
      const std::int32_t e = db.RemoveDeletedFromQueues();
      if (e == 0) break;
      const int sequence = learning.sequence;
      shown.emplace_back(e, sequence);
      const bool commit = sequence != lsDrill;
      TElementInfo r;
      db.ReadElementInfo(e, r);
      clock.now += 1.0 / 1440;  // a minute per repetition
      if (r.Type == ElementType::Item) {
        auto& list = grades[e];
        EXPECT_FALSE(list.empty()) << "no grade left for " << e;
        if (list.empty()) break;
        const int grade = list.front();
        list.erase(list.begin());
        TRepetitionData data;
        db.ComputeRepetitionResults(e, std::uint8_t(grade), data, false);
        if (commit) db.CommitItemOptimizationData(e, data, false);
        ReturnToFinalDrill(db, e, grade);
      } else {
        if (commit) db.CommitTopicRepetition(e, -1, false, r);
        if (db.DrillQueue) db.DrillQueue->Remove(e);
      }
    }
    for (const auto& [e, left] : grades) EXPECT_TRUE(left.empty()) << "grades left for " << e;
    return shown;
  }

  TElementInfo Record(std::int32_t e) {
    TElementInfo r;
    db.ReadElementInfo(e, r);
    return r;
  }

  std::string path;
  TDatabase db;
  TFixedRandom random;
  TStandInLearningNeighbours learning;
  TStandInCommitNeighbours commitNeighbours;
};

}  // namespace

TEST_F(LearningDayTest, CreateLearnReopen) {
  // ---- day 1: a new collection with four items and a topic ----
  path = dir.File("Day");
  sink.Answer(mrYes);
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  sink.Clear();
  const std::vector<TAdded> added = {{"Capital of France?", "Paris"},
                                     {"2 + 2?", "4"},
                                     {"Largest planet?", "Jupiter"},
                                     {"Symbol of iron?", "Fe"},
                                     {"Notes on the solar system", nullptr}};
  std::vector<std::int32_t> n;
  for (const TAdded& a : added) n.push_back(Add(a));
  const std::int32_t A = n[0], B = n[1], C = n[2], D = n[3], T = n[4];
  EXPECT_EQ(n, (std::vector<std::int32_t>{2, 3, 4, 5, 6}));
  EXPECT_EQ(db.Header.Total, 6);
  EXPECT_EQ(db.Header.Items, 4);
  EXPECT_EQ(db.GetDescendantCount(1), 5);
  EXPECT_EQ(db.GetChildrenCount(1), 5);
  EXPECT_EQ(db.FirstChild(1), A);
  EXPECT_EQ(db.LastChild(1), T);
  EXPECT_EQ(db.NextSibling(C), D);
  EXPECT_EQ(db.PriorityQueue->Count(), 6);
  Reopen();
  EXPECT_EQ(Contents(*db.PendingQueue), (std::vector<std::int32_t>{A, B, C, D, T}));
  std::string q, ans;
  db.GetQuestionAnswerTexts(C, q, ans);
  EXPECT_EQ(q, "Largest planet?");
  EXPECT_EQ(ans, "Jupiter");

  // New material follows unasked (nothing memorized); C and D fail into the drill; C fails there again.
  auto shown = Learn({{A, {5}}, {B, {4}}, {C, {2, 3, 5}}, {D, {3, 4}}});
  // New material in queue order, then the drill (shuffled) until C and D are graded 4 or better.
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(std::vector(shown.begin(), shown.begin() + 5),
            (std::vector<std::pair<std::int32_t, int>>{{A, lsNew}, {B, lsNew}, {C, lsNew}, {D, lsNew}, {T, lsNew}}));
  for (std::size_t i = 5; i < 8; ++i) EXPECT_EQ(shown[i].second, lsDrill);
  EXPECT_EQ(shown.back().first, C);
  EXPECT_TRUE(sink.prompts.empty());
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(db.DrillQueue->Count(), 0);
  EXPECT_EQ(db.Header.Memorized, 5);
  EXPECT_EQ(db.Header.MemorizedItems, 4);
  EXPECT_EQ(db.PendingQueue->Count(), 0);

  // Two new items for the next day, and enough memorized topics (due far later) that new material
  // then needs the user's consent.
  const std::int32_t E = Add({"Speed of light?", "300000 km/s"});
  const std::int32_t F = Add({"Boiling point of water?", "100 C"});
  BatchOperationActive = true;
  for (int i = 0; i < 96; ++i) ASSERT_TRUE(db.CommitElement(Add({"Filler", nullptr}), 400, true));
  BatchOperationActive = false;
  EXPECT_EQ(db.Header.Memorized, 101);
  EXPECT_EQ(Contents(*db.PendingQueue), (std::vector<std::int32_t>{E, F}));
  db.CloseCollection();

  // ---- a later day: every item of day 1 is due (the first interval of a new model is 3 days) ----
  const std::int32_t due = 4;
  SetDay(due);
  Reopen();
  for (std::int32_t e : {A, B, C, D}) EXPECT_EQ(Record(e).LastRepetition + Record(e).Interval, due) << e;
  const std::vector<std::int32_t> outstanding = Contents(*db.OutstandingQueue);
  for (std::int32_t e : {A, B, C, D}) EXPECT_TRUE(std::count(outstanding.begin(), outstanding.end(), e)) << e;
  sink.Clear();
  sink.Answer(mrYes);  // "Do you want to learn new material?"
  shown = Learn({{A, {4}}, {B, {1, 4}}, {C, {5}}, {D, {4}}, {E, {4}}, {F, {2, 4}}});
  // The outstanding material, then (after the question) the new items, then the drill of B and F.
  const std::size_t o = outstanding.size();
  ASSERT_EQ(shown.size(), o + 4);
  for (std::size_t i = 0; i < o; ++i) EXPECT_EQ(shown[i], std::make_pair(outstanding[i], int(lsOutstanding)));
  EXPECT_EQ(shown[o], std::make_pair(E, int(lsNew)));
  EXPECT_EQ(shown[o + 1], std::make_pair(F, int(lsNew)));
  std::vector<std::int32_t> drilled = {shown[o + 2].first, shown[o + 3].first};
  std::sort(drilled.begin(), drilled.end());
  EXPECT_EQ(drilled, (std::vector<std::int32_t>{B, F}));
  EXPECT_EQ(shown[o + 3].second, lsDrill);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Do you want to learn new material?"}));
  EXPECT_EQ(db.DrillQueue->Count(), 0);
  EXPECT_EQ(db.PendingQueue->Count(), 0);
  EXPECT_EQ(db.OutstandingQueue->Count(), 0);
  db.CloseCollection();

  // ---- reopened: what reached the disk ----
  Reopen();
  EXPECT_EQ(db.Header.Memorized, 103);
  EXPECT_EQ(db.Header.MemorizedItems, 6);
  EXPECT_EQ(db.Header.Total, 104);
  // The header's sums equal the sums over the memorized records.
  {
    TDatabase sum;
    sum.Header = db.Header;
    DataRecord& h = sum.Header;
    h.Memorized = h.MemorizedItems = 0;
    h.ItemBurden = h.TopicBurden = 0;
    h.MeanRepetitions = h.MeanInterval = h.MeanLastRepetition = h.MeanLapses = h.MeanAFactor = h.MeanForgettingIndex = 0;
    h.ItemAFactorDistribution.fill(0);
    h.ItemIntervalDistribution.fill(0);
    h.ItemRepetitionDistribution.fill(0);
    h.LapsesDistribution.fill(0);
    h.TopicAFactorDistribution.fill(0);
    h.TopicIntervalDistribution.fill(0);
    h.TopicRepetitionDistribution.fill(0);
    RepairInProgress = true;  // the workload file stays untouched
    for (std::int32_t e = 1; e <= db.ElementCount(); ++e) UpdateLearningParameters(sum, Record(e), +1);
    RepairInProgress = false;
    EXPECT_EQ(h.Memorized, db.Header.Memorized);
    EXPECT_EQ(h.MemorizedItems, db.Header.MemorizedItems);
    EXPECT_NEAR(h.ItemBurden, db.Header.ItemBurden, 1e-9);
    EXPECT_NEAR(h.TopicBurden, db.Header.TopicBurden, 1e-9);
    EXPECT_NEAR(h.MeanInterval, db.Header.MeanInterval, 1e-6);
    EXPECT_NEAR(h.MeanRepetitions, db.Header.MeanRepetitions, 1e-6);
    EXPECT_NEAR(h.MeanAFactor, db.Header.MeanAFactor, 1e-6);
    EXPECT_EQ(h.ItemAFactorDistribution, db.Header.ItemAFactorDistribution);
    EXPECT_EQ(h.ItemIntervalDistribution, db.Header.ItemIntervalDistribution);
    EXPECT_EQ(h.ItemRepetitionDistribution, db.Header.ItemRepetitionDistribution);
    EXPECT_EQ(h.LapsesDistribution, db.Header.LapsesDistribution);
  }

  // Records, schedule, workload and history chains agree; the history holds every committed repetition.
  struct TExpect {
    std::int32_t element;
    int repetitions, lapses, interval, aFactor, uFactor, firstGrade;  // after day `due`
    std::vector<int> grades;  // committed grades, oldest first
    std::vector<int> days;
  };
  // The first grade is the one taken at the first repetition after memorizing; a lapse restarts the
  // repetitions at 1. The factors are those of the model of a new collection (fixed clock and random).
  const std::vector<TExpect> expected = {
      {A, 2, 0, 11, 5678, 3667, 4, {5, 4}, {1, due}}, {B, 1, 1, 2, 1854, 2000, 1, {4, 1}, {1, due}},
      {C, 2, 0, 11, 5716, 3667, 5, {2, 5}, {1, due}}, {D, 2, 0, 10, 5624, 3333, 4, {3, 4}, {1, due}},
      {E, 1, 0, 3, 3000, 3000, 8, {4}, {due}},        {F, 1, 0, 3, 2640, 3000, 8, {2}, {due}},
  };
  std::map<std::int32_t, std::int32_t> perDay;
  for (std::int32_t e = 1; e <= db.ElementCount(); ++e) {
    const TElementInfo r = Record(e);
    if (r.Status == ElementStatus::Memorized) {
      EXPECT_EQ(db.RepetitionSchedule->Get(e), r.LastRepetition + r.Interval) << e;
      ++perDay[r.LastRepetition + r.Interval];
    } else {
      EXPECT_EQ(db.RepetitionSchedule->Get(e), 0) << e;
    }
  }
  for (const auto& [day, count] : perDay) {
    std::int32_t items = 0, others = 0;
    EXPECT_EQ(GetDayWorkload(db, day, items, others), count) << "day " << day;
  }
  for (const TExpect& x : expected) {
    SCOPED_TRACE(x.element);
    const TElementInfo r = Record(x.element);
    EXPECT_EQ(r.Status, ElementStatus::Memorized);
    EXPECT_EQ(r.Repetitions, x.repetitions);
    EXPECT_EQ(r.Lapses, x.lapses);
    EXPECT_EQ(r.LastRepetition, due);
    EXPECT_EQ(r.Interval, x.interval);
    EXPECT_EQ(r.AFactor, x.aFactor);
    EXPECT_EQ(r.UFactor, x.uFactor);
    EXPECT_EQ(r.FirstGrade, x.firstGrade);
    TElementHistory history;
    ReadElementHistory(db, x.element, history);
    ASSERT_EQ(history.size(), x.grades.size());
    for (std::size_t i = 0; i < history.size(); ++i) {
      EXPECT_EQ(history[i].Element, std::uint32_t(x.element));
      EXPECT_EQ(history[i].Grade, x.grades[i]);
      EXPECT_EQ(history[i].Day, x.days[i]);
    }
    // The newest record tells the factors the element carries now.
    EXPECT_EQ(history.back().AFactor, r.AFactor);
    EXPECT_EQ(history.back().Repetitions, r.Repetitions);
  }
  {
    // The topic was reviewed on day 1, and again on day `due` when it fell due by then.
    const TElementInfo t = Record(T);
    EXPECT_EQ(t.Status, ElementStatus::Memorized);
    TElementHistory history;
    ReadElementHistory(db, T, history);
    EXPECT_EQ(history.size(), std::size_t(t.Repetitions));
    EXPECT_EQ(history.back().Day, t.LastRepetition);
  }

  // Retention: a first repetition counts as a new item, a later one by its grade, a topic's review as
  // ungraded (automatic ones not at all); "BackRet.dat" counts the later grades on day 1.
  {
    bool opened = false;
    OpenRetentionFiles(db, opened);
    const TRetentionRecord day1 = ReadRetentionRecord(RetentionFile(false), 1);
    const TRetentionRecord later = ReadRetentionRecord(RetentionFile(false), due);
    const TRetentionRecord back1 = ReadRetentionRecord(RetentionFile(true), 1);
    CloseRetentionFiles(opened);
    const std::uint16_t topicLater = Record(T).LastRepetition == due ? 1 : 0;
    EXPECT_EQ(day1, (TRetentionRecord{4, 0, 0, 0, 0, 1}));
    EXPECT_EQ(later, (TRetentionRecord{2, 1, 2, 0, 1, topicLater}));
    EXPECT_EQ(back1, (TRetentionRecord{0, 1, 2, 0, 1, topicLater}));
  }

  // The learning timeline holds the acts of both days (two days with learning blocks).
  ASSERT_TRUE(LearningTimeline);
  EXPECT_TRUE(fs::exists(ResolveCaseInsensitive(db.CollectionFile("\\stats\\time.tim"))));
  int learningDays = 0;
  for (std::int32_t d = 1; d <= LearningTimeline->DayCount(); ++d)
    if (LearningTimeline->BlockCount(d) > 0 && LearningTimeline->GetUseTime(d) > 0) ++learningDays;
  EXPECT_EQ(learningDays, 2);
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts(TMsgDlgKind::Error));
}

// Erasing elements whose nodes were deleted: a memorized item leaves the statistics, the schedule, the
// workload, the history and the priority queue; a pending item leaves the pending queue; the root and an
// element erased twice are refused.
TEST_F(LearningDayTest, ErasingElements) {
  path = dir.File("Erase");
  sink.Answer(mrYes);
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  const std::int32_t A = Add({"Capital of Italy?", "Rome"});
  const std::int32_t B = Add({"Capital of Spain?", "Madrid"});
  const std::int32_t C = Add({"Capital of Peru?", "Lima"});
  Learn({{A, {4}}, {B, {5}}, {C, {4}}});
  // C back to pending: a pending element is erased too.
  ASSERT_TRUE(db.ResetElement(C, 0));
  const DataRecord before = db.Header;
  const TElementInfo a = Record(A);
  const std::int32_t day = a.LastRepetition + a.Interval;
  std::int32_t items = 0, others = 0;
  const std::int32_t dayLoad = GetDayWorkload(db, day, items, others);
  sink.Clear();

  db.RemoveFromPriorityQueue(A);
  db.RemoveFromPriorityQueue(C);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  for (std::int32_t e : {A, C}) {
    SCOPED_TRACE(e);
    const TElementInfo r = Record(e);
    EXPECT_EQ(r.Status, ElementStatus::Deleted);
    EXPECT_EQ(r.TitlePtr, -1);
    EXPECT_EQ(r.RepHist, 0);
    EXPECT_EQ(r.Repetitions, 0);
    EXPECT_FALSE(db.PriorityQueue->Contains(e));
    EXPECT_FALSE(db.PendingQueue->Contains(e));
    EXPECT_EQ(db.RepetitionSchedule->Get(e), 0);
    TElementHistory history;
    ReadElementHistory(db, e, history);
    EXPECT_TRUE(history.empty());
  }
  EXPECT_EQ(db.Header.Total, before.Total - 2);
  EXPECT_EQ(db.Header.Items, before.Items - 2);
  EXPECT_EQ(db.Header.Memorized, before.Memorized - 1);
  EXPECT_EQ(db.Header.MemorizedItems, before.MemorizedItems - 1);
  EXPECT_NEAR(db.Header.ItemBurden, before.ItemBurden - 1.0 / a.Interval, 1e-9);
  EXPECT_EQ(GetDayWorkload(db, day, items, others), dayLoad - 1);
  EXPECT_EQ(db.PriorityQueue->Count(), 2);
  EXPECT_TRUE(db.PriorityQueue->Contains(B));

  struct TRefused {
    std::int32_t element;
    std::vector<std::string> texts;
  };
  for (const TRefused& x : std::vector<TRefused>{
           {1, {"Cannot delete master element"}},
           {A, {"Item already deleted " + std::to_string(A), "Element missing from the priority queue\r\n"}}}) {
    sink.Clear();
    db.RemoveFromPriorityQueue(x.element);
    const auto texts = sink.Texts();
    ASSERT_EQ(texts.size(), x.texts.size()) << ::testing::PrintToString(texts);
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].rfind(x.texts[i], 0), 0u) << texts[i];
  }
  EXPECT_EQ(db.Header.Total, before.Total - 2);
  EXPECT_EQ(Record(B).Status, ElementStatus::Memorized);
}

// The outstanding queues are the day's cache of the schedule, saved unflushed in place: reopening on the
// same day keeps them (and their order) while they agree with the schedule and collects them again when a
// save was cut short (stale, torn or duplicated entries), so no repeated element is handed out again.
TEST_F(LearningDayTest, OutstandingCacheCheckedAtOpening) {
  path = dir.File("Cache");
  sink.Answer(mrYes);
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  std::vector<std::int32_t> n;
  for (const char* q : {"One?", "Two?", "Three?", "Four?"}) n.push_back(Add({q, "answer"}));
  Learn({{n[0], {4}}, {n[1], {4}}, {n[2], {4}}, {n[3], {4}}});
  SetDay(4);
  Reopen();
  ASSERT_EQ(Contents(*db.OutstandingQueue), n);
  const std::string info = dir.File("Cache/info/");
  std::map<std::string, std::vector<std::uint8_t>> before;
  for (const char* f : {"Outstanding.sub", "OutstandingItems.sub"}) before[f] = FileBytes(info + f);
  // One repetition: the head leaves the queues.
  TRepetitionData data;
  learning.sequence = lsOutstanding;
  ASSERT_EQ(db.RemoveDeletedFromQueues(), n[0]);
  db.ComputeRepetitionResults(n[0], 4, data, false);
  db.CommitItemOptimizationData(n[0], data, false);
  const std::vector<std::int32_t> left = {n[1], n[2], n[3]};
  EXPECT_EQ(ReadQueueFile(info + "Outstanding.sub"), left);
  db.CloseCollection();

  struct TCase {
    const char* name;
    std::vector<std::int32_t> all, items;  // empty items: as written by the commit
    bool stale;                            // the files from before the commit
    std::vector<std::int32_t> expected;
  };
  const std::vector<TCase> cases = {
      {"kept in the user's order", {n[3], n[1], n[2]}, {n[3], n[1], n[2]}, false, {n[3], n[1], n[2]}},
      {"stale", {}, {}, true, left},
      {"torn", {n[1], n[2]}, {}, false, left},
      {"duplicated", {n[1], n[1], n[2]}, {n[1], n[2], n[3]}, false, left},
      {"missing from the items", {n[1], n[2], n[3]}, {n[1], n[2]}, false, left},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stale) {
      for (const auto& [f, bytes] : before) WriteBytes(info + f, bytes);
    } else {
      WriteQueueFile(info + "Outstanding.sub", c.all);
      WriteQueueFile(info + "OutstandingItems.sub", c.items.empty() ? left : c.items);
    }
    Reopen();
    EXPECT_EQ(Contents(*db.OutstandingQueue), c.expected);
    EXPECT_EQ(Contents(*db.OutstandingItems), c.expected);
    db.CloseCollection();
  }
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts(TMsgDlgKind::Error));
}

TEST_F(LearningDayTest, DayChangeInASessionOffersTheNewDaysMaterial) {
  path = dir.File("Session");
  sink.Answer(mrYes);
  db.OpenCollection(path, false);
  ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  const std::int32_t A = Add({"Capital of France?", "Paris"});
  Learn({{A, {4}}});
  const TElementInfo r = Record(A);
  ASSERT_EQ(r.Status, ElementStatus::Memorized);
  const std::int32_t due = r.LastRepetition + r.Interval;
  ASSERT_GT(due, 1);
  EXPECT_FALSE(db.FollowDayChange()) << "the same day changes nothing";
  EXPECT_EQ(db.OutstandingQueue->Count(), 0);

  // The session runs on into the day the item is due: the clock moves, the cached day does not.
  clock.now = EncodeDate(2024, 3, 10) + 0.5 + (due - 1);
  EXPECT_TRUE(db.FollowDayChange());
  EXPECT_EQ(db.Today(), due);
  EXPECT_EQ(Contents(*db.OutstandingQueue), std::vector<std::int32_t>{A});
  TQueue total(db.CollectionFile("\\stats\\total.dat"), false);
  EXPECT_EQ(total.Count(), due) << "the use statistics reached the new day";
  const auto shown = Learn({{A, {5}}});
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), (std::pair<std::int32_t, int>{A, lsOutstanding}));
}
