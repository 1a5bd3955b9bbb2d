// Learning modes beside standard learning: passes over a subset, resuming a kept pass, stopping and
// resuming after a command, the drill after new material, reloading the shown element, the leech check.
#include <deque>
#include <filesystem>

#include "collection/learning_statistics_neighbours.h"
#include "element_window_fixture.h"
#include "foundation/queue.h"
#include "navigation/text_search.h"

namespace {

// A view whose subset pass hands out the given elements.
class TSubsetView : public TRecordingView {
 public:
  // Takes the elements from the front, each handed out once. 0 means that the pass is finished, so
  // it cannot serve as an element number in the list.
  std::int32_t NextSubsetRepetition() override {
    if (pass.empty()) return 0;
    const std::int32_t e = pass.front();
    pass.pop_front();
    return e;
  }
  // Only counts the calls, so that a test can check that the pass was released exactly once.
  void FreeBranchLearning() override { ++freed; }
  std::deque<std::int32_t> pass;
  int freed = 0;
};

class LearningModesTest : public ElementWindowTest {
 protected:
  void SetUp() override {
    ElementWindowTest::SetUp();
    // The base class has built its core on its own view. This one works on subset, so tests of
    // this fixture must look there for what the core did to its view.
    core.reset();
    core = std::make_unique<TElWindCore>(db, subset);
  }
  TSubsetView subset;
};

// The pending item is not part of the pass and is never offered. When the pass runs out, learning
// ends without the "Nothing more to learn" message of standard learning.
TEST_F(LearningModesTest, SubsetPassShowsItsElementsAndEndsSilently) {
  AddElement(1, ElementType::Item);
  const std::int32_t topic = AddElement(1, ElementType::Topic);
  subset.pass = {topic};
  core->StartSubsetLearning();
  EXPECT_EQ(core->LearningMode, lmSubset);
  EXPECT_EQ(core->ElementNo, topic);
  EXPECT_EQ(core->ElementMode, emNextRepetition);
  core->NextRepetitionClick();
  EXPECT_EQ(Record(topic).Status, ElementStatus::Memorized);
  EXPECT_EQ(core->LearningMode, lmNone);
  EXPECT_EQ(core->ElementMode, emDisplay);
  EXPECT_EQ(subset.freed, 1);
  EXPECT_TRUE(sink.shown.empty());
}

// A kept pass over searched elements, taken up again, marks in its pages what was searched for when it
// began.
TEST_F(ElementWindowTest, AKeptSubsetPassTakenUpAgainMarksItsSearchText) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  // The pass is saved into this directory below, so it has to exist first.
  std::filesystem::create_directories(db.BasePath + "/subsets");
  TQueue set;
  set.Add(item, true);
  set.SaveToFile(db.BasePath + "/subsets/learn.sub");
  CollectionSettings.LearningMode = lmMaterialReview;
  CollectionSettings.SubsetTitle = "Searched";
  CollectionSettings.SubsetFile = db.BasePath + "/subsets/learn.sub";
  CollectionSettings.HighlightString = "photosynthesis";
  // Another search text is put in place beforehand, so that finding "photosynthesis" at the end
  // proves it was taken from the settings of the kept pass.
  TakeHighlightText("other");
  TRecordingView view;
  view.PassCollection = &db;
  LearningNeighbours().SetLearningSequence(lsNew);
  EXPECT_EQ(view.NextSubsetRepetition(), item) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(Search.SearchText, "photosynthesis");
  // The highlight text and the loaded pass are shared state outliving this view, so both are
  // cleared at the end.
  TakeHighlightText("");
  db.FreeBranchLearning();
}

// Each row gives the reply waiting for the question and the mode learning should end up in; asked
// tells whether the question should appear at all.
struct ResumeCase {
  const char* name;
  int answer;
  int learningMode;
  int modeBefore;  // the window's learning mode when Learn is pressed
  bool asked;
};

class ResumeTest : public LearningModesTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, KeptPassIsOfferedFirst) {
  const ResumeCase c = GetParam();
  const std::int32_t item = AddElement(1, ElementType::Item);
  // The settings remember the kept pass, while the core has its own current mode. The question
  // comes up only when the two differ.
  CollectionSettings.LearningMode = lmMaterialReview;
  subset.pass = {item};
  core->LearningMode = c.modeBefore;
  // The reply is prepared even for the row that expects no question. There it is mrNo, which would
  // lead to standard learning, so staying in lmMaterialReview also shows that it was not used.
  sink.Answer(c.answer);
  core->StartLearning(lsOutstanding);
  EXPECT_EQ(!sink.prompts.empty() || !sink.shown.empty(), c.asked) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(core->LearningMode, c.learningMode);
  // The item is both pending and in the pass, so every row shows the same element and only the
  // learning mode tells which road was taken.
  EXPECT_EQ(core->ElementNo, item);
}

