#include "foundation/file_copy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/file_utils.h"
#include "foundation/progress_box.h"
#include "foundation/shell_services.h"
#include "platform/file_calls.h"
#include "support/cancel_at_once.h"
#include "support/fifo_watch.h"
#include "support/open_watch.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file of a tree with its content, paths relative to the root.
std::map<std::string, std::string> TreeContents(const std::string& root) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    m[rel] = e.is_directory() ? std::string("<dir>") : ReadFile(e.path().string());
  }
  return m;
}

const fs::file_time_type kOldStamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);

class FileCopyTest : public ::testing::Test {
protected:
  void SetUp() override { SetProgressViewFactory(nullptr); }
  void TearDown() override {
    SetProgressViewFactory(nullptr);
    RepairInProgress = false;
  }
  std::string P(const std::string& rel) const { return tmp.File(rel); }
  // source tree: files at two levels, a hidden file, an empty file and an empty folder
  void MakeSourceTree() {
    WriteFile(P("src/a.txt"), "alpha");
    WriteFile(P("src/.hidden"), "secret");
    WriteFile(P("src/empty.dat"), "");
    WriteFile(P("src/sub/b.txt"), std::string(5000, 'b'));
    WriteFile(P("src/sub/deeper/c.txt"), "charlie");
    fs::create_directories(P("src/void"));
  }
  TempDir tmp;
  ScriptedSink sink;
};

// ---- single files ----

TEST_F(FileCopyTest, CopyKeepsBytesAndDateStampAndGoesIntoFolders) {
  WriteFile(P("a.bin"), std::string("x\0y", 3));
  fs::last_write_time(P("a.bin"), kOldStamp);
  EXPECT_TRUE(CopyFileTo(P("a.bin"), P("b.bin")));
  EXPECT_EQ(ReadFile(P("b.bin")), std::string("x\0y", 3));
  EXPECT_EQ(fs::last_write_time(P("b.bin")), kOldStamp);

  fs::create_directory(P("Into"));
  EXPECT_TRUE(CopyFileTo(P("a.bin"), P("into")));
  EXPECT_EQ(ReadFile(P("Into/a.bin")), std::string("x\0y", 3));

  WriteFile(P("empty"), "");
  WriteFile(P("old"), "previous content");
  EXPECT_TRUE(CopyFileTo(P("empty"), P("old")));
  EXPECT_EQ(fs::file_size(P("old")), 0u);
  EXPECT_TRUE(sink.shown.empty());
}

