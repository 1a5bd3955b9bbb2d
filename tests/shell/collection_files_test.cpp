// Copying, moving, renaming, backing up and deleting whole collections: the results, and the original
// left whole and openable when any step fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <set>

#include "collection/database.h"
#include "collection/repair.h"
#include "collection/settings.h"
#include "components/component_data.h"
#include "components/naming.h"
#include "foundation/folder_utils.h"
#include "foundation/progress_box.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "shell/collection_files.h"
#include "shell_fixture.h"
#include "support/recording_system_ui.h"
#include "support/write_trap.h"

namespace fs = std::filesystem;

namespace {

// A collection's header next to its folder, and the folder's "info" inside.
bool IsCollectionFolder(const std::string& base) {
  return fs::is_directory(ResolveCaseInsensitive(base)) && fs::exists(ResolveCaseInsensitive(base + ".kno")) &&
         fs::is_directory(ResolveCaseInsensitive(JoinPath(base, "\\info")));
}

// The program's next start after a kill, as its start-up runs it: a cut-short move or transfer finished,
// the last collection opened, a missing one created without asking.
struct TNextStart {
  explicit TNextStart(ScriptedSink& sink) {
    next.CreateWithoutAsking = true;
    sink.Clear();
    start.FinishInterruptedFileCommands();
    start.OpenLastCollection();
  }
  TIniFile settings{MainSettingsFileName()};
  TDatabase next;
  const TCollectionObjectScope inPlace{&next};
  TRecordingWindows shown;
  TCollectionShell start{next, settings, false, shown};
};

class TTestFilesUi : public ICollectionFilesUi {
 public:
  std::string ChooseCollectionFile(const std::string& proposed, bool) override {
    proposals.push_back(proposed);
    if (paths.empty()) return {};
    std::string p = paths.front();
    paths.pop_front();
    return p;
  }
  std::string ChooseFolder(const std::string&) override { return folder; }
  void PostTransfer() override { ++transfers; }
  void ShowElement(std::int32_t element) override { shown.push_back(element); }
  std::string DefaultLayoutName() override { return layout; }
  void ElementWindowNormal() override { normalWhileOpen.push_back(CollectionIsOpen()); }
  void SetElementTitle(TDatabase& db, std::int32_t element, const std::string& title) override {
    titled.emplace_back(element, title);
    ICollectionFilesUi::SetElementTitle(db, element, title);
  }
  int transfers = 0;
  std::vector<bool> normalWhileOpen;
  std::vector<std::pair<std::int32_t, std::string>> titled;
  std::string layout;
  std::vector<std::int32_t> shown;
  std::deque<std::string> paths;
  std::vector<std::string> proposals;
  std::string folder;
};

// Every file below a folder (and the header beside it) with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& base) {
  std::map<std::string, std::string> files;
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const char* ext : {".Kno", ".kno"})
    if (fs::exists(base + ext)) files["<header>"] = read(base + ext);
  if (fs::is_directory(base))
    for (const auto& e : fs::recursive_directory_iterator(base))
      if (e.is_regular_file()) files[fs::relative(e.path(), base).string()] = read(e.path());
  return files;
}

class CollectionFilesTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetCollectionObject(&db);
    ini = std::make_unique<TIniFile>(MainSettingsFileName());
    shell = std::make_unique<TCollectionShell>(db, *ini, false, windows);
    files = std::make_unique<TCollectionFiles>(db, *shell, *ini, false, ui);
  }
  void TearDown() override {
    CollectionFileFault = nullptr;
    SameFileSystemProbe = nullptr;
    ExclusionList.clear();
    files.reset();
    shell.reset();
    if (db.IsOpen) db.CloseCollection();
    SetCollectionObject(nullptr);
    ShellTest::TearDown();
  }
  // A collection with some files in the folders that semi-copies and backups leave out.
  std::string MakeFullCollection(const std::string& name) {
    const std::string kno = MakeCollection(name);
    const std::string base = ChangeFileExt(kno, "");
    for (const char* sub : {"elements/1.txt", "subsets/a.sub", "reports/r.txt", "temp/t.txt", "html/h.htm"}) {
      fs::create_directories(fs::path(base) / fs::path(sub).parent_path());
      std::ofstream(fs::path(base) / sub) << "data of " << sub;
    }
    return kno;
  }
  void Open(const std::string& kno) {
    std::string p = kno;
    ASSERT_TRUE(shell->OpenCollection(p, true));
    ASSERT_TRUE(db.IsOpen) << ::testing::PrintToString(sink.Texts());
  }
  // The collection opens on its own and is what it was.
  void ExpectOpens(const std::string& kno, const std::string& title) {
    TDatabase other;
    const TCollectionObjectScope inPlace(&other);
    std::string p = kno;
    other.OpenCollection(p, true);
    EXPECT_TRUE(other.IsOpen) << kno << ::testing::PrintToString(sink.Texts());
    if (other.IsOpen) {
      std::string t;
      other.GetDisplayTitle(1, t);
      EXPECT_EQ(t, title);
      other.CloseCollection();
    }
  }

  // Every file of the test but the snapshots: copied to `to`, or put back from `from` (the files as a kill
  // at one write would leave them).
  void SaveWorld(const std::string& to) {
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename() != "snaps")
        fs::copy(e.path(), fs::path(to) / e.path().filename(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  void RestoreWorld(const std::string& from) {
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename() != "snaps") fs::remove_all(e.path());
    for (const auto& e : fs::directory_iterator(from))
      fs::copy(e.path(), dir.path() / e.path().filename(),
               fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  // A new main settings file object, shell and file commands, as a new start has them.
  void Restart() {
    EndRunOfTemporaryWritersForTests();
    files.reset();
    shell.reset();
    ini = std::make_unique<TIniFile>(MainSettingsFileName());
    shell = std::make_unique<TCollectionShell>(db, *ini, false, windows);
    files = std::make_unique<TCollectionFiles>(db, *shell, *ini, false, ui);
  }

  TDatabase db;
  std::unique_ptr<TIniFile> ini;
  TRecordingWindows windows;
  std::unique_ptr<TCollectionShell> shell;
  TTestFilesUi ui;
  std::unique_ptr<TCollectionFiles> files;
};

struct TStepCase {
  const char* name;
  bool move, erase, semi, crossFs, targetExists;
  std::vector<TFileStep> steps;
};

// Each kind of copy, failing at each of its steps: the original stays byte for byte and opens, and a
// collection that stood at the target is back as it was.
TEST_F(CollectionFilesTest, EveryFailedStepLeavesTheOriginalAndTheTargetWhole) {
  using S = TFileStep;
  const std::vector<TStepCase> cases = {
      {"copy", false, true, false, false, false,
       {S::Lock, S::CreateFolder, S::CopyTree, S::Verify, S::PlaceFolder, S::CopyHeader}},
      {"copy over", false, true, false, false, true,
       {S::Lock, S::SetAside, S::CopyTree, S::Verify, S::PlaceFolder, S::CopyHeader}},
      {"semi-copy", false, false, true, false, false, {S::Lock, S::CopyTree, S::Verify, S::PlaceFolder, S::CopyHeader}},
      {"move", true, true, false, false, false, {S::Lock, S::CreateFolder, S::RenameFolder, S::RenameHeader}},
      {"move over", true, true, false, false, true, {S::SetAside, S::RenameFolder, S::RenameHeader}},
      {"move across", true, true, false, true, false,
       {S::Lock, S::CopyTree, S::Verify, S::PlaceFolder, S::CopyHeader}},
  };
  const std::string kno = MakeFullCollection("Source");
  const std::string base = ChangeFileExt(kno, "");
  const auto original = Snapshot(base);
  for (const TStepCase& c : cases) {
    for (TFileStep step : c.steps) {
      SCOPED_TRACE(std::string(c.name) + " failing at step " + std::to_string(int(step)));
      const std::string target = dir.File("out/Target");
      fs::remove_all(dir.File("out"));
      std::map<std::string, std::string> before;
      if (c.targetExists) {
        fs::create_directories(dir.File("out"));
        MakeCollection("out/Target");
        before = Snapshot(target);
      }
      SameFileSystemProbe = [&c](const std::string&, const std::string&) { return !c.crossFs; };
      int hits = 0;
      CollectionFileFault = [step, &hits](TFileStep s, const std::string&) { return s == step && ++hits; };
      if (c.semi)
        for (const char* sub : {"/elements", "/subsets", "/reports", "/temp"}) ExclusionList.push_back(base + sub);
      sink.Clear();
      EXPECT_FALSE(files->CopyCollectionFiles(base, target, c.move, c.erase));
      ExclusionList.clear();
      EXPECT_EQ(hits, 1);
      EXPECT_FALSE(sink.Texts().empty());  // the failure was reported
      EXPECT_EQ(Snapshot(base), original);
      EXPECT_EQ(Snapshot(target), before);
      // Nothing left beside the target: no partial header, no set-aside copy.
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(dir.File("out"), ec))
        EXPECT_TRUE(e.path().filename() == "Target" || e.path().filename() == "Target.Kno") << e.path();
    }
  }
  CollectionFileFault = nullptr;
  ExpectOpens(kno, "Source");
}

TEST_F(CollectionFilesTest, CopiesAndMovesAreComplete) {
  const std::string kno = MakeFullCollection("Source");
  const std::string base = ChangeFileExt(kno, "");
  const auto original = Snapshot(base);
  for (bool crossFs : {false, true}) {
    SCOPED_TRACE(crossFs ? "across file systems" : "one file system");
    SameFileSystemProbe = [crossFs](const std::string&, const std::string&) { return !crossFs; };
    const std::string copy = dir.File(crossFs ? "c2/Copy" : "c1/Copy");
    ASSERT_TRUE(files->CopyCollectionFiles(base, copy, false, true));
    EXPECT_EQ(Snapshot(copy), original);
    // A move onto an existing collection replaces it; the source is gone afterwards.
    const std::string moved = dir.File(crossFs ? "m2/Moved" : "m1/Moved");
    ASSERT_TRUE(files->CopyCollectionFiles(copy, moved, false, true));
    ASSERT_TRUE(files->CopyCollectionFiles(base, copy + "x", false, true));
    ASSERT_TRUE(files->CopyCollectionFiles(copy + "x", moved, true, true));
    EXPECT_EQ(Snapshot(moved), original);
    EXPECT_TRUE(Snapshot(copy + "x").empty());
    ExpectOpens(moved + ".Kno", "Source");
  }
  // A failed deletion of the moved source leaves both whole and says so.
  SameFileSystemProbe = [](const std::string&, const std::string&) { return false; };
  CollectionFileFault = [](TFileStep s, const std::string&) { return s == TFileStep::DeleteSource; };
  sink.Clear();
  EXPECT_TRUE(files->CopyCollectionFiles(base, dir.File("m3/Moved"), true, true));
  EXPECT_EQ(Snapshot(base), original);
  EXPECT_EQ(Snapshot(dir.File("m3/Moved")), original);
  EXPECT_NE(sink.Last().find("could not be removed"), std::string::npos);
}

// What a copy shows while it measures the collection.
struct TCopyBoxWatch : IProgressView {
  static inline std::vector<std::string> seen;
  void ShowBox(const std::string& caption) override { seen.push_back("box " + caption); }
  void Refresh(const TProgressBox& box) override {
    if (!box.Display().ReportLabel.empty() && seen.back() != box.Display().ReportLabel) seen.push_back(box.Display().ReportLabel);
  }
  bool PollCancel() override { return false; }
  void HideBox() override { seen.push_back("hidden"); }
  static std::unique_ptr<IProgressView> Make() { return std::make_unique<TCopyBoxWatch>(); }
};

TEST_F(CollectionFilesTest, ACopyMeasuresTheCollectionInABoxUnderTheHourglass) {
  const std::string base = ChangeFileExt(MakeFullCollection("Source"), "");
  TRecordingSystemUi system;
  SetSystemUi(&system);
  SetProgressViewFactory(&TCopyBoxWatch::Make);
  TCopyBoxWatch::seen.clear();
  const bool ok = files->CopyCollectionFiles(base, dir.File("c/Copy"), false, true);
  SetProgressViewFactory(nullptr);
  SetSystemUi(nullptr);
  ASSERT_TRUE(ok);
  // The measuring box comes and goes before the copy's own box.
  const auto& seen = TCopyBoxWatch::seen;
  const auto adding = std::find(seen.begin(), seen.end(), " Adding file sizes");
  ASSERT_NE(adding, seen.end()) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen.front(), "box Copying " + base);
  EXPECT_EQ(std::count(seen.begin(), adding, "hidden"), 0);
  ASSERT_NE(adding + 1, seen.end());
  EXPECT_EQ(*(adding + 1), "hidden");
  ASSERT_FALSE(system.waits.empty());
  EXPECT_TRUE(system.waits.front());
  EXPECT_FALSE(system.waits.back());
}

