/*
 * Checks how the program's file and folder choosers turn a call into a request to the file
 * browser, and what they make of the reply. A scripted browser hook stands in for the dialog: it
 * records each request and hands back queued replies in order, so a test queues its replies before
 * it calls a chooser. Start folders are remembered per registry kind and move with a successful
 * choice, which makes the order of calls within a test matter. The folder chooser goes through a
 * separate dialog hook and asks its questions through the message sink.
 */
#include "exchange/file_choosers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "exchange/exchange_fixture.h"
#include "foundation/desktop_files.h"
#include "foundation/file_browser_rules.h"
#include "foundation/pictures.h"
#include "registries/media_members.h"
#include "platform/paths.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

namespace {

class FileChoosersTest : public ExchangeTest {
protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    FileBrowserHook = [this](const TFileBrowserRequest& r) {
      requests.push_back(r);
      TFileBrowserReply reply;
      // With no reply queued, the browser returns a default reply, which the choosers treat as a
      // cancel. Tests rely on this by calling a chooser without queuing anything.
      if (!replies.empty()) {
        reply = replies.front();
        replies.erase(replies.begin());
      }
      return reply;
    };
  }
  void TearDown() override {
    FileBrowserHook = nullptr;
    // A test may set this hook with a lambda that refers to its own local variables, so it must
    // not outlive the test.
    FolderDialogHook = nullptr;
    ExchangeTest::TearDown();
  }
  std::vector<TFileBrowserRequest> requests;
  std::vector<TFileBrowserReply> replies;
};