// A copy over a file goes through the file layer whole or not at all: a full disk in a guarded folder
// refuses it and closes the gate (space coming back changes nothing), the old file stays as it was and no
// part of the copy is left; a pipe as the source or the target is refused by its type and never opened.
TEST_F(FileCopyTest, ACopyOverIsWholeOrNothingAndOpensNoPipe) {
  WriteFile(P("source.bin"), std::string(20000, 's'));
  struct TCase {
    const char* what;
    std::string from, to;
    int error;
  };
  const TCase cases[] = {
      {"a full disk", P("source.bin"), P("old.bin"), ENOSPC},
      {"a pipe as the source", P("pipe.in"), P("old.bin"), kNotRegularFile},
      {"a pipe as the target", P("source.bin"), P("pipe.out"), kNotRegularFile},
  };
  struct TUnguard {
    ~TUnguard() {
      DisarmWriteFault();
      UnguardWrites();
    }
  } unguard;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(P("old.bin"), "old");
    ASSERT_TRUE(MakeFifo(P("pipe.in")));
    ASSERT_TRUE(MakeFifo(P("pipe.out")));
    // A reader waits on the target pipe: an opening for writing would succeed and be seen.
    const int reader = ::open(P("pipe.out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    TFifoWatch fifos({P("pipe.in"), P("pipe.out")});
    TOpenWatch in(P("pipe.in")), out(P("pipe.out"));
    // The folder as it stands, the pipes named but never read.
    const auto folder = [&] {
      std::map<std::string, std::string> m;
      for (const auto& e : fs::directory_iterator(tmp.str()))
        m[e.path().filename().string()] = e.is_regular_file() ? ReadFile(e.path().string()) : "<not a file>";
      return m;
    };
    const auto before = folder();
    const bool full = c.error == ENOSPC;
    if (full) {
      GuardWrites({tmp.str() + "/"});
      ArmWriteFault({ENOSPC, fcEveryCall, tmp.str(), 1, 100});
    }
    std::error_code ec;
    EXPECT_FALSE(CopyFileOver(c.from, c.to, ec));
    EXPECT_EQ(ec.value(), c.error) << ec.message();
    DisarmWriteFault();
    if (full) {
      EXPECT_TRUE(WriteGateClosed(c.to));
      EXPECT_FALSE(CopyFileOver(c.from, c.to, ec));
      UnguardWrites();
    }
    ::close(reader);
    EXPECT_FALSE(in.Opened());
    EXPECT_FALSE(out.Opened());
    EXPECT_FALSE(fifos.Released());
    EXPECT_TRUE(IsFifo(P("pipe.in")) && IsFifo(P("pipe.out")));
    EXPECT_EQ(folder(), before);
  }
}

TEST_F(FileCopyTest, CopyOntoItselfCopiesNothing) {
  WriteFile(P("self.txt"), "keep me");
  EXPECT_FALSE(CopyFileTo(P("self.txt"), P("self.txt")));
  EXPECT_EQ(sink.Last(), "Cannot copy file onto itself\r\n" + P("self.txt"));
  // Another name of the same file must not empty it either.
  EXPECT_FALSE(CopyFileTo(P("self.txt"), P("SELF.TXT")));
  fs::create_symlink(P("self.txt"), P("link.txt"));
  EXPECT_FALSE(CopyFileTo(P("self.txt"), P("link.txt")));
  EXPECT_EQ(ReadFile(P("self.txt")), "keep me");
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Information).size(), 3u);
}

TEST_F(FileCopyTest, MissingSourceFailsWithoutMakingAFile) {
  EXPECT_FALSE(CopyFileTo(P("missing.txt"), P("out.txt")));
  EXPECT_FALSE(fs::exists(P("out.txt")));
  EXPECT_EQ(sink.Last(), "Cannot open file for copying: " + P("missing.txt"));
  WriteFile(P("in.txt"), "x");
  EXPECT_FALSE(CopyFileTo(P("in.txt"), P("no/such/folder/out.txt")));
  EXPECT_EQ(sink.Last(), "Cannot create " + P("no/such/folder/out.txt"));
}

TEST_F(FileCopyTest, ACancelledCopyLeavesItsPartialFileWithTheSourcesStamp) {
  const std::string big(700000, 'q');
  WriteFile(P("big"), big);
  fs::last_write_time(P("big"), kOldStamp);
  TProgressBox box;
  box.Start("copy", 1);
  box.RequestCancel();
  EXPECT_FALSE(CopyFileWithProgress(P("big"), P("part"), &box));
  // The first block goes unpolled; the cancel is seen after the second.
  EXPECT_EQ(fs::file_size(P("part")), 600000u);
  EXPECT_EQ(fs::last_write_time(P("part")), kOldStamp);
  box.Finish();

  TProgressBox running;
  running.Start("copy", 1);
  EXPECT_TRUE(CopyFileWithProgress(P("big"), P("whole"), &running));
  EXPECT_EQ(ReadFile(P("whole")), big);
  EXPECT_NE(running.Display().ReportLabel.find("whole (700 kB)"), std::string::npos) << running.Display().ReportLabel;
  running.Finish();
}

// A progress box that kills its own process at its first poll: the copy dies between two blocks.
class TKillAtFirstPoll : public IProgressView {
public:
  void ShowBox(const std::string&) override {}
  void Refresh(const TProgressBox&) override {}
  bool PollCancel() override {
    ::kill(::getpid(), SIGKILL);
    return false;
  }
  void HideBox() override {}
  static std::unique_ptr<IProgressView> Make() { return std::make_unique<TKillAtFirstPoll>(); }
};

// The entries of one folder with their bytes, a long file's shortened (anything but a file as "<not a file>").
std::map<std::string, std::string> FolderFiles(const std::string& folder) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string bytes = e.is_regular_file() ? ReadFile(e.path().string()) : "<not a file>";
    if (bytes.size() > 16) bytes = bytes.substr(0, 16) + "... (" + std::to_string(bytes.size()) + " bytes)";
    m[e.path().filename().string()] = bytes;
  }
  return m;
}

