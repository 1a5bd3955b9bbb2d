// The files behind components: viewing and editing, deleting, new slot members, button texts and the
// lines' pens.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "el_wind_fixture.h"
#include "exchange/file_choosers.h"
#include "foundation/access_level.h"
#include "foundation/system_info.h"
#include "registries/registry.h"
#include "support/recording_system_ui.h"
#include "support/temp_dir.h"
#include "support/eventually.h"

namespace fs = std::filesystem;

class ComponentFilesTest : public ElWindTest {
 protected:
  std::int32_t AddImageElement(std::int32_t member) {
    const std::int32_t n = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = n;
    set.AddComponent(1, ctImage);
    set.SetImageMember(1, member);
    set.SetCoordinates(1, 10, 10, 200, 100);
    set.AddComponent(2, ctScript);
    set.SetCoordinates(2, 10, 150, 120, 30);
    set.AddComponent(3, ctDownLine);
    set.SetCoordinates(3, 200, 150, 100, 50);
    EXPECT_TRUE(set.Save(n));
    return n;
  }
  std::string Picture(const std::string& name) {
    const std::string file = files.File(name);
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(QString::fromStdString(file), "PNG");
    return file;
  }
  TempDir files;
};

TEST_F(ComponentFilesTest, ViewAndEditGoToTheDesktopEditBelowFullAccessOnlyViews) {
  TRecordingSystemUi ui;
  SetSystemUi(&ui);
  SilentRegistryChanges = true;
  const std::int32_t member = db.ImageRegistry->ImportObject(Picture("map.png"), "map");
  SilentRegistryChanges = false;
  window->GoToElement(AddImageElement(member));
  window->Components().SetCurrentComponent(1);
  window->OpenComponentFile("Edit");
  EXPECT_TRUE(window->Core().OutsideEdit);
  EXPECT_TRUE(window->Core().ReloadPending);
  ASSERT_EQ(ui.opened.size(), 1u);
  EXPECT_NE(ui.opened[0].find(".png"), std::string::npos);
  window->Core().OutsideEdit = false;
  SetAccessLevel(alLearnOnly);
  // The File menu offers Edit file below full access too; it opens the file for viewing.
  QMenu* fileMenu = window->findChild<QMenu*>("MIEditMenu");
  ASSERT_NE(fileMenu, nullptr);
  emit fileMenu->aboutToShow();
  QAction* edit = window->findChild<QAction*>("MIEditFile");
  EXPECT_TRUE(edit->isEnabled());
  edit->trigger();
  DrainPostedEvents();
  EXPECT_FALSE(window->Core().OutsideEdit);  // only viewed
  EXPECT_EQ(ui.opened.size(), 2u);
  SetAccessLevel(alFullAccess);
  SetSystemUi(nullptr);
}

TEST_F(ComponentFilesTest, SaveACopyStartsInTheKindsLastFolderAndKeepsTheChosenOne) {
  SilentRegistryChanges = true;
  const std::int32_t member = db.ImageRegistry->ImportObject(Picture("map.png"), "map");
  SilentRegistryChanges = false;
  window->GoToElement(AddImageElement(member));
  window->Components().SetCurrentComponent(1);
  const std::string source = window->Components().MemberFile(rkImage, member);
  fs::create_directories(files.File("last"));
  fs::create_directories(files.File("chosen"));
  db.ImagePath = files.File("last");
  TFileBrowserRequest asked;
  FileBrowserHook = [&](const TFileBrowserRequest& r) {
    asked = r;
    return TFileBrowserReply{files.File("chosen/copy"), {}};
  };
  window->findChild<QAction*>("MISaveFile")->trigger();
  FileBrowserHook = nullptr;
  EXPECT_EQ(asked.Folder, files.File("last"));
  EXPECT_EQ(asked.FileName, fs::path(source).stem().string());
  EXPECT_EQ(asked.FileKind, 2);  // graphic files
  EXPECT_TRUE(fs::exists(files.File("chosen/copy") + fs::path(source).extension().string()))
      << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(db.ImagePath, files.File("chosen"));
  // View source is the File menu's last item.
  EXPECT_EQ(window->findChild<QMenu*>("MIEditMenu")->actions().last()->objectName(), "MIViewSource");
}

TEST_F(ComponentFilesTest, CopyPathGivesTheMembersOwnFileOnly) {
  SilentRegistryChanges = true;
  const std::int32_t member = db.ImageRegistry->ImportObject(Picture("map.png"), "map");
  SilentRegistryChanges = false;
  const std::int32_t e = AddImageElement(member);
  {
    // A page whose text is still plain: its member has no file of its own.
    TComponentData set(&db);
    ASSERT_TRUE(set.Load(e));
    ASSERT_TRUE(set.AddComponent(4, ctHTML));
    set.SetCoordinates(4, 10, 220, 200, 60);
    set.SetComponentText(4, "plain page words");
    ASSERT_TRUE(set.Save(e));
    ASSERT_NE(db.TextRegistry->GetMemberFormat(set.GetTextItem(4)), tfHTML);
  }
  window->GoToElement(e);
  const struct {
    int component;
    std::string clipboard;
  } cases[] = {{1, window->Components().MemberFile(rkImage, member)}, {4, "before"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.component);
    QApplication::clipboard()->setText("before");
    window->Components().SetCurrentComponent(c.component);
    window->findChild<QAction*>("MICopyPath")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.clipboard);
  }
  EXPECT_FALSE(fs::exists(fs::path(db.TempFolder()) / (std::to_string(e) + "-4.txt")));
}

