// Schedule files in the program folder's "plans": reading, writing byte for byte, choice lists, saving
// under today's name, failures, archive and pasting a diary page back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/formats.h"
#include "plan_sleep/plan_model.h"
#include "plan_sleep/plan_reports.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "plan_sleep/plan_test_support.h"
#include "support/interrupted_runs.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"
#include "support/write_trap.h"

namespace fs = std::filesystem;

namespace {


// Checks how plans travel between TPlanModel and the text files in "plans", comparing whole files
// byte for byte where the format matters. A test usually writes raw bytes under a temporary
// program folder, opens them through a model, changes or saves the plan, then looks at the cells,
// the file and the messages the sink collected. The fixture injects the clock, so names and
// choices that depend on today are fixed. Replies to questions are queued in the sink, and file
// names set in this view's answer, before the call that asks for them.
class TSaveView : public IPlanView {
 public:
  // Records the proposal before replying, so a cancelled dialog is counted too. An empty answer
  // plays the cancel and comes back as an empty string; any other is joined to the folder as it
  // stands, with or without an extension.
  std::string ChooseFileToSave(const std::string& folder, const std::string& proposed) override {
    asked.push_back(proposed);
    return answer.empty() ? std::string() : folder + "/" + answer;
  }
  std::vector<std::string> asked;
  std::string answer;
};

class PlanFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(&clock);
    // The part after the whole day is the time of day: 8/24 is 08:00.
    clock.now = EncodeDate(2026, 12, 11) + 8.0 / 24;  // Friday
    SetProgramFolderForTests(home.str());
    fs::create_directories(Plans());
  }
  // The program-wide clock points at a member of this fixture, so it is cleared here, while that
  // member still exists. Left set, it would dangle into the next test.
  void TearDown() override {
    SetProgramFolderForTests("");
    SetClock(nullptr);
  }
  std::string Plans() const { return home.File("plans"); }
  std::string Plan(const std::string& name) const { return Plans() + "/" + name + ".txt"; }

  TPlanTestClock clock;
  TempDir home;
  ScriptedSink sink;
};

// A line holds minutes, a start time or "-", and the text. The bytes \x01R, after a text mark the
// row rigid and are not part of the cell's text; a start time makes the row fixed. A plain save
// writes the choice list of row 4 back unresolved.
TEST_F(PlanFilesTest, AFileRoundTripsByteForByte) {
  const std::string text =
      "[Length]\nHours=15.5\n\n[Schedule]\n"
      "Activity1=30 07:00 Morning exercise\n"
      "Activity2=45 - Reading\xA9with notes\n"
      "Activity3=60 - Deep work \x01R,\n"
      "Activity4=20 12:30 {#R: 10 Tea | 20 Walk}\n";
  WriteBytes(Plan("Template"), text);
  TPlanModel m;
  m.OpenSchedule("Template");
  EXPECT_EQ(m.ActivityCount, 4);
  EXPECT_TRUE(m.IsRigid(3));
  EXPECT_TRUE(m.IsFixedRow(4));
  EXPECT_EQ(m.Text("Activity", 3), "Deep work");
  EXPECT_FALSE(m.Modified());
  // Without the file, the comparison below can only pass if the save really wrote it. It also
  // shows that an unmodified plan is still written when a save is asked for.
  fs::remove(Plan("Template"));
  ASSERT_TRUE(m.SaveSchedule());
  EXPECT_EQ(FileBytes(Plan("Template")), text);
  EXPECT_FALSE(fs::exists(Plan("Template") + ".tmp"));
}

