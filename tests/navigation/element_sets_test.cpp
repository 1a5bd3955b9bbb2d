// Element sets collected by kind, random picks, rescheduling over a period, and filters kept by name.
#include <QDir>
#include <QFile>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "collection/database.h"
#include "navigation/browser_operations.h"
#include "navigation/contents_fixture.h"
#include "navigation/element_filter.h"
#include "navigation/element_sets.h"
#include "foundation/progress_box.h"
#include "support/write_trap.h"

namespace {

// Works on the collection of ContentsTest and turns queues into vectors, so that a test can
// compare a whole set at once, its order and repeats included.
class ElementSetsTest : public ContentsTest {
 protected:
  // FillOut does the collecting by the kind given to the constructor. The parameters matter to
  // kinds that need a range or a file; the others are called with the defaults.
  std::vector<std::int32_t> Collect(std::uint8_t kind, TBrowserParameters p = {}) {
    TItems items(kind);
    items.FillOut(p);
    return Values(items.Elements);
  }
  static std::vector<std::int32_t> Values(const TQueue& q) {
    std::vector<std::int32_t> v;
    // Queue positions run from 1 to Count, not from 0.
    for (std::int32_t i = 1; i <= q.Count(); ++i) v.push_back(q.Get(i));
    return v;
  }
  // Reads the whole record, changes one field and writes it back, so the element's other data stay
  // as they were.
  void SetStatus(std::int32_t e, ElementStatus s) {
    TElementInfo r;
    db.ReadElementInfo(e, r);
    r.Status = s;
    db.WriteElementInfo(e, r);
  }
  // Writes the values in the order given, repeats included, and returns the full path for use as
  // SubsetFile.
  std::string Subset(const std::string& name, const std::vector<std::int32_t>& values) {
    const std::string path = dir.File(name);
    TQueue q;
    for (std::int32_t v : values) q.Add(v, true);
    q.SaveToFile(path);
    return path;
  }
};

TEST_F(ElementSetsTest, KindsCollectTheirElementsAndSkipTheDeleted) {
  const std::int32_t topic = Add(1, "Topic");
  const std::int32_t item = Add(1, "Item", ElementType::Item);
  const std::int32_t task = Add(1, "Task", ElementType::Task);
  const std::int32_t gone = Add(1, "Gone", ElementType::Item);
  const std::int32_t dismissed = Add(1, "Dismissed", ElementType::Item);
  SetStatus(dismissed, ElementStatus::Dismissed);
  // Deleted only after a later element was added, so its number lies in the middle of the range
  // tested below and has to be skipped there.
  ASSERT_TRUE(db.DeleteElementNode(gone));

  const std::vector<std::int32_t> all = Collect(ikAll);
  // These sets are checked by counting single elements, because the collection may hold others
  // besides those made here. Items and tasks are compared whole.
  EXPECT_EQ(std::count(all.begin(), all.end(), gone), 0);
  EXPECT_EQ(std::count(all.begin(), all.end(), item), 1);
  EXPECT_EQ(Collect(ikItems), (std::vector<std::int32_t>{item, dismissed}));
  EXPECT_EQ(Collect(ikTasks), (std::vector<std::int32_t>{task}));
  const std::vector<std::int32_t> gone2 = Collect(ikDismissed), topics = Collect(ikTopics);
  EXPECT_EQ(std::count(gone2.begin(), gone2.end(), dismissed), 1);
  EXPECT_EQ(std::count(gone2.begin(), gone2.end(), gone), 0);
  EXPECT_EQ(std::count(topics.begin(), topics.end(), topic), 1);
  // For these kinds FillOut has nothing of its own to collect, and the set stays empty.
  for (int childOnly : {7, 8, 9, 11, 20, 40})
    EXPECT_TRUE(Collect(std::uint8_t(childOnly)).empty()) << childOnly;

  TBrowserParameters range;
  range.FirstElement = item;
  range.LastElement = dismissed + 50;  // beyond the collection counts as nothing
  // The topic lies before the first element of the range, the deleted item inside it, and the end
  // reaches past the last element; only three remain.
  EXPECT_EQ(Collect(ikRange, range), (std::vector<std::int32_t>{item, task, dismissed}));
}

TEST_F(ElementSetsTest, SubsetFileKindReadsTheFileAndRefusesAnEmptyName) {
  TBrowserParameters p;
  p.SubsetFile = Subset("a.sub", {5, 3, 5});
  EXPECT_EQ(Collect(ikSubset, p), (std::vector<std::int32_t>{5, 3, 5}));
  // A missing file gives an empty set without a word, while an empty name is an error that is
  // reported. The check for silence must therefore come before the name is cleared.
  p.SubsetFile = dir.File("missing.sub");
  EXPECT_TRUE(Collect(ikSubset, p).empty());
  EXPECT_TRUE(sink.Texts().empty());
  p.SubsetFile.clear();
  EXPECT_TRUE(Collect(ikSubset, p).empty());
  EXPECT_NE(sink.Last().find("SubsetFile='' empty in FillOutFromFile"), std::string::npos);
}

TEST_F(ElementSetsTest, RandomPicksNeverReturnDeletedOrExcludedElements) {
  const std::int32_t a = Add(1, "A");
  const std::int32_t b = Add(1, "B");
  ASSERT_TRUE(db.DeleteElementNode(b));
  TItems items(ikSubset);
  items.Elements.Add(b, true);
  // Position 0 means that nothing could be picked, since real positions start at 1.
  EXPECT_EQ(items.RandomPosition(0), 0) << "only a deleted element";
  items.Elements.Clear(true);
  items.Elements.Add(a, true);
  EXPECT_EQ(items.RandomPosition(1), 0) << "the one live position is excluded";
  // The second argument takes the picked element out of the set, which is why the count is 0
  // afterwards.
  EXPECT_EQ(items.RandomElement(0, true), a);
  EXPECT_EQ(items.Count(), 0);
}

TEST_F(ElementSetsTest, ElementsPerDaySpreadsTheSetOverThePeriod) {
  // The share per day is rounded up: 10 over 3 days is 3.33, so 4. Rounding down would leave an
  // element over after the last day.
  EXPECT_EQ(ElementsPerDay(10, 3), 4);  // 4, 4 and 2
  EXPECT_EQ(ElementsPerDay(2, 5), 1);   // the first two days
  EXPECT_EQ(ElementsPerDay(0, 5), 0);
}

TEST_F(ElementSetsTest, RescheduleMovesTheSetOverTheDaysAfterAsking) {
  std::vector<std::int32_t> items;
  for (int i = 0; i < 10; ++i) {
    const std::int32_t e = Add(1, "Item " + std::to_string(i), ElementType::Item);
    TElementInfo r;
    db.ReadElementInfo(e, r);
    r.Status = ElementStatus::Memorized;
    // With an interval of 10 each item was due at today - 10, so every day counted below is one
    // that Reschedule has set.
    r.LastRepetition = std::int16_t(db.Today() - 20);
    r.Interval = 10;
    db.WriteElementInfo(e, r);
    // The status was written straight into the record, so the item is taken out of the pending
    // queue by hand to match.
    db.PendingQueue->Remove(e);
    items.push_back(e);
  }
  TItems set(ikSubset);
  for (std::int32_t e : items) set.Elements.Add(e, true);
  const std::int32_t today = db.Today();
  // The answer has to be waiting before the call that asks: 6 accepts and 7, further down,
  // declines.
  sink.Answer(6);
  EXPECT_TRUE(set.Reschedule(today - 5, today, today + 1, today + 3));
  std::vector<int> perDay(3);
  for (std::int32_t e : items) {
    TElementInfo r;
    db.ReadElementInfo(e, r);
    // Turns the due day into an index into the new period: today + 1 gives 0 and today + 3 gives
    // 2.
    const int day = r.LastRepetition + r.Interval - today - 1;
    // These must be ASSERTs, because the value is used as an index right after them.
    ASSERT_GE(day, 0);
    ASSERT_LT(day, 3);
    ++perDay[std::size_t(day)];
  }
  EXPECT_EQ(perDay, (std::vector<int>{4, 4, 2}));

  // Declined, nothing moves; an empty period from or to is refused.
  sink.Answer(7);
  EXPECT_FALSE(set.Reschedule(today, today, today + 5, today + 5));
  // A period counts both its ends, so one that ends the day before it starts has zero days. This
  // call tests the period moved from, the last one the period moved to.
  EXPECT_FALSE(set.Reschedule(today, today - 1, today, today));
  EXPECT_NE(sink.Last().find("Cannot reschedule from the period of zero days"), std::string::npos);
  EXPECT_FALSE(set.Reschedule(today, today, today, today - 1));
}

TEST_F(ElementSetsTest, FiltersAreWrittenAndReadBackByName) {
  TElementFilterRecord f;
  f.PriorityMin = 12.5;
  f.AFMax = 3.456;
  f.UseAF = true;
  f.Types = 0b100;
  WriteFilter(f, "Hard tasks");
  // A fresh record holds the defaults, so the values compared below can only have come from the
  // file.
  TElementFilterRecord back;
  ReadFilter(back, "Hard tasks");
  EXPECT_DOUBLE_EQ(back.PriorityMin, 12.5);
  EXPECT_DOUBLE_EQ(back.AFMax, 3.456);
  EXPECT_TRUE(back.UseAF);
  EXPECT_EQ(back.Types, 0b100);
  const std::vector<std::string> names = FilterNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "Hard tasks"), names.end());
  EraseFilter("Hard tasks");
  const std::vector<std::string> after = FilterNames();
  EXPECT_EQ(std::find(after.begin(), after.end(), "Hard tasks"), after.end());
}

