// Multiple-choice items answered by clicking their choices, the test menu that marks the choices, and
// the learning keys while a component of the question has the focus.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "collection/settings.h"
#include "element_window_ui/el_wind_fixture.h"
#include "support/eventually.h"
#include "support/rtf_member.h"

namespace {

class MultipleChoiceTest : public ElWindTest {
 protected:
  // 1 the question; 2 and 5 correct choices, 3 and 4 wrong ones.
  std::int32_t AddTest() {
    const std::int32_t n = AddElement(1, ElementType::Item);
    TComponentData set(&db);
    set.ElementNo = n;
    const char* texts[] = {"Which are in Peru?", "Lima", "Quito", "La Paz", "Cusco"};
    for (int c = 1; c <= 5; ++c) {
      EXPECT_TRUE(set.AddComponent(c, ctText));
      set.SetComponentText(c, texts[c - 1]);
      set.SetCoordinates(c, 10, 10 + (c - 1) * 60, 300, 40);
    }
    for (int c : {2, 5}) set.SetTestElement(c, 2);
    for (int c : {3, 4}) set.SetTestElement(c, 1);
    EXPECT_TRUE(set.Save(n));
    return n;
  }
  void Click(int c) {
    QWidget* control = window->Components().Control(c);
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  }
};

TEST_F(MultipleChoiceTest, WrongChoiceFailsAndTheLastCorrectOnePasses) {
  struct Case {
    std::vector<int> clicks;
    int grade;
  };
  for (const Case& c : {Case{{3}, 2}, Case{{2, 5}, 4}, Case{{5, 4}, 2}}) {
    SCOPED_TRACE(c.grade);
    const std::int32_t n = AddTest();
    window->LearnClick();
    ASSERT_EQ(window->ElementNo(), n);
    ASSERT_EQ(window->Core().ElementMode, emQuestion);
    for (std::size_t i = 0; i + 1 < c.clicks.size(); ++i) {
      Click(c.clicks[i]);
      EXPECT_EQ(window->Core().ElementMode, emQuestion) << "one correct choice of two goes on";
      EXPECT_EQ(window->Components().TestMark(c.clicks[i]), 2);
    }
    Click(c.clicks.back());
    EXPECT_EQ(window->ActivePage(), "Next Repetition");
    EXPECT_EQ(window->Core().Grade, c.grade);
    // Wrong choices framed red, correct ones blue.
    for (int k : {2, 5}) EXPECT_EQ(window->Components().TestMark(k), 2);
    for (int k : {3, 4}) EXPECT_EQ(window->Components().TestMark(k), 1);
    EXPECT_EQ(window->Components().TestMark(1), 0);
    window->NextRepetitionClick();
    EXPECT_EQ(Record(n).Status, ElementStatus::Memorized);
    EXPECT_EQ(Record(n).Repetitions, 1);
  }
}

// The feedback is the whole of a grade's: the flash and text now, the grade's sound once the page is drawn.
TEST_F(MultipleChoiceTest, OnTheDisplayPageAChoiceOnlyGivesFeedback) {
  const std::int32_t n = AddTest();
  CollectionSettings.SoundMode = 2;
  CollectionSettings.SuccessSound = 7;
  CollectionSettings.FailureSound = 9;
  std::vector<std::int32_t> played;
  window->OnPlaySoundMember = [&played](std::int32_t member) { played.push_back(member); };
  window->GoToElement(n);
  ASSERT_EQ(window->ActivePage(), "Display");
  Click(4);
  EXPECT_EQ(window->ActivePage(), "Display");
  EXPECT_EQ(window->TopicStatus->text(), "Failed!");
  DrainPostedEvents();
  EXPECT_EQ(played, std::vector<std::int32_t>{9});
  EXPECT_EQ(window->Components().TestMark(4), 1);
  EXPECT_EQ(Record(n).Status, ElementStatus::Pending) << "nothing is committed";
  // Shown again, the frames are gone.
  window->GoToElement(1);
  window->GoToElement(n);
  EXPECT_EQ(window->Components().TestMark(4), 0);
}

// Loading a choice's object again (the set rebuilt, an edit left) takes its frame away.
TEST_F(MultipleChoiceTest, RebuildingTheComponentsClearsTheMarks) {
  const std::int32_t n = AddTest();
  window->GoToElement(n);
  Click(4);
  Click(3);
  ASSERT_EQ(window->Components().TestMark(4), 1);
  ASSERT_EQ(window->Components().TestMark(3), 1);
  ASSERT_TRUE(window->Components().ReloadComponents(false));
  EXPECT_EQ(window->Components().TestMark(4), 0);
  EXPECT_EQ(window->Components().TestMark(3), 0);
  Click(2);
  ASSERT_EQ(window->Components().TestMark(2), 2);
  window->Components().SetEditing(2, true);
  window->Components().SetEditing(2, false);
  EXPECT_EQ(window->Components().TestMark(2), 0);
}

TEST_F(MultipleChoiceTest, TestMenuShowsAndSetsTheRole) {
  const std::int32_t n = AddTest();
  window->GoToElement(n);
  window->OpenComponentMenu(3, 0, 0);
  QAction* test = window->ComponentMenu->findChild<QMenu*>("MITest")->menuAction();
  EXPECT_TRUE(test->isVisible());
  EXPECT_EQ(test->text(), "MC&T (Wrong)");
  window->findChild<QAction*>("MITestCorrect")->trigger();
  window->ComponentMenu->close();
  EXPECT_EQ(test->text(), "MC&T (Correct)");
  window->SetTestElement(1, 0);
  window->GoToElement(1);  // saves
  TComponentData stored(&db);
  ASSERT_TRUE(stored.Load(n));
  EXPECT_EQ(stored.GetTestElement(3), 2);
  EXPECT_EQ(stored.GetTestElement(4), 1);
}

TEST_F(ElWindTest, SpaceShowsTheAnswerWhileTheQuestionHasTheFocus) {
  for (bool html : {false, true}) {
    SCOPED_TRACE(html);
    const std::int32_t n = AddElement(1, ElementType::Item);
    {
      TComponentData set(&db);
      set.ElementNo = n;
      if (html)
        set.SetItemTemplate();
      else
        set.SetClassicTemplate();
      set.SetComponentText(1, "Capital of Chile?");
      set.SetComponentText(2, "Santiago");
      ASSERT_TRUE(set.Save(n));
    }
    window->LearnClick();
    ASSERT_EQ(window->ElementNo(), n);
    DrainPostedEvents();
    ASSERT_EQ(window->ActivePage(), "Show Answer");
    QWidget* question = window->Components().Control(1);
    ASSERT_NE(question, nullptr);
    question->setFocusPolicy(Qt::StrongFocus);  // as after a click into the text
    question->setFocus();
    ASSERT_TRUE(question->hasFocus());
    QTest::keyClick(question, Qt::Key_Space);
    EXPECT_EQ(window->ActivePage(), "Grade");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_4);
    EXPECT_EQ(window->ActivePage(), "Next Repetition");
    window->NextRepetitionClick();
  }
}

