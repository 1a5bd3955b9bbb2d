// The opening service: the shell verbs never run anything without a Yes, "Edit" never runs
// anything at all, and names from outside stay plain names inside their folder.
#include "foundation/open_external.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/shell_services.h"
#include "support/recording_system_ui.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

// Puts a recording desktop and a recording program starter in place of the real ones, so each test
// can see what would have been opened or run while nothing is. Documents end up in ui.opened and
// programs in started, with their parameters in arguments.
class OpenExternalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSystemUi(&ui);
    previousStarter = ProgramStarter;
    // The starter captures this fixture, so TearDown has to put the previous one back before the
    // fixture is gone. Returning true reports a successful start.
    ProgramStarter = [this](const std::string& program, const std::vector<std::string>& args) {
      started.push_back(program);
      arguments = args;
      return true;
    };
    document = Write("notes.txt", "plain", false);
    program = Write("tool", "#!/bin/sh\nexit 0\n", true);
  }
  void TearDown() override {
    ProgramStarter = previousStarter;
    SetSystemUi(nullptr);
  }
  std::string Write(const std::string& name, const std::string& text, bool executable) {
    const std::string path = dir.File(name);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // permissions change. The execute bit is added to the ones already there.
    std::ofstream(path) << text;
    if (executable)
      std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    return path;
  }

  TempDir dir;
  ScriptedSink sink;
  TRecordingSystemUi ui;
  std::vector<std::string> started, arguments;
  decltype(ProgramStarter) previousStarter;
  std::string document, program;
};

TEST_F(OpenExternalTest, ShellVerbs) {
  struct Case {
    const char* verb;
    std::string file;
    int answer;  // mrNone: nothing scripted (the question's default, No)
    int code;    // > 32 success
    bool opened, started, asks;
    const char* error;  // the message shown, "" for none
  };
  // Never written, so the rows that use it expect code 2.
  const std::string missing = dir.File("gone.txt");
  const std::vector<Case> cases = {
      {"Open", document, mrNone, 33, true, false, false, ""},
      {"Edit", document, mrNone, 33, true, false, false, ""},
      {"", document, mrNone, 33, true, false, false, ""},
      {"Edit", program, mrYes, 5, false, false, false, "Access denied: "},
      {"Open", program, mrNone, 0, false, false, true, ""},
      {"Open", program, mrYes, 33, false, true, true, ""},
      {"", program, mrYes, 33, false, true, true, ""},
      {"Open", missing, mrNone, 2, false, false, false, "File not found: "},
      {"Edit", missing, mrNone, 2, false, false, false, "File not found: "},
  };
  for (const Case& c : cases) {
    sink.Clear();
    // The row that edits the program scripts a Yes but expects no question. Left in the queue,
    // that Yes would answer the next row, which counts on the default No.
    sink.answers.clear();
    ui.opened.clear();
    started.clear();
    if (c.answer != mrNone) sink.Answer(c.answer);
    const int code = ShellExecuteFile(c.file, "", "", c.verb, 9);
    const std::string what = std::string(c.verb) + " " + c.file;
    EXPECT_EQ(code, c.code) << what;
    EXPECT_EQ(!ui.opened.empty(), c.opened) << what;
    EXPECT_EQ(!started.empty(), c.started) << what;
    EXPECT_EQ(sink.Texts(TMsgDlgKind::QuestionDefaultNo).size(), c.asks ? 1u : 0u) << what;
    const std::vector<std::string> errors = sink.Texts(TMsgDlgKind::Error);
    if (*c.error) {
      // ASSERT leaves the test here, because the next line reads the first element.
      ASSERT_EQ(errors.size(), 1u) << what;
      EXPECT_EQ(errors[0], c.error + c.file) << what;
    } else {
      EXPECT_TRUE(errors.empty()) << what;
    }
  }
}

TEST_F(OpenExternalTest, ParametersBecomeAnArgumentListNeverAShellLine) {
  sink.Answer(mrYes);
  // Quotes join words into one argument, and ";rm" arrives as ordinary text because no shell
  // parses the line.
  EXPECT_GT(ShellExecuteFile(program, "one \"two words\" ;rm -rf x", "", "Open", 9), 32);
  EXPECT_EQ(arguments, (std::vector<std::string>{"one", "two words", ";rm", "-rf", "x"}));
  // Three quotes stand for one literal quote.
  sink.Answer(mrYes);
  // The text is """quoted""", a tab and then tab: the tab separates arguments just as a space
  // does. Each run asks again, hence the second Yes above.
  EXPECT_GT(ShellExecuteFile(program, "\"\"\"quoted\"\"\"\ttab", "", "Open", 9), 32);
  EXPECT_EQ(arguments, (std::vector<std::string>{"\"quoted\"", "tab"}));
}

TEST_F(OpenExternalTest, FinishedReportsOpenInTheDesktopsProgram) {
  ShellServices().OpenFileWithShell(document);
  EXPECT_EQ(ui.opened, std::vector<std::string>{document});
  // No answer is scripted, so a question here would get its default No.
  ShellServices().OpenFileWithShell(program);  // a program is never run unasked
  EXPECT_TRUE(started.empty());
}

TEST(OpenPolicyTest, PlainFileNamesInsideAFolder) {
  struct Case {
    const char* name;
    bool accepted;
  } cases[] = {
      {"help.htm", true},   {"HELP.HTM", true},       {"help.html", false}, {"../help.htm", false},
      {"a/help.htm", false}, {"a\\help.htm", false},  {"", false},          {"..", false},
      {"help.exe", false},   {"/etc/passwd", false},
  };
  for (const Case& c : cases) {
    // An empty path means the name was refused. The extension is compared without regard to case
    // and as a whole, so "help.html" fails against ".htm". A backslash is refused like a slash.
    const std::string path = PlainFileInFolder("/prog/bin", c.name, {".htm"});
    EXPECT_EQ(!path.empty(), c.accepted) << c.name;
    // An accepted name is joined to the folder as it was given, so "HELP.HTM" keeps its capitals.
    if (c.accepted) { EXPECT_EQ(path, std::string("/prog/bin/") + c.name); }
  }
}

}  // namespace
