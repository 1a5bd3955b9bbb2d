// The category editor pane on its own: values typed and clamped, templates by name, the box cycle.
#include "registries/ui/category_editor.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "registries/registry_fixture.h"

namespace {
// Gives every test an editor showing member 1 over freshly built category and template registries.
// The editor is handed a reference to one registry and a plain pointer to the other, so it has to
// be destroyed before both.
class CategoryEditorTest : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // Goes before the category registry is built: creating a new one adds its first category and
    // reports it to the neighbours.
    SetRecordRegistryNeighbours(&neighbours);
    categories = std::make_unique<TCategoryRegistry>();
    templates = std::make_unique<TTemplateRegistry>();
    editor = std::make_unique<TCategoryEditor>(*categories, templates.get());
    editor->Member = 1;
    GetCategory(*categories, editor->Member, editor->Record);
    // Makes link titles predictable, and is set before the record is shown, so that root 1 appears
    // as "Element 1".
    editor->ElementTitle = [](std::int32_t e) { return "Element " + std::to_string(e); };
    editor->ShowCategoryData();
  }
  void TearDown() override {
    editor.reset();
    templates.reset();
    categories.reset();
    SetRecordRegistryNeighbours(nullptr);
    RegistryTest::TearDown();
  }
  // Reads the record back from the registry rather than from the editor's Record, so a value that
  // was typed but not written is noticed. The position goes through a local because GetCategory
  // sets it to 0 when the member cannot be read.
  TCategoryRecord Stored() {
    std::int32_t p = 1;
    TCategoryRecord r;
    GetCategory(*categories, p, r);
    return r;
  }
  void Type(QLineEdit* edit, const QString& text, void (TCategoryEditor::*exit)()) {
    // Setting the text from code does not end an edit in Qt, so the exit handler is called by
    // hand.
    edit->setText(text);
    (editor.get()->*exit)();
  }

  TStandInRecordRegistryNeighbours neighbours;
  std::unique_ptr<TCategoryRegistry> categories;
  std::unique_ptr<TTemplateRegistry> templates;
  std::unique_ptr<TCategoryEditor> editor;
};
}  // namespace

TEST_F(CategoryEditorTest, ShowsTheRecord) {
  EXPECT_EQ(editor->RootEdit->text(), "Element 1");
  EXPECT_EQ(editor->FIEdit->text(), "Default");
  EXPECT_EQ(editor->OrdinalEdit->text(), "0");
  editor->Record.AutoMerge = 1;  // ask first: grayed
  editor->ShowCategoryData();
  EXPECT_EQ(editor->AutoMergeBox->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(editor->TemplateEdit->text().toStdString(), Text(*templates, editor->Record.ItemTemplate));
  // Without their choosers the link buttons are disabled, never silent.
  EXPECT_FALSE(editor->LinkTemplate->isEnabled());
  EXPECT_FALSE(editor->LinkRoot->isEnabled());
}

TEST_F(CategoryEditorTest, TypedValuesAreClampedAndWritten) {
  // The rows run in order on one record. Numbers outside 0 to 1000000 move to the nearer bound,
  // while text that is no number keeps the stored value: "abc" expects 12.25 from the row before
  // it.
  struct Case {
    QString typed;
    double stored;
    QString shown;
  } ordinals[] = {{"-5", 0, "0"}, {"2000000", 1000000, "1000000"}, {"12.25", 12.25, "12.25"}, {"abc", 12.25, "12.25"}};
  for (const Case& c : ordinals) {
    Type(editor->OrdinalEdit, c.typed, &TCategoryEditor::OrdinalEditExit);
    EXPECT_EQ(Stored().Ordinal, c.stored) << c.typed.toStdString();
    EXPECT_EQ(editor->OrdinalEdit->text(), c.shown);
  }
  // A number below 3 or above 20 moves to the nearer bound. Unlike the ordinal, unreadable text
  // does not keep the earlier 7 but stores 0, shown as "Default".
  struct FI {
    QString typed;
    int stored;
    QString shown;
  } indexes[] = {{"1", 3, "3"}, {"25", 20, "20"}, {"7", 7, "7"}, {"", 0, "Default"}, {"x", 0, "Default"}};
  for (const FI& c : indexes) {
    Type(editor->FIEdit, c.typed, &TCategoryEditor::FIEditExit);
    EXPECT_EQ(Stored().ForgettingIndex, c.stored) << c.typed.toStdString();
    EXPECT_EQ(editor->FIEdit->text(), c.shown);
  }
}

TEST_F(CategoryEditorTest, TemplatesByNameAndByChooser) {
  Type(editor->TemplateEdit, " Classic ", &TCategoryEditor::TemplateEditExit);
  EXPECT_EQ(Stored().ItemTemplate, 0);
  EXPECT_EQ(editor->TemplateEdit->text(), "Classic");
  const std::string name = Text(*templates, 13);
  Type(editor->TemplateEdit, QString::fromStdString(name), &TCategoryEditor::TemplateEditExit);
  EXPECT_EQ(Stored().ItemTemplate, 13);
  // An unknown name does not keep template 13: it is reported and the link falls back to 0,
  // "Classic".
  Type(editor->TemplateEdit, "No such template", &TCategoryEditor::TemplateEditExit);
  EXPECT_EQ(sink.Last(), "No template found: No such template");
  EXPECT_EQ(Stored().ItemTemplate, 0);
  EXPECT_EQ(editor->TemplateEdit->text(), "Classic");

  std::vector<std::pair<int, std::int32_t>> asked;
  editor->PickTemplate = [&](int code, std::int32_t current) { asked.push_back({code, current}); };
  editor->PickBranch = [&](int code, std::int32_t current) { asked.push_back({code, current}); };
  // Recomputes which buttons are enabled now that choosers exist; a click on a disabled button
  // would ask for nothing.
  editor->UpdateLinkButtons();
  editor->show();
  QTest::mouseClick(editor->LinkTopicTemplate, Qt::LeftButton);
  QTest::mouseClick(editor->LinkHook, Qt::LeftButton);
  EXPECT_EQ(asked, (std::vector<std::pair<int, std::int32_t>>{{ceTopicTemplate, 11}, {ceHook, 1}}));
  // A chooser returns nothing. The choice comes back in a later call carrying the same code, which
  // tells the editor which link to write.
  editor->SetTemplate(6, ceTopicTemplate);
  editor->SetBranch(5, ceHook);
  EXPECT_EQ(Stored().TopicTemplate, 6);
  EXPECT_EQ(Stored().Hook, 5);
  EXPECT_EQ(editor->HookEdit->text(), "Element 5");
}

TEST_F(CategoryEditorTest, TheThreeStateBoxCyclesUncheckedCheckedGrayed) {
  editor->show();
  editor->Record.AutoMerge = 0;
  WriteCategory(*categories, 1, editor->Record);
  editor->ShowCategoryData();
  const auto clickBox = [&] {
    QTest::mouseClick(editor->AutoMergeBox, Qt::LeftButton, {}, QPoint(8, editor->AutoMergeBox->height() / 2));
    return Stored().AutoMerge;
  };
  // Stored values are 0 unchecked, 2 checked and 1 grayed. Qt by itself would step from unchecked
  // to grayed, so this order is the editor's own.
  EXPECT_EQ(clickBox(), 2);
  EXPECT_EQ(clickBox(), 1);
  EXPECT_EQ(clickBox(), 0);
  EXPECT_EQ(clickBox(), 2);
}
