// The category editor's root and hook picked in the contents window.
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QPointer>
#include <QToolButton>

#include "el_wind_fixture.h"
#include "foundation/ui/window_placement_ui.h"
#include "registries/category_tasklist.h"
#include "registries/ui/category_editor.h"
#include "registries/ui/tasklist_editor.h"
#include "support/eventually.h"
#include "support/main_window_font.h"

namespace {

// Drives the category and tasklist registry windows through the buttons, keys and rows a user
// would press. Clicking LinkRoot or LinkHook in the category editor puts the contents window's
// Pick into picking, and AcceptClick there brings the selected element back into the editor's
// Record. Picking thus ties two windows together, so two tests end it from the registry side, by
// closing the form and by changing the category. The rest check fonts, the chooser's place and the
// focus. Messages raised on the way collect in sink.
class CategoryBranch : public ElWindTest {};

// The hook is a child of the branch, so the two picks have different right answers and a value
// landing in the wrong field would show.
TEST_F(CategoryBranch, TheRootAndTheHookArePickedInTheContentsWindow) {
  const std::int32_t branch = AddElement(1, ElementType::Topic);
  const std::int32_t hook = AddElement(branch, ElementType::Topic);
  ASSERT_TRUE(OpenRegistryWindow(rkCategory, 0, nullptr));
  TRegistryForm* form = RegistryWindow(rkCategory);
  ASSERT_NE(form, nullptr);
  TCategoryEditor* editor = form->CategoryEditor;
  ASSERT_NE(editor, nullptr);
  // The picks are stored in the record of the category being edited, so one has to be loaded
  // before the buttons mean anything.
  ASSERT_GT(editor->Member, 0);
  ASSERT_TRUE(editor->LinkRoot->isEnabled());
  ASSERT_TRUE(editor->LinkHook->isEnabled());
  const struct {
    QToolButton* button;
    std::int32_t element;
  } picks[] = {{editor->LinkRoot, branch}, {editor->LinkHook, hook}};
  for (const auto& p : picks) {
    p.button->click();
    TContentsWindow* contents = ContentsWindow();
    ASSERT_NE(contents, nullptr);
    // The tree is read again first, so that the lookup below runs on a tree holding the elements
    // added above.
    contents->ReloadTree();
    ASSERT_TRUE(contents->MakeVisible(p.element, true).isValid());
    EXPECT_TRUE(contents->Pick.AcceptEnabled);
    contents->AcceptClick();
  }
  // Both fields are compared only after both picks, which also proves that picking the hook left
  // the root alone.
  EXPECT_EQ(editor->Record.Root, branch);
  EXPECT_EQ(editor->Record.Hook, hook);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(CategoryBranch, TheEditorTakesTheMainWindowsFont) {
  // Has to exist before the registry window opens, as the editor is expected to come up with the
  // enlarged font.
  TLargerMainWindowFont main;
  ASSERT_TRUE(OpenRegistryWindow(rkCategory, 0, nullptr));
  TRegistryForm* form = RegistryWindow(rkCategory);
  ASSERT_TRUE(form && form->CategoryEditor);
  EXPECT_EQ(form->CategoryEditor->font().pointSize(), main.font.pointSize());
  // A child widget can carry a font of its own, so the field is checked apart from the editor
  // around it.
  EXPECT_EQ(form->CategoryEditor->TemplateEdit->font().pointSize(), main.font.pointSize());
  CloseRegistryWindows();
}

// Closing the category registry window while its editor waits for a branch ends that picking.
TEST_F(CategoryBranch, ClosingTheCategoryWindowEndsItsBranchPicking) {
  ASSERT_TRUE(OpenRegistryWindow(rkCategory, 0, nullptr));
  // QPointer turns null when the form is destroyed, so it can still be asked after the close.
  QPointer<TRegistryForm> form = RegistryWindow(rkCategory);
  ASSERT_TRUE(form && form->CategoryEditor);
  form->CategoryEditor->LinkRoot->click();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_NE(contents, nullptr);
  ASSERT_TRUE(contents->Pick.Picking());
  form->close();
  // The test body does not return to an event loop, so the form's deferred deletion is delivered
  // by hand; otherwise the form would still exist at the next check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(form.isNull());
  // The contents window outlives the form and must not go on waiting for an editor that is gone.
  EXPECT_FALSE(contents->Pick.Picking());
  EXPECT_FALSE(contents->Pick.AcceptEnabled);
}

// A branch asked for one category is not given to another: choosing another category in the window ends
// the picking, and that category keeps its root.
TEST_F(CategoryBranch, ChoosingAnotherCategoryEndsTheBranchPicking) {
  const std::int32_t branch = AddElement(1, ElementType::Topic);
  TCategoryRecord other;
  SetDefaultCategory(other);
  // Root and hook share an element other than branch, so a branch given to the wrong category
  // would be seen in the final comparison.
  other.Root = other.Hook = AddElement(1, ElementType::Topic);
  const std::int32_t second =
      static_cast<TCategoryRegistry&>(*db.CategoryRegistry).AddCategory(other, "Zoology", false);
  ASSERT_GT(second, 0);
  ASSERT_TRUE(OpenRegistryWindow(rkCategory, 0, nullptr));
  TRegistryForm* form = RegistryWindow(rkCategory);
  ASSERT_TRUE(form && form->CategoryEditor);
  form->show();
  // The row is clicked by its position further down, which needs a window that is really on screen
  // and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 60000));
  TCategoryEditor* editor = form->CategoryEditor;
  // Guards the scenario: if the window opened on Zoology already, the click would change nothing.
  ASSERT_NE(editor->Member, second);
  editor->LinkRoot->click();
  TContentsWindow* contents = ContentsWindow();
  ASSERT_NE(contents, nullptr);
  ASSERT_TRUE(contents->Pick.Picking());
  // The user clicks the other category in the member list.
  QListWidgetItem* row = nullptr;
  for (int i = 0; i < form->MemberListBox->count(); ++i)
    if (form->MemberListBox->item(i)->text().contains("Zoology")) row = form->MemberListBox->item(i);
  ASSERT_NE(row, nullptr);
  // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
  // list widget itself.
  QTest::mouseClick(form->MemberListBox->viewport(), Qt::LeftButton, {},
                    form->MemberListBox->visualItemRect(row).center());
  ASSERT_EQ(editor->Member, second);
  EXPECT_FALSE(contents->Pick.Picking());
  EXPECT_FALSE(contents->Pick.AcceptEnabled);
  contents->ReloadTree();
  // Selecting the very branch that was asked for must not bring the accept button back once the
  // picking is over.
  ASSERT_TRUE(contents->MakeVisible(branch, true).isValid());
  EXPECT_FALSE(contents->Pick.AcceptEnabled);
  std::int32_t position = second;
  TCategoryRecord stored;
  // The registry's record and the editor's copy are both compared, since either could have taken
  // the branch alone.
  GetCategory(*db.CategoryRegistry, position, stored);
  EXPECT_EQ(stored.Root, other.Root);
  EXPECT_EQ(editor->Record.Root, other.Root);
  CloseRegistryWindows();
}

// The tasklist editor's Category and Archive buttons open the category chooser just below themselves, inside
// the screen.
TEST_F(CategoryBranch, TheTasklistEditorsCategoryChooserOpensBelowThePressedButton) {
  ASSERT_TRUE(OpenRegistryWindow(rkTasklist, 0, nullptr));
  TRegistryForm* lists = RegistryWindow(rkTasklist);
  ASSERT_NE(lists, nullptr);
  TTasklistEditor* editor = lists->TasklistEditor;
  ASSERT_NE(editor, nullptr);
  lists->show();
  for (QToolButton* button : {editor->CategoryBtn, editor->ArchiveBtn}) {
    ASSERT_TRUE(button->isEnabled());
    button->click();
    TRegistryForm* chooser = RegistryWindow(rkCategory);
    ASSERT_NE(chooser, nullptr);
    // Below the button, as far left as the screen needs to keep it whole.
    const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
    const QRect area = AvailableArea(chooser);
    // QRect::right() is the last column inside, hence the + 1. With right() at 1919 and a chooser
    // 400 wide the limit is 1520: a button at x 1700 gives 1520, one at 300 keeps 300. Only x is
    // limited; y stays at the button's lower edge.
    EXPECT_EQ(chooser->pos(), QPoint(std::min(below.x(), area.right() + 1 - chooser->frameGeometry().width()), below.y()));
    chooser->close();
  }
  CloseRegistryWindows();
}

// Esc typed in the tasklist editor's field hands the focus back to the member list; the value typed
// is kept on the way out.
TEST_F(CategoryBranch, EscInTheTasklistEditorGoesBackToTheMemberList) {
  ASSERT_TRUE(OpenRegistryWindow(rkTasklist, 0, nullptr));
  TRegistryForm* lists = RegistryWindow(rkTasklist);
  ASSERT_NE(lists, nullptr);
  TTasklistEditor* editor = lists->TasklistEditor;
  ASSERT_TRUE(editor && editor->Member > 0);
  lists->show();
  lists->activateWindow();
  // A widget reports hasFocus only inside the active window, so activation is awaited before the
  // field is given the focus.
  ASSERT_TRUE(Eventually([&] { return QApplication::activeWindow() == lists; }));
  editor->ValueEdit->setFocus();
  ASSERT_TRUE(Eventually([&] { return editor->ValueEdit->hasFocus(); }));
  // With the old value selected, the typed 250 replaces it instead of being added to it.
  editor->ValueEdit->selectAll();
  QTest::keyClicks(editor->ValueEdit, "250");
  QTest::keyClick(editor->ValueEdit, Qt::Key_Escape);
  EXPECT_TRUE(Eventually([&] { return lists->MemberListBox->hasFocus(); }))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
  // Esc leaves the field only; the window has to stay open.
  EXPECT_TRUE(lists->isVisible());
  EXPECT_EQ(editor->EditedTasklist.Value, 250);
  CloseRegistryWindows();
}

}  // namespace