// The line mark of the files is the byte 0xA9: a loaded multi-line activity shows its lines on the
// schedule page, and line breaks typed or pasted are saved as that byte.
TEST_F(PlanFilesTest, TheLineMarkIsTheByte0xA9InTheFiles) {
  // Bytes E9 and EF are é and ï in the Windows code page. The model hands the text out as UTF-8,
  // which is why the cells are compared with "Café" and "naïve".
  WriteBytes(Plan("Marks"), "[Length]\nHours=16\n[Schedule]\nActivity1=30 07:00 Read\xA9then write\n"
                            "Activity2=30 - Caf\xE9\xA9na\xEFve\n");
  TPlanModel m;
  m.OpenSchedule("Marks");
  EXPECT_EQ(m.Text("Activity", 1), std::string("Read") + LineMark + "then write");
  EXPECT_EQ(m.Text("Activity", 2), std::string("Café") + LineMark + "naïve") << "a line in the Windows code page";
  const std::string page = ScheduleHTML(m);
  EXPECT_NE(page.find("Read<br>then write"), std::string::npos) << page;
  EXPECT_NE(page.find("Café<br>naïve"), std::string::npos) << page;

  // The edit works on the selected row. The typed CR LF pair becomes a single mark byte in the
  // file, not two.
  m.Row = 2;
  sink.AnswerInput("Tea\r\nand cake");
  m.EditActivityText();
  ASSERT_TRUE(m.SaveSchedule());
  const std::string saved = FileBytes(Plan("Marks"));
  EXPECT_NE(saved.find("Activity1=30 07:00 Read\xA9then write"), std::string::npos) << saved;
  // The literal is split after \xA9 because a hex escape takes every hex digit that follows:
  // joined, the "a" of "and" would be read as part of the number.
  EXPECT_NE(saved.find("Activity2=30 - Tea\xA9" "and cake"), std::string::npos) << saved;

  // The page's title gives the file name and "(16 h)" the length. A <br> within an item becomes
  // the line mark, and the minutes in brackets move to the front of the line.
  TPlanModel pasted;
  pasted.PasteFromDiary("<p>Notes (16 h)</p><ul ><li>08:00 - Walk<br>and talk (20 min)</li></ul>");
  const std::string diary = FileBytes(Plan("Notes"));
  EXPECT_NE(diary.find("Activity1=20 08:00 Walk\xA9" "and talk"), std::string::npos) << diary;
  EXPECT_EQ(pasted.Text("Activity", 1), std::string("Walk") + LineMark + "and talk");
}

TEST_F(PlanFilesTest, GapsCloseUpAndLongSchedulesReadBackWhole) {
  // The keys are out of order and have holes. Rows are ordered by key number, not by place in the
  // file, so 1, 3, 7 become rows 1, 2, 3, and the empty Activity5 makes no row.
  WriteBytes(Plan("Gaps"), "[Length]\nHours=16\n[Schedule]\nActivity7=30 - Seven\nActivity1=30 07:00 One\n"
                      "Activity3=30 - Three\nActivity5=\n");
  TPlanModel m;
  m.OpenSchedule("Gaps");
  EXPECT_EQ(m.ActivityCount, 3);
  EXPECT_EQ(m.Text("Activity", 1), "One");
  EXPECT_EQ(m.Text("Activity", 2), "Three");
  EXPECT_EQ(m.Text("Activity", 3), "Seven");

  std::string text = "[Length]\nHours=50\n\n[Schedule]\n";
  // Only the first row has a start time; the others follow on with "-". The text is built exactly
  // as a save lays it out, so the bytes can be compared afterwards.
  for (int k = 1; k <= 60; ++k) text += "Activity" + std::to_string(k) + "=10 " + (k == 1 ? "00:00" : "-") + " Item\n";
  WriteBytes(Plan("Long"), text);
  TPlanModel longer;
  longer.OpenSchedule("Long");
  EXPECT_EQ(longer.ActivityCount, 60);
  fs::remove(Plan("Long"));
  ASSERT_TRUE(longer.SaveSchedule());
  EXPECT_EQ(FileBytes(Plan("Long")), text);
}

TEST_F(PlanFilesTest, AFixedTimeAfterMidnightLengthensTheDay) {
  WriteBytes(Plan("Late"), "[Length]\nHours=16\n[Schedule]\nActivity1=60 07:00 Work\nActivity2=60 22:00 Read\n"
                      "Activity3=10 01:00 Sleep\nActivity4=x - Bad length\n");
  TPlanModel m;
  m.OpenSchedule("Late");
  // 01:00 comes after a row at 22:00, so it is read as the next day's, 24 + 1 = 25. The day starts
  // at 7 and must reach that start: 25 - 7 = 18 hours, in place of the 16 in the file.
  EXPECT_DOUBLE_EQ(m.CellValue("Start", 3), 25);
  EXPECT_DOUBLE_EQ(m.ScheduleLength, 18);
  EXPECT_EQ(m.LengthText, "18");
  // A length that is no number does not drop the row: it is read as 10 minutes.
  EXPECT_EQ(m.Text("Length", 4), "10");
}

