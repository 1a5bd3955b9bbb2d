// The element parameters dialog's keys: Enter accepts from the edits and memos, recomputes a task's
// figures when they were typed, moves on from the tasklist box and from an open category list, and is
// OK in a closed category or template box; Ctrl+Enter and Shift+Enter break a memo's line; Tab leaves
// the member boxes in their order; Escape cancels from every control; the category box takes a typed name.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "collection/open_close.h"
#include "foundation/access_level.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "scheduling/scheduling_fixture.h"
#include "scheduling/ui/element_parameters_dialog.h"

namespace {

class ElementParametersKeysTest : public SchedulingTest {
 protected:
  void SetUp() override {
    SchedulingTest::SetUp();
    Build(6);
    SetToday(100);
    MakeMemorized(3, ElementType::Item, 90, 20);
    windows.shown = 3;
    db.CreateRegistries();
    auto* categories = dynamic_cast<TCategoryRegistry*>(db.CategoryRegistry.get());
    ASSERT_TRUE(categories);
    TCategoryRecord record;
    record.Root = record.Hook = 2;
    for (const char* name : {"Art", "Chemistry", "Physics"}) ASSERT_GT(categories->AddCategory(record, name, false), 0);
  }
  void TearDown() override {
    FreeCollectionRegistries(db);
    SchedulingTest::TearDown();
  }
  // A dialog for element 3 shown and active, as the element window opens it.
  std::unique_ptr<TElementPars> Open(bool task = false) {
    auto dlg = std::make_unique<TElementPars>();
    dlg->Element = 3;
    dlg->show();
    dlg->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get(), 60000));
    if (task) {
      dlg->ETypeGroupClick(int(ElementType::Task));
      dlg->PageControl1->setCurrentWidget(dlg->TaskTab);
    }
    return dlg;
  }
  static QWidget* Control(TElementPars& dlg, const char* name) {
    return name == std::string("ElementPars") ? &dlg : dlg.findChild<QWidget*>(name);
  }
};

enum class Outcome { Open, Accepted, Cancelled };

