#pragma once
// The main settings file "<program folder>/bin/korvantis.ini": the program's own settings, independent
// of any collection. GUI-free.
//
// What this offers the main window:
// - MainSettingsFileName(), OldSettingsFileName(): the two paths.
// - MigrateOldIniFile(metrics): when korvantis.ini is missing, takes the settings of an older kr8.ini over
//   once (the new file is written before the old one is removed), or creates the "bin" folder.
// - MainIniReadOnly(path): the read-only test made once at start-up (kept as IniReadOnly).
// - TMainSettings: the values of LoadSettings/SaveSettings (fonts, language, RTF filter, choice dialog
//   place, tips, help source, report path, midnight shift, user level, e-mail, contents type, alarm,
//   browser columns, workload window). Load(ini, metrics) reads them, each default being the value held at
//   that moment; Save(ini, readOnly) writes them back in one atomic write (nothing when readOnly).
//   The values are plain fields: the main window copies them to and from the program's state. The help
//   source ("Help"/"Source") is the help unit's own (HelpSettings.Source): read into it and written from it,
//   so that a source chosen in the options or given up by the help itself is the one the file keeps.
// - The pick list of recent collections (section "Systems", System1 = most recent): ReadPickList,
//   LastCollectionName, AddToPickList, RemoveFirstFromPickList, PickListCaption. Names compare
//   case-insensitively (SameText); paths keep their case.
// - WriteAlarmTime(ini, time): the alarm operations' write of "Alarm"/"Time" (not stopped by a read-only
//   file; a failed write does not interrupt the alarm).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "collection/fonts.h"
#include "platform/clock.h"

class TIniFile;

// Screen figures the defaults depend on; the user interface fills them before loading.
struct TScreenMetrics {
  int Width = 1024;
  int Height = 768;
  int FontHeight = 15;      // the main form's font: text height plus external leading
  int CaptionHeight = 23;   // the allowance of a window caption
};

struct TBrowserColumnSetting {
  std::string Name;  // at most 8 characters
  int Width = 0;
};
inline constexpr int BrowserColumnPlaces = 18;
// The defaults of the 18 places ("Sel" 22, "No" 39, ... "ElNo" 53).
const std::array<TBrowserColumnSetting, BrowserColumnPlaces>& DefaultBrowserColumns();

struct TWorkloadSettings {
  std::array<int, 3> ColWidth{60, 140, 50};
  int Width = 0, Height = 0, Top = 0, Left = 0;  // 0 before the first load: the defaults apply
  std::string DateFormat = "c, ddd";
  std::array<int, 3> MColWidth{30, 100, 70};
};

struct TMainSettings {
  // "Application": the main form's font (also the toolbars' font)
  TFont Font = [] { TFont f; f.SetSize(9); return f; }();  // the form sets its own font first
  std::string Language = "None";                   // "Language"/"Localization"
  std::string RTFFilter = "TWBASHrd";              // "Reading"/"RTF filter", exactly 8 letters
  std::int32_t ChoiceX = -1, ChoiceY = -1;         // "Windows"; -1: a fifth of the screen
  bool DebuggingVersion = false;                   // "System"/"Debugging version"
  bool ShowTips = true;                            // "System"/"Show tips"
  std::string ReportPath;                          // "Statistics"/"Report Path"
  std::uint8_t MidnightShift = 0;                  // "Learning"/"Midnight shift"
  std::uint8_t Level = 0;                          // "Korvantis"/"Level", 0 Beginner .. 3 Professional
  bool RemoveFormatting = true;                    // "Korvantis"/"Remove formatting"
  std::string EMailAddressee;                      // "E-Mail"/"Addressee"
  std::string FAQFile;                             // "E-Mail"/"FAQ file": written only
  std::uint8_t ContentsType = 0;                   // "Contents"/"Type"
  TDateTime AlarmTime = 0;                         // "Alarm"/"Time": read only here
  std::string AlarmFile;                           // "Alarm"/"File"; loaded: the shipped sound when unset
  std::array<TBrowserColumnSetting, BrowserColumnPlaces> BrowserColumns = DefaultBrowserColumns();
  TWorkloadSettings Workload;

  // LoadSettings. A "Browser" section of an older form (no "Col18 Name") is erased unless readOnly.
  // Failures of the browser section are reported ("Error reading browser parameters"); the other keys
  // are still read. Values out of their range keep the value held.
  void Load(TIniFile& ini, const TScreenMetrics& metrics, bool readOnly = false);
  // SaveSettings: nothing when readOnly; the settings, then the browser columns, then the workload window,
  // each group one write; the first failure is reported (settings: "Cannot write to korvantis.ini") and
  // ends the save. Returns whether the file was written.
  bool Save(TIniFile& ini, bool readOnly) const;
  // Save's writes in one deferred update; throws on failure (the migration reports it its own way).
  void SaveTo(TIniFile& ini) const;

 private:
  // The three groups of Save, each of them one write; a failure of the browser columns is reported as
  // "Error writing browser parameters", of the workload window as "Error writing workload paramters".
  void WriteMainKeys(TIniFile& ini) const;
  void WriteBrowserColumns(TIniFile& ini) const;
  void WriteWorkloadParameters(TIniFile& ini) const;
};

std::string MainSettingsFileName();  // ProgramFolder() + "/bin/korvantis.ini"
std::string OldSettingsFileName();   // ProgramFolder() + "/bin/kr8.ini"
// The alarm sound that comes with the program, ProgramFolder() + "/bin/alarm.wav": the alarm sound of a
// first start ("Alarm"/"File" missing or empty).
std::string ShippedAlarmSoundFileName();

// True when the file exists without the owner's write permission; otherwise writes "Test"/"Read-Only"=0
// as a write test (its failure ignored) and answers false.
bool MainIniReadOnly(const std::string& path);
// The same test made through the settings object the program keeps, so that start-up loads the file once.
bool MainIniReadOnly(TIniFile& ini);

// Called when the main settings file does not exist. With an older kr8.ini: its settings are loaded,
// written to korvantis.ini, and only then is kr8.ini deleted; the pick list and other sections are not
// taken over. Without one: the "bin" folder is created. Failures: "Cannot read from kr8.ini" (the old
// file is kept when the new one could not be written). Returns true when a migration took place.
bool MigrateOldIniFile(const TScreenMetrics& metrics);

// Writes "Alarm"/"Time"; a failure is swallowed so that setting or cancelling an alarm goes on.
void WriteAlarmTime(TIniFile& ini, TDateTime time);

// ---- pick list ----
inline constexpr int PickListSize = 11;
// System1..System11 (index 0 = System1), empty where missing.
std::vector<std::string> ReadPickList(const TIniFile& ini);
// "Systems"/"System1"; empty when absent.
std::string LastCollectionName(const TIniFile& ini);
// Puts path (its extension dropped) at the top; equal entries (case-insensitively) leave, the others keep
// their order; at most 11 are kept. Nothing when readOnly. Failure: "Error adding to file pick-list".
void AddToPickList(TIniFile& ini, const std::string& path, bool readOnly);
// Drops System1; every other entry moves up by one (a gap stays a gap). Nothing when readOnly.
void RemoveFirstFromPickList(TIniFile& ini, bool readOnly);
// The menu caption: name + " \t " + folder, both whole.
std::string PickListCaption(const std::string& path);