// A copy killed, or refused a write, between its blocks leaves the destination as it was, or no file
// where none was; what a kill left under a temporary name goes at the next copy into that folder. A pipe
// standing at the destination is refused, not replaced.
TEST_F(FileCopyTest, ACopyKilledOrFailingPartWayLeavesTheOldFileOrNone) {
  const std::string big(1000000, 'n');
  WriteFile(P("big"), big);
  const auto withBox = [&](const std::string& to) {
    TProgressBox box;
    box.Start("copy", 1);
    const bool copied = CopyFileWithProgress(P("big"), to, &box);
    box.Finish();
    return copied;
  };
  struct TCase {
    const char* what;
    const char* old;  // the destination's bytes before (null: no file)
    bool kill;        // killed after its second block, else its second write refused
    std::function<bool(const std::string&)> copy;
  };
  const TCase cases[] = {
      {"killed over a file", "old", true, withBox},
      {"killed where no file was", nullptr, true, withBox},
      {"a full disk over a file", "old", false, [&](const std::string& to) { return CopyFileTo(P("big"), to); }},
      {"a full disk in a head copy", "old", false,
       [&](const std::string& to) { return CopyFileHead(P("big"), to, 700000); }},
      {"a full disk where no file was", nullptr, false,
       [&](const std::string& to) { return CopyFileData(P("big"), to, nullptr); }},
  };
  int k = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder of its own: a run sweeps a folder's temporaries at its first copy there.
    const std::string folder = P("case" + std::to_string(++k));
    fs::create_directories(folder);
    const std::string to = folder + "/copy.bin";
    if (c.old) WriteFile(to, c.old);
    const auto before = FolderFiles(folder);
    sink.Clear();
    if (c.kill) {
      const pid_t child = ::fork();
      if (child == 0) {
        SetProgressViewFactory(&TKillAtFirstPoll::Make);
        c.copy(to);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      auto after = FolderFiles(folder);
      EXPECT_EQ(after.count("copy.bin"), before.count("copy.bin"));
      if (c.old) EXPECT_EQ(after["copy.bin"], c.old);
      // The killed copy had no name yet: nothing of it is left, with no later write to sweep it.
      EXPECT_EQ(after, before);
    } else {
      ArmWriteFault({ENOSPC, fcWrite, folder, 2, -1});
      EXPECT_FALSE(c.copy(to));
      DisarmWriteFault();
      EXPECT_EQ(FolderFiles(folder), before);
      EXPECT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 1u) << ::testing::PrintToString(sink.Texts());
    }
  }

  ASSERT_TRUE(MakeFifo(P("pipe")));
  TFifoWatch fifo({P("pipe")});
  EXPECT_FALSE(CopyFileTo(P("big"), P("pipe")));
  EXPECT_TRUE(IsFifo(P("pipe")));
  EXPECT_FALSE(fifo.Released());
}

// ---- folders ----

TEST_F(FileCopyTest, CreateDirectoryWithPromptsOnExistingFolders) {
  WriteFile(P("dir/content.txt"), "x");
  EXPECT_TRUE(CreateDirectoryWithPrompts(P("dir"), false, false));
  EXPECT_TRUE(fs::exists(P("dir/content.txt")));
  EXPECT_TRUE(sink.shown.empty());

  sink.Answer(mrNo);
  EXPECT_FALSE(CreateDirectoryWithPrompts(P("dir/"), true, true));
  EXPECT_EQ(sink.Last(), "Directory already exists\r\nPath=" + P("dir") + "\r\nDo you want to erase it?");
  EXPECT_TRUE(fs::exists(P("dir/content.txt")));

  EXPECT_TRUE(CreateDirectoryWithPrompts(P("DIR"), false, true));
  EXPECT_TRUE(fs::is_directory(P("dir")));
  EXPECT_TRUE(fs::is_empty(P("dir")));

  for (const char* root : {"", "/", "\\", "C:", "c:\\"}) EXPECT_TRUE(CreateDirectoryWithPrompts(root, true, true));
}

