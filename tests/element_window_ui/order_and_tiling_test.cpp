// The component order editor and the tiling dialog, driven as the user does.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "components/filled_elements.h"
#include "el_wind_fixture.h"
#include "element_window/ui/el_wind_scripts.h"
#include "element_window/ui/order_editor.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "element_window/ui/tile_dialog.h"

namespace {

using OrderAndTiling = ElWindTest;

// The search goes by object name through all descendants of the window and gives null when nothing
// matches. Tests that trigger the result directly depend on the action existing.
QAction* Action(QWidget* window, const char* name) { return window->findChild<QAction*>(name); }

TEST_F(OrderAndTiling, DraggingTheLastRowToTheTopMakesItComponentOne) {
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  // Stays -1 unless the order editor really opens. The expectations inside the handler never run
  // if it doesn't, so the check after the trigger is what catches that.
  int shownRows = -1;
  window->RunDialog = [&shownRows](QDialog& dialog) {
    auto* editor = dynamic_cast<TOrderEditor*>(&dialog);
    // Any other dialog that comes up is turned down, so it can't be taken for the order editor.
    if (!editor) return int(QDialog::Rejected);
    shownRows = editor->StringGrid1->rowCount();
    editor->MoveRow(shownRows - 1, 0);
    EXPECT_EQ(editor->StringGrid1->item(shownRows - 1, 0)->text(), "1");  // renumbered from the top
    // Order() lists the old component numbers in their new places: with two rows, moving row 1 to
    // row 0 gives 2, 1, so the front equals the row count.
    EXPECT_EQ(editor->Order().front(), shownRows);
    return int(QDialog::Accepted);
  };
  ASSERT_NE(Action(window.get(), "ComponentOrder1"), nullptr);
  Action(window.get(), "ComponentOrder1")->trigger();
  ASSERT_EQ(shownRows, 2);
  EXPECT_EQ(StoredText(a, 1), "Answer");
  EXPECT_EQ(StoredText(a, 2), "Question");
  EXPECT_EQ(window->Components().ComponentCount(), 2);
}

TEST_F(OrderAndTiling, CancelInTheOrderEditorChangesNothing) {
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  window->RunDialog = [](QDialog& dialog) {
    // The row is moved before the refusal, so that there is a changed order for Cancel to discard.
    if (auto* editor = dynamic_cast<TOrderEditor*>(&dialog)) editor->MoveRow(1, 0);
    return int(QDialog::Rejected);
  };
  Action(window.get(), "ComponentOrder1")->trigger();
  EXPECT_EQ(StoredText(a, 1), "Question");
}

// The order editor opens over the element in display mode, whether it then ends with OK or Cancel.
TEST_F(OrderAndTiling, TheOrderEditorLeavesEditingForTheDisplayMode) {
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  // The second pass starts from the display mode the first one ended in, so editing has to be
  // switched on anew each time.
  for (const int answer : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
    SCOPED_TRACE(answer);
    Action(window.get(), "MIEditingmode")->trigger();
    ASSERT_EQ(window->Core().ElementMode, emEditing);
    int stateWhenShown = -1;
    window->RunDialog = [&](QDialog& dialog) {
      if (!dynamic_cast<TOrderEditor*>(&dialog)) return int(QDialog::Rejected);
      // Read while the dialog is open: a check made only afterwards could not tell leaving editing
      // before the editor opens from leaving it when the editor closes.
      stateWhenShown = window->Components().ComponentData().GetComponentState(1);
      return answer;
    };
    Action(window.get(), "ComponentOrder1")->trigger();
    EXPECT_EQ(stateWhenShown, int(emDisplay));
    EXPECT_EQ(window->Core().ElementMode, emDisplay);
    EXPECT_EQ(window->Components().ComponentData().GetComponentState(1), emDisplay);
  }
}

// OK over an element shown through its template makes the merged layout the element's own: the
// template's component now belongs to the element, so its member lists the element, and the members the
// element had keep it once, not twice.
TEST_F(OrderAndTiling, OKOverATemplatedElementRegistersTheLayoutItMakesItsOwn) {
  TComponentData layout(&db);
  const std::int32_t t = AddItemTemplate(db, "Noted", &layout);
  ASSERT_TRUE(layout.AddComponent(3, ctText));
  layout.SetCoordinates(3, 10, 300, 200, 40);
  layout.SetComponentText(3, "Template note");
  layout.SetModified(true);
  ASSERT_TRUE(layout.SaveAsTemplate(t));
  // The member number is read only after the template is saved, and must be above 0 for the user
  // counts below to mean anything.
  const std::int32_t note = layout.GetTextItem(3);
  ASSERT_GT(note, 0);
  const std::int32_t a = AddItem("Question", "Answer");
  TComponentData own(&db);
  ASSERT_TRUE(own.Load(a));
  const std::int32_t question = own.GetTextItem(1);
  // Taken before the template is applied, as the baseline for a member the element already uses.
  const std::int32_t questionUsers = db.TextRegistry->GetUserCount(question);
  db.SetElementTemplate(a, t);
  window->GoToElement(a);
  // The element's own two components plus the template's third.
  ASSERT_EQ(window->Components().ComponentCount(), 3);
  const std::int32_t noteUsers = db.TextRegistry->GetUserCount(note);  // the template's own count

  window->RunDialog = [](QDialog& dialog) {
    return int(dynamic_cast<TOrderEditor*>(&dialog) ? QDialog::Accepted : QDialog::Rejected);
  };
  window->findChild<QAction*>("ComponentOrder1")->trigger();
  EXPECT_EQ(db.GetElementTemplate(a), 0);
  EXPECT_EQ(StoredText(a, 3), "Template note");
  // Just one user is added by OK, on top of the count taken while the element still had its
  // template. The list then names the element alone.
  EXPECT_EQ(db.TextRegistry->GetUserCount(note), noteUsers + 1);
  std::vector<std::pair<std::string, std::int32_t>> users;
  db.TextRegistry->ListUsers(note, users, false);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].second, a);
  // Registering the whole merged layout without regard to what the element already had would raise
  // this count by one.
  EXPECT_EQ(db.TextRegistry->GetUserCount(question), questionUsers);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// The scripts of the element stop before its components change places.
