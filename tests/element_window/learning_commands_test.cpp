// The commands of the learning pages (remember, forget, dismiss), the leech prompts, the repetition
// counters of the header, the repetition stopwatch, and what the element window tells the collection.
#include "collection/subset_learning.h"
#include "collection/templates.h"
#include "element_window_fixture.h"
#include "foundation/access_level.h"

namespace {

class LearningCommandsTest : public ElementWindowTest {
 protected:
  // A memorized item, shown in display mode.
  std::int32_t MemorizedItem() {
    const std::int32_t item = AddElement(1, ElementType::Item);
    core->GoToElement(item);
    EXPECT_TRUE(core->MemorizeCurrentElement(1));
    EXPECT_EQ(Record(item).Status, ElementStatus::Memorized);
    return item;
  }
  // Standard learning with the item shown on its question.
  void QuestionOf(std::int32_t item) {
    core->LearningMode = lmStandard;
    core->LearningSequence = lsOutstanding;
    core->ShowRepetitionElement(item);
    ASSERT_EQ(core->ElementNo, item);
  }
};

TEST_F(LearningCommandsTest, CommitForgetAndDismissFromTheDisplayPage) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  core->GoToElement(item);
  EXPECT_TRUE(core->DisplayButtonStates().Commit);
  EXPECT_FALSE(core->DisplayButtonStates().Reset);
  core->CommitClick();
  EXPECT_EQ(Record(item).Status, ElementStatus::Memorized);
  EXPECT_FALSE(db.PendingQueue->Contains(item));
  EXPECT_TRUE(core->DisplayButtonStates().Reset);

  // Forget asks first; No keeps the element memorized.
  sink.Answer(mrNo);
  core->ResetButtonClick();
  EXPECT_EQ(Record(item).Status, ElementStatus::Memorized);
  // Yes and the position 1 of the pending queue.
  AddElement(1, ElementType::Item);
  sink.Answer(mrYes);
  sink.AnswerInput("1");
  core->ResetButtonClick();
  EXPECT_EQ(Record(item).Status, ElementStatus::Pending);
  EXPECT_EQ(db.PendingQueue->IndexOf(item), 1);
  EXPECT_EQ(core->ElementMode, emDisplay);

  // Dismiss asks "Ignore this element in learning?" and warns about a childless element.
  sink.Clear();
  sink.Answer(mrYes);
  EXPECT_TRUE(core->DismissCurrentElement());
  EXPECT_EQ(Record(item).Status, ElementStatus::Dismissed);
  ASSERT_GE(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0].text.rfind("Ignore this element in learning?\r\n\r\n", 0), 0u);
  EXPECT_EQ(sink.Last(), "Warning! Dismissing childless element");
  // A dismissed element cannot be dismissed again.
  EXPECT_FALSE(core->DisplayButtonStates().Dismiss);
  EXPECT_FALSE(core->DismissCurrentElement());
}

TEST_F(LearningCommandsTest, ForgetAndDismissAskOnlyUnderTheInterfacesOwnLabels) {
  const std::int32_t item = MemorizedItem();
  AddElement(1, ElementType::Item);
  learning.translated = true;
  sink.AnswerInput("1");  // the position in the pending queue
  core->ResetButtonClick();
  EXPECT_EQ(Record(item).Status, ElementStatus::Pending);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  // Dismiss: no "Ignore this element in learning?", only the warning about the childless element.
  core->DismissClick();
  learning.translated = false;
  EXPECT_EQ(Record(item).Status, ElementStatus::Dismissed);
  ASSERT_EQ(sink.shown.size(), 1u) << sink.Last();
  EXPECT_EQ(sink.Last(), "Warning! Dismissing childless element");
}

