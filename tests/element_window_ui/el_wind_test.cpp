// The element window on screen (offscreen platform) over a real collection: a day of learning with
// the keys, the history, editing a text and moving on, templates, closing, and how fast the next
// element comes.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <chrono>
#include <cstdio>

#include "collection/learning_statistics_neighbours.h"
#include "collection/templates.h"
#include "components/component_data.h"
#include "components/ui/web_control.h"
#include "element_window_ui/el_wind_fixture.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/el_wind_scripts.h"
#include "foundation/access_level.h"
#include "foundation/element_history.h"
#include "foundation/queue.h"
#include "foundation/system_info.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "platform/posted_messages.h"
#include "registries/registry.h"
#include "support/eventually.h"

namespace {

TEST_F(ElWindTest, FormHasItsControlsAndPages) {
  EXPECT_EQ(window->objectName(), "ElWind");
  for (const char* name : {"NavigationBar", "NavPanel", "ButtonPanel", "BackButton", "ForwardButton",
                           "HistoryButton", "HomeB", "EndB", "SynchButton", "ScrollBox1", "BottomNotebook",
                           "TopicStatus", "Learn", "AddNew", "ShowAnswer", "NextRepetition", "GradeCombo"})
    EXPECT_NE(window->findChild<QWidget*>(name), nullptr) << name;
  ASSERT_EQ(window->BottomNotebook->count(), 4);
  const char* pages[] = {"Display", "Show Answer", "Grade", "Next Repetition"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(window->BottomNotebook->widget(i)->objectName(), pages[i]);
  // Each grade button shows its key.
  const char* grades[] = {"Null (0)", "Bad (1)", "Fail (2)", "Pass (3)", "Good (4)", "Bright (5)"};
  for (int g = 0; g <= 5; ++g) EXPECT_EQ(window->GradeButton(g)->text(), grades[g]);
  EXPECT_EQ(window->ActivePage(), "Display");
  EXPECT_TRUE(window->SynchButton->isChecked());
  EXPECT_EQ(ElWind, window.get());
}

// Looking at the history or adding to the drill stays on the graded page: the grade can still change.
TEST_F(ElWindTest, TheHistoryAndTheDrillLeaveAGradedRepetitionOpen) {
  const std::int32_t a = AddItem("Capital of France?", "Paris");
  AddItem("2 + 2?", "4");
  std::vector<std::int32_t> histories;
  window->OnShowRepetitionHistory = [&](std::int32_t element) { histories.push_back(element); };
  window->Learn->setFocus();
  Type(Qt::Key_Return);
  Type(Qt::Key_Space);
  Type(Qt::Key_4, Qt::KeypadModifier);
  ASSERT_EQ(window->ActivePage(), "Next Repetition");
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), window->DatePanel->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window->DatePanel, &click);
  window->Core().MIShowRepetitionHistoryClick();
  window->Core().MIDrillClick();
  EXPECT_EQ(histories, (std::vector<std::int32_t>{a, a}));
  EXPECT_EQ(window->ActivePage(), "Next Repetition");
  EXPECT_EQ(window->ElementNo(), a);
  EXPECT_EQ(Record(a).Status, ElementStatus::Pending);
  Type(Qt::Key_Return);
  EXPECT_EQ(Record(a).Status, ElementStatus::Memorized);
}

