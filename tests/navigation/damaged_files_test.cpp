// A damaged task list text is imported without a crash or a hang: the file stays as it was, every task
// stays readable, and the list's priority queue holds each task once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "collection/history_backup.h"
#include "components/component_data.h"
#include "element_window/element_templates.h"
#include "foundation/mail.h"
#include "foundation/open_external.h"
#include "registries/media_members.h"
#include "statistics/use_pages.h"
#include "support/fake_mail_program.h"
#include "exchange/element_text_import.h"
#include "exchange/html_export.h"
#include "navigation/web_search.h"
#include "registries/replace_filter.h"
#include "support/file_mutations.h"
#include "tasklist_fixture.h"

namespace {

// The loop only ever adds to the list, so each damaged text is imported into whatever the earlier
// ones left behind. The checks below therefore ask for things that hold at any list length, not
// for a fixed number of tasks.
TEST_F(TasklistTest, DamagedTextImports) {
  Task("Write the report", 100, 2);
  Task("Call <Bob>", 30, 1);
  // The text mixes what the importer must tell apart: CRLF and bare LF ends, an empty line, a line
  // with no numbers, a description that comes twice and also stands in the list already, and
  // numbers such as 1e308 and nan. Damage to any of it then starts from an unusual but readable
  // line.
  const std::string good =
      "        50.000      100.0       2.00    Write the report\r\n"
      "        30.000       30.0       1.00    Call <Bob>\r\n\r\n  Buy milk\r\n"
      "           7.0        1.5    0.25    Call <Bob>\n   1e308 -1e308 nan Overflowing numbers\r\n";
  const std::string path = dir.File("tasks.txt");
  ForEachDamagedFile({good}, 200, 5351, [&](const std::string& bytes, int) {
    // The stream is a temporary, closed at the end of this statement, so all bytes are on disk
    // before ImportText opens the file. Truncating matters because the path is reused: a shorter
    // text would otherwise keep the tail of the one before it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    std::int32_t lines = 0, added = 0;
    List().ImportText(path, lines, added);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << "the import changed its file";
    const std::int32_t count = List().TaskCount();
    // Task numbers start at 1. The values read are not compared with anything, since a damaged
    // number may come out as any value; the reads only have to return.
    for (std::int32_t k = 1; k <= count; ++k) {
      TTaskData r;
      List().ReadTask(k, r);
      List().ReadDescription(k);
    }
    // insert reports false in its second member for a value already in the set. A queue of 4, 7, 4
    // would fail at its third place.
    std::set<std::int32_t> seen;
    for (std::int32_t i = 1; i <= List().PriorityQueue().Count(); ++i)
      EXPECT_TRUE(seen.insert(List().PriorityQueue().Get(i)).second) << "task listed twice";
    // Damaged lines may raise messages; they are dropped so they do not pile up over the rounds.
    sink.Clear();
  });
}

// A text file from elsewhere that states far more than it stores (a hole, then a few lines) is refused by
// what it stores, before its stated bytes are read: one message naming the sparse file, nothing added or
// written, the file as it was.
TEST_F(TasklistTest, FilesStatingFarMoreThanTheyStoreAreRefusedUnread) {
  Task("Write the report", 100, 2);
  // Writes the text far behind the start of a new file, leaving a hole that reads as zero bytes
  // but takes up almost no disk space. The ASSERT macros return from the function they stand in,
  // so this lambda must return void, and a failure ends only the lambda.
  const auto sparse = [](const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // The offset 64 << 20 is 67,108,864 bytes. The 11 bytes of the task list text below thus give
    // a file that states 67,108,875 bytes while storing only the block or so its text needs.
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 64 << 20), ssize_t(text.size()));
    ::close(fd);
  };
  // One kind of file to refuse: where it lies, the text behind its hole, and the call that reads
  // it together with the checks only that call needs. The checks common to all kinds stand in the
  // loop below.
  struct TCase {
    const char* name;
    std::string file;
    std::string text;
    std::function<void()> run;
  };
  const std::string html = dir.File("html");
  // Building the table reads nothing: the lambdas run later, once the loop has made their file.
  // They hold references to html and the fixture, so both must outlive the table. Each text begins
  // with a newline, which ends the run of zero bytes and lets its first real line start afresh.
  const std::vector<TCase> cases = {
      {"HTML export template", dir.File("t.htm"), "\n<html>#content#\n#pages#\n</html>\n",
       [&] {
         THTMLExportSettings settings;
         settings.UseTemplate = true;
         settings.Template = dir.File("t.htm");
         EXPECT_EQ(RunHTMLExport(db, 1, settings, html), -1);
         EXPECT_FALSE(std::filesystem::exists(html));
       }},
      {"export filter", dir.File("x.flt"), "\n[Include]\nabc\n", [&] { EXPECT_FALSE(LoadReplaceFilter(dir.File("x.flt"))); }},
      {"repetition history backup", dir.File("backup.txt"), "\nRepetition history backup\r\nCollection=x\r\n\r\n",
       [&] {
         THistoryImportCounts counts;
         EXPECT_FALSE(ImportHistoryBackup(db, dir.File("backup.txt"), counts));
       }},
      {"task list text", dir.File("tasks.txt"), "\nTask 10 1\n",
       [&] {
         std::int32_t lines = 0, added = 0;
         List().ImportText(dir.File("tasks.txt"), lines, added);
         EXPECT_EQ(added, 0);
         // The one task is the one made at the top of the test.
         EXPECT_EQ(List().TaskCount(), 1);
       }},
      {"web search tools", SearchToolsFile(), "\n&A, https://a.org/%TheText%\n", [&] { EXPECT_TRUE(LoadSearchTools().empty()); }},
      {"learning backup", dir.File("learning.txt"), "\nBegin Element #1\nTitle=x\nEnd Element #1\n",
       [&] { ImportCollectionText(imLearning, dir.File("learning.txt")); }},
      {"element text", dir.File("elements.txt"), "\nBegin Element #1\nTitle=x\nEnd Element #1\n",
       [&] { ImportCollectionText(imElementText, dir.File("elements.txt")); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Some files, such as the search tools file, lie where the program looks for them, and open
    // does not create a missing folder.
    std::filesystem::create_directories(std::filesystem::path(c.file).parent_path());
    sparse(c.file, c.text);
    // Taken after the file is made and before it is read, so any difference found later comes from
    // the call under test.
    struct stat before {};
    ASSERT_EQ(::stat(c.file.c_str(), &before), 0);
    const std::int32_t elements = db.ElementCount();
    // The count of messages below is for this case alone.
    sink.Clear();
    c.run();
    EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    // EXPECT lets the test go on after a failure, so an empty list must be ruled out before its
    // first message is taken.
    if (!sink.Texts().empty())
      EXPECT_NE(sink.Texts()[0].find("The file states"), std::string::npos) << sink.Texts()[0];
    EXPECT_EQ(db.ElementCount(), elements);
    struct stat after {};
    ASSERT_EQ(::stat(c.file.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    // Writing into the hole would leave the size alone but raise the number of blocks; a rewrite
    // in place would show in the time of change.
    EXPECT_EQ(after.st_blocks, before.st_blocks);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    std::filesystem::remove(c.file);
  }
}

// The collection's old settings file, a day statistic, a program member, a template and a mail attachment
// that state far more than they store cost only what they store: each is refused with one message (the
// statistic is read as far as its data goes, without one), nothing is written, the file stays as it was.
TEST_F(TasklistTest, SparseSettingsStatisticsProgramsTemplatesAndAttachmentsAreNotReadByTheirSize) {
  namespace fs = std::filesystem;
  const auto sparse = [](const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 64 << 20), ssize_t(text.size()));
    ::close(fd);
  };
  const std::string base = db.BasePath;
  FakeMailProgram mail(dir.File("mail"));
  mail.Remove();
  // The program starter is global. Its replacement writes to the local vector started, so the old
  // one must be back before this test returns.
  auto savedStarter = ProgramStarter;
  std::vector<std::string> started;
  ProgramStarter = [&](const std::string& program, const std::vector<std::string>&) {
    started.push_back(program);
    return true;
  };
  // A program member whose file then states far more than it stores.
  std::ofstream(dir.File("tool.desktop")) << "#!/bin/sh\necho hi\n";
  ASSERT_TRUE(db.BinaryRegistry);
  const bool silent = SilentRegistryChanges;
  // The flag is global too, and is set only around this import.
  SilentRegistryChanges = true;
  // The member is imported from a small ordinary file, because the import has to succeed. Only
  // afterwards does the loop put a sparse file in the place of the member's own file.
  const std::int32_t program = ImportFileAsMember(*db.BinaryRegistry, dir.File("tool.desktop"), "tool", false, true, 0);
  SilentRegistryChanges = silent;
  ASSERT_NE(program, 0) << ::testing::PrintToString(sink.Texts());
  std::string programFile;
  int status = -1;
  std::int32_t member = program;
  db.BinaryRegistry->GetMemberFile(member, 0, programFile, false, status);
  ASSERT_EQ(status, sfFound);
  // As in the test above, with the number of messages expected, because the day statistic gives
  // none.
  struct TCase {
    const char* name;
    std::string file;
    std::string text;
    std::size_t messages;
    std::function<void()> run;
  };
  // The statistic's text is given with its length, 4, since a plain C string would end at the
  // first zero byte. Its file states 67,108,868 bytes.
  const std::vector<TCase> cases = {
      {"old settings file", base + "/ks.ini", "\n[Learning]\nLeech mode=2\n", 1,
       [&] {
         // With the current settings file gone, the old one is the candidate to be taken over.
         fs::remove(base + "/collection.ini");
         db.LoadSettings();
         // symlink_status looks at the name itself, so even a link that leads nowhere would count
         // as a file written here.
         EXPECT_FALSE(fs::exists(fs::symlink_status(base + "/collection.ini"))) << "taken over";
       }},
      {"day statistic", base + "/stats/fi.dat", std::string("\x01\x00\x00\x00", 4), 0,
       [&] { EXPECT_EQ(ReadDaySeries(db, "fi").size(), 0u); }},
      {"program member", programFile, "#!/bin/sh\n", 1,
       [&] {
         std::int32_t p = program;
         RunProgram(*db.BinaryRegistry, p);
         // The refusal has to come before the starter is called, not after a failed start.
         EXPECT_TRUE(started.empty());
       }},
      {"template file", dir.File("x.tpl"), "\nComponentNo=0\n", 1,
       [&] {
         TComponentData data(&db);
         EXPECT_FALSE(ReadTemplateFile(data, dir.File("x.tpl"), 1));
       }},
      {"mail attachment", dir.File("sound.mp3"), "ID3", 1,
       [&] {
         const std::vector<std::string> files{dir.File("sound.mp3")};
         EXPECT_FALSE(SendFiles("A", "a@b.c", "Subject", &files, "Body"));
         for (const auto& entry : fs::directory_iterator(dir.File("mail")))
           EXPECT_NE(entry.path().extension(), ".eml") << "a message was written";
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(fs::path(c.file).parent_path());
    sparse(c.file, c.text);
    struct stat before {};
    ASSERT_EQ(::stat(c.file.c_str(), &before), 0);
    sink.Clear();
    c.run();
    EXPECT_EQ(sink.Texts().size(), c.messages) << ::testing::PrintToString(sink.Texts());
    // Without this condition the statistic, which is expected to be silent, would be searched for
    // a message it does not have.
    if (c.messages > 0 && !sink.Texts().empty()) {
      EXPECT_NE(sink.Texts()[0].find("The file states"), std::string::npos) << sink.Texts()[0];
    }
    struct stat after {};
    ASSERT_EQ(::stat(c.file.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_blocks, before.st_blocks);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Each case starts without the sparse file of the one before.
    fs::remove(c.file);
  }
  ProgramStarter = savedStarter;
}

// An old settings file that is a link is not followed: the file it names elsewhere is neither read into
// the collection's settings nor changed.
TEST_F(TasklistTest, AnOldSettingsFileThatIsALinkIsNotTakenOver) {
  namespace fs = std::filesystem;
  const std::string base = db.BasePath, outside = dir.File("outside.txt");
  const std::string secret = "[Learning]\nSecret=abc123\n";
  std::ofstream(outside, std::ios::binary) << secret;
  // As long as this file stands there is no reason to look at the old one, and the test would
  // prove nothing.
  fs::remove(base + "/collection.ini");
  fs::create_symlink(outside, base + "/ks.ini");
  sink.Clear();
  db.LoadSettings();
  EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_FALSE(fs::exists(fs::symlink_status(base + "/collection.ini")));
  // is_symlink does not follow the link, so this also fails if the link was replaced by an
  // ordinary file with the same contents.
  EXPECT_TRUE(fs::is_symlink(base + "/ks.ini"));
  std::ifstream in(outside, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), secret);
}

}  // namespace