// A key missing from the section leaves its field exactly as it was: an ordinal or factor of finer
// precision than the file keeps is not rounded through the default.
TEST_F(ElementSetsTest, MissingKeysLeaveTheirFieldsAsTheyWere) {
  { std::ofstream(db.CollectionFile("\\filter.ini")) << "[Sparse]\nRepMax=7\nUFMin=2500\n"; }
  // The file keeps factors in thousandths, as UFMin=2500 for 2.5 shows. Had 3.14159 been passed
  // through that form as a default, it would come back as 3.142; the values here are chosen to
  // show such a loss.
  TElementFilterRecord f;
  f.OrdMin = 2.7;
  f.OrdMax = 12345.6;
  f.AFMax = 3.14159;
  f.AFMin = 1.23456;
  f.UFMax = 7.0005;
  ReadFilter(f, "Sparse");
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(f.RepMax, 7);
  EXPECT_DOUBLE_EQ(f.UFMin, 2.5);
  // Compared exactly, not within a tolerance, since a field without a key must not be touched at
  // all.
  EXPECT_EQ(f.OrdMin, 2.7);
  EXPECT_EQ(f.OrdMax, 12345.6);
  EXPECT_EQ(f.AFMax, 3.14159);
  EXPECT_EQ(f.AFMin, 1.23456);
  EXPECT_EQ(f.UFMax, 7.0005);
}