TEST_F(ElWindTest, LearnsADayWithTheKeys) {
  const std::int32_t a = AddItem("Capital of France?", "Paris");
  const std::int32_t b = AddItem("2 + 2?", "4");
  const std::int32_t topic = AddElement(1, ElementType::Topic);
  const std::int16_t today = db.Today();
  int commits = 0;
  window->OnRepetitionCommitted = [&] { ++commits; };

  window->Learn->setFocus();
  Type(Qt::Key_Return);
  ASSERT_EQ(window->ElementNo(), a);
  EXPECT_EQ(window->ActivePage(), "Show Answer");
  EXPECT_TRUE(Visible(1));
  EXPECT_FALSE(Visible(2));  // the answer waits
  Type(Qt::Key_1);           // grade keys do nothing on the question
  EXPECT_EQ(window->ActivePage(), "Show Answer");

  Type(Qt::Key_Space);
  EXPECT_EQ(window->ActivePage(), "Grade");
  EXPECT_TRUE(Visible(2));
  Type(Qt::Key_4, Qt::AltModifier);  // never with Alt held
  EXPECT_EQ(window->ActivePage(), "Grade");
  Type(Qt::Key_4, Qt::KeypadModifier);
  EXPECT_EQ(window->ActivePage(), "Next Repetition");
  EXPECT_EQ(window->Core().Grade, 4);
  EXPECT_EQ(window->GradeCombo->currentText(), "Good");
  EXPECT_FALSE(window->DatePanel->text().isEmpty());
  const int interval = window->Core().RepetitionData.NewInterval;
  EXPECT_EQ(Record(a).Status, ElementStatus::Pending);  // not committed before Enter

  Type(Qt::Key_Return);
  TElementInfo r = Record(a);
  EXPECT_EQ(r.Status, ElementStatus::Memorized);
  EXPECT_EQ(r.Repetitions, 1);
  EXPECT_EQ(r.Interval, interval);
  EXPECT_EQ(r.LastRepetition, today);
  EXPECT_NE(r.RepHist, 0);  // the repetition history has its record
  EXPECT_EQ(db.RepetitionSchedule->Get(a), today + interval);
  EXPECT_EQ(commits, 1);
  EXPECT_GE(db.Header.TotalRepetitions, 1);
  EXPECT_EQ(db.Header.TimedRepetitions, 1);
  // The item left is in the navigation history.
  ASSERT_EQ(window->ElementNo(), b);
  EXPECT_EQ(db.History->Back.Get(1), a);

  // The next item fails and goes to the final drill.
  Type(Qt::Key_Enter);
  Type(Qt::Key_1);
  Type(Qt::Key_Space);
  EXPECT_EQ(Record(b).Status, ElementStatus::Memorized);
  EXPECT_TRUE(db.DrillQueue->Contains(b));
  EXPECT_EQ(db.DayLapses, 1);

  // A topic opens on "Next Repetition".
  ASSERT_EQ(window->ElementNo(), topic);
  EXPECT_EQ(window->ActivePage(), "Next Repetition");
  EXPECT_FALSE(window->GradeCombo->isVisible());
  Type(Qt::Key_Return);
  EXPECT_EQ(Record(topic).Status, ElementStatus::Memorized);

  // The final drill: graded well, nothing committed, then nothing more to learn.
  ASSERT_EQ(window->ElementNo(), b);
  EXPECT_EQ(window->Core().LearningSequence, lsDrill);
  Type(Qt::Key_Space);
  Type(Qt::Key_5);
  // Nothing is committed in the drill: no date, and no empty framed box in its place.
  ASSERT_EQ(window->ActivePage(), "Next Repetition");
  EXPECT_TRUE(window->DatePanel->text().isEmpty());
  const QImage panel = window->DatePanel->grab().toImage();
  bool plain = true;
  for (int y = 0; y < panel.height(); ++y)
    for (int x = 0; x < panel.width(); ++x) plain = plain && panel.pixel(x, y) == panel.pixel(0, 0);
  EXPECT_TRUE(plain);
  Type(Qt::Key_Return);
  EXPECT_EQ(Record(b).Repetitions, 1);
  EXPECT_FALSE(db.DrillQueue->Contains(b));
  EXPECT_EQ(window->Core().LearningMode, lmNone);
  EXPECT_EQ(window->ActivePage(), "Display");
  EXPECT_EQ(sink.Last(), "Nothing more to learn");
  EXPECT_EQ(db.DayRepetitions, 2);
}

// The element menu's branch commands: Ctrl+Enter browses the shown element with its descendants;
// Ctrl+Shift+V lets the contents window pick the branch the element moves to.
TEST_F(ElWindTest, TheElementMenuBrowsesTheBranchAndMovesTheElement) {
  const std::int32_t branch = AddElement(1, ElementType::Topic);
  const std::int32_t first = AddElement(branch, ElementType::Topic);
  const std::int32_t second = AddElement(branch, ElementType::Topic);
  const std::int32_t other = AddElement(1, ElementType::Topic);
  EnsureContentsWindow(db).ReloadTree();  // as the open collection has it
  window->GoToElement(branch);
  QAction* browse = window->findChild<QAction*>("MIBrowseBranch");
  QAction* move = window->findChild<QAction*>("MIMoveElement");
  ASSERT_TRUE(browse && move);
  EXPECT_EQ(browse->statusTip(), "Browse all descendants of the currently displayed element");
  EXPECT_EQ(browse->shortcut(), QKeySequence("Ctrl+Return"));
  EXPECT_EQ(move->statusTip(), "Move the element to a selected branch in Contents");
  EXPECT_EQ(move->shortcut(), QKeySequence("Ctrl+Shift+V"));
  std::vector<std::int32_t> browsed;
  BrowserServices.BrowseSubsetFile = [&](const std::string& file) {
    TQueue set;
    set.LoadFromFile(file);
    for (std::int32_t i = 1; i <= set.Count(); ++i) browsed.push_back(set.Get(i));
  };
  browse->trigger();
  BrowserServices.BrowseSubsetFile = nullptr;
  EXPECT_EQ(browsed, (std::vector<std::int32_t>{branch, first, second}));

  window->GoToElement(second);
  move->trigger();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->Tree->cursor().shape(), Qt::DragMoveCursor);
  ASSERT_TRUE(contents->MakeVisible(other, true).isValid());
  contents->AcceptClick();
  EXPECT_EQ(db.Parent(second), other);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ElWindTest, EscapeStepsBackThroughTheLearningPages) {
  AddItem("Q", "A");
  window->LearnClick();
  Type(Qt::Key_Space);
  EXPECT_EQ(window->ActivePage(), "Grade");
  Type(Qt::Key_Escape);  // back to the question
  EXPECT_EQ(window->Core().ElementMode, emResumedQuestion);
  EXPECT_EQ(window->ActivePage(), "Show Answer");
  Type(Qt::Key_Space);
  EXPECT_EQ(window->Core().ElementMode, emResumedAnswer);
  Type(Qt::Key_3);
  Type(Qt::Key_G, Qt::AltModifier);  // cancel the grade
  EXPECT_EQ(window->ActivePage(), "Grade");
  Type(Qt::Key_Escape);
  Type(Qt::Key_Escape);  // the question: learning stops
  EXPECT_EQ(window->Core().LearningMode, lmNone);
  EXPECT_EQ(window->ActivePage(), "Display");
}