TEST_F(PlanFilesTest, WeekdayChoicesFollowTheInjectedClock) {
  // Monday counts as 1, and the number of choices is subtracted until the day fits: Thursday is 4
  // - 3 = 1, Sunday 7 - 3 - 3 = 1.
  const int expected[] = {1, 2, 3, 1, 2, 3, 1};  // Monday .. Sunday among three choices
  for (int day = 0; day < 7; ++day) {
    clock.now = EncodeDate(2026, 12, 14 + day) + 0.5;
    // The length in the chosen entry replaces the 45 at the front of the line, while the "-" for
    // the start is kept.
    EXPECT_EQ(ResolveChoices("45 - {#D: 30 Reading | 45 Writing | 15 Walk}"),
              std::vector<std::string>({"30 - Reading", "45 - Writing", "15 - Walk"})[expected[day] - 1])
        << day;
  }
  EXPECT_EQ(ResolveChoices("30 08:00 Plain text"), "30 08:00 Plain text");
  // Starts as true so that the false below must come from the call, which clears it for a #R list.
  bool byDay = true;
  const auto choices = ParseChoiceList("{#R: 30 Reading | | 45 Writing}", byDay);
  EXPECT_FALSE(byDay);
  // The blank entry between the two bars is skipped, so Writing is the second choice, not the
  // third.
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[1].length, "45");
  EXPECT_EQ(choices[1].text, "Writing");
  EXPECT_THROW(ParseChoiceList("{#R: 1 a|2 b|3 c|4 d|5 e|6 f|7 g|8 h}", byDay), std::out_of_range);
}

// Today's plan is a concrete day, so the list collapses to one choice, whose 10 minutes replace
// the 30 of the line, and the rigid mark goes from both the file and the open model.
TEST_F(PlanFilesTest, SaveAsUnderTodaysNameResolvesChoicesAndDropsRigidMarks) {
  WriteBytes(Plan("Template"), "[Length]\nHours=16\n[Schedule]\nActivity1=30 07:00 {#D: 10 Tea | 20 Walk}\n"
                          "Activity2=60 - Deep work \x01R,\n");
  TSaveView view;
  TPlanModel m;
  m.View = &view;
  m.OpenSchedule("Template");
  view.answer = "Dec 11, 2026, Fri.txt";
  ASSERT_TRUE(m.SaveScheduleAs());
  // The proposal is today's name without an extension, though the plan open is called Template.
  EXPECT_EQ(view.asked, std::vector<std::string>{"Dec 11, 2026, Fri"});
  // Friday is the fifth day: 5 reduced by 2 twice picks the first choice.
  EXPECT_EQ(FileBytes(Plan("Dec 11, 2026, Fri")),
            "[Length]\nHours=16\n\n[Schedule]\nActivity1=10 07:00 Tea\nActivity2=60 - Deep work\n");
  EXPECT_EQ(m.ScheduleName, "Dec 11, 2026, Fri");
  EXPECT_FALSE(m.IsRigid(2));

  // An answer without an extension still ends up as a .txt file.
  view.answer = "Other";
  ASSERT_TRUE(m.SaveScheduleAs());
  EXPECT_TRUE(fs::exists(Plan("Other")));
}