TEST_F(ElementParametersKeysTest, EnterTabAndEscapeInEachControl) {
  struct Case {
    const char* control;
    bool task;          // the element becomes a task, so its tab takes part
    bool dropped;       // the box's list is open, on its second item
    bool valueTyped;    // a new task value waits to be recomputed
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Outcome outcome;
    const char* focus;  // the control with the focus afterwards (when the dialog is open)
  } cases[] = {
      {"Ordinal", false, false, false, Qt::Key_Return, Qt::NoModifier, Outcome::Accepted, ""},
      {"TitleEdit", false, false, false, Qt::Key_Enter, Qt::KeypadModifier, Outcome::Accepted, ""},
      // The title accepts even while a task's figures wait to be recomputed.
      {"TitleEdit", true, false, true, Qt::Key_Return, Qt::NoModifier, Outcome::Accepted, ""},
      {"Comment", false, false, false, Qt::Key_Return, Qt::NoModifier, Outcome::Accepted, ""},
      {"Comment", false, false, false, Qt::Key_Return, Qt::ControlModifier, Outcome::Open, "Comment"},
      {"Comment", false, false, false, Qt::Key_Return, Qt::ShiftModifier, Outcome::Open, "Comment"},
      {"Description", true, false, false, Qt::Key_Return, Qt::ControlModifier, Outcome::Open, "Description"},
      {"Description", true, false, true, Qt::Key_Return, Qt::NoModifier, Outcome::Open, "Description"},
      {"Value", true, false, true, Qt::Key_Return, Qt::NoModifier, Outcome::Open, "Value"},
      {"CatCombo", false, false, false, Qt::Key_Return, Qt::NoModifier, Outcome::Accepted, ""},
      {"CatCombo", false, true, false, Qt::Key_Return, Qt::NoModifier, Outcome::Open, "Comment"},
      {"TemplateCombo", false, false, false, Qt::Key_Return, Qt::NoModifier, Outcome::Accepted, ""},
      {"TemplateCombo", false, true, false, Qt::Key_Return, Qt::NoModifier, Outcome::Open, "TemplateCombo"},
      {"TaskCombo", true, false, false, Qt::Key_Return, Qt::NoModifier, Outcome::Open, "Description"},
      {"TaskCombo", true, true, false, Qt::Key_Return, Qt::NoModifier, Outcome::Open, "Description"},
      {"TaskCombo", true, false, true, Qt::Key_Return, Qt::NoModifier, Outcome::Open, "TaskCombo"},
      {"CatCombo", false, false, false, Qt::Key_Tab, Qt::NoModifier, Outcome::Open, "TemplateCombo"},
      {"CatCombo", false, true, false, Qt::Key_Tab, Qt::NoModifier, Outcome::Open, "TemplateCombo"},
      {"TemplateCombo", false, false, false, Qt::Key_Tab, Qt::NoModifier, Outcome::Open, "Comment"},
      {"TaskCombo", true, false, false, Qt::Key_Tab, Qt::NoModifier, Outcome::Open, "Description"},
      {"TitleEdit", false, false, false, Qt::Key_Escape, Qt::NoModifier, Outcome::Cancelled, ""},
      {"Comment", false, false, false, Qt::Key_Escape, Qt::NoModifier, Outcome::Cancelled, ""},
      {"CatCombo", false, false, false, Qt::Key_Escape, Qt::NoModifier, Outcome::Cancelled, ""},
      {"TemplateCombo", false, false, false, Qt::Key_Escape, Qt::NoModifier, Outcome::Cancelled, ""},
      {"TaskCombo", true, false, false, Qt::Key_Escape, Qt::NoModifier, Outcome::Cancelled, ""},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.control) + (c.dropped ? " open" : "") + (c.valueTyped ? " typed" : "") +
                              " key " + std::to_string(int(c.key)) + " mod " + std::to_string(int(c.modifiers));
    SCOPED_TRACE(label);
    std::unique_ptr<TElementPars> dlg = Open(c.task);
    QWidget* control = Control(*dlg, c.control);
    ASSERT_TRUE(control);
    dlg->PageControl1->setCurrentWidget(dlg->ElementTab->isAncestorOf(control) ? dlg->ElementTab : dlg->TaskTab);
    if (c.valueTyped) {
      dlg->PageControl1->setCurrentWidget(dlg->TaskTab);
      dlg->Value->setFocus();
      dlg->Value->selectAll();
      QTest::keyClicks(dlg->Value, "40");
      dlg->PageControl1->setCurrentWidget(dlg->ElementTab->isAncestorOf(control) ? dlg->ElementTab : dlg->TaskTab);
    }
    auto* combo = qobject_cast<QComboBox*>(control);
    QWidget* target = control;
    if (c.dropped) {
      control->setFocus(Qt::TabFocusReason);  // entering a box drops its list
      ASSERT_TRUE(combo->view()->isVisible());
      if (combo->count() < 2) combo->addItem("Second", 9999);
      combo->view()->setCurrentIndex(combo->model()->index(1, 0));
      target = combo->view();
    } else {
      control->setFocus(Qt::MouseFocusReason);
      if (combo) combo->hidePopup();
    }
    const QString before = combo ? combo->itemText(1) : QString();
    QTest::keyClick(target, c.key, c.modifiers);
    const Outcome outcome = dlg->isVisible() ? Outcome::Open
                            : dlg->result() == QDialog::Accepted ? Outcome::Accepted
                                                                 : Outcome::Cancelled;
    EXPECT_EQ(int(outcome), int(c.outcome));
    if (c.outcome == Outcome::Open) {
      ASSERT_TRUE(dlg->focusWidget());
      EXPECT_EQ(dlg->focusWidget()->objectName().toStdString(), c.focus);
    }
    if (c.dropped) {
      EXPECT_FALSE(combo->view()->isVisible());
      EXPECT_EQ(combo->currentText(), before) << "the highlighted item is taken";
      if (combo == dlg->CatCombo) { EXPECT_TRUE(dlg->CategoryChanged); }
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control); memo && c.outcome == Outcome::Open && !c.valueTyped) {
      EXPECT_TRUE(memo->toPlainText().contains('\n')) << memo->toPlainText().toStdString();
    }
    if (c.valueTyped && c.outcome == Outcome::Open) {
      EXPECT_EQ(dlg->MaxPriority->text().toStdString(), "400") << "the typed value is recomputed";
    }
    for (QComboBox* box : dlg->findChildren<QComboBox*>()) box->hidePopup();
  }
}