// With "Sound Mode" 2 a grade plays the failure or the success sound once the page is drawn (the posted
// feedback), and a script waiting for the grade goes on only then.
TEST_F(ElWindTest, AGradePlaysItsSoundAndFreesAWaitingScriptAfterThePageIsDrawn) {
  AddItem("Q", "A");
  CollectionSettings.SoundMode = 2;
  CollectionSettings.SuccessSound = 7;
  CollectionSettings.FailureSound = 9;
  std::vector<std::int32_t> played;
  window->OnPlaySoundMember = [&played](std::int32_t member) { played.push_back(member); };
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  window->LearnClick();
  Type(Qt::Key_Space);
  script.WaitGradeComponent = 1;
  Type(Qt::Key_2);
  EXPECT_TRUE(played.empty());
  EXPECT_EQ(script.WaitGradeComponent, 1) << "the script waits for the feedback";
  DrainPostedEvents();
  EXPECT_EQ(played, std::vector<std::int32_t>{9});
  EXPECT_EQ(script.WaitGradeComponent, 0);
  Type(Qt::Key_G, Qt::AltModifier);  // cancel the grade
  Type(Qt::Key_4);
  DrainPostedEvents();
  EXPECT_EQ(played, (std::vector<std::int32_t>{9, 7}));
}

// The grade's feedback text belongs to its repetition: the pages that follow show no stale verdict.
TEST_F(ElWindTest, TheFeedbackTextGoesWithTheRepetition) {
  AddItem("Q", "A");
  CollectionSettings.SoundMode = 1;
  window->LearnClick();
  Type(Qt::Key_Space);
  Type(Qt::Key_4);
  DrainPostedEvents();
  ASSERT_EQ(window->TopicStatus->text(), "Passed!");
  window->StopButtonClick();
  DrainPostedEvents();
  ASSERT_EQ(window->ActivePage(), "Display");
  EXPECT_EQ(window->TopicStatus->text(), "");
}

struct GradeFlashCase {
  const char* name;
  int soundMode;
  int grade;
  int flashes;  // caption inversions in all
  int pause;    // ms after each
};

class GradeFlashTest : public ElWindTest, public ::testing::WithParamInterface<GradeFlashCase> {};

// A grade flashes the caption once at once and seven times more after the page is drawn, with longer pauses
// after a failing grade; learning without sound feedback is quiet. The element's own caption stays clean.
TEST_P(GradeFlashTest, AGradeFlashesTheCaption) {
  const GradeFlashCase c = GetParam();
  AddItem("Q", "A");
  CollectionSettings.SoundMode = c.soundMode;
  window->LearnClick();
  Type(Qt::Key_Space);
  QWindow* shown = window->windowHandle();
  ASSERT_NE(shown, nullptr);
  const QString caption = window->windowTitle();
  int inversions = 0;
  QObject::connect(shown, &QWindow::windowTitleChanged, window.get(), [&inversions] { ++inversions; });
  Type(Qt::Key_0 + c.grade);
  ASSERT_EQ(window->ActivePage(), "Next Repetition");
  QTimer* timer = window->findChild<QTimer*>("FlashTimer");
  if (c.flashes == 0) {
    DrainPostedEvents();
    EXPECT_TRUE(timer == nullptr || !timer->isActive());
    EXPECT_EQ(inversions, 0);
    return;
  }
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), c.pause);
  EXPECT_EQ(inversions, 1);
  EXPECT_EQ(shown->title(), QStringLiteral("\u25cf ") + caption);
  EXPECT_EQ(window->windowTitle(), caption);
  EXPECT_TRUE(Eventually([&] { return inversions == c.flashes && !timer->isActive(); }))
      << inversions << " inversions";
  EXPECT_EQ(shown->title(), caption);
}

