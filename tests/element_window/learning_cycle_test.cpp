// The learning road of the element window against a real collection: new material, the grade
// preview, the commit, the final drill, outstanding repetitions on a later day, cancelling a grade.
#include <algorithm>

#include "element_window_fixture.h"
#include "foundation/access_level.h"
#include "foundation/system_info.h"

namespace {

// The tests press the learning buttons of a TElWindCore as a user would, then compare its modes,
// sequence and grade with the page on the view and with the records and queues of the collection.
// A grade click only prepares a repetition and its preview. The record changes when
// NextRepetitionClick or StopButtonClick follows, so checks placed between the two expect the old
// state. Most scenarios go from question to grade through AnswerAndGrade, while the cursor tests
// build their own core on a view that also stands in for the system's cursor.
bool Holds(const TQueue& q, std::int32_t e) { return q.Contains(e); }

class LearningCycleTest : public ElementWindowTest {
 protected:
  // Question -> answer -> grade on the shown item.
  void AnswerAndGrade(int grade) {
    // Checked before the first click because the helper fits only an item standing at its question
    // with an answer to show. An item without answer components opens on the grade page and would
    // fail here.
    EXPECT_EQ(view.Page(), PageShowAnswer);
    core->ShowAnswerClick();
    EXPECT_EQ(core->ElementMode, emAnswer);
    EXPECT_EQ(view.Page(), PageGrade);
    // The grade leaves the repetition uncommitted, so the caller decides how it ends: with
    // NextRepetitionClick, StopButtonClick or RepetitionCancelClick.
    core->GradeClick(grade);
    EXPECT_EQ(core->ElementMode, emNextRepetition);
    EXPECT_EQ(view.Page(), PageNextRepetition);
  }
};

// Pending elements come in the order they were added, so the road is good, failed, topic, and then
// failed once more in the drill. Adding or reordering elements changes what every later step
// expects.
TEST_F(LearningCycleTest, LearnsNewMaterialThenTheDrillThenEnds) {
  const std::int32_t good = AddElement(1, ElementType::Item);
  const std::int32_t failed = AddElement(1, ElementType::Item);
  const std::int32_t topic = AddElement(1, ElementType::Topic);
  const std::int16_t today = db.Today();

  core->StartLearning(lsOutstanding);
  // Nothing outstanding and few items memorized: new material without a question.
  EXPECT_EQ(core->LearningMode, lmStandard);
  EXPECT_EQ(core->LearningSequence, lsNew);
  EXPECT_EQ(core->ElementNo, good);
  EXPECT_EQ(core->ElementMode, emQuestion);
  EXPECT_EQ(core->Grade, NoGrade);
  EXPECT_TRUE(view.stopwatchRunning);

  AnswerAndGrade(4);
  ASSERT_FALSE(view.outcomes.empty());
  // Taken from the last outcome the view received, because the preview, the committed record and
  // the schedule must all agree with this one value.
  const int interval = view.outcomes.back().interval;
  EXPECT_GE(interval, 1);
  EXPECT_EQ(core->RepetitionData.NewInterval, interval);
  // The preview: one more memorized and new item, one less pending.
  EXPECT_EQ(db.LastRepetitionFigures.Counts[0], 1);
  EXPECT_EQ(db.LastRepetitionFigures.Counts[1], -1);
  EXPECT_EQ(db.LastRepetitionFigures.Counts[4], 1);
  EXPECT_EQ(Record(good).Status, ElementStatus::Pending);  // nothing committed yet

  // One click both commits the shown item and moves on, so the core already stands on the next
  // element when the record of the first is read.
  core->NextRepetitionClick();
  TElementInfo r = Record(good);
  EXPECT_EQ(r.Status, ElementStatus::Memorized);
  EXPECT_EQ(r.Repetitions, 1);
  EXPECT_EQ(r.Interval, interval);
  EXPECT_EQ(r.LastRepetition, today);
  EXPECT_FALSE(Holds(*db.PendingQueue, good));
  EXPECT_FALSE(Holds(*db.DrillQueue, good));
  // The schedule holds the day of the next repetition, not the interval: an item learned on day
  // 100 with an interval of 5 is entered under 105.
  EXPECT_EQ(db.RepetitionSchedule->Get(good), today + interval);
  EXPECT_EQ(db.DayRepetitions, 1);
  EXPECT_EQ(db.DayMaxOutstanding, 1);
  EXPECT_EQ(db.LastRepetitionFigures.Counts[0], 0);  // preview cleared by the commit

  // The next new item, failed: committed and into the final drill.
  EXPECT_EQ(core->ElementNo, failed);
  AnswerAndGrade(1);
  // Index 5 previews the change in the drill queue. Grade 1 will add the item, so it shows 1 here;
  // the good grade in the drill further down shows -1.
  EXPECT_EQ(db.LastRepetitionFigures.Counts[5], 1);
  core->NextRepetitionClick();
  EXPECT_EQ(Record(failed).Status, ElementStatus::Memorized);
  EXPECT_TRUE(Holds(*db.DrillQueue, failed));
  // A failing grade counts as a lapse of the day even on the item's very first repetition.
  EXPECT_EQ(db.DayLapses, 1);

  // A topic opens on "Next Repetition" with grade 4 and is committed as a topic.
  EXPECT_EQ(core->ElementNo, topic);
  EXPECT_EQ(core->ElementMode, emNextRepetition);
  EXPECT_EQ(view.Page(), PageNextRepetition);
  EXPECT_EQ(core->Grade, 4);
  // The topic's outcome reaches the view without a grade click, and it must be marked as not
  // belonging to an item.
  EXPECT_FALSE(view.outcomes.back().item);
  core->NextRepetitionClick();
  EXPECT_EQ(Record(topic).Status, ElementStatus::Memorized);
  EXPECT_EQ(Record(topic).Repetitions, 1);

  // The final drill: the failed item again, nothing committed; a good grade takes it out.
  EXPECT_EQ(core->LearningSequence, lsDrill);
  EXPECT_EQ(core->ElementNo, failed);
  // A copy of the whole record, so that the comparison after the drill grade notices a change in
  // any compared field and not just in the interval.
  const TElementInfo beforeDrill = Record(failed);
  AnswerAndGrade(5);
  EXPECT_EQ(db.LastRepetitionFigures.Counts[5], -1);
  core->NextRepetitionClick();
  EXPECT_EQ(Record(failed), beforeDrill);
  EXPECT_FALSE(Holds(*db.DrillQueue, failed));

  // Nothing left: learning stops on the page "Display".
  EXPECT_EQ(core->LearningMode, lmNone);
  EXPECT_EQ(core->LearningSequence, lsNone);
  EXPECT_EQ(core->ElementMode, emDisplay);
  EXPECT_EQ(view.Page(), PageDisplay);
  EXPECT_EQ(sink.Last(), "Nothing more to learn");
}

// The grades 2, 3 and 4 mark the border. 2 fails the new item and sends it to the drill, 3 is
// still too low to leave it, and 4 is the lowest grade that takes it out.
TEST_F(LearningCycleTest, DrillKeepsAnItemUntilGradedFourOrMore) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);
  AnswerAndGrade(2);
  core->NextRepetitionClick();
  // The only new item is used up, so the sequence has moved on to the drill. The rest of the test
  // makes sense only there, hence the assertion.
  ASSERT_EQ(core->LearningSequence, lsDrill);
  const TElementInfo committed = Record(item);
  // Failed again in the drill: shown again, still uncommitted.
  AnswerAndGrade(3);
  core->NextRepetitionClick();
  EXPECT_EQ(core->ElementNo, item);
  EXPECT_EQ(core->ElementMode, emQuestion);
  EXPECT_TRUE(Holds(*db.DrillQueue, item));
  AnswerAndGrade(4);
  core->NextRepetitionClick();
  EXPECT_FALSE(Holds(*db.DrillQueue, item));
  EXPECT_EQ(Record(item), committed);
  EXPECT_EQ(core->LearningMode, lmNone);
}

