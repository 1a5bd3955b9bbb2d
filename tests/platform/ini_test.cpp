#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocale>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/clock.h"
#include "platform/file_calls.h"
#include "support/temp_dir.h"
#include "support/stat_calls.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(IniFile, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
  TempDir t;
  const std::string path = t.File("a.ini");
  TIniFile ini(path);
  EXPECT_EQ(ini.FileName(), path);
  EXPECT_EQ(ini.ReadString("S", "K", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("S", "K", 7), 7);
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_FALSE(fs::exists(path));
  ini.WriteString("Section", "Key", "Value");
  EXPECT_EQ(ReadAll(path), "[Section]\nKey=Value\n");
  ini.WriteString("Other", "A", "1");
  EXPECT_EQ(ReadAll(path), "[Section]\nKey=Value\n\n[Other]\nA=1\n");
  EXPECT_FALSE(ini.Modified());
}

TEST(IniFile, FolderIsNotCreatedAndAFailedWriteThrowsButKeepsTheValue) {
  TempDir t;
  TIniFile ini(t.File("no/such/folder/a.ini"));
  try {
    ini.WriteString("S", "K", "v");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("a.ini"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(t.File("no")));
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(ini.ReadString("S", "K", ""), "v");  // still in memory
  // Once the folder exists, the next write (or UpdateFile) stores everything.
  fs::create_directories(t.File("no/such/folder"));
  ini.UpdateFile();
  EXPECT_EQ(ReadAll(t.File("no/such/folder/a.ini")), "[S]\nK=v\n");
  EXPECT_FALSE(ini.Modified());
}

TEST(IniFile, CaseInsensitiveNamesAsciiOnly) {
  TempDir t;
  WriteAll(t.File("a.ini"), "[Defaults]\nQuestion Font Name=Arial\n[\xC3\x89t\xC3\xA9]\nk=1\n");
  TIniFile ini(t.File("a.ini"));
  EXPECT_EQ(ini.ReadString("DEFAULTS", "question font name", ""), "Arial");
  EXPECT_EQ(ini.ReadString(" defaults ", " Question Font Name ", ""), "Arial");
  EXPECT_EQ(ini.ReadString("\xC3\x89t\xC3\xA9", "K", ""), "1");
  EXPECT_EQ(ini.ReadString("\xC3\x89T\xC3\x89", "k", "none"), "none");  // É/é not folded
  ini.WriteString("defaults", "QUESTION FONT NAME", "Times");
  // The key keeps its spelling in the file.
  EXPECT_EQ(ReadAll(t.File("a.ini")), "[Defaults]\nQuestion Font Name=Times\n[\xC3\x89t\xC3\xA9]\nk=1\n");
}

TEST(IniFile, ValuesKeptVerbatim) {
  TempDir t;
  TIniFile ini(t.File("a.ini"));
  const std::string values[] = {"a,b,c", "[x]", "k=v=w", "\"quoted\"", "semi;colon", "caf\xC3\xA9 \xE2\x82\xAC",
                                "C:\\dir\\file.txt", "100%", ""};
  int i = 0;
  for (const auto& v : values) ini.WriteString("S", "K" + std::to_string(i++), v);
  TIniFile other(t.File("a.ini"));
  i = 0;
  for (const auto& v : values) EXPECT_EQ(other.ReadString("S", "K" + std::to_string(i++), "def"), v);
  // Blanks around a value are trimmed on reading, as Windows does.
  ini.WriteString("S", "Blank", "  padded\t ");
  EXPECT_EQ(ini.ReadString("S", "Blank", ""), "padded");
  EXPECT_EQ(other.ReadString("S", "Blank", ""), "padded");
  // A line break ends the value.
  ini.WriteString("S", "Multi", "line1\r\nline2");
  EXPECT_EQ(other.ReadString("S", "Multi", ""), "line1");
  EXPECT_EQ(ReadAll(t.File("a.ini")).find("line2"), std::string::npos);
}

TEST(IniFile, ParsesSpacingLikeWindows) {
  TempDir t;
  WriteAll(t.File("a.ini"), "  [ Sec ]  \n  key  =  value with spaces  \nnoequals\n=novalue\n");
  TIniFile ini(t.File("a.ini"));
  EXPECT_EQ(ini.ReadString("Sec", "key", ""), "value with spaces");
  EXPECT_EQ(ini.ReadSection("sec"), Strings{"key"});
  EXPECT_EQ(ini.ReadSections(), Strings{"Sec"});
  ini.WriteString("Sec", "  ", "x");  // an empty key name is not written
  EXPECT_EQ(ini.ReadSection("Sec"), Strings{"key"});
}

TEST(IniFile, Integers) {
  TempDir t;
  WriteAll(t.File("a.ini"),
           "[N]\ndec=42\nneg=-17\nplus=+5\nhex1=$1F\nhex2=0x1F\nhex3=0X1f\nallf=$FFFFFFFF\nbig=2147483648\n"
           "min=-2147483648\nbad=12abc\nempty=\nspace= 12 \nfloat=1.5\nneghex=-$10\n");
  TIniFile ini(t.File("a.ini"));
  EXPECT_EQ(ini.ReadInteger("N", "dec", 0), 42);
  EXPECT_EQ(ini.ReadInteger("N", "neg", 0), -17);
  EXPECT_EQ(ini.ReadInteger("N", "plus", 0), 5);
  EXPECT_EQ(ini.ReadInteger("N", "hex1", 0), 31);
  EXPECT_EQ(ini.ReadInteger("N", "hex2", 0), 31);
  EXPECT_EQ(ini.ReadInteger("N", "hex3", 0), 31);
  EXPECT_EQ(ini.ReadInteger("N", "allf", 0), -1);
  EXPECT_EQ(ini.ReadInteger("N", "big", -9), -9);
  EXPECT_EQ(ini.ReadInteger("N", "min", 0), -2147483647 - 1);
  EXPECT_EQ(ini.ReadInteger("N", "bad", -9), -9);
  EXPECT_EQ(ini.ReadInteger("N", "empty", -9), -9);
  EXPECT_EQ(ini.ReadInteger("N", "space", -9), 12);
  EXPECT_EQ(ini.ReadInteger("N", "float", -9), -9);
  EXPECT_EQ(ini.ReadInteger("N", "neghex", 0), -16);
  EXPECT_EQ(ini.ReadInteger("N", "missing", 3), 3);
  ini.WriteInteger("N", "w", -123);
  EXPECT_EQ(ini.ReadString("N", "w", ""), "-123");
}

TEST(IniFile, BooleansAreOneAndZero) {
  TempDir t;
  TIniFile ini(t.File("a.ini"));
  ini.WriteBool("B", "on", true);
  ini.WriteBool("B", "off", false);
  EXPECT_EQ(ReadAll(t.File("a.ini")), "[B]\non=1\noff=0\n");
  EXPECT_TRUE(ini.ReadBool("B", "on", false));
  EXPECT_FALSE(ini.ReadBool("B", "off", true));
  ini.WriteString("B", "two", "2");
  ini.WriteString("B", "word", "true");  // not an integer: the default counts
  EXPECT_TRUE(ini.ReadBool("B", "two", false));
  EXPECT_FALSE(ini.ReadBool("B", "word", false));
  EXPECT_TRUE(ini.ReadBool("B", "word", true));
  EXPECT_TRUE(ini.ReadBool("B", "missing", true));
}

TEST(IniFile, FloatsIndependentOfLocale) {
  TempDir t;
  const std::string oldC = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // may not exist; the point is that nothing depends on it
  QLocale::setDefault(QLocale(QLocale::German));
  TIniFile ini(t.File("a.ini"));
  const double values[] = {0.5, -2.25, 1e-30, 1.7e38, 0.1, 1.0 / 3.0, 100000.0, 123456789012345.0, 0.0, -0.001};
  int i = 0;
  for (double v : values) ini.WriteFloat("F", "v" + std::to_string(i++), v);
  TIniFile other(t.File("a.ini"));
  i = 0;
  for (double v : values) EXPECT_EQ(other.ReadFloat("F", "v" + std::to_string(i++), -1), v);
  EXPECT_EQ(ini.ReadString("F", "v0", ""), "0.5");
  EXPECT_EQ(ini.ReadString("F", "v2", ""), "1E-30");
  EXPECT_EQ(ini.ReadString("F", "v3", ""), "1.7E38");
  EXPECT_EQ(ini.ReadString("F", "v6", ""), "100000");
  EXPECT_EQ(ini.ReadString("F", "v9", ""), "-0.001");
  ini.WriteString("F", "comma", "1,5");
  ini.WriteString("F", "bad", "1.5x");
  ini.WriteString("F", "exp", "2.5E3");
  EXPECT_EQ(ini.ReadFloat("F", "comma", 0), 1.5);
  EXPECT_EQ(ini.ReadFloat("F", "bad", 9), 9);
  EXPECT_EQ(ini.ReadFloat("F", "exp", 0), 2500);
  EXPECT_EQ(ini.ReadFloat("F", "missing", 4.5), 4.5);
  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_ALL, oldC.c_str());
}

