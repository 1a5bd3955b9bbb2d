// What a user who works from the keyboard meets in the program's windows: the web search's choices, the
// contents tree with Synch on, the category chooser, a browser's arrangement and the title editor.
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "foundation/ui/window_placement_ui.h"
#include "main_window_fixture.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_model.h"
#include "navigation/ui/contents_window.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "element_window/ui/title_edit.h"
#include "support/eventually.h"

namespace {

class KeyboardFirstTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    main->SetLevel(3);
    Drain();
    sink.Clear();
  }
  static bool Activate(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
    return Eventually([w] { return w->isActiveWindow(); });
  }
  // The key as the window in front receives it.
  static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key(key), modifiers);
    Drain();
  }
  static std::string Frame(const QWidget* w) {
    const QRect f = w->frameGeometry();
    return QString("%1,%2 %3x%4").arg(f.left()).arg(f.top()).arg(f.width()).arg(f.height()).toStdString();
  }
};

// Ctrl+F3 offers the web search tools by their captions: their "&" marks the letter that picks a tool and
// is never shown as a character.
TEST_F(KeyboardFirstTest, TheWebSearchChoicesShowNoAmpersands) {
  ASSERT_TRUE(ElementWindowInFront());
  sink.AnswerInput("photosynthesis");
  sink.AnswerChoice(-1);
  Press(Qt::Key_F3, Qt::ControlModifier);
  ASSERT_EQ(sink.optionTexts.size(), 1u) << ::testing::PrintToString(sink.prompts);
  const std::vector<std::string>& texts = sink.optionTexts[0];
  ASSERT_GT(texts.size(), 3u);
  EXPECT_EQ(texts[0], "&Web");
  EXPECT_EQ(texts[1], "&Encyclopedia");
  for (const std::string& text : texts) {
    // What the choice window shows: "&&" as "&", a single "&" underlining the next letter.
    QString shown = QString::fromStdString(text);
    shown.replace("&&", "\x01").remove('&').replace("\x01", "&");
    EXPECT_FALSE(shown.contains('&')) << text;
  }
}

// With Synch on, Down in the contents tree shows each element it reaches in the element window: the tree
// holds the keyboard when the window opens, and pressing Synch leaves it there.
TEST_F(KeyboardFirstTest, DownInTheContentsTreeShowsTheElementWithSynchOn) {
  ASSERT_TRUE(ElementWindowInFront());
  QAction* open = main->CommandAction("MIOpenContents");
  ASSERT_TRUE(open);
  open->trigger();
  Drain();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_TRUE(contents && Eventually([contents] { return contents->isActiveWindow(); }));
  EXPECT_TRUE(contents->Tree->hasFocus()) << "focus on " << QApplication::focusWidget()->objectName().toStdString();
  QAction* synch = nullptr;
  for (QAction* a : contents->findChildren<QAction*>())
    if (a->text() == "Synch") synch = a;
  ASSERT_TRUE(synch);
  synch->trigger();
  Drain();
  ASSERT_TRUE(synch->isChecked());
  EXPECT_TRUE(Eventually([contents] { return contents->isActiveWindow(); }));
  const QModelIndex top = contents->Model().TopIndex();
  contents->Tree->expand(top);
  contents->Tree->setCurrentIndex(top);
  Drain();
  for (int step = 1; step <= 2; ++step) {
    Press(Qt::Key_Down);
    const std::int32_t current = contents->ContentsCurrentElement();
    EXPECT_NE(current, 1) << "step " << step;
    EXPECT_EQ(ElWind->ElementNo(), current) << "step " << step;
  }
}