TEST_F(LearningCommandsTest, ForgettingPendingMaterialOffersItAgainAfterThePassesOtherMaterial) {
  const std::int32_t first = AddElement(1, ElementType::Item);
  const std::int32_t second = AddElement(1, ElementType::Item);
  CollectionSettings.LearningMode = 3;
  ASSERT_TRUE(db.CollectBranchElements(1));
  ASSERT_EQ(SubsetLearn.NewElements->First(), first);
  core->GoToElement(first);
  EXPECT_TRUE(core->ForgetElement(false, false));
  EXPECT_EQ(SubsetLearn.NewElements->Count(), 2);
  EXPECT_EQ(SubsetLearn.NewElements->First(), second);
  EXPECT_EQ(SubsetLearn.NewElements->Get(2), first);
  db.FreeBranchLearning();
}

TEST_F(LearningCommandsTest, ReadOnlyAccessChangesNothing) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  core->GoToElement(item);
  SetAccessLevel(alReadOnly);
  EXPECT_FALSE(core->DisplayButtonStates().Learn);
  EXPECT_FALSE(core->MemorizeCurrentElement(1));
  EXPECT_FALSE(core->DismissCurrentElement());
  EXPECT_FALSE(core->ForgetElement(false, false));
  EXPECT_EQ(Record(item).Status, ElementStatus::Pending);
  EXPECT_TRUE(sink.shown.empty());
}

struct LeechAnswer {
  const char* name;
  int choice;               // index of the option taken; -1 closes the dialog
  ElementStatus status;     // of the leech afterwards
  int mode;                 // element mode afterwards (while the item is still shown)
  bool leftElement;         // learning went on to the next element
};

class HandleLeechTest : public LearningCommandsTest, public ::testing::WithParamInterface<LeechAnswer> {};

TEST_P(HandleLeechTest, AutoForgetPrompt) {
  const LeechAnswer c = GetParam();
  CollectionSettings.LeechMode = 2;
  const std::int32_t leech = MemorizedItem();
  const std::int32_t next = AddElement(1, ElementType::Item);
  QuestionOf(leech);
  view.posted.clear();
  sink.AnswerChoice(c.choice);
  sink.Answer(mrYes);      // dismiss: "Ignore this element in learning?"
  sink.AnswerInput("2");   // forget: the position in the pending queue, after the next item
  core->HandleLeech(true);
  EXPECT_EQ(sink.prompts.front(), "How do you want to handle this leech?");
  EXPECT_EQ(Record(leech).Status, c.status);
  if (c.leftElement) {
    EXPECT_EQ(core->ElementNo, next);
    EXPECT_EQ(core->ElementMode, emQuestion);
  } else {
    EXPECT_EQ(core->ElementNo, leech);
    EXPECT_EQ(core->ElementMode, c.mode);
  }
  // Making a repetition does not raise the prompt again for the same element.
  EXPECT_TRUE(view.posted.empty());
  EXPECT_EQ(CollectionSettings.LeechMode, 2);
}