TEST_F(CollectionFilesTest, RefusesWithoutRoomOrWhileLockedOrWhenAFolderCannotBeMade) {
  const std::string kno = MakeFullCollection("Source");
  const std::string base = ChangeFileExt(kno, "");
  const auto original = Snapshot(base);
  std::int64_t size = 0;
  for (const auto& [name, bytes] : original) size += std::int64_t(bytes.size());
  // 1.3 times the size is needed: one byte less is refused before anything is written.
  const std::int64_t needed = size + (size * 3 + 9) / 10;
  TWriteFault full;
  full.spaceLeft = needed - 1;
  ArmWriteFault(full);
  EXPECT_FALSE(files->CopyCollectionFiles(base, dir.File("a/Copy"), false, true));
  EXPECT_EQ(sink.Last().rfind("Not enough disk space at drive ", 0), 0u) << sink.Last();
  EXPECT_FALSE(fs::exists(dir.File("a")));
  full.spaceLeft = needed;
  ArmWriteFault(full);
  EXPECT_TRUE(files->CopyCollectionFiles(base, dir.File("a/Copy"), false, true));
  DisarmWriteFault();

  // Another holder of the header's lock (another window of the program) keeps it from being copied.
  const int fd = ::open(kno.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  sink.Clear();
  EXPECT_FALSE(files->CopyCollectionFiles(base, dir.File("b/Copy"), true, true));
  EXPECT_NE(sink.Last().find("File access denied"), std::string::npos);
  ::close(fd);
  EXPECT_EQ(Snapshot(base), original);

  // A file where the target's folder should be, kept by the user: a real refused write.
  std::ofstream(dir.File("blocked")) << "x";
  sink.Answer(mrNo);
  EXPECT_FALSE(files->CopyCollectionFiles(base, dir.File("blocked/Copy"), false, true));
  EXPECT_EQ(Snapshot(base), original);
  EXPECT_FALSE(files->CopyCollectionFiles(base, base, false, true));
  ExpectOpens(kno, "Source");
}

TEST_F(CollectionFilesTest, CopyCommandKeepsTheSourceOpenAndListsTheCopy) {
  const std::string kno = MakeFullCollection("Source");
  Open(kno);
  const std::string base = db.BasePath;
  ui.paths = {dir.File("Copy.kno")};
  ASSERT_TRUE(files->CopyCollection(false, false));
  EXPECT_TRUE(db.IsOpen && SameText(db.BasePath, base));
  EXPECT_EQ(PickList(*ini).front(), dir.File("Copy"));
  EXPECT_EQ(ui.proposals.front(), dir.File("Source (copy).kno"));
  // The open collection itself cannot be the target.
  ui.paths = {kno};
  EXPECT_FALSE(files->CopyCollection(false, false));
  EXPECT_NE(sink.Last().find("Cannot use current collection"), std::string::npos);

  // A failed copy: the source opens again and nothing is listed.
  CollectionFileFault = [](TFileStep s, const std::string&) { return s == TFileStep::Verify; };
  ui.paths = {dir.File("Bad.kno")};
  EXPECT_FALSE(files->CopyCollection(false, false));
  EXPECT_TRUE(db.IsOpen && SameText(db.BasePath, base));
  EXPECT_FALSE(fs::exists(dir.File("Bad.Kno")) || fs::exists(dir.File("Bad")));
  EXPECT_EQ(PickList(*ini).front(), dir.File("Copy"));
}

TEST_F(CollectionFilesTest, SemiCopyLeavesWorkingFoldersAndMayKeepTheTargetsElements) {
  const std::string kno = MakeFullCollection("Source");
  const std::string target = dir.File("Semi");
  fs::create_directories(target + "/elements");
  std::ofstream(target + "/elements/kept.txt") << "kept";
  Open(kno);
  ui.paths = {target + ".kno"};
  sink.Answer(mrYes);  // retain the target's elements
  ASSERT_TRUE(files->CopyCollection(true, false));
  EXPECT_TRUE(ExclusionList.empty());
  for (const char* sub : {"subsets", "reports", "temp"}) EXPECT_FALSE(fs::exists(target + "/" + sub)) << sub;
  EXPECT_FALSE(fs::exists(target + "/elements/1.txt"));
  EXPECT_TRUE(fs::exists(target + "/elements/kept.txt"));
  EXPECT_TRUE(fs::exists(target + "/html/h.htm"));
  db.CloseCollection();
  ExpectOpens(target + ".Kno", "Source");
}

TEST_F(CollectionFilesTest, MoveOpensTheMovedCollectionAndDropsTheOldNameOnlyAfterSuccess) {
  const std::string kno = MakeFullCollection("Source");
  const std::string other = MakeCollection("Other");
  AddToPickList(*ini, ChangeFileExt(other, ""), false);
  Open(kno);
  // A failed move: the original opens again and stays listed when closed.
  CollectionFileFault = [](TFileStep s, const std::string&) { return s == TFileStep::RenameHeader; };
  ui.paths = {dir.File("sub/Moved.kno")};
  EXPECT_FALSE(files->CopyCollection(false, true));
  EXPECT_TRUE(db.IsOpen && SameText(db.BasePath, ChangeFileExt(kno, "")));
  CollectionFileFault = nullptr;
  ui.paths = {dir.File("sub/Moved.kno")};
  ASSERT_TRUE(files->CopyCollection(false, true));
  EXPECT_TRUE(SameText(db.BasePath, dir.File("sub/Moved")));
  EXPECT_FALSE(fs::exists(kno));
  EXPECT_EQ(PickList(*ini), (std::vector<std::string>{ChangeFileExt(other, "")}));
}

TEST_F(CollectionFilesTest, RenameAndItsRefusals) {
  const std::string kno = MakeFullCollection("Source");
  Open(kno);
  // The collection itself chosen: nothing to replace, nothing asked.
  ui.paths = {kno};
  sink.Clear();
  EXPECT_FALSE(files->RenameCollection());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"No change"});
  // Declined at the second question: nothing happens.
  ui.paths = {dir.File("Renamed.kno")};
  sink.Answer(mrYes);
  sink.Answer(mrNo);
  EXPECT_FALSE(files->RenameCollection());
  EXPECT_TRUE(fs::exists(kno));
  SameFileSystemProbe = [](const std::string&, const std::string&) { return false; };
  ui.paths = {dir.File("Renamed.kno")};
  EXPECT_FALSE(files->RenameCollection());
  EXPECT_EQ(sink.Last(), "Cannot rename between drives");
  SameFileSystemProbe = nullptr;
  // A failed rename undoes itself: the user is told the step that failed, once, the old name opens again
  // and the program goes on; nothing is left to put back by hand.
  CollectionFileFault = [](TFileStep s, const std::string&) { return s == TFileStep::RenameFolder; };
  ui.paths = {dir.File("Renamed.kno")};
  sink.Answer(mrYes);
  sink.Answer(mrYes);
  sink.Clear();
  EXPECT_FALSE(files->RenameCollection());
  EXPECT_EQ(windows.halts, 0);
  ASSERT_EQ(sink.shown.size(), 3u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.shown[2].kind, TMsgDlgKind::Error);
  EXPECT_EQ(sink.shown[2].text.rfind("Cannot rename " + ChangeFileExt(kno, ""), 0), 0u) << sink.shown[2].text;
  EXPECT_TRUE(fs::exists(kno));
  EXPECT_TRUE(db.IsOpen && SameText(db.BasePath, ChangeFileExt(kno, "")));
  CollectionFileFault = nullptr;
  ui.paths = {dir.File("Renamed.kno")};
  sink.Answer(mrYes);
  sink.Answer(mrYes);
  ASSERT_TRUE(files->RenameCollection());
  EXPECT_TRUE(SameText(db.BasePath, dir.File("Renamed")));
  EXPECT_FALSE(fs::exists(kno) || fs::exists(ChangeFileExt(kno, "")));
  EXPECT_TRUE(PickList(*ini).empty());
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CollectionFilesTest, BackupIsListedAndRemembered) {
  const std::string kno = MakeFullCollection("Source");
  Open(kno);
  // Working folders and saved files stay behind.
  for (const char* rel : {"html/page.htm", "temp/scratch.txt", "subsets/water.sub", "files/Noname.tpl", "recover/x"}) {
    fs::create_directories(fs::path(db.BasePath + "/" + rel).parent_path());
    std::ofstream(db.BasePath + "/" + rel) << "working";
  }
  sink.AnswerChoice(2);  // Quit
  EXPECT_FALSE(files->QuickBackup());
  // Change the location, then back up there.
  ui.folder = dir.File("safe");
  sink.AnswerChoice(1);
  sink.AnswerChoice(0);
  sink.Clear();
  ASSERT_TRUE(files->QuickBackup());
  ASSERT_TRUE(db.IsOpen);
  const std::string backup = PickList(*ini).front();
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Information).empty());
  EXPECT_EQ(ExtractFileDir(backup), dir.File("safe"));
  EXPECT_EQ(ExtractFileName(backup).rfind("(((Backup of Source created on ", 0), 0u) << backup;
  EXPECT_EQ(db.Settings->ReadString("Path", "Last backup", "None"), backup);
  EXPECT_TRUE(fs::exists(backup + "/elements/1.txt"));
  for (const char* sub : {"html", "temp", "subsets", "files", "recover"})
    EXPECT_FALSE(fs::exists(backup + "/" + sub)) << sub;
  // The next backup goes to the remembered folder; a failure lists nothing.
  CollectionFileFault = [](TFileStep s, const std::string&) { return s == TFileStep::CopyHeader; };
  sink.AnswerChoice(0);
  EXPECT_FALSE(files->QuickBackup());
  EXPECT_TRUE(db.IsOpen);
  EXPECT_EQ(PickList(*ini).front(), backup);
  EXPECT_NE(sink.prompts.back().find("Back-up location: " + dir.File("safe")), std::string::npos);
  db.CloseCollection();
  sink.Answer(mrYes);  // open a backup?
  ExpectOpens(backup + ".Kno", "Source");
}

