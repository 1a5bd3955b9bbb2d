// The collection file commands from the main window's menus, and the repair's backup option.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <filesystem>

#include "collection/repair.h"
#include "element_window/ui/el_wind.h"
#include "collection/ui/recovery_dialog.h"
#include "main_window_fixture.h"
#include "shell/collection_files.h"
#include "shell/shell_commands.h"
#include "shell/ui/collection_file_commands.h"

namespace fs = std::filesystem;

namespace {

class FileCommandsUiTest : public MainWindowTest {
 protected:
  void SetUp() override {
    SetClock(&clock);
    MainWindowTest::SetUp();
  }
  void TearDown() override {
    RepairOptionsHook = nullptr;
    ChooseFolderHook = nullptr;
    ChooseCollectionPathHook = nullptr;
    MainWindowTest::TearDown();
    SetClock(nullptr);
  }
  std::vector<std::string> Backups() {
    std::vector<std::string> found;
    for (const std::string& entry : PickList(*main->MainIni))
      if (entry.find("(((Backup of ") != std::string::npos) found.push_back(entry);
    return found;
  }
  TShellTestClock clock;
};

TEST_F(FileCommandsUiTest, ItemsAreThereAndEnabled) {
  main->SetLevel(3);
  main->ApplyAccessMode();
  EXPECT_TRUE(HasShellCommand("MIDelete"));
  for (const char* name : {"MICopy", "MIMerge", "MITransferSubset", "MISemiCopy", "MIMove", "MIRename",
                           "MIQuickBackup", "MIGarbage", "MIProperties"}) {
    QAction* item = main->findChild<QAction*>(name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_TRUE(item->isEnabled()) << name;
    EXPECT_TRUE(HasShellCommand(name)) << name;
  }
}

// File > New from a minimized element window: the new collection is shown in a normal window, its root
// titled with its name wherever the title shows.
TEST_F(FileCommandsUiTest, ANewCollectionShowsInANormalElementWindowUnderItsName) {
  ASSERT_NE(ElWind, nullptr);
  ElWind->showMinimized();
  ASSERT_TRUE(ElWind->isMinimized());
  ChooseCollectionPathHook = [this](const std::string&, bool) { return dir.File("Fresh.kno"); };
  main->findChild<QAction*>("MINew")->trigger();
  // The command itself restores the window and names the root, before the rest of the opening (the
  // default layout, the first element) runs from the message loop.
  ASSERT_TRUE(CollectionIsOpen()) << ::testing::PrintToString(sink.Texts());
  EXPECT_FALSE(ElWind->isMinimized());
  std::string stored;
  TheCollection().GetTitle(1, false, stored);
  EXPECT_EQ(stored, "Fresh");
  Drain();
  EXPECT_EQ(TheCollection().BasePath, dir.File("Fresh"));
  EXPECT_FALSE(ElWind->isMinimized());
  std::string title;
  TheCollection().GetDisplayTitle(1, title);
  EXPECT_EQ(title, "Fresh");
  EXPECT_EQ(ElWind->ElementNo(), 1);
  EXPECT_EQ(ElWind->windowTitle().toStdString(), "Fresh");
}

TEST_F(FileCommandsUiTest, BackupFromTheMenuAndBeforeARepair) {
  const std::string base = TheCollection().BasePath;
  ChooseFolderHook = [this](const std::string&) { return dir.File("backups"); };
  sink.AnswerChoice(1);  // change the location
  sink.AnswerChoice(0);  // back up
  main->findChild<QAction*>("MIQuickBackup")->trigger();
  Drain();
  ASSERT_TRUE(CollectionIsOpen());
  EXPECT_EQ(TheCollection().BasePath, base);
  ASSERT_EQ(Backups().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(fs::exists(Backups().front() + ".Kno"));

  // The repair's backup box runs the same backup first (a second later: a name of its own).
  clock.seconds += 1;
  RepairOptionsHook = [](int) {
    RepairOptions.Backup = true;
    return 1;
  };
  sink.AnswerChoice(0);
  main->SetLevel(2);
  EXPECT_TRUE(main->RepairCollection(false));
  Drain();
  EXPECT_TRUE(CollectionIsOpen());
  EXPECT_EQ(Backups().size(), 2u) << ::testing::PrintToString(sink.Texts());
}

TEST(RecoveryDialogBackupTest, OfferedOnceTheBackupCommandExists) {
  RegisterShellCommand("MIQuickBackup", [] {});
  {
    TRecoveryDialog d(false, false, nullptr);
    EXPECT_TRUE(d.Backup->isEnabled());
  }
  RegisterShellCommand("MIQuickBackup", {});
  TRecoveryDialog d(false, false, nullptr);
  EXPECT_FALSE(d.Backup->isEnabled());
}

}  // namespace
