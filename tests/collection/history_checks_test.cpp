// Checks of repetition histories: corrections, succession scores, write-back, inspection, reconciling.
#include "foundation/file_copy.h"
#include "history_test_support.h"

namespace {

using TShape = std::vector<std::pair<int, int>>;

// Runs each case as a history of element 2, listed oldest first and corrected in place. The
// history, the changed flag and the messages are checked separately because they don't go
// together: merging duplicates or sorting sets the flag without a word, while a non-item's grade 4
// becomes 6 with a warning and the flag left false.
TEST_F(HistoryTest, CorrectionCases) {
  struct Case {
    const char* name;
    TElementHistory input;
    bool nonItem;
    // Repetition number and day of each record expected to remain, in order.
    TShape shape;
    std::vector<int> grades;
    bool changed;
    std::string message;  // exact text of the one message, empty for none
  };
  // Rec takes element, repetition, lapses, day, interval, grade and, where given, the position of
  // the next older record. Day 10 is 2024-03-19, so the zero interval before day 15 (2024-03-24)
  // becomes 15 - 10 = 5. Of two records for one repetition and day, the first keeps its grade
  // unless that is 6 or -1 and the second has a real one.
  const Case cases[] = {
      {"backward rescheduled", {Rec(2, 1, 0, 10, 0, 4), Rec(2, 1, 0, 11, 0, 4)}, false, {{1, 10}}, {4}, true,
       "Ignoring record of backwardly rescheduled repetition\r\nFrom 2024-03-20 to 2024-03-19\r\nElement #2"},
      {"duplicate, current ungraded", {Rec(2, 2, 0, 20, 10, 6), Rec(2, 2, 0, 20, 10, 4)}, false, {{2, 20}}, {4}, true, ""},
      {"duplicate, current automatic", {Rec(2, 2, 0, 20, 10, -1), Rec(2, 2, 0, 20, 10, 5)}, false, {{2, 20}}, {5}, true, ""},
      {"duplicate, both graded", {Rec(2, 2, 0, 20, 10, 4), Rec(2, 2, 0, 20, 10, 5)}, false, {{2, 20}}, {4}, true, ""},
      {"zero interval", {Rec(2, 1, 0, 10, 0, 4), Rec(2, 2, 0, 15, 0, 4)}, false, {{1, 10}, {2, 15}}, {4, 4}, true,
       "Interval changed from zero to 5\r\nRepetition date=2024-03-24"},
      {"out of order", {Rec(2, 1, 0, 10, 0, 4), Rec(2, 3, 0, 40, 20, 4), Rec(2, 2, 0, 20, 10, 4)}, false,
       {{1, 10}, {2, 20}, {3, 40}}, {4, 4, 4}, true, ""},
      {"other element", {Rec(2, 1, 0, 10, 0, 4), Rec(5, 2, 0, 20, 10, 4)}, false, {{1, 10}}, {4}, true,
       "Wrong element in repetition history\r\nFound: Element #5\r\nExpected: Element #2"},
      {"non-item grade", {Rec(2, 1, 0, 10, 0, 4)}, true, {{1, 10}}, {6}, false,
       "Warning! Non-item repetition with the grade 4\r\nElement #2"},
      {"in order", {Rec(2, 1, 0, 10, 0, 4), Rec(2, 2, 0, 20, 10, 3)}, false, {{1, 10}, {2, 20}}, {4, 3}, false, ""},
  };
  for (const auto& c : cases) {
    sink.Clear();
    // RepetitionHistory() outlives a round of the loop, so the value is set again for each case.
    RepetitionHistory().NextRepetition = 4;
    // The correction edits the history it is given, so it works on a copy of the const case.
    TElementHistory h = c.input;
    bool changed = false;
    CorrectElementHistory(db, h, 2, c.nonItem, changed);
    EXPECT_EQ(Shape(h), c.shape) << c.name;
    std::vector<int> grades;
    for (const auto& r : h) grades.push_back(r.Grade);
    EXPECT_EQ(grades, c.grades) << c.name;
    EXPECT_EQ(changed, c.changed) << c.name;
    if (c.message.empty())
      EXPECT_TRUE(sink.shown.empty()) << c.name << ": " << sink.Last();
    else
      EXPECT_EQ(sink.Texts(), std::vector<std::string>{c.message}) << c.name;
  }
}

// The gap between the two days is itself 0, so putting it in place of the zero interval changes
// nothing. The correction must accept this and finish, not count it as an error again on every
// pass.
TEST_F(HistoryTest, TwoRecordsOfOneDayWithoutIntervalSettle) {
  RepetitionHistory().NextRepetition = 3;
  TElementHistory h{Rec(2, 1, 0, 10, 0, 4), Rec(2, 2, 0, 10, 0, 4)};
  bool changed = false;
  CorrectElementHistory(db, h, 2, false, changed);
  EXPECT_FALSE(SinkHas("Circular repetition history validation!"));
  EXPECT_EQ(Shape(h), (TShape{{1, 10}, {2, 10}}));
  EXPECT_FALSE(changed);
}

// A null predecessor means the record is judged as the start of a chain. In the reversed pair at
// the end the weighted parts add up to 4.95, and 4.95 / 16 gives about 0.31.
TEST_F(HistoryTest, SuccessionScores) {
  // As the start of a chain only a record of no repetitions is fully plausible.
  const THistoryRecord none = Rec(2, 0, 0, 1, 0, 4);
  EXPECT_EQ(SuccessionScore(db, &none, nullptr, 2), 1.0);
  const THistoryRecord first = Rec(2, 1, 0, 10, 0, 4);
  const THistoryRecord lapse = Rec(2, 3, 1, 10, 0, 4);
  EXPECT_EQ(SuccessionScore(db, &first, nullptr, 2), 0.5);
  EXPECT_EQ(SuccessionScore(db, &lapse, nullptr, 2), 0.5);
  const THistoryRecord second = Rec(2, 2, 0, 20, 10, 4);
  // Everything fits here: repetition 2 follows 1, and day 20 is day 10 plus the interval of 10.
  EXPECT_DOUBLE_EQ(SuccessionScore(db, &second, &first, 2), 1.0);
  // Backwards: T 0, I 0.5 (a first repetition), R 0.65, F 0.7.
  EXPECT_DOUBLE_EQ(SuccessionScore(db, &first, &second, 2), (0.5 * 2 + 0.65 * 5 + 0.7 * 1) / 16);
}

// Gives element 2 a history with two faults at once, a wrong order and a duplicate. Positions in
// the file count from 1, with 0 ending a chain, so position 4 is HistoryFile()[3].
class HistoryWriteBackTest : public HistoryTest {
protected:
  void SetUp() override {
    HistoryTest::SetUp();
    // Element 2: chain 4 -> 3 -> 2 -> 1 with repetition 3 before 2 and repetition 2 twice.
    WriteHistoryFile({Rec(2, 1, 0, 10, 0, 4), Rec(2, 3, 0, 40, 20, 4, 1), Rec(2, 2, 0, 20, 10, 4, 2),
                      Rec(2, 2, 0, 20, 10, 6, 3)});
    // RepHist holds the position of the newest record, where reading the chain starts.
    ChangeElement(2, [](TElementInfo& e) { e.RepHist = 4; });
  }
};

TEST_F(HistoryWriteBackTest, ADamagedHistoryIsCorrectedAndWrittenBack) {
  TElementHistory h;
  std::int32_t link = 0;
  UpdateErroneousHistory(db, 2, false, h, link);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Updating erroneous repetition history\r\n   Element #2"});
  EXPECT_EQ(Shape(h), (TShape{{1, 10}, {2, 20}, {3, 40}}));
  // Three records remain of four. The newest is still found at position 4, and position 1 is the
  // one given up.
  EXPECT_EQ(link, 4);
  TElementHistory back;
  // Read again from the file, since h alone would not show that the correction was stored.
  ReadElementHistory(db, 2, back);
  EXPECT_EQ(Shape(back), Shape(h));
  EXPECT_EQ(HistoryFile()[0].Element, 0u);  // the fourth old position left the chain
  // A second pass finds nothing to do.
  sink.Clear();
  UpdateErroneousHistory(db, 2, false, h, link);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(HistoryWriteBackTest, DuringARepairErrorsAreOnlyReported) {
  const auto before = FileBytes(Info("RepetitionHist.dat"));
  RepairInProgress = true;
  TElementHistory h;
  std::int32_t link = 0;
  UpdateErroneousHistory(db, 2, false, h, link);
  // The flag is global and would change how later tests behave, so it is reset before anything is
  // checked.
  RepairInProgress = false;
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Errors found in repetition history\r\n   Element #2"});
  EXPECT_EQ(FileBytes(Info("RepetitionHist.dat")), before);
}

TEST_F(HistoryWriteBackTest, AHistoryOfNothingButStrangersIsCleared) {
  ChangeElement(3, [](TElementInfo& e) { e.RepHist = 1; });  // a record of element 2
  TElementHistory h;
  // Starts at -1 so that the 0 expected below must have been set by the call.
  std::int32_t link = -1;
  UpdateErroneousHistory(db, 3, false, h, link);
  EXPECT_TRUE(h.empty());
  EXPECT_EQ(link, 0);
  // The element loses its link, but the record it pointed to must not be cleared, as it belongs to
  // another element's chain.
  EXPECT_EQ(Element(3).RepHist, 0);
  EXPECT_EQ(HistoryFile()[0].Element, 2u);  // element 2's record survives
}

TEST_F(HistoryTest, InspectionAndPriorityCategories) {
  WriteHistoryFile({Rec(2, 1, 0, 10, 0, 4), Rec(2, 2, 0, 20, 10, 2, 1), Rec(2, 3, 0, 40, 20, 5, 2), Rec(3, 1, 0, 5, 0, 4)});
  // The last argument matches the position of each element's newest record in the file above: 3
  // and 4.
  Memorize(2, 3, 0, 40, 3);
  Memorize(3, 2, 0, 30, 4);
  int graded = 0, second = 0, last = 0;
  // From day 15 on, element 2 has two graded repetitions, day 20 with grade 2 and day 40 with
  // grade 5, hence the half.
  EXPECT_EQ(InspectElementHistory(db, 2, graded, second, 15, last), 0.5);
  EXPECT_EQ(graded, 2);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(last, 1);
  // Day 50 is past the last repetition, so no grades count and the result is 0.0.
  EXPECT_EQ(InspectElementHistory(db, 2, graded, second, 50, last), 0.0);
  EXPECT_EQ(graded, 0);

  // A leftover value in a category no element here falls into, to show that the computation resets
  // old figures.
  db.Header.PriorityFI[5] = TPriorityFI{7, 7};
  ComputePriorityCategoryFI(db, 15);
  EXPECT_EQ(db.Header.PriorityFI[0].Count, 1);  // element 3 graded only before day 15
  // The 0.5 found for element 2 above, held as a percentage.
  EXPECT_EQ(db.Header.PriorityFI[0].Sum, 50);
  EXPECT_EQ(db.Header.PriorityFI[5], TPriorityFI{});
}

TEST(HistoryReconcile, LastRepetitionOfAnImportedElement) {
  // The gap newDay - oldDay is shared by n - k intervals: 3 - 2 = 1 takes all 30 days, 4 - 2 = 2
  // splits them.
  struct Case {
    std::int32_t oldDay, newDay;
    int k, n;
    std::int32_t interval;
    bool ok;
    std::int32_t result, intervalAfter;
  } cases[] = {
      {100, 130, 2, 3, 20, true, 30, 20},   // one repetition since: the whole gap
      {100, 130, 2, 4, 20, true, 2, 20},    // first of two intervals from the approximated sequence
      {100, 130, 2, 3, 500, true, 30, 120}, // interval limited to 4 x the gap
  };
  for (const auto& c : cases) {
    // The interval is both input and output: 500 comes back as 4 x 30 = 120, while 20 is under the
    // limit and stays.
    std::int32_t interval = c.interval, result = -1;
    double first = 0, factor = 0;
    EXPECT_EQ(ReconcileLastRepetition(c.oldDay, c.newDay, c.k, interval, result, first, factor, 0, 0, c.n), c.ok);
    EXPECT_EQ(result, c.result) << c.n;
    EXPECT_EQ(interval, c.intervalAfter);
  }
  double first = 0, factor = 0;
  // A single interval takes the whole length of 20, and the factor is 1.5 though there is no
  // second interval to derive it from.
  ApproximateIntervalSequence(20, 1, first, factor);
  EXPECT_EQ(first, 20);
  EXPECT_EQ(factor, 1.5);
}

TEST(HistoryReconcile, NoDaysBetweenFailsWithItsMessage) {
  ScriptedSink sink;
  // A gap of -10 days and one of 0 fail alike, with the same message.
  for (std::int32_t newDay : {90, 100}) {
    // Without this the second round could pass on the message left by the first.
    sink.Clear();
    std::int32_t interval = 20, result = -1;
    double first = 0, factor = 0;
    EXPECT_FALSE(ReconcileLastRepetition(100, newDay, 2, interval, result, first, factor, 0, 0, 3));
    EXPECT_EQ(sink.Last(), "New last repetitions is the same as old last repetition");
  }
}

}  // namespace