// An imported page and the page as edited lie side by side, their names differing only in case: the
// backup, a copy and a move across file systems keep both, byte for byte.
TEST_F(CollectionFilesTest, BackupCopyAndMoveKeepNamesThatDifferOnlyInCase) {
  const std::string kno = MakeFullCollection("Source");
  const std::string base = ChangeFileExt(kno, "");
  const std::map<std::string, std::string> pages = {{"elements/1/17.htm", "<p>imported</p>"},
                                                    {"elements/1/17.HTM", "<p>as edited</p>"},
                                                    {"elements/A/n.txt", "upper"},
                                                    {"elements/a/n.txt", "lower"}};
  for (const auto& [rel, bytes] : pages) {
    fs::create_directories(fs::path(base + "/" + rel).parent_path());
    std::ofstream(base + "/" + rel, std::ios::binary) << bytes;
  }
  const auto expectPages = [&](const std::string& at) {
    for (const auto& [rel, bytes] : pages) EXPECT_EQ(ReadBytes(at + "/" + rel), bytes) << at << " " << rel;
  };
  Open(kno);
  sink.AnswerChoice(0);  // back up at the offered location
  sink.Clear();
  ASSERT_TRUE(files->QuickBackup()) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  expectPages(PickList(*ini).front());
  ui.paths = {dir.File("Copy.kno")};
  ASSERT_TRUE(files->CopyCollection(false, false)) << ::testing::PrintToString(sink.Texts());
  expectPages(dir.File("Copy"));
  SameFileSystemProbe = [](const std::string&, const std::string&) { return false; };
  ui.paths = {dir.File("far/Moved.kno")};
  ASSERT_TRUE(files->CopyCollection(false, true)) << ::testing::PrintToString(sink.Texts());
  expectPages(dir.File("far/Moved"));
  EXPECT_FALSE(fs::exists(base));
}

// A page imported with its file lies in its slot as "N.htm"; the page as edited is written over it. A
// collection an earlier version wrote has the page as edited beside it as "N.HTM": the backup and a copy keep
// both byte for byte, and each opens on the page as edited.
TEST_F(CollectionFilesTest, AnImportedPageAndThePageAsEditedComeThroughBackupAndCopy) {
  const std::string kno = MakeFullCollection("Source");
  const std::string base = ChangeFileExt(kno, "");
  Open(kno);
  const std::string source = dir.File("page.htm");
  const std::string imported = "<html><body><p>imported</p></body></html>";
  std::ofstream(source, std::ios::binary) << imported;
  const std::int32_t member = db.TextRegistry->ImportHTMLFile(source, true);
  ASSERT_GT(member, 0) << ::testing::PrintToString(sink.Texts());
  const std::string edited = "<html><body><p>as edited</p></body></html>";
  db.TextRegistry->WriteHTMLFile(edited, member);
  std::map<std::string, std::string> pages;  // below the collection's folder -> bytes
  std::map<std::string, int> spellings;
  const auto list = [&] {
    pages.clear();
    spellings.clear();
    for (const auto& e : fs::recursive_directory_iterator(base + "/elements"))
      if (e.is_regular_file()) {
        const std::string rel = fs::relative(e.path(), base).string();
        pages[rel] = ReadBytes(e.path().string());
        ++spellings[LowerCaseAscii(rel)];
      }
  };
  list();
  EXPECT_TRUE(std::none_of(spellings.begin(), spellings.end(), [](const auto& s) { return s.second == 2; }))
      << "the slot keeps one page: " << ::testing::PrintToString(pages);
  std::string file;
  int status = 0;
  std::int32_t p = member;
  db.TextRegistry->GetMemberFile(p, 2, file, false, status);
  ASSERT_EQ(fs::path(file).extension(), ".htm");
  std::ofstream(file, std::ios::binary) << imported;
  std::ofstream(ChangeFileExt(file, ".HTM"), std::ios::binary) << edited;
  list();
  ASSERT_TRUE(std::any_of(spellings.begin(), spellings.end(), [](const auto& s) { return s.second == 2; }))
      << ::testing::PrintToString(pages);
  const auto expectWhole = [&](const std::string& at) {
    for (const auto& [rel, bytes] : pages) EXPECT_EQ(ReadBytes(at + "/" + rel), bytes) << at << " " << rel;
    TDatabase other;
    const TCollectionObjectScope inPlace(&other);
    std::string p = at + ".Kno";
    sink.Answer(mrYes);  // open a backup?
    other.OpenCollection(p, true);
    sink.answers.clear();
    ASSERT_TRUE(other.IsOpen) << at << ::testing::PrintToString(sink.Texts());
    EXPECT_NE(other.TextRegistry->ReadHTMLPage(member).find("as edited"), std::string::npos) << at;
    other.CloseCollection();
  };
  sink.AnswerChoice(0);  // back up at the offered location
  sink.Clear();
  ASSERT_TRUE(files->QuickBackup()) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
  expectWhole(PickList(*ini).front());
  ui.paths = {dir.File("Copy.kno")};
  ASSERT_TRUE(files->CopyCollection(false, false)) << ::testing::PrintToString(sink.Texts());
  expectWhole(dir.File("Copy"));
}

// A backup that fails says what failed, and the half-made copy is deleted only with the user told so.
TEST_F(CollectionFilesTest, AFailedBackupSaysWhatFailedAndThatItsCopyIsDeleted) {
  const std::string kno = MakeFullCollection("Source");
  Open(kno);
  ui.folder = dir.File("safe");
  CollectionFileFault = [](TFileStep s, const std::string&) { return s == TFileStep::Verify; };
  sink.AnswerChoice(1);  // change the location
  sink.AnswerChoice(0);
  sink.Clear();
  EXPECT_FALSE(files->QuickBackup());
  const std::vector<std::string> texts = sink.Texts();
  ASSERT_GE(texts.size(), 2u) << ::testing::PrintToString(texts);
  const std::string& failure = texts[texts.size() - 2];
  EXPECT_EQ(failure.rfind("The copy of the collection is not complete\r\n" + dir.File("safe") + "/(((Backup of Source"),
            0u)
      << failure;
  EXPECT_NE(failure.find("The copy differs from its source"), std::string::npos) << failure;
  EXPECT_EQ(texts.back().rfind("The incomplete copy was deleted:\r\n" + dir.File("safe") + "/(((Backup of Source"), 0u)
      << texts.back();
  EXPECT_TRUE(fs::is_empty(dir.File("safe")));
  EXPECT_TRUE(db.IsOpen);
}

// Links in the collection's folder: a link to a page of the collection arrives as that page's bytes;
// links to outside files, to folders and up the tree are left out; the copy holds no link at all.
TEST_F(CollectionFilesTest, CopiesNeverCopyALinkAsALink) {
  const std::string kno = MakeFullCollection("Source");
  const std::string base = ChangeFileExt(kno, "");
  fs::create_directories(dir.File("outside/deep"));
  std::ofstream(dir.File("outside/secret.txt")) << "secret";
  std::ofstream(dir.File("outside/deep/more.txt")) << "more";
  fs::create_symlink(base + "/elements/1.txt", base + "/elements/same.txt");
  fs::create_symlink(dir.File("outside/secret.txt"), base + "/elements/leak.txt");
  fs::create_directory_symlink(dir.File("outside"), base + "/elements/dirlink");
  fs::create_directory_symlink("..", base + "/elements/up");
  for (bool crossFs : {false, true}) {
    SCOPED_TRACE(crossFs ? "a move across file systems" : "a copy");
    SameFileSystemProbe = [crossFs](const std::string&, const std::string&) { return !crossFs; };
    const std::string target = dir.File(crossFs ? "m/Moved" : "c/Copy");
    const std::string from = crossFs ? dir.File("c/Copy") : base;
    sink.Clear();
    ASSERT_TRUE(files->CopyCollectionFiles(from, target, crossFs, true)) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(ReadBytes(target + "/elements/same.txt"), "data of elements/1.txt");
    for (const char* left : {"leak.txt", "dirlink", "up"})
      EXPECT_FALSE(fs::exists(fs::symlink_status(target + "/elements/" + left))) << left;
    for (const auto& e : fs::recursive_directory_iterator(target)) EXPECT_FALSE(e.is_symlink()) << e.path();
  }
  EXPECT_EQ(ReadBytes(dir.File("outside/secret.txt")), "secret");
  ExpectOpens(dir.File("m/Moved.Kno"), "Source");
}