INSTANTIATE_TEST_SUITE_P(Grades, GradeFlashTest,
                         ::testing::Values(GradeFlashCase{"Failing", 1, 2, 8, 90},
                                           GradeFlashCase{"Passing", 1, 3, 8, 50},
                                           GradeFlashCase{"QuietLearning", 0, 4, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The element menu shows disabled what does not apply; the keys work again once it closes.
TEST_F(ElWindTest, ElementMenuShowsOnlyTheLearningCommandsThatApply) {
  AddItem("Q", "A");
  QAction* remember = window->findChild<QAction*>("MIRemember");
  QAction* forget = window->findChild<QAction*>("MIReset");
  QAction* cancelGrade = window->findChild<QAction*>("InvCancelgrade1");
  ASSERT_TRUE(remember && forget && cancelGrade);
  window->LearnClick();
  Type(Qt::Key_Space);
  emit window->ElementMenu->aboutToShow();
  EXPECT_TRUE(remember->isEnabled());  // a new item
  EXPECT_TRUE(forget->isEnabled());    // a pending item moves inside the pending queue
  EXPECT_FALSE(cancelGrade->isEnabled());  // nothing graded yet
  emit window->ElementMenu->aboutToHide();
  Type(Qt::Key_3);
  emit window->ElementMenu->aboutToShow();
  EXPECT_TRUE(cancelGrade->isEnabled());
  emit window->ElementMenu->aboutToHide();
  Type(Qt::Key_G, Qt::AltModifier);
  EXPECT_EQ(window->ActivePage(), "Grade");

  // A memorized item can be memorized again (it is forgotten first) and forgotten.
  Type(Qt::Key_4);
  window->StopButtonClick();
  DrainPostedEvents();
  ASSERT_EQ(Record(window->ElementNo()).Status, ElementStatus::Memorized);
  emit window->ElementMenu->aboutToShow();
  EXPECT_TRUE(remember->isEnabled());
  EXPECT_TRUE(forget->isEnabled());
  emit window->ElementMenu->aboutToHide();
}

// A cancelled interval of Ctrl+J still ends the repetition in progress.
TEST_F(ElWindTest, CancellingTheJumpIntervalStillStopsTheRepetitions) {
  AddItem("Q", "A");
  window->LearnClick();
  ASSERT_NE(window->Core().LearningMode, lmNone);
  sink.CancelInterval();
  window->findChild<QAction*>("MIJumpInterval")->trigger();
  EXPECT_EQ(window->Core().LearningMode, lmNone);
  EXPECT_EQ(window->ActivePage(), "Display");
}

// The element menu's items about the shown element are named as the other windows and the tests know
// them, and are enabled only while an element is shown.
TEST_F(ElWindTest, TheElementMenusElementItemsWaitForAnElement) {
  const char* const names[] = {"MILearningMenu", "MIEMailElement", "MIEditPopup", "MIDelete", "MIGoTo",
                               "MISelection",    "MIBackground",   "MIScaleable", "MIComponent"};
  ASSERT_EQ(window->ElementNo(), 0);
  emit window->ElementMenu->aboutToShow();
  for (const char* name : names) {
    QAction* item = window->findChild<QAction*>(name);
    if (!item) {
      QMenu* menu = window->findChild<QMenu*>(name);
      item = menu ? menu->menuAction() : nullptr;
    }
    ASSERT_NE(item, nullptr) << name;
    EXPECT_FALSE(item->isEnabled()) << name;
  }
  emit window->ElementMenu->aboutToHide();
  window->GoToElement(AddItem("Q", "A"));
  window->Components().SetCurrentComponent(1);
  emit window->ElementMenu->aboutToShow();
  for (const char* name : names) {
    QAction* item = window->findChild<QAction*>(name);
    if (!item) item = window->findChild<QMenu*>(name)->menuAction();
    EXPECT_TRUE(item->isEnabled()) << name;
  }
  emit window->ElementMenu->aboutToHide();
}

// Below full access the element menu offers no deleting of components (the command would do nothing).
TEST_F(ElWindTest, DeletingComponentsIsOfferedOnlyWithFullAccess) {
  window->GoToElement(AddItem("Q", "A"));
  QAction* deleteAll = window->findChild<QAction*>("MIDeleteAll");
  ASSERT_TRUE(deleteAll);
  for (TAccessLevel access : {alFullAccess, alLearnOnly, alReadOnly}) {
    SCOPED_TRACE(int(access));
    SetAccessLevel(access);
    emit window->ElementMenu->aboutToShow();
    EXPECT_EQ(deleteAll->isEnabled(), access == alFullAccess);
    emit window->ElementMenu->aboutToHide();
  }
  SetAccessLevel(alFullAccess);
}

TEST_F(ElWindTest, BackAndForwardThroughTheHistory) {
  const std::int32_t a = AddItem("a", "1"), b = AddItem("b", "2"), c = AddItem("c", "3");
  window->GoToElement(a);
  window->GoToElement(b);
  window->GoToElement(c);
  EXPECT_TRUE(window->BackButton->isEnabled());
  EXPECT_FALSE(window->ForwardButton->isEnabled());
  Type(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(window->ElementNo(), b);
  EXPECT_TRUE(window->ForwardButton->isEnabled());
  window->BackButton->click();
  EXPECT_EQ(window->ElementNo(), a);
  Type(Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(window->ElementNo(), b);
  EXPECT_EQ(window->Core().ElementMode, emDisplay);
  // The tree: Home goes to the root, End to the last element.
  Type(Qt::Key_End);
  EXPECT_EQ(window->ElementNo(), c);
  // A move by the navigation bar ends with the arrow cursor.
  struct : ISystemUi {
    std::vector<bool> waits;
    void SetWaitCursor(bool wait) override { waits.push_back(wait); }
  } cursor;
  SetSystemUi(&cursor);
  window->HomeB->click();
  SetSystemUi(nullptr);
  EXPECT_EQ(window->ElementNo(), 1);
  ASSERT_FALSE(cursor.waits.empty());
  EXPECT_FALSE(cursor.waits.back());
  // The menu items go where their buttons go; a button that is no navigation button moves nowhere.
  window->findChild<QAction*>("LastElement1")->trigger();
  EXPECT_EQ(window->ElementNo(), c);
  window->NavigationButtonClick(window->BackButton);
  EXPECT_EQ(window->ElementNo(), c);
  window->findChild<QAction*>("FirstElement1")->trigger();
  EXPECT_EQ(window->ElementNo(), 1);
  // Posted messages reach the same moves.
  PostPrivateMessage(window.get(), TPrivateMessage::ElGoToElement, 0, b);
  QApplication::sendPostedEvents(window.get());
  EXPECT_EQ(window->ElementNo(), b);
}

TEST_F(ElWindTest, ChildRemovedWarnsBeforeAskingToContinue) {
  const std::int32_t a = AddItem("a", "1");
  const std::int32_t b = AddItem("b", "2");
  window->LearnClick();
  ASSERT_EQ(window->ElementNo(), a);
  window->PostMessageToSelf(int(TPrivateMessage::ElChildRemoved), 0, b);
  window->PostMessageToSelf(int(TPrivateMessage::ElContinue), 0, 0);
  sink.Answer(mrNo);
  for (int i = 0; i < 3; ++i) QApplication::sendPostedEvents(window.get());
  EXPECT_EQ(window->ElementNo(), b);
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0].text, "Warning! The last child of the displayed element has been moved or deleted");
  EXPECT_EQ(sink.shown[1].text, "Continue repetitions?");
  EXPECT_EQ(window->Core().LearningMode, lmNone);
}

// The message lets what waits run before the element is shown and again before the warning: a message
// posted before it is handled with the old element shown, one posted while the element is shown before
// the warning.
TEST_F(ElWindTest, ChildRemovedLetsWaitingMessagesRunBeforeShowingAndBeforeWarning) {
  const std::int32_t a = AddItem("a", "1");
  const std::int32_t b = AddItem("b", "2");
  window->GoToElement(a);
  struct Seen {
    std::int32_t element = -1;
    std::size_t messages = 99;
  };
  Seen before, after;
  QObject marker;
  auto mark = [&](Seen& seen) {
    QTimer::singleShot(0, &marker, [&] { seen = {window->ElementNo(), sink.shown.size()}; });
  };
  mark(before);
  window->OnElementShown = [&](std::int32_t) { mark(after); };
  window->PostMessageToSelf(int(TPrivateMessage::ElChildRemoved), 0, b);
  sink.Clear();
  QApplication::sendPostedEvents(window.get());
  window->OnElementShown = nullptr;
  EXPECT_EQ(before.element, a);
  EXPECT_EQ(before.messages, 0u);
  EXPECT_EQ(after.element, b);
  EXPECT_EQ(after.messages, 0u) << "handled before the warning";
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Warning! The last child of the displayed element has been moved or deleted");
}

TEST_F(ElWindTest, AltClickCyclesTheEditingModes) {
  const std::int32_t a = AddItem("a", "1");
  window->GoToElement(a);
  const int expected[] = {emEditing, emDragging, emDisplay};
  for (int mode : expected) {
    QTest::mouseClick(window->BottomNotebook->currentWidget(), Qt::LeftButton, Qt::AltModifier, QPoint(2, 2));
    EXPECT_EQ(window->Core().ElementMode, mode);
  }
  SetAccessLevel(alLearnOnly);
  QTest::mouseClick(window->BottomNotebook->currentWidget(), Qt::LeftButton, Qt::AltModifier, QPoint(2, 2));
  EXPECT_EQ(window->Core().ElementMode, emDisplay);
}

// Every element counts as a leech.
class TAllLeeches : public TDefaultStatisticsNeighbours {
 public:
  bool ElementMatchesFilter(std::int32_t, const TElementInfo&, const std::string& filter, bool) override {
    return filter == "Leech";
  }
};

TEST_F(ElWindTest, LeechQuestionRaisesTheAutoForgetPrompt) {
  const std::int32_t a = AddItem("a", "1");
  window->LearnClick();
  window->ShowAnswerClick();
  window->GradeClick(4);
  window->NextRepetitionClick();
  ASSERT_EQ(Record(a).Status, ElementStatus::Memorized);
  AdvanceDays(Record(a).Interval);
  TAllLeeches leeches;
  SetStatisticsNeighbours(&leeches);
  CollectionSettings.LeechMode = 2;
  sink.AnswerChoice(0);    // forget for now
  sink.AnswerInput("1");   // at the head of the pending queue
  window->LearnClick();
  EXPECT_EQ(window->ElementNo(), a);
  EXPECT_EQ(window->Core().ElementMode, emQuestion);
  QApplication::sendPostedEvents(window.get());
  SetStatisticsNeighbours(nullptr);
  ASSERT_FALSE(sink.prompts.empty());
  EXPECT_EQ(sink.prompts.front(), "How do you want to handle this leech?");
  EXPECT_EQ(Record(a).Status, ElementStatus::Pending);
  EXPECT_EQ(db.PendingQueue->IndexOf(a), 1);
}

struct EditCase {
  const char* name;
  TAccessLevel access;
  bool saved;
};

class EditTest : public ElWindTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTest, EditedTextIsSavedWhenMovingOn) {
  const EditCase c = GetParam();
  const std::int32_t a = AddItem("Question", "Answer");
  const std::int32_t b = AddItem("Other", "Thing");
  window->GoToElement(a);
  TComponentHost& host = window->Components();
  host.EditComponent(1);
  TComponentEditor* editor = host.Editor(1);
  ASSERT_TRUE(editor && editor->Memo);
  editor->Memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(editor->Memo, " edited");
  SetAccessLevel(c.access);
  window->GoToElement(b);
  EXPECT_EQ(window->ElementNo(), b);
  EXPECT_EQ(StoredText(a, 1), c.saved ? "Question edited" : "Question");
}

INSTANTIATE_TEST_SUITE_P(Access, EditTest,
                         ::testing::Values(EditCase{"Full", alFullAccess, true},
                                           EditCase{"LearnOnly", alLearnOnly, false},
                                           EditCase{"ReadOnly", alReadOnly, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ElWindTest, EscapeEndsEditingAndKeepsTheText) {
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  window->Components().EditComponent(1);
  QPlainTextEdit* memo = window->Components().Editor(1)->Memo;
  ASSERT_TRUE(memo->hasFocus());
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, "?");
  QTest::keyClick(memo, Qt::Key_Escape);
  EXPECT_EQ(window->Components().ComponentData().GetComponentState(1), emDisplay);
  EXPECT_EQ(window->Components().GetComponentText(1), "Question?");
  // The text stored from the editor is the element's at once, not only when the element is left.
  EXPECT_EQ(StoredText(a, 1), "Question?");
  EXPECT_FALSE(window->Core().Modified);
  window->SaveElement();
  EXPECT_EQ(StoredText(a, 1), "Question?");
}

// A component changes its state under the window's painting lock with the wait cursor, both gone afterwards:
// Tab stores the edited text on its way to the next component while the window waits. An edited text is
// stored under the wait cursor also where no state changes yet (Esc saves the editors first).
TEST_F(ElWindTest, AStateChangeRunsUnderTheWaitCursorAndThePaintingLock) {
  for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Escape}) {
    SCOPED_TRACE(key);
    const std::int32_t a = AddItem("Question", "Answer");
    window->GoToElement(a);
    TComponentHost& host = window->Components();
    host.EditComponent(1);
    QPlainTextEdit* memo = host.Editor(1)->Memo;
    ASSERT_TRUE(memo->hasFocus());
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "?");
    bool waited = false, locked = false;
    const auto stored = host.OnTextStored;
    host.OnTextStored = [&] {
      waited = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      locked = !window->updatesEnabled();
      stored();
    };
    QTest::keyClick(memo, key);
    DrainPostedEvents();
    host.OnTextStored = stored;
    EXPECT_EQ(StoredText(a, 1), "Question?");
    EXPECT_TRUE(waited);
    if (key == Qt::Key_Tab) {
      EXPECT_EQ(host.CurrentComponent, 2);
      EXPECT_TRUE(locked);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window->updatesEnabled());
  }
}