// Grade 0 would normally send the item to the drill. With SkipDrill the preview shows no change at
// index 5, the item is still memorized, and learning ends at once because no drill follows.
TEST_F(LearningCycleTest, SkipDrillKeepsFailedItemsOutOfTheDrill) {
  CollectionSettings.SkipDrill = true;
  const std::int32_t item = AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);
  AnswerAndGrade(0);
  EXPECT_EQ(db.LastRepetitionFigures.Counts[5], 0);
  core->NextRepetitionClick();
  EXPECT_EQ(Record(item).Status, ElementStatus::Memorized);
  EXPECT_FALSE(Holds(*db.DrillQueue, item));
  EXPECT_EQ(core->LearningMode, lmNone);
}

// Two days are played through. On the first only one of two new items is learned; on the second
// that item is due and must come before the one still pending.
TEST_F(LearningCycleTest, OutstandingItemComesFirstOnItsDay) {
  const std::int32_t first = AddElement(1, ElementType::Item);
  const std::int32_t fresh = AddElement(1, ElementType::Item);
  core->StartLearning(lsNew);
  AnswerAndGrade(5);
  core->StopButtonClick();  // commit and stop: the drill is empty, learning ends
  EXPECT_EQ(core->LearningMode, lmNone);
  EXPECT_EQ(core->ElementMode, emDisplay);
  ASSERT_EQ(Record(first).Status, ElementStatus::Memorized);
  EXPECT_TRUE(Holds(*db.PendingQueue, fresh));

  // Moving on by exactly the committed interval lands on the day the item is due, which brings it
  // into the outstanding queue.
  AdvanceDays(Record(first).Interval);
  ASSERT_TRUE(Holds(*db.OutstandingQueue, first));
  core->StartLearning(lsOutstanding);
  EXPECT_EQ(core->LearningSequence, lsOutstanding);
  EXPECT_EQ(core->ElementNo, first);
  AnswerAndGrade(4);
  EXPECT_EQ(db.LastRepetitionFigures.Counts[2], -1);  // one outstanding item less
  core->NextRepetitionClick();
  EXPECT_EQ(Record(first).Repetitions, 2);
  EXPECT_EQ(Record(first).LastRepetition, db.Today());
  EXPECT_FALSE(Holds(*db.OutstandingQueue, first));
  // Then new material.
  EXPECT_EQ(core->LearningSequence, lsNew);
  EXPECT_EQ(core->ElementNo, fresh);
}