TEST_F(FileChoosersTest, StartFoldersPerRegistryKind) {
  const std::string base = db.BasePath;
  EXPECT_EQ(GetDefaultPath(rkText), base + "/reports");
  EXPECT_EQ(GetDefaultPath(rkTemplate), base);
  EXPECT_EQ(GetDefaultPath(rkVideo), base);
  const std::pair<std::uint8_t, std::uint8_t> kinds[] = {
      {rkText, fkText},   {rkLexicon, fkText},   {rkScript, fkText},    {rkComment, fkText},
      {rkImage, fkGraphic}, {rkSound, fkSound},  {rkVideo, fkVideo},    {rkFont, fkBinary},
      {rkStyle, fkBinary},  {rkOLE, fkBinary},   {rkCategory, fkBinary}, {0, fkBinary}};
  // The cast makes a failing row print a number; a std::uint8_t would be streamed as a character.
  for (const auto& [registry, file] : kinds) EXPECT_EQ(RegistryKindToFileKind(registry), file) << int(registry);

  // A choice of kind 4 elsewhere moves kind 4's start folder only; a cancel keeps it.
  replies.push_back({dir.File("films/a.avi"), {}});
  // The new start folder is taken from the path in the reply: films/a.avi makes films the start
  // for rkVideo, while rkImage still starts in the collection's folder.
  EXPECT_EQ(ChooseRegistryFileOfKind("", rkVideo, true), dir.File("films/a.avi"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Folder, base);
  EXPECT_EQ(requests[0].FileKind, fkVideo);
  EXPECT_TRUE(requests[0].OpenMode);
  EXPECT_EQ(GetDefaultPath(rkVideo), dir.File("films"));
  EXPECT_EQ(GetDefaultPath(rkImage), base);
  EXPECT_EQ(ChooseRegistryFileOfKind("", rkVideo, true), "");
  EXPECT_EQ(GetDefaultPath(rkVideo), dir.File("films"));
  // A name with a folder starts there.
  ChooseRegistryFileOfKind("/some/where/x.png", rkImage, false);
  EXPECT_EQ(requests.back().Folder, "/some/where");
  EXPECT_EQ(requests.back().FileName, "x.png");
  EXPECT_FALSE(requests.back().OpenMode);
}

TEST_F(FileChoosersTest, CollectionSubsetAndMultipleChoices) {
  // An empty name stays empty instead of becoming a bare extension. In /a.b/c the dot belongs to
  // the folder, so the extension is added to c and the folder is left alone.
  const std::pair<const char*, const char*> names[] = {
      {"", ""}, {"new", "new.Kno"}, {"/a/b/new.txt", "/a/b/new.Kno"}, {"/a.b/c", "/a.b/c.Kno"}, {"x.Kno", "x.Kno"}};
  for (const auto& [in, out] : names) {
    std::string name = in;
    ForceKnoExtension(name);
    EXPECT_EQ(name, out) << in;
  }
  replies.push_back({dir.File("Other.txt"), {}});
  // The extension is forced on the reply too: Other.txt is chosen and Other.Kno comes back.
  EXPECT_EQ(ChooseCollectionFile("", false), dir.File("Other.Kno"));
  EXPECT_EQ(requests.back().Folder, dir.str());
  EXPECT_EQ(requests.back().FileKind, fkCollection);
  EXPECT_FALSE(requests.back().OpenMode);

  // The folder is removed first, so that finding it afterwards proves the chooser made it.
  fs::remove_all(db.BasePath + "/subsets");
  ChooseSubsetFile();
  EXPECT_TRUE(fs::is_directory(db.BasePath + "/subsets"));
  EXPECT_EQ(requests.back().FileName, "*.sub");
  EXPECT_EQ(requests.back().FileKind, fkSubset);

  std::vector<std::string> list;
  // The result is the reply's list of full paths, not its single name a.png.
  replies.push_back({"a.png", {"/p/a.png", "/p/b.png"}});
  EXPECT_TRUE(GetMultiFiles("/p", rkImage, &list));
  EXPECT_EQ(list, (std::vector<std::string>{"/p/a.png", "/p/b.png"}));
  EXPECT_TRUE(requests.back().Multiple);
  // Without a list to fill, the call must fail before the browser opens, so the number of requests
  // has to stay the same.
  const std::size_t asked = requests.size();
  EXPECT_FALSE(GetMultiFiles("/p", rkImage, nullptr));
  EXPECT_EQ(sink.Last(), "ReturnList=nil at GetMultiFiles");
  EXPECT_EQ(requests.size(), asked);
}

TEST_F(FileChoosersTest, FolderChooserClimbsToAnExistingFolderAndStopsAtTheRoot) {
  std::string shown;
  FolderDialogHook = [&](std::string& path) {
    shown = path;
    return true;
  };
  std::string path = dir.File("a/b");
  // One No is needed for each missing level: refusing a/b climbs to a, and refusing a climbs to
  // the test's folder, which exists and is the one the dialog shows.
  sink.Answer(mrNo);
  sink.Answer(mrNo);
  EXPECT_TRUE(ChooseFolder(path));
  EXPECT_EQ(shown, dir.str());
  EXPECT_EQ(path, dir.str());
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Path does not exist. Create?\r\n" + dir.File("a/b"),
                                                    "Path does not exist. Create?\r\n" + dir.File("a")}));
  sink.Clear();
  path = dir.File("a/b");
  sink.Answer(mrNo);
  // Cancel at the second question ends the climb and leaves the caller's path as it was, although
  // the chooser had already moved up to a.
  sink.Answer(mrCancel);
  EXPECT_FALSE(ChooseFolder(path));
  EXPECT_EQ(path, dir.File("a/b"));
  // Neither a nor a/b exists yet, so a single Yes has to create the missing parent as well.
  sink.Answer(mrYes);
  EXPECT_TRUE(ChooseFolder(path));
  EXPECT_TRUE(fs::is_directory(dir.File("a/b")));
  // A relative name has no existing ancestor: the climb ends instead of looping.
  path = "nowhere-relative";
  sink.Answer(mrNo);
  EXPECT_FALSE(ChooseFolder(path));
}