// Esc ends the editing of the current component first, one component per Esc; an edited page comes back
// to display where the user left it, scrolled and with its selection.
TEST_F(ElWindTest, EscEndsTheCurrentComponentsEditingFirstAndAPageKeepsItsPlace) {
  const std::int32_t e = AddElement(1, ElementType::Topic);
  {
    TComponentData set(&db);
    set.ElementNo = e;
    ASSERT_TRUE(set.AddComponent(1, ctHTML));
    std::string page;
    for (int i = 0; i < 120; ++i) page += "<p>Paragraph " + std::to_string(i) + " of the article.</p>";
    set.SetComponentText(1, page);
    set.SetCoordinates(1, 10, 10, 400, 200);
    ASSERT_TRUE(set.AddComponent(2, ctText));
    set.SetComponentText(2, "notes");
    set.SetCoordinates(2, 10, 250, 300, 40);
    ASSERT_TRUE(set.Save(e));
  }
  window->GoToElement(e);
  TComponentHost& host = window->Components();
  Type(Qt::Key_E);  // every text into editing, the first current
  ASSERT_EQ(host.CurrentComponent, 1);
  ASSERT_EQ(host.ComponentData().GetComponentState(1), emEditing);
  ASSERT_EQ(host.ComponentData().GetComponentState(2), emEditing);
  auto* web = qobject_cast<TWeb*>(host.Control(1));
  ASSERT_TRUE(web && web->WaitForDocument());
  ASSERT_TRUE(web->ScrollTo(700));
  const int top = web->GetScrollTop();
  ASSERT_GT(top, 0);
  ASSERT_TRUE(web->SetSelection(1000, 12));
  int start = 0, length = 0;
  ASSERT_TRUE(web->GetSelection(start, length));
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_EQ(host.ComponentData().GetComponentState(1), emDisplay);
  EXPECT_EQ(host.ComponentData().GetComponentState(2), emEditing) << "one component per Esc";
  ASSERT_TRUE(web->WaitForDocument());
  EXPECT_EQ(web->GetScrollTop(), top);
  int nowStart = -1, nowLength = -1;
  ASSERT_TRUE(web->GetSelection(nowStart, nowLength));
  EXPECT_EQ(nowStart, start);
  EXPECT_EQ(nowLength, length);
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_EQ(host.ComponentData().GetComponentState(2), emDisplay);
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

TEST_F(ElWindTest, DecliningToWaitForHTMLKeepsTheEdit) {
  const std::int32_t a = AddItem("Question", "Answer");
  const std::int32_t b = AddItem("Other", "Thing");
  window->GoToElement(a);
  window->Components().EditComponent(1);
  ASSERT_TRUE(window->Components().Editor(1));
  QPlainTextEdit* memo = window->Components().Editor(1)->Memo;
  ASSERT_TRUE(memo);
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, "!");
  HTMLLoading = true;
  sink.Answer(mrNo);
  window->GoToElement(b);
  EXPECT_FALSE(HTMLLoading);
  EXPECT_EQ(window->ElementNo(), a);
  EXPECT_EQ(window->Components().ComponentCount(), 0);  // the components were given up
  EXPECT_EQ(QApplication::focusWidget(), window->Learn) << "the focus left with the edited text for the page's button";
  EXPECT_EQ(StoredText(a, 1), "Question!");
  // The element can be shown again afterwards.
  window->GoToElement(b);
  EXPECT_EQ(window->ElementNo(), b);
}