TEST_F(ComponentFilesTest, DeletingALinkedFileRemovesTheLinkNotTheUsersFile) {
  const std::string outside = Picture("holiday.png");
  SilentRegistryChanges = true;
  const std::int32_t member = db.ImageRegistry->LinkExternalFile(outside);
  SilentRegistryChanges = false;
  ASSERT_GT(member, 0);
  window->GoToElement(AddImageElement(member));
  window->Components().SetCurrentComponent(1);
  sink.Clear();
  sink.Answer(mrYes);
  window->MIDeleteFileClick();
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(window->Components().MemberFile(rkImage, member).empty()) << ::testing::PrintToString(sink.Texts());
  // Nothing left to delete: told so.
  sink.Clear();
  window->MIDeleteFileClick();
  EXPECT_FALSE(sink.Texts().empty());
}

TEST_F(ComponentFilesTest, NewSlotsButtonTextsAndLineStyles) {
  const std::int32_t n = AddImageElement(0);
  window->GoToElement(n);
  window->SetElementTitle("A title that is forty characters long...");
  window->Components().SetCurrentComponent(2);
  std::int32_t member = 5;
  sink.Clear();
  EXPECT_FALSE(window->AddNewSlot(rkScript, member));
  EXPECT_NE(sink.Last().find("AddNewSlot called with Posit=5"), std::string::npos);
  member = 0;
  sink.CancelInput();
  EXPECT_FALSE(window->AddNewSlot(rkScript, member));
  ASSERT_FALSE(sink.prompts.empty());
  EXPECT_NE(sink.prompts.back().find("Script name|Input name:|"), std::string::npos) << sink.prompts.back();
  EXPECT_NE(sink.prompts.back().find(": " + std::to_string(n) + ".2"), std::string::npos) << sink.prompts.back();
  sink.AnswerInput("Quiz script");
  EXPECT_TRUE(window->AddNewSlot(rkScript, member));
  EXPECT_GT(member, 0);

  sink.AnswerInput("Play this sound again!!!!");
  window->MIPlayButtonTextClick();
  EXPECT_EQ(window->Components().ComponentData().GetPlayButtonText(2), "Play this sound agai");

  window->Components().SetCurrentComponent(3);
  window->SetLineWidth(3, 6);
  window->OpenComponentMenu(3, 0, 0);
  EXPECT_FALSE(window->findChild<QAction*>("MILineStyle")->isEnabled());
  window->ComponentMenu->close();
  window->SetLineWidth(3, 1);
  window->OpenComponentMenu(3, 0, 0);
  EXPECT_TRUE(window->findChild<QAction*>("MILineStyle")->isEnabled());
  window->ComponentMenu->close();
  window->SetLineStyle(3, 1);
  EXPECT_EQ(window->Components().ComponentData().GetLineStyle(3), 1);
  window->SetLineStyle(1, 1);  // not a line: nothing
}

// The button texts of a script component are part of its look: on an element that uses a template they
// come from the template when the element is shown again, so they must reach it, not be dropped.
TEST_F(ComponentFilesTest, ButtonTextsSurviveLeavingTheElementWithAndWithoutATemplate) {
  for (const bool templated : {false, true}) {
    SCOPED_TRACE(templated);
    const std::int32_t n = AddImageElement(0);
    const std::int32_t other = AddImageElement(0);
    window->GoToElement(n);
    if (templated) {
      sink.AnswerInput(std::string("Buttons ") + (templated ? "T" : "F"));
      ASSERT_GT(window->SaveAsNamedTemplate(false), 0);
      ASSERT_GT(db.GetElementTemplate(n), 0);
    }
    window->Components().SetCurrentComponent(2);
    sink.AnswerInput("Run quiz");
    window->MIPlayButtonTextClick();
    sink.AnswerInput("Halt");
    window->MIStopButtonTextClick();
    window->GoToElement(other);
    window->GoToElement(n);
    EXPECT_EQ(window->Components().ComponentData().GetPlayButtonText(2), "Run quiz");
    EXPECT_EQ(window->Components().ComponentData().GetStopButtonText(2), "Halt");
    // Read back from the collection, not from the window's copy.
    window->ReloadElement();
    EXPECT_EQ(window->Components().ComponentData().GetPlayButtonText(2), "Run quiz");
  }
}