// A save killed at any write leaves the old plan or the new one and no file named after it; a file of
// the user's named like a temporary beside the chosen name is never touched.
TEST_F(PlanFilesTest, ASaveKilledAtAnyWriteLeavesTheOldPlanOrTheNewAndNothingElse) {
  const std::string old = "[Length]\nHours=16\n\n[Schedule]\nActivity1=30 - Old\n";
  WriteBytes(Plan("Work"), old);
  // This name is the plan's own with ".tmp" added, so a writer that used such a fixed temporary
  // name would destroy the user's file.
  WriteBytes(Plan("Work") + ".tmp", "the user's own");
  TSaveView view;
  TPlanModel m;
  m.View = &view;
  m.OpenSchedule("Work");
  m.SetText("Activity", 1, "New");
  view.answer = "Work.txt";
  sink.Answer(mrYes);  // replace the plan there
  std::vector<std::map<std::string, std::string>> seen;
  WriteTrap().Arm(0, 0, Plans());
  // The folder is copied just before each write, which is what a kill at that moment would leave
  // on disk.
  WriteTrap().beforeWrite = [&](long) { seen.push_back(FolderEntries(Plans())); };
  // The result is held until the trap is disarmed, because a failing ASSERT returns from the test
  // at once and would leave the trap armed.
  const bool saved = m.SaveScheduleAs();
  WriteTrap().Disarm();
  ASSERT_TRUE(saved) << ::testing::PrintToString(sink.Texts());
  // The finished state is added as the last snapshot; the new plan's text is taken from it. Two
  // snapshots at least mean that the trap saw a write.
  seen.push_back(FolderEntries(Plans()));
  ASSERT_GE(seen.size(), 2u);
  const std::string fresh = seen.back().at("Work.txt");
  EXPECT_NE(fresh.find("New\n"), std::string::npos) << fresh;
  for (std::size_t k = 0; k < seen.size(); ++k) {
    SCOPED_TRACE("killed before write " + std::to_string(k + 1));
    auto entries = seen[k];
    // The writer's own temporaries (".~" pid ... ".tmp") are swept by the next write in the folder.
    std::erase_if(entries, [](const auto& e) {
      // The size test comes before the subtraction, which would wrap round for names under 4
      // characters. More than 6 means that something stands between ".~" and ".tmp". The user's
      // "Work.txt.tmp" lacks the prefix and stays in the count.
      return e.first.rfind(".~", 0) == 0 && e.first.size() > 6 && e.first.compare(e.first.size() - 4, 4, ".tmp") == 0;
    });
    ASSERT_EQ(entries.size(), 2u) << ::testing::PrintToString(entries);
    EXPECT_TRUE(entries.at("Work.txt") == old || entries.at("Work.txt") == fresh) << entries.at("Work.txt");
    EXPECT_EQ(entries.at("Work.txt.tmp"), "the user's own");
  }
}

TEST_F(PlanFilesTest, ANewScheduleAsksForANameAndAFailedSaveKeepsTheMark) {
  TSaveView view;
  TPlanModel m;
  m.View = &view;
  sink.Answer(mrYes);
  sink.Answer(mrYes);
  m.NewSchedule();
  // "noname" stands for a plan without a file, so the save below has to ask the view for a name.
  // The view's answer is empty, which cancels it.
  EXPECT_EQ(m.ScheduleFile, "noname");
  m.SetText("Activity", 1, "Work");
  m.SetNumberCell(m.ColumnIndex("Length"), 1, 0, 60);
  m.Recompute(true);
  EXPECT_FALSE(m.SaveSchedule());  // the dialog was cancelled
  EXPECT_EQ(view.asked.size(), 1u);
  EXPECT_TRUE(m.Modified());

  // The folder does not exist, so the write itself fails. The plan must keep its file name and its
  // modified mark, so that the user can try again.
  m.ScheduleFile = home.File("missing/folder/plan.txt");
  EXPECT_FALSE(m.SaveSchedule());
  EXPECT_TRUE(m.Modified());
  EXPECT_EQ(m.ScheduleFile, home.File("missing/folder/plan.txt"));
  ASSERT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 1u);
  // A search from the end limited to position 0 matches only at the start, so this checks the
  // beginning of the message and lets more text follow.
  EXPECT_EQ(sink.Texts(TMsgDlgKind::Error)[0].rfind("Cannot write to: " + home.File("missing/folder/plan.txt"), 0), 0u);

  // Replacing an existing file needs the user's yes.
  WriteBytes(Plan("Kept"), "[Length]\nHours=16\n");
  sink.Answer(mrNo);
  EXPECT_FALSE(m.SaveSchedule(Plan("Kept")));
  EXPECT_EQ(FileBytes(Plan("Kept")), "[Length]\nHours=16\n");
}

// False tells the caller to stay open, as after Cancel; Yes saves to the plan's own file first and
// then returns true.
TEST_F(PlanFilesTest, ClosingWithChangesAsks) {
  WriteBytes(Plan("A"), "[Length]\nHours=16\n[Schedule]\nActivity1=30 07:00 One\n");
  TPlanModel m;
  m.OpenSchedule("A");
  m.SetText("Activity", 1, "Changed");
  m.SetModified(true);
  sink.Answer(mrCancel);
  EXPECT_FALSE(m.ConfirmSaveChanges());
  sink.Answer(mrYes);
  EXPECT_TRUE(m.ConfirmSaveChanges());
  EXPECT_NE(FileBytes(Plan("A")).find("Changed"), std::string::npos);
  EXPECT_EQ(sink.Last(), "Save changes to " + Plan("A") + "?");
}