TEST_F(ElWindTest, TemplatedElementShowsItsTemplatesComponents) {
  TComponentData layout(&db);
  const std::int32_t t = AddItemTemplate(db, "Two texts", &layout);
  const std::int32_t item = AddElement(1, ElementType::Item);
  db.SetElementTemplate(item, t);
  window->GoToElement(item);
  EXPECT_EQ(window->Core().TemplateUsed, t);
  EXPECT_EQ(window->Components().ComponentCount(), layout.ComponentNo);
  EXPECT_GE(layout.ComponentNo, 2);
  TComponentData own(&db);
  own.Load(item);
  EXPECT_EQ(own.ComponentNo, 0);  // nothing of the template was copied into the element
}

TEST_F(ElWindTest, CollectionReloadsTheShownElement) {
  const std::int32_t a = AddItem("Old question", "Answer");
  window->GoToElement(a);
  EXPECT_EQ(ElementNeighbours().DisplayedElement(), a);
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(a));
  set.SetComponentText(1, "New question");
  ASSERT_TRUE(set.Save(a));
  ElementNeighbours().ReloadElement();
  EXPECT_EQ(window->ElementNo(), a);
  EXPECT_EQ(window->Components().GetComponentText(1), "New question");
  auto* label = qobject_cast<QLabel*>(window->Components().Control(1));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->text().contains("New question"));
}