// A comment typed with full access is stored on OK. Below full access no text can be stored, so the
// comment cannot be typed over; one that names a comment already stored is still taken, as only the
// comment's users change.
TEST_F(ElementParametersKeysTest, TheCommentIsStoredOnOkWhereTextsCanBeWritten) {
  const auto comment = [&] {
    TElementInfo r;
    db.ReadElementInfo(3, r);
    std::int32_t position = r.ComPtr;
    std::string text;
    if (position != 0) db.CommentRegistry->GetMemberText(position, text);
    return text;
  };
  const auto typeAndAccept = [&](const char* typed) {
    std::unique_ptr<TElementPars> dlg = Open();
    auto* memo = dlg->findChild<QPlainTextEdit*>("Comment");
    memo->setFocus(Qt::MouseFocusReason);
    memo->selectAll();
    QTest::keyClicks(memo, typed);
    const std::string shown = memo->toPlainText().toStdString();
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_FALSE(dlg->isVisible());
    return shown;
  };
  EXPECT_EQ(typeAndAccept("first note"), "first note");
  EXPECT_EQ(comment(), "first note");
  ASSERT_GT(db.CommentRegistry->AddWideItem("shared note", 0), 0);

  SetAccessLevel(alLearnOnly);
  EXPECT_EQ(typeAndAccept("lost note"), "first note");
  EXPECT_EQ(comment(), "first note");
  {
    std::unique_ptr<TElementPars> dlg = Open();
    dlg->Comment->setPlainText("shared note");
    QTest::keyClick(dlg->FI, Qt::Key_Return);
    EXPECT_FALSE(dlg->isVisible());
  }
  EXPECT_EQ(comment(), "shared note");
  SetAccessLevel(alFullAccess);
}

// Tab in the comment or a task's description goes on to the next field and puts no tab into the text;
// Shift+Tab comes back.
TEST_F(ElementParametersKeysTest, TabLeavesTheMemos) {
  for (const auto& [name, task] : {std::pair{"Comment", false}, std::pair{"Description", true}}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TElementPars> dlg = Open(task);
    auto* memo = dlg->findChild<QPlainTextEdit*>(name);
    ASSERT_TRUE(memo);
    dlg->PageControl1->setCurrentWidget(dlg->ElementTab->isAncestorOf(memo) ? dlg->ElementTab : dlg->TaskTab);
    memo->setFocus(Qt::MouseFocusReason);
    memo->selectAll();
    QTest::keyClicks(memo, "ab");
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_EQ(memo->toPlainText().toStdString(), "ab");
    EXPECT_NE(dlg->focusWidget(), memo);
    QTest::keyClick(dlg->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(dlg->focusWidget(), memo);
  }
}

// The category box takes a typed name: a whole name shows at once and marks the category changed, a
// beginning is completed by Enter in the open list, and a text naming nothing gives way, on Tab, to
// the category shown before.
TEST_F(ElementParametersKeysTest, TheCategoryBoxTakesATypedName) {
  std::unique_ptr<TElementPars> dlg = Open();
  ASSERT_TRUE(dlg->CatCombo->isEditable());
  dlg->CatCombo->setFocus(Qt::MouseFocusReason);
  dlg->CatCombo->lineEdit()->selectAll();
  QTest::keyClicks(dlg->CatCombo, "physics");
  EXPECT_EQ(dlg->CatCombo->currentText(), "Physics");
  EXPECT_TRUE(dlg->CategoryChanged);

  dlg->CatCombo->lineEdit()->selectAll();
  QTest::keyClicks(dlg->CatCombo, "nothing like it");
  QTest::keyClick(dlg->CatCombo, Qt::Key_Tab);
  EXPECT_EQ(dlg->CatCombo->currentText(), "Physics");
  EXPECT_EQ(dlg->focusWidget(), dlg->TemplateCombo);
}

}  // namespace