TEST(IniFile, OrderCommentsAndBlankLinesPreserved) {
  TempDir t;
  const std::string original =
      "; settings\n\n[First]\n; about a\na=1\nb=2\n\n; about Second\n[Second]\nx=9\n";
  WriteAll(t.File("a.ini"), original);
  TIniFile ini(t.File("a.ini"));
  ini.WriteString("First", "c", "3");    // appended after the last key
  ini.WriteString("First", "a", "one");  // changed in place
  ini.WriteString("Third", "t", "x");    // new section at the end
  EXPECT_EQ(ReadAll(t.File("a.ini")),
            "; settings\n\n[First]\n; about a\na=one\nb=2\nc=3\n\n; about Second\n[Second]\nx=9\n\n[Third]\nt=x\n");
  EXPECT_EQ(ini.ReadSections(), (Strings{"First", "Second", "Third"}));
  EXPECT_EQ(ini.ReadSection("first"), (Strings{"a", "b", "c"}));
  EXPECT_EQ(ini.ReadSectionValues("FIRST"), (Strings{"a=one", "b=2", "c=3"}));
}

TEST(IniFile, NewKeyInSectionWithOnlyComments) {
  TempDir t;
  WriteAll(t.File("a.ini"), "[A]\n; comment\n\n[B]\n");
  TIniFile ini(t.File("a.ini"));
  ini.WriteString("A", "k", "v");
  ini.WriteString("B", "k", "v");
  EXPECT_EQ(ReadAll(t.File("a.ini")), "[A]\n; comment\nk=v\n\n[B]\nk=v\n");
}