// Grade 1 is given and taken back, then 5 is given and committed. Only the second may leave a
// trace: had the first survived, the item would be in the drill.
TEST_F(LearningCycleTest, CancelledGradeReturnsToTheGradePageWithoutCommitting) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);
  AnswerAndGrade(1);
  core->RepetitionCancelClick();
  EXPECT_EQ(core->ElementMode, emResumedAnswer);
  EXPECT_EQ(view.Page(), PageGrade);
  // The grade had raised this figure to 1, and cancelling must take the preview back as well as
  // the page.
  EXPECT_EQ(db.LastRepetitionFigures.Counts[0], 0);
  EXPECT_EQ(Record(item).Status, ElementStatus::Pending);
  core->GradeClick(5);
  core->NextRepetitionClick();
  EXPECT_EQ(Record(item).Status, ElementStatus::Memorized);
  EXPECT_FALSE(Holds(*db.DrillQueue, item));
}

// A topic opens directly on the page "Next Repetition", with no grade click to take back, so
// cancelling leaves learning altogether and the topic stays pending.
TEST_F(LearningCycleTest, CancelOfATopicRepetitionStopsLearning) {
  const std::int32_t topic = AddElement(1, ElementType::Topic);
  core->StartLearning(lsOutstanding);
  ASSERT_EQ(core->ElementNo, topic);
  core->RepetitionCancelClick();
  EXPECT_EQ(core->LearningMode, lmNone);
  EXPECT_EQ(core->ElementMode, emDisplay);
  EXPECT_EQ(Record(topic).Status, ElementStatus::Pending);
}

// One row for each page from which the user can step back: how many clicks lead there, and the
// state expected afterwards.
struct EscCase {
  const char* name;
  int stepsBefore;  // 0 question, 1 answer, 2 graded
  int mode;
  const char* page;
  int learningMode;
};

class EscTest : public LearningCycleTest, public ::testing::WithParamInterface<EscCase> {};

TEST_P(EscTest, StepsBackByPage) {
  const EscCase c = GetParam();
  AddElement(1, ElementType::Item);
  AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);
  // The steps add up: a value of 2 shows the answer and then grades, since a grade is accepted
  // only on the grade page.
  if (c.stepsBefore >= 1) core->ShowAnswerClick();
  if (c.stepsBefore >= 2) core->GradeClick(4);
  EXPECT_TRUE(core->StepBackInLearning());
  EXPECT_EQ(core->ElementMode, c.mode);
  EXPECT_EQ(view.Page(), c.page);
  EXPECT_EQ(core->LearningMode, c.learningMode);
}

