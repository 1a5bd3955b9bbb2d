/*
 * Runs progress boxes against a fake clock, a recording shell and a scripted message sink, then
 * compares the report files, the display texts and the messages with exact expectations. A box is
 * started, fed counts and messages, and finished; finishing writes the summary and decides whether
 * the report is opened. The fixture starts without a view factory, so the tests read the box's
 * display record instead of a window, and one test installs a scripted view to drive cancelling.
 * The message target, the current box, the view factory and the screen size are globals, so they
 * have to be put back for the next test.
 */
#include "foundation/progress_box.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "foundation/system_info.h"
#include "progress_test_support.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

const std::string kRule60 = std::string(60, '_');

// Binary mode keeps the CR LF pairs, which the expected texts spell out. A file that cannot be
// opened gives an empty string, so a missing report shows up as a mismatch.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class ProgressBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetProgressViewFactory(nullptr);
    // The report texts contain formatted dates and times, so the settings go back to their
    // defaults before the exact comparisons.
    FormatSettings() = TFormatSettings();
    shell.basePath = (dir.path() / "german").string();
    clock.Set(2024, 3, 5, 14, 7, 9);
  }
  void TearDown() override { ActiveProgressBox = nullptr; }

  std::string ReportPath(const std::string& activity) const { return shell.basePath + "/reports/" + activity + ".txt"; }
  // The date and time are those set in SetUp, so this fits only a report started before the test
  // moves the clock. The activity is the run's caption, which may differ from the name of the
  // report file.
  std::string Header(const std::string& caption) const {
    return "Korvantis Report\r\n   Activity: " + caption + "\r\n   Collection: " + shell.basePath +
           "\r\n   Date: Tuesday, March 5, 2024, 14:07:09\r\n   Korvantis 2008 (build 1, test)\r\n\r\n";
  }

  TempDir dir;
  FakeClock clock;
  RecordingShell shell;
  ScriptedSink sink;
};

TEST_F(ProgressBoxTest, CleanRunWritesHeaderMessagesAndSummaryExactly) {
  {
    TProgressBox box;
    box.StartReport("Sorting", 10);
    box.LogMessage("first line", false);
    box.LogMessage("two\r\nlines", false);
    // 65 seconds after 14:07:09 is 14:08:14, which gives both the closing time and the 00:01:05 in
    // the summary.
    clock.AdvanceSeconds(65);
    box.Finish();
    // Finishing lets go of the report, so its name has to be read before that, and its text can be
    // read afterwards.
    EXPECT_EQ(box.ReportName(), "");
  }
  const std::string expected = Header("Sorting") + "first line\r\ntwo\r\nlines\r\n\r\n" +
                               "Process completed at 14:08:14 in 00:01:05 sec (Tuesday, March 5, 2024)\r\n\r\n" +
                               "NO ERRORS (Sorting)\r\n\r\n" + kRule60 + "\r\n";
  EXPECT_EQ(ReadAll(ReportPath("Sorting")), expected);
  EXPECT_TRUE(shell.opened.empty());  // no errors: the report is not opened
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ProgressBoxTest, MessageTargetLogsShowErrorPlainAndCountsFatalError) {
  {
    TProgressBox box;
    // The caption goes into the header and the second argument names the file. The first flag
    // makes this box the target of the global message functions, the second would ask about a
    // previous report, and the last argument is the total.
    box.StartWithReport("Repairing", "Recover", true, false, 5);
    EXPECT_EQ(ActiveProgressBox, &box);
    // ShowError and ShowInformation arrive as plain lines and leave the error count alone; only
    // FatalError gets a numbered block and counts. That is why the summary says ONE ERROR after
    // two complaints.
    ShowError("Missing file");
    ShowInformation("Checking");
    FatalError("Broken record", nullptr);
    EXPECT_EQ(box.Errors(), 1);
    EXPECT_EQ(box.Display().CountValue, "1");
    EXPECT_EQ(box.Display().ReportLabel, " Broken record");
    clock.AdvanceSeconds(3);
    box.Finish();
    EXPECT_EQ(ActiveProgressBox, nullptr);
  }
  EXPECT_TRUE(sink.shown.empty());  // nothing went to a message box
  const std::string expected = Header("Repairing") + "Missing file\r\nChecking\r\n" + std::string(22, '+') +
                               "    ERROR #1   " + std::string(22, '+') + "\r\n   Broken record\r\n\r\n" +
                               "Process completed at 14:07:12 in 00:00:03 sec (Tuesday, March 5, 2024)\r\n\r\n" +
                               "ONE ERROR (Repairing)\r\n\r\n" + kRule60 + "\r\n";
  EXPECT_EQ(ReadAll(ReportPath("Recover")), expected);
  ASSERT_EQ(shell.opened.size(), 1u);  // errors: the report is opened
  EXPECT_EQ(shell.opened[0], ReportPath("Recover"));
}