TEST(IniFile, CrLfAndBomKept) {
  TempDir t;
  WriteAll(t.File("a.ini"), "\xEF\xBB\xBF[S]\r\nk=v\r\n");
  TIniFile ini(t.File("a.ini"));
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
  ini.WriteString("S", "n", "w");
  EXPECT_EQ(ReadAll(t.File("a.ini")), "\xEF\xBB\xBF[S]\r\nk=v\r\nn=w\r\n");
}

// The first line's break decides only the new lines: each read line keeps its own, so that a value ending
// in carriage returns does not lose one to each write of another key.
TEST(IniFile, MixedLineBreaksKeptByEachLine) {
  TempDir t;
  const std::string file = "; x\n[Main]\r\nRatio=0.5\r\r\r\nFlag=1\r\n[Other]\nk=v";
  WriteAll(t.File("a.ini"), file);
  {
    TIniFile ini(t.File("a.ini"));
    EXPECT_EQ(ini.ReadString("Main", "Ratio", ""), "0.5\r\r");
    ini.WriteString("Main", "Flag", "0");
    ini.WriteString("Main", "Flag", "1");
  }
  EXPECT_EQ(ReadAll(t.File("a.ini")), file + "\n");
  TIniFile again(t.File("a.ini"));
  EXPECT_EQ(again.ReadString("Main", "Ratio", ""), "0.5\r\r");
  again.WriteString("Other", "n", "w");
  EXPECT_EQ(ReadAll(t.File("a.ini")), file + "\nn=w\n");
}

TEST(IniFile, SectionAndValueExistence) {
  TempDir t;
  WriteAll(t.File("a.ini"), "[Empty]\n[Full]\nk=\n");
  TIniFile ini(t.File("a.ini"));
  EXPECT_FALSE(ini.SectionExists("Empty"));  // no keys: as the original library answers
  EXPECT_TRUE(ini.SectionExists("full"));
  EXPECT_FALSE(ini.SectionExists("none"));
  EXPECT_TRUE(ini.ValueExists("Full", "K"));  // exists even with an empty value
  EXPECT_FALSE(ini.ValueExists("Full", "x"));
  EXPECT_EQ(ini.ReadString("Full", "k", "def"), "");
  EXPECT_EQ(ini.ReadSections(), (Strings{"Empty", "Full"}));
}