// Only the grade page steps back within learning, from the answer to its question. From an
// unanswered question, and from an item already graded, the step leads out to the page "Display".
INSTANTIATE_TEST_SUITE_P(Pages, EscTest,
                         ::testing::Values(EscCase{"ShowAnswer", 0, emDisplay, PageDisplay, lmNone},
                                           EscCase{"Grade", 1, emResumedQuestion, PageShowAnswer, lmStandard},
                                           EscCase{"NextRepetition", 2, emDisplay, PageDisplay, lmNone}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LearningCycleTest, ItemWithoutAnswerComponentsOpensOnTheGradePage) {
  // Set before learning starts, because the page is chosen when the item is shown. The mode is
  // still emQuestion, yet the grade page is open, so the item can be graded without
  // ShowAnswerClick.
  view.hasAnswer = false;
  AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);
  EXPECT_EQ(core->ElementMode, emQuestion);
  EXPECT_EQ(view.Page(), PageGrade);
  core->GradeClick(3);
  EXPECT_EQ(core->ElementMode, emNextRepetition);
}

// The item still stands at its question on the page "Show Answer", so the click must change
// neither the grade nor the mode.
TEST_F(LearningCycleTest, GradeOutsideTheGradePageIsIgnored) {
  AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);
  core->GradeClick(4);
  EXPECT_EQ(core->ElementMode, emQuestion);
  EXPECT_EQ(core->Grade, NoGrade);
}

// The pending item is still found and shown, but no question is asked and the page is the same as
// outside learning.
TEST_F(LearningCycleTest, ReadOnlyAccessShowsElementsInDisplayModeOnly) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  SetAccessLevel(alReadOnly);
  core->StartLearning(lsOutstanding);
  EXPECT_EQ(core->ElementNo, item);
  EXPECT_EQ(core->ElementMode, emDisplay);
  EXPECT_EQ(view.Page(), PageDisplay);
}

TEST_F(LearningCycleTest, NothingToLearnReportsIt) {
  core->StartLearning(lsOutstanding);
  EXPECT_EQ(core->LearningMode, lmNone);
  EXPECT_EQ(sink.Last(), "Nothing more to learn");
}

// The cursor as the program sets it, and what it was while the shown element's pages were set up.
class TCursorView : public TRecordingView, public ISystemUi {
 public:
  // Keeps the latest state and counts the calls, so that a cursor switched on and off again can be
  // told from one that was never touched.
  void SetWaitCursor(bool wait) override {
    waiting = wait;
    ++changes;
  }
  // The base class goes on recording as usual. The cursor is sampled here because this call comes
  // while an element's pages are being set up, the moment at which the wait cursor must be on.
  void SetComponentStates(int mode) override {
    TRecordingView::SetComponentStates(mode);
    waitingAtStates.push_back(waiting);
  }
  bool waiting = false;
  int changes = 0;
  std::vector<bool> waitingAtStates;
};

struct NextRepetitionCursorCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything; the core and
  // the first item reach them as arguments.
  void (*begin)(TElWindCore& core, std::int32_t item);  // ends on the page "Next Repetition", or shows nothing
  int learningMode;                                        // after the move
};

class NextRepetitionCursorTest : public ElementWindowTest,
                                 public ::testing::WithParamInterface<NextRepetitionCursorCase> {
 protected:
  void SetUp() override {
    ElementWindowTest::SetUp();
    // The core made by the base class is destroyed before its successor is built. Assigning alone
    // would construct the new one first, and two cores would exist on the same collection for a
    // while.
    core.reset();
    core = std::make_unique<TElWindCore>(db, cursorView);
    SetSystemUi(&cursorView);
  }
  void TearDown() override {
    // The registered pointer refers to a member of this fixture, so it is withdrawn before that
    // member is destroyed.
    SetSystemUi(nullptr);
    ElementWindowTest::TearDown();
  }
  TCursorView cursorView;
};