TEST_F(ElementSetsTest, UnselectBySubsetClearsOrKeepsTheRowsInTheFile) {
  TItems items(ikSubset);
  for (std::int32_t e : {3, 5, 7}) items.Elements.Add(e, true);
  TQueue file;
  file.Add(5, true);
  TRowMarks marks{'+', '+', '-'};
  // Mode 2 keeps only rows whose element is in the file: 3 loses its mark, 5 keeps it, and 7 was
  // not selected to begin with.
  UnselectBySubset(items, marks, file, 2);
  EXPECT_EQ(marks, (TRowMarks{'-', '+', '-'}));
  marks = {'+', '+', '.'};
  // Mode 1 is the opposite: 5 is in the file and loses its mark, 3 keeps it, and the third row's
  // '.' is left alone.
  UnselectBySubset(items, marks, file, 1);
  EXPECT_EQ(marks, (TRowMarks{'+', '-', '.'}));
}

// The file is read in a progress box "Subset operation" that Esc stops: the records taken before the
// stop count, and in mode 2 the rows not reached lose their selection.
class TSubsetOperationView : public IProgressView {
 public:
  // The view is created through the factory and the test never holds it, so what it records must
  // be static. Nothing here sets the values back.
  static inline std::vector<std::string> captions;
  static inline int polls = 0;
  void ShowBox(const std::string& caption) override { captions.push_back(caption); }
  void Refresh(const TProgressBox&) override {}
  // Lets the first poll pass and cancels at the second, so the work stops partway and not at its
  // start.
  bool PollCancel() override { return ++polls >= 2; }
  void HideBox() override {}
  static std::unique_ptr<IProgressView> Make() { return std::make_unique<TSubsetOperationView>(); }
};

