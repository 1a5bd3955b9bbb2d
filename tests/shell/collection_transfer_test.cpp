// Elements carried into another collection through the element text export and import.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <filesystem>

#include "collection/database.h"
#include "components/naming.h"
#include "registries/category_tasklist.h"
#include "shell/collection_files.h"
#include "shell_fixture.h"

namespace {

// Checks that a whole collection can be carried into a newly created one. The fixture builds the
// shell and the file operations over one database object, with a stub standing in for the user
// interface: it returns a preset target path and counts posted transfers. The test exports the
// open source, finds the target open in its place, then runs the import itself.
class TTransferUi : public ICollectionFilesUi {
 public:
  std::string ChooseCollectionFile(const std::string&, bool) override { return target; }
  void PostTransfer() override { ++posted; }
  std::string target;
  int posted = 0;
};

class CollectionTransferTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Database = &db;
    ini = std::make_unique<TIniFile>(MainSettingsFileName());
    shell = std::make_unique<TCollectionShell>(db, *ini, false, windows);
    files = std::make_unique<TCollectionFiles>(db, *shell, *ini, false, ui);
  }
  void TearDown() override {
    // Torn down in reverse order of construction, since files was built on the shell and both on
    // db.
    files.reset();
    shell.reset();
    if (db.IsOpen) db.CloseCollection();
    Database = nullptr;
    ShellTest::TearDown();
  }
  std::int32_t Item(const std::string& q, const std::string& a) {
    TCategoryRecord category;
    category.Hook = 1;
    TItemTexts texts;
    texts.Count = 1;
    texts.Question = q;
    texts.Answers[0] = a;
    return db.AddQAItem(category, texts);
  }
  TDatabase db;
  std::unique_ptr<TIniFile> ini;
  TRecordingWindows windows;
  std::unique_ptr<TCollectionShell> shell;
  TTransferUi ui;
  std::unique_ptr<TCollectionFiles> files;
};

TEST_F(CollectionTransferTest, WholeCollectionGoesIntoANewTarget) {
  std::string source = MakeCollection("Source");
  ASSERT_TRUE(shell->OpenCollection(source, true));
  Item("Capital of France?", "Paris");
  Item("2+2?", "4");
  // Counted now, because after the transfer the same db object holds the target.
  const std::int32_t before = db.ElementCount();
  ui.target = dir.File("Target.kno");
  // The source is its own target: refused.
  ui.target = db.BasePath + ".Kno";
  files->TransferElements(0, 1);
  EXPECT_NE(sink.Last().find("Transfer source is the same as the destination"), std::string::npos);
  ui.target = dir.File("Target.kno");
  // Answers are queued ahead, as the questions come up inside the call.
  sink.Answer(mrYes);  // create the target
  sink.Answer(mrYes);  // transfer?
  sink.Answer(mrYes);  // files into the target
  files->TransferElements(0, 1);
  // The count covers both calls, so the refused one must not have posted.
  ASSERT_EQ(ui.posted, 1) << ::testing::PrintToString(sink.Texts());
  ASSERT_TRUE(db.IsOpen);
  EXPECT_TRUE(SameText(db.BasePath, dir.File("Target")));
  EXPECT_TRUE(std::filesystem::exists(files->TransferFile));
  // The stub's PostTransfer only counts, so nothing else starts the import here.
  files->ImportTransferredElements();
  ASSERT_TRUE(db.IsOpen);
  // The target's own root comes on top of everything carried over: 3 source elements would give 4.
  EXPECT_EQ(db.ElementCount(), 1 + before) << ::testing::PrintToString(sink.Texts());
  // The source's root arrives as a branch named after the source, its items below it.
  std::string title;
  db.GetDisplayTitle(2, title);
  EXPECT_EQ(title, "Source");
  std::ifstream in(files->TransferFile);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Capital of France?"), std::string::npos);
}

}  // namespace