TEST_F(ProgressBoxTest, OtherBoxesReceiveNoMessages) {
  TProgressBox target, other;
  target.StartWithReport("Target", "Target", true, false, 1);
  // Started after the target, yet it does not take over the messages: only a box started with the
  // target flag receives them, and its label keeps showing its own caption.
  other.StartReport("Other", 1);
  ShowError("to the target");
  EXPECT_EQ(target.Display().ReportLabel, " to the target");
  EXPECT_EQ(other.Display().ReportLabel, "Other");
  other.Finish();
  EXPECT_EQ(ActiveProgressBox, &target);  // only the target's own Finish clears it
  target.Finish();
  EXPECT_EQ(ActiveProgressBox, nullptr);
}

// The number of errors picks the wording (none, one, or a figure) and cancelling picks the closing
// line independently, so the table crosses the two.
TEST_F(ProgressBoxTest, SummaryLineByErrorsAndCancellation) {
  struct Case {
    int errors;
    bool cancel;
    const char* closing;
    const char* summary;
  } cases[] = {
      {0, false, "Process completed at 14:07:09 in 00:00:00 sec", "NO ERRORS (Run)"},
      {1, false, "Process completed at 14:07:09 in 00:00:00 sec", "ONE ERROR (Run)"},
      {3, false, "Process completed at 14:07:09 in 00:00:00 sec", "3 ERRORS (Run)"},
      {0, true, "PROCESS INTERRUPTED AT 14:07:09 AFTER 00:00:00 sec", "NO ERRORS (Run) PRIOR TO INTERRUPTION"},
      {2, true, "PROCESS INTERRUPTED AT 14:07:09 AFTER 00:00:00 sec", "2 ERRORS (Run) PRIOR TO INTERRUPTION"},
  };
  for (const Case& c : cases) {
    {
      TProgressBox box;
      box.StartReport("Run", 1);
      for (int i = 0; i < c.errors; ++i) box.LogMessage("e", true);
      if (c.cancel) box.RequestCancel();
      box.Finish();
    }
    const std::string text = ReadAll(ReportPath("Run"));
    // Only the end of the report is compared, so the header and the differing number of error
    // blocks before it do not matter.
    const std::string tail = std::string(c.closing) + " (Tuesday, March 5, 2024)\r\n\r\n" + c.summary + "\r\n\r\n" +
                             kRule60 + "\r\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << c.summary;
  }
}

TEST_F(ProgressBoxTest, PreviousReportIsOverwrittenAppendedOrLeftByTheAnswer) {
  const std::string path = ReportPath("Scan");
  // Runs one identical report and returns the name it had while open. An answer of 0 scripts
  // nothing, for the run where no question may appear. The clock stands still, so each run writes
  // the same bytes and the results can be compared with the first.
  auto run = [&](int answer) {
    if (answer) sink.Answer(answer);
    TProgressBox box;
    box.StartWithReport("Scan", "Scan", false, true, 1);
    box.LogMessage("run", false);
    const std::string name = box.ReportName();
    box.Finish();
    return name;
  };
  EXPECT_EQ(run(0), path);  // no previous report: no question
  EXPECT_TRUE(sink.shown.empty());
  const std::string one = ReadAll(path);

  EXPECT_EQ(run(mrYes), path);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Delete the previous report?\r\nFile=" + path);
  EXPECT_EQ(ReadAll(path), one);

  // No keeps the old text and adds a line of 60 equals signs before the new report.
  run(mrNo);
  EXPECT_EQ(ReadAll(path), one + std::string(60, '=') + "\r\n" + one);

  // Cancel gives up the report, not the run: the name stays empty and the file is left as it was.
  EXPECT_EQ(run(mrCancel), "");  // the run goes on without a report
  EXPECT_EQ(ReadAll(path), one + std::string(60, '=') + "\r\n" + one);
}