TEST(IniFile, EraseSectionAndDeleteKey) {
  TempDir t;
  WriteAll(t.File("a.ini"), "[A]\nx=1\ny=2\n\n[B]\nz=3\n[a]\nw=4\n");
  TIniFile ini(t.File("a.ini"));
  ini.DeleteKey("A", "X");
  EXPECT_EQ(ReadAll(t.File("a.ini")), "[A]\ny=2\n\n[B]\nz=3\n[a]\nw=4\n");
  ini.DeleteKey("A", "nothing");
  ini.DeleteKey("Nothing", "y");
  ini.EraseSection("a");  // both sections named so
  EXPECT_EQ(ReadAll(t.File("a.ini")), "[B]\nz=3\n");
  EXPECT_EQ(ini.ReadSections(), Strings{"B"});
  ini.EraseSection("B");
  EXPECT_EQ(ReadAll(t.File("a.ini")), "");
  // WriteIniList pattern: erase and write again.
  ini.WriteString("List", "Item 1", "a");
  ini.EraseSection("List");
  ini.WriteString("List", "Item 1", "b");
  EXPECT_EQ(ini.ReadSectionValues("List"), Strings{"Item 1=b"});
}

TEST(IniFile, DuplicateKeysFirstWins) {
  TempDir t;
  WriteAll(t.File("a.ini"), "[S]\nk=first\nK=second\n");
  TIniFile ini(t.File("a.ini"));
  EXPECT_EQ(ini.ReadString("S", "k", ""), "first");
  EXPECT_EQ(ini.ReadSection("S"), Strings{"k"});
  ini.DeleteKey("S", "k");
  EXPECT_FALSE(ini.ValueExists("S", "k"));
}

TEST(IniFile, TwoObjectsSeeEachOthersWrites) {
  TempDir t;
  TIniFile a(t.File("a.ini"));
  TIniFile b(t.File("a.ini"));
  EXPECT_EQ(b.ReadString("S", "k", "none"), "none");
  for (int i = 0; i < 20; ++i) {  // quick same-size writes: no time stamp granularity can hide them
    a.WriteInteger("S", "k", i % 10);
    EXPECT_EQ(b.ReadInteger("S", "k", -1), i % 10);
  }
  b.WriteString("S", "fromB", "yes");
  EXPECT_EQ(a.ReadString("S", "fromB", ""), "yes");
  a.WriteString("S", "fromA", "too");  // a must not lose b's key
  EXPECT_EQ(b.ReadSection("S"), (Strings{"k", "fromB", "fromA"}));
}

TEST(IniFile, ExternalChangeIsReloaded) {
  TempDir t;
  WriteAll(t.File("a.ini"), "[S]\nk=1\n");
  TIniFile ini(t.File("a.ini"));
  EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
  WriteAll(t.File("a.ini"), "[S]\nk=22\n");  // a different size
  EXPECT_EQ(ini.ReadString("S", "k", ""), "22");
  fs::remove(t.File("a.ini"));
  EXPECT_EQ(ini.ReadString("S", "k", "gone"), "gone");
}

TEST(IniFile, BeginEndUpdateDefersTheWrite) {
  TempDir t;
  TIniFile ini(t.File("a.ini"));
  ini.WriteString("S", "before", "1");
  ini.BeginUpdate();
  ini.BeginUpdate();
  for (int i = 0; i < 100; ++i) ini.WriteInteger("Bulk", "K" + std::to_string(i), i);
  ini.EraseSection("S");
  EXPECT_EQ(ReadAll(t.File("a.ini")), "[S]\nbefore=1\n");  // nothing written yet
  EXPECT_EQ(ini.ReadInteger("Bulk", "K42", -1), 42);         // but readable
  EXPECT_TRUE(ini.Modified());
  ini.EndUpdate();
  EXPECT_EQ(ReadAll(t.File("a.ini")), "[S]\nbefore=1\n");  // still nested
  ini.EndUpdate();
  const std::string text = ReadAll(t.File("a.ini"));
  EXPECT_EQ(text.find("[S]"), std::string::npos);
  EXPECT_NE(text.find("K99=99"), std::string::npos);
  EXPECT_FALSE(ini.Modified());
  ini.EndUpdate();  // unbalanced: ignored
}

TEST(IniFile, DestructorWritesAnUnfinishedUpdate) {
  TempDir t;
  {
    TIniFile ini(t.File("a.ini"));
    ini.BeginUpdate();
    ini.WriteString("S", "k", "v");
  }
  EXPECT_EQ(ReadAll(t.File("a.ini")), "[S]\nk=v\n");
}