TEST_F(FileCopyTest, ObstructingFileIsOfferedForDeletion) {
  WriteFile(P("block"), "x");
  sink.Answer(mrNo);
  EXPECT_FALSE(CreateDirectoryWithPrompts(P("block"), false, false));
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Delete obstructing file:\r\n" + P("block"),
                                                     "Cannot create directory\r\nFile already exists:\r\n" +
                                                         P("block")}));
  sink.Answer(mrYes);
  EXPECT_TRUE(CreateDirectoryWithPrompts(P("block"), false, false));
  EXPECT_TRUE(fs::is_directory(P("block")));

  // A hidden file is no folder either, though it is not offered for deletion.
  WriteFile(P(".dot"), "x");
  sink.Clear();
  EXPECT_FALSE(CreateDirectoryWithPrompts(P(".dot"), false, false));
  EXPECT_EQ(sink.Last(), "Cannot create directory\r\nFile already exists:\r\n" + P(".dot"));
}

TEST_F(FileCopyTest, FailuresToCreateAFolderAreReported) {
  WriteFile(P("plain"), "x");
  sink.Answer(mrNo);  // keep the file that stands in the way
  EXPECT_FALSE(CreateDirectoryWithPrompts(P("plain/sub"), false, false));
  EXPECT_EQ(sink.Last(), "Cannot create directory\r\nInvalid destination\r\nPath not found\r\nPath: " + P("plain/sub"));
  EXPECT_FALSE(CreateDirectoryWithPrompts(P("a/b"), false, false));

  sink.Clear();
  EXPECT_FALSE(CreateDirectoryPath(P("plain/x/y")));
  EXPECT_EQ(sink.Texts().front(), "Delete obstructing file:\r\n" + P("plain"));
  EXPECT_TRUE(fs::exists(P("plain")));  // the question's default answer is Yes; scripted No keeps it
}

TEST_F(FileCopyTest, AccessDeniedIsAFailure) {
  std::error_code ec;
  if (DriveKind("/sys") != 0 || fs::create_directory("/sys/kv-probe", ec) || ec != std::errc::operation_not_permitted)
    GTEST_SKIP() << "no folder here refuses a new folder";
  EXPECT_FALSE(CreateDirectoryWithPrompts("/sys/kv-probe", false, false));
  ASSERT_EQ(sink.Texts().size(), 2u);
  EXPECT_EQ(sink.Texts()[0].rfind("Access denied: ", 0), 0u);
  EXPECT_EQ(sink.Texts()[1], "Cannot create directory\r\nInvalid destination\r\n\r\nPath: /sys/kv-probe");
  EXPECT_FALSE(CreateDirectoryPath("/sys/kv-probe/x"));
}

TEST_F(FileCopyTest, CreateDirectoryPathReusesFoldersInAnyCase) {
  fs::create_directories(P("Data"));
  EXPECT_TRUE(CreateDirectoryPath(P("data/one/two/")));
  EXPECT_TRUE(fs::is_directory(P("Data/one/two")));
  EXPECT_FALSE(fs::exists(P("data")));
  EXPECT_TRUE(CreateEmptyFile(P("DATA/x/y/file.txt")));
  EXPECT_EQ(fs::file_size(P("Data/x/y/file.txt")), 0u);
  WriteFile(P("Data/full.txt"), "abc");
  EXPECT_TRUE(CreateEmptyFile(P("Data/full.txt")));
  EXPECT_EQ(fs::file_size(P("Data/full.txt")), 0u);
}

// ---- trees ----

TEST_F(FileCopyTest, TreeCopyCopiesEverything) {
  MakeSourceTree();
  fs::last_write_time(P("src/sub/b.txt"), kOldStamp);
  EXPECT_TRUE(CopyDirectoryTree(P("src"), P("dst"), false));
  EXPECT_EQ(TreeContents(P("dst")), TreeContents(P("src")));
  EXPECT_EQ(fs::last_write_time(P("dst/sub/b.txt")), kOldStamp);
  EXPECT_TRUE(sink.shown.empty());

  // Erasing first removes what the destination held.
  WriteFile(P("dst/stale.txt"), "old");
  EXPECT_TRUE(CopyDirectoryTree(P("src"), P("dst"), true));
  EXPECT_EQ(TreeContents(P("dst")), TreeContents(P("src")));
}

