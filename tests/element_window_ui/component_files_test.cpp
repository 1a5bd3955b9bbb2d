// The files behind components: viewing and editing, deleting, new slot members, button texts and the
// lines' pens.
#include <QAction>
#include <QPushButton>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QImage>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "el_wind_fixture.h"
#include "element_window/ui/format_bar.h"
#include "exchange/file_choosers.h"
#include "foundation/access_level.h"
#include "foundation/system_info.h"
#include "registries/registry.h"
#include "support/recording_system_ui.h"
#include "support/temp_dir.h"
#include "support/eventually.h"
#include "foundation/messages.h"
#include "platform/file_calls.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

class ComponentFilesTest : public ElWindTest {
 protected:
  // A topic whose one page component shows text member `member`, shown in the window and made current.
  std::int32_t ShowPageMember(std::int32_t member) {
    const std::int32_t n = AddElement(1, ElementType::Topic);
    TComponentData set(&db);
    set.ElementNo = n;
    EXPECT_TRUE(set.AddComponent(1, ctHTML));
    set.SetCoordinates(1, 10, 10, 400, 150);
    set.SetTextItem(1, member, false);
    EXPECT_TRUE(set.Save(n));
    window->GoToElement(n);
    window->Components().SetCurrentComponent(1);
    return n;
  }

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

// After a refused write closed the collection's writes, Delete file asks nothing and deletes nothing: one
// message says that writing has stopped.
TEST_F(ComponentFilesTest, DeleteFileAfterTheWritesStoppedKeepsTheFileAndTellsOnce) {
  SilentRegistryChanges = true;
  const std::int32_t member = db.ImageRegistry->ImportObject(Picture("map.png"), "map");
  SilentRegistryChanges = false;
  ASSERT_GT(member, 0);
  window->GoToElement(AddImageElement(member));
  window->Components().SetCurrentComponent(1);
  const std::string inside = window->Components().MemberFile(rkImage, member);
  ASSERT_TRUE(fs::exists(inside));
  struct TDeleteUngate { ~TDeleteUngate() { DisarmWriteFault(); UnguardWrites(); } } ungate;
  GuardWrites({db.BasePath + "/"});
  ArmWriteFault({ENOSPC, fcEveryCall, "closer.dat", 1, -1});
  EXPECT_ANY_THROW(WriteFileData(db.BasePath + "/closer.dat", "x"));
  DisarmWriteFault();  // space comes back
  ASSERT_TRUE(WriteGateClosed(inside));
  sink.Clear();
  sink.Answer(mrYes);
  window->MIDeleteFileClick();
  const std::vector<std::string> told = sink.Texts();
  ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
  EXPECT_NE(told[0].find(kWritesStoppedLine), std::string::npos) << told[0];
  EXPECT_TRUE(fs::exists(inside));
  EXPECT_EQ(window->Components().MemberFile(rkImage, member), inside);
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
  auto* button = qobject_cast<QPushButton*>(window->Components().Control(2));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Play this sound agai");
  // The button shows the stored text as it is: emptied, the glyph stands alone.
  sink.AnswerInput("");
  window->MIPlayButtonTextClick();
  EXPECT_TRUE(button->text().isEmpty()) << button->text().toStdString();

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

// View source hands the text's working file to the desktop's text editor, or a page's own file; the edit
// comes back when the program is activated again (the main window's outside-edit return: the texts
// reloaded into their members, the element shown again).
TEST_F(ComponentFilesTest, ViewSourceOpensTheWorkingFileInTheTextEditorAndTheEditComesBack) {
  TRecordingSystemUi ui;
  SetSystemUi(&ui);
  const auto comeBack = [&] {
    TComponentHost& host = window->Components();
    for (int n = 1; n <= host.ComponentCount(); ++n) host.ReloadComponentTexts(n);
    window->ReloadElement();
    window->Core().OutsideEdit = false;
  };
  const std::int32_t e = ShowOne(ctText, "Old words");
  window->Core().SetElementMode(emEditing);
  window->OpenComponentMenu(1, 0, 0);
  if (QMenu* menu = window->findChild<QMenu*>("ComponentMenu")) menu->close();
  QAction* source = window->findChild<QAction*>("MIViewSource");
  ASSERT_TRUE(source && source->isEnabled());
  source->trigger();
  const std::string working = (fs::path(db.TempFolder()) / (std::to_string(e) + "-1.txt")).string();
  ASSERT_EQ(ui.edited, std::vector<std::string>{working}) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(ui.opened.empty()) << "no dialog of its own, no other program";
  EXPECT_EQ(ReadWholeFile(working), "Old words");
  EXPECT_TRUE(window->Core().OutsideEdit);
  EXPECT_TRUE(window->Core().ReloadPending);
  std::ofstream(working, std::ios::trunc) << "New words";
  comeBack();
  EXPECT_EQ(window->Components().GetComponentText(1), "New words");
  EXPECT_FALSE(fs::exists(working)) << "the working file went into the member";

  // A page kept in a file of its own: that file itself.
  const std::int32_t page = db.TextRegistry->AddHTMLText("<p>A <b>page</b></p>");
  ASSERT_GT(page, 0);
  ASSERT_EQ(db.TextRegistry->GetMemberFormat(page), tfHTML);
  ShowPageMember(page);
  ui.edited.clear();
  window->MIViewSourceClick();
  const std::string file = window->Components().MemberFile(rkText, page);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(ui.edited, std::vector<std::string>{file});

  // A page whose file is gone has nothing to show; a desktop without a text editor says so once.
  window->Core().OutsideEdit = false;
  fs::remove(file);
  ui.edited.clear();
  sink.Clear();
  window->MIViewSourceClick();
  EXPECT_TRUE(ui.edited.empty());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"No file has been linked or imported"});
  SetSystemUi(nullptr);  // the stand-in opens nothing
  window->GoToElement(e);
  window->Components().SetCurrentComponent(1);
  sink.Clear();
  window->MIViewSourceClick();
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot view the source file " + working});
  EXPECT_FALSE(window->Core().OutsideEdit);
}