TEST_F(ProgressBoxTest, ReportSetupRefusals) {
  TProgressBox box;
  EXPECT_TRUE(box.OpenReportFile("Twice", false));
  EXPECT_FALSE(box.OpenReportFile("Twice", false));
  EXPECT_EQ(sink.Last(), "OpenReportFile called twice in TProgressBox");
  box.Finish();

  // A caption holding a path stays a file name inside the reports folder.
  TProgressBox copy;
  copy.StartReport("Copying a/../../b", 1);
  // Each slash becomes an underscore while the dots stay: a/../../b turns into a_.._.._b, which
  // can no longer climb out of the folder.
  EXPECT_EQ(copy.ReportName(), ReportPath("Copying a_.._.._b"));
  copy.Finish();

  // Without an open collection there is nowhere to put a report.
  shell.basePath.clear();
  TProgressBox none;
  EXPECT_FALSE(none.OpenReportFile("Loose", false));
  none.Start("Loose", 1);
  none.LogMessage("still shown", true);
  EXPECT_EQ(none.Display().ReportLabel, " still shown");
  none.Finish();
  EXPECT_FALSE(std::filesystem::exists("reports"));
}

// One error more than the counter can show: error 65535 and the one after it both carry the number
// 65535, and the summary repeats it.
TEST_F(ProgressBoxTest, ErrorsStopCountingAt65535ButAreStillWritten) {
  {
    TProgressBox box;
    box.StartReport("Many", 1);
    for (int i = 0; i < 65536; ++i) box.LogMessage("x", true);
    EXPECT_EQ(box.Errors(), 65535);
    box.Finish();
  }
  const std::string text = ReadAll(ReportPath("Many"));
  const std::string block = std::string(22, '+') + "    ERROR #65535   " + std::string(22, '+') + "\r\n   x\r\n";
  const auto first = text.find(block);
  ASSERT_NE(first, std::string::npos);
  // Searching on from one character past the first match makes sure this is a second block and not
  // the same one again.
  EXPECT_NE(text.find(block, first + 1), std::string::npos);  // the last two both carry 65535
  EXPECT_NE(text.find("65535 ERRORS (Many)"), std::string::npos);
}

TEST_F(ProgressBoxTest, AlwaysOpenReportAndOlderLayout) {
  {
    TProgressBox box;
    // Opens the report even though the run has no errors, which otherwise leaves it closed.
    box.AlwaysOpenReport = true;
    box.StartReport("Clean", 1);
    box.Finish();
  }
  EXPECT_EQ(shell.opened.size(), 1u);
  // The second run does have an error, so only the older layout can be what keeps its report
  // closed; the count of opened reports stays at the 1 from the first run.
  shell.oldFormat = true;
  {
    TProgressBox box;
    box.StartReport("Faulty", 1);
    box.LogMessage("bad", true);
    box.Finish();
  }
  EXPECT_EQ(shell.opened.size(), 1u);  // a collection in an older layout gets no report opened
}

TEST_F(ProgressBoxTest, ThrottleDelaysTheDisplayButKeepsEveryCount) {
  TProgressBox box;
  box.Start("Counting", 1000);
  // The first count after the start is shown at once; the half-second wait applies from this
  // refresh on.
  box.ShowDone(1);
  EXPECT_EQ(box.Refreshes(), 1);
  clock.AdvanceSeconds(0.2);
  box.ShowDone(2);
  EXPECT_EQ(box.Refreshes(), 1);  // within half a second: no refresh ...
  EXPECT_EQ(box.DoneCount(), 2);  // ... but the count is kept
  for (int i = 0; i < 100; ++i) box.Advance();
  EXPECT_EQ(box.DoneCount(), 102);
  // The display still holds the text of the last refresh although the box has counted to 102.
  EXPECT_EQ(box.Display().Passed, "1");
  // 0.2 and 0.4 seconds make 0.6 since the last refresh, past the half second, so this step shows
  // everything gathered so far: 102 + 3 = 105 done and 1000 - 105 = 895 to do.
  clock.AdvanceSeconds(0.4);
  box.Advance(3);
  EXPECT_EQ(box.Refreshes(), 2);
  EXPECT_EQ(box.Display().Passed, "105");
  EXPECT_EQ(box.Display().ToDo, "      895");
  // A clock set back does not freeze the display.
  clock.AdvanceSeconds(-3600);
  box.Advance();
  EXPECT_EQ(box.Refreshes(), 3);
  box.Finish();
}