// The next element is fetched and shown under the wait cursor; the arrow comes back however the move ends.
TEST_P(NextRepetitionCursorTest, TheNextRepetitionComesUnderTheWaitCursorAndTheArrowReturns) {
  const NextRepetitionCursorCase c = GetParam();
  const std::int32_t item = AddElement(1, ElementType::Item);
  AddElement(1, ElementType::Item);
  c.begin(*core, item);
  // The steps leading up to the move have set up pages and switched the cursor too. Dropping their
  // traces leaves only those of the move under test.
  cursorView.waitingAtStates.clear();
  cursorView.changes = 0;
  // A graded repetition is moved on by its button, which also commits it. The row without learning
  // never reaches that page and asks for the next repetition directly.
  if (core->ActivePage == PageNextRepetition)
    core->NextRepetitionClick();
  else
    core->GoToNextRepetition();
  // Stops the test if no page was set up, since back() on an empty vector is undefined.
  ASSERT_FALSE(cursorView.waitingAtStates.empty());
  EXPECT_TRUE(cursorView.waitingAtStates.back());
  // At least one call switches the wait cursor on and one switches it off; nested switching may
  // add more.
  EXPECT_GE(cursorView.changes, 2);
  EXPECT_FALSE(cursorView.waiting);
  EXPECT_EQ(core->LearningMode, c.learningMode);
}

// The test adds two items, and each row leaves a different amount of work: a second item, nothing
// at all, a single repetition outside standard learning, or no learning to begin with.
INSTANTIATE_TEST_SUITE_P(
    Moves, NextRepetitionCursorTest,
    ::testing::Values(
        NextRepetitionCursorCase{"ToTheNextItem",
                                 [](TElWindCore& core, std::int32_t) {
                                   core.StartLearning(lsOutstanding);
                                   core.ShowAnswerClick();
                                   core.GradeClick(5);
                                 },
                                 lmStandard},
        NextRepetitionCursorCase{"NothingMoreToLearn",
                                 [](TElWindCore& core, std::int32_t) {
                                   core.StartLearning(lsOutstanding);
                                   core.ShowAnswerClick();
                                   core.GradeClick(5);
                                   // Commits the first item and brings up the second, which is
                                   // then graded but left for the test to commit. Grade 5 keeps
                                   // both out of the drill, so nothing remains after that.
                                   core.NextRepetitionClick();
                                   core.ShowAnswerClick();
                                   core.GradeClick(5);
                                 },
                                 lmNone},
        NextRepetitionCursorCase{"EndOfAMidIntervalRepetition",
                                 [](TElWindCore& core, std::int32_t item) {
                                   // The mid-interval repetition works on the element being shown,
                                   // so the element has to be opened first.
                                   core.GoToElement(item);
                                   core.StartMidIntervalRepetition();
                                   core.ShowAnswerClick();
                                   core.GradeClick(4);
                                 },
                                 lmNone},
        NextRepetitionCursorCase{"WithoutLearning", [](TElWindCore& core, std::int32_t item) { core.GoToElement(item); },
                                 lmNone}),
    [](const auto& info) { return std::string(info.param.name); });

// A test repetition passes through the same pages as a real one, but the click that would
// otherwise commit leaves the item pending and ends the mode after this one element.
TEST_F(LearningCycleTest, TestRepetitionCommitsNothingAndEndsInDisplay) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  core->GoToElement(item);
  core->StartTestRepetition();
  EXPECT_EQ(core->LearningMode, lmTestRepetition);
  EXPECT_EQ(core->ElementMode, emQuestion);
  AnswerAndGrade(5);
  core->NextRepetitionClick();
  EXPECT_EQ(Record(item).Status, ElementStatus::Pending);
  EXPECT_EQ(core->LearningMode, lmNone);
  EXPECT_EQ(core->ElementMode, emDisplay);
}

}  // namespace

namespace {

// An open prompt holds back the move, not the commit. The first item is therefore already
// memorized while it is still on display.
TEST_F(LearningCycleTest, OpenVideoPromptHoldsTheNextRepetition) {
  const std::int32_t first = AddElement(1, ElementType::Item);
  AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);
  AnswerAndGrade(4);
  view.videoPrompt = true;
  core->NextRepetitionClick();
  EXPECT_EQ(Record(first).Status, ElementStatus::Memorized);  // the commit is not held
  EXPECT_EQ(core->ElementNo, first);
  EXPECT_EQ(view.analysisRefreshes, 1);
  view.videoPrompt = false;
  // The repetition was committed by the earlier click, so only the move is left to do once the
  // prompt is closed.
  core->GoToNextRepetition();
  EXPECT_NE(core->ElementNo, first);
  EXPECT_EQ(core->ElementMode, emQuestion);
}

}  // namespace