INSTANTIATE_TEST_SUITE_P(Answers, HandleLeechTest,
                         ::testing::Values(LeechAnswer{"Forget", 0, ElementStatus::Pending, emQuestion, true},
                                           LeechAnswer{"Dismiss", 1, ElementStatus::Dismissed, emQuestion, true},
                                           LeechAnswer{"Repetition", 2, ElementStatus::Memorized, emResumedQuestion,
                                                       false},
                                           LeechAnswer{"Closed", -1, ElementStatus::Memorized, emResumedQuestion,
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LearningCommandsTest, CancellingAutoForgetModeGoesBackToTheWizard) {
  CollectionSettings.LeechMode = 2;
  const std::int32_t leech = MemorizedItem();
  QuestionOf(leech);
  sink.AnswerChoice(3);
  sink.Answer(mrYes);
  core->HandleLeech(true);
  EXPECT_EQ(sink.shown.back().text, "Cancel auto-forget mode?");
  EXPECT_EQ(CollectionSettings.LeechMode, 1);
  EXPECT_EQ(core->ElementMode, emResumedQuestion);
}

TEST_F(LearningCommandsTest, AutoPostponeReschedulesTheLeech) {
  struct Case {
    int interval;
    int low, high;
  };
  for (const Case c : {Case{5, 5, 5}, Case{50, 25, 75}}) {
    SCOPED_TRACE(c.interval);
    LeechPostponeInterval = c.interval;
    const std::int32_t leech = MemorizedItem();
    QuestionOf(leech);
    sink.AnswerChoice(1);  // show the answer first
    sink.AnswerChoice(0);  // then postpone
    core->AutoPostponePrompt(true);
    EXPECT_EQ(sink.prompts.size() % 2, 0u);
    const std::int32_t day = db.RepetitionSchedule->Get(leech);
    EXPECT_GE(day - db.Today(), std::max(c.low, 10 < c.interval ? 10 : c.low));
    EXPECT_LE(day - db.Today(), c.high);
    EXPECT_EQ(core->ElementMode, emDisplay);
    sink.prompts.clear();
  }
  LeechPostponeInterval = 50;
}

TEST_F(LearningCommandsTest, RepetitionCountersOfTheHeader) {
  struct Case {
    const char* name;
    int learningMode;
    std::int32_t memorized;
    std::int32_t totalBefore;
    std::int32_t totalAfter;
    double timeAfterMinutes;  // of TotalTime, without this repetition
    int sequence = lsOutstanding;
  };
  // A = 2 repetitions, B = 1 lapse on average: 3 repetitions an item. The repetition just committed is
  // among them: the estimate of 30 holds it, and it is not counted a second time.
  const Case cases[] = {
      {"KeptCount", lmStandard, 10, 7, 8, 0},
      {"EstimatedCount", lmStandard, 10, 0, 30, 0},
      // A drill repetition commits nothing: the averages do not hold it.
      {"EstimatedBeforeADrillRepetition", lmStandard, 10, 0, 31, 0, lsDrill},
      {"EstimatedTimeOfALargeCollection", lmStandard, 60, 0, 180, 180 * 0.25},
      {"NotInTestRepetition", lmTestRepetition, 10, 7, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataRecord& h = db.Header;
    h.Memorized = c.memorized;
    h.MeanRepetitions = 2;
    h.MeanLapses = 1;
    h.TotalRepetitions = c.totalBefore;
    h.TotalTime = 0;
    h.TimedRepetitions = 1;
    h.AverageRepetitionTime = 5;
    core->LearningMode = c.learningMode;
    core->LearningSequence = c.sequence;
    core->LastRepetitionTime = 15.0 / 86400;
    core->UpdateRepetitionCounters();
    EXPECT_EQ(h.TotalRepetitions, c.totalAfter);
    if (c.learningMode == lmTestRepetition) {
      EXPECT_EQ(h.TimedRepetitions, 1);
      continue;
    }
    EXPECT_EQ(h.TimedRepetitions, 2);
    EXPECT_DOUBLE_EQ(h.AverageRepetitionTime, 10);
    EXPECT_NEAR(h.TotalTime, (c.timeAfterMinutes + 0.25) / 1440, 1e-12);
  }
}

TEST_F(LearningCommandsTest, StopwatchTimesTheQuestionAtMostAMinute) {
  const std::int32_t a = AddElement(1, ElementType::Item);
  AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);
  ASSERT_EQ(core->ElementNo, a);
  clock.ticks += 12000;
  core->ShowAnswerClick();
  EXPECT_NEAR(core->LastRepetitionTime * 86400, 12, 1e-6);
  EXPECT_NEAR(db.DayRepTime * 86400, 12, 1e-6);
  core->GradeClick(4);
  core->NextRepetitionClick();
  EXPECT_EQ(db.Header.TimedRepetitions, 1);
  clock.ticks += 5 * 60000;
  core->ShowAnswerClick();
  EXPECT_NEAR(core->LastRepetitionTime * 86400, 60, 1e-6);
  EXPECT_NEAR(db.DayRepTime * 86400, 72, 1e-6);
}

// A question shown again before it was answered (a test repetition asked on it) does not start the timing
// anew: the day's repetition time keeps the time already spent on it.
TEST_F(LearningCommandsTest, AQuestionFollowingAQuestionGoesOnTiming) {
  const std::int32_t a = AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);
  ASSERT_EQ(core->ElementNo, a);
  clock.ticks += 20000;
  core->StartTestRepetition();
  ASSERT_EQ(core->ElementMode, emQuestion);
  clock.ticks += 10000;
  core->ShowAnswerClick();
  EXPECT_NEAR(db.DayRepTime * 86400, 30, 1e-6);
  EXPECT_NEAR(core->LastRepetitionTime * 86400, 30, 1e-6);
}

TEST_F(LearningCommandsTest, DecliningToWaitForHTMLSavesTheShownElementFirst) {
  const std::int32_t a = AddElement(1, ElementType::Item);
  const std::int32_t b = AddElement(1, ElementType::Item);
  core->GoToElement(a);
  core->SetModifyStatus(msOwnData);
  view.htmlLoading = true;
  sink.Answer(mrNo);
  core->GoToElement(b);
  EXPECT_EQ(sink.Last(), "HTML file did not finish loading\r\nDo you want to wait?");
  ASSERT_EQ(view.routes.size(), 1u);
  EXPECT_EQ(view.routes[0].Element, a);
  EXPECT_TRUE(view.routes[0].WriteOwn);
  EXPECT_EQ(view.abandoned, 1);
  EXPECT_EQ(core->ElementNo, a);
  EXPECT_EQ(core->ModifyStatus, 0);

  // Below full access nothing is written, and the change stays marked.
  view.htmlLoading = true;
  core->SetModifyStatus(msOwnData);
  SetAccessLevel(alLearnOnly);
  sink.Answer(mrCancel);
  core->GoToElement(b);
  EXPECT_EQ(view.routes.size(), 1u);
  EXPECT_EQ(core->ModifyStatus, msOwnData);
}

TEST_F(LearningCommandsTest, TheCollectionKnowsTheShownElement) {
  const std::int32_t a = AddElement(1, ElementType::Item);
  core->GoToElement(a);
  EXPECT_EQ(ElementNeighbours().DisplayedElement(), a);
  const std::size_t loads = view.activated.size();
  ElementNeighbours().ReloadElement();
  EXPECT_EQ(core->ElementNo, a);
  EXPECT_GT(view.activated.size(), loads);
  ElementNeighbours().SetCurrentTemplate(7);
  EXPECT_EQ(core->CurrentTemplate, 7);
  core.reset();
  EXPECT_EQ(ElementNeighbours().DisplayedElement(), 0);
}

TEST_F(LearningCommandsTest, ContinueRepetitionsAndMemberModifiedMessages) {
  const std::int32_t a = AddElement(1, ElementType::Item);
  const std::int32_t b = AddElement(1, ElementType::Item);
  // Outside learning nothing is asked.
  core->GoToElement(a);
  core->ContinueRepetitions();
  EXPECT_TRUE(sink.shown.empty());
  core->StartLearning(lsOutstanding);
  ASSERT_EQ(core->ElementNo, a);
  sink.Answer(mrNo);
  core->ContinueRepetitions();
  EXPECT_EQ(sink.Last(), "Continue repetitions?");
  EXPECT_EQ(core->LearningMode, lmNone);
  EXPECT_EQ(core->ElementMode, emDisplay);
  core->StartLearning(lsOutstanding);
  sink.Answer(mrYes);
  core->ContinueRepetitions();
  EXPECT_EQ(core->LearningMode, lmStandard);
  EXPECT_EQ(core->ElementMode, emQuestion);
  // A translated interface asks in the words of its Next repetition label.
  learning.translated = true;
  sink.Answer(mrYes);
  core->ContinueRepetitions();
  EXPECT_EQ(sink.Last(), "Next repetition?");
  learning.translated = false;

  core->MemberModified(1, b);  // another element
  core->MemberModified(0, a);  // wParam other than 1
  EXPECT_EQ(core->ModifyStatus, 0);
  core->MemberModified(1, a);
  EXPECT_EQ(core->ModifyStatus & msOwnData, msOwnData);
}

TEST_F(LearningCommandsTest, GradeComboReplacesTheGrade) {
  AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);
  core->ShowAnswerClick();
  core->GradeClick(5);
  const int bright = core->RepetitionData.NewInterval;
  core->GradeComboChange(6);  // a text that names no grade
  core->GradeComboChange(-1);
  EXPECT_EQ(core->Grade, 5);
  core->GradeComboChange(5);  // Null
  EXPECT_EQ(core->Grade, 0);
  EXPECT_EQ(core->ElementMode, emNextRepetition);
  EXPECT_LE(core->RepetitionData.NewInterval, bright);
  EXPECT_EQ(view.outcomes.back().grade, 0);
}

}  // namespace