INSTANTIATE_TEST_SUITE_P(Answers, ResumeTest,
                         ::testing::Values(ResumeCase{"Yes", mrYes, lmMaterialReview, lmNone, true},
                                           ResumeCase{"No", mrNo, lmStandard, lmNone, true},
                                           ResumeCase{"SameModeWithoutAsking", mrNo, lmMaterialReview,
                                                      lmMaterialReview, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ElementWindowTest, ResumeQuestionNamesThePass) {
  CollectionSettings.LearningMode = lmTopicReview;
  CollectionSettings.SubsetTitle = "Verbs";
  CollectionSettings.SubsetDate = "10.03.24";
  sink.Answer(mrNo);
  core->StartLearning(lsOutstanding);
  bool asked = false;
  // All messages are searched, not just the last, because declining goes on to standard learning,
  // which has its own message for an empty collection.
  for (const std::string& text : sink.Texts())
    asked |= text == "Resume topic review?\r\nSubset: Verbs\r\nDate: 10.03.24";
  EXPECT_TRUE(asked) << ::testing::PrintToString(sink.Texts());
}

// Stopping commits grade 2, which puts the item into the drill. With the drill no longer empty,
// the button moves on to it instead of ending learning, and the second new item is passed over.
TEST_F(ElementWindowTest, StopOnNewMaterialGoesOnWithTheDrill) {
  const std::int32_t failed = AddElement(1, ElementType::Item);
  AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);
  core->ShowAnswerClick();
  core->GradeClick(2);
  core->StopButtonClick();
  EXPECT_EQ(core->LearningMode, lmStandard);
  EXPECT_EQ(core->LearningSequence, lsDrill);
  EXPECT_EQ(core->ElementNo, failed);
  EXPECT_EQ(core->ElementMode, emQuestion);
}

// StopLearning remembers a subset pass so that it can be taken up again, with no sequence set.
// Standard learning stopped in the same way leaves the mode at lmNone.
TEST_F(ElementWindowTest, StoppedPassResumesAfterACommandButStandardLearningDoesNot) {
  core->LearningMode = lmSubset;
  core->StopLearning(false);
  EXPECT_EQ(core->PreviousLearningMode, lmSubset);
  core->ResumePreviousLearningMode();
  EXPECT_EQ(core->LearningMode, lmSubset);
  EXPECT_EQ(core->LearningSequence, lsNone);

  core->LearningMode = lmStandard;
  core->LearningSequence = lsNew;
  core->StopLearning(false);
  core->ResumePreviousLearningMode();
  EXPECT_EQ(core->LearningMode, lmNone);
}

TEST_F(ElementWindowTest, ReloadKeepsLearningModeGradeAndElementMode) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);
  core->ShowAnswerClick();
  ASSERT_EQ(core->ElementMode, emAnswer);
  // The modes look the same before and after a reload, so a growing number of activations is the
  // evidence that the components were really loaded again.
  const std::size_t activations = view.activated.size();
  core->ReloadElement();
  EXPECT_EQ(core->ElementNo, item);
  EXPECT_EQ(core->LearningMode, lmStandard);
  EXPECT_EQ(core->ElementMode, emAnswer);
  EXPECT_EQ(view.Page(), PageGrade);
  EXPECT_GT(view.activated.size(), activations);  // components loaded again
}

TEST_F(ElementWindowTest, NegativeGradeIsNotCommitted) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  core->StartLearning(lsOutstanding);
  core->ShowAnswerClick();
  core->GradeClick(4);
  // Written directly over a valid grade, so that the core already waits on "Next Repetition" when
  // the commit finds the bad value. It must refuse, report it and leave both mode and record
  // alone.
  core->Grade = -1;
  EXPECT_FALSE(core->ExecuteUncommittedRepetition(false));
  EXPECT_EQ(sink.Last(), "Grade<0 in ExecuteUncommittedRepetition");
  EXPECT_EQ(core->ElementMode, emNextRepetition);
  EXPECT_EQ(Record(item).Status, ElementStatus::Pending);
}

