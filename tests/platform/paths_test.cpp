/*
 * Pins down the path helpers: string functions for ASCII case, joining, separators and name parts,
 * then functions that look at the disk or the environment. Tests that need files build them in a
 * TempDir of their own. Some state belongs to the whole process and would outlive a test if it
 * were not put back: the working directory, the program folder set for tests and the watch on its
 * fallback. The last tests cover writing that replaces a file only when complete, and reading with
 * a bound.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The parent folders are made first because an ofstream creates a file but no folder. The
// temporary stream closes at the end of its statement, so the byte is written on return.
void Touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}


}  // namespace

TEST(Paths, AsciiCase) {
  EXPECT_EQ(UpperCaseAscii("abcXYZ \xC3\xA9"), "ABCXYZ \xC3\xA9");  // é untouched
  EXPECT_EQ(LowerCaseAscii("ABCxyz"), "abcxyz");
  EXPECT_TRUE(SameText("Elinfo.DAT", "elinfo.dat"));
  EXPECT_FALSE(SameText("\xC3\xA9", "\xC3\x89"));  // é and É differ: only a-z fold
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_EQ(CompareText("abc", "ABD"), -1);
  // Folding decides here: as raw bytes B (0x42) comes before a (0x61) and would give -1, while b
  // comes after a and gives 1.
  EXPECT_EQ(CompareText("B", "a"), 1);
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_EQ(CompareText("ab", "abc"), -1);
}

TEST(Paths, JoinPath) {
  EXPECT_EQ(JoinPath("/data/coll", "\\info\\elinfo.dat"), "/data/coll/info/elinfo.dat");
  EXPECT_EQ(JoinPath("/data/coll/", "\\info\\elinfo.dat"), "/data/coll/info/elinfo.dat");
  EXPECT_EQ(JoinPath("/data/coll//", "info/x"), "/data/coll/info/x");
  EXPECT_EQ(JoinPath("/data/coll", "x.ini"), "/data/coll/x.ini");
  EXPECT_EQ(JoinPath("/data/coll", ""), "/data/coll");
  // A base that is only the root keeps its slash, while the empty base below gives a relative
  // path: the leading backslash does not make it absolute.
  EXPECT_EQ(JoinPath("/", "\\bin"), "/bin");
  EXPECT_EQ(JoinPath("", "\\bin\\a"), "bin/a");
  EXPECT_EQ(JoinPath("rel", "a"), "rel/a");
}

TEST(Paths, Separators) {
  EXPECT_EQ(ToNativePath("\\a\\b/c"), "/a/b/c");
  EXPECT_EQ(ExcludeTrailingSeparator("/a/b/"), "/a/b");
  EXPECT_EQ(ExcludeTrailingSeparator("/a/b//"), "/a/b");
  EXPECT_EQ(ExcludeTrailingSeparator("/a/b"), "/a/b");
  EXPECT_EQ(ExcludeTrailingSeparator("/"), "/");
  EXPECT_EQ(ExcludeTrailingSeparator(""), "");
  EXPECT_EQ(IncludeTrailingSeparator("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingSeparator("/a/"), "/a/");
}

TEST(Paths, NameParts) {
  EXPECT_EQ(ExtractFileName("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(ExtractFileName("c.txt"), "c.txt");
  EXPECT_EQ(ExtractFileName("C:\\x\\pic.jpg"), "pic.jpg");
  EXPECT_EQ(ExtractFileName("/a/b/"), "");
  EXPECT_EQ(ExtractFilePath("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(ExtractFilePath("c.txt"), "");
  EXPECT_EQ(ExtractFileDir("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(ExtractFileDir("/c.txt"), "/");
  EXPECT_EQ(ExtractFileDir("c.txt"), "");
  EXPECT_EQ(ExtractFileExt("/a/b/c.TXT"), ".TXT");
  EXPECT_EQ(ExtractFileExt("/a/b.d/c"), "");
  EXPECT_EQ(ExtractFileExt("archive.tar.gz"), ".gz");
  EXPECT_EQ(ExtractFileExt("file."), ".");
  // A name whose only dot comes first is all extension, unlike in std::filesystem, where .bashrc
  // has none.
  EXPECT_EQ(ExtractFileExt(".bashrc"), ".bashrc");
  EXPECT_EQ(ChangeFileExt("/a/b/c.txt", ".bak"), "/a/b/c.bak");
  EXPECT_EQ(ChangeFileExt("/a/b.d/c", ".ini"), "/a/b.d/c.ini");
  EXPECT_EQ(ChangeFileExt("c.txt", ""), "c");
}

// A path is corrected as a whole or not at all: /info/missing.dat keeps its small i although the
// folder Info exists.
TEST(Paths, ResolveCaseInsensitive) {
  TempDir t;
  Touch(t.path() / "Info" / "ElInfo.dat");
  Touch(t.path() / "Info" / "other.dat");
  const std::string base = t.str();
  // Exists already: returned as given.
  EXPECT_EQ(ResolveCaseInsensitive(base + "/Info/ElInfo.dat"), base + "/Info/ElInfo.dat");
  // Mixed case found.
  EXPECT_EQ(ResolveCaseInsensitive(base + "/info/elinfo.dat"), base + "/Info/ElInfo.dat");
  EXPECT_EQ(ResolveCaseInsensitive(JoinPath(base, "\\INFO\\ELINFO.DAT")), base + "/Info/ElInfo.dat");
  EXPECT_EQ(ResolveCaseInsensitive(base + "/INFO/"), base + "/Info/");
  // Nothing matches: unchanged.
  EXPECT_EQ(ResolveCaseInsensitive(base + "/info/missing.dat"), base + "/info/missing.dat");
  EXPECT_EQ(ResolveCaseInsensitive(base + "/nope/elinfo.dat"), base + "/nope/elinfo.dat");
  EXPECT_EQ(ResolveCaseInsensitive(""), "");
}

// Needs a file system that tells case apart, or a.txt and A.txt would be one file. B.TXT wins over
// b.Txt because B is 0x42 and b is 0x62.
TEST(Paths, ResolvePrefersExactMatch) {
  TempDir t;
  Touch(t.path() / "a.txt");
  Touch(t.path() / "A.txt");
  Touch(t.path() / "B.TXT");
  Touch(t.path() / "b.Txt");
  EXPECT_EQ(ResolveCaseInsensitive(t.str() + "/A.txt"), t.str() + "/A.txt");
  EXPECT_EQ(ResolveCaseInsensitive(t.str() + "/a.txt"), t.str() + "/a.txt");
  // No exact match: the first in byte order.
  EXPECT_EQ(ResolveCaseInsensitive(t.str() + "/b.txt"), t.str() + "/B.TXT");
}

// A folder listed in several reads of the system's listing: every entry is compared, the last as well.
TEST(Paths, ResolveSearchesALongFolderToItsEnd) {
  TempDir t;
  const std::string filler(60, 'x');
  // An entry of this length takes about 88 bytes in Linux's listing, so 800 of them make some 70
  // KB, more than the 32 KB glibc usually reads at once.
  for (int i = 0; i < 800; ++i) Touch(t.path() / (filler + std::to_string(i)));
  Touch(t.path() / "zz-Last.DAT");
  EXPECT_EQ(ResolveCaseInsensitive(t.str() + "/ZZ-LAST.dat"), t.str() + "/zz-Last.DAT");
  EXPECT_EQ(ResolveCaseInsensitive(t.str() + "/" + std::string(60, 'X') + "799"), t.str() + "/" + filler + "799");
}

TEST(Paths, ResolveRelativeAndFolderComponents) {
  TempDir t;
  Touch(t.path() / "Dir" / "f.txt");
  Touch(t.path() / "dIR");  // a file with a matching name must not hide the folder
  // The working directory is shared by the whole process, so it is put back below before later
  // tests use relative paths. A relative question also gets a relative answer, not one with the
  // folder in front.
  const fs::path old = fs::current_path();
  fs::current_path(t.path());
  EXPECT_EQ(ResolveCaseInsensitive("DIR/F.TXT"), "Dir/f.txt");
  fs::current_path(old);
}

int fallbacks = 0;
void CountFallback() { ++fallbacks; }

TEST(Paths, ProgramFolder) {
  SetProgramFolderForTests("");
  // The fallbacks are what this test asks for: counted here instead of failing it.
  fallbacks = 0;
  // The earlier watch is kept and handed back below, so that a fallback in a later test is not
  // counted here unnoticed.
  const TFolderWatch watch = WatchProgramFolderFallback(&CountFallback);
  {
    TEnvVar home("KORVANTIS_HOME", "/opt/kv/");
    EXPECT_EQ(ProgramFolder(), "/opt/kv");
    EXPECT_EQ(fallbacks, 0);
  }
  {
    TEnvVar home("KORVANTIS_HOME", nullptr);
    TEnvVar xdg("XDG_DATA_HOME", "/xdg/data");
    EXPECT_EQ(ProgramFolder(), "/xdg/data/korvantis");
  }
  {
    TEnvVar home("KORVANTIS_HOME", nullptr);
    // A relative XDG_DATA_HOME is passed over, and the folder comes from HOME instead.
    TEnvVar xdg("XDG_DATA_HOME", "relative/ignored");
    TEnvVar h("HOME", "/home/someone");
    EXPECT_EQ(ProgramFolder(), "/home/someone/.local/share/korvantis");
  }
  // One for the XDG_DATA_HOME folder and one for the HOME folder; KORVANTIS_HOME added none.
  EXPECT_EQ(fallbacks, 2);
  WatchProgramFolderFallback(watch);
  TempDir t;
  SetProgramFolderForTests(t.File("prog/"));
  EXPECT_EQ(ProgramFolder(), t.File("prog"));
  // Asking for the folder only names it; EnsureProgramFolder is what creates it.
  EXPECT_FALSE(fs::exists(t.File("prog")));
  EXPECT_EQ(EnsureProgramFolder(), t.File("prog"));
  EXPECT_TRUE(fs::is_directory(t.File("prog")));
  // A regular file stands where a parent folder would have to be, so file/sub cannot be created.
  Touch(t.path() / "file");
  SetProgramFolderForTests(t.File("file/sub"));
  EXPECT_THROW(EnsureProgramFolder(), std::runtime_error);
  SetProgramFolderForTests("");
}

TEST(Paths, WriteFileAtomically) {
  TempDir t;
  const std::string path = t.File("data.bin");
  // The explicit length keeps the zero byte: from the bare literal the string would end after the
  // a, and the size would be 1 instead of 3.
  WriteFileAtomically(path, std::string("a\0b", 3));
  EXPECT_EQ(fs::file_size(path), 3u);
  WriteFileAtomically(path, "new contents");
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "new contents");
  // A missing folder is not created; the error names the file.
  try {
    WriteFileAtomically(t.File("missing/x.dat"), "x");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("x.dat"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(t.File("missing")));
  int files = 0;
  for (const auto& e : fs::directory_iterator(t.path())) ++files, (void)e;
  EXPECT_EQ(files, 1);  // no temporary file left
}

// A writer killed before its rename left its temporary file: the next write into the folder removes it, and
// only it (a live writer's file, a look-alike name and a folder of that name stay).
TEST(Paths, AWriteRemovesTheTemporaryFilesOfKilledWriters) {
  TempDir t;
  // The child ends at once and is waited for, which gives a process number that no longer belongs
  // to anyone; unwaited, it would stay taken by a zombie. _exit keeps the child from running the
  // test program's exit handlers.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const std::string dead = ".~" + std::to_string(ended) + "-7.tmp";
  // The process that started this one serves as the live writer.
  const std::string live = ".~" + std::to_string(::getppid()) + "-0.tmp";
  // The last two names miss the pattern narrowly: 12ab is no process number, and .keep follows the
  // .tmp ending.
  for (const std::string& name : {dead, live, std::string(".~12ab-1.tmp"), std::string(".~1-2.tmp.keep")})
    std::ofstream(t.File(name)) << "piece";
  fs::create_directory(t.File(".~" + std::to_string(ended) + "-8.tmp"));
  WriteFileAtomically(t.File("export.txt"), "whole");
  EXPECT_FALSE(fs::exists(t.File(dead)));
  for (const std::string& name : {live, std::string(".~12ab-1.tmp"), std::string(".~1-2.tmp.keep"),
                                  ".~" + std::to_string(ended) + "-8.tmp"})
    EXPECT_TRUE(fs::exists(t.File(name))) << name;
  EXPECT_EQ(ReadWholeFile(t.File("export.txt")), "whole");
}

TEST(Paths, AtomicFileWriterReplacesOnlyOnCommit) {
  TempDir t;
  const std::string path = t.File("report.txt");
  WriteFileAtomically(path, "old");
  {
    TAtomicFileWriter out(path);
    out.Write("first ");
    out.Write(std::string(100000, 'x'));
    // Not committed (a failed or interrupted walk): the old file stays and the piece written goes.
  }
  EXPECT_EQ(ReadWholeFile(path), "old");
  int files = 0;
  for (const auto& e : fs::directory_iterator(t.path())) ++files, (void)e;
  EXPECT_EQ(files, 1);
  {
    TAtomicFileWriter out(path);
    out.Write("new ");
    out.Write("contents");
    // Until Commit, a reader of the path still sees the old contents, however much has been
    // written.
    EXPECT_EQ(ReadWholeFile(path), "old");
    out.Commit();
  }
  EXPECT_EQ(ReadWholeFile(path), "new contents");
}

// A small file is read whole up to its bound; one stating or holding more is not read at all, whatever
// it states: a sparse file of gigabytes costs nothing, and a file stating no size (/proc) is bounded too.
TEST(Paths, ReadSmallFileReadsNothingBeyondItsBound) {
  TempDir t;
  const std::string small = t.File("small.txt"), sparse = t.File("sparse.txt");
  std::ofstream(small) << "abc";
  { std::ofstream touch(sparse); }
  // Growing the file sets its size without writing data, so it states 3 GB and takes almost no
  // disk.
  fs::resize_file(sparse, std::uintmax_t(3) << 30);
  struct Case {
    const char* what;
    std::string path;
    std::size_t bound;
    // No value means refused or failed, which stays distinct from the empty text of an empty file.
    std::optional<std::string> read;
    int err;
  };
  // The bound is inclusive: the 3 bytes of abc pass at 3 and fail at 2. The /proc file states size
  // 0, so only counting the bytes that arrive can show it exceeds 16.
  const Case cases[] = {
      {"at its bound", small, 3, "abc", 0},
      {"one byte over", small, 2, std::nullopt, EFBIG},
      {"sparse, stating 3 GB", sparse, 1 << 20, std::nullopt, EFBIG},
      {"stating no size", "/proc/self/status", 16, std::nullopt, EFBIG},
      {"missing", t.File("missing.txt"), 1 << 20, std::nullopt, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that an error left by the case before cannot pass for this one's.
    errno = 0;
    EXPECT_EQ(ReadSmallFile(c.path, c.bound), c.read);
    if (c.err != 0) {
      EXPECT_EQ(errno, c.err);
    }
  }
  // With room enough the same /proc file is read, so its refusal above came from the bound and not
  // from its stated size of 0.
  EXPECT_FALSE(ReadSmallFile("/proc/self/status", 1 << 20).value_or("").empty());
}