namespace {

TEST_F(LearningCommandsTest, RandomLearningDrawsFromTheSetUntilItIsDrained) {
  const std::int32_t a = AddElement(1, ElementType::Item);
  const std::int32_t b = AddElement(1, ElementType::Item);
  const std::int32_t gone = AddElement(1, ElementType::Item);
  db.RemoveElementInfo(gone, true);
  db.RandomTestQueue = std::make_unique<TQueue>();
  for (std::int32_t e : {a, gone, b}) db.RandomTestQueue->Add(e, false);
  core->StartBrowserLearning(false);
  EXPECT_EQ(core->LearningMode, lmRandomTest);
  EXPECT_EQ(core->LearningSequence, lsNew);
  const std::int32_t first = core->ElementNo;
  EXPECT_TRUE(first == a || first == b);
  EXPECT_EQ(core->ElementMode, emQuestion);
  core->ShowAnswerClick();
  core->GradeClick(5);
  core->NextRepetitionClick();
  // A random test commits nothing and never shows the same element twice in a row.
  EXPECT_EQ(Record(first).Status, ElementStatus::Pending);
  const std::int32_t second = core->ElementNo;
  EXPECT_NE(second, first);
  EXPECT_NE(second, gone);
  core->ShowAnswerClick();
  core->GradeClick(5);
  core->NextRepetitionClick();
  // Only the deleted element is left: the set counts as drained.
  EXPECT_EQ(sink.Last(), "OK");
  EXPECT_EQ(core->LearningMode, lmNone);
  EXPECT_EQ(core->ElementMode, emDisplay);

  // Ending the test frees its set.
  EXPECT_EQ(db.RandomTestQueue, nullptr);

  // An empty set ends at once.
  sink.Clear();
  db.RandomTestQueue = std::make_unique<TQueue>();
  core->StartBrowserLearning(true);
  EXPECT_EQ(sink.Last(), "OK");
  EXPECT_EQ(core->LearningMode, lmNone);
}

TEST_F(LearningCommandsTest, RandomLearningWithoutASetCommitsPendingElements) {
  const std::int32_t a = AddElement(1, ElementType::Item);
  core->GoToElement(1);
  core->StartBrowserLearning(true);
  ASSERT_EQ(core->LearningMode, lmRandomLearning);
  // The root or the item: never the shown root again.
  EXPECT_NE(core->ElementNo, 1);
  EXPECT_EQ(core->ElementNo, a);
  core->ShowAnswerClick();
  core->GradeClick(4);
  core->StopButtonClick();
  EXPECT_EQ(Record(a).Status, ElementStatus::Memorized);
  EXPECT_EQ(core->LearningMode, lmNone);
}

}  // namespace