// This road uses the resumed modes for question and answer instead of emQuestion and emAnswer. The
// repetition is a real one: it memorizes the pending item, and learning ends after it.
TEST_F(ElementWindowTest, MidIntervalRepetitionShowsOneElementFromTheQuestion) {
  const std::int32_t item = AddElement(1, ElementType::Item);
  core->GoToElement(item);
  core->StartMidIntervalRepetition();
  EXPECT_EQ(core->LearningMode, lmMidInterval);
  EXPECT_EQ(core->ElementMode, emResumedQuestion);
  core->ShowAnswerClick();
  EXPECT_EQ(core->ElementMode, emResumedAnswer);
  core->GradeClick(4);
  core->NextRepetitionClick();
  EXPECT_EQ(Record(item).Status, ElementStatus::Memorized);
  EXPECT_EQ(core->LearningMode, lmNone);
  EXPECT_EQ(core->ElementMode, emDisplay);
}

}  // namespace

namespace {

// The leech filter: every element is a semi-leech; strict leeches as told.
class TLeechFilter : public TDefaultStatisticsNeighbours {
 public:
  // The strict flag matters only when a full leech is asked for; a semi-leech always matches, and
  // a filter with another name never does.
  bool ElementMatchesFilter(std::int32_t, const TElementInfo&, const std::string& filter, bool semi) override {
    return filter == "Leech" && (semi || strict);
  }
  bool strict = false;
};

// Pairs a leech mode and the filter's strictness with the message expected at the question and its
// first parameter.
struct LeechCase {
  const char* name;
  int leechMode;
  bool strict;
  int message;  // 0: none
  int wParam;
};

class LeechTest : public ElementWindowTest, public ::testing::WithParamInterface<LeechCase> {
 protected:
  void SetUp() override {
    ElementWindowTest::SetUp();
    SetStatisticsNeighbours(&filter);
  }
  void TearDown() override {
    // The filter is a member of this fixture, so its registration is withdrawn before it is
    // destroyed.
    SetStatisticsNeighbours(nullptr);
    ElementWindowTest::TearDown();
  }
  TLeechFilter filter;
};

TEST_P(LeechTest, QuestionOfALeechPostsTheLeechModesMessage) {
  const LeechCase c = GetParam();
  CollectionSettings.LeechMode = std::uint8_t(c.leechMode);
  filter.strict = c.strict;
  const std::int32_t item = AddElement(1, ElementType::Item);
  core->GoToElement(item);
  // Drops whatever opening the element has posted, so that the count below covers only the start
  // of the question.
  view.posted.clear();
  core->StartMidIntervalRepetition();
  if (c.message == 0) {
    EXPECT_TRUE(view.posted.empty());
  } else {
    ASSERT_EQ(view.posted.size(), 1u);
    EXPECT_EQ(view.posted[0][0], c.message);
    EXPECT_EQ(view.posted[0][1], c.wParam);
  }
}

// Mode 1 reacts to a semi-leech already, whereas mode 2 needs a strict one: with strict it posts
// its message with parameter 1, without it nothing. Mode 0 stays silent even for a strict leech.
INSTANTIATE_TEST_SUITE_P(Modes, LeechTest,
                         ::testing::Values(LeechCase{"None", 0, true, 0, 0},
                                           LeechCase{"Wizard", 1, false, WM_ELWIND_LEECHMANAGER, 0},
                                           LeechCase{"AutoForget", 2, true, WM_ELWIND_LEECH, 1},
                                           LeechCase{"AutoForgetSemiLeechOnly", 2, false, 0, 0},
                                           LeechCase{"AutoPostpone", 3, true, WM_ELWIND_POSTPONE, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The filter would accept any element as a strict leech, but the item comes from new material, so
// its question must appear without a posted message.
TEST_F(ElementWindowTest, NoLeechCheckOutsideTheOutstandingSequence) {
  TLeechFilter filter;
  filter.strict = true;
  SetStatisticsNeighbours(&filter);
  AddElement(1, ElementType::Item);
  core->StartLearning(lsNew);
  EXPECT_EQ(core->ElementMode, emQuestion);
  EXPECT_TRUE(view.posted.empty());
  // The filter is a local variable, so it has to be unregistered before the test returns.
  SetStatisticsNeighbours(nullptr);
}

}  // namespace