// Copying a backup over the collection: the question names the collection replaced and the one that
// replaces it. A new collection replaces it with nothing yet, and says only what is replaced.
TEST_F(CollectionFilesTest, TheOverwriteQuestionNamesBothFiles) {
  const std::string course = MakeCollection("GitCourse");
  fs::create_directories(dir.File("backup"));
  const std::string backup = MakeCollection("backup/GitCourse");
  Open(backup);
  for (bool move : {false, true}) {
    ui.paths = {course};
    sink.Clear();
    sink.Answer(mrNo);
    EXPECT_FALSE(files->CopyCollection(false, move));
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    const std::string question = sink.Texts()[0];
    EXPECT_NE(question.find("Old file: " + ChangeFileExt(course, "")), std::string::npos) << question;
    EXPECT_NE(question.find("New file: " + ChangeFileExt(backup, "")), std::string::npos) << question;
  }
  ui.paths = {course};
  sink.Clear();
  sink.Answer(mrNo);
  files->NewCollection();
  ASSERT_FALSE(sink.Texts().empty());
  EXPECT_NE(sink.Texts()[0].find("Old file: " + ChangeFileExt(course, "")), std::string::npos);
  EXPECT_EQ(sink.Texts()[0].find("New file: "), std::string::npos) << sink.Texts()[0];
  EXPECT_TRUE(fs::exists(course));
}

// A move (on one file system and across), a rename and a copy, the program killed before any of their
// writes and renames, or after the last: the next start opens the collection by itself, whole, where the
// pick list names it, and a moved collection stands in one place only.
TEST_F(CollectionFilesTest, AKillAnywhereInAMoveOrCopyLeavesACollectionTheNextStartOpens) {
  const std::string snaps = dir.File("snaps");
  const auto saveWorld = [&](const std::string& to) { SaveWorld(to); };
  const auto restoreWorld = [&](const std::string& from) { RestoreWorld(from); };
  const std::string kno = MakeFullCollection("K");
  const std::string source = ChangeFileExt(kno, "");
  {
    Open(kno);
    const std::int32_t e = db.AddElement(0, 1, ElementType::Topic, 2);
    db.SetElementTitle(e, "Kept through the move");
    db.CloseCollection();
  }
  saveWorld(snaps + "/start");
  struct TCase {
    const char* name;
    int command;  // 0 move, 1 rename, 2 copy
    bool crossFs;
  };
  for (const TCase& c : {TCase{"move", 0, false}, TCase{"rename", 1, false}, TCase{"move across", 0, true},
                         TCase{"copy", 2, false}}) {
    SCOPED_TRACE(c.name);
    restoreWorld(snaps + "/start");
    files.reset();
    shell.reset();
    ini = std::make_unique<TIniFile>(MainSettingsFileName());
    shell = std::make_unique<TCollectionShell>(db, *ini, false, windows);
    files = std::make_unique<TCollectionFiles>(db, *shell, *ini, false, ui);
    SameFileSystemProbe = [&c](const std::string&, const std::string&) { return !c.crossFs; };
    Open(kno);
    const std::string target = dir.File("T");
    ui.paths = {target + ".kno"};
    const std::string kills = snaps + "/" + c.name;
    WriteTrap().Arm(0, 0, dir.str());
    WriteTrap().beforeWrite = [&](long n) { saveWorld(kills + "/" + std::to_string(n)); };
    bool ok;
    if (c.command == 1) {
      sink.Answer(mrYes);
      sink.Answer(mrYes);
      ok = files->RenameCollection();
    } else {
      ok = files->CopyCollection(false, c.command == 0);
    }
    const long total = WriteTrap().count;
    WriteTrap().Disarm();
    ASSERT_TRUE(ok) << ::testing::PrintToString(sink.Texts());
    ASSERT_GT(total, 2);
    saveWorld(kills + "/" + std::to_string(total + 1));
    db.CloseCollection();
    SameFileSystemProbe = nullptr;
    bool movedSeen = false;
    for (long k = 1; k <= total + 1; ++k) {
      SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(total));
      restoreWorld(kills + "/" + std::to_string(k));
      TNextStart started(sink);
      TDatabase& next = started.next;
      TIniFile& settings = started.settings;
      ASSERT_TRUE(next.IsOpen) << ::testing::PrintToString(sink.Texts());
      EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
      if (TCollectionShell::IsSampleCollectionPath(next.BasePath)) {
        // Killed while the collection was open, off the pick list: the start opened the one used before
        // it (here the sample). The collection is opened where it stands.
        std::string header;
        for (const std::string& h : {kno, target + ".Kno", target + ".kno"})
          if (header.empty() && fs::exists(h)) header = h;
        ASSERT_FALSE(header.empty()) << "the collection is nowhere";
        started.start.OpenCollection(header, true);
        ASSERT_TRUE(next.IsOpen) << ::testing::PrintToString(sink.Texts());
      }
      const std::string at = next.BasePath;
      EXPECT_TRUE(SameText(at, source) || SameText(at, target)) << at;
      ASSERT_GE(next.ElementCount(), 2) << at << " opened empty";
      std::string title;
      next.GetDisplayTitle(2, title);
      EXPECT_EQ(title, "Kept through the move");
      if (c.command != 2 && SameText(at, target)) {
        movedSeen = true;
        EXPECT_FALSE(fs::exists(kno) || fs::exists(source)) << "the moved collection stands in two places";
      }
      if (c.command != 2) {
        EXPECT_FALSE(movedSeen && SameText(at, source)) << "back at the old place";
      }
      // Open, it is the collection the termination record names.
      EXPECT_TRUE(SameText(settings.ReadString("Termination", "Collection", ""), at));
      next.CloseCollection();
      if (HasFailure()) return;
    }
    EXPECT_EQ(movedSeen, c.command != 2);
  }
}

// The program killed at any write of a backup: under the backup's name there is the whole backup, which
// opens, or no collection; whatever else the kill left in the backup folder goes with the next backup,
// which says so of a folder.
TEST_F(CollectionFilesTest, AKillAnywhereInABackupLeavesTheWholeBackupOrNothing) {
  const std::string snaps = dir.File("snaps");
  const std::string safe = dir.File("safe");
  const std::string kno = MakeFullCollection("K");
  Open(kno);
  ui.folder = safe;
  sink.AnswerChoice(1);  // change the location
  sink.AnswerChoice(0);
  WriteTrap().Arm(0, 0, dir.str());
  WriteTrap().beforeWrite = [&](long n) { SaveWorld(snaps + "/" + std::to_string(n)); };
  const bool ok = files->QuickBackup();
  const long total = WriteTrap().count;
  WriteTrap().Disarm();
  ASSERT_TRUE(ok) << ::testing::PrintToString(sink.Texts());
  const std::string backup = PickList(*ini).front();
  db.CloseCollection();
  SaveWorld(snaps + "/" + std::to_string(total + 1));
  const auto entries = [&] {
    std::set<std::string> found;
    if (fs::exists(safe))
      for (const auto& e : fs::directory_iterator(safe)) found.insert(e.path().string());
    return found;
  };
  long leftovers = 0;
  for (long k = 1; k <= total + 1; ++k) {
    SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(total));
    RestoreWorld(snaps + "/" + std::to_string(k));
    const bool whole = fs::exists(backup + ".Kno");
    if (whole) {
      ASSERT_TRUE(fs::is_directory(backup));
      sink.Clear();
      sink.Answer(mrYes);  // open the backup
      ExpectOpens(backup + ".Kno", "K");
    }
    std::set<std::string> left = entries();
    if (whole) left.erase(backup), left.erase(backup + ".Kno");
    if (left.empty()) continue;
    ++leftovers;
    // The next backup clears what the kill left, and names each folder it removes.
    Restart();
    Open(kno);
    sink.Clear();
    sink.AnswerChoice(1);
    sink.AnswerChoice(0);
    ASSERT_TRUE(files->QuickBackup()) << ::testing::PrintToString(sink.Texts());
    const std::string second = PickList(*ini).front();
    const auto told = sink.Texts(TMsgDlgKind::Information);
    std::vector<std::string> expected;
    for (const std::string& path : left)
      if (fs::is_directory(snaps + "/" + std::to_string(k) + "/safe/" + fs::path(path).filename().string()))
        expected.push_back("The incomplete copy was deleted:\r\n" + path);
    EXPECT_EQ(told, expected);
    std::set<std::string> now{second, second + ".Kno"};
    if (whole) now.insert({backup, backup + ".Kno"});
    EXPECT_EQ(entries(), now);
    db.CloseCollection();
    if (HasFailure()) return;
  }
  EXPECT_GT(leftovers, 0);
}

