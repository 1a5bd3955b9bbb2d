// What showing and reviewing an element asks of the files: each file looked at and written as few times
// as the change needs, whatever the window reads to show the element.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "collection/learning_statistics.h"
#include "element_window_fixture.h"
#include "support/read_calls.h"
#include "support/stat_calls.h"

namespace {

// Reads what the element window reads when it shows an element: its title and its component texts.
class TTextReadingView : public TRecordingView {
 public:
  explicit TTextReadingView(TDatabase& db) : db_(db) {}
  void ActivateElement(std::int32_t element) override {
    TRecordingView::ActivateElement(element);
    std::string title;
    db_.GetDisplayTitle(element, title);
    TComponentData set(&db_);
    if (set.Load(element))
      for (int n = 1; n <= set.ComponentNo; ++n) {
        std::string text;
        set.GetComponentText(n, text);
        texts.push_back(text);
      }
  }
  std::vector<std::string> texts;

 private:
  TDatabase& db_;
};

class ReviewFiles : public ElementWindowTest {
 protected:
  void SetUp() override {
    ElementWindowTest::SetUp();
    reading = std::make_unique<TTextReadingView>(db);
    // The window the fixture made goes first: a window leaving takes the learning window's place with it.
    core.reset();
    core = std::make_unique<TElWindCore>(db, *reading);
  }
  void TearDown() override {
    StatCalls().Disarm();
    core.reset();
    ElementWindowTest::TearDown();
  }
  std::unique_ptr<TTextReadingView> reading;
};

// The text registry's files are looked at once for the whole element, not once per text read.
TEST_F(ReviewFiles, ShowingAnElementLooksAtTheTextRegistryOnce) {
  const std::int32_t item = AddItem("What is shown?", "Its texts");
  core->ElementNo = item;
  StatCalls().Arm("/registry/text.");
  core->ActivateElement(false);
  StatCalls().Disarm();
  EXPECT_EQ(reading->texts, (std::vector<std::string>{"What is shown?", "Its texts"}));
  // One look at each of the member, text and user files.
  EXPECT_LE(StatCalls().handleCount + StatCalls().count, 3);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

std::vector<std::int32_t> Values(const TQueue& q) {
  std::vector<std::int32_t> v;
  for (std::int32_t i = 1; i <= q.Count(); ++i) v.push_back(q.Get(i));
  return v;
}

std::vector<std::int32_t> FileValues(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int32_t> v(bytes.size() / 4);
  for (std::size_t i = 0; i < v.size(); ++i)
    for (int b = 0; b < 4; ++b) v[i] |= std::int32_t(std::uint32_t(std::uint8_t(bytes[4 * i + b])) << (8 * b));
  return v;
}

// A review takes its element out of a long final drill (and puts a failed one back at its end) with a few
// bytes written, not the rest of the queue moved in the file; the file read afresh, and after the closing
// the file alone, hold the queue.
TEST_F(ReviewFiles, AReviewChangesALongDrillQueueWithAFewBytes) {
  const std::string path = ResolveCaseInsensitive(db.CollectionFile("\\info\\drill.dat"));
  std::vector<std::int32_t> expected;
  for (std::int32_t e = 1000; e < 3000; ++e) expected.push_back(e);
  db.DrillQueue->SetCount(std::int32_t(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) db.DrillQueue->Put(std::int32_t(i + 1), expected[i]);
  db.DrillQueue->SaveNow();
  ASSERT_EQ(FileValues(path), expected);

  struct Case {
    std::int32_t element;
    int grade;
  };
  // Near the front (the rest would move), in the middle, failed again (back at the end), at the end.
  for (const Case& c : {Case{1003, 4}, Case{2000, 5}, Case{1010, 1}, Case{2999, 4}}) {
    SCOPED_TRACE(c.element);
    const long written = IoCalls("wchar:");
    ReturnToFinalDrill(db, c.element, c.grade);
    EXPECT_LE(IoCalls("wchar:") - written, 64);
    expected.erase(std::find(expected.begin(), expected.end(), c.element));
    if (c.grade < 4) expected.push_back(c.element);
    EXPECT_EQ(Values(*db.DrillQueue), expected);
    const TQueue fresh(path, false);
    EXPECT_EQ(Values(fresh), expected);
  }
  core.reset();
  db.CloseCollection();
  EXPECT_EQ(FileValues(path), expected);
  EXPECT_FALSE(std::filesystem::exists(path + ".~log"));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A repetition takes the element off its old day and puts it on its new one: the schedule file gets the
// new day in one write, looked at once at most (the settings file's write no longer makes it look), not a 0
// first and the day after.
TEST_F(ReviewFiles, ARepetitionStoresTheNewScheduleDayOnce) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);  // nothing outstanding: new material
  ASSERT_EQ(core->ElementNo, item);
  ASSERT_EQ(core->ElementMode, emQuestion);
  core->ShowAnswerClick();
  core->GradeClick(4);
  core->StopButtonClick();
  ASSERT_EQ(Record(item).Status, ElementStatus::Memorized);
  AdvanceDays(Record(item).Interval);
  core->StartLearning(lsOutstanding);
  ASSERT_EQ(core->ElementNo, item);
  core->ShowAnswerClick();
  core->GradeClick(4);
  const std::string path = ResolveCaseInsensitive(db.CollectionFile("\\info\\repetitions.dat"));
  StatCalls().Arm("repetitions.dat");
  core->StopButtonClick();
  StatCalls().Disarm();
  const TElementInfo r = Record(item);
  EXPECT_EQ(r.Repetitions, 2);
  EXPECT_LE(StatCalls().handleCount + StatCalls().count, 1);
  const std::vector<std::int32_t> days = FileValues(path);
  ASSERT_GE(days.size(), std::size_t(item));
  EXPECT_EQ(days[std::size_t(item) - 1], r.LastRepetition + r.Interval);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Reviews in a row ask the system nothing about the files they write: sizes and positions are kept while
// the collection is open under its lock (a file changed behind the program's back is found at the opening).
TEST_F(ReviewFiles, ReviewsInARowLookAtNoFileTheyWrite) {
  std::vector<std::int32_t> items;
  for (int i = 0; i < 12; ++i) items.push_back(AddItem("Q" + std::to_string(i), "A" + std::to_string(i)));
  // Each item memorized and due again on one later day.
  core->StartLearning(lsOutstanding);
  for (std::size_t i = 0; i < items.size() && core->ElementNo != 0; ++i) {
    core->ShowAnswerClick();
    core->GradeClick(4);
    core->NextRepetitionClick();
  }
  core->StopButtonClick();
  sink.Clear();
  AdvanceDays(60);
  core->StartLearning(lsOutstanding);
  ASSERT_NE(core->ElementNo, 0);
  // The first review of the day opens what it writes.
  core->ShowAnswerClick();
  core->GradeClick(4);
  core->NextRepetitionClick();
  auto repetitions = [&] {
    std::int32_t sum = 0;
    for (const std::int32_t item : items) sum += Record(item).Repetitions;
    return sum;
  };
  const std::int32_t before = repetitions();
  // Each file is watched over one review of its own.
  struct Case {
    const char* file;
    bool handles;  // looks through a kept handle count too
  };
  const std::vector<Case> cases = {
      {".Kno", true},          {"kr8opt.dat", true},      {"OutstandingTopics.sub", true}, {"/History/", true},
      {"repetitions.dat", true}, {"/registry/text.", true}, {"collection.ini", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_NE(core->ElementNo, 0);
    // Reviews come seconds apart: past the settings' interval for outside changes.
    clock.ticks += 1500;
    StatCalls().Arm(c.file);
    core->ShowAnswerClick();
    core->GradeClick(4);
    core->NextRepetitionClick();
    // What the statistics window shows after each repetition.
    ComputeTodaysMeasuredFI(db, false);
    StatCalls().Disarm();
    EXPECT_EQ(StatCalls().count, 0) << "by path";
    if (c.handles) { EXPECT_EQ(StatCalls().handleCount, 0) << "by handle"; }
  }
  core->StopButtonClick();
  EXPECT_GE(repetitions() - before, std::int32_t(cases.size()));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

}  // namespace
