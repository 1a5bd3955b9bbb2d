// Script components on screen: the button runs the script (hide and show a text), stops it, and the script
// editor saves globally or for one component.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QPushButton>
#include <fstream>

#include "element_window/ui/order_editor.h"
#include "element_window/ui/tile_dialog.h"
#include "support/main_window_font.h"
#include "collection/fonts.h"
#include "collection/settings.h"
#include "collection/records.h"
#include "collection/ui/rep_history_form.h"
#include "el_wind_fixture.h"
#include "element_window/ui/el_wind_scripts.h"
#include "element_window/ui/player_pane.h"
#include "element_window/ui/script_editor.h"
#include "foundation/progress_box.h"
#include "foundation/ui/text_search_dialog.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "support/eventually.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/tone_wav.h"

class ScriptsUiTest : public ElWindTest {
 protected:
  std::int32_t AddScript(const std::string& name, const std::vector<std::string>& lines) {
    const std::int32_t member = AddEmptyObjectMember(*db.ScriptRegistry, name);
    std::int32_t p = member;
    EXPECT_TRUE(SaveScript(*db.ScriptRegistry, lines, p, false));
    return member;
  }
  // An item whose third component is a picture below its texts.
  std::int32_t ItemWithPicture(const std::string& question) {
    const std::int32_t e = AddItem(question, "Answer");
    TComponentData set(&db);
    EXPECT_TRUE(set.Load(e));
    EXPECT_TRUE(set.AddComponent(3, ctImage));
    set.SetCoordinates(3, 10, 200, 100, 100);
    EXPECT_TRUE(set.Save(e));
    return e;
  }
  // A topic with a text (1) and a script button (2) running the member; autoplay is off, so the
  // script runs only when asked.
  std::int32_t AddScriptElement(std::int32_t member) {
    const std::int32_t n = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = n;
    set.SetAutoPlay(false);
    set.AddComponent(1, ctText);
    set.SetComponentText(1, "Peekaboo");
    set.SetCoordinates(1, 10, 10, 200, 40);
    set.AddComponent(2, ctScript);
    set.SetScriptMember(2, member);
    set.SetCoordinates(2, 10, 80, 120, 40);
    EXPECT_TRUE(set.Save(n));
    return n;
  }
  // A script element with a sound component 3 beside its text and script.
  std::int32_t AddScriptElementWithSound(std::int32_t member) {
    const std::int32_t e = AddScriptElement(member);
    TComponentData set(&db);
    EXPECT_TRUE(set.Load(e));
    EXPECT_TRUE(set.AddComponent(3, ctSound));
    set.SetCoordinates(3, 250, 80, 200, 60);
    EXPECT_TRUE(set.Save(e));
    return e;
  }
  std::string MemberFileText(std::int32_t member) {
    const std::string file = window->Components().MemberFile(rkScript, member);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(ScriptsUiTest, TheButtonRunsAScriptThatHidesAndShowsAText) {
  const std::int32_t member = AddScript("Peek", {"HIDE 1", "WAIT 150", "SHOW 1"});
  window->GoToElement(AddScriptElement(member));
  auto* button = qobject_cast<QPushButton*>(window->Components().Control(2));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(Visible(1));
  button->click();
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  EXPECT_TRUE(script.Running);
  // The script hides the text at once and shows it after its wait; nothing here waits on a clock.
  EXPECT_FALSE(Visible(1));
  EXPECT_EQ(button->text().remove('&'), "Stop");
  ASSERT_TRUE(Eventually([&] { return Visible(1); }));
  ASSERT_TRUE(Eventually([&] { return !script.Running; }));
  EXPECT_EQ(button->text().remove('&'), "Play");
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  // Esc stops a running script too.
  button->click();
  ASSERT_TRUE(script.Running);
  window->ExecuteEscProcedure();
  EXPECT_FALSE(script.Running);
  EXPECT_EQ(button->text().remove('&'), "Play");
  window->Components().ShowComponent(1, true);

  // Clicked while it waits, the script stops where it is.
  button->click();
  button->click();
  EXPECT_FALSE(script.Running);
  // The end of its wait comes now: the stopped script shows nothing.
  TElWindScripts::Of(*window).ScriptTimerTimer();
  DrainPostedEvents();
  EXPECT_FALSE(Visible(1));
}

// A script line that falls due while a long run shows its box waits for the first tick after the run.
TEST_F(ScriptsUiTest, AScriptLineDueInsideALongRunWaitsForItsEnd) {
  const std::int32_t member = AddScript("Peek", {"HIDE 1", "SHOW 1"});
  window->GoToElement(AddScriptElement(member));
  auto* button = qobject_cast<QPushButton*>(window->Components().Control(2));
  ASSERT_NE(button, nullptr);
  button->click();
  TElWindScripts& scripts = TElWindScripts::Of(*window);
  ASSERT_TRUE(scripts.Interpreter().Running);
  EXPECT_FALSE(Visible(1));
  {
    TProgressBox box;
    box.Start("Long run", 1);
    scripts.ScriptTimerTimer();  // the next line falls due inside the run
    DrainPostedEvents();
    EXPECT_FALSE(Visible(1));
    EXPECT_TRUE(scripts.ScriptTimer.isActive()) << "the line is looked at again later";
    box.Finish();
  }
  scripts.ScriptTimerTimer();
  DrainPostedEvents();
  EXPECT_TRUE(Visible(1));
}

// A button whose script member was deleted from the registry says so and goes back to its play look.
TEST_F(ScriptsUiTest, AButtonWhoseScriptWasDeletedSaysSo) {
  const std::int32_t member = AddScript("Peek", {"HIDE 1"});
  db.ScriptRegistry->DeleteMember(member, false);
  ASSERT_TRUE(db.ScriptRegistry->IsDeletedMember(member));
  window->GoToElement(AddScriptElement(member));
  auto* button = qobject_cast<QPushButton*>(window->Components().Control(2));
  ASSERT_NE(button, nullptr);
  sink.Clear();
  button->click();
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot load script from filespace slot #0"});
  EXPECT_FALSE(TElWindScripts::Of(*window).Interpreter().Running);
  EXPECT_EQ(button->text().remove('&'), "Play");
  EXPECT_TRUE(Visible(1));
}

// Players blocked while a script runs: its button still stops it, and then starts nothing.
TEST_F(ScriptsUiTest, ARunningScriptsButtonStopsItAfterPlayersAreBlocked) {
  const std::int32_t member = AddScript("Peek", {"HIDE 1", "WAIT 60000", "SHOW 1"});
  window->GoToElement(AddScriptElement(member));
  auto* button = qobject_cast<QPushButton*>(window->Components().Control(2));
  ASSERT_NE(button, nullptr);
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  button->click();
  ASSERT_TRUE(script.Running);
  struct Unblock {
    ~Unblock() { CollectionSettings.BlockPlayers = false; }
  } unblock;
  CollectionSettings.BlockPlayers = true;
  button->click();
  EXPECT_FALSE(script.Running);
  EXPECT_EQ(button->text().remove('&'), "Play");
  button->click();
  EXPECT_FALSE(script.Running);
}

TEST_F(ScriptsUiTest, AutoplayRunsTheElementsScriptShownOrHidden) {
  const std::int32_t member = AddScript("Peek", {"HIDE 1", "WAIT 60000", "SHOW 1"});
  for (const std::uint8_t displayAt : {std::uint8_t(0xFF), std::uint8_t(0)}) {
    SCOPED_TRACE(int(displayAt));
    const std::int32_t e = AddScriptElement(member);
    {
      TComponentData set(&db);
      ASSERT_TRUE(set.Load(e));
      set.SetDisplayAt(2, displayAt);
      set.SetAutoPlay(true);
      ASSERT_TRUE(set.Save(e));
    }
    window->GoToElement(e);
    window->AutoPlay(false);
    TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
    EXPECT_TRUE(script.Running);
    EXPECT_FALSE(Visible(1));
    TElWindScripts::Of(*window).TerminateScripts();
  }
}

TEST_F(ScriptsUiTest, FontShowsTheRegisteredFontInPlaceUntilTheTextIsEdited) {
  TFontRecord record;
  InitFontRecord(record);
  record.Name = "Courier";
  ASSERT_GT(db.FontRegistry->AddFont(record, "Typewriter", false), 0);
  const std::int32_t member = AddScript("Font", {"FONT 1 Typewriter"});
  window->GoToElement(AddScriptElement(member));
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  qobject_cast<QPushButton*>(window->Components().Control(2))->click();
  ASSERT_TRUE(Eventually([&] { return !script.Running; }));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(window->Components().Control(1)->font().family(), "Courier");
  // The font is shown, not stored: editing the text brings back its own look.
  EXPECT_TRUE(window->Components().IsTextSubstituted(1));
  window->Components().StartEditing(1);
  EXPECT_FALSE(window->Components().IsTextSubstituted(1));
  EXPECT_NE(window->Components().Control(1)->font().family(), "Courier");
}

TEST_F(ScriptsUiTest, ASlotFileLinkRunsItsScriptWithoutAButton) {
  const std::int32_t member = AddScript("Hide", {"HIDE 1"});
  window->GoToElement(AddScriptElement(member));
  const std::int32_t slot = db.ScriptRegistry->GetFilespaceSlot(member);
  EXPECT_TRUE(TElWindScripts::Of(*window).RunSlotScript(slot));
  ASSERT_TRUE(Eventually([&] { return !Visible(1); }));
  EXPECT_FALSE(TElWindScripts::Of(*window).RunSlotScript(slot + 1000));
}

// The element window's own dialogs and panes speak in the main window's font, not in the element window's.
TEST_F(ScriptsUiTest, TheElementWindowsDialogsSpeakInTheMainWindowsFont) {
  const TLargerMainWindowFont main;
  const std::int32_t member = AddScript("Font", {"HIDE 1"});
  window->GoToElement(AddScriptElement(member));
  TScriptEditor editor(*db.ScriptRegistry, member, 2, window.get());
  TTileDlg tiling(window.get(), 5, 2, 3);
  TOrderEditor order(window.get(), {});
  TPlayerForm pane(window.get(), false);
  for (QWidget* w : std::initializer_list<QWidget*>{&editor, &tiling, &order, &pane})
    EXPECT_EQ(w->font().pointSize(), main.font.pointSize()) << w->objectName().toStdString();
}

// The templates menu is the form's: a right click on a button opens it as one on the text does.
TEST_F(ScriptsUiTest, TheTemplatesMenuOpensFromTheButtonsToo) {
  const std::int32_t member = AddScript("Menu", {"HIDE 1"});
  window->GoToElement(AddScriptElement(member));
  TScriptEditor editor(*db.ScriptRegistry, member, 2, window.get());
  editor.show();
  auto* menu = editor.findChild<QMenu*>("PopupMenu1");
  ASSERT_NE(menu, nullptr);
  for (QWidget* w : std::initializer_list<QWidget*>{editor.OK, editor.SaveBtn, editor.Memo1}) {
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w, &click);
    EXPECT_TRUE(menu->isVisible()) << w->objectName().toStdString();
    menu->hide();
  }
  editor.hide();
}

TEST_F(ScriptsUiTest, AScriptSharedByThreeComponentsAsksWhetherTheChangeIsGlobal) {
  const std::int32_t member = AddScript("Shared", {"HIDE 1"});
  const std::int32_t n = AddScriptElement(member);
  std::int32_t p = member;
  db.ScriptRegistry->AddUser(p, n + 100);
  db.ScriptRegistry->AddUser(p, n + 101);
  window->GoToElement(n);
  TScriptEditor editor(*db.ScriptRegistry, member, 2, window.get());
  editor.show();
  EXPECT_EQ(editor.UserCount(), 3);
  EXPECT_TRUE(editor.Clone->isEnabled());
  EXPECT_EQ(editor.Memo1->toPlainText().toStdString(), "HIDE 1");
  editor.Memo1->appendPlainText("  SHOW 1\n\n");
  sink.Clear();
  sink.Answer(mrCancel);
  editor.OKClick();
  EXPECT_TRUE(editor.isVisible());  // Cancel saves nothing and keeps the editor open
  EXPECT_EQ(sink.Last(), "Warning! This script is used by 2 other components\r\nDo you want the changes to be global?");
  EXPECT_EQ(MemberFileText(member), "HIDE 1\r\n");
  sink.Answer(mrNo);
  sink.AnswerInput("Mine");
  editor.OKClick();
  EXPECT_FALSE(editor.isVisible());
  EXPECT_NE(editor.Member(), member);
  EXPECT_EQ(MemberFileText(member), "HIDE 1\r\n");
  EXPECT_EQ(MemberFileText(editor.Member()), "HIDE 1\r\nSHOW 1\r\n");
  EXPECT_EQ(GlobalChangeQuestion(2).substr(0, 52), "Warning! This script is used by 1 another component\r");
}

TEST_F(ScriptsUiTest, ASavedScriptClosesWithoutAskingAgain) {
  const std::int32_t member = AddScript("Own", {"HIDE 1"});
  window->GoToElement(AddScriptElement(member));
  TScriptEditor editor(*db.ScriptRegistry, member, 2, window.get());
  editor.show();
  EXPECT_FALSE(editor.Clone->isEnabled());  // used by this component only
  sink.Clear();
  editor.OKClick();  // OK without an edit still saves, without a question
  EXPECT_TRUE(sink.Texts().empty());
  EXPECT_EQ(MemberFileText(member), "HIDE 1\r\n");

  // Shared by two: the change asks once; the copy is this component's alone, so OK neither asks nor copies again.
  std::int32_t p = member;
  db.ScriptRegistry->AddUser(p, 999);
  TScriptEditor shared(*db.ScriptRegistry, member, 2, window.get());
  shared.show();
  shared.Memo1->appendPlainText("WAIT 5");
  sink.Answer(mrNo);
  sink.AnswerInput("Copy");
  shared.SaveBtnClick();
  const std::int32_t copy = shared.Member();
  EXPECT_NE(copy, member);
  EXPECT_EQ(sink.Texts().size(), 1u);
  shared.OKClick();
  EXPECT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(shared.Member(), copy);

  // Escape in the memo after an edit asks whether to save; the template menu inserts at the caret.
  TScriptEditor escape(*db.ScriptRegistry, member, 2, window.get());
  escape.show();
  escape.Memo1->moveCursor(QTextCursor::End);
  escape.findChild<QAction*>("MIWait")->trigger();
  EXPECT_TRUE(escape.Memo1->toPlainText().endsWith("WAIT <Ms>"));
  sink.Clear();
  sink.Answer(mrNo);
  QTest::keyClick(escape.Memo1, Qt::Key_Escape);
  EXPECT_EQ(sink.Last(), "Script changed\r\nDo you want to save changes?");
  EXPECT_FALSE(escape.isVisible());
  EXPECT_EQ(MemberFileText(member), "HIDE 1\r\n");
}

// The mark set by an edit stays after a global save: OK asks about the shared script again, and Escape
// asks whether to save.
TEST_F(ScriptsUiTest, ASaveKeepsTheModifiedMarkSoOKAndEscapeStillAsk) {
  const std::int32_t member = AddScript("Shared", {"HIDE 1"});
  window->GoToElement(AddScriptElement(member));
  std::int32_t p = member;
  db.ScriptRegistry->AddUser(p, 999);
  const std::string global = "Warning! This script is used by 1 another component\r\nDo you want the changes to be global?";
  struct Case {
    const char* typed;
    bool escape;        // Escape in the memo, else OK
    int answer;         // to the question that OK or Escape asks
    std::string asked;  // that question
    bool openAfter;
    const char* saved;  // the member's text after the global save
  };
  const Case cases[] = {{"X", false, mrCancel, global, true, "XHIDE 1\r\n"},
                        {"Y", true, mrNo, "Script changed\r\nDo you want to save changes?", false, "YXHIDE 1\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TScriptEditor editor(*db.ScriptRegistry, member, 2, window.get());
    editor.show();
    QTest::keyClicks(editor.Memo1, c.typed);
    sink.Clear();
    sink.Answer(mrYes);
    QTest::mouseClick(editor.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(MemberFileText(member), c.saved);
    EXPECT_TRUE(editor.Modified());
    sink.Answer(c.answer);
    if (c.escape)
      QTest::keyClick(editor.Memo1, Qt::Key_Escape);
    else
      QTest::mouseClick(editor.OK, Qt::LeftButton);
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{global, c.asked}));
    EXPECT_EQ(editor.isVisible(), c.openAfter);
    EXPECT_EQ(MemberFileText(member), c.saved);
  }
}

// Every template key typed in the memo of the editor that Edit script opens inserts its template there,
// the keys the memo has a use of its own for (Ctrl+X cuts) included.
TEST_F(ScriptsUiTest, EveryTemplateKeyTypedInTheMemoInsertsItsTemplate) {
  const std::int32_t member = AddScript("Keys", {"HIDE 1"});
  window->GoToElement(AddScriptElement(member));
  int keys = 0;
  window->RunDialog = [&](QDialog& dialog) {
    auto& editor = static_cast<TScriptEditor&>(dialog);
    editor.show();
    editor.activateWindow();
    EXPECT_TRUE(Eventually([&] { return QApplication::activeWindow() == &editor; }));
    for (const TScriptTemplate& t : ScriptTemplates()) {
      if (!*t.shortcut) continue;
      SCOPED_TRACE(t.name);
      ++keys;
      editor.Memo1->setPlainText("abc");
      editor.Memo1->selectAll();
      editor.Memo1->setFocus();
      const QKeyCombination key = QKeySequence(QString::fromLatin1(t.shortcut))[0];
      QTest::keyClick(editor.Memo1, key.key(), key.keyboardModifiers());
      EXPECT_EQ(editor.Memo1->toPlainText().toStdString(), t.text) << "the selection is replaced";
    }
    editor.reject();
    return int(QDialog::Rejected);
  };
  window->EditScript(2);
  EXPECT_EQ(keys, 11);
  EXPECT_EQ(MemberFileText(member), "HIDE 1\r\n");
}

TEST_F(ScriptsUiTest, EditScriptMakesAMemberAndOpensTheEditor) {
  const std::int32_t n = AddScriptElement(0);
  window->GoToElement(n);
  window->Components().SetCurrentComponent(2);
  window->RunDialog = [](QDialog& dialog) {
    auto& editor = static_cast<TScriptEditor&>(dialog);
    editor.show();
    editor.Memo1->setPlainText("SHOW 1");
    editor.OKClick();
    return int(QDialog::Accepted);
  };
  sink.AnswerInput("Fresh script");
  window->EditScript(2);
  const std::int32_t member = window->Components().ComponentData().GetScriptMember(2);
  ASSERT_GT(member, 0);
  EXPECT_EQ(MemberFileText(member), "SHOW 1\r\n");
  // The component's link is in the collection before the element is left.
  TComponentData stored(&db);
  ASSERT_TRUE(stored.Load(n));
  EXPECT_EQ(stored.GetScriptMember(2), member);
}

TEST_F(ScriptsUiTest, AClickOnAHitTestedPictureGradesTheRepetition) {
  const std::int32_t a = ItemWithPicture("Click the top left corner");
  ItemWithPicture("Again");
  window->LearnClick();
  ASSERT_EQ(window->ElementNo(), a);
  ASSERT_EQ(window->ActivePage(), PageShowAnswer);
  TElWindScripts& scripts = TElWindScripts::Of(*window);
  scripts.Interpreter().ExecuteScriptCommand("HITTEST 3 [(0,0)(50,0)(50,50)(0,50)]");
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  QWidget* picture = window->Components().Control(3);
  ASSERT_NE(picture, nullptr);
  QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(window->ActivePage(), PageNextRepetition);
  EXPECT_EQ(window->Core().Grade, 4);
  // Outside the area: a failing grade.
  window->NextRepetitionClick();
  ASSERT_EQ(window->ActivePage(), PageShowAnswer);
  scripts.Interpreter().ExecuteScriptCommand("HITTEST 3 [(0,0)(50,0)(50,50)(0,50)]");
  QTest::mouseClick(window->Components().Control(3), Qt::LeftButton, {}, QPoint(90, 90));
  EXPECT_EQ(window->Core().Grade, 2);
}

// A hit test takes one answer: a second click on the picture grades nothing. Outside a repetition the
// click gives the grade's feedback only.
TEST_F(ScriptsUiTest, AHitTestedPictureAnswersOnceAndOnTheDisplayPageOnlyGivesFeedback) {
  const std::int32_t a = ItemWithPicture("Click the top left corner");
  TElWindScripts& scripts = TElWindScripts::Of(*window);
  window->LearnClick();
  ASSERT_EQ(window->ElementNo(), a);
  scripts.Interpreter().ExecuteScriptCommand("HITTEST 3 [(0,0)(50,0)(50,50)(0,50)]");
  QTest::mouseClick(window->Components().Control(3), Qt::LeftButton, {}, QPoint(90, 90));
  ASSERT_EQ(window->Core().Grade, 2);
  window->RepetitionCancelClick();  // the grade is taken back: the page "Grade" again
  ASSERT_EQ(window->ActivePage(), PageGrade);
  QTest::mouseClick(window->Components().Control(3), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(window->ActivePage(), PageGrade) << "the picture answered its test already";
  window->Core().StopLearning(false);
  window->Core().SetElementMode(emDisplay);
  ASSERT_EQ(window->ActivePage(), PageDisplay);
  scripts.Interpreter().ExecuteScriptCommand("HITTEST 3 [(0,0)(50,0)(50,50)(0,50)]");
  QTest::mouseClick(window->Components().Control(3), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(window->ActivePage(), PageDisplay);
  EXPECT_EQ(window->TopicStatus->text(), "Passed!");
  EXPECT_EQ(Record(a).Status, ElementStatus::Pending) << "nothing is committed";
}

TEST_F(ScriptsUiTest, StatusAndTipsReachTheShell) {
  std::vector<int> calls;
  TElWindScripts::OnShowStatusBar = [&](bool on) { calls.push_back(on ? 1 : 0); };
  TElWindScripts::OnShowTips = [&] { calls.push_back(2); };
  TElWindScripts& scripts = TElWindScripts::Of(*window);
  for (const char* line : {"STATUS ON", "STATUS OFF", "TIPS"}) scripts.Interpreter().ExecuteScriptCommand(line);
  TElWindScripts::OnShowStatusBar = nullptr;
  TElWindScripts::OnShowTips = nullptr;
  EXPECT_EQ(calls, (std::vector<int>{1, 0, 2}));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  // Without a shell the script says so instead of doing nothing.
  scripts.Interpreter().ExecuteScriptCommand("TIPS");
  EXPECT_FALSE(sink.Texts().empty());
}

TEST_F(ScriptsUiTest, ALabelDraggedOntoItsRectangleGradesTheRepetition) {
  const auto send = [](QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  // Drags the question's label so that the point grabbed lands on the picture's (x, y).
  const auto dragLabelTo = [&](int x, int y) {
    QWidget* label = window->Components().Control(1);
    QWidget* picture = window->Components().Control(3);
    ASSERT_TRUE(label && picture);
    const QPoint grab(2, 2);
    send(label, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    const QPoint target = picture->geometry().topLeft() + QPoint(x, y);
    const QPoint inLabel = label->mapFromParent(target);
    send(label, QEvent::MouseMove, inLabel, Qt::LeftButton);
    EXPECT_EQ(label->geometry().topLeft() + grab, target) << "the label follows the mouse";
    send(label, QEvent::MouseButtonRelease, label->mapFromParent(target), Qt::NoButton);
  };
  const std::int32_t a = ItemWithPicture("Drag me onto the corner");
  ItemWithPicture("Again");
  window->LearnClick();
  ASSERT_EQ(window->ElementNo(), a);
  ASSERT_EQ(window->ActivePage(), PageShowAnswer);
  TElWindScripts& scripts = TElWindScripts::Of(*window);
  scripts.Interpreter().ExecuteScriptCommand("DRAGMATCH 3 [1] [(0,0,50,50)]");
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  // Let go over the page's buttons, outside the canvas: no drop, the test goes on.
  {
    QWidget* label = window->Components().Control(1);
    send(label, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
    const QPoint over = label->mapFromGlobal(window->ShowAnswer->mapToGlobal(QPoint(3, 3)));
    send(label, QEvent::MouseMove, over, Qt::LeftButton);
    send(label, QEvent::MouseButtonRelease, over, Qt::NoButton);
    EXPECT_EQ(window->ActivePage(), PageShowAnswer);
    EXPECT_EQ(window->Core().Grade, NoGrade);
  }
  dragLabelTo(20, 20);
  EXPECT_EQ(window->ActivePage(), PageNextRepetition);
  EXPECT_EQ(window->Core().Grade, 4);
  // Dropped beside its rectangle: a failing grade.
  window->NextRepetitionClick();
  ASSERT_EQ(window->ActivePage(), PageShowAnswer);
  scripts.Interpreter().ExecuteScriptCommand("DRAGMATCH 3 [1] [(0,0,50,50)]");
  dragLabelTo(80, 80);
  EXPECT_EQ(window->Core().Grade, 2);
}

// A press on a label of the running test clears the status text and gives a label showing a translation
// its own words back; the drag shows the mouse position and the drop clears it. A label carrying an element
// hyperlink is followed instead of being dragged.
TEST_F(ScriptsUiTest, ATestLabelsPressComesAfterItsHyperlinkAndTheDragShowsWhereTheMouseIs) {
  const auto send = [](QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  TElWindScripts& scripts = TElWindScripts::Of(*window);
  TComponentHost& host = window->Components();
  const std::int32_t a = ItemWithPicture("Drag me");
  window->GoToElement(a);
  scripts.Interpreter().ExecuteScriptCommand("DRAGMATCH 3 [1] [(0,0,50,50)]");
  QWidget* label = host.Control(1);
  QWidget* picture = host.Control(3);
  ASSERT_TRUE(label && picture);
  window->TopicStatus->setText("Passed!");
  host.DisplayComponentText(1, "Zieh mich");
  ASSERT_TRUE(host.IsTextSubstituted(1));
  send(label, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
  EXPECT_EQ(window->TopicStatus->text(), "");
  EXPECT_FALSE(host.IsTextSubstituted(1));
  const QPoint target = picture->geometry().topLeft() + QPoint(80, 80);
  send(label, QEvent::MouseMove, label->mapFromParent(target), Qt::LeftButton);
  EXPECT_EQ(window->TopicStatus->text(), QString("X=%1 Y=%2").arg(target.x()).arg(target.y()));
  send(label, QEvent::MouseButtonRelease, label->mapFromParent(target), Qt::NoButton);
  EXPECT_EQ(window->Core().Grade, 2) << "dropped beside its rectangle";
  EXPECT_FALSE(window->TopicStatus->text().startsWith("X=")) << window->TopicStatus->text().toStdString();

  const std::int32_t linked = ItemWithPicture("Follow me");
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(linked));
    set.SetHyperlink(1, a);
    set.SetModified(true);
    ASSERT_TRUE(set.Save(linked));
  }
  window->GoToElement(linked);
  scripts.Interpreter().ExecuteScriptCommand("DRAGMATCH 3 [1] [(0,0,50,50)]");
  label = host.Control(1);
  ASSERT_TRUE(label);
  send(label, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
  send(label, QEvent::MouseMove, QPoint(40, 40), Qt::LeftButton);
  send(label, QEvent::MouseButtonRelease, QPoint(40, 40), Qt::NoButton);
  DrainPostedEvents();
  EXPECT_EQ(window->ElementNo(), a);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ScriptsUiTest, APlayThatNeverStartsDoesNotHoldTheScript) {
  const std::int32_t member = AddScript("Play", {"PLAY 3", "HIDE 1"});
  const std::int32_t e = AddScriptElementWithSound(member);
  window->GoToElement(e);
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  script.LaunchScript(2);
  EXPECT_TRUE(script.Running);
  ASSERT_TRUE(Eventually([&] { return !Visible(1); }));
  ASSERT_TRUE(Eventually([&] { return !script.Running; }));
}

TEST_F(ScriptsUiTest, TheEndOfAWaitedPlayGoesBackToThePreviousListenerAndTheScriptGoesOn) {
  const std::int32_t member = AddScript("Play", {"HIDE 1"});
  const std::int32_t e = AddScriptElementWithSound(member);
  window->GoToElement(e);
  TPlayerForm* pane = window->GetPlayer(3);
  ASSERT_NE(pane, nullptr);
  int heardBefore = 0;
  pane->OnFinished = [&heardBefore] { ++heardBefore; };
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  script.ExecuteScriptCommand("PLAY 3");
  ASSERT_TRUE(script.PlayWait);
  ASSERT_TRUE(pane->OnFinished);
  // The player reports the end as it does when the sound stops.
  pane->OnFinished();
  EXPECT_EQ(heardBefore, 1);
  ASSERT_TRUE(Eventually([&] { return !script.PlayWait; }));
  pane->OnFinished();
  EXPECT_EQ(heardBefore, 2);
}

// A script waiting for a continuous sound goes on once the sound has played through; the sound loops on.
TEST_F(ScriptsUiTest, AWaitedContinuousSoundLetsTheScriptGoOnAndLoopsOn) {
  TempDir files;
  const std::string wav = files.File("tone.wav");
  WriteToneWav(wav, 250, 8000, 40, 3000);
  SilentRegistryChanges = true;
  const std::int32_t sound = ImportFileAsMember(*db.RegistryOfKind(rkSound), wav, "tone", false, true, 0);
  SilentRegistryChanges = false;
  const std::int32_t e = AddScriptElementWithSound(AddScript("Play", {"PLAY 3", "HIDE 1"}));
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(e));
  set.SetSoundMember(3, sound);
  set.SetContinuous(3, 1);
  ASSERT_TRUE(set.Save(e));
  window->GoToElement(e);
  TPlayerForm* pane = window->GetPlayer(3);
  ASSERT_NE(pane, nullptr);
  pane->MediaPlayer1.SetMuted(true);
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  script.LaunchScript(2);
  ASSERT_TRUE(Eventually([&] { return pane->Loops >= 1; })) << pane->Loops;
  EXPECT_TRUE(Eventually([&] { return !Visible(1); })) << "the script's next line ran";
  EXPECT_TRUE(Eventually([&] { return !script.Running; }));
  EXPECT_TRUE(Eventually([&] { return pane->Loops >= 2; })) << "the sound goes on looping";
  window->StopAllPlayers();
}

// A script waiting for a sound goes on when that play is stopped rather than played through: by the
// sound's Stop button or by another sound starting. While it plays, however long it takes to start, the
// script waits.
TEST_F(ScriptsUiTest, AWaitedSoundThatIsStoppedLetsTheScriptGoOn) {
  TempDir files;
  SilentRegistryChanges = true;
  std::int32_t sounds[2] = {};
  for (int i = 0; i < 2; ++i) {
    const std::string wav = files.File("long" + std::to_string(i) + ".wav");
    WriteToneWav(wav, 30000, 8000, 40, 3000);
    sounds[i] = ImportFileAsMember(*db.RegistryOfKind(rkSound), wav, "long " + std::to_string(i), false, true, 0);
  }
  SilentRegistryChanges = false;
  const std::int32_t e = AddScriptElementWithSound(AddScript("Play", {"PLAY 3", "HIDE 1"}));
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    set.SetSoundMember(3, sounds[0]);
    ASSERT_TRUE(set.AddComponent(4, ctSound));
    set.SetCoordinates(4, 250, 150, 200, 60);
    set.SetSoundMember(4, sounds[1]);
    ASSERT_TRUE(set.Save(e));
  }
  struct Case {
    const char* how;
    std::function<void()> stop;
  };
  const Case cases[] = {
      {"the Stop button", [&] {
         window->GetPlayer(3)->SetPanel(ppButtons);
         window->GetPlayer(3)->Buttons[pbStop]->click();
       }},
      {"another sound starting", [&] { window->Components().PlayComponent(4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    window->GoToElement(e);
    window->Components().Control(1)->show();
    TPlayerForm* pane = window->GetPlayer(3);
    ASSERT_NE(pane, nullptr);
    pane->MediaPlayer1.SetMuted(true);
    window->GetPlayer(4)->MediaPlayer1.SetMuted(true);
    TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
    script.LaunchScript(2);
    ASSERT_TRUE(Eventually([&] { return pane->MediaPlayer1.ToMilliseconds(pane->MediaPlayer1.Position()) >= 2500; }));
    ASSERT_TRUE(script.PlayWait);
    ASSERT_TRUE(Visible(1));
    c.stop();
    EXPECT_TRUE(Eventually([&] { return !Visible(1); })) << "the script's next line ran";
    EXPECT_TRUE(Eventually([&] { return !script.Running; }));
    EXPECT_FALSE(pane->OnStopped) << "the pane's listeners are as before the wait";
    window->StopAllPlayers();
  }
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// Esc steps out one thing at a time in its order: the search dialog, the repetition history, the
// editing, the registry windows; only then, in display, the script stops.
TEST_F(ScriptsUiTest, EscTakesItsStepsInOrderAndStopsScriptsOnlyInDisplay) {
  const std::int32_t member = AddScript("Long", {"WAIT 60000", "WAIT 60000", "WAIT 60000", "HIDE 1"});
  const std::int32_t e = AddScriptElement(member);
  window->GoToElement(e);
  qobject_cast<QPushButton*>(window->Components().Control(2))->click();
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  ASSERT_TRUE(script.Running);
  window->Components().EditComponent(1);
  ASSERT_TRUE(OpenRegistryWindow(rkText, 0, nullptr));
  ShowRepetitionHistory(e, window.get());
  window->SearchDialog().show();

  window->ExecuteEscProcedure();
  EXPECT_FALSE(window->SearchDialog().isVisible());
  ASSERT_NE(RepetitionHistoryWindow(), nullptr);
  EXPECT_TRUE(RepetitionHistoryWindow()->isVisible());
  window->ExecuteEscProcedure();
  EXPECT_TRUE(RepetitionHistoryWindow() == nullptr || !RepetitionHistoryWindow()->isVisible());
  EXPECT_EQ(window->Components().ComponentData().GetComponentState(1), emEditing);
  window->ExecuteEscProcedure();
  EXPECT_EQ(window->Components().ComponentData().GetComponentState(1), emDisplay);
  EXPECT_TRUE(script.Running) << "an Esc that ends editing leaves the script running";
  ASSERT_NE(RegistryWindow(rkText), nullptr);
  EXPECT_TRUE(RegistryWindow(rkText)->isVisible());
  window->ExecuteEscProcedure();
  EXPECT_TRUE(RegistryWindow(rkText) == nullptr || !RegistryWindow(rkText)->isVisible());
  EXPECT_TRUE(script.Running);
  window->ExecuteEscProcedure();
  EXPECT_FALSE(script.Running) << "in display Esc stops the scripts";
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Scripts that start one another: a script that plays itself, or two that play each other, would run
// for ever; the loop is stopped with one message and the window stays usable.
TEST_F(ScriptsUiTest, AScriptThatPlaysItselfOrItsStarterIsStoppedWithAMessage) {
  struct Case {
    const char* name;
    std::vector<std::string> second, third;
    const char* loop;
  };
  for (const Case& c : {Case{"itself", {"PLAY 2"}, {"HIDE 1"}, "(#2 > #2)"},
                        Case{"each other", {"HIDE 1", "PLAY 3"}, {"SHOW 1", "PLAY 2"}, "(#2 > #3 > #2)"},
                        Case{"by START", {"START 2"}, {"HIDE 1"}, "(#2 > #2)"}}) {
    SCOPED_TRACE(c.name);
    const std::int32_t e = AddScriptElement(AddScript("First", c.second));
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    ASSERT_TRUE(set.AddComponent(3, ctScript));
    set.SetScriptMember(3, AddScript("Second", c.third));
    set.SetCoordinates(3, 250, 80, 120, 40);
    ASSERT_TRUE(set.Save(e));
    window->GoToElement(e);
    sink.Clear();
    auto* button = qobject_cast<QPushButton*>(window->Components().Control(2));
    ASSERT_NE(button, nullptr);
    button->click();
    TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
    ASSERT_TRUE(Eventually([&] { return !script.Running && !sink.Texts().empty(); }))
        << "the script keeps starting itself";
    // Nothing more is pending: it stays stopped.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(script.Running);
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.Texts()[0].find("start itself again without end " + std::string(c.loop)), std::string::npos)
        << sink.Texts()[0];
    EXPECT_EQ(button->text().remove('&'), "Play");
  }
}

// Stop ends a script even when its PLAY of another script waits to be handled.
TEST_F(ScriptsUiTest, StopEndsAScriptWhosePlayIsStillPending) {
  const std::int32_t e = AddScriptElement(AddScript("Starter", {"PLAY 3"}));
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(e));
  ASSERT_TRUE(set.AddComponent(3, ctScript));
  set.SetScriptMember(3, AddScript("Hider", {"HIDE 1"}));
  set.SetCoordinates(3, 250, 80, 120, 40);
  ASSERT_TRUE(set.Save(e));
  window->GoToElement(e);
  auto* button = qobject_cast<QPushButton*>(window->Components().Control(2));
  ASSERT_NE(button, nullptr);
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  button->click();
  ASSERT_TRUE(script.Running);
  ASSERT_TRUE(script.PlayWait) << "the PLAY of the other script is posted, not yet handled";
  button->click();  // Stop
  EXPECT_FALSE(script.Running);
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  EXPECT_FALSE(script.Running) << "the stopped script's PLAY started the other script";
  EXPECT_TRUE(Visible(1));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(ScriptsUiTest, DeletingAComponentStopsTheRunningScript) {
  const std::int32_t member = AddScript("Long", {"WAIT 60000", "HIDE 1"});
  window->GoToElement(AddScriptElement(member));
  qobject_cast<QPushButton*>(window->Components().Control(2))->click();
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  ASSERT_TRUE(script.Running);
  window->Components().SetCurrentComponent(1);
  sink.Answer(mrYes);
  window->Components().MIDeleteComponentClick();
  EXPECT_EQ(window->Components().ComponentCount(), 1);
  EXPECT_FALSE(script.Running);
}

// A mouse click on a script component starts its script, stopping any other, or stops it when it is the one
// running; a text that plays a script on a click starts it (again). Space on a focused button is the
// button's own press: it stops whatever script runs, else starts its own.
TEST_F(ScriptsUiTest, AClickOnAScriptComponentStartsItOrStopsItsOwnRunningScript) {
  const std::int32_t a = AddScript("A", {"WAIT 60000"});
  const std::int32_t b = AddScript("B", {"HIDE 1", "WAIT 60000"});
  const std::int32_t e = AddScriptElement(a);  // 1 text, 2 script A
  {
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    ASSERT_TRUE(set.AddComponent(3, ctScript));
    set.SetScriptMember(3, b);
    set.SetCoordinates(3, 150, 80, 120, 40);
    ASSERT_TRUE(set.AddComponent(4, ctText));
    set.SetComponentText(4, "Play B");
    set.SetCoordinates(4, 10, 150, 200, 40);
    set.SetClickPlay(4, 3);
    set.SetModified(true);
    ASSERT_TRUE(set.Save(e));
  }
  window->GoToElement(e);
  TComponentHost& host = window->Components();
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  const auto click = [&](int n) {
    QWidget* control = host.Control(n);
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  };
  const auto running = [&] { return script.Running ? script.ScriptComponentNumber() : 0; };
  const auto runA = [&] {
    host.ShowComponent(1, true);
    script.LaunchScript(2);
    ASSERT_EQ(running(), 2);
  };

  runA();
  click(3);  // B starts and A stops: one script at a time
  EXPECT_EQ(running(), 3);
  EXPECT_FALSE(Visible(1)) << "B's first line ran";
  EXPECT_EQ(qobject_cast<QPushButton*>(host.Control(2))->text().remove('&'), "Play");
  click(3);  // B's own running script stops
  EXPECT_EQ(running(), 0);
  runA();
  click(2);
  EXPECT_EQ(running(), 0);

  // The text that plays B on a click starts B while A runs, and starts a running B again.
  runA();
  click(4);
  EXPECT_EQ(running(), 3);
  host.ShowComponent(1, true);
  host.SetComponentState(4, emDisplay);  // the click put the text into editing
  click(4);
  EXPECT_EQ(running(), 3);
  EXPECT_FALSE(Visible(1)) << "B ran again from its first line";
  host.SetComponentState(4, emDisplay);

  // Space on B's focused button while A runs: A stops, B does not start.
  runA();
  auto* buttonB = qobject_cast<QPushButton*>(host.Control(3));
  buttonB->setFocus();
  QTest::keyClick(buttonB, Qt::Key_Space);
  EXPECT_EQ(running(), 0);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}