// The program killed at any write of an element transfer (the export, the opening of the target, the
// import into it): the next start opens the source, whole, or the target with every element transferred,
// never a target the transfer did not finish; the user hears of a target the kill left unfinished.
TEST_F(CollectionFilesTest, AKillAnywhereInATransferOpensTheSourceOrTheFinishedTarget) {
  const std::string snaps = dir.File("snaps");
  std::string source = MakeCollection("Source");
  Open(source);
  const std::string sourceBase = db.BasePath;
  TCategoryRecord category;
  category.Hook = 1;
  for (const auto& [q, a] : {std::pair<const char*, const char*>{"Capital of France?", "Paris"}, {"2+2?", "4"},
                             {"Capital of Peru?", "Lima"}}) {
    TItemTexts texts;
    texts.Count = 1;
    texts.Question = q;
    texts.Answers[0] = a;
    db.AddQAItem(category, texts);
  }
  const std::int32_t count = db.ElementCount();
  const std::string target = dir.File("Target");
  ui.paths = {target + ".kno"};
  sink.Answer(mrYes);  // create the target
  sink.Answer(mrYes);  // transfer?
  sink.Answer(mrYes);  // files into the target
  WriteTrap().Arm(0, 0, dir.str());
  WriteTrap().beforeWrite = [&](long n) { SaveWorld(snaps + "/" + std::to_string(n)); };
  files->TransferElements(0, 1);
  if (ui.transfers == 1) files->ImportTransferredElements();
  const long total = WriteTrap().count;
  WriteTrap().Disarm();
  ASSERT_EQ(ui.transfers, 1) << ::testing::PrintToString(sink.Texts());
  ASSERT_TRUE(db.IsOpen && SameText(db.BasePath, target));
  ASSERT_EQ(db.ElementCount(), 1 + count) << ::testing::PrintToString(sink.Texts());
  SaveWorld(snaps + "/" + std::to_string(total + 1));
  db.CloseCollection();
  bool unfinishedSeen = false, finishedSeen = false;
  for (long k = 1; k <= total + 1; ++k) {
    SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(total));
    RestoreWorld(snaps + "/" + std::to_string(k));
    // The target had been opened and was left unfinished by the kill.
    const bool unfinished = k <= total && IsCollectionFolder(target) && EndedWithoutClosing(target);
    TNextStart started(sink);
    TDatabase& next = started.next;
    TIniFile& settings = started.settings;
    ASSERT_TRUE(next.IsOpen) << ::testing::PrintToString(sink.Texts());
    if (TCollectionShell::IsSampleCollectionPath(next.BasePath) && sink.Texts(TMsgDlgKind::Error).empty()) {
      // Killed while the source was open, before anything of the transfer was recorded: the start opened
      // the collection used before it (here the sample); the source stands whole where it was.
      std::string header = source;
      started.start.OpenCollection(header, true);
      ASSERT_TRUE(next.IsOpen) << ::testing::PrintToString(sink.Texts());
    }
    if (SameText(next.BasePath, target)) {
      EXPECT_EQ(next.ElementCount(), 1 + count) << "a target the transfer did not finish opened";
      finishedSeen = true;
    } else {
      EXPECT_TRUE(SameText(next.BasePath, sourceBase)) << next.BasePath;
      EXPECT_EQ(next.ElementCount(), count);
    }
    // A kill once the target had opened is told; so may be one after the export, before it opened.
    const auto errors = sink.Texts(TMsgDlgKind::Error);
    if (unfinished) {
      unfinishedSeen = true;
      ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(sink.Texts());
    }
    ASSERT_LE(errors.size(), 1u) << ::testing::PrintToString(sink.Texts());
    // A kill that goes untold left nothing under the chosen name (the record is written before the
    // target is made), or the finished target: the start opened the collection used before it.
    if (errors.empty() && !SameText(next.BasePath, target)) {
      std::string header;
      for (const std::string& h : {target + ".kno", target + ".Kno"})
        if (fs::exists(h)) header = h;
      if (header.empty()) {
        EXPECT_FALSE(fs::exists(target)) << "an unfinished target that the next start does not tell of";
      } else {
        started.start.OpenCollection(header, true);
        ASSERT_TRUE(next.IsOpen && SameText(next.BasePath, target)) << ::testing::PrintToString(sink.Texts());
        EXPECT_EQ(next.ElementCount(), 1 + count) << "an unfinished target that the next start does not tell of";
        finishedSeen = true;
      }
    }
    if (!errors.empty()) {
      EXPECT_EQ(errors[0], "The transfer of elements did not finish\r\nSource collection: " + sourceBase +
                               "\r\nDestination: " + target + "\r\nThe destination may hold only some of the elements");
      // The unfinished target is on the pick list no more.
      for (const std::string& listed : PickList(settings)) EXPECT_FALSE(SameText(listed, target)) << listed;
    }
    next.CloseCollection();
    if (HasFailure()) return;
  }
  EXPECT_TRUE(unfinishedSeen);
  EXPECT_TRUE(finishedSeen);
}

// Each live element of the open collection by its title, with its parent's title ("" for the root).
std::map<std::string, std::string> ParentsByTitle(TDatabase& db) {
  std::map<std::string, std::string> parents;
  for (std::int32_t e = 1; e <= db.ElementCount(); ++e) {
    if (db.IsDeleted(e)) continue;
    std::string title, parentTitle;
    db.GetDisplayTitle(e, title);
    const std::int32_t p = e == 1 ? 0 : db.Parent(e);
    if (p > 0) db.GetDisplayTitle(p, parentTitle);
    parents[title] = parentTitle;
  }
  return parents;
}