TEST_F(OrderAndTiling, OKStopsTheRunningScriptFirst) {
  const std::int32_t e = AddItem("Question", "Answer");
  ASSERT_NO_FATAL_FAILURE(AddWaitingScript(e));
  window->GoToElement(e);
  // Component 3 is the button that comes with the waiting script; clicking it starts the script,
  // which must still be running when the editor opens.
  qobject_cast<QPushButton*>(window->Components().Control(3))->click();
  // A reference to the window's own interpreter, so the handler and the checks after OK both see
  // its current state.
  TScriptInterpreter& script = TElWindScripts::Of(*window).Interpreter();
  ASSERT_TRUE(script.Running);
  bool runningWhenShown = false;
  window->RunDialog = [&](QDialog& dialog) {
    runningWhenShown = script.Running;
    return int(dynamic_cast<TOrderEditor*>(&dialog) ? QDialog::Accepted : QDialog::Rejected);
  };
  window->findChild<QAction*>("ComponentOrder1")->trigger();
  EXPECT_TRUE(runningWhenShown) << "opening the editor stops nothing";
  EXPECT_FALSE(script.Running);
}

// Selecting everything first makes the typed text replace the old number instead of adding to it.
// Return is sent as a key because setting the text alone would not apply it.
void Enter(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

TEST_F(OrderAndTiling, TheTilingDialogKeepsTheGridHoldingEveryComponent) {
  // Five components in 2 columns and 3 rows: the grid has 6 rectangles, one more than needed.
  TTileDlg dialog(window.get(), 5, 2, 3);
  dialog.show();
  EXPECT_EQ(dialog.RowsE->text(), "3");
  EXPECT_EQ(dialog.ColsE->text(), "2");
  EXPECT_EQ(dialog.ComponentsL->text(), "Components: 5");
  EXPECT_EQ(dialog.SquaresL->text(), "Rectangles: 6");
  struct Step {
    QLineEdit* edit;
    const char* typed;
    int columns, rows;
  };
  // Each step starts from the grid the last one left. Five columns hold 5 components in 1 row; 2
  // rows then need 3 columns, as 2 would hold only 4. Zero, a negative number and text leave 3 by
  // 2.
  const Step steps[] = {{dialog.ColsE, "5", 5, 1},   {dialog.RowsE, "2", 3, 2}, {dialog.ColsE, "0", 3, 2},
                        {dialog.RowsE, "-3", 3, 2}, {dialog.RowsE, "abc", 3, 2}};
  for (const Step& s : steps) {
    Enter(s.edit, s.typed);
    EXPECT_EQ(dialog.Grid().Columns, s.columns) << s.typed;
    EXPECT_EQ(dialog.Grid().Rows, s.rows) << s.typed;
    EXPECT_EQ(dialog.ColsE->text(), QString::number(s.columns)) << "the edits show the grid again";
    EXPECT_TRUE(dialog.isVisible()) << "Enter applies the number, it does not close";
  }
  EXPECT_EQ(dialog.RowsE->text(), "abc") << "text that is no number is left as it stands";
  dialog.ColsE->setFocus();
  dialog.ColsE->selectAll();
  // Four columns still need 2 rows for 5 components, so OK must take up the new column count and
  // keep the rows.
  QTest::keyClicks(dialog.ColsE, "4");  // typed, then OK without Enter
  dialog.OK->click();
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
  EXPECT_EQ(dialog.Grid().Columns, 4);
  EXPECT_EQ(dialog.Grid().Rows, 2);
  // The pop-up menu's Close is Cancel.
  TTileDlg again(window.get(), 5, 2, 3);
  again.show();
  QAction* close = again.findChild<QAction*>("MIClose");
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(again.actions().contains(close)) << "on the dialog's pop-up menu";
  close->trigger();
  // Rejected is also the result a dialog has before it ends, so the visibility check below is what
  // proves that it closed.
  EXPECT_EQ(again.result(), int(QDialog::Rejected));
  EXPECT_FALSE(again.isVisible());
}

// Rows and columns come back from the edits as they stand, rounded, whether applied or not, and after
// Cancel too; an edit without a number leaves the proposed side.
TEST_F(OrderAndTiling, TheGridIsReadBackFromTheEdits) {
  struct Case {
    const char *cols, *rows;
    int result, columns, rowsOut;
  };
  // The proposal for 5 components is 2 columns by 3 rows. 1.4 rounds to 1, "abc" leaves 2 columns,
  // and "0" and "x" leave both sides as proposed.
  for (const Case& c : {Case{"5", "1.4", QDialog::Rejected, 5, 1}, Case{"abc", "4", QDialog::Accepted, 2, 4},
                        Case{"0", "x", QDialog::Accepted, 2, 3}}) {
    // Starting at 0, which no case expects, shows that both numbers are written even when the
    // dialog is cancelled and the call returns false.
    std::uint16_t columns = 0, rows = 0;
    const bool ok = ComputeTiling(window.get(), 5, columns, rows, [&](QDialog& dialog) {
      auto& tile = dynamic_cast<TTileDlg&>(dialog);
      tile.ColsE->setText(c.cols);
      tile.RowsE->setText(c.rows);
      return c.result;
    });
    EXPECT_EQ(ok, c.result == QDialog::Accepted) << c.cols;
    EXPECT_EQ(columns, c.columns) << c.cols;
    EXPECT_EQ(rows, c.rowsOut) << c.rows;
  }
}

TEST_F(OrderAndTiling, TilingAsksForTheGridAndCancelTilesNothing) {
  const std::int32_t a = AddItem("Question", "Answer");
  window->GoToElement(a);
  TComponentData& data = window->Components().ComponentData();
  int left2 = data.GetLeft(2);
  // A result of 0 alone would not show that the dialog was opened, so the openings are counted.
  int asked = 0;
  window->RunDialog = [&asked](QDialog& dialog) {
    auto* tile = dynamic_cast<TTileDlg*>(&dialog);
    if (!tile) return int(QDialog::Rejected);
    ++asked;
    EXPECT_EQ(tile->ComponentsL->text(), "Components: 2");
    return int(QDialog::Rejected);
  };
  EXPECT_EQ(data.TileComponentArray({true, true}, true), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(data.GetLeft(2), left2);

  window->RunDialog = [](QDialog& dialog) {
    if (auto* tile = dynamic_cast<TTileDlg*>(&dialog)) {
      // Two columns for two components leave one row, hence the equal tops and the rising lefts
      // checked below.
      Enter(tile->ColsE, "2");  // side by side
      return int(QDialog::Accepted);
    }
    return int(QDialog::Rejected);
  };
  EXPECT_EQ(data.TileComponentArray({true, true}, true), 2);
  EXPECT_EQ(data.GetTop(1), data.GetTop(2));
  EXPECT_LT(data.GetLeft(1), data.GetLeft(2));
}

}  // namespace
