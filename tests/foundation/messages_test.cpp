/*
 * Drives the message functions with a scripted sink in place of real boxes, so each test queues
 * the answers first and then reads back what was shown or prompted. A progress box set as the
 * target takes plain messages away from the sink, but not questions. Fatal errors run further:
 * Abort writes a termination record to the settings file and halts through the shell, and a later
 * read returns the record and clears it. Sink, shell, target and collection services are global,
 * so the helpers here register themselves and unregister when they go out of scope.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/collection_services.h"
#include "foundation/messages.h"
#include "foundation/shell_services.h"
#include "platform/ini.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

class RecordingTarget : public IMessageTarget {
public:
  void LogMessage(const std::string& text, bool isError) override { log.push_back({text, isError}); }
  std::vector<std::pair<std::string, bool>> log;
};

// Leaving the scope sets the target to null and does not restore an earlier one, so these scopes
// must not be nested.
struct TargetScope {
  explicit TargetScope(IMessageTarget* t) { ActiveProgressBox = t; }
  ~TargetScope() { ActiveProgressBox = nullptr; }
};

// Stands in for the program's shell while it lives. Halting only sets a flag, so a test can go on
// after Abort and look at the record that was written.
class TestShell : public IShellServices {
public:
  explicit TestShell(std::string settings) : settings_(std::move(settings)) { SetShellServices(this); }
  ~TestShell() override { SetShellServices(nullptr); }
  void HaltProgram() override { halted = true; }
  std::string MainSettingsFileName() override { return settings_; }
  std::string OpenCollectionBasePath() override { return collection; }
  bool MainSettingsReadOnly() override { return readOnly; }
  void RepaintSplash() override { ++repaints; }
  bool halted = false;
  bool readOnly = false;
  int repaints = 0;
  std::string collection;

private:
  std::string settings_;
};

}  // namespace

TEST(MessageLayer, RoutesToProgressBoxWhileItIsTheTarget) {
  ScriptedSink sink;
  RecordingTarget target;
  {
    TargetScope scope(&target);
    ShowError("plain error");
    ShowInformation("plain info");
    ShowErrorWithLink("linked", "http://x");
    // With a target set, a fatal error is only logged: no box asks for Continue or Abort, and
    // nothing halts.
    FatalError("fatal", nullptr);
    ShowInfoAt(1, 2, "at");  // never logged
    EXPECT_EQ(AskYesNo("question?"), mrYes);  // questions always show a box
  }
  ASSERT_EQ(target.log.size(), 4u);
  // The flag depends on the function called: a plain ShowError is logged with false, the linked
  // and the fatal error with true.
  EXPECT_EQ(target.log[0], std::make_pair(std::string("plain error"), false));
  EXPECT_EQ(target.log[1], std::make_pair(std::string("plain info"), false));
  EXPECT_EQ(target.log[2], std::make_pair(std::string("linked"), true));
  EXPECT_EQ(target.log[3], std::make_pair(std::string("fatal"), true));
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"at", "question?"}));
}

TEST(MessageLayer, DerivedTexts) {
  ScriptedSink sink;
  const std::runtime_error e("disk gone");
  ShowErrorWithException("Cannot save", &e);
  // A null exception is allowed and adds no line to the text.
  ShowErrorWithException("Unchanged", nullptr);
  ShowWrongCount("element", 5, 4);
  // Code 40 gets the general wording with its number, while code 5 has a text of its own.
  ShowDosError(40, "x");
  ShowDosError(5, "/tmp/a");
  ASSERT_EQ(sink.shown.size(), 5u);
  EXPECT_EQ(sink.shown[0].text, "Cannot save\r\ndisk gone");
  EXPECT_EQ(sink.shown[1].text, "Unchanged");
  EXPECT_EQ(sink.shown[2].text, "Wrong element count\r\nExpected=5\r\nFound=4");
  EXPECT_EQ(sink.shown[3].text, "Shell Execute Error #40\r\nFile: x");
  EXPECT_EQ(sink.shown[4].text, "Access denied: /tmp/a");

  sink.Clear();
  ShowCorruptionError("Bad record");
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::ErrorLink);
  EXPECT_EQ(sink.shown[0].text,
            "Bad record\r\n\r\nIMPORTANT! To prevent data loss do the following:\n\r"
            "1. Back up your collection (e.g. with Ctrl+Shift+C)\n\r2. Run File : Repair collection (Ctrl+F12)");
  EXPECT_NE(sink.shown[0].extra.find("/help/recover.htm"), std::string::npos);
}

TEST(MessageLayer, BoxThatCannotBeShownFallsBackToSystemMessage) {
  ScriptedSink sink;
  // Makes the sink throw when asked to show a box. The message must still reach the user, and the
  // number in the fallback text tells which kind of box failed: 1 for information, 2 for a search,
  // 3 for an error.
  sink.throwOnShow = true;
  ShowError("e");
  ShowInformation("i");
  ShowErrorWithWebSearch("w", "phrase");
  EXPECT_EQ(sink.systemMessages, (std::vector<std::string>{"Internal display error #3\r\ne",
                                                             "Internal display error #1\r\ni",
                                                             "Internal display error #2\r\nw"}));
  // Under the program's name.
  EXPECT_EQ(sink.systemCaptions, (std::vector<std::string>{"", "", ""}));
}

TEST(MessageLayer, FatalAbortWritesTerminationRecordAndHalts) {
  TempDir dir;
  TestShell shell(dir.File("korvantis.ini"));
  shell.collection = "/home/u/coll/ALL";
  ScriptedSink sink;

  // In the fatal box the Yes button means Continue and No means Abort, so this first round must
  // leave the shell running.
  sink.Answer(mrYes);  // Continue
  const std::runtime_error e("boom");
  FatalError("Something broke", &e);
  EXPECT_FALSE(shell.halted);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::Fatal);
  EXPECT_EQ(sink.shown[0].text.rfind("Fatal error!\r\n\r\nSomething broke\r\nboom\r\n\r\nChoose Abort to halt Korvantis"
                                     "\r\n\r\nIMPORTANT!", 0),
            0u);
  EXPECT_EQ(sink.shown[0].text.substr(sink.shown[0].text.size() - 4), ")!!!");

  sink.Answer(mrNo);  // Abort
  FatalError("Something broke\r\n", &e);
  EXPECT_TRUE(shell.halted);

  std::string collection, message;
  EXPECT_TRUE(ReadTerminationRecord(collection, message));
  EXPECT_EQ(collection, "/home/u/coll/ALL");
  // Each line break becomes " | " so that the record fits on one line of the settings file. The
  // text ends in a break and another joins the exception to it, which gives two separators in a
  // row.
  EXPECT_EQ(message, "Something broke |  | boom");
  // Read once, then cleared.
  EXPECT_FALSE(ReadTerminationRecord(collection, message));
  // A failed read still overwrites both outputs, so no values from the earlier read are left in
  // them.
  EXPECT_EQ(collection, "Not identified");
  EXPECT_EQ(message, "");
}

// Without a shell, a halt inside a test program fails the running test and the program goes on: ended
// with status 0, the tests after it would not run and the run would count as passed.
TEST(MessageLayer, AHaltNoTestAskedForFailsThatTest) {
  ScriptedSink sink;
  // The macro passes only if the call reports a test failure that contains the given text, and it
  // keeps that failure from counting against this test.
  EXPECT_NONFATAL_FAILURE(ShellServices().HaltProgram(), "halted");
  sink.Answer(mrNo);  // Abort
  EXPECT_NONFATAL_FAILURE(FatalError("Something broke"), "halted");
  // A shell that a test installs and removes again leaves the same stand-in behind.
  {
    TempDir dir;
    TestShell shell(dir.File("korvantis.ini"));
  }
  EXPECT_NONFATAL_FAILURE(ShellServices().HaltProgram(), "halted");
}

TEST(MessageLayer, TerminationRecordStaysWhenSettingsAreReadOnly) {
  TempDir dir;
  TestShell shell(dir.File("korvantis.ini"));
  SaveTerminationRecord("halted");
  // The record must be saved before the settings turn read-only. After that the read cannot clear
  // it, so a second read finds it again.
  shell.readOnly = true;
  std::string collection, message;
  EXPECT_TRUE(ReadTerminationRecord(collection, message));
  // The shell gave an empty path when the record was saved. "Not known" is therefore stored in the
  // record, unlike "Not identified", which stands for no record at all.
  EXPECT_EQ(collection, "Not known");
  EXPECT_TRUE(ReadTerminationRecord(collection, message));
}

TEST(MessageLayer, QuestionsAndRepaintOfSplash) {
  TempDir dir;
  TestShell shell(dir.File("k.ini"));
  ScriptedSink sink;
  sink.Answer(mrCancel);
  EXPECT_EQ(AskYesNoCancel("q1"), mrCancel);
  // No answer is queued here, so the sink gives the question's default.
  EXPECT_EQ(AskYesNoCancelDefaultNo("q2"), mrNo);  // default answer
  sink.Answer(mrAll);
  EXPECT_EQ(AskYesNoCancelAll("q3"), mrAll);
  ShowInformationWithLink("no repaint", "http://x");
  // The three questions each repaint the splash and the information box does not. The count is
  // taken before the template questions below.
  EXPECT_EQ(shell.repaints, 3);
  EXPECT_EQ(sink.shown[1].kind, TMsgDlgKind::QuestionDefaultNo);

  // The answer is the index of the chosen option: 0 imposes the template and 1 does not.
  sink.AnswerChoice(1);
  EXPECT_FALSE(AskImposeTemplate());
  sink.AnswerChoice(0);
  EXPECT_TRUE(AskImposeTemplate());
}

TEST(MessageLayer, ParseRange) {
  struct Case {
    const char* text;
    double min, max;
    double low, high;
    bool ok;
    const char* message;
  };
  // Bounds in the wrong order are swapped, so "12-7" gives 7 to 12. A leading minus is a sign and
  // not the separator, so "-5-3" runs from -5 to 3. An unreadable or outside value is replaced by
  // the limit on its own side: "abc-4" becomes 1 to 4, and "2-50" becomes 2 to 10. The call then
  // returns false, but both outputs are still set.
  const Case cases[] = {
      {"12-7", 1, 20, 7, 12, true, nullptr},
      {"-5-3", -10, 10, -5, 3, true, nullptr},
      {"abc-4", 1, 10, 1, 4, false, "Wrong value: abc"},
      {" +3-5, ", 1, 10, 3, 5, true, nullptr},
      {"2-50", 1, 10, 2, 10, false, "Wrong value: 50"},
      {"0.5-2", 1, 10, 1, 2, false, "Wrong value: 0.5"},
      {"3-x", 1, 10, 3, 10, false, "Wrong value: x"},
  };
  for (const auto& c : cases) {
    // A new sink for each case keeps the count of messages apart.
    ScriptedSink sink;
    double low = 0, high = 0;
    EXPECT_EQ(ParseRange(c.text, low, high, c.min, c.max), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(low, c.low) << c.text;
    EXPECT_DOUBLE_EQ(high, c.high) << c.text;
    if (c.message) {
      ASSERT_EQ(sink.shown.size(), 1u) << c.text;
      EXPECT_EQ(sink.shown[0].text, c.message);
    } else {
      EXPECT_TRUE(sink.shown.empty()) << c.text;
    }
  }
}

TEST(MessageLayer, GetRangeAsksAgainWithCorrectedValues) {
  ScriptedSink sink;
  sink.AnswerInput("abc-4");
  sink.AnswerInput("2-4");
  double low = 3, high = 5;
  EXPECT_TRUE(GetRange(low, high, 0, 1, 10));
  EXPECT_EQ(low, 2);
  EXPECT_EQ(high, 4);
  // The first prompt offers the caller's 3-5. "abc-4" is corrected to 1-4, and the second prompt
  // offers that instead of the rejected text.
  EXPECT_EQ(sink.prompts, (std::vector<std::string>{"Range [1..10]|Input range|3-5", "Range [1..10]|Input range|1-4"}));

  sink.CancelInput();
  EXPECT_FALSE(GetRange(low, high, 0, 1, 10));
  // Cancel leaves the values of the last accepted range in place.
  EXPECT_EQ(low, 2);
}

TEST(MessageLayer, GetValue) {
  ScriptedSink sink;
  double v = 2.5;
  // The arguments after the value are the number of decimals, the minimum and the maximum, so this
  // asks for 5 to 1. It is refused with a message before any prompt appears.
  EXPECT_FALSE(GetValue("Size", v, 1, 5, 1));
  EXPECT_EQ(sink.Last(), "min>max in GetValue");
  EXPECT_TRUE(sink.prompts.empty());

  sink.AnswerInput("99");   // outside: asked again with the user's text
  sink.AnswerInput("x");    // unreadable: asked again
  sink.AnswerInput("3,25"); // comma read as decimal point
  EXPECT_TRUE(GetValue("Size", v, 2, 1, 10));
  EXPECT_DOUBLE_EQ(v, 3.25);
  ASSERT_EQ(sink.prompts.size(), 3u);
  EXPECT_EQ(sink.prompts[0], "Input number|Size\r\n[acceptable range: 1.00..10.00]|2.50");
  EXPECT_EQ(sink.prompts[1], "Input number|Size\r\n[acceptable range: 1.00..10.00]|99");

  std::int32_t n = 4;
  sink.AnswerInput("6.5");
  EXPECT_TRUE(GetIntValue("N", n, 0, 10));
  EXPECT_EQ(n, 6);  // halves to even
  sink.CancelInput();
  EXPECT_FALSE(GetIntValue("N", n, 0, 10));
  EXPECT_EQ(n, 6);
}

TEST(MessageLayer, ChildrenLimit) {
  ScriptedSink sink;
  ChildrenLimitOverride = false;
  // A count equal to the limit of 100 passes without a question; 101 is the first that asks.
  EXPECT_FALSE(ChildrenLimitExceeded(100));
  EXPECT_TRUE(sink.shown.empty());
  sink.Answer(mrNo);
  EXPECT_TRUE(ChildrenLimitExceeded(101));
  EXPECT_EQ(sink.Last(),
            "Import count exceeds your children per branch limit:\r\n   Import count: 101\r\n   Children limit: 100\r\n"
            "You can change the children limit in Tools : Options : Korvantis.\r\nDo you want to continue?");
  EXPECT_FALSE(ChildrenLimitOverride);
  // Yes lets the import go on, so the result is false although 500 is over the limit, and the
  // override is switched on. After No it stayed off.
  sink.Answer(mrYes);
  EXPECT_FALSE(ChildrenLimitExceeded(500));
  EXPECT_TRUE(ChildrenLimitOverride);
  // The override is global and would otherwise carry over into later tests.
  ChildrenLimitOverride = false;
}

namespace {

// Reports a collection as existing under its own path, for the time in which the shell has none to
// name.
class OpeningCollection : public ICollectionServices {
public:
  OpeningCollection() { SetCollectionServices(this); }
  ~OpeningCollection() override { SetCollectionServices(nullptr); }
  bool Exists() override { return true; }
  std::string BasePath() override { return "/home/u/coll/Opening"; }
};

TEST(MessageLayer, TerminationRecordNamesTheCollectionBeingOpened) {
  TempDir dir;
  TestShell shell(dir.File("korvantis.ini"));
  shell.collection = "";  // the shell knows of no open collection yet
  ScriptedSink sink;
  OpeningCollection opening;
  sink.Answer(mrNo);  // Abort
  FatalError("Damaged figures");
  std::string collection, message;
  EXPECT_TRUE(ReadTerminationRecord(collection, message));
  // The shell's path is empty, so the record takes the path from the collection services. A crash
  // while opening can then still be traced to its collection.
  EXPECT_EQ(collection, "/home/u/coll/Opening");
}

}  // namespace