// The about and background pictures are chosen in the program's file browser from the collection's
// picture folder, and the folder of the choice is the collection's picture folder from then on.
TEST_F(FileChoosersTest, ProgramPicturesAreChosenFromTheCollectionsPictureFolder) {
  // Puts the real choosers in place of the scripted ones from the base fixture; they end in this
  // fixture's browser hook, so replies and requests work as before.
  const TFileChoosersInstalled choosers;
  fs::create_directories(dir.File("holiday"));
  std::ofstream(dir.File("holiday/beach.png"), std::ios::binary) << "picture";
  db.ImagePath = dir.File("photos");
  replies.push_back({dir.File("holiday/beach.png"), {}});
  std::string path;
  EXPECT_TRUE(ChangeProgramPicture(path, ppBackground));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Folder, dir.File("photos"));
  EXPECT_EQ(requests[0].FileKind, fkGraphic);
  EXPECT_TRUE(requests[0].OpenMode);
  EXPECT_EQ(db.ImagePath, dir.File("holiday"));
  // The caller gets the program's own path for the background picture, not that of the chosen
  // beach.png.
  EXPECT_EQ(path, ProgramPicturePath(ppBackground));
}

TEST_F(FileChoosersTest, OlderHooksGoThroughTheBrowser) {
  const TFileChoosersInstalled choosers;
  replies.push_back({"/x/y.txt", {}});
  EXPECT_EQ(BrowseForFile(dir.str()), "/x/y.txt");
  EXPECT_EQ(requests.back().Folder, dir.str());
  EXPECT_EQ(requests.back().FileKind, fkText) << "the imports that browse read text files";
  // The start is split into folder and pattern. A start that is given wins over the folder
  // remembered from the choice of /x/y.txt just before.
  EXPECT_EQ(BrowseForFile(JoinPath(dir.str(), "*.xml")), "");
  EXPECT_EQ(requests.back().Folder, dir.str());
  EXPECT_EQ(requests.back().FileName, "*.xml");
  ChooseSaveFileHook(dir.File("out.htm"), "");
  EXPECT_EQ(requests.back().FileName, "out.htm");
  EXPECT_EQ(requests.back().FileKind, fkText);
  EXPECT_FALSE(requests.back().OpenMode);
  // A file for a registry starts in the folder given and leaves its own folder as the kind's start.
  replies.push_back({dir.File("pictures/p.png"), {}});
  // The folder passed in serves this request only; what is remembered for pictures is the folder
  // of the file chosen.
  EXPECT_EQ(ChooseRegistryFile(rkImage, dir.File("start")), dir.File("pictures/p.png"));
  EXPECT_EQ(requests.back().Folder, dir.File("start"));
  EXPECT_EQ(requests.back().FileName, "");
  EXPECT_EQ(requests.back().FileKind, fkGraphic);
  EXPECT_TRUE(requests.back().OpenMode);
  EXPECT_EQ(GetDefaultPath(rkImage), dir.File("pictures"));
}

// Text files are chosen through the browser of the text kind: the folder chosen from becomes the start of
// the next choice that names no start.
TEST_F(FileChoosersTest, TextFilesStartInTheFolderLastChosenFromForTexts) {
  const TFileChoosersInstalled choosers;
  replies.push_back({dir.File("notes/a.txt"), {}});
  EXPECT_EQ(BrowseForFile(dir.str()), dir.File("notes/a.txt"));
  EXPECT_EQ(GetDefaultPath(rkText), dir.File("notes"));
  EXPECT_EQ(GetDefaultPath(rkImage), db.BasePath);
  // An empty start falls back on the remembered text folder. No reply is queued, so this call is
  // also the cancel that the last check refers to.
  EXPECT_EQ(BrowseForFile(""), "");
  EXPECT_EQ(requests.back().Folder, dir.File("notes"));
  EXPECT_EQ(requests.back().FileName, "");
  EXPECT_EQ(requests.back().FileKind, fkText);
  EXPECT_TRUE(requests.back().OpenMode);
  EXPECT_EQ(GetDefaultPath(rkText), dir.File("notes")) << "a cancel keeps the folder";
}

}  // namespace