// The category chooser opens on the current category, last of six: at the top of the page, selected.
TEST_F(KeyboardFirstTest, TheCategoryChooserOpensOnTheCurrentCategory) {
  auto& categories = dynamic_cast<TCategoryRegistry&>(*TheCollection().CategoryRegistry);
  TCategoryRecord record;
  record.Root = record.Hook = 1;
  std::int32_t last = 0;
  for (const char* name : {"Biology", "Chemistry", "Geology", "History", "Physics"})
    ASSERT_GT(last = categories.AddCategory(record, name, false), 0);
  CollectionSettings.CurrentCategory = last;
  ASSERT_EQ(categories.SubsetCount(0), 6);
  QAction* choose = main->findChild<QAction*>("MICategories");
  ASSERT_TRUE(choose);
  choose->trigger();
  Drain();
  TRegistryForm* chooser = RegistryWindow(rkCategory);
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->TopIndex, categories.GetMemberIndex(last));
  EXPECT_EQ(chooser->CurrentIndex, chooser->TopIndex);
  EXPECT_EQ(chooser->MemberListBox->currentRow(), 0);
  ASSERT_TRUE(chooser->MemberListBox->currentItem());
  EXPECT_EQ(chooser->MemberListBox->currentItem()->text().toStdString(), "Physics");
}

// A browser's arrangement puts the element window beside it, on the screen: on a screen too narrow for
// both, the element window, which cannot be narrower than its controls, stays inside the right edge.
TEST_F(KeyboardFirstTest, ABrowsersArrangementKeepsTheElementWindowOnTheScreen) {
  const QRect area = AvailableArea(ElWind);
  ASSERT_GT(ElWind->minimumWidth(), area.width() / 2) << "the screen is wide enough for both";
  main->OpenBrowser(ikAll, {});
  Drain();
  TBrowser* browser = BrowserOfKind(ikAll);
  ASSERT_TRUE(browser);
  QAction* standard = browser->findChild<QAction*>("StandardSize");
  ASSERT_TRUE(standard);
  standard->trigger();
  Drain();
  EXPECT_TRUE(area.contains(ElWind->frameGeometry())) << Frame(ElWind);
  // The browser resized as the window manager or the user does: the element window follows its edge.
  browser->resize(browser->width() - 40, browser->height());
  Drain();
  EXPECT_TRUE(area.contains(ElWind->frameGeometry())) << Frame(ElWind);
  EXPECT_TRUE(area.contains(browser->frameGeometry())) << Frame(browser);
}

// Alt+T's title editor: beside its line it has Save, Cancel and Restore; Cancel discards what was typed.
// Opened for an element window at the top of the screen, it lies at the top of the screen, over the window.
TEST_F(KeyboardFirstTest, TheTitleEditorHasCancelAndLiesAtTheTopOfTheScreen) {
  const QRect area = AvailableArea(ElWind);
  ElWind->showNormal();
  SetFrameBounds(ElWind, QRect(area.left(), area.top(), area.width(), area.height() * 3 / 4));
  ASSERT_TRUE(ElementWindowInFront());
  std::string before;
  TheCollection().GetDisplayTitle(ElWind->ElementNo(), before);
  sink.AnswerChoice(0);  // "Edit current title", when the question is asked
  Press(Qt::Key_T, Qt::AltModifier);
  TTitleEdit* editor = ElWind->TitleEditor();
  ASSERT_TRUE(editor);
  Drain();
  QStringList buttons;
  for (QToolButton* b : editor->ButtonPanel->findChildren<QToolButton*>()) buttons << QString(b->text()).remove('&');
  EXPECT_EQ(buttons.join(",").toStdString(), "Save,Cancel,Restore");
  EXPECT_TRUE(area.contains(editor->frameGeometry())) << Frame(editor);
  EXPECT_EQ(editor->frameGeometry().top(), area.top()) << Frame(editor);
  EXPECT_TRUE(editor->frameGeometry().intersects(ElWind->frameGeometry())) << Frame(editor) << Frame(ElWind);
  EXPECT_GE(editor->height(), editor->CloseButton->sizeHint().height());

  editor->TitleMemo->setPlainText("Typed, then cancelled");
  editor->CloseButton->click();
  Drain();
  EXPECT_EQ(ElWind->TitleEditor(), nullptr);
  std::string after;
  TheCollection().GetDisplayTitle(ElWind->ElementNo(), after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(ElWind->windowTitle().toStdString(), before);
}

}  // namespace