// Closing the element window ends the program: it asks first, whether the main window shows or not, and
// quits only on Yes.
TEST_F(ElWindTest, ClosingAsksBeforeTheProgramEnds) {
  int quits = 0;
  bool mainVisible = true;
  window->OnQuit = [&] { ++quits; };
  window->MainWindowVisible = [&] { return mainVisible; };
  for (const bool visible : {true, false}) {
    SCOPED_TRACE(visible ? "main window shown" : "main window hidden");
    mainVisible = visible;
    sink.Clear();
    sink.Answer(mrNo);
    window->close();
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Quit Korvantis?"});
    EXPECT_EQ(quits, 0);
  }
  sink.Answer(mrYes);
  window->close();
  EXPECT_EQ(quits, 1);
}

TEST_F(ElWindTest, UserLevelsShowTheirControls) {
  struct Case {
    TAccessLevel access;
    int level;
    bool notebook, status, addNewEnabled, home;
  };
  const Case cases[] = {{alFullAccess, 0, true, false, true, false},
                        {alFullAccess, 2, true, true, true, true},
                        {alLearnOnly, 1, true, true, false, true},
                        {alReadOnly, 3, false, true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    SetAccessLevel(c.access);
    CollectionSettings.UserLevel = std::uint8_t(c.level);
    window->ApplyUserLevel();
    EXPECT_EQ(window->BottomNotebook->isVisible(), c.notebook);
    EXPECT_EQ(!window->TopicStatus->isHidden(), c.status);
    EXPECT_EQ(window->AddNew->isEnabled(), c.addNewEnabled);
    EXPECT_EQ(!window->HomeB->isHidden(), c.home);
  }
  // "Hide Navigation" hides the bar and the caption; showing it again brings both back.
  CollectionSettings.HideNavigation = true;
  window->ApplyUserLevel();
  EXPECT_TRUE(window->NavigationBar->isHidden());
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  CollectionSettings.HideNavigation = false;
  window->ApplyUserLevel();
  EXPECT_FALSE(window->NavigationBar->isHidden());
  EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ElWindTest, NextElementIsShownQuickly) {
  constexpr int kItems = 40;
  for (int i = 0; i < kItems; ++i)
    AddItem("Question number " + std::to_string(i) + " with a few words of text",
            "Answer number " + std::to_string(i));
  window->LearnClick();
  double total = 0;
  int shown = 0;
  for (int i = 0; i < kItems - 1; ++i) {
    window->ShowAnswerClick();
    window->GradeClick(4);
    const std::int32_t before = window->ElementNo();
    const auto start = std::chrono::steady_clock::now();
    window->NextRepetitionClick();  // commit, load and display the next item
    QApplication::processEvents();
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(window->ElementNo(), before);
    ++shown;
  }
  const double average = total / shown;
  std::printf("[ perf ] next element shown in %.2f ms on average (%d elements)\n", average, shown);
  EXPECT_LT(average, 100.0);
}

}  // namespace

