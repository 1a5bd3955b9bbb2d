/*
 * Checks that the program's settings survive a save and a load, that missing or bad values fall
 * back without stopping the load, and that an older settings file is taken over once. A
 * TMainSettings object is written to and read from an ini file, except for the help source, which
 * lives in the global HelpSettings. The tests work in a temporary home whose bin folder must exist
 * before saving, and the sink collects the messages that failures produce.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>

#include "foundation/help.h"
#include "platform/ini.h"
#include "shell/main_settings.h"
#include "shell_settings_support.h"

namespace fs = std::filesystem;

namespace {

// Fills the settings with values that differ from the defaults checked below, so a value lost
// between saving and loading shows up. It also changes the global HelpSettings, so calling it has
// an effect beyond the object it returns.
TMainSettings ChangedSettings() {
  TMainSettings s;
  s.Font.Name = "DejaVu Sans";
  s.Font.SetSize(11);
  s.Font.Style = fsBold | fsItalic;
  s.Language = "Polish";
  s.RTFFilter = "TWBASHRD";
  s.ChoiceX = 123;
  s.ChoiceY = 45;
  s.DebuggingVersion = true;
  s.ShowTips = false;
  HelpSettings.Source = 2;  // the help unit holds the source the file keeps
  s.ReportPath = "/home/User/Reports";
  s.MidnightShift = 4;
  s.Level = 3;
  s.RemoveFormatting = false;
  s.EMailAddressee = "a@b.example";
  s.FAQFile = "/x/faq.htm";
  s.ContentsType = 7;
  // The comma checks that the value is kept as one text and not split into a list.
  s.AlarmFile = "/snd/Alarm, loud.mp3";
  // The array counts from 0 and the keys from 1, so this column is stored as Col3.
  s.BrowserColumns[2] = {"Topic", 310};
  s.Workload.ColWidth = {61, 141, 51};
  s.Workload.Width = 700;
  s.Workload.Height = 500;
  s.Workload.Top = 11;
  s.Workload.Left = 12;
  s.Workload.DateFormat = "dd.mm.yy";
  s.Workload.MColWidth = {31, 101, 71};
  return s;
}

const TScreenMetrics Screen{1920, 1080, 15, 23};

}  // namespace

TEST_F(ShellSettingsTest, SettingsAreWrittenUnderTheirKeysAndReadBack) {
  fs::create_directories(dir.File("home") + "/bin");
  const TMainSettings written = ChangedSettings();
  {
    // The inner scope ends the writing ini before the file is opened again for checking.
    TIniFile ini(MainSettingsFileName());
    ASSERT_TRUE(written.Save(ini, false));
  }
  EXPECT_EQ(MainSettingsFileName(), Bin("korvantis.ini"));

  struct Key {
    const char* section;
    const char* key;
    const char* value;
  };
  // The literal names and values fix the file format: switches are stored as 1 and 0, the font
  // style as letters. Renaming a key would make the settings in existing files unreadable. Columns
  // that were not changed are written too, such as Col18 with its default.
  const Key keys[] = {
      {"Application", "Font Name", "DejaVu Sans"}, {"Application", "Font Style", "BI"},
      {"Language", "Localization", "Polish"},     {"Reading", "RTF filter", "TWBASHRD"},
      {"Windows", "ChoiceX", "123"},              {"Windows", "ChoiceY", "45"},
      {"System", "Debugging version", "1"},       {"System", "Show tips", "0"},
      {"Help", "Source", "2"},                    {"Statistics", "Report Path", "/home/User/Reports"},
      {"Learning", "Midnight shift", "4"},        {"Korvantis", "Level", "3"},
      {"Korvantis", "Remove formatting", "0"},    {"E-Mail", "Addressee", "a@b.example"},
      {"E-Mail", "FAQ file", "/x/faq.htm"},       {"Contents", "Type", "7"},
      {"Alarm", "File", "/snd/Alarm, loud.mp3"},  {"Browser", "Col1 Name", "Sel"},
      {"Browser", "Col3 Name", "Topic"},          {"Browser", "Col3 Width", "310"},
      {"Browser", "Col18 Name", "ElNo"},          {"Browser", "Col18 Width", "53"},
      {"Workload", "Col2 Width", "141"},          {"Workload", "Width", "700"},
      {"Workload", "Date format", "dd.mm.yy"},    {"MWorkload", "Col3 Width", "71"},
  };
  TIniFile ini(MainSettingsFileName(), true);
  for (const auto& k : keys) EXPECT_EQ(ini.ReadString(k.section, k.key, "?"), k.value) << k.section << "/" << k.key;
  // The alarm time belongs to the alarm operations, not to the settings save.
  EXPECT_FALSE(ini.ValueExists("Alarm", "Time"));

  // Cleared because the save left it at 2; after the load a 2 can only come from the file.
  HelpSettings.Source = 0;
  TMainSettings read;
  read.Load(ini, Screen, true);
  EXPECT_EQ(read.Font, written.Font);
  EXPECT_EQ(read.Language, written.Language);
  EXPECT_EQ(read.RTFFilter, written.RTFFilter);
  EXPECT_EQ(read.ChoiceX, 123);
  EXPECT_EQ(read.ChoiceY, 45);
  EXPECT_TRUE(read.DebuggingVersion);
  EXPECT_FALSE(read.ShowTips);
  EXPECT_EQ(HelpSettings.Source, 2);
  EXPECT_EQ(read.ReportPath, written.ReportPath);
  EXPECT_EQ(read.MidnightShift, 4);
  EXPECT_EQ(read.Level, 3);
  EXPECT_FALSE(read.RemoveFormatting);
  EXPECT_EQ(read.EMailAddressee, written.EMailAddressee);
  EXPECT_EQ(read.ContentsType, 7);
  EXPECT_EQ(read.AlarmFile, written.AlarmFile);
  EXPECT_EQ(read.BrowserColumns[2].Name, "Topic");
  EXPECT_EQ(read.BrowserColumns[2].Width, 310);
  EXPECT_EQ(read.Workload.ColWidth, written.Workload.ColWidth);
  EXPECT_EQ(read.Workload.Width, 700);
  EXPECT_EQ(read.Workload.Height, 500);
  EXPECT_EQ(read.Workload.Top, 11);
  EXPECT_EQ(read.Workload.Left, 12);
  EXPECT_EQ(read.Workload.DateFormat, "dd.mm.yy");
  EXPECT_EQ(read.Workload.MColWidth, written.Workload.MColWidth);
}

TEST_F(ShellSettingsTest, EmptyFileGivesTheDefaults) {
  TIniFile ini(dir.File("none.ini"));
  TMainSettings s;
  s.Load(ini, TScreenMetrics{1000, 700, 15, 20});
  EXPECT_EQ(s.Language, "None");
  EXPECT_EQ(s.RTFFilter, "TWBASHrd");
  // The default place is a fifth of the screen in each direction: 1000 / 5 = 200 and 700 / 5 =
  // 140.
  EXPECT_EQ(s.ChoiceX, 200);
  EXPECT_EQ(s.ChoiceY, 140);
  EXPECT_TRUE(s.ShowTips);
  EXPECT_TRUE(s.RemoveFormatting);
  EXPECT_EQ(s.Level, 0);
  EXPECT_EQ(s.AlarmTime, 0);
  EXPECT_EQ(s.BrowserColumns[0].Name, "Sel");
  EXPECT_EQ(s.BrowserColumns[17].Name, "ElNo");
  EXPECT_EQ(s.BrowserColumns[17].Width, 53);
  // 3 x (60 + 140 + 50) + 8, and 34 x (15 + 3) + 5 x 20 limited to the screen height - 60.
  EXPECT_EQ(s.Workload.Width, 758);
  // The rows would need 34 x 18 + 5 x 20 = 712, more than the limit 700 - 60 = 640.
  EXPECT_EQ(s.Workload.Height, 640);
  EXPECT_EQ(s.Workload.Top, 20);
  EXPECT_EQ(s.Workload.DateFormat, "c, ddd");
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ShellSettingsTest, BadValuesFallBackAndReadingGoesOn) {
  struct Case {
    const char* rtf;
    const char* expected;
  };
  // The filter must have exactly eight letters: seven or nine give the default, while a mix of
  // upper and lower case is accepted as it stands.
  for (const Case& c : {Case{"TWBASHr", "TWBASHrd"}, Case{"TWBASHrdX", "TWBASHrd"}, Case{"twbashRD", "twbashRD"}}) {
    TIniFile ini(dir.File("rtf.ini"));
    ini.WriteString("Reading", "RTF filter", c.rtf);
    // Both numbers are outside their ranges. The address comes from a section after them and shows
    // that reading did not stop at the bad values.
    ini.WriteString("Learning", "Midnight shift", "300");
    ini.WriteString("Korvantis", "Level", "9");
    ini.WriteString("E-Mail", "Addressee", "later@key.example");
    TMainSettings s;
    // Values other than the defaults are set beforehand: a bad number leaves the field as it was
    // and does not reset it to the default.
    s.MidnightShift = 2;
    s.Level = 1;
    s.Load(ini, Screen);
    EXPECT_EQ(s.RTFFilter, c.expected) << c.rtf;
    EXPECT_EQ(s.MidnightShift, 2);
    EXPECT_EQ(s.Level, 1);
    EXPECT_EQ(s.EMailAddressee, "later@key.example");
  }
}

TEST_F(ShellSettingsTest, OlderBrowserSectionIsErasedAndDefaultsApply) {
  const std::string path = dir.File("old.ini");
  {
    std::ofstream out(path);
    // Col18 Name is missing, which marks the section as an older one. The whole section is erased
    // with the stray key in it, while the other sections stay.
    out << "[Browser]\nCol1 Name=Old\nCol1 Width=5\nStray=1\n[Other]\nx=1\n";
  }
  TIniFile ini(path);
  TMainSettings s;
  s.Load(ini, Screen);
  EXPECT_EQ(s.BrowserColumns[0].Name, "Sel");
  EXPECT_EQ(s.BrowserColumns[0].Width, 22);
  EXPECT_FALSE(ini.SectionExists("Browser"));
  EXPECT_EQ(ini.ReadString("Other", "x", ""), "1");

  // With Col18 Name present the section is used; a width of 0 means the default; names keep 8 characters.
  ini.WriteString("Browser", "Col18 Name", "ElementNumber");
  ini.WriteString("Browser", "Col2 Width", "0");
  ini.WriteString("Browser", "Col2 Name", "Num");
  // Loading into the same object replaces the defaults of the first load. "ElementNumber" is cut
  // to "ElementN", and the width 0 gives the column's default 39.
  s.Load(ini, Screen);
  EXPECT_EQ(s.BrowserColumns[17].Name, "ElementN");
  EXPECT_EQ(s.BrowserColumns[1].Name, "Num");
  EXPECT_EQ(s.BrowserColumns[1].Width, 39);
}

TEST_F(ShellSettingsTest, ReadOnlyAndFailedSaves) {
  fs::create_directories(dir.File("home") + "/bin");
  const std::string path = MainSettingsFileName();
  {
    TIniFile ini(path);
    // With the read-only flag the save gives false before anything is written, so the file does
    // not even come into being.
    EXPECT_FALSE(ChangedSettings().Save(ini, true));
  }
  EXPECT_FALSE(fs::exists(path));

  // A file that cannot be written: reported, not thrown.
  std::ofstream(dir.File("afile")) << "x";
  // The path runs through a regular file where a folder would be needed, so writing fails whatever
  // rights the user has.
  TIniFile broken(dir.File("afile/korvantis.ini"));
  EXPECT_FALSE(ChangedSettings().Save(broken, false));
  ASSERT_EQ(sink.shown.size(), 1u);
  // rfind with position 0 tests only the beginning, so the rest of the message is free to change.
  EXPECT_EQ(sink.shown[0].text.rfind("Cannot write to korvantis.ini", 0), 0u);

  // The read-only test: the owner's write permission.
  EXPECT_FALSE(MainIniReadOnly(path));
  // The test for read-only leaves this key behind as a trace of its trial write.
  EXPECT_EQ(TIniFile(path).ReadString("Test", "Read-Only", "?"), "0");
  chmod(path.c_str(), 0444);
  // The unchanged time shows that a protected file is recognised without a trial write. The mode
  // has to be looked at for this, since root could write to it anyway.
  const auto before = fs::last_write_time(path);
  EXPECT_TRUE(MainIniReadOnly(path));
  EXPECT_EQ(fs::last_write_time(path), before);
}

TEST_F(ShellSettingsTest, MigrationWritesTheNewFileBeforeRemovingTheOldOnce) {
  fs::create_directories(dir.File("home") + "/bin");
  {
    std::ofstream out(OldSettingsFileName());
    // Two good values that must be carried over, a filter of the wrong length that must become the
    // default, and a section that is not part of the settings.
    out << "[Language]\nLocalization=Czech\n[Korvantis]\nLevel=2\n[Systems]\nSystem1=/data/Coll\n"
        << "[Reading]\nRTF filter=abc\n";
  }
  EXPECT_TRUE(MigrateOldIniFile(Screen));
  EXPECT_FALSE(fs::exists(OldSettingsFileName()));
  {
    TIniFile ini(MainSettingsFileName(), true);
    EXPECT_EQ(ini.ReadString("Language", "Localization", ""), "Czech");
    EXPECT_EQ(ini.ReadInteger("Korvantis", "Level", -1), 2);
    EXPECT_EQ(ini.ReadString("Reading", "RTF filter", ""), "TWBASHrd");
    // The new file is a full save and not a copy of the old one, so settings the old file lacked
    // are there with their defaults.
    EXPECT_EQ(ini.ReadString("Browser", "Col18 Name", ""), "ElNo");
    // Only the settings pass: the pick list stays behind.
    EXPECT_FALSE(ini.SectionExists("Systems"));
  }
  // Once only: an old file that appears again is left alone while the new one exists.
  { std::ofstream(OldSettingsFileName()) << "[Language]\nLocalization=German\n"; }
  // The existing new file decides: the result is false, the old file is not removed and its
  // "German" does not replace "Czech".
  EXPECT_FALSE(MigrateOldIniFile(Screen));
  EXPECT_TRUE(fs::exists(OldSettingsFileName()));
  EXPECT_EQ(TIniFile(MainSettingsFileName()).ReadString("Language", "Localization", ""), "Czech");
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ShellSettingsTest, FailedMigrationKeepsTheOldFile) {
  fs::create_directories(dir.File("home") + "/bin");
  { std::ofstream(OldSettingsFileName()) << "[Language]\nLocalization=Czech\n"; }
  // Writing the new file fails (a file size limit holds even for root); reading the old one works.
  signal(SIGXFSZ, SIG_IGN);
  // Going over the limit normally ends the process with SIGXFSZ. With the signal ignored the write
  // returns an error instead, which the migration can handle.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered. The hard one stays, so the old value can be set again without
  // special rights.
  small.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &small);
  // The result is kept in a variable so that the limit is lifted before the checks run; their own
  // output could otherwise run into the 64 bytes.
  const bool migrated = MigrateOldIniFile(Screen);
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(migrated);
  // No half-written new file may stay behind, because its presence would stop the next start from
  // migrating again.
  EXPECT_FALSE(fs::exists(MainSettingsFileName()));
  EXPECT_TRUE(fs::exists(OldSettingsFileName()));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text.rfind("Cannot read from kr8.ini", 0), 0u);
}

TEST_F(ShellSettingsTest, FirstStartCreatesTheBinFolder) {
  // With no old file there is nothing to migrate and the result is false, but the folder is made
  // so that a later save has a place to write to. The settings file itself is not created yet.
  EXPECT_FALSE(MigrateOldIniFile(Screen));
  EXPECT_TRUE(fs::is_directory(dir.File("home") + "/bin"));
  EXPECT_FALSE(fs::exists(MainSettingsFileName()));
}