// The loose (semi-leech) test adds a lapse: on a record with 255 lapses that is a range error, reported
// (the result is what it was when the test stopped), never a count wrapped back to 0.
TEST_F(ElementSetsTest, LooseFilterTestOfTheLastLapseCountIsARangeError) {
  TElementFilterRecord f;
  // Only the lapse range is in use and all type and status bits are set, so nothing but the lapses
  // can decide.
  f.UseLap = true;
  f.LapMin = 0, f.LapMax = 10;
  f.Types = 0xFF, f.Statuses = 0xFF;
  TElementInfo r;
  r.Type = ElementType::Item;
  r.Lapses = 255;
  sink.Clear();
  // One lapse more than 255 is 256, which the field cannot hold. A count wrapped to 0 would lie
  // within 0 to 10 and also give true, so the result alone proves little; the message checked next
  // tells the two apart.
  EXPECT_TRUE(ElementMatchesFilter(1, r, f, true));
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0].rfind("Cannot qualify filtered item", 0), 0u) << sink.Texts()[0];
}

TEST_F(ElementSetsTest, UnselectBySubsetRunsInAProgressBoxThatEscStops) {
  TItems items(ikSubset);
  TQueue file;
  for (std::int32_t e = 1; e <= 300; ++e) {
    items.Elements.Add(e, true);
    file.Add(e, true);
  }
  TRowMarks marks(300, '+');
  SetProgressViewFactory(&TSubsetOperationView::Make);
  UnselectBySubset(items, marks, file, 2);
  // Taken back before the checks, so that later tests do not run with a view that cancels.
  SetProgressViewFactory(nullptr);
  EXPECT_EQ(TSubsetOperationView::captions, std::vector<std::string>{"Subset operation"});
  // Stopped at record 200: records 1..199 were taken.
  EXPECT_EQ(std::count(marks.begin(), marks.end(), '+'), 199);
  EXPECT_EQ(marks[198], '+');
  EXPECT_EQ(marks[199], '-');
}

TEST_F(ElementSetsTest, SavedSelectionOfNoRowsIsAnEmptyFile) {
  TItems items(ikSubset);
  items.Elements.Add(3, true);
  const std::string path = dir.File("none.sub");
  // Saving nothing still succeeds and still makes the file.
  ASSERT_TRUE(SaveSelectedRows(items, TRowMarks{'-'}, path));
  QFile file(QString::fromStdString(path));
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(file.size(), 0);
}

// A selection saved over a file is put in place whole: killed at any of its writes, the file that
// stood under the name is left as it was.
TEST_F(ElementSetsTest, ASelectionSavedOverAFileAndKilledMidWayLeavesTheOldFile) {
  TItems items(ikSubset);
  for (std::int32_t e = 1; e <= 3; ++e) items.Elements.Add(e, true);
  // A folder of its own, so that the trap is concerned with this save and no other file.
  const std::string folder = dir.File("sets");
  QDir().mkpath(QString::fromStdString(folder));
  const std::string path = folder + "/chosen.sub";
  const auto contents = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string old = "the old subset file";
  std::ofstream(path, std::ios::binary) << old;
  std::vector<std::string> seen;
  WriteTrap().Arm(0, 0, folder);
  // Before each write the file is read again under its final name. If it holds the old text every
  // time, the new contents are being written elsewhere and take the name only at the end.
  WriteTrap().beforeWrite = [&](long) { seen.push_back(contents()); };
  const bool saved = SaveSelectedRows(items, TRowMarks(3, '+'), path);
  // The callback refers to locals of this test and must not be called after it.
  WriteTrap().Disarm();
  ASSERT_TRUE(saved);
  // Without a single recorded write the loop below would pass without checking anything.
  ASSERT_FALSE(seen.empty());
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], old) << "killed before write " << k + 1;
  // Each element takes four bytes, lowest first, so elements 1, 2 and 3 make 12. The length is
  // given because the text contains zero bytes.
  EXPECT_EQ(contents(), std::string("\x1\0\0\0\x2\0\0\0\x3\0\0\0", 12));
}

}  // namespace