// A transfer into a collection that holds a branch of its own, killed at any write: after the next start
// the user's own elements stand where they stood, and the transferred elements that arrived keep the
// branch's shape (each under the parent it had in the source when that parent arrived, the branch's top
// under the element the import put it in), none of them heaped under a "Recovered" branch.
TEST_F(CollectionFilesTest, AKillAnywhereInATransferIntoAFilledTargetKeepsBothBranchesShape) {
  const std::string snaps = dir.File("snaps");
  // title -> parent title, in the order they are added.
  const std::vector<std::pair<std::string, std::string>> own = {
      {"Own notes", "Target"}, {"Own A", "Own notes"}, {"Own A1", "Own A"}, {"Own A2", "Own A"}, {"Own B", "Own notes"},
      {"Own B1", "Own B"}};
  const std::vector<std::pair<std::string, std::string>> moved = {
      {"Branch", "Source"},        {"Chapter 1", "Branch"},     {"Section 1.1", "Chapter 1"},
      {"Section 1.2", "Chapter 1"}, {"Chapter 2", "Branch"},    {"Section 2.1", "Chapter 2"},
      {"Subsection 2.1.a", "Section 2.1"}, {"Chapter 3", "Branch"}};
  const auto fill = [this](const std::vector<std::pair<std::string, std::string>>& shape) {
    std::map<std::string, std::int32_t> numbers;
    std::string rootTitle;
    db.GetDisplayTitle(1, rootTitle);
    numbers[rootTitle] = 1;
    for (const auto& [title, parent] : shape) {
      const std::int32_t e = db.AddElement(0, numbers.at(parent), ElementType::Topic, 2);
      EXPECT_GT(e, 0);
      db.SetElementTitle(e, title);
      numbers[title] = e;
    }
    return numbers;
  };
  const std::string targetKno = MakeCollection("Target");
  Open(targetKno);
  fill(own);
  const std::int32_t ownCount = db.ElementCount();
  shell->CloseCollection();
  std::string source = MakeCollection("Source");
  Open(source);
  const std::string sourceBase = db.BasePath;
  const std::int32_t branch = fill(moved).at("Branch");
  const std::string target = dir.File("Target");
  ui.paths = {target + ".kno"};
  sink.Answer(mrYes);  // transfer?
  sink.Answer(mrYes);  // files into the target
  WriteTrap().Arm(0, 0, dir.str());
  WriteTrap().beforeWrite = [&](long n) { SaveWorld(snaps + "/" + std::to_string(n)); };
  files->TransferElements(0, branch);
  if (ui.transfers == 1) files->ImportTransferredElements();
  const long total = WriteTrap().count;
  WriteTrap().Disarm();
  ASSERT_EQ(ui.transfers, 1) << ::testing::PrintToString(sink.Texts());
  ASSERT_TRUE(db.IsOpen && SameText(db.BasePath, target));
  ASSERT_EQ(db.ElementCount(), ownCount + std::int32_t(moved.size())) << ::testing::PrintToString(sink.Texts());
  SaveWorld(snaps + "/" + std::to_string(total + 1));
  db.CloseCollection();
  std::set<std::string> movedTitles;
  std::map<std::string, std::string> sourceParent;
  for (const auto& [title, parent] : moved) movedTitles.insert(title), sourceParent[title] = parent;
  int arrivedUnfinished = 0;  // kills after which elements had arrived in a transfer that did not finish
  for (long k = 1; k <= total + 1; ++k) {
    SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(total));
    RestoreWorld(snaps + "/" + std::to_string(k));
    TNextStart started(sink);
    TDatabase& next = started.next;
    if (!(next.IsOpen && SameText(next.BasePath, target))) {
      std::string header = targetKno;
      started.start.OpenCollection(header, true);
    }
    ASSERT_TRUE(next.IsOpen && SameText(next.BasePath, target)) << ::testing::PrintToString(sink.Texts());
    const auto parents = ParentsByTitle(next);
    for (const auto& [title, parent] : own) {
      const auto it = parents.find(title);
      ASSERT_NE(it, parents.end()) << "own element lost: " << title;
      EXPECT_EQ(it->second, parent) << title;
    }
    int arrived = 0;
    for (const auto& [title, parent] : moved) {
      const auto it = parents.find(title);
      if (it == parents.end()) continue;
      ++arrived;
      // Under its source parent; one whose parent did not arrive under the nearest ancestor that did, the
      // branch's top under the root, where the import put it.
      std::string expected = parent;
      while (expected != "Source" && !parents.count(expected)) expected = sourceParent.at(expected);
      if (expected == "Source") expected = "Target";
      EXPECT_EQ(it->second, expected) << title << ::testing::PrintToString(sink.Texts());
    }
    for (const std::string& error : sink.Texts(TMsgDlgKind::Error))
      if (arrived > 0 && error.starts_with("The transfer of elements did not finish")) ++arrivedUnfinished;
    for (const auto& [title, parent] : parents)
      EXPECT_FALSE(movedTitles.count(title) && parent == "Recovered") << title << " heaped under \"Recovered\"";
    next.CloseCollection();
    if (HasFailure()) return;
  }
  EXPECT_GT(arrivedUnfinished, 0) << "no kill came after elements had arrived";
}