TEST_F(PlanFilesTest, ArchiveMovesTheScheduleAndOpensTodays) {
  WriteBytes(Plan("Dec 10, 2026, Thu"), "[Length]\nHours=16\n[Schedule]\nActivity1=30 07:00 Yesterday\n");
  WriteBytes(Plan("Dec 11, 2026, Fri"), "[Length]\nHours=16\n[Schedule]\nActivity1=30 07:00 Today\n");
  TPlanModel m;
  m.OpenSchedule("Dec 10, 2026, Thu");
  m.Archive();
  // The year and month folders come from the day in the plan's name. Once the file has moved, the
  // plan named for the clock's day is opened in its place.
  const std::string archived = home.File("plans/archive/2026/Dec/Dec 10, 2026, Thu.txt");
  EXPECT_TRUE(fs::exists(archived));
  EXPECT_FALSE(fs::exists(Plan("Dec 10, 2026, Thu")));
  EXPECT_EQ(m.ScheduleName, "Dec 11, 2026, Fri");
  EXPECT_EQ(m.Text("Activity", 1), "Today");

  // OpenSchedule takes a full path as well as a bare name. A plan already below the archive folder
  // is not moved again; the user is only told.
  m.OpenSchedule(archived);
  m.Archive();
  EXPECT_EQ(sink.Last(), "This schedule is already in the archive");
}

TEST_F(PlanFilesTest, PasteFromDiaryMakesAFixedSchedule) {
  // The second item uses " . " instead of " - " and still becomes a fixed row. The first figure in
  // its brackets, 45, is taken, not the 50 it is compared with.
  const std::string page =
      "<p><b><font size=\"4\">Diary (15.5 h)</font> </b></p>\n<p>\n<ul type=\"circle\">\n"
      "<li>07:00 - Exercise &amp; stretch<i><font size=\"1\"> (30 min; 100% of 30 min)</font></i></li>\n"
      "<li>07:30 . Reading<i><font size=\"1\"> (45 min; 90% of 50 min)</font></i></li>\n</ul>\n";
  TPlanModel m;
  m.PasteFromDiary(page);
  // A pasted plan is written with CR LF and no blank line between the sections, unlike one written
  // by SaveSchedule.
  EXPECT_EQ(FileBytes(Plan("Diary")), "[Length]\r\nHours=15.5\r\n[Schedule]\r\nActivity1=30 07:00 Exercise & stretch\r\n"
                                  "Activity2=45 07:30 Reading\r\n");
  EXPECT_EQ(m.ScheduleName, "Diary");
  EXPECT_TRUE(m.IsFixedRow(2));

  TPlanModel outside;
  // The title becomes a file name, so its slashes turn into "_" and the leading dots go: the plan
  // stays inside "plans". "long" is no number, so the length falls back to 18 hours with a
  // warning.
  outside.PasteFromDiary("<p>../../escape (long h)</p><ul ><li>08:00 - Walk (20 min)</li></ul>");
  EXPECT_EQ(sink.Last(), "Warning! Cannot decode schedule length\r\nLength set to 18 hours");
  EXPECT_TRUE(fs::exists(Plan("_.._escape")));
  EXPECT_NE(FileBytes(Plan("_.._escape")).find("Hours=18"), std::string::npos);

  TPlanModel none;
  none.PasteFromDiary("");
  EXPECT_EQ(sink.Last(), "No text found in the clipboard");
}

