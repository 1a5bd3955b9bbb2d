#include "shell/main_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "foundation/file_copy.h"
#include "foundation/help.h"
#include "foundation/messages.h"
#include "foundation/rounding.h"
#include "foundation/text_helpers.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/file_streams.h"

namespace {

// Writes of one save reach the file together; the update is closed even when a write throws.
class TIniUpdate {
public:
  explicit TIniUpdate(TIniFile& ini) : ini_(ini) { ini_.BeginUpdate(); }
  ~TIniUpdate() {
    if (open_) try { ini_.EndUpdate(); } catch (...) {}
  }
  void Commit() {
    open_ = false;
    ini_.EndUpdate();
  }

private:
  TIniFile& ini_;
  bool open_ = true;
};

int ReadRanged(const TIniFile& ini, const char* section, const char* key, int held, int low, int high) {
  const int v = ini.ReadInteger(section, key, held);
  return (v < low || v > high) ? held : v;
}

std::string ColKey(int n, const char* what) { return "Col" + std::to_string(n) + " " + what; }

bool RegularFileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

const std::array<TBrowserColumnSetting, BrowserColumnPlaces>& DefaultBrowserColumns() {
  static const std::array<TBrowserColumnSetting, BrowserColumnPlaces> columns{{
      {"Sel", 22},   {"No", 39},   {"Title", 200}, {"Intrv", 35}, {"Reps", 30}, {"Laps", 28},
      {"LastRep", 63}, {"NextRep", 65}, {"Prior", 40}, {"FI", 29},   {"Dif", 33},  {"Type", 43},
      {"AF", 52},    {"Post", 30}, {"Delay", 52},  {"Ord", 30},   {"UF", 52},   {"ElNo", 53},
  }};
  return columns;
}

std::string MainSettingsFileName() { return JoinPath(ProgramFolder(), "\\bin\\korvantis.ini"); }
std::string OldSettingsFileName() { return JoinPath(ProgramFolder(), "\\bin\\kr8.ini"); }
std::string ShippedAlarmSoundFileName() { return JoinPath(ProgramFolder(), "\\bin\\alarm.wav"); }

// ---------------------------------------------------------------------------------------------------
// LoadSettings / SaveSettings

void TMainSettings::Load(TIniFile& ini, const TScreenMetrics& metrics, bool readOnly) {
  ReadFontFromIni(ini, Font, "Application", Font, "Font");
  Language = ini.ReadString("Language", "Localization", Language);
  RTFFilter = ini.ReadString("Reading", "RTF filter", RTFFilter);
  if (RTFFilter.size() != 8) RTFFilter = "TWBASHrd";
  if (ChoiceX < 0) ChoiceX = RoundNearest(metrics.Width / 5.0);
  if (ChoiceY < 0) ChoiceY = RoundNearest(metrics.Height / 5.0);
  ChoiceX = ini.ReadInteger("Windows", "ChoiceX", ChoiceX);
  ChoiceY = ini.ReadInteger("Windows", "ChoiceY", ChoiceY);
  DebuggingVersion = ini.ReadBool("System", "Debugging version", DebuggingVersion);
  ShowTips = ini.ReadBool("System", "Show tips", ShowTips);
  HelpSettings.Source =
      static_cast<std::uint8_t>(ReadRanged(ini, "Help", "Source", HelpSettings.Source, 0, 255));
  ReportPath = ini.ReadString("Statistics", "Report Path", ReportPath);
  // A shift outside 0..255 is not valid: the value held stays and reading goes on.
  MidnightShift = static_cast<std::uint8_t>(ReadRanged(ini, "Learning", "Midnight shift", MidnightShift, 0, 255));
  Level = static_cast<std::uint8_t>(ReadRanged(ini, "Korvantis", "Level", Level, 0, 3));
  RemoveFormatting = ini.ReadBool("Korvantis", "Remove formatting", RemoveFormatting);
  EMailAddressee = ini.ReadString("E-Mail", "Addressee", EMailAddressee);
  ContentsType = static_cast<std::uint8_t>(ReadRanged(ini, "Contents", "Type", ContentsType, 0, 255));

  // Browser columns
  try {
    if (ini.ReadString("Browser", "Col18 Name", "").empty()) {
      // An older form of the section: discarded, the defaults apply and are written at the end of the run.
      // A file that cannot be written keeps it; the save at the end rewrites it anyway.
      if (!readOnly) try { ini.EraseSection("Browser"); } catch (const std::exception&) {}
      BrowserColumns = DefaultBrowserColumns();
    }
    const auto& defaults = DefaultBrowserColumns();
    for (int n = 1; n <= BrowserColumnPlaces; ++n) {
      auto& column = BrowserColumns[n - 1];
      const auto& def = defaults[n - 1];
      column.Name = ini.ReadString("Browser", ColKey(n, "Name"), def.Name).substr(0, 8);
      const int width = ini.ReadInteger("Browser", ColKey(n, "Width"), def.Width);
      column.Width = width == 0 ? def.Width : width;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading browser parameters", &e);
  }

  // Workload window
  auto& w = Workload;
  for (int n = 1; n <= 3; ++n)
    w.ColWidth[n - 1] = ini.ReadInteger("Workload", ColKey(n, "Width"), w.ColWidth[n - 1]);
  const int defWidth = 3 * (w.ColWidth[0] + w.ColWidth[1] + w.ColWidth[2]) + 8;
  const int defHeight = 34 * (metrics.FontHeight + 3) + 5 * metrics.CaptionHeight;
  w.Width = std::min(ini.ReadInteger("Workload", "Width", w.Width > 0 ? w.Width : defWidth), metrics.Width - 20);
  w.Height = std::min(ini.ReadInteger("Workload", "Height", w.Height > 0 ? w.Height : defHeight), metrics.Height - 60);
  w.Top = ini.ReadInteger("Workload", "Top", w.Top > 0 ? w.Top : metrics.CaptionHeight);
  w.Left = ini.ReadInteger("Workload", "Left", w.Left > 0 ? w.Left : metrics.CaptionHeight);
  w.DateFormat = ini.ReadString("Workload", "Date format", w.DateFormat);
  for (int n = 1; n <= 3; ++n)
    w.MColWidth[n - 1] = ini.ReadInteger("MWorkload", ColKey(n, "Width"), w.MColWidth[n - 1]);

  AlarmTime = ini.ReadFloat("Alarm", "Time", AlarmTime);
  AlarmFile = ini.ReadString("Alarm", "File", AlarmFile);
  // This system has no sounds of its own to fall back on: a first start rings with the program's.
  if (AlarmFile.empty()) AlarmFile = ShippedAlarmSoundFileName();
}

void TMainSettings::WriteMainKeys(TIniFile& ini) const {
  WriteFontToIni(ini, Font, "Application", "Font");
  ini.WriteString("Language", "Localization", Language);
  ini.WriteString("Reading", "RTF filter", RTFFilter);
  ini.WriteInteger("Windows", "ChoiceX", ChoiceX);
  ini.WriteInteger("Windows", "ChoiceY", ChoiceY);
  ini.WriteBool("System", "Debugging version", DebuggingVersion);
  ini.WriteBool("System", "Show tips", ShowTips);
  ini.WriteInteger("Help", "Source", HelpSettings.Source);
  ini.WriteString("Statistics", "Report Path", ReportPath);
  ini.WriteInteger("Learning", "Midnight shift", MidnightShift);
  ini.WriteBool("Korvantis", "Remove formatting", RemoveFormatting);
  ini.WriteInteger("Korvantis", "Level", Level);
  ini.WriteInteger("Contents", "Type", ContentsType);
  ini.WriteString("E-Mail", "Addressee", EMailAddressee);
  ini.WriteString("E-Mail", "FAQ file", FAQFile);
  ini.WriteString("Alarm", "File", AlarmFile);
}

void TMainSettings::WriteBrowserColumns(TIniFile& ini) const {
  for (int n = 1; n <= BrowserColumnPlaces; ++n) {
    ini.WriteString("Browser", ColKey(n, "Name"), BrowserColumns[n - 1].Name.substr(0, 8));
    ini.WriteInteger("Browser", ColKey(n, "Width"), BrowserColumns[n - 1].Width);
  }
}

void TMainSettings::WriteWorkloadParameters(TIniFile& ini) const {
  const auto& w = Workload;
  for (int n = 1; n <= 3; ++n) ini.WriteInteger("Workload", ColKey(n, "Width"), w.ColWidth[n - 1]);
  ini.WriteInteger("Workload", "Width", w.Width);
  ini.WriteInteger("Workload", "Height", w.Height);
  ini.WriteInteger("Workload", "Top", w.Top);
  ini.WriteInteger("Workload", "Left", w.Left);
  ini.WriteString("Workload", "Date format", w.DateFormat);
  for (int n = 1; n <= 3; ++n) ini.WriteInteger("MWorkload", ColKey(n, "Width"), w.MColWidth[n - 1]);
}

void TMainSettings::SaveTo(TIniFile& ini) const {
  TIniUpdate update(ini);
  WriteMainKeys(ini);
  WriteBrowserColumns(ini);
  WriteWorkloadParameters(ini);
  update.Commit();
}

namespace {

// One group of keys reaches the file in one write; a failure is reported with the group's message.
template <class Write>
bool WriteGroup(TIniFile& ini, const char* failure, Write write) {
  try {
    TIniUpdate update(ini);
    write();
    update.Commit();
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException(failure, &e);
    return false;
  }
}

}  // namespace

bool TMainSettings::Save(TIniFile& ini, bool readOnly) const {
  if (readOnly) return false;
  // A file that refused the first group refuses the others too: one message says so.
  return WriteGroup(ini, "Cannot write to korvantis.ini", [&] { WriteMainKeys(ini); }) &&
         WriteGroup(ini, "Error writing browser parameters", [&] { WriteBrowserColumns(ini); }) &&
         WriteGroup(ini, "Error writing workload paramters", [&] { WriteWorkloadParameters(ini); });
}

// ---------------------------------------------------------------------------------------------------
// Read-only test and migration

bool MainIniReadOnly(const std::string& path) {
  TIniFile ini(path);
  return MainIniReadOnly(ini);
}

bool MainIniReadOnly(TIniFile& ini) {
  const std::string& path = ini.FileName();
  struct stat st {};
  // The owner's write permission stands for the read-only attribute (root may write regardless).
  if (::stat(path.c_str(), &st) == 0 && ((st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0)) return true;
  try {
    ini.WriteBool("Test", "Read-Only", false);
  } catch (...) {
  }
  return false;
}

bool MigrateOldIniFile(const TScreenMetrics& metrics) {
  const std::string newPath = MainSettingsFileName();
  const std::string oldPath = OldSettingsFileName();
  try {
    std::error_code ec;
    if (std::filesystem::exists(newPath, ec)) return false;
    if (!RegularFileExists(oldPath)) {
      CreateDirectoryPath(ExtractFileDir(newPath));
      return false;
    }
    // An old file that cannot be read would read as empty; it must not be replaced by defaults.
    if (!TInputFile(oldPath, std::ios::binary)) throw std::runtime_error("Cannot open " + oldPath);
    TMainSettings settings;
    {
      TIniFile old(oldPath, true);
      // One the settings reader refuses (too large) would be taken over as defaults, then removed.
      if (const std::string error = old.LoadError(); !error.empty()) throw std::runtime_error(oldPath + ": " + error);
      settings.Load(old, metrics, true);
    }
    {
      // The new file is complete on disk before the old one goes, so a failure loses nothing.
      TIniFile ini(newPath);
      settings.SaveTo(ini);
    }
    std::filesystem::remove(oldPath, ec);  // a leftover old file is harmless: it is not read again
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot read from kr8.ini", &e);
    return false;
  }
}

void WriteAlarmTime(TIniFile& ini, TDateTime time) {
  try {
    ini.WriteFloat("Alarm", "Time", time);
  } catch (...) {
    // A read-only settings file: the alarm still works for this run.
  }
}

// ---------------------------------------------------------------------------------------------------
// Pick list

std::vector<std::string> ReadPickList(const TIniFile& ini) {
  std::vector<std::string> list;
  list.reserve(PickListSize);
  for (int n = 1; n <= PickListSize; ++n) list.push_back(ini.ReadString("Systems", "System" + std::to_string(n), ""));
  return list;
}

std::string LastCollectionName(const TIniFile& ini) { return ini.ReadString("Systems", "System1", ""); }

void AddToPickList(TIniFile& ini, const std::string& path, bool readOnly) {
  if (readOnly) return;
  try {
    const std::string base = ChangeFileExt(path, "");
    std::vector<std::string> out{base};
    for (const auto& entry : ReadPickList(ini)) {
      if (entry.empty()) continue;
      if (std::any_of(out.begin(), out.end(), [&](const std::string& e) { return SameText(e, entry); })) continue;
      out.push_back(entry);
    }
    if (out.size() > PickListSize) out.resize(PickListSize);
    // The list is written whole, so no stale key behind it can repeat an entry.
    TIniUpdate update(ini);
    for (int n = 1; n <= PickListSize; ++n) {
      const std::string key = "System" + std::to_string(n);
      if (n <= static_cast<int>(out.size()))
        ini.WriteString("Systems", key, out[n - 1]);
      else
        ini.DeleteKey("Systems", key);
    }
    update.Commit();
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string("Error adding to file pick-list") + CRLF + "Filename=" + path, &e);
  }
}

void RemoveFirstFromPickList(TIniFile& ini, bool readOnly) {
  if (readOnly) return;
  try {
    const auto list = ReadPickList(ini);
    TIniUpdate update(ini);
    ini.EraseSection("Systems");
    for (int n = 2; n <= PickListSize; ++n)
      if (!list[n - 1].empty()) ini.WriteString("Systems", "System" + std::to_string(n - 1), list[n - 1]);
    update.Commit();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot delete last system used from file pick-list", &e);
  }
}

std::string PickListCaption(const std::string& path) {
  // Both whole: cut, a backup's name loses the date that tells it from the others, and two collections of
  // one name in deep folders look alike. Folders keep their case: on this system it tells folders apart.
  const std::string name = ChangeFileExt(ExtractFileName(path), "");
  const std::string folder = ExcludeTrailingSeparator(ExtractFilePath(path));
  return name + " \t " + folder;
}