// A transfer declined at any question leaves nothing under the chosen name and no record of a transfer:
// the target is made only once every question is answered.
TEST_F(CollectionFilesTest, ATransferDeclinedAtAnyQuestionMakesNoTarget) {
  std::string source = MakeCollection("Source");
  Open(source);
  const std::string sourceBase = db.BasePath;
  const std::string target = dir.File("Target");
  const struct {
    const char* what;
    std::vector<int> answers;  // create?, transfer?, where the files go
  } cases[] = {
      {"no target made", {mrNo}},
      {"no transfer", {mrYes, mrNo}},
      {"the files' question cancelled", {mrYes, mrYes, mrCancel}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sink.Clear();
    sink.answers.clear();
    for (const int answer : c.answers) sink.Answer(answer);
    ui.paths = {target + ".kno"};
    files->TransferElements(0, 1);
    EXPECT_TRUE(sink.answers.empty()) << "questions left unasked";
    EXPECT_TRUE(sink.Texts(TMsgDlgKind::Error).empty()) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(ui.transfers, 0);
    ASSERT_TRUE(db.IsOpen);
    EXPECT_TRUE(SameText(db.BasePath, sourceBase)) << db.BasePath;
    EXPECT_FALSE(fs::exists(target) || fs::exists(target + ".kno") || fs::exists(target + ".Kno"))
        << "a target made before the questions were answered";
    EXPECT_FALSE(ini->SectionExists("Collection Transfer"));
  }
}

TEST_F(CollectionFilesTest, DeleteTakesTheFolderOnlyAfterItsOwnQuestion) {
  // The folder of the chosen name goes only when the user says Yes to losing all its contents.
  fs::create_directories(dir.File("Notes"));
  std::ofstream(dir.File("Notes/keep.txt")) << "mine";
  std::ofstream(dir.File("Notes.kno")) << "x";
  sink.Answer(mrYes);
  sink.Answer(mrNo);
  EXPECT_FALSE(files->ConfirmDeleteCollection(dir.File("Notes.kno")));
  EXPECT_TRUE(fs::exists(dir.File("Notes/keep.txt")) && fs::exists(dir.File("Notes.kno")));
  EXPECT_EQ(sink.Last(), "Are you sure you want to delete this folder:\r\n" + dir.File("Notes") +
                                     "\r\n\r\nAll contents of the folder will be lost!");

  const std::string kno = MakeCollection("Gone");
  sink.Answer(mrYes);
  sink.Answer(mrNo);
  EXPECT_FALSE(files->ConfirmDeleteCollection(kno));
  EXPECT_TRUE(fs::exists(kno));
  sink.Answer(mrYes);
  sink.Answer(mrYes);
  EXPECT_TRUE(files->ConfirmDeleteCollection(kno));
  EXPECT_FALSE(fs::exists(kno) || fs::exists(ChangeFileExt(kno, "")));
}

TEST_F(CollectionFilesTest, NewCollectionClosesTheOpenOneAndThenAsksToDeleteTheOld) {
  const std::string kno = MakeCollection("Open");
  const std::string old = MakeCollection("Old");
  Open(kno);
  // Replacing "Old": replace?, Sure?, then the open collection closes and its deletion is declined.
  ui.paths = {old};
  sink.Answer(mrYes);
  sink.Answer(mrYes);
  sink.Answer(mrNo);
  files->NewCollection();
  EXPECT_FALSE(db.IsOpen);
  EXPECT_EQ(sink.Last(), "Delete collection?\r\n" + old);
  EXPECT_TRUE(fs::exists(old));
  Open(kno);
  ui.paths = {dir.File("Fresh")};
  ui.normalWhileOpen.clear();
  files->NewCollection();
  ASSERT_TRUE(db.IsOpen);
  EXPECT_TRUE(SameText(db.BasePath, dir.File("Fresh")));
  std::string title;
  db.GetDisplayTitle(1, title);
  EXPECT_EQ(title, "Fresh");
  // The element window is made normal before the new collection opens in it, and the root is titled
  // through the windows that show titles.
  EXPECT_EQ(ui.normalWhileOpen, std::vector<bool>{false});
  EXPECT_EQ(ui.titled, (std::vector<std::pair<std::int32_t, std::string>>{{1, "Fresh"}}));
}

TEST_F(CollectionFilesTest, CleanUpMeasuresTheTickedFolders) {
  const std::string kno = MakeCollection("Tidy");
  Open(kno);
  sink.AnswerChecks("tHrsp");
  files->CleanUp();
  EXPECT_EQ(sink.Last(), "Nothing to delete");
  fs::create_directories(db.BasePath + "/html");
  std::ofstream(db.BasePath + "/html/page.htm") << std::string(2000, 'x');
  fs::create_directories(db.BasePath + "/subsets");
  std::ofstream(db.BasePath + "/subsets/keep.sub") << "1234";
  sink.AnswerChecks("tHrsp");
  files->CleanUp();
  EXPECT_NE(sink.Texts()[sink.Texts().size() - 2].find("Directories to delete:\r\nHTML: "), std::string::npos);
  EXPECT_EQ(sink.Last().rfind("Files deleted: ", 0), 0u);
  EXPECT_FALSE(fs::exists(db.BasePath + "/html"));
  EXPECT_TRUE(fs::exists(db.BasePath + "/subsets/keep.sub"));
}

// Elements carried into another collection through the element text export and import.
TEST_F(CollectionFilesTest, WholeCollectionGoesIntoANewTarget) {
  std::string source = MakeCollection("Source");
  ASSERT_TRUE(shell->OpenCollection(source, true));
  TCategoryRecord category;
  category.Hook = 1;
  for (const auto& [q, a] : {std::pair<const char*, const char*>{"Capital of France?", "Paris"}, {"2+2?", "4"}}) {
    TItemTexts texts;
    texts.Count = 1;
    texts.Question = q;
    texts.Answers[0] = a;
    db.AddQAItem(category, texts);
  }
  const std::int32_t before = db.ElementCount();
  // The source is its own target: refused.
  ui.paths = {db.BasePath + ".Kno"};
  files->TransferElements(0, 1);
  EXPECT_NE(sink.Last().find("Transfer source is the same as the destination"), std::string::npos);
  ui.paths = {dir.File("Target.kno")};
  ui.layout = "Reading";
  sink.Answer(mrYes);  // create the target
  sink.Answer(mrYes);  // transfer?
  sink.Answer(mrYes);  // files into the target
  files->TransferElements(0, 1);
  ASSERT_EQ(ui.transfers, 1) << ::testing::PrintToString(sink.Texts());
  ASSERT_TRUE(db.IsOpen);
  EXPECT_TRUE(SameText(db.BasePath, dir.File("Target")));
  EXPECT_EQ(db.Settings->ReadString("Layouts", "Default", ""), "Reading") << "the source's default layout";
  EXPECT_TRUE(std::filesystem::exists(files->TransferFile));
  files->ImportTransferredElements();
  ASSERT_TRUE(db.IsOpen);
  EXPECT_EQ(db.ElementCount(), 1 + before) << ::testing::PrintToString(sink.Texts());
  // The source's root arrives as a branch named after the source, its items below it.
  std::string title;
  db.GetDisplayTitle(2, title);
  EXPECT_EQ(title, "Source");
  std::ifstream in(files->TransferFile);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Capital of France?"), std::string::npos);
}

// The answer to where the files go decides where the target finds a transferred element's picture:
// Yes copies it into the target, No leaves it in the source's filespace, which becomes the target's
// secondary storage.
TEST_F(CollectionFilesTest, TheTransferKeepsFilesWhereTheUserSaid) {
  for (const bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "No: left at secondary storage" : "Yes: incorporated");
    const std::string name = leave ? "Left" : "Copied";
    std::string source = MakeCollection(name + "Source");
    ASSERT_TRUE(shell->OpenCollection(source, true));
    const std::string sourceBase = db.BasePath;
    std::ofstream(dir.File(name + ".png"), std::ios::binary) << "PNGDATA";
    SilentRegistryChanges = true;
    const std::int32_t picture = db.ImageRegistry->ImportObject(dir.File(name + ".png"), "Picture");
    SilentRegistryChanges = false;
    ASSERT_GT(picture, 0);
    const std::int32_t item = db.AddElement(0, 1, ElementType::Item, 2);
    {
      TComponentData set(&db);
      ASSERT_TRUE(set.AddComponent(1, ctImage));
      set.SetImageMember(1, picture);
      ASSERT_TRUE(set.Save(item));
    }
    ui.paths = {dir.File(name + "Target.kno")};
    sink.Answer(mrYes);                   // create the target
    sink.Answer(mrYes);                   // transfer?
    sink.Answer(leave ? mrNo : mrYes);    // where the files go
    files->TransferElements(0, 1);
    ASSERT_TRUE(db.IsOpen);
    ASSERT_FALSE(SameText(db.BasePath, sourceBase)) << ::testing::PrintToString(sink.Texts());
    files->ImportTransferredElements();
    ASSERT_TRUE(db.IsOpen);
    ASSERT_EQ(db.ImageRegistry->HighestPosition, 1) << ::testing::PrintToString(sink.Texts());
    std::int32_t at = 1;
    int status = 0;
    std::string file;
    db.ImageRegistry->GetMemberFile(at, 2, file, false, status);
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(file.rfind(sourceBase + "/", 0) == 0, leave) << file;
    EXPECT_EQ(file.rfind(db.BasePath + "/", 0) == 0, !leave) << file;
    EXPECT_EQ(SameText(db.SecondaryPath, sourceBase), leave) << db.SecondaryPath;
    db.CloseCollection();
    sink.Clear();
  }
}

TEST_F(CollectionFilesTest, TransferredElementsGoUnderTheCategoryHookOnceTheRootIsFull) {
  std::string target = MakeCollection("Target");
  ASSERT_TRUE(shell->OpenCollection(target, true));
  const std::uint16_t limit = ChildrenPerBranchLimit;
  const std::int32_t category = CollectionSettings.CurrentCategory;
  ChildrenPerBranchLimit = 3;
  const std::int32_t hook = db.AddElement(0, 1, ElementType::Topic, 2);
  TCategoryRecord record;
  record.Root = record.Hook = hook;
  CollectionSettings.CurrentCategory =
      static_cast<TCategoryRegistry&>(*db.CategoryRegistry).AddCategory(record, "Imports", false);
  ASSERT_GT(CollectionSettings.CurrentCategory, 0);
  EXPECT_EQ(files->TransferImportNode(), 1);
  db.AddElement(0, 1, ElementType::Topic, 2);
  db.AddElement(0, 1, ElementType::Topic, 2);
  EXPECT_EQ(files->TransferImportNode(), hook);
  // The import shows the node it puts the elements under.
  files->TransferFile = dir.File("missing.txt");
  files->ImportTransferredElements();
  EXPECT_EQ(ui.shown, std::vector<std::int32_t>{hook});
  ChildrenPerBranchLimit = limit;
  CollectionSettings.CurrentCategory = category;
}

}  // namespace
