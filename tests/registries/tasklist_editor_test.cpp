// The tasklist editor pane: the record shown, typed values clamped and written at once, unreadable text
// ignored, the categories chosen through the chooser.
#include "registries/ui/tasklist_editor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "registries/registry_fixture.h"

namespace {
class TasklistEditorTest : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // The neighbours and the registry stand before the editor, which is built on *lists and then
    // filled from member 1 by hand.
    SetRecordRegistryNeighbours(&neighbours);
    lists = std::make_unique<TTasklistRegistry>();
    editor = std::make_unique<TTasklistEditor>(*lists);
    editor->Member = 1;
    std::int32_t p = 1;
    GetTasklist(*lists, p, editor->EditedTasklist);
    editor->ShowTasklist();
  }
  // Runs in the reverse order of SetUp: the editor goes before the registry it was built on, and
  // the neighbours are unhooked when both are gone.
  void TearDown() override {
    editor.reset();
    lists.reset();
    SetRecordRegistryNeighbours(nullptr);
    RegistryTest::TearDown();
  }
  // Reads member 1 back from the registry and not from EditedTasklist, so that a check on it
  // proves the value was written.
  TTasklistRecord Stored() {
    std::int32_t p = 1;
    TTasklistRecord r;
    GetTasklist(*lists, p, r);
    return r;
  }

  TStandInRecordRegistryNeighbours neighbours;
  std::unique_ptr<TTasklistRegistry> lists;
  std::unique_ptr<TTasklistEditor> editor;
};
}  // namespace

TEST_F(TasklistEditorTest, TypedTimesAndValuesAreClampedAndWritten) {
  EXPECT_EQ(editor->ValueEdit->text(), "100");
  EXPECT_EQ(editor->TimeEdit->text(), "1");
  EXPECT_EQ(editor->PriorityLabel->text(), "100");
  EXPECT_EQ(editor->CategoryEdit->text(), "None");
  struct Case {
    QString typed;
    double stored;
    QString shown;
  };
  // The cases build on each other. "soon" cannot be read as a number, so the 2.5 left by "2,5"
  // stays stored and is shown again; changing the order changes what the last case must expect.
  for (const Case& c : {Case{"0", 0.1, "0.1"}, Case{"5000", 1000, "1000"}, Case{"2,5", 2.5, "2.5"}, Case{"soon", 2.5, "2.5"}}) {
    editor->TimeEdit->setText(c.typed);
    editor->TimeEditExit();
    EXPECT_EQ(Stored().Time, c.stored) << c.typed.toStdString();
    EXPECT_EQ(editor->TimeEdit->text(), c.shown) << c.typed.toStdString();
  }
  // Only the display is rounded: 12.3456 is stored whole and shown as 12.346.
  for (const Case& c : {Case{"-5", 0, "0"}, Case{"20000", 10000, "10000"}, Case{"12.3456", 12.3456, "12.346"}}) {
    editor->ValueEdit->setText(c.typed);
    editor->ValueEditExit();
    EXPECT_EQ(Stored().Value, c.stored) << c.typed.toStdString();
    EXPECT_EQ(editor->ValueEdit->text(), c.shown) << c.typed.toStdString();
  }
  // The priority is value by time: 12.3456 / 2.5 = 4.93824, shown as 4.938. The first check of 100
  // came from 100 / 1.
  EXPECT_EQ(editor->PriorityLabel->text(), "4.938");
  editor->AutoEvaluate->click();
  EXPECT_EQ(Stored().AutoEvaluate, 1);

  // A stored time below 0.1 shows, and is kept, as 0.1.
  editor->EditedTasklist.Time = 0;
  editor->ShowTasklist();
  EXPECT_EQ(editor->TimeEdit->text(), "0.1");
}

TEST_F(TasklistEditorTest, CategoriesComeBackFromTheChooser) {
  std::vector<std::pair<int, std::int32_t>> asked;
  editor->PickCategory = [&](int mode, std::int32_t current) { asked.push_back({mode, current}); };
  int fronts = 0;
  editor->BringRegistryToFront = [&] { ++fronts; };
  editor->ArchiveBtn->click();
  EXPECT_EQ(asked, (std::vector<std::pair<int, std::int32_t>>{{21, editor->EditedTasklist.Archive}}));
  // The chooser answers with the member and the mode it was asked with: 21 puts 7 into Archive, 20
  // puts 5 into Category.
  static_cast<IRegistryChooserClient&>(*editor).RegistryMemberChosen(7, 21);
  EXPECT_EQ(Stored().Archive, 7);
  static_cast<IRegistryChooserClient&>(*editor).RegistryMemberChosen(5, 20);
  EXPECT_EQ(Stored().Category, 5);
  EXPECT_EQ(fronts, 2);
}
