#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "components/component_data.h"
#include "exchange/element_text_import.h"
#include "exchange/exchange_fixture.h"
#include "exchange/file_choosers.h"
#include "exchange/folder_import.h"
#include "foundation/folder_utils.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/progress_box.h"
#include "foundation/text_files.h"
#include "registries/registry.h"
#include "support/element_window_imports.h"
#include "support/source_folder.h"
#include "support/write_trap.h"
#include "platform/file_calls.h"

namespace fs = std::filesystem;

namespace {

// A tiny GIF picture (named ".jpg" in the tree).
const std::string kGif = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                                     "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 43);

void WriteTreeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  // Noon of 1 March 2024, local time, whatever the machine's zone.
  std::tm tm{};
  tm.tm_year = 124;
  tm.tm_mon = 2;
  tm.tm_mday = 1;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  const auto sys = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  fs::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

// Every file's element is built in the element window, as the main window's imports build it.
class FolderImportTest : public ExchangeTest {
protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    imports = std::make_unique<TElementWindowImports>(db);
  }
  void TearDown() override {
    imports.reset();
    ExchangeTest::TearDown();
  }

  std::unique_ptr<TElementWindowImports> imports;

  void MakeTree(const fs::path& root) {
    WriteTreeFile(root / "Alpha NOTE.txt", "hello text");
    WriteTreeFile(root / "photo.jpg", kGif);
    WriteTreeFile(root / "data.bin", std::string("\x00\x01\x02", 3));
    WriteTreeFile(dir.path() / "outside.txt", "outside");
    fs::create_symlink(dir.path() / "outside.txt", root / "link.txt");
    fs::create_directories(dir.path() / "outdir");
    fs::create_directory_symlink(dir.path() / "outdir", root / "linkdir");
    WriteTreeFile(root / "Sub" / "inner.txt", "inner");
    fs::create_directories(root / "Empty");
  }

  // The questions the import asked.
  std::vector<std::string> Questions() {
    std::vector<std::string> questions;
    for (const auto& shown : sink.shown)
      if (shown.kind == TMsgDlgKind::YesNo) questions.push_back(shown.text);
    return questions;
  }
  // The bytes of each file in the collection's folder, which holds no link.
  std::multiset<std::string> CollectionContents() {
    std::multiset<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(db.BasePath, ec)) {
      EXPECT_FALSE(entry.is_symlink()) << entry.path();
      if (entry.is_regular_file()) found.insert(Read(entry.path().string()));
    }
    return found;
  }

  // The branch as text: titles, status and the components of each element; the test folder as <dir>.
  std::string Dump(std::int32_t n, int depth = 0) {
    std::ostringstream out;
    std::string title;
    db.GetTitle(n, false, title);
    out << std::string(std::size_t(depth) * 2, ' ') << title << " | "
        << (db.IsDismissed(n) ? "dismissed" : db.IsMemorized(n) ? "memorized" : "pending") << "\n";
    TComponentData set(&db);
    if (set.Load(n)) {
      for (int c = 1; c <= set.ComponentNo; ++c) {
        std::string text;
        if (c == 1) set.GetComponentHTML(1, text);
        out << std::string(std::size_t(depth) * 2 + 2, ' ') << int(c) << ": type " << int(set.GetComponentType(c))
            << " " << set.GetLeft(c) << "," << set.GetTop(c) << "," << set.GetWidth(c) << "," << set.GetHeight(c)
            << (c == 1 ? " " + text : " member " + set.GetRegisteredName(c, true)) << "\n";
      }
    }
    for (std::int32_t c : Children(n)) out << Dump(c, depth + 1);
    std::string s = out.str();
    for (std::size_t at; (at = s.find(dir.str())) != std::string::npos;) s.replace(at, dir.str().size(), "<dir>");
    return s;
  }

  static std::string Golden(const std::string& name) {
    return (SourceFolder() / "tests" / "exchange" / "golden" / name).string();
  }
  void ExpectGolden(const std::string& name, const std::string& text) {
    if (std::getenv("KORVANTIS_UPDATE_GOLDEN")) std::ofstream(Golden(name), std::ios::binary) << text;
    EXPECT_EQ(text, Read(Golden(name)));
  }
};