TEST_F(ProgressBoxTest, ExpectedAndRemainingTimeFromTheRate) {
  // The expected time is the time passed times total over done: 10 seconds for 25 of 100 gives 40
  // in all and 30 left. With nothing done or no total there is no rate, and the times stay at zero
  // instead of dividing by it. A total of zero also shows the word Searching in place of a number.
  struct Case {
    std::int64_t total, done;
    double seconds;
    const char *passed, *expected, *left, *percent;
  } cases[] = {
      {100, 25, 10, "00:00:10", "00:00:40", "00:00:30", "25%"},
      {100, 0, 10, "00:00:10", "00:00:00", "00:00:00", "0%"},
      {8, 1, 3600, "01:00:00", "08:00:00", "07:00:00", "12%"},  // 12.5 rounds to even
      {0, 0, 5, "00:00:05", "00:00:00", "00:00:00", "0%"},
  };
  for (const Case& c : cases) {
    TProgressBox box;
    box.Start("Timing", c.total);
    clock.AdvanceSeconds(c.seconds);
    box.ShowDone(c.done);
    const TProgressDisplay& d = box.Display();
    EXPECT_EQ(d.TimePassed, c.passed);
    EXPECT_EQ(d.TimeExpected, c.expected);
    EXPECT_EQ(d.TimeLeft, c.left);
    EXPECT_EQ(ProgressPercentText(d.Fraction), c.percent);
    if (c.total == 0) {
      EXPECT_EQ(d.Total, "Searching");
    }
    box.Finish();
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ProgressBoxTest, DoneBeyondTotalIsReportedAndRaisesTheTotal) {
  TProgressBox box;
  box.Start("Over", 10);
  // The total follows the count upwards, so the share done cannot exceed the whole.
  box.ShowDone(12);
  EXPECT_EQ(sink.Last(), "Done>TotalItems in TProgressBox.ShowDone: 12>10");
  EXPECT_EQ(box.TotalCount(), 12);
  EXPECT_EQ(box.Display().Total, "12");
  box.Finish();
}

// A run that keeps passing its total says so once, not at every later step; a new run may say it again.
TEST_F(ProgressBoxTest, DoneBeyondTotalIsSaidOncePerRun) {
  TProgressBox box;
  box.Start("Over", 1);
  // The first step reaches the total of 1 and is in order; the second makes 2 of 1 and is
  // reported. The remaining seven only raise the total, up to 9.
  for (int done = 1; done <= 9; ++done) box.Advance();
  EXPECT_EQ(sink.shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Last(), "Done>TotalItems in TProgressBox.ShowDone: 2>1");
  EXPECT_EQ(box.TotalCount(), 9);
  box.Finish();
  box.Start("Again", 1);
  box.ShowDone(3);
  EXPECT_EQ(sink.shown.size(), 2u);
  box.Finish();
}

TEST_F(ProgressBoxTest, CountLineShowsErrorsOnlyWhileCaptionedForThem) {
  TProgressBox box;
  box.Start("Moving", 10);
  box.LogMessage("a", true);
  EXPECT_EQ(box.Display().CountValue, "1");
  // From here the line belongs to the caller's own count, so error b is counted but not shown.
  box.ShowCount("Moved:", 7);
  EXPECT_EQ(box.Display().CountLabel, "Moved:");
  box.LogMessage("b", true);
  EXPECT_EQ(box.Display().CountValue, "7");
  // A caption that mentions errors, here in mixed case, hands the line back to the error count.
  // The next error replaces the 0 with the full count of 3, including the one that was not shown.
  box.ShowCount("Faulty ERRORs:", 0);
  box.LogMessage("c", true);
  EXPECT_EQ(box.Display().CountValue, "3");
  box.Finish();
}

TEST_F(ProgressBoxTest, MessageLineIsOneShortenedLine) {
  TProgressBox box;
  box.Start("Messages", 1);
  // Line breaks at either end are dropped and the one in the middle becomes a bar, so the text
  // fits a single line.
  box.ShowMessage("\r\nfirst\r\nsecond\r\n");
  EXPECT_EQ(box.Display().ReportLabel, " first|second");
  std::string longText;
  for (int i = 0; i < 60; ++i) longText += "word ";
  box.ShowMessage(longText);
  const std::string& shown = box.Display().ReportLabel;
  EXPECT_LT(shown.size(), 130u);
  EXPECT_EQ(shown.substr(shown.size() - 4), " ...");
  box.Finish();
}

// Stands in for the window: it reports a cancel from the given poll onwards, or throws at every
// poll to imitate failing input. The counters and flags let a test see what the box asked of it.
class ScriptedView : public IProgressView {
public:
  explicit ScriptedView(int cancelAtPoll, bool fail = false) : cancelAt(cancelAtPoll), failPoll(fail) {}
  void ShowBox(const std::string& caption) override { shownCaption = caption; }
  void Refresh(const TProgressBox&) override { ++refreshes; }
  bool PollCancel() override {
    if (failPoll) throw std::runtime_error("input queue");
    return ++polls >= cancelAt;
  }
  void HideBox() override { hidden = true; }
  int cancelAt;
  bool failPoll;
  int polls = 0, refreshes = 0;
  bool hidden = false;
  std::string shownCaption;
};

// The factory function takes no arguments, so the next view's behaviour is set through these
// globals. The box owns the view; lastView merely observes it and must not be used once that box
// is gone.
ScriptedView* lastView = nullptr;
int viewCancelAt = 3;
bool viewFails = false;
std::unique_ptr<IProgressView> MakeScriptedView() {
  auto view = std::make_unique<ScriptedView>(viewCancelAt, viewFails);
  lastView = view.get();
  return view;
}

TEST_F(ProgressBoxTest, BreakPollsTheViewUntilCancelledThenStays) {
  SetProgressViewFactory(&MakeScriptedView);
  viewCancelAt = 3;
  viewFails = false;
  {
    TProgressBox box;
    // The view exists before Start, so it is made by the constructor. The settings above therefore
    // have to be in place before a box is declared.
    ScriptedView* view = lastView;
    box.Start("Polling", 5);
    EXPECT_EQ(view->shownCaption, "Polling");
    EXPECT_EQ(shell.locks, 1);  // the element window ignores losing the focus to the box
    EXPECT_EQ(shell.unlocks, 1);
    EXPECT_FALSE(box.Break());
    EXPECT_FALSE(box.Break());
    EXPECT_TRUE(box.Break());
    // The fourth call is answered from the box's own state, which is why the view has seen only
    // three polls.
    EXPECT_TRUE(box.Break());
    EXPECT_EQ(view->polls, 3);  // once cancelled, no more polling
    box.Finish();
    EXPECT_TRUE(view == lastView);
  }
  viewFails = true;
  {
    TProgressBox box;
    box.Start("Failing", 5);
    // An exception from the view does not leave Break: it is reported as a message and taken as a
    // cancel, so the run stops.
    EXPECT_TRUE(box.Break());
    EXPECT_EQ(sink.Last(), "Error at ProgressBox.Break\r\ninput queue");
    EXPECT_TRUE(box.Cancelled());
    box.Finish();
  }
  SetProgressViewFactory(nullptr);
}

TEST_F(ProgressBoxTest, BoxesAliveCascadeAndRegistrationsEndWithTheBox) {
  // Later counts are taken relative to this one, so the test does not depend on starting from
  // zero.
  const int before = ProgressBoxesAlive();
  ScreenWidth = 1000;
  ScreenHeight = 800;
  int left = 0, top = 0;
  // The first box is centred: (1000 - 400) / 2 = 300 across and (800 - 200) / 2 = 300 down. Each
  // further one moves 15 right and 83 down, so the third stands at 300 + 30 = 330 and 300 + 166 =
  // 466.
  ProgressBoxPosition(1, 400, 200, left, top);
  EXPECT_EQ(left, 300);
  EXPECT_EQ(top, 300);
  ProgressBoxPosition(3, 400, 200, left, top);
  EXPECT_EQ(left, 330);
  EXPECT_EQ(top, 466);
  {
    // Allocated by hand so that it can be destroyed while the other box is still alive.
    auto* a = new TProgressBox;
    TProgressBox b;
    EXPECT_EQ(ProgressBoxesAlive(), before + 2);
    CurrentProgressBox = a;
    a->StartWithReport("Target", "Target", true, false, 1);
    // Freed without Finish: the box must not stay registered anywhere.
    delete a;
    EXPECT_EQ(ActiveProgressBox, nullptr);
    EXPECT_EQ(CurrentProgressBox, nullptr);
    EXPECT_EQ(ProgressBoxesAlive(), before + 1);
    // Finish already takes the box off the count, though it was never started; the check after the
    // block shows that the destructor does not subtract it a second time.
    b.Finish();
    EXPECT_EQ(ProgressBoxesAlive(), before);
  }
  EXPECT_EQ(ProgressBoxesAlive(), before);
  // The screen size is global and the fixture does not reset it.
  ScreenWidth = 1024;
  ScreenHeight = 768;
}

}  // namespace