// View file of a page kept as plain text opens the page the control shows, its markup as markup.
TEST_F(ComponentFilesTest, ViewingAPageKeptAsPlainTextOpensThePageItShows) {
  TRecordingSystemUi ui;
  SetSystemUi(&ui);
  const std::int32_t member = db.TextRegistry->AddText("<p>Hello <b>page</b></p>");
  ASSERT_GT(member, 0);
  ASSERT_NE(db.TextRegistry->GetMemberFormat(member), tfHTML) << "the test needs a page kept as text";
  ShowPageMember(member);
  emit window->findChild<QMenu*>("MIEditMenu")->aboutToShow();
  window->findChild<QAction*>("MIViewFile")->trigger();
  DrainPostedEvents();
  const std::string plain = (fs::path(db.TempFolder()) / "PlainText.htm").string();
  ASSERT_EQ(ui.opened.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(ui.opened[0].find("PlainText.htm"), std::string::npos) << ui.opened[0];
  const std::string written = ReadWholeFile(plain);
  EXPECT_NE(written.find("<b>page</b>"), std::string::npos) << written;
  EXPECT_EQ(written.find("&lt;"), std::string::npos) << written;
  SetSystemUi(nullptr);
}

// A plain text has no file to view or edit: the File menu's two items are off for it. The Play and Stop
// texts are offered for script and program buttons alike.
TEST_F(ComponentFilesTest, FileItemsAreOffForAPlainTextAndBothButtonTextsForPrograms) {
  TRecordingSystemUi ui;
  SetSystemUi(&ui);
  ShowOne(ctText, "Words");
  QMenu* fileMenu = window->findChild<QMenu*>("MIEditMenu");
  ASSERT_NE(fileMenu, nullptr);
  emit fileMenu->aboutToShow();
  EXPECT_FALSE(window->findChild<QAction*>("MIViewFile")->isEnabled());
  EXPECT_FALSE(window->findChild<QAction*>("MIEditFile")->isEnabled());
  // The format bar's button stays enabled: on a plain text it says there is no file and opens nothing.
  sink.Clear();
  ASSERT_NE(window->FormatBar, nullptr);
  window->FormatBar->Button("EditFile")->click();
  window->OpenComponentFile("Open");
  DrainPostedEvents();
  EXPECT_TRUE(ui.opened.empty());
  EXPECT_TRUE(ui.edited.empty());
  EXPECT_EQ(sink.Texts(),
            (std::vector<std::string>{"No file has been linked or imported", "No file has been linked or imported"}));
  SetSystemUi(nullptr);

  const std::int32_t e = AddElement(1, ElementType::Topic);
  {
    TComponentData set(&db);
    set.ElementNo = e;
    ASSERT_TRUE(set.AddComponent(1, ctScript));
    set.SetCoordinates(1, 10, 10, 120, 30);
    ASSERT_TRUE(set.AddComponent(2, ctBinary));
    set.SetCoordinates(2, 10, 60, 120, 30);
    ASSERT_TRUE(set.Save(e));
  }
  window->GoToElement(e);
  for (int n : {1, 2}) {
    window->OpenComponentMenu(n, 0, 0);
    if (QMenu* menu = window->findChild<QMenu*>("ComponentMenu")) menu->close();
    EXPECT_TRUE(window->findChild<QAction*>("MIPlayButtonText")->isEnabled()) << n;
    EXPECT_TRUE(window->findChild<QAction*>("MIStopButtonText")->isEnabled()) << n;
  }
  sink.AnswerInput("Halt");
  window->findChild<QAction*>("MIStopButtonText")->trigger();
  EXPECT_EQ(window->Components().ComponentData().GetStopButtonText(2), "Halt");
}