TEST_F(FolderImportTest, TreeBecomesBranchWithoutFollowingLinks) {
  MakeTree(dir.path() / "Tree");
  std::vector<TFileItem> files;
  EXPECT_EQ(CollectFilesInTree(dir.File("Tree") + "/*.*", files), 10 + 43 + 3 + 5);
  EXPECT_EQ(files.size(), 4u);
  TFolderImportRun run;
  run.Options.Interval = 3;
  struct TCountingNeighbours : TElementWindowImportNeighbours {
    void RefreshStatistics() override { ++refreshed; }
    int refreshed = 0;
  } neighbours;
  SetImportNeighbours(&neighbours);
  const std::int32_t top = ImportFolderTree(db, 1, dir.File("Tree"), true, run);
  SetImportNeighbours(&imports->neighbours);
  ASSERT_GT(top, 0);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(run.Imported, 4);
  EXPECT_EQ(neighbours.refreshed, 4) << "the statistics follow every file";
  // Read as the collection holds it: the coordinates at the element area's size without a window.
  imports->own.reset();
  ExpectGolden("folder_import.txt", Dump(top));
  // The ".jpg" holding a GIF was renamed before its import.
  EXPECT_FALSE(fs::exists(dir.path() / "Tree" / "photo.jpg"));
  EXPECT_EQ(Read((dir.path() / "Tree" / "photo.gif").string()), kGif);
  EXPECT_TRUE(run.Deleted.empty());
}

// A picture is renamed to the extension of its content, but never over a file that has that name: then
// it keeps its name and comes in from a corrected copy. Deleting after the import takes the renamed file.
TEST_F(FolderImportTest, APictureOfAnotherKindIsRenamedButNeverOverAnotherFile) {
  const fs::path root = dir.path() / "Pictures";
  WriteTreeFile(root / "a.jpg", kGif);
  WriteTreeFile(root / "b.jpg", kGif);
  WriteTreeFile(root / "b.gif", "the user's other b");
  TFolderImportRun run;
  std::string a = (root / "a.jpg").string(), b = (root / "b.jpg").string();
  EXPECT_TRUE(ImportFile(db, 1, a, run));
  EXPECT_TRUE(ImportFile(db, 1, b, run));
  EXPECT_EQ(a, (root / "a.gif").string());
  EXPECT_EQ(Read(a), kGif);
  EXPECT_FALSE(fs::exists(root / "a.jpg"));
  EXPECT_EQ(b, (root / "b.jpg").string());
  EXPECT_EQ(Read(b), kGif);
  EXPECT_EQ(Read((root / "b.gif").string()), "the user's other b");
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());

  fs::remove_all(root);
  WriteTreeFile(root / "c.jpg", kGif);
  run.Options.DeleteAfter = true;
  ImportFolderTree(db, 1, root.string(), true, run);
  EXPECT_EQ(run.Deleted, std::vector<std::string>{(root / "c.gif").string()});
  EXPECT_FALSE(fs::exists(root / "c.gif"));
  EXPECT_FALSE(fs::exists(root / "c.jpg"));
}