TEST_F(FileCopyTest, TreeCopyWithAFailedFileAsksAndGoesOnWhenTheUserSaysSo) {
  MakeSourceTree();
  // A dangling link into a missing folder stands where one file must go: that file cannot be created.
  fs::create_directories(P("dst"));
  fs::create_symlink(P("nowhere/at/all"), P("dst/a.txt"));
  sink.Answer(mrYes);
  EXPECT_TRUE(CopyDirectoryTree(P("src"), P("dst"), false));
  const std::vector<std::string> texts = sink.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Cannot create " + P("dst/a.txt"));
  EXPECT_EQ(texts[1], "Continue copying the directory?\r\nFrom: " + P("src") + "\r\nTo: " + P("dst"));
  // The user went on: everything else arrived.
  EXPECT_EQ(ReadFile(P("dst/sub/deeper/c.txt")), "charlie");
  EXPECT_EQ(ReadFile(P("dst/.hidden")), "secret");

  fs::remove_all(P("dst2"));
  fs::create_directories(P("dst2"));
  fs::create_symlink(P("nowhere/at/all"), P("dst2/a.txt"));
  sink.Answer(mrNo);
  EXPECT_FALSE(CopyDirectoryTree(P("src"), P("dst2"), false));
  EXPECT_FALSE(fs::exists(P("dst2/sub")));

  // A dangling link in the source is left out without a question.
  fs::create_symlink(P("nowhere/at/all"), P("src/broken.txt"));
  sink.Clear();
  EXPECT_TRUE(CopyDirectoryTree(P("src"), P("dst3"), true));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(ReadFile(P("dst3/sub/deeper/c.txt")), "charlie");
  EXPECT_FALSE(fs::exists(P("dst3/broken.txt")));
}

