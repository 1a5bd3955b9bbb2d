// Showing elements: the guards of NewElement, the commit of a graded repetition before leaving it,
// back and forward through the history, and the moves through the knowledge tree.
#include "element_window_fixture.h"

namespace {

// Root 1 with children 2 and 3; 4 is the child of 2.
class NavigationTest : public ElementWindowTest {
 protected:
  // The tests rely on the numbers 2, 3 and 4, which follow from the order of these calls. Adding
  // an element in between would shift them.
  void SetUp() override {
    ElementWindowTest::SetUp();
    AddElement(1, ElementType::Item);
    AddElement(1, ElementType::Item);
    AddElement(2, ElementType::Item);
  }
};

TEST_F(NavigationTest, GoToElementShowsItInDisplayModeAndRecordsTheElementLeft) {
  core->GoToElement(2);
  EXPECT_EQ(core->ElementNo, 2);
  EXPECT_EQ(core->LoadedElement, 2);
  EXPECT_EQ(core->ElementMode, emDisplay);
  EXPECT_EQ(view.Page(), PageDisplay);
  core->GoToElement(3);
  EXPECT_EQ(view.activated.back(), 3);
  EXPECT_EQ(view.deactivated.back(), 2);
  // The history receives the element that was left, 2, not the one now shown. Button 0 is the one
  // for going back.
  EXPECT_EQ(db.History->Back.First(), 2);
  EXPECT_TRUE(view.historyButtons[0]);
}

TEST_F(NavigationTest, GuardsLeaveTheShownElement) {
  core->GoToElement(2);
  // Element 0 is no target, so the request is dropped and 2 stays on show.
  core->NewElement(0, emDisplay, 2);
  EXPECT_EQ(core->ElementNo, 2);

  core->GoToElement(5);
  EXPECT_EQ(core->ElementNo, 2);
  EXPECT_EQ(sink.Last(), "Element beyond the end of the collection\r\nElement: 5\r\nLast element: 4");

  core->DeactivationLock = true;
  // The call is refused but releases the lock, so that a lock left behind blocks one move and not
  // the whole session.
  core->GoToElement(3);
  EXPECT_EQ(core->ElementNo, 2);
  EXPECT_FALSE(core->DeactivationLock);
  EXPECT_EQ(view.paintingReleases, 1) << "the window-update lock is released too";
  EXPECT_EQ(sink.Last(), "Deactivation locked at NewElement call\r\nYou may need to restart Korvantis");
}

TEST_F(NavigationTest, SameElementKeepsItsComponentsAndPostsAutoplay) {
  core->GoToElement(2);
  // Taken before the second call, as showing the same element again must not load its components a
  // second time, yet must still start its autoplay.
  const std::size_t activations = view.activated.size();
  core->GoToElement(2);
  EXPECT_EQ(view.activated.size(), activations);
  EXPECT_EQ(view.autoplays.back(), 2);
}

// Loading an element may process messages that ask to activate it again: that activation does nothing,
// and the next one after it acts again.
TEST_F(NavigationTest, AnActivationDoesNotRunAgainInsideItself) {
  class TReentrantView : public TRecordingView {
   public:
    void ActivateElement(std::int32_t element) override {
      TRecordingView::ActivateElement(element);
      // The counter allows a single nested call. Without it a missing guard in the core would
      // recurse without end instead of failing the check below.
      if (core && element != 0 && nested++ == 0) core->ActivateElement(false);
    }
    TElWindCore* core = nullptr;
    int nested = 0;
  } reentrant;
  // The fixture's core works with another view, so it is destroyed first and replaced by one built
  // on the local view. The local view gets its pointer only after that, hence its null check.
  core.reset();
  core = std::make_unique<TElWindCore>(db, reentrant);
  reentrant.core = core.get();
  core->GoToElement(2);
  // Just one entry: the nested call returned before it reached the view.
  EXPECT_EQ(reentrant.activated, std::vector<std::int32_t>{2});
  EXPECT_FALSE(core->Activating);
  // A call from outside must act again, which proves that the guard is released when the first
  // activation ends.
  core->ActivateElement(false);
  EXPECT_EQ(reentrant.activated, (std::vector<std::int32_t>{2, 2}));
  // The core is a fixture member and would outlive the local view, so it has to go before the view
  // does.
  core.reset();
}

TEST_F(NavigationTest, DeletedElementsAreSkippedInTreeOrder) {
  db.WriteStatus(2, ElementStatus::Deleted);
  core->GoToElement(2);
  // The next element in tree order is 4, the child of the deleted 2, and not its sibling 3.
  EXPECT_EQ(core->ElementNo, 4);
  db.WriteStatus(3, ElementStatus::Deleted);
  core->GoToElement(3);  // nothing follows 3 in tree order
  EXPECT_EQ(core->ElementNo, 0);
}

struct LeaveCase {
  const char* name;
  bool topic;
  bool committed;
};

class LeaveGradedTest : public ElementWindowTest, public ::testing::WithParamInterface<LeaveCase> {};

// The element under repetition is brought to the page for the next repetition and then left. An
// item must be memorized by that, while a topic must not.
TEST_P(LeaveGradedTest, ShowingAnotherElementCommitsAGradedItemFirst) {
  const LeaveCase c = GetParam();
  const std::int32_t learned = AddElement(1, c.topic ? ElementType::Topic : ElementType::Item);
  const std::int32_t other = AddElement(1, ElementType::Topic);
  core->StartLearning(lsOutstanding);
  ASSERT_EQ(core->ElementNo, learned);
  // Only an item needs an answer and a grade; a topic is on the final page straight away.
  if (!c.topic) {
    core->ShowAnswerClick();
    core->GradeClick(3);
  }
  ASSERT_EQ(view.Page(), PageNextRepetition);
  core->GoToElement(other);
  EXPECT_EQ(core->ElementNo, other);
  EXPECT_EQ(core->ElementMode, emDisplay);
  TElementInfo r;
  db.ReadElementInfo(learned, r);
  // One comparison covers both kinds: the status must be Memorized exactly when the case expects a
  // commit.
  EXPECT_EQ(r.Status == ElementStatus::Memorized, c.committed);
  EXPECT_EQ(db.LastRepetitionFigures.Counts[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LeaveGradedTest,
                         ::testing::Values(LeaveCase{"Item", false, true}, LeaveCase{"Topic", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavigationTest, BackAndForwardWalkTheHistoryWithoutRecording) {
  core->GoToElement(2);
  core->GoToElement(3);
  core->GoToElement(4);
  // The back list holds 2 and 3 here. If this move recorded the element it leaves, the next step
  // back would return to 4 instead of reaching 2.
  core->BackButtonClick();
  EXPECT_EQ(core->ElementNo, 3);
  EXPECT_TRUE(view.historyButtons[1]);
  core->BackButtonClick();
  EXPECT_EQ(core->ElementNo, 2);
  core->ForwardButtonClick();
  EXPECT_EQ(core->ElementNo, 3);
  core->ForwardButtonClick();
  EXPECT_EQ(core->ElementNo, 4);
  EXPECT_EQ(core->ElementMode, emDisplay);
}

TEST_F(NavigationTest, BackSkipsDeletedElementsAndStopsAtTheEnd) {
  core->GoToElement(2);
  core->GoToElement(3);
  core->GoToElement(4);
  db.WriteStatus(3, ElementStatus::Deleted);
  core->BackButtonClick();
  EXPECT_EQ(core->ElementNo, 2);
  // Nothing is left to go back to, so 2 stays and the back button goes off.
  core->BackButtonClick();
  EXPECT_EQ(core->ElementNo, 2);
  EXPECT_FALSE(view.historyButtons[0]);
}

TEST_F(NavigationTest, BackInsideAWebPageStaysOnTheElement) {
  core->GoToElement(2);
  core->GoToElement(3);
  // The view reports that it went back within the page itself, which uses up the click before the
  // element history is touched.
  view.webBack = true;
  core->BackButtonClick();
  EXPECT_EQ(core->ElementNo, 3);
}

TEST_F(NavigationTest, HistoryMovesKeepTheLearningMode) {
  core->GoToElement(2);
  core->GoToElement(3);
  core->LearningMode = lmSubset;
  core->BackButtonClick();
  EXPECT_EQ(core->LearningMode, lmSubset);
}

struct TreeMove {
  const char* name;
  std::int32_t from;
  // The command under test, held as a pointer to a member function. unique_ptr has no ->*
  // operator, so the test calls it through core.get().
  void (TElWindCore::*move)();
  std::int32_t to;
};

class TreeMoveTest : public NavigationTest, public ::testing::WithParamInterface<TreeMove> {};

TEST_P(TreeMoveTest, Moves) {
  const TreeMove m = GetParam();
  core->GoToElement(m.from);
  (core.get()->*m.move)();
  EXPECT_EQ(core->ElementNo, m.to);
}

// Sibling moves stay within one parent, so 3 has no next one and remains. Tree moves go depth
// first: 1, 2, 4, 3. That is why 3 is preceded by 4, and why End leads to 3 rather than to the
// highest number.
INSTANTIATE_TEST_SUITE_P(
    Tree, TreeMoveTest,
    ::testing::Values(TreeMove{"NextSibling", 2, &TElWindCore::MINextSiblingClick, 3},
                      TreeMove{"NextSiblingOfLastChild", 3, &TElWindCore::MINextSiblingClick, 3},
                      TreeMove{"PreviousSibling", 3, &TElWindCore::MIPreviousSiblingClick, 2},
                      TreeMove{"NextInTree", 2, &TElWindCore::Nexthierarchyelement1Click, 4},
                      TreeMove{"NextInTreeLeavesBranch", 4, &TElWindCore::Nexthierarchyelement1Click, 3},
                      TreeMove{"PreviousInTree", 3, &TElWindCore::Previoushierarchyelement1Click, 4},
                      TreeMove{"Parent", 4, &TElWindCore::MIParentElementClick, 2},
                      TreeMove{"Home", 4, &TElWindCore::HomeBClick, 1}, TreeMove{"End", 2, &TElWindCore::EndBClick, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST_F(NavigationTest, SuspendedRecordingLeavesTheHistoryAlone) {
  core->GoToElement(2);
  // This flag lives outside the core and the fixture, so the test has to reset it itself or later
  // tests would run without history.
  HistoryRecordingSuspended = true;
  core->GoToElement(3);
  core->GoToElement(4);
  EXPECT_EQ(db.History->Back.Count(), 0);
  HistoryRecordingSuspended = false;
  core->GoToElement(2);
  // Recording resumes with the element left now, 4; the move from 3 to 4 is not added afterwards.
  EXPECT_EQ(db.History->Back.First(), 4);
}

}  // namespace

namespace {

struct LoadingCase {
  const char* name;
  int answer;
  bool stillLoading;
};

class HTMLLoadingTest : public NavigationTest, public ::testing::WithParamInterface<LoadingCase> {};

// The move to 3 fails with either answer. Waiting leaves the load and the lock in place, while
// abandoning clears both, so that a later move is no longer held up.
TEST_P(HTMLLoadingTest, ElementDoesNotChangeWhileADocumentLoads) {
  const LoadingCase c = GetParam();
  core->GoToElement(2);
  view.htmlLoading = true;
  core->DeactivationLock = true;
  // The reply must be scripted before the move, because GoToElement asks the question while it
  // runs.
  sink.Answer(c.answer);
  core->GoToElement(3);
  EXPECT_EQ(core->ElementNo, 2);
  EXPECT_EQ(view.htmlLoading, c.stillLoading);
  EXPECT_EQ(core->DeactivationLock, c.stillLoading);
  bool asked = false;
  // Searches all the messages, since the question need not be the last one reported.
  for (const std::string& t : sink.Texts()) asked |= t == "HTML file did not finish loading\r\nDo you want to wait?";
  EXPECT_TRUE(asked) << ::testing::PrintToString(sink.Texts());
}

INSTANTIATE_TEST_SUITE_P(Answers, HTMLLoadingTest,
                         ::testing::Values(LoadingCase{"WaitKeepsLoading", mrYes, true},
                                           LoadingCase{"NoAbandonsTheLoad", mrNo, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