// A rich text box shown on a page turn lets go of its selection and of the focus, which goes to the page's
// button; an empty one types in the collection's question or answer font.
TEST_F(ElWindTest, ARichTextOnATurnedPageLetsGoOfTheFocusAndAnEmptyOneTakesTheSidesFont) {
  db.QuestionFont.Name = "Courier";
  db.QuestionFont.Height = -23;
  db.AnswerFont.Name = "Times";
  db.AnswerFont.Height = -27;
  const std::int32_t n = AddElement(1, ElementType::Item);
  {
    TComponentData set(&db);
    set.ElementNo = n;
    ASSERT_TRUE(set.AddComponent(1, ctRTF));
    set.SetCoordinates(1, 10, 10, 300, 80);
    set.SetTextItem(1, AddRtfMember(*db.TextRegistry, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Capital of Chile?\\par}"),
                    false);
    for (int c : {2, 3}) {
      ASSERT_TRUE(set.AddComponent(c, ctRTF));  // empty: 2 on the question side, 3 the answer
      set.SetCoordinates(c, 10, 100 * c, 300, 80);
    }
    set.SetAnswerDisplay(3);
    ASSERT_TRUE(set.Save(n));
  }
  window->LearnClick();
  ASSERT_EQ(window->ElementNo(), n);
  DrainPostedEvents();
  ASSERT_EQ(window->ActivePage(), "Show Answer");
  auto rtf = [&](int c) { return qobject_cast<QTextEdit*>(window->Components().Control(c)); };
  ASSERT_TRUE(rtf(1) && rtf(2) && rtf(3));
  EXPECT_EQ(rtf(2)->currentCharFormat().font().pixelSize(), 23);
  EXPECT_EQ(rtf(3)->currentCharFormat().font().pixelSize(), 27);
  EXPECT_EQ(rtf(3)->document()->defaultFont().pixelSize(), 27);
  // A click into the shown text does not keep the focus there: the page's keys go on working.
  CollectionSettings.EditOnClick = false;
  QTest::mouseClick(rtf(1)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
  CollectionSettings.EditOnClick = true;
  EXPECT_EQ(QApplication::focusWidget(), window->ShowAnswer);
  rtf(1)->selectAll();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  ASSERT_EQ(window->ActivePage(), "Grade");
  EXPECT_FALSE(rtf(1)->textCursor().hasSelection());
  EXPECT_EQ(QApplication::focusWidget(), window->Pass);
}

// The question "Capital of Chile?" with a spell pad below it that holds the answer.
void AddSpellPadQuestion(TComponentData& set, const char* answer) {
  ASSERT_TRUE(set.AddComponent(1, ctText));
  set.SetComponentText(1, "Capital of Chile?");
  set.SetCoordinates(1, 10, 10, 300, 40);
  ASSERT_TRUE(set.AddComponent(2, ctSpell));
  set.SetComponentText(2, answer);
  set.SetCoordinates(2, 10, 60, 300, 30);
}

// The spell pad: the learner types the answer (spaces stay in the pad), Enter grades it against the
// answer without regard to spacing and, unless the pad is case-sensitive, to case; the answer shows below
// the pad, and a second Enter hides it without grading again.
TEST_F(ElWindTest, TheSpellPadGradesTheTypedAnswerAndShowsTheAnswerBelowIt) {
  struct Case {
    const char* typed;
    bool caseSensitive;
    int grade;
    const char* shown;
  };
  for (const Case& c : {Case{"santiago  de chile ", false, 4, "SANTIAGO DE CHILE"},
                        Case{"santiago de chile", true, 2, "Santiago de Chile"},
                        Case{"Lima", false, 2, "SANTIAGO DE CHILE"}}) {
    SCOPED_TRACE(c.typed);
    const std::int32_t n = AddElement(1, ElementType::Item);
    {
      TComponentData set(&db);
      set.ElementNo = n;
      ASSERT_NO_FATAL_FAILURE(AddSpellPadQuestion(set, "Santiago de Chile"));
      set.SetCaseSensitive(2, c.caseSensitive);
      ASSERT_TRUE(set.AddComponent(3, ctText));  // the answer side
      set.SetComponentText(3, "Santiago de Chile is the capital.");
      set.SetCoordinates(3, 10, 200, 300, 40);
      set.SetAnswerDisplay(3);
      ASSERT_TRUE(set.Save(n));
    }
    window->LearnClick();
    ASSERT_EQ(window->ElementNo(), n);
    DrainPostedEvents();
    ASSERT_EQ(window->ActivePage(), "Show Answer");
    auto* pad = qobject_cast<QPlainTextEdit*>(window->Components().Control(2));
    ASSERT_NE(pad, nullptr);
    pad->setFocus();
    QTest::keyClicks(pad, c.typed);
    EXPECT_EQ(window->ActivePage(), "Show Answer") << "a space typed into the pad turns no page";
    EXPECT_EQ(pad->toPlainText().toStdString(), c.typed);
    QTest::keyClick(pad, Qt::Key_Return);
    EXPECT_EQ(window->ActivePage(), "Next Repetition");
    EXPECT_EQ(window->Core().Grade, c.grade);
    QPlainTextEdit* result = window->Components().SpellResult;
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->isVisible());
    EXPECT_EQ(result->toPlainText().toStdString(), c.shown);
    EXPECT_EQ(result->geometry().top(), pad->geometry().bottom() + 2);
    const bool swapped = result->palette().color(QPalette::Base) == pad->palette().color(QPalette::Text);
    EXPECT_EQ(swapped, c.grade == 2) << "a wrong answer shows in the pad's colours exchanged";
    QTest::keyClick(pad, Qt::Key_Return);
    EXPECT_FALSE(result->isVisible());
    EXPECT_EQ(window->ActivePage(), "Next Repetition");
    EXPECT_EQ(window->Core().Grade, c.grade);
    window->NextRepetitionClick();
  }
}