TEST(IniFile, ReadOnlyIgnoresWrites) {
  TempDir t;
  WriteAll(t.File("a.ini"), "[S]\nk=v\n");
  TIniFile ini(t.File("a.ini"), true);
  EXPECT_TRUE(ini.ReadOnly());
  ini.WriteString("S", "k", "changed");
  ini.WriteString("S", "new", "x");
  ini.EraseSection("S");
  ini.DeleteKey("S", "k");
  ini.UpdateFile();
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
  EXPECT_FALSE(ini.ValueExists("S", "new"));
  EXPECT_EQ(ReadAll(t.File("a.ini")), "[S]\nk=v\n");
  ini.SetReadOnly(false);
  ini.WriteString("S", "k", "w");
  EXPECT_EQ(ReadAll(t.File("a.ini")), "[S]\nk=w\n");
}

TEST(IniFile, AtomicWriteKeepsPermissionsAndLeavesNoTemporaryFiles) {
  TempDir t;
  WriteAll(t.File("a.ini"), "[S]\nk=v\n");
  ::chmod(t.File("a.ini").c_str(), 0640);
  TIniFile ini(t.File("a.ini"));
  ini.WriteString("S", "k", "w");
  struct stat st;
  ASSERT_EQ(::stat(t.File("a.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int files = 0;
  for (const auto& e : fs::directory_iterator(t.path())) ++files, (void)e;
  EXPECT_EQ(files, 1);
}

TEST(IniFile, WritesThroughASymbolicLink) {
  TempDir t;
  WriteAll(t.File("real.ini"), "[S]\nk=v\n");
  fs::create_symlink(t.File("real.ini"), t.File("link.ini"));
  TIniFile ini(t.File("link.ini"));
  // Read first and written twice: neither what the reading nor what the first write learnt makes the
  // second take the link for the file.
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
  ini.WriteString("S", "k", "w");
  ini.WriteString("S", "k", "x");
  EXPECT_TRUE(fs::is_symlink(t.File("link.ini")));
  EXPECT_EQ(ReadAll(t.File("real.ini")), "[S]\nk=x\n");
}

// Each call of the replacement that can fail: a folder that refuses new files, a full disk (at once
// and part-way through the text), a failed flush, a refused rename.
TEST(IniFile, FailedWriteThrowsKeepsValuesAndLeavesTheFileAsItWas) {
  struct TCase {
    const char* name;
    TWriteFault fault;
  };
  const TCase cases[] = {
      {"folder refuses new files", {EACCES, fcCreate, "", 1, -1}},
      {"disk full", {ENOSPC, fcEveryCall, "", 1, 0}},
      {"disk full part-way", {ENOSPC, fcEveryCall, "", 1, 3}},
      {"flush fails", {EIO, fcFlush, "", 1, -1}},
      {"rename refused", {EACCES, fcRename, "", 1, -1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    fs::create_directories(t.File("ro"));
    WriteAll(t.File("ro/a.ini"), "[S]\nk=old\n");
    TIniFile ini(t.File("ro/a.ini"));
    TWriteFault fault = c.fault;
    fault.pathPart = t.File("ro");
    ArmWriteFault(fault);
    EXPECT_THROW(ini.WriteString("S", "k", "new"), std::runtime_error);
    EXPECT_GT(WriteFaultCalls(), 0);
    DisarmWriteFault();
    EXPECT_EQ(ini.ReadString("S", "k", ""), "new");
    EXPECT_EQ(ReadAll(t.File("ro/a.ini")), "[S]\nk=old\n");
    int files = 0;
    for (const auto& e : fs::directory_iterator(t.File("ro"))) ++files, (void)e;
    EXPECT_EQ(files, 1) << "no temporary file is left";
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(t.File("ro/a.ini")), "[S]\nk=new\n");
  }
}

TEST(IniFile, UnreadableFileIsNotReplaced) {
  TempDir t;
  fs::create_directories(t.File("dir.ini"));  // a folder where the file should be: cannot be read as a file
  TIniFile ini(t.File("dir.ini"));
  EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
  EXPECT_THROW(ini.WriteString("S", "k", "v"), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(t.File("dir.ini")));
}

// A settings file with a check interval, read once, then changed outside the program; the clock is moved
// by hand.
struct TIntervalFile {
  struct TTicks : IClock {
    TDateTime Now() override { return 0; }
    std::uint64_t TickMs() override { return ms; }
    std::uint64_t ms = 10000;
  } ticks;
  TempDir t;
  std::unique_ptr<TIniFile> ini, other;
  TIntervalFile() {
    SetClock(&ticks);
    WriteAll(t.File("a.ini"), "[S]\nk=1\n");
    ini = std::make_unique<TIniFile>(t.File("a.ini"));
    ini->SetChangeCheckInterval(1000);
    other = std::make_unique<TIniFile>(t.File("a.ini"));
    EXPECT_EQ(ini->ReadString("S", "k", ""), "1");
    WriteAll(t.File("a.ini"), "[S]\nk=22\n");
  }
  ~TIntervalFile() { SetClock(nullptr); }
};

TEST(IniFile, ACheckIntervalLooksForOutsideChangesOncePerInterval) {
  TIntervalFile f;
  TIniFile& ini = *f.ini;
  EXPECT_EQ(ini.ReadString("S", "k", ""), "1") << "within the interval the file is not looked at";
  f.ticks.ms += 1000;
  EXPECT_EQ(ini.ReadString("S", "k", ""), "22");
  // A write of another object of this process is seen at once.
  f.other->WriteString("S", "k", "333");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "333");
}

// Values only this process writes are read without a look at the file, however long since the last one;
// a write of this process is still seen at once, and the next ordinary read after the interval looks.
TEST(IniFile, OwnValuesAreReadWithoutALookForOutsideChanges) {
  TIntervalFile f;
  TIniFile& ini = *f.ini;
  f.ticks.ms += 5000;
  {
    const TIniFile::TOwnValuesScope own(ini);
    StatCalls().Arm("a.ini");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
    StatCalls().Disarm();
    EXPECT_EQ(StatCalls().count + StatCalls().handleCount, 0);
    f.other->WriteString("S", "j", "5");
    EXPECT_EQ(ini.ReadString("S", "j", ""), "5");
  }
  f.ticks.ms += 5000;
  EXPECT_EQ(ini.ReadString("S", "k", ""), "22");
}

// A write gives the file its time itself: the next look for outside changes finds the file as written,
// without reading it again, while a change from outside, even of the same size, is still found.
TEST(IniFile, TheNextLookAfterAWriteFindsTheFileAsWrittenWithoutReadingIt) {
  TIntervalFile f;
  TIniFile& ini = *f.ini;
  f.ticks.ms += 1000;
  ini.WriteString("S", "k", "333");
  for (int look = 0; look < 2; ++look) {
    f.ticks.ms += 1000;
    StatCalls().Arm("a.ini");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "333");
    StatCalls().Disarm();
    EXPECT_EQ(StatCalls().count, 1) << "the look, look " << look;
    EXPECT_EQ(StatCalls().handleCount, 0) << "no reading, look " << look;
  }
  WriteAll(f.t.File("a.ini"), "[S]\nk=444\n");
  f.ticks.ms += 1000;
  EXPECT_EQ(ini.ReadString("S", "k", ""), "444");
}

// The permissions seen as the file was read, or given at the last write, serve the next write: it asks
// for nothing more about the file. A file this process puts under the name is looked at again, even
// within a check interval.
TEST(IniFile, AWriteKeepsThePermissionsItKnowsWithoutALook) {
  TempDir t;
  WriteAll(t.File("a.ini"), "[S]\nk=v\n");
  ::chmod(t.File("a.ini").c_str(), 0640);
  TIniFile ini(t.File("a.ini"));
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
  StatCalls().Arm("a.ini");
  ini.WriteString("S", "k", "w");
  ini.WriteString("S", "k", "x");
  StatCalls().Disarm();
  // Each write: the look for outside changes; the reading found no link and the new file's stamp is known.
  EXPECT_EQ(StatCalls().count, 2) << "by path: two writes";
  EXPECT_EQ(StatCalls().handleCount, 0);
  const auto mode = [&] {
    struct stat st;
    return ::stat(t.File("a.ini").c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  EXPECT_EQ(mode(), 0640u);
  EXPECT_EQ(ReadAll(t.File("a.ini")), "[S]\nk=x\n");


  // Within a check interval the file is not read again before the write.
  TIntervalFile f;
  ::chmod(f.t.File("a.ini").c_str(), 0644);
  WriteAll(f.t.File("b.ini"), "[S]\nk=v\n");
  ::chmod(f.t.File("b.ini").c_str(), 0600);
  ASSERT_EQ(FileRename(f.t.File("b.ini"), f.t.File("a.ini")), 0);
  f.ini->WriteString("S", "j", "y");
  struct stat st;
  ASSERT_EQ(::stat(f.t.File("a.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}