TEST_F(FolderImportTest, DeleteAfterRemovesWholeFilesAndEmptiedFoldersAfterOneQuestion) {
  MakeTree(dir.path() / "Tree");
  // Hidden files and folders are neither counted nor imported.
  WriteTreeFile(dir.path() / "Tree" / ".hidden.txt", "hidden");
  WriteTreeFile(dir.path() / "Tree" / ".cache" / "kept.txt", "kept");
  std::string chosen = dir.File("Tree");
  FolderDialogHook = [&](std::string& path) {
    path = chosen;
    return true;
  };
  sink.Answer(mrYes);          // import the entire folder
  sink.AnswerChecks("iD");     // delete after importing
  sink.Answer(mrYes);          // erase the emptied folders: the one question
  const std::int32_t top = ImportFolder();
  FolderDialogHook = nullptr;
  ASSERT_GT(top, 0) << ::testing::PrintToString(sink.Texts());
  const auto questions = sink.Texts();
  ASSERT_EQ(questions.size(), 2u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(questions[0], "Do you want to import the entire folder?\r\nFolder: " + chosen + "\r\nFiles: 4\r\nSize: " +
                              SizeToText(10 + 43 + 3 + 5));
  // The folder deletion's question, with No as its default.
  EXPECT_EQ(questions[1], "Erase directory?\r\n   " + chosen);
  EXPECT_EQ(sink.shown[1].kind, TMsgDlgKind::QuestionDefaultNo);
  // Imported files are gone, links and what they point to stay, so the folder is not empty.
  EXPECT_FALSE(fs::exists(dir.path() / "Tree" / "photo.jpg"));
  EXPECT_FALSE(fs::exists(dir.path() / "Tree" / "Sub"));
  EXPECT_FALSE(fs::exists(dir.path() / "Tree" / "Empty"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "Tree" / "link.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "outside.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "outdir"));
  EXPECT_TRUE(fs::exists(dir.path() / "Tree" / ".hidden.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "Tree" / ".cache" / "kept.txt"));
  EXPECT_EQ(db.ImportsPath, chosen);
}

TEST_F(FolderImportTest, APagesPicturesFromBesideItComeIntoTheCollectionAndThePagePointsThere) {
  const fs::path root = dir.path() / "Pages";
  WriteTreeFile(root / "page.htm",
                "<html><body><p>Leaf</p><img src=\"pic.gif\"><IMG alt=x SRC='sub dir/b%20c.gif'><img src=pic.gif>"
                "<img src=\"missing.gif\"><img src=\"http://example.org/w.gif\"></body></html>");
  WriteTreeFile(root / "pic.gif", kGif);
  WriteTreeFile(root / "sub dir" / "b c.gif", kGif);
  TFolderImportRun run;
  const std::int32_t top = ImportFolderTree(db, 1, root.string(), true, run);
  ASSERT_GT(top, 0);
  std::int32_t element = 0;
  for (std::int32_t c : Children(top)) {
    std::string title;
    db.GetTitle(c, false, title);
    if (title.rfind("Page Size: ", 0) == 0) element = c;  // the title follows the description
  }
  ASSERT_GT(element, 0);
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(element));
  std::int32_t member = set.GetTextItem(2);
  ASSERT_GT(member, 0);
  std::string page;
  int status = 0;
  db.TextRegistry->GetMemberFile(member, 2, page, false, status);
  ASSERT_FALSE(page.empty());
  const std::string html = Read(page);
  const std::string parts = fs::path(page).stem().string() + "_files/";
  EXPECT_NE(html.find("<img src=\"" + parts + "pic.gif\">"), std::string::npos) << html;
  EXPECT_NE(html.find("SRC='" + parts + "b_c.gif'"), std::string::npos) << html;
  EXPECT_NE(html.find("<img src=" + parts + "pic.gif>"), std::string::npos) << html;
  EXPECT_NE(html.find("src=\"missing.gif\""), std::string::npos) << "a picture that is not there stays as written";
  EXPECT_NE(html.find("src=\"http://example.org/w.gif\""), std::string::npos);
  const fs::path folder = fs::path(page).parent_path() / (fs::path(page).stem().string() + "_files");
  EXPECT_EQ(Read((folder / "pic.gif").string()), kGif);
  EXPECT_EQ(Read((folder / "b_c.gif").string()), kGif);
  EXPECT_TRUE(fs::exists(root / "pic.gif")) << "the user's files stay";
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// A page's stylesheets from beside it come with it as its pictures do (a version query names the same file);
// its other links (an icon, an alternate sheet, a sheet on the net) stay as written.
TEST_F(FolderImportTest, APagesStylesheetsFromBesideItComeWithIt) {
  const fs::path root = dir.path() / "Manual";
  const std::string css = "nav ul { list-style: none; display: flex; }";
  WriteTreeFile(root / "guide.html",
                "<html><head><link rel=\"stylesheet\" href=\"_static/basic.css?v=3\" type=\"text/css\">"
                "<LINK REL=StyleSheet HREF='print.css' media=print><link rel=\"icon\" href=\"favicon.gif\">"
                "<link rel=\"alternate stylesheet\" href=\"dark.css\"><link rel=\"stylesheet\" "
                "href=\"https://example.org/site.css\"></head><body><nav><ul><li>Home</li></ul></nav></body></html>");
  WriteTreeFile(root / "_static" / "basic.css", css);
  WriteTreeFile(root / "print.css", "body { color: black; }");
  WriteTreeFile(root / "favicon.gif", kGif);
  WriteTreeFile(root / "dark.css", "body { color: white; }");
  TFolderImportRun run;
  const std::int32_t top = ImportFolderTree(db, 1, root.string(), true, run);
  ASSERT_GT(top, 0);
  std::string page;
  for (std::int32_t c : Children(top)) {
    TComponentData set(&db);
    if (!set.Load(c) || set.ComponentNo < 2 || set.GetComponentType(2) != ctHTML) continue;
    std::int32_t member = set.GetTextItem(2);
    int status = 0;
    db.TextRegistry->GetMemberFile(member, 2, page, false, status);
  }
  ASSERT_FALSE(page.empty());
  const std::string html = Read(page);
  const std::string parts = fs::path(page).stem().string() + "_files/";
  EXPECT_NE(html.find("<link rel=\"stylesheet\" href=\"" + parts + "basic.css\""), std::string::npos) << html;
  EXPECT_NE(html.find("HREF='" + parts + "print.css'"), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"favicon.gif\""), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"dark.css\""), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"https://example.org/site.css\""), std::string::npos) << html;
  const fs::path folder = fs::path(page).parent_path() / (fs::path(page).stem().string() + "_files");
  EXPECT_EQ(Read((folder / "basic.css").string()), css);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// A page names files outside the imported folder every way it can: up past the root and down, percent-encoded,
// and through a file link in its parts folder. They come in only when the user agrees, and then as files: a
// link is never copied as a link, a folder reached through a link never comes, and the collection still opens.
TEST_F(FolderImportTest, APageBringsFilesFromOutsideTheFolderOnlyWhenTheUserAgrees) {
  for (const int answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer);
    const fs::path root = dir.path() / ("Pages" + std::to_string(answer));
    const fs::path secret = dir.path() / ("secret" + std::to_string(answer));
    WriteTreeFile(secret / "up.png", "SECRET-UP");
    WriteTreeFile(secret / "encoded.txt", "SECRET-ENCODED");
    WriteTreeFile(secret / "linked.png", "SECRET-LINKED");
    WriteTreeFile(secret / "folder" / "deep.png", "SECRET-FOLDER");
    std::string up;
    for (const auto& part : root.relative_path()) up += part.empty() ? "" : "../";
    WriteTreeFile(root / "page.htm", "<html><body><p>Leaf " + std::to_string(answer) + "</p><img src=\"" + up + secret.relative_path().string() +
                                         "/up.png\"><img src=\"..%2F" + secret.filename().string() +
                                         "%2Fencoded.txt\"><img src=\"page_files/in.png\"></body></html>");
    WriteTreeFile(root / "page_files" / "in.png", "INSIDE");
    fs::create_symlink(secret / "linked.png", root / "page_files" / "out.png");
    fs::create_directory_symlink(secret / "folder", root / "page_files" / "outdir");
    sink.Clear();
    sink.Answer(answer);
    TFolderImportRun run;
    ASSERT_GT(ImportFolderTree(db, 1, root.string(), true, run), 0);
    const std::vector<std::string> questions = Questions();
    ASSERT_EQ(questions.size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(questions[0].rfind("The page to import names files outside its own folder:", 0), 0u) << questions[0];
    for (const char* name : {"up.png", "encoded.txt", "linked.png"})
      EXPECT_NE(questions[0].find((secret / name).string()), std::string::npos) << name << "\n" << questions[0];
    EXPECT_EQ(questions[0].find((secret / "folder").string()), std::string::npos) << questions[0];
    const std::multiset<std::string> found = CollectionContents();
    EXPECT_TRUE(found.count("INSIDE"));
    for (const char* bytes : {"SECRET-UP", "SECRET-ENCODED", "SECRET-LINKED"})
      EXPECT_EQ(found.count(bytes) > 0, answer == mrYes) << bytes;
    EXPECT_EQ(found.count("SECRET-FOLDER"), 0u);
    TLinkOut out;
    EXPECT_FALSE(FindLinkLeavingFolder(db.BasePath, out)) << out.link;
  }
}

// Links in a page's parts folder that lead to folders (one to a system-like folder outside, one up to
// the page's own folder, one to itself) are resolved once and never walked: after Yes only the file the
// question named comes in, beside the parts folder's own files, and the import ends.
TEST_F(FolderImportTest, AfterYesOnlyTheNamedFilesComeAndLinkedFoldersAreNotWalked) {
  const fs::path root = dir.path() / "Pages";
  const fs::path system = dir.path() / "etc";
  WriteTreeFile(system / "passwd", "SYSTEM-PASSWD");
  WriteTreeFile(system / "alternatives" / "deep", "SYSTEM-DEEP");
  WriteTreeFile(dir.path() / "key.png", "NAMED-KEY");
  WriteTreeFile(root / "page.htm", "<html><body><p>Leaf</p><img src=\"page_files/in.png\"></body></html>");
  WriteTreeFile(root / "beside.bin", "BESIDE-PAGE");
  WriteTreeFile(root / "page_files" / "in.png", "INSIDE");
  WriteTreeFile(root / "page_files" / "sub" / "deeper.png", "INSIDE-SUB");
  fs::create_directory_symlink(system, root / "page_files" / "dirlink");
  fs::create_directory_symlink("..", root / "page_files" / "up");
  fs::create_directory_symlink(".", root / "page_files" / "sub" / "self");
  fs::create_directory_symlink(root, system / "back");
  fs::create_symlink(dir.path() / "key.png", root / "page_files" / "key.png");
  sink.Answer(mrYes);
  TFolderImportRun run;
  ASSERT_GT(ImportFolderTree(db, 1, root.string(), true, run), 0);
  const std::vector<std::string> questions = Questions();
  ASSERT_EQ(questions.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(questions[0], "The page to import names files outside its own folder:\r\n   " +
                              (dir.path() / "key.png").string() +
                              "\r\nCopy these files into the collection?\r\n(No imports the page without them)");
  const std::multiset<std::string> found = CollectionContents();
  EXPECT_GE(found.count("INSIDE"), 1u);
  EXPECT_GE(found.count("INSIDE-SUB"), 1u);
  EXPECT_EQ(found.count("NAMED-KEY"), 1u);
  for (const char* bytes : {"SYSTEM-PASSWD", "SYSTEM-DEEP"}) EXPECT_EQ(found.count(bytes), 0u) << bytes;
  // The file beside the page is an element of the folder once, never a part of the page as well.
  EXPECT_EQ(found.count("BESIDE-PAGE"), 1u);
}

// A tree whose files hold 2 GB or more has no total from the count: the user is told, and the import goes
// on to its question with every file of the tree and their size; No leaves the tree alone.
TEST_F(FolderImportTest, ATreeOfTwoGigabytesOrMoreIsToldAndStillOffered) {
  const fs::path tree = dir.path() / "Large";
  WriteTreeFile(tree / "small.txt", "small");
  std::ofstream(tree / "video.avi").close();
  fs::resize_file(tree / "video.avi", 2147483648LL);  // sparse: no disk space is used
  std::string chosen = tree.string();
  FolderDialogHook = [&](std::string& path) {
    path = chosen;
    return true;
  };
  const std::int32_t count = db.ElementCount();
  sink.Answer(mrNo);
  EXPECT_EQ(ImportFolder(), 0);
  FolderDialogHook = nullptr;
  ASSERT_EQ(sink.Texts().size(), 2u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Texts()[0].rfind("Cannot collect files in a directory tree\r\n", 0), 0u) << sink.Texts()[0];
  EXPECT_EQ(sink.Texts()[1], "Do you want to import the entire folder?\r\nFolder: " + chosen +
                                 "\r\nFiles: 2\r\nSize: " + SizeToText(2147483648.0 + 5));
  EXPECT_EQ(db.ElementCount(), count);
  EXPECT_TRUE(fs::exists(tree / "video.avi"));
}

// An RTF document larger than a text file may be is refused with one message before it is read; one within
// the limit becomes its element's text.
TEST_F(FolderImportTest, AnRTFDocumentBeyondTheTextLimitIsRefusedWithOneMessage) {
  struct TLimit {
    std::int64_t saved = ImportedTextLimit;
    ~TLimit() { ImportedTextLimit = saved; }
  } limit;
  ImportedTextLimit = 4096;
  const fs::path root = dir.path() / "Documents";
  WriteTreeFile(root / "small.rtf", "{\\rtf1\\ansi Small document}");
  WriteTreeFile(root / "large.rtf", "{\\rtf1\\ansi Large document}");
  fs::resize_file(root / "large.rtf", 4097);  // sparse
  TFolderImportRun run;
  std::string large = (root / "large.rtf").string();
  ImportFile(db, 1, large, run);
  ASSERT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(sink.Texts(TMsgDlgKind::Error)[0].find(TextLimitExceeded()), std::string::npos)
      << sink.Texts(TMsgDlgKind::Error)[0];
  std::int32_t position = 0;
  EXPECT_FALSE(db.TextRegistry->FindMemberPosition("Large document", position));
  sink.Clear();
  std::string small = (root / "small.rtf").string();
  EXPECT_TRUE(ImportFile(db, 1, small, run));
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(db.TextRegistry->FindMemberPosition("Small document", position));
}

// A file's element is built in the element window: without one showing the new element the file is not
// imported, and the user is told once.
TEST_F(FolderImportTest, WithoutTheElementWindowAFileIsNotImportedAndTheUserIsTold) {
  imports->own.reset();
  const fs::path root = dir.path() / "Notes";
  WriteTreeFile(root / "note.txt", "a note");
  TFolderImportRun run;
  std::string file = (root / "note.txt").string();
  EXPECT_FALSE(ImportFile(db, 1, file, run));
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Last().rfind("Error importing file: " + file, 0), 0u) << sink.Last();
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(FolderImportTest, CollectionFoldersAreRefused) {
  const std::string base = db.BasePath;
  for (const std::string& folder : {base, base + "/elements", dir.str()}) {
    sink.Clear();
    EXPECT_FALSE(FolderImportAllowed(db, folder)) << folder;
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_EQ(sink.Last().rfind("Cannot import a folder that holds the open collection", 0), 0u);
  }
  fs::create_directories(dir.path() / "Other");
  EXPECT_TRUE(FolderImportAllowed(db, dir.File("Other")));
}

// A full disk met anywhere in a folder import: one message, and after it nothing more is written, in that
// run or in the next one, although space came back.
class FolderImportFullDisk : public FolderImportTest, public ::testing::WithParamInterface<long long> {
protected:
  void TearDown() override {
    WriteTrap().Disarm();
    DisarmWriteFault();
    FolderImportTest::TearDown();
  }
  // The import as the command runs it.
  void ImportAsTheCommand(const fs::path& tree) {
    TFolderImportRun run;
    TProgressBox box;
    run.Box = &box;
    box.Start("Importing files and folders", 12);
    try {
      ImportFolderTree(db, 1, tree.string(), true, run);
      db.SaveOutstandingQueues();
      db.WriteDataRecord(false);
    } catch (const std::exception& e) {
      ShowErrorWithException("Error importing folder: " + tree.string(), &e);
    }
    box.Finish();
  }
};

TEST_P(FolderImportFullDisk, OneMessageThenNothingWritten) {
  const fs::path tree = dir.path() / "Full";
  for (int i = 0; i < 4; ++i) {
    WriteTreeFile(tree / ("note " + std::to_string(i) + ".txt"), "a note of some length " + std::to_string(i));
    WriteTreeFile(tree / ("Sub" + std::to_string(i % 2)) / ("picture " + std::to_string(i) + ".gif"), kGif);
  }
  const long refused = RefusedWriteCount();
  ArmWriteFault({ENOSPC, fcEveryCall, db.BasePath, 1, GetParam()});
  long afterRefusal = 0;
  WriteTrap().Arm(0, 0, dir.str());
  WriteTrap().beforeWrite = [&](long) { afterRefusal += WriteGateClosed() ? 1 : 0; };
  ImportAsTheCommand(tree);
  ASSERT_NE(RefusedWriteCount(), refused) << "the disk was never full";
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_NE(sink.Last().find(kWritesStoppedLine), std::string::npos) << sink.Last();
  EXPECT_EQ(afterRefusal, 0);

  DisarmWriteFault();
  sink.Clear();
  WriteTrap().Arm(0, 0, dir.str());
  ImportAsTheCommand(tree);
  EXPECT_EQ(WriteTrap().count, 0) << "written with space back";
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  WriteTrap().Disarm();
}

// Refusals met in the element title, the layout, the component buffer, a picture's copy and the header.
INSTANTIATE_TEST_SUITE_P(SpaceLeft, FolderImportFullDisk, ::testing::Values(0LL, 400LL, 500LL, 4900LL, 5100LL, 6300LL, 9200LL));

}  // namespace