// Pasting a diary saves the schedule shown first, changed or not: what is on its file afterwards is what
// the window showed.
TEST_F(PlanFilesTest, PasteFromDiarySavesTheCurrentScheduleFirst) {
  const std::string text = "[Length]\nHours=16\n\n[Schedule]\nActivity1=30 07:00 Shown\n";
  WriteBytes(Plan("Current"), text);
  TPlanModel m;
  m.OpenSchedule("Current");
  ASSERT_FALSE(m.Modified());
  // The file now differs from the window while the model counts as unmodified. If the paste
  // skipped the save for that reason, this text would still be there below.
  WriteBytes(Plan("Current"), "[Length]\r\nHours=16\r\n[Schedule]\r\nActivity1=30 07:00 Written elsewhere\r\n");
  m.PasteFromDiary("<p>Diary (15 h)</p><ul ><li>08:00 - Walk (20 min)</li></ul>");
  EXPECT_EQ(FileBytes(Plan("Current")), text);
  EXPECT_EQ(m.ScheduleName, "Diary");
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// A day's plan is named with the English month, which the statistics read back in any language, and the
// weekday of the user's language; a name written in the user's language is read back too.
TEST_F(PlanFilesTest, DateNamesKeepTheMonthReadableAndShowTheLocalesWeekday) {
  // The settings are shared by the whole program and are put back on the last line. The checks
  // between are EXPECT, which carry on after a failure; an ASSERT would return before that.
  TFormatSettings saved = FormatSettings();
  // Months count from 0, so 11 is December; weekdays count from 0 at Sunday, so 5 is Friday.
  FormatSettings().ShortMonthNames[11] = "dic";
  FormatSettings().ShortDayNames[5] = "vie";
  const std::string name = TPlanModel::DateName(EncodeDate(2026, 12, 11));
  EXPECT_EQ(name, "Dec 11, 2026, vie");
  for (const std::string& written : {name, std::string("dic 11, 2026, vie")}) {
    int year = 0, month = 0, day = 0;
    EXPECT_TRUE(ScheduleDateParts(written, year, month, day)) << written;
    // Packs the date into one number, 2026 * 10000 + 12 * 100 + 11, so a single check covers all
    // three parts.
    EXPECT_EQ(year * 10000 + month * 100 + day, 20261211) << written;
  }
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  FormatSettings() = saved;
}

}  // namespace

namespace {

TEST_F(PlanFilesTest, APlanWithValuesNoDayHoldsIsRefusedWithOneMessage) {
  // Each once ended the program: the hour text of 2^31 hours and more cannot be made.
  const char* const cases[] = {
      "[Length]\nHours=2147483648\n[Schedule]\nActivity1=30 07:00 One\n",
      "[Length]\nHours=1e308\n[Schedule]\nActivity1=30 07:00 One\n",
      "[Length]\nHours=16\n[Schedule]\nActivity1=30 2147483648:00 One\n",
      "[Length]\nHours=16\n[Schedule]\nActivity1=1e300 07:00 One\n",
      "[Length]\nHours=16\n[Schedule]\nActivity1=30 07:00 One\nActivity2=99999999999 - Two\n",
  };
  int k = 0;
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const std::string name = "Bad" + std::to_string(++k);
    WriteBytes(Plan(name), text);
    sink.Clear();
    TPlanModel m;
    m.OpenSchedule(name);
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_EQ(sink.Texts()[0].rfind("This plan file is damaged and was not opened", 0), 0u) << sink.Texts()[0];
    // In the last case the first row is sound and only the second is bad, yet no row is kept: a
    // plan is refused whole.
    EXPECT_EQ(m.Text("Activity", 1), "");
    EXPECT_FALSE(m.Modified());
    // The file is left as it was.
    EXPECT_EQ(FileBytes(Plan(name)), std::string(text));
  }
}

// A plan file the settings reader refuses (larger than any plan, no plain file) is not opened as an empty
// plan under its name: one message, and a later save asks for a name instead of writing over the file.
TEST_F(PlanFilesTest, APlanFileTheReaderRefusesIsNotOpenedNorWrittenOver) {
  const std::string head = "[Length]\nHours=15\n[Schedule]\nActivity1=30 07:00 Read\n";
  const std::string large = Plan("Large"), pipe = Plan("Pipe");
  {
    const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    // Stretches the file to 20 MiB, filled with zero bytes after the text. The start is still a
    // well-formed plan, so the size is what gets it refused.
    ASSERT_EQ(::ftruncate(fd, off_t(20) << 20), 0);
    ::close(fd);
  }
  // Opening a pipe for reading normally waits for a writer, and none comes here, so a reader that
  // simply opened it would hang the test.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  for (const std::string& path : {large, pipe}) {
    SCOPED_TRACE(path);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    sink.Clear();
    TPlanModel m;
    m.OpenSchedule(path);
    ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(sink.Texts()[0].rfind("This plan file is damaged and was not opened", 0), 0u) << sink.Texts()[0];
    // The model must not keep the refused path as its file, or the next save would go straight to
    // it.
    EXPECT_NE(m.ScheduleFile, path);
    EXPECT_EQ(m.Text("Activity", 1), "");
    // A save now has no file of the user's to go to: without a chosen name nothing is written.
    m.InsertActivity();
    // No view is set, so there is nobody to choose a name and the save gives up.
    EXPECT_FALSE(m.SaveSchedule());
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // The same inode shows that the file was not replaced by a new one of that name; mode, size
    // and time show that it was not changed in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }
}

}  // namespace