// The answer shown below a spell pad belongs to the repetition: memorizing the element, Esc and editing the
// pad (Alt+click) take it away.
TEST_F(ElWindTest, TheSpellPadsAnswerGoesOnMemorizingAndOnEsc) {
  struct Case {
    const char* what;
    Qt::Key key;  // none: Alt+click on the pad
    Qt::KeyboardModifiers modifiers;
  };
  for (const Case& c : {Case{"memorized", Qt::Key_M, Qt::ControlModifier}, Case{"Esc", Qt::Key_Escape, Qt::NoModifier},
                        Case{"edited", Qt::Key_unknown, Qt::AltModifier}}) {
    SCOPED_TRACE(c.what);
    const std::int32_t n = AddElement(1, ElementType::Item);
    {
      TComponentData set(&db);
      set.ElementNo = n;
      ASSERT_NO_FATAL_FAILURE(AddSpellPadQuestion(set, "Santiago"));
      ASSERT_TRUE(set.Save(n));
    }
    window->GoToElement(n);
    auto* pad = qobject_cast<QPlainTextEdit*>(window->Components().Control(2));
    ASSERT_NE(pad, nullptr);
    pad->setFocus();
    QTest::keyClicks(pad, "santiago");
    QTest::keyClick(pad, Qt::Key_Return);
    QPointer<QPlainTextEdit> result = window->Components().SpellResult;
    ASSERT_TRUE(result && result->isVisible());
    sink.AnswerInterval(3);
    if (c.key == Qt::Key_unknown) {
      QTest::mouseClick(pad->viewport(), Qt::LeftButton, c.modifiers, QPoint(5, 5));
      EXPECT_EQ(window->Components().ComponentData().GetComponentState(2), emEditing);
    } else {
      QTest::keyClick(pad, c.key, c.modifiers);
    }
    EXPECT_TRUE(result && !result->isVisible());
    EXPECT_EQ(Record(n).Status, c.key == Qt::Key_M ? ElementStatus::Memorized : ElementStatus::Pending);
  }
}

}  // namespace