// Names below the top are taken exactly: files and folders that differ only in case stay apart, in copies
// and in moves (a case-insensitive look-up would write one into the other).
TEST_F(FileCopyTest, TreeCopiesAndMovesKeepNamesThatDifferOnlyInCase) {
  WriteFile(P("src/elements/1/17.htm"), "imported");
  WriteFile(P("src/elements/1/17.HTM"), "as edited");
  WriteFile(P("src/elements/a/x.txt"), "lower folder");
  WriteFile(P("src/elements/A/x.txt"), "upper folder");
  WriteFile(P("src/elements/A/y.txt"), "only upper");
  const auto original = TreeContents(P("src"));
  ASSERT_EQ(original.size(), 9u);
  for (bool erase : {false, true}) {
    EXPECT_TRUE(CopyDirectoryTree(P("src"), P("copy"), erase));
    EXPECT_EQ(TreeContents(P("copy")), original);
  }
  EXPECT_TRUE(MoveDirectoryTree(P("copy"), P("moved")));
  EXPECT_EQ(TreeContents(P("moved")), original);
  // File by file, as a move goes when it cannot rename the whole tree.
  std::int64_t counter = 0;
  EXPECT_TRUE(MoveDirectoryContents(P("moved"), P("again"), counter, nullptr));
  EXPECT_EQ(TreeContents(P("again")), original);
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// A tree copy never makes a link: a link to a file inside the tree brings that file's bytes; links to
// folders (inside, outside, up the tree), to outside files and to nothing are left out, unwalked.
TEST_F(FileCopyTest, TreeCopyNeverCopiesALinkAsALink) {
  WriteFile(P("src/real.txt"), "inside");
  WriteFile(P("src/sub/deep.txt"), "deeper");
  WriteFile(P("outside/secret.txt"), "secret");
  fs::create_symlink(P("src/real.txt"), P("src/same.txt"));
  fs::create_symlink("../real.txt", P("src/sub/relative.txt"));
  fs::create_symlink(P("outside/secret.txt"), P("src/leak.txt"));
  fs::create_symlink(P("nowhere"), P("src/dangling.txt"));
  fs::create_directory_symlink(P("outside"), P("src/dirlink"));
  fs::create_directory_symlink(P("src/sub"), P("src/sublink"));
  fs::create_directory_symlink("..", P("src/sub/up"));
  EXPECT_TRUE(CopyDirectoryTree(P("src"), P("dst"), false));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  std::map<std::string, std::string> expected = {{"real.txt", "inside"},        {"same.txt", "inside"},
                                                 {"sub", "<dir>"},              {"sub/deep.txt", "deeper"},
                                                 {"sub/relative.txt", "inside"}};
  EXPECT_EQ(TreeContents(P("dst")), expected);
  for (const auto& e : fs::recursive_directory_iterator(P("dst"))) EXPECT_FALSE(e.is_symlink()) << e.path();
  // What a link names from inside the tree is the file's bytes; from outside, nothing.
  EXPECT_EQ(LinkedFileInTree(P("src/sub/relative.txt"), P("src")), fs::weakly_canonical(P("src/real.txt")).string());
  EXPECT_EQ(LinkedFileInTree(P("src/leak.txt"), P("src")), "");
  EXPECT_EQ(LinkedFileInTree(P("src/sublink"), P("src")), "");
}

TEST_F(FileCopyTest, CancelledTreeCopyRemovesAnErasedDestination) {
  MakeSourceTree();
  WriteFile(P("dst/old.txt"), "old");
  SetProgressViewFactory(&MakeCancelAtOnce);
  EXPECT_FALSE(CopyDirectoryTree(P("src"), P("dst"), true));
  EXPECT_FALSE(fs::exists(P("dst")));
  EXPECT_TRUE(sink.shown.empty());  // a cancel asks nothing
}

TEST_F(FileCopyTest, TreeCopyRefusesImpossibleSourcesAndDestinations) {
  MakeSourceTree();
  EXPECT_FALSE(CopyDirectoryTree(P("src"), P("src/sub/inside"), false));
  EXPECT_FALSE(fs::exists(P("src/sub/inside")));
  EXPECT_FALSE(CopyDirectoryTree(P("src/sub"), P("src"), true));
  EXPECT_TRUE(fs::exists(P("src/sub/b.txt")));
  EXPECT_FALSE(CopyDirectoryTree(P("missing"), P("dst"), false));
  EXPECT_FALSE(fs::exists(P("dst")));
  EXPECT_EQ(sink.Last(), "Error copying " + P("missing") + " to " + P("dst"));
  const std::string longPath = P(std::string(260, 'x'));
  EXPECT_FALSE(CopyDirectoryTree(P("src"), longPath, false));
  EXPECT_EQ(sink.Last(), "Path too long\r\n" + longPath);
}

TEST_F(FileCopyTest, MoveTreeMovesEverythingAndRemovesTheSource) {
  MakeSourceTree();
  const auto before = TreeContents(P("src"));
  EXPECT_TRUE(MoveDirectoryTree(P("src"), P("moved")));
  EXPECT_FALSE(fs::exists(P("src")));
  EXPECT_EQ(TreeContents(P("moved")), before);
  EXPECT_TRUE(sink.shown.empty());
}

// The caller has chosen the destination: what stands there goes first, without a question; a folder
// that overlaps the source is refused, as clearing it would destroy the source.
TEST_F(FileCopyTest, MoveTreeDeletesTheDestinationFirstWithoutAsking) {
  MakeSourceTree();
  WriteFile(P("dst/precious.txt"), "old");
  WriteFile(P("dst/sub/old.txt"), "old");
  const auto before = TreeContents(P("src"));
  EXPECT_TRUE(MoveDirectoryTree(P("src"), P("dst")));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  EXPECT_EQ(TreeContents(P("dst")), before);
  EXPECT_FALSE(fs::exists(P("src")));

  // Into itself, or over its own parent, nothing moves.
  EXPECT_FALSE(MoveDirectoryTree(P("dst"), P("dst/sub/x")));
  EXPECT_FALSE(MoveDirectoryTree(P("dst/sub"), P("dst")));
  EXPECT_EQ(sink.Last(), "Cannot rename " + P("dst/sub") + " to " + P("dst"));
  EXPECT_EQ(TreeContents(P("dst")), before);
}

TEST_F(FileCopyTest, MoveFileOrCopy) {
  WriteFile(P("one.txt"), "1");
  EXPECT_TRUE(MoveFileOrCopy(P("ONE.txt"), P("two.txt")));
  EXPECT_EQ(ReadFile(P("two.txt")), "1");
  EXPECT_FALSE(fs::exists(P("one.txt")));
  EXPECT_FALSE(MoveFileOrCopy(P("missing.txt"), P("three.txt")));
  EXPECT_FALSE(fs::exists(P("three.txt")));
}

// ---- deleting ----

TEST_F(FileCopyTest, DeleteTreeRefusesRootsAndMissingFolders) {
  for (const char* root : {"", "\\", "/", " / "}) {
    sink.Clear();
    EXPECT_FALSE(DeleteDirectoryTree(root, false)) << root;
    EXPECT_EQ(sink.Last(), "Cannot delete root directory!!!");
  }
  sink.Clear();
  EXPECT_FALSE(DeleteDirectoryTree(P("missing"), true));
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(FileCopyTest, DeleteTreeRemovesReadOnlyEntriesButNotLinkTargets) {
  MakeSourceTree();
  WriteFile(P("outside/keep.txt"), "outside");
  fs::create_directory_symlink(P("outside"), P("src/link"));
  fs::permissions(P("src/a.txt"), fs::perms::owner_read);
  fs::permissions(P("src/sub"), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(DeleteDirectoryTree(P("src"), false));
  EXPECT_FALSE(fs::exists(P("src")));
  EXPECT_EQ(ReadFile(P("outside/keep.txt")), "outside");
}

TEST_F(FileCopyTest, DeleteTreeQuestionsAndRepairNote) {
  struct Shell : IShellServices {
    std::string OpenCollectionBasePath() override { return base; }
    std::string base;
  } shell;
  SetShellServices(&shell);
  MakeSourceTree();
  shell.base = P("src/sub/coll");
  sink.Answer(mrNo);
  EXPECT_FALSE(DeleteDirectoryTree(P("src"), true));
  EXPECT_EQ(sink.Last(), "Delete directory that overlaps with the current collection?\r\n   \r\n   Collection=" +
                             P("src/sub/coll") + ".Kno\r\n   Directory=" + P("src"));
  sink.Answer(mrYes);
  sink.Answer(mrNo);
  EXPECT_FALSE(DeleteDirectoryTree(P("src"), true));
  EXPECT_EQ(sink.Last(), "Erase directory?\r\n   " + P("src"));
  EXPECT_TRUE(fs::exists(P("src/a.txt")));

  shell.base.clear();
  sink.Clear();
  RepairInProgress = true;
  EXPECT_TRUE(DeleteDirectoryTree(P("src/sub"), false));
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Information),
            (std::vector<std::string>{"Warning! Deleting directory\r\n   " + P("src/sub"),
                                      "Warning! Deleting directory\r\n   " + P("src/sub/deeper")}));
  SetShellServices(nullptr);
}

// Folders go bottom-up when they hold no ordinary file: dot-files are not counted and go with their
// folder. A folder is content until it has gone itself (a hidden one too), and a link to a folder is
// content that is not walked.
TEST_F(FileCopyTest, DeleteIfEmptyCountsNeitherDotFilesNorEmptiedFolders) {
  fs::create_directories(P("top/a/b/c"));
  fs::create_directories(P("top/d"));
  EXPECT_TRUE(DeleteIfEmpty(P("top")));
  EXPECT_FALSE(fs::exists(P("top")));

  fs::create_directories(P("top/empty/inner"));
  WriteFile(P("top/dotted/.directory"), "view settings");
  WriteFile(P("top/dotted/deeper/.keep"), "");
  WriteFile(P("top/kept/page.htm"), "page");
  WriteFile(P("top/kept/.hidden"), "");
  WriteFile(P("top/versioned/.git/HEAD"), "ref");
  fs::create_directories(P("top/.cache/empty"));
  fs::create_directories(P("outside/empty"));
  fs::create_directories(P("top/linked"));
  fs::create_directory_symlink(P("outside"), P("top/linked/outside"));
  EXPECT_TRUE(DeleteIfEmpty(P("top")));
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  for (const char* gone : {"top/empty", "top/dotted", "top/.cache"}) EXPECT_FALSE(fs::exists(P(gone))) << gone;
  for (const char* kept : {"top/kept/page.htm", "top/kept/.hidden", "top/versioned/.git/HEAD", "outside/empty"})
    EXPECT_TRUE(fs::exists(P(kept))) << kept;
  EXPECT_TRUE(fs::is_symlink(P("top/linked/outside")));

  // Only dot-files left: the whole tree goes.
  fs::remove_all(P("top/kept/page.htm"));
  fs::remove_all(P("top/versioned"));
  fs::remove_all(P("top/linked"));
  EXPECT_TRUE(DeleteIfEmpty(P("top")));
  EXPECT_FALSE(fs::exists(P("top")));
}

TEST_F(FileCopyTest, DeleteMatchingFilesAndOneFile) {
  WriteFile(P("a.tmp"), "");
  WriteFile(P("B.TMP"), "");
  WriteFile(P(".c.tmp"), "");
  WriteFile(P("d.txt"), "");
  EXPECT_TRUE(DeleteMatchingFiles(P("*.tmp")));
  EXPECT_FALSE(fs::exists(P("a.tmp")));
  EXPECT_FALSE(fs::exists(P("B.TMP")));
  EXPECT_TRUE(fs::exists(P(".c.tmp")));
  EXPECT_TRUE(fs::exists(P("d.txt")));
  EXPECT_TRUE(DeleteOneFile(P("D.txt")));
  EXPECT_FALSE(DeleteOneFile(P("d.txt")));
  fs::create_directory(P("folder"));
  EXPECT_FALSE(DeleteOneFile(P("folder")));
}

// ---- questions ----

TEST_F(FileCopyTest, ReplaceQuestions) {
  EXPECT_EQ(AskReplaceFile(P("none.txt"), P("new.txt"), "file", true, true, false), mrYes);
  EXPECT_TRUE(sink.shown.empty());

  WriteFile(P("old.jpg"), "12345");
  WriteFile(P("new.jpg"), "123");
  sink.Answer(mrNo);
  EXPECT_EQ(AskReplacePicture(P("old.jpg"), P("new.jpg")), mrNo);
  EXPECT_EQ(sink.Last(), "Do you want to replace picture?\r\nOld size: 5 bytes\r\nNew size: 3 bytes");
  EXPECT_EQ(sink.shown.back().kind, TMsgDlgKind::YesNo);

  WriteFile(P("Coll.Kno"), "header");
  WriteFile(P("Other.kno"), "header2");
  sink.Answer(mrYes);
  EXPECT_TRUE(ConfirmReplaceFile(P("Coll.Kno"), P("Other.kno"), "collection"));
  const std::string q = sink.Last();
  EXPECT_EQ(q.rfind("Do you want to overwrite learning material?\r\nOld file: " + P("Coll") + "\r\nOld date: ", 0), 0u);
  EXPECT_NE(q.find("\r\nNew file: " + P("Other") + "\r\nNew date: "), std::string::npos);
  EXPECT_EQ(q.find("size"), std::string::npos);
  EXPECT_EQ(sink.shown.back().kind, TMsgDlgKind::QuestionDefaultNo);
}

TEST_F(FileCopyTest, LargeFileQuestions) {
  WriteFile(P("page.htm"), "12345");
  WriteFile(P("page_files/pic.jpg"), std::string(50, 'p'));
  EXPECT_FALSE(LargeFileDeclined(P("page.htm"), 100));
  EXPECT_TRUE(sink.shown.empty());
  sink.Answer(mrNo);
  EXPECT_TRUE(LargeFileDeclined(P("page.htm"), 20));
  EXPECT_EQ(sink.Last(), "Warning! Associated HTML files size is 50 bytes\r\nContinue?\r\nDirectory: " +
                             P("page_files"));
  sink.Answer(mrNo);
  EXPECT_TRUE(LargeFileDeclined(P("page.htm"), 4));
  EXPECT_EQ(sink.Last(), "Warning! File size is 5 bytes\r\nContinue?\r\nFilename: " + P("page.htm"));
  sink.Answer(mrYes);
  EXPECT_FALSE(LargeFileDeclined(P("page.htm"), 4));
}

}  // namespace