namespace {

// Items made by Add new carry the predefined layout of two HTML components: the learning keys must still
// reach the pages while the read-only HTML controls are shown.
TEST_F(ElWindTest, LearningKeysWorkOnItemsOfHtmlComponents) {
  const std::int32_t n = AddElement(1, ElementType::Item);
  {
    TComponentData set(&db);
    set.ElementNo = n;
    set.SetItemTemplate();
    set.SetComponentText(1, "Capital of Peru?");
    set.SetComponentText(2, "Lima");
    ASSERT_TRUE(set.Save(n));
  }
  window->Learn->setFocus();
  Type(Qt::Key_Return);
  ASSERT_EQ(window->ElementNo(), n);
  ASSERT_EQ(window->Components().ComponentData().GetComponentType(1), ctHTML);
  DrainPostedEvents();  // the posted focus and autoplay requests run
  EXPECT_EQ(window->ActivePage(), "Show Answer");
  Type(Qt::Key_Space);
  EXPECT_EQ(window->ActivePage(), "Grade");
  Type(Qt::Key_5);
  EXPECT_EQ(window->ActivePage(), "Next Repetition");
  Type(Qt::Key_Return);
  EXPECT_EQ(Record(n).Status, ElementStatus::Memorized);
}

}  // namespace
namespace {

// The window's keys act from the buttons of the learning pages as from the Display page: Ctrl+C
// copies the current component, Home and End move in the tree.
TEST_F(ElWindTest, TheWindowsKeysActFromTheButtonsOfTheLearningPages) {
  const std::int32_t a = AddItem("Capital of France?", "Paris");
  AddItem("2 + 2?", "4");
  const std::int32_t last = db.LastDescendant(1);
  struct Case {
    bool answerShown;
    int key;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {{false, Qt::Key_C, Qt::ControlModifier},
               {false, Qt::Key_Home, Qt::NoModifier},
               {true, Qt::Key_End, Qt::NoModifier}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    window->Core().StopLearning(false);
    window->GoToElement(1);
    window->Learn->setFocus();
    Type(Qt::Key_Return);
    ASSERT_EQ(window->ElementNo(), a);
    if (c.answerShown) Type(Qt::Key_Space);
    ASSERT_EQ(window->ActivePage(), c.answerShown ? "Grade" : "Show Answer");
    QApplication::clipboard()->clear();
    Type(c.key, c.modifiers);
    switch (c.key) {
      case Qt::Key_C: EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Capital of France?"); break;
      case Qt::Key_Home: EXPECT_EQ(window->ElementNo(), 1); break;
      default: EXPECT_EQ(window->ElementNo(), last); break;
    }
  }
}

// Setting up repetitions raises the Synch button, so the contents window stops following the elements
// shown for learning: standard learning and random learning alike.
TEST_F(ElWindTest, RepetitionsReleaseTheContentsSynchronization) {
  AddItem("Capital of France?", "Paris");
  AddItem("2 + 2?", "4");
  const std::function<void()> starts[] = {[this] { window->LearnClick(); },
                                          [this] { window->StartBrowserLearning(true); }};
  for (const auto& start : starts) {
    window->Core().StopLearning(false);
    window->SynchButton->setChecked(true);
    start();
    EXPECT_NE(window->Core().LearningMode, lmNone);
    EXPECT_FALSE(window->SynchButton->isChecked());
  }
}

}  // namespace
