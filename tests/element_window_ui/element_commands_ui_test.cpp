// The element window's commands by their keys over a real collection: learning commands, duplicate,
// delete, the title editor, and whole elements through the clipboard.
#include <QClipboard>
#include <functional>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QImage>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>

#include "collection/history.h"
#include "collection/settings.h"
#include "collection/ui/rep_history_form.h"
#include "el_wind_fixture.h"
#include "element_window/command_rules.h"
#include "element_window/ui/title_edit.h"
#include "foundation/access_level.h"
#include "support/main_window_font.h"
#include "navigation/ui/contents_window.h"
#include "scheduling/ui/priority_dialog.h"

namespace {

class ElementCommandsUiTest : public ElWindTest {
 protected:
  void Key(int key, Qt::KeyboardModifiers modifiers) {
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key(key), modifiers);
  }
  std::string Caption() { return window->windowTitle().toStdString(); }
  // Runs act and closes the priority dialog it opens; the element the dialog was for, 0 when none opened.
  std::int32_t PriorityDialogElement(const std::function<void()>& act) {
    std::int32_t edited = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<TPriorityDlg*>(QApplication::activeModalWidget())) {
        edited = dialog->Element;
        dialog->reject();
      }
    });
    poll.start(10);
    act();
    poll.stop();
    return edited;
  }
};

TEST_F(ElementCommandsUiTest, DoubleClicksOnTheOutcomePanelsShowTheHistoryAndThePriority) {
  const std::int32_t a = AddItem("Capital of Peru?", "Lima");
  window->GoToElement(a);
  const auto doubleClick = [](QWidget* panel) {
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), panel->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &e);
  };
  std::vector<std::int32_t> histories;
  window->OnShowRepetitionHistory = [&](std::int32_t element) { histories.push_back(element); };
  doubleClick(window->DatePanel);
  EXPECT_EQ(histories, std::vector<std::int32_t>{a});
  // The priority dialog opens for the element.
  EXPECT_EQ(PriorityDialogElement([&] { doubleClick(window->PriorityPanel); }), a);
}

