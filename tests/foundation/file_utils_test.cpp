/*
 * Pins down path-string helpers, mount-table lookups and disk-facing file helpers by comparing
 * them with literal results. The name tests work mostly on plain strings, while the fixture tests
 * build real files in a temporary folder and call the helpers on them. Failures come back as a
 * return value plus a message that the sink records, so many tests check both. The exclusion list,
 * the armed write fault and the active progress box are program-wide state, and each test that
 * sets one has to put it back.
 */
#include "foundation/file_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/folder_utils.h"
#include "platform/file_calls.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The parent folders come first because a stream does not create them. Binary mode keeps the byte
// count equal to the content's length, which the size tests rely on, and the temporary stream
// closes at the end of its statement, so the data is on disk on return.
void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

struct NameCase {
  std::string path, noExt, nameNoExt, ext, parent;
};

TEST(FileNamesTest, NamePartsAndParents) {
  // Both separators count. A path that ends in one has an empty name, yet its parent is still the
  // folder above: "/a/b/" gives "/a". Only the last dot of the last part splits off an extension,
  // so "dir.x/arc.tar.gz" gives "arc.tar" and "gz".
  const NameCase cases[] = {
      {"/a/b/file.txt", "/a/b/file", "file", "txt", "/a/b"},
      {"/a/b/", "/a/b/", "", "", "/a"},
      {"/a", "/a", "a", "", "/"},
      {"name", "name", "name", "", ""},
      {"C:\\a\\b\\", "C:\\a\\b\\", "", "", "C:\\a"},
      {"C:\\a", "C:\\a", "a", "", "C:"},
      {"dir.x/arc.tar.gz", "dir.x/arc.tar", "arc.tar", "gz", "dir.x"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(RemoveExtension(c.path), c.noExt);
    EXPECT_EQ(ExtractNameWithoutExt(c.path), c.nameNoExt);
    EXPECT_EQ(ExtractExtension(c.path), c.ext);
    EXPECT_EQ(ExtractParentDirectory(c.path), c.parent);
  }
  // An empty path stays empty, since adding a separator would turn it into the root. The separator
  // added is '/', whatever the name says.
  EXPECT_EQ(AddTrailingBackslash(""), "");
  EXPECT_EQ(AddTrailingBackslash("/a"), "/a/");
  EXPECT_EQ(AddTrailingBackslash("/a/"), "/a/");
  EXPECT_EQ(RemoveTrailingBackslash("/a/"), "/a");
  // The root keeps its only separator, or it would become an empty path.
  EXPECT_EQ(RemoveTrailingBackslash("/"), "/");
  EXPECT_EQ(FilesFolderName("/x/page.htm"), "/x/page_files");
}

TEST(FileNamesTest, NumbersInNames) {
  // The digits must fill the whole part after the last separator or dot: "a.345" gives 345,
  // "img12" gives 0. Eleven nines do not fit an int and give 0 as well, so 0 does not tell a
  // missing number from an unusable one.
  const std::pair<std::string, int> trailing[] = {{"dir/345", 345}, {"dir\\345", 345}, {"345", 345},
                                                  {"a.345", 345},   {"img12", 0},       {"dir\\", 0},
                                                  {"abc", 0},       {"99999999999", 0}};
  for (const auto& [text, value] : trailing) EXPECT_EQ(TrailingNumber(text), value) << text;
  // Leading zeros do not make the number octal, which would give 83 here.
  EXPECT_EQ(NumberFromFileName("/x/00123.htm"), 123);
  EXPECT_EQ(NumberFromFileName("/x/12a.htm"), 0);
}

TEST(FileNamesTest, DriveRoots) {
  // Surrounding blanks are ignored and a letter needs its colon, so "C" fails below. "/proc"
  // passes as a mount point, which ties this test to a system that has it mounted.
  for (const char* root : {"", "/", "\\", " C:\\ ", "c:", "C:/", ".\\", "  //  ", "/proc"})
    EXPECT_TRUE(IsDriveRootPath(root)) << root;
  for (const char* other : {"C", "/tmp/kv-not-a-mount/x", "C:\\a", "relative/dir"})
    EXPECT_FALSE(IsDriveRootPath(other)) << other;
}

TEST(FileNamesTest, OverlapAndContainmentArePrefixTests) {
  // Overlap ignores case and works in both directions: it holds when either folder contains the
  // other.
  EXPECT_TRUE(PathsOverlap("/home/u/Data", "/home/u/data/sub"));
  EXPECT_TRUE(PathsOverlap("/home/u/data/sub/", "/home/u/data"));
  // A folder of the same name elsewhere does not overlap, nor does a longer sibling name.
  EXPECT_FALSE(PathsOverlap("/data", "/home/u/data/x"));
  EXPECT_FALSE(PathsOverlap("/home/u/data", "/home/u/database"));
  // The root is a case of its own: it is a prefix of "/home" but does not count as overlapping it.
  EXPECT_FALSE(PathsOverlap("/", "/home"));
  // The first argument is the outer folder. The last one decides only whether two equal paths
  // count as one within the other.
  EXPECT_TRUE(IsPathWithin("/a/b", "/A/B/", true));
  EXPECT_FALSE(IsPathWithin("/a/b", "/a/b", false));
  EXPECT_TRUE(IsPathWithin("/a", "/a/b/c", false));
  EXPECT_FALSE(IsPathWithin("/a/b", "/a", true));
  EXPECT_FALSE(IsPathWithin("/b", "/a/b", true));
}

TEST(FileNamesTest, ValidNamesAndTypes) {
  EXPECT_FALSE(IsValidFileName(""));
  EXPECT_FALSE(IsValidFileName("a:b"));
  // Wildcard characters pass as valid here; the colon does not.
  EXPECT_TRUE(IsValidFileName("a?b*"));
  std::string name = "a?b*c:d";
  MakeValidFileName(name);
  ASSERT_EQ(name.size(), 7u);
  EXPECT_EQ(name.substr(0, 5), "a?b*c");
  // The colon may become any lower-case letter, so the test fixes its position and range but not
  // the character. The length stays at 7.
  EXPECT_TRUE(name[5] >= 'a' && name[5] <= 'z');
  EXPECT_EQ(name[6], 'd');
  name.clear();
  MakeValidFileName(name);
  // An empty name has nothing to replace, so it gets a fixed word.
  EXPECT_EQ(name, "Noname");

  EXPECT_TRUE(IsImageExtension("jpeg"));
  // The extension is expected without its dot.
  EXPECT_FALSE(IsImageExtension(".jpg"));
  EXPECT_TRUE(IsListedFileType("/x/readme.Txt"));
  EXPECT_FALSE(IsListedFileType("/x/readme"));
  // The whole extension has to match; the beginning of a listed one is not enough.
  EXPECT_FALSE(IsListedFileType("/x/a.TX"));
  // The path is cut before the "elements" folder, found in any case. The result is lower-cased
  // even when there is no such folder, as the third call shows.
  EXPECT_EQ(FolderBeforeElements("/Home/Coll/Elements/1/2.htm"), "/home/coll");
  EXPECT_EQ(FolderBeforeElements("C:\\Coll\\ELEMENTS\\1.htm"), "c:\\coll");
  EXPECT_EQ(FolderBeforeElements("/Home/x.htm"), "/home/x.htm");

  std::string ext;
  // The query is dropped before the extension is looked for. The result keeps its dot and is
  // upper-cased.
  EXPECT_TRUE(ExtensionOfURL("http://h/a/page.php?id=5", ext));
  EXPECT_EQ(ext, ".PHP");
  ExtensionOfURL("http://h/a/pic.Jpg", ext);
  EXPECT_EQ(ext, ".JPG");
  // The output must be overwritten even when nothing is found, or ".JPG" from the call before
  // would remain.
  ExtensionOfURL("http://h/a/noext", ext);
  EXPECT_EQ(ext, "");
  EXPECT_EQ(URLFolderPart("http:\\\\h\\a\\b.htm"), "http://h/a/");
}

TEST(FileNamesTest, ExpandRelativePath) {
  // Relative paths are resolved against the process's working directory; absolute ones stay as
  // they are.
  std::string p = "sub/file.txt";
  ExpandRelativePath(p);
  EXPECT_EQ(p, (fs::current_path() / "sub/file.txt").string());
  p = "/abs/x";
  ExpandRelativePath(p);
  EXPECT_EQ(p, "/abs/x");
}

TEST(FileNamesTest, UncPathsGoThroughTheMountedShare) {
  // The last two entries have the same source, but only the cifs one is a network mount, so the
  // file system type must take part in the choice.
  const std::vector<TMountEntry> mounts = {{"/dev/sda1", "/", "ext4"},
                                           {"//server/share", "/mnt/share", "cifs"},
                                           {"//server/share", "/mnt/local-copy", "ext4"}};
  // Server and share are compared without regard to case. The rest of the path keeps its case and
  // only has its separators turned.
  EXPECT_EQ(MapUNCPathToDrive("\\\\SERVER\\Share\\docs\\a.txt", mounts), "/mnt/share/docs/a.txt");
  EXPECT_EQ(MapUNCPathToDrive("//server/share", mounts), "/mnt/share");
  // The share must match as a whole name: "shared" merely begins with "share". Paths without a
  // matching mount come back unchanged, backslashes included.
  EXPECT_EQ(MapUNCPathToDrive("//server/shared/x", mounts), "//server/shared/x");
  EXPECT_EQ(MapUNCPathToDrive("C:\\x\\y", mounts), "C:\\x\\y");
  EXPECT_EQ(MapUNCPathToDrive("/home/x", mounts), "/home/x");
}

TEST(FileNamesTest, MountTableAndDriveKinds) {
  // The second row has an extra field before the lone hyphen, so type and source must be found
  // from the hyphen and not by counting fields from the start.
  const std::vector<TMountEntry> mounts =
      ParseMountInfo("21 27 0:20 / /proc rw - proc proc rw\n"
                     "27 1 8:1 / / rw shared:1 - ext4 /dev/sda1 rw\n"
                     "40 27 0:50 / /media/My\\040Stick rw - vfat /dev/sdb1 rw\n"
                     "41 27 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro\n"
                     "42 27 0:51 / /mnt/nas rw - cifs //nas/data rw\n"
                     "43 27 0:52 / /run/user/0 rw - tmpfs tmpfs rw\n"
                     "garbage line\n");
  // Seven lines go in; the malformed one is dropped without spoiling the others.
  ASSERT_EQ(mounts.size(), 6u);
  // The table writes a blank as octal 040, and without decoding it no real path would match this
  // mount.
  EXPECT_EQ(mounts[2].mountPoint, "/media/My Stick");
  // One number per row above, in order: proc 0, ext4 2, vfat 1, iso9660 4, cifs 3, tmpfs 5.
  const int kinds[] = {0, 2, 1, 4, 3, 5};
  for (size_t i = 0; i < mounts.size(); ++i) EXPECT_EQ(DriveKindOfFileSystem(mounts[i]), kinds[i]) << i;
  ASSERT_NE(MountOfPath(mounts, "/mnt/cd/disc/a"), nullptr);
  EXPECT_EQ(MountOfPath(mounts, "/mnt/cd/disc/a")->mountPoint, "/mnt/cd");
  // The deepest mount wins, but only on whole path parts: "/mnt/cdrom" begins with "/mnt/cd" and
  // still belongs to the root.
  EXPECT_EQ(MountOfPath(mounts, "/mnt/cdrom")->mountPoint, "/");
  EXPECT_EQ(DriveKind("C:\\x"), 0);
  // Letters count from 1 in either case, which leaves 0 for paths without a drive letter.
  EXPECT_EQ(DriveNumber('c'), 3);
  EXPECT_EQ(DriveNumberOfPath("Z:\\x"), 26);
  EXPECT_EQ(DriveNumberOfPath("/x"), 0);
  EXPECT_TRUE(IsDriveAvailable("/"));
  EXPECT_FALSE(IsDriveAvailable(""));
}

// Each test gets its own folder and sink. The helpers are never handed the sink, yet their
// messages arrive in it, so it has to exist while they run.
class FileSystemFixture : public ::testing::Test {
protected:
  std::string P(const std::string& rel) const { return tmp.File(rel); }
  TempDir tmp;
  ScriptedSink sink;
};

TEST_F(FileSystemFixture, ExistenceFollowsWindowsRulesAndFindsAnyCase) {
  WriteFile(P("Notes.TXT"), "x");
  WriteFile(P(".hidden"), "x");
  fs::create_directory(P("Folder"));
  EXPECT_TRUE(IsExistingFile(P("notes.txt")));
  // A mask asks whether at least one file fits. Hidden files and folders do not count as existing
  // files, though the attribute calls below do see them.
  EXPECT_TRUE(IsExistingFile(P("*.txt")));
  EXPECT_FALSE(IsExistingFile(P("*.htm")));
  EXPECT_FALSE(IsExistingFile(P(".hidden")));
  EXPECT_FALSE(IsExistingFile(P("Folder")));
  EXPECT_TRUE(IsExistingDirectory(P("folder/")));
  EXPECT_FALSE(IsExistingDirectory(P("Notes.TXT")));
  // An empty path and a lone backslash both count as existing folders.
  EXPECT_TRUE(IsExistingDirectory(""));
  EXPECT_TRUE(IsExistingDirectory("\\"));
  // All the given flags must be set together. A missing file has -1 for its attributes, which has
  // every bit set, so it must be compared before flags are tested.
  EXPECT_TRUE(FileHasAttributes(P(".hidden"), faHidden | faArchive));
  EXPECT_TRUE(FileHasAttributes(P("folder"), faDirectory));
  EXPECT_EQ(FileAttributes(P("missing")), -1);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(FileSystemFixture, ReadOnlyFilesAskBeforeDeletion) {
  const std::string f = P("ro.txt");
  WriteFile(f, "x");
  fs::permissions(f, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(IsFileReadOnly(f));
  // The answer is queued before the call that asks the question. A "no" leaves the file read-only.
  sink.Answer(mrNo);
  EXPECT_FALSE(AllowDeleteReadOnly(f));
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Texts()[0], "File is marked as read-only\r\n" + f + "\r\nDelete anyway?");
  EXPECT_TRUE(IsFileReadOnly(f));
  sink.Answer(mrYes);
  // A "yes" also clears the read-only state, as the next check shows. A missing file needs no
  // permission and is allowed.
  EXPECT_TRUE(AllowDeleteReadOnly(f));
  EXPECT_FALSE(IsFileReadOnly(f));
  EXPECT_TRUE(AllowDeleteReadOnly(P("missing.txt")));

  sink.Clear();
  // When the status cannot be read the answer is the cautious one, read-only, together with a
  // message.
  EXPECT_TRUE(IsFileReadOnly(P("missing.txt")));
  EXPECT_EQ(sink.Last(), "Cannot verify read-only status of " + P("missing.txt"));
}

TEST_F(FileSystemFixture, CanCreateFileProbesWithoutLeavingAFile) {
  EXPECT_TRUE(CanCreateFile(P("probe.dat")));
  EXPECT_FALSE(fs::exists(P("probe.dat")));
  WriteFile(P("plain"), "x");
  EXPECT_FALSE(CanCreateFile(P("plain/under.dat")));
  ASSERT_EQ(sink.shown.size(), 1u);
  // Searching backwards from position 0 makes this a prefix test; the reason that follows is left
  // open here.
  EXPECT_EQ(sink.Last().rfind("Such file cannot be created\r\n" + P("plain/under.dat") + "\r\n", 0), 0u);
}

// Sorted because directory iteration has no fixed order, and recursive so that something left in a
// subfolder shows up too.
std::vector<std::string> FolderEntriesForProbe(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The check answers as creating the file would, and never makes the name, nor anything else that stays.
TEST_F(FileSystemFixture, CanCreateFileAnswersWithoutMakingTheName) {
  WriteFile(P("plain"), "x");
  WriteFile(P("kept.dat"), "x");
  fs::create_directory(P("Taken"));
  fs::create_directory(P("shut"));
  // A pipe exists but is no regular file. A plain open for writing would wait for a reader, so a
  // probe that just opened the name could hang.
  ASSERT_EQ(::mkfifo(P("pipe.dat").c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool can;
    int error;           // the reason in the message when refused
    bool shut = false;   // the folder refuses new files, whoever runs the test
  };
  // An existing regular file still counts as creatable, while a folder or pipe of that name gives
  // EEXIST. The long name has 304 characters, above the usual limit of 255.
  const Case cases[] = {
      {P("new.dat"), true, 0},
      {P("kept.dat"), true, 0},
      {P("missing/new.dat"), false, ENOENT},
      {P("plain/under.dat"), false, ENOTDIR},
      {P("shut/new.dat"), false, EACCES, true},
      {P(std::string(300, 'n') + ".dat"), false, ENAMETOOLONG},
      {P("Taken"), false, EEXIST},
      {P("pipe.dat"), false, EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    sink.Clear();
    const std::vector<std::string> before = FolderEntriesForProbe(tmp.str());
    if (c.shut) ArmWriteFault({EACCES, fcCreate, P("shut/"), 1});
    EXPECT_EQ(CanCreateFile(c.path), c.can);
    // Runs for each row, armed or not, and before any check that can leave the loop, so the fault
    // cannot reach later work.
    DisarmWriteFault();
    EXPECT_EQ(FolderEntriesForProbe(tmp.str()), before);
    if (c.can) {
      EXPECT_TRUE(sink.shown.empty());
    } else {
      ASSERT_EQ(sink.shown.size(), 1u);
      EXPECT_EQ(sink.Last(), "Such file cannot be created\r\n" + c.path + "\r\n" + FileErrorText(c.error));
    }
  }
}

TEST_F(FileSystemFixture, ListingCountsAndSizes) {
  WriteFile(P("b.txt"), "12345");
  WriteFile(P("A.txt"), "1");
  WriteFile(P("c.htm"), "1");
  WriteFile(P(".h.txt"), "123");
  WriteFile(P("sub/x.txt"), std::string(1000, 'x'));
  WriteFile(P("sub/.dot/y"), std::string(100, 'y'));
  WriteFile(P("Sub2/z.txt"), "zz");
  WriteFile(P("list.sub"), std::string(400, '\0'));

  std::vector<std::string> files;
  // Only the folder itself is searched: "sub/x.txt" is left out, and so is the hidden ".h.txt".
  EXPECT_EQ(CountFiles(P("*.txt"), &files), 2);
  EXPECT_EQ(files, (std::vector<std::string>{P("A.txt"), P("b.txt")}));
  std::vector<std::string> folders;
  EXPECT_EQ(CountDirectories(P("*"), &folders), 2);
  // Folders come back as bare names, files as full paths. The order ignores case; by byte value
  // "Sub2" would come before "sub".
  EXPECT_EQ(folders, (std::vector<std::string>{"sub", "Sub2"}));
  EXPECT_EQ(FindFirstMatchingFile(P("?.txt")), P("A.txt"));
  EXPECT_EQ(FindMatchingFileName(P("*.HTM")), "c.htm");
  EXPECT_EQ(FindMatchingFileName(P("*.none")), "");
  // A path ending in a separator stands for the first file in that folder; a file's own path comes
  // back as it is.
  EXPECT_EQ(FileOrFirstFileIn(tmp.str() + "/sub/"), P("sub/x.txt"));
  EXPECT_EQ(FileOrFirstFileIn(P("b.txt")), P("b.txt"));
  EXPECT_EQ(FileSizeByName(P("B.TXT")), 5);
  EXPECT_EQ(FileSizeByName(P("nothing*")), 0);
  // Each element takes four bytes in a ".sub" file: 400 / 4 = 100.
  EXPECT_EQ(FileSizeDescription(P("list.sub")), "100 elements");
  EXPECT_EQ(FileSizeDescription(P("b.txt")), "5 bytes");
  EXPECT_EQ(FileSizeDescription(P("missing.txt")), "");

  // Every file counts in a tree's size, hidden ones too.
  EXPECT_EQ(DirectoryTreeSize(tmp.str()), 5 + 1 + 1 + 3 + 1000 + 100 + 2 + 400);
  std::vector<TFileItem> items;
  // Unlike the tree size above, the collected list leaves hidden files out: ".h.txt" fits the
  // mask, but its 3 bytes are missing from the sum of 1008.
  EXPECT_EQ(CollectFilesInTree(P("*.txt"), items), 5 + 1 + 1000 + 2);
  EXPECT_EQ(items.size(), 4u);
  EXPECT_EQ(CountFiles(P("missing-folder/*.*"), nullptr), 0);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(FileSystemFixture, ExclusionListSkipsFolders) {
  WriteFile(P("keep/a.txt"), "12");
  WriteFile(P("skip/b.txt"), "1234");
  // The entry differs from the real folder in case and has a trailing separator; neither prevents
  // the match.
  ExclusionList = {P("SKIP/")};
  EXPECT_TRUE(IsExcludedPath(P("skip")));
  EXPECT_EQ(DirectoryTreeSize(tmp.str()), 2);
  EXPECT_EQ(DirectoryTreeSize(P("skip")), 0);
  std::vector<TFileItem> items;
  EXPECT_EQ(CollectFilesInTree(P("*.*"), items), 2);
  // With 256 entries the check gives up: it reports the problem and treats the path as not
  // excluded.
  ExclusionList.assign(256, "/nowhere");
  EXPECT_FALSE(IsExcludedPath(P("skip")));
  EXPECT_EQ(sink.Last(), "Cannot determine exclusion for path\r\n" + P("skip"));
  // The list outlives the fixture, so entries left here would affect later tests.
  ExclusionList.clear();
  EXPECT_FALSE(IsExcludedPath(P("skip")));
}

// Past 2 GB the total cannot be told: the error and 0, and the list still names every file of the tree.
TEST_F(FileSystemFixture, ATreeOfTwoGigabytesOrMoreGivesZeroAndTheWholeList) {
  WriteFile(P("big/a.avi"), "");
  WriteFile(P("big/sub/b.avi"), "");
  WriteFile(P("big/sub/c.txt"), "abc");
  fs::resize_file(P("big/a.avi"), 1200LL * 1024 * 1024);  // sparse: no disk space is used
  fs::resize_file(P("big/sub/b.avi"), 1200LL * 1024 * 1024);
  std::vector<TFileItem> items;
  // Two files of 1,258,291,200 bytes make 2,516,582,400, more than a signed 32-bit total can hold.
  EXPECT_EQ(CollectFilesInTree(P("big/*.*"), items), 0);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.Last().rfind("Cannot collect files in a directory tree\r\n" + P("big/*.*"), 0), 0u) << sink.Last();
  EXPECT_EQ(items.size(), 3u);
  // Just under the limit the total is told.
  sink.Clear();
  items.clear();
  // Sized so that a.avi, b.avi and the 3 bytes of c.txt add up to exactly 2147483647, the largest
  // signed 32-bit value.
  fs::resize_file(P("big/sub/b.avi"), 2147483647LL - 1200LL * 1024 * 1024 - 3);
  EXPECT_EQ(CollectFilesInTree(P("big/*.*"), items), 2147483647);
  EXPECT_TRUE(sink.shown.empty());
}

// Links and entries that are neither file nor folder are not counted: a link may lead out of the folder.
TEST_F(FileSystemFixture, CountsLeaveOutLinksAndSpecialEntries) {
  WriteFile(P("f/a.txt"), "a");
  WriteFile(P("outside/x.txt"), "x");
  fs::create_directories(P("f/sub"));
  // Seen through the link, link.txt would be a file and linkdir a folder, so the entry itself must
  // be examined. Of the six entries in "f" only a.txt and sub count.
  fs::create_symlink(P("outside/x.txt"), P("f/link.txt"));
  fs::create_symlink(P("nowhere.txt"), P("f/dangling.txt"));
  fs::create_directory_symlink(P("outside"), P("f/linkdir"));
  ASSERT_EQ(::mkfifo(P("f/pipe").c_str(), 0600), 0);
  std::vector<std::string> files, folders;
  EXPECT_EQ(CountFiles(P("f/*.*"), &files), 1);
  EXPECT_EQ(files, std::vector<std::string>{P("f/a.txt")});
  EXPECT_EQ(CountDirectories(P("f/*.*"), &folders), 1);
  EXPECT_EQ(folders, std::vector<std::string>{"sub"});
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(FileSystemFixture, DescribeFileListLines) {
  // Names pair with files by position. The size comes from the item, so the files need not exist.
  const std::vector<TFileItem> files = {{"/x/one.jpg", 12}, {"/y/two.htm", 20000}};
  EXPECT_EQ(DescribeFileList(files, {"First", "Second"}),
            "* Name=\"First\" (File=one.jpg; Size=12 bytes)\r\n* Name=\"Second\" (File=two.htm; Size=20 kB)");
}

TEST_F(FileSystemFixture, ExclusiveLockRefusesASecondHolder) {
  const std::string f = P("header.kno");
  WriteFile(f, "x");
  const int h = LockFileExclusive(f);
  ASSERT_GE(h, 0);
  // The second attempt comes from the same process, so a lock owned per process, as POSIX record
  // locks are, would not refuse it.
  EXPECT_EQ(LockFileExclusive(f), -1);
  EXPECT_EQ(sink.Last(), "File access denied\r\n" + f);
  ReleaseFileLock(h);
  const int again = LockFileExclusive(f);
  EXPECT_GE(again, 0);
  ReleaseFileLock(again);
  // Releasing -1 must be harmless, so a caller can pass on the result of a failed lock.
  ReleaseFileLock(-1);
  EXPECT_EQ(LockFileExclusive(P("missing.kno")), -1);
}

TEST_F(FileSystemFixture, LinkFilesAndDiskSpace) {
  // Only the first line is the target, without its carriage return.
  WriteFile(P("1.lnk"), "/data/outside/file.pdf\r\nsecond");
  EXPECT_EQ(ReadLinkFile(P("1.lnk")), "/data/outside/file.pdf");
  // Another extension means "not a link" and gives an empty string silently; a missing link file,
  // in either case of the extension, is reported.
  EXPECT_EQ(ReadLinkFile(P("1.txt")), "");
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(ReadLinkFile(P("2.LNK")), "");
  EXPECT_EQ(sink.Last(), "Link file missing\r\n" + P("2.LNK"));

  // Neither the file nor its folder exists yet, so the space must be found from a folder higher
  // up.
  EXPECT_TRUE(EnoughDiskSpace(P("new/file"), 1));
  EXPECT_FALSE(EnoughDiskSpace(P("new/file"), std::int64_t(1) << 62));
  EXPECT_EQ(sink.Last().rfind("Not enough disk space at drive ", 0), 0u);
  EXPECT_NE(sink.Last().find("\r\nSpace needed: "), std::string::npos);
}

TEST(LogInformationTest, GoesToTheActiveBoxOrABox) {
  struct Target : IMessageTarget {
    void LogMessage(const std::string& text, bool isError) override { logged.push_back(text); }
    std::vector<std::string> logged;
  } target;
  ScriptedSink sink;
  ActiveProgressBox = &target;
  LogInformation("into the log");
  // The pointer must be cleared before the local target goes out of scope, and clearing it sends
  // the next message to a box.
  ActiveProgressBox = nullptr;
  LogInformation("into a box");
  EXPECT_EQ(target.logged, std::vector<std::string>{"into the log"});
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Information), std::vector<std::string>{"into a box"});
}

}  // namespace