namespace {

TEST_F(LearningCycleTest, SecondNextRepetitionPressCommitsNothingMore) {
  const std::int32_t first = AddElement(1, ElementType::Item);
  const std::int32_t second = AddElement(1, ElementType::Item);
  // The largest 32-bit signed value: counting one more repetition would overflow, so the commit
  // below must leave it as it is.
  db.Header.TotalRepetitions = 2147483647;
  core->StartLearning(lsOutstanding);
  ASSERT_EQ(core->ElementNo, first);
  AnswerAndGrade(4);
  core->NextRepetitionClick();
  EXPECT_EQ(Record(first).Status, ElementStatus::Memorized);
  ASSERT_EQ(core->ElementNo, second);
  EXPECT_EQ(view.Page(), PageShowAnswer);
  // The press arrives again: the question of the second item stays, nothing is committed.
  core->NextRepetitionClick();
  EXPECT_EQ(core->ElementNo, second);
  EXPECT_EQ(view.Page(), PageShowAnswer);
  EXPECT_EQ(Record(second).Status, ElementStatus::Pending);
  EXPECT_EQ(Record(second).Repetitions, 0);
  // Still 1 after two presses, which shows that only the first of them counted as a repetition.
  EXPECT_EQ(db.DayRepetitions, 1);
  EXPECT_EQ(db.Header.TotalRepetitions, 2147483647) << "the counter stops at its largest value";
}

}  // namespace

namespace {

// The header's count of repetitions made: the first repetition of a new collection counts once, and the
// final drill's repetitions, which the history does not record, count too.
TEST_F(LearningCycleTest, ANewCollectionCountsEachRepetitionOnceWithThoseOfTheDrill) {
  for (int k = 0; k < 3; ++k) AddElement(1, ElementType::Item);
  ASSERT_EQ(db.Header.TotalRepetitions, 0);
  core->StartLearning(lsOutstanding);
  // The first 5 keeps its item out of the drill, 2 and 2 send the other two there, and 5 and 5
  // take them out again. That makes five repetitions counted in the header but three committed
  // ones.
  const int grades[] = {5, 2, 2, 5, 5};  // three new items, two of them failed; then the drill
  int made = 0;
  for (const int grade : grades) {
    // Learning must still be running before each grade; ending early would mean that a failed item
    // never reached the drill.
    ASSERT_NE(core->LearningMode, lmNone);
    clock.ticks += 5000;
    AnswerAndGrade(grade);
    core->NextRepetitionClick();
    ++made;
    EXPECT_EQ(db.Header.TotalRepetitions, made) << "after repetition " << made;
  }
  EXPECT_EQ(core->LearningMode, lmNone);
  EXPECT_EQ(db.DayRepetitions, 3);  // the committed ones
}

}  // namespace

namespace {

// Grading on a collection open read-only records nothing and says why once, with no internal diagnostic of
// repetition data that was never computed.
TEST_F(LearningCycleTest, GradingReadOnlySaysTheCollectionIsReadOnly) {
  AddElement(1, ElementType::Item);
  SetAccessLevel(alReadOnly);
  db.RecordFilesReadOnly = true;
  core->StartLearning(lsOutstanding);
  ASSERT_NE(core->ElementNo, 0);
  // Messages from opening the collection and starting to learn are dropped, so that only those
  // caused by the buttons below are counted.
  sink.Clear();
  core->ShowAnswerClick();
  core->GradeClick(4);
  core->NextRepetitionClick();
  // The stop button could be another occasion to commit and complain. It is pressed as well, and
  // the total must still be one message.
  core->StopButtonClick();
  const std::vector<std::string> told = sink.Texts();
  EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
  for (const std::string& t : told) {
    EXPECT_NE(t.find("read-only"), std::string::npos) << t;
    EXPECT_EQ(t.find("uninitialized"), std::string::npos) << t;
  }
}

}  // namespace