TEST_F(ElementCommandsUiTest, LearningCommandsByTheirKeys) {
  const std::int32_t a = AddItem("Capital of Peru?", "Lima");
  const std::int32_t b = AddItem("Capital of Chile?", "Santiago");
  window->GoToElement(a);
  // Ctrl+M with the interval asked, Ctrl+Shift+D into the drill, Ctrl+J to a new day.
  sink.AnswerInterval(3);
  Key(Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(Record(a).Status, ElementStatus::Memorized);
  EXPECT_EQ(Record(a).Interval, 3);
  db.DrillQueue->Add(b, false);
  Key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(db.DrillQueue->IndexOf(a), db.DrillQueue->Count());
  sink.AnswerInterval(20);
  Key(Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(Record(a).Interval, 20);
  // Ctrl+Shift+J on an element repeated today only informs.
  sink.Clear();
  Key(Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(sink.Last(), "Element has been reviewed already\r\nUse Ctrl+Shift+D instead (Add to Drill)");
  // Ctrl+Alt+L asks about the branch (the root for a child of the root) and learns it.
  sink.Clear();
  sink.Answer(mrCancel);
  Key(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_EQ(sink.shown[0].text.rfind("Do you want to learn this branch:", 0), 0u);
  // Ctrl+Shift+Enter: Done with both options ticked off deletes the childless element through the tree.
  std::unique_ptr<TContentsWindow> tree(&EnsureContentsWindow(db));
  tree->ReloadTree();
  window->GoToElement(b);
  sink.AnswerChecks("dr");
  sink.Answer(mrYes);
  Key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(db.IsDeleted(b)) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(window->ElementNo(), b);
}

// A duplicate is made in its source's category.
// Read-only access refuses the commands that commit, forget or reschedule, but later today, the branch
// commands, the priority and the repetition history stay on the menu and run by their keys.
TEST_F(ElementCommandsUiTest, ReadOnlyAccessLeavesLaterTodayTheBranchCommandsAndThePriority) {
  const std::int32_t a = AddElement(1, ElementType::Topic);
  window->GoToElement(a);
  SetAccessLevel(alReadOnly);
  window->ApplyUserLevel();
  emit window->ElementMenu->aboutToShow();
  for (const char* name : {"MILaterToday", "MILearnBranch", "MIPostpone", "MIModifyPriority", "MIShowRepetitionHistory"})
    EXPECT_TRUE(window->findChild<QAction*>(name)->isEnabled()) << name;
  for (const char* name : {"MIRemember", "MIDone", "MIDrill", "MIForceRepetition", "MIEditParamters"})
    EXPECT_FALSE(window->findChild<QAction*>(name)->isEnabled()) << name;
  emit window->ElementMenu->aboutToHide();
  // Ctrl+M memorizes nothing; Ctrl+Shift+J makes the topic due today at the place asked.
  Key(Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(Record(a).Status, ElementStatus::Pending);
  sink.Clear();
  sink.AnswerInput("1");
  Key(Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(db.OutstandingQueue->Contains(a)) << sink.Last();
  // Ctrl+Alt+L asks about the branch; Ctrl+Alt+P is refused with one message before anything is asked.
  sink.Clear();
  sink.Answer(mrCancel);
  Key(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(sink.Last().rfind("Do you want to learn this branch:", 0), 0u);
  sink.Clear();
  Key(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot postpone the branch: the collection is open read-only\r\n" +
                                                   db.KnoFileName()});
  // Alt+P opens the priority dialog for the element.
  const std::int32_t edited = PriorityDialogElement([&] { Key(Qt::Key_P, Qt::AltModifier); });
  SetAccessLevel(alFullAccess);
  EXPECT_EQ(edited, a);
}

TEST_F(ElementCommandsUiTest, ADuplicateIsInItsSourcesCategory) {
  const std::int32_t a = AddItem("Capital of Peru?", "Lima");
  const std::int32_t category = db.CategoryRegistry->AddText("Geography");
  db.SetElementCategory(a, category);
  window->GoToElement(a);
  const std::int32_t users = db.CategoryRegistry->GetUserCount(category);
  const std::int32_t copy = window->MIDuplicateClick();
  ASSERT_GT(copy, 0);
  EXPECT_EQ(db.CategoryRegistry->GetUserCount(category), users + 1) << "the duplicate is one more user";
  std::int32_t got = 0;
  db.GetElementCategory(copy, got);
  EXPECT_EQ(got, category);
  window->GoToElement(a);  // the duplicate saved as it is shown keeps it too
  db.GetElementCategory(copy, got);
  EXPECT_EQ(got, category);
}

TEST_F(ElementCommandsUiTest, DuplicateRetitleAndDelete) {
  const std::int32_t a = AddItem("Capital of Peru?", "Lima");
  db.SetElementTitle(a, "Peru");
  window->GoToElement(a);
  sink.AnswerInterval(5);
  Key(Qt::Key_M, Qt::ControlModifier);
  std::unique_ptr<TContentsWindow> tree(&EnsureContentsWindow(db));
  tree->ReloadTree();
  Key(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
  const std::int32_t copy = window->ElementNo();
  ASSERT_NE(copy, a);
  EXPECT_EQ(db.Parent(copy), a);
  EXPECT_EQ(db.LastChild(a), copy);
  EXPECT_EQ(StoredText(copy, 1), "Capital of Peru?");
  EXPECT_EQ(StoredText(copy, 2), "Lima");
  EXPECT_EQ(Caption(), "Duplicate: Peru");
  // A memorized source: the duplicate is due tomorrow.
  EXPECT_EQ(Record(copy).LastRepetition + Record(copy).Interval, db.Today() + 1);
  // Its duplicate keeps one prefix.
  Key(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(Caption(), "Duplicate: Peru");
  const std::int32_t second = window->ElementNo();

  // Alt+T on a caption that differs from the texts asks which title; E opens the editor.
  sink.AnswerChoice(0);
  Key(Qt::Key_T, Qt::AltModifier);
  TTitleEdit* editor = window->TitleEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->TitleMemo->toPlainText().toStdString(), "Duplicate: Peru");
  editor->TitleMemo->setPlainText("Peru again");
  EXPECT_EQ(Caption(), "Peru again");
  // A line break stops the live caption; saving makes it ".. ".
  editor->TitleMemo->setPlainText("Peru\nLima");
  EXPECT_EQ(Caption(), "Peru again");
  QTest::keyClick(editor->TitleMemo, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->TitleEditor(), nullptr);
  std::string title;
  db.GetDisplayTitle(second, title);
  EXPECT_EQ(title, "Peru.. Lima");

  // Delete removes the element; the root only informs.
  sink.Answer(mrYes);
  window->activateWindow();
  window->setFocus();
  Key(Qt::Key_Delete, Qt::NoModifier);
  EXPECT_TRUE(db.IsDeleted(second)) << ::testing::PrintToString(sink.Texts());
  window->GoToElement(1);
  sink.Clear();
  window->DeleteCurrentElement();
  EXPECT_EQ(sink.Last(), "Cannot delete the root element");
}

// The title offered first is the title component's text; with the title component current, the other
// choice is the first text of the element.
TEST_F(ElementCommandsUiTest, TitleChoiceOffersTheTitleComponentsTextAndTheFirstText) {
  const std::int32_t a = AddItem("Alpha", "Beta");
  window->GoToElement(a);
  window->Components().TitleComponent = 2;
  window->SetElementTitle("Beta");
  window->Components().SetCurrentComponent(2);
  sink.AnswerChoice(2);  // "Use current text"
  window->findChild<QAction*>("MITitle")->trigger();
  ASSERT_FALSE(sink.prompts.empty());
  EXPECT_EQ(sink.prompts.back(), "Which title should be used?");
  std::string title;
  db.GetDisplayTitle(a, title);
  EXPECT_EQ(title, "Alpha");
  EXPECT_EQ(window->Components().TitleComponent, 1);
}

TEST_F(ElementCommandsUiTest, TitleEditorKeepsItsElementAndCutsLongTitles) {
  const std::int32_t a = AddItem("Question A", "Answer A");
  const std::int32_t b = AddItem("Question B", "Answer B");
  window->GoToElement(a);
  window->ShowTitleEditor(a, "Old");
  TTitleEdit* editor = window->TitleEditor();
  ASSERT_NE(editor, nullptr);
  // A second opening keeps the open editor and its text.
  window->ShowTitleEditor(b, "Other");
  EXPECT_EQ(window->TitleEditor(), editor);
  EXPECT_EQ(editor->TitleMemo->toPlainText().toStdString(), "Old");
  // The window moves on: the element's dialogs close, the title editor as by Esc, the repetition history too.
  ShowRepetitionHistory(a, window.get());
  ASSERT_NE(RepetitionHistoryWindow(), nullptr);
  editor->TitleMemo->setPlainText("Typed but not saved");
  window->GoToElement(b);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->TitleEditor(), nullptr);
  EXPECT_EQ(RepetitionHistoryWindow(), nullptr);
  std::string title;
  db.GetDisplayTitle(a, title);
  EXPECT_NE(title, "Typed but not saved");
  // A long title typed by hand is cut to 180 characters and no longer follows the title component.
  window->Components().TitleComponent = 1;
  window->ShowTitleEditor(b, "Other");
  editor = window->TitleEditor();
  ASSERT_NE(editor, nullptr);
  editor->TitleMemo->setPlainText(QString(300, 'x'));
  editor->SaveTitle();
  QCoreApplication::processEvents();
  db.GetDisplayTitle(b, title);
  EXPECT_EQ(title, std::string(180, 'x'));
  EXPECT_EQ(window->Components().TitleComponent, 0);
  EXPECT_EQ(window->ElementNo(), b);
}

// The editor speaks in the main window's font, and every Enter saves (a line break comes only from a paste).
TEST_F(ElementCommandsUiTest, TitleEditorTakesTheMainWindowsFontAndAnyEnterSaves) {
  TLargerMainWindowFont main;
  const std::int32_t a = AddItem("Question A", "Answer A");
  window->GoToElement(a);
  for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
    window->ShowTitleEditor(a, "Old");
    TTitleEdit* editor = window->TitleEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->TitleMemo->font().pointSize(), main.font.pointSize());
    editor->TitleMemo->setPlainText("New " + QString::number(int(modifiers)));
    QTest::keyClick(editor->TitleMemo, Qt::Key_Return, modifiers);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->TitleEditor(), nullptr);
    std::string title;
    db.GetDisplayTitle(a, title);
    EXPECT_EQ(title, "New " + std::to_string(int(modifiers)));
  }
}

TEST_F(ElementCommandsUiTest, CopyAnElementAndPasteItAsANewItem) {
  const std::int32_t a = AddItem("Capital of Peru?", "Lima");
  db.SetElementTitle(a, "Peru");
  window->GoToElement(a);
  sink.AnswerInterval(4);
  Key(Qt::Key_M, Qt::ControlModifier);
  ASSERT_NE(Record(a).RepHist, 0);
  std::unique_ptr<TContentsWindow> tree(&EnsureContentsWindow(db));
  tree->ReloadTree();
  window->CopyElementTextToClipboard();
  const std::string text = QApplication::clipboard()->text().toStdString();
  ASSERT_NE(text.find("ParentTitle="), std::string::npos);
  // Ctrl+V recognises element text and pastes it as a new item.
  Key(Qt::Key_V, Qt::ControlModifier);
  const std::int32_t pasted = window->ElementNo();
  ASSERT_NE(pasted, a) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(StoredText(pasted, 1), "Capital of Peru?");
  EXPECT_EQ(StoredText(pasted, 2), "Lima");
  EXPECT_EQ(Record(pasted).Status, ElementStatus::Memorized);
  EXPECT_EQ(Record(pasted).Interval, 4);
  EXPECT_NE(Record(pasted).RepHist, 0);
  std::string title;
  db.GetDisplayTitle(pasted, title);
  EXPECT_EQ(title, "Peru");

  // Plain texts end with the marker line.
  window->CopyElementTexts(true);
  const std::string texts = QApplication::clipboard()->text().toStdString();
  EXPECT_NE(texts.find("Q: Capital of Peru?"), std::string::npos);
  EXPECT_NE(texts.find("=ElNo=" + std::to_string(pasted) + "="), std::string::npos);
}

// Element data read over an element that is a task take that task off its list with the rest of the
// element's own data.
TEST_F(ElementCommandsUiTest, ElementDataReadOverATaskTakeItsTaskOffItsList) {
  const std::int32_t a = AddItem("Capital of Chile?", "Santiago");
  window->GoToElement(a);
  const std::string text = window->ElementToText();
  const std::int32_t b = AddItem("Old question", "Old answer");
  const std::int32_t list = CollectionSettings.CurrentTasklist;
  const std::int32_t task = db.MakeElementTask(b, list);
  ASSERT_GT(task, 0) << ::testing::PrintToString(sink.Texts());
  ASSERT_TRUE(db.TaskExists(list, task));
  window->GoToElement(b);
  ASSERT_TRUE(window->ReadElementText(text)) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(StoredText(b, 1), "Capital of Chile?");
  EXPECT_FALSE(db.TaskExists(list, task));
  TComponentData data(&db);
  ASSERT_TRUE(data.Load(b));
  EXPECT_EQ(data.Parameters.TaskEntry, 0);
}

TEST_F(ElementCommandsUiTest, AFailedPasteLeavesTheElementIntactAndOutsideFilesStayOut) {
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  const TElementInfo before = Record(a);
  EXPECT_FALSE(window->ReadElementText("Begin Element #1\r\nnonsense\r\n"));
  EXPECT_EQ(StoredText(a, 1), "Question");
  EXPECT_EQ(Record(a), before);
  EXPECT_EQ(window->ElementNo(), a);
  // Below full access nothing is read.
  SetAccessLevel(alLearnOnly);
  sink.Clear();
  EXPECT_FALSE(window->ReadElementText(window->ElementToText()));
  SetAccessLevel(alFullAccess);

  TElementTextLines lines = {"Begin Element #2", "ImageFile=/etc/passwd",
                             "HTMFile=" + db.BasePath + "/../../secret.htm",
                             "HTMFile=" + db.BasePath + "/elements/1.htm", "End Element #2"};
  EXPECT_EQ(DropOutsideFileReferences(lines, db.BasePath), 2);
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "HTMFile=" + db.BasePath + "/elements/1.htm");
}

TEST_F(ElementCommandsUiTest, PictureAndTextOnTheClipboardPasteTheText) {
  const std::int32_t a = AddItem("", "Answer");
  window->GoToElement(a);
  window->Components().SetCurrentComponent(1);
  auto* mime = new QMimeData;
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  mime->setImageData(image);
  mime->setText("Pasted words");
  QApplication::clipboard()->setMimeData(mime);
  window->PasteFromClipboard(1);
  window->SaveElement();
  EXPECT_EQ(StoredText(a, 1), "Pasted words");
  EXPECT_EQ(window->Components().ComponentCount(), 2);
}

TEST_F(ElementCommandsUiTest, AltTWinsOverTheMainMenusMnemonic) {
  // The main menu attached to the element window has a "&Tools" menu.
  QMenu* tools = window->menuBar()->addMenu("&Tools");
  tools->addAction("Nothing");
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  sink.AnswerChoice(0);
  Key(Qt::Key_T, Qt::AltModifier);
  EXPECT_NE(window->TitleEditor(), nullptr);
  EXPECT_FALSE(tools->isVisible());
  window->CloseTitleEditor();
}

}  // namespace
