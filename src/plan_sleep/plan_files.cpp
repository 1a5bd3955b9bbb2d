// Schedule files: "plans/<name>.txt", INI text with the day's length and one line per activity.
#include <stdexcept>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "collection/database.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/formats.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "plan_sleep/plan_model.h"
#include "platform/codepage.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

// Moves plans between the grid and their text files, and also imports them from diary HTML and
// archives them. Opening asks about unsaved changes, clears the grid, then reads the activity
// lines in number order and recomputes; saving turns rows back into the same line format and
// writes the file in one go. ScheduleFile, ScheduleName and the modified flag are shared by all
// these paths, so the order in which they are set matters. Loading throws on values out of range
// and then falls back to an empty "noname" plan. A daily copy is saved with its choice lists
// resolved and is loaded again.
std::string NameOf(const std::string& path) { return ChangeFileExt(ExtractFileName(path), ""); }

// Leaves value untouched on failure, so the caller can supply its own default. ValReal returns 0
// for success.
bool ReadReal(std::string text, double& value) {
  TrimCharSet(text, MakeCharSet(" "), true, true);
  double v = 0;
  if (text.empty() || ValReal(text, v) != 0) return false;
  value = v;
  return true;
}

// A name taken from outside (the clipboard) as a plain file name inside the plans folder.
std::string PlainFileName(std::string name) {
  for (char& c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
  // Dots at the ends go too: "../x" first becomes ".._x" and then "_x", while ".." ends up empty
  // and is replaced by "noname".
  TrimCharSet(name, MakeCharSet(" ."), true, true);
  return name.empty() ? std::string("noname") : name;
}

}  // namespace

std::string TPlanModel::DateName(TDateTime date) {
  // The month in English whatever the locale, so that the statistics read the date back from the name
  // in any language; the weekday, which nothing reads back, in the user's.
  TFormatSettings settings;
  settings.ShortDayNames = FormatSettings().ShortDayNames;
  // Archive cuts this layout by position: in "Mar 05, 2024, Tue" the month is the first three
  // characters and the year the four from index 8. Changing the format means changing that code
  // too.
  return FormatDateTime("mmm dd, yyyy, ddd", date, settings);
}

std::string TPlanModel::SchedulePath(const std::string& name) { return JoinPath(PlansFolder(), name + ".txt"); }

void TPlanModel::FillScheduleList(std::vector<std::string>& names) const {
  names.clear();
  std::error_code ec;
  // With the error code given, a folder that cannot be opened yields an empty list. Subfolders are
  // not entered, so archived plans stay out of the list.
  for (const auto& entry : fs::directory_iterator(PlansFolder(), ec)) {
    const std::string file = entry.path().filename().string();
    if (entry.is_regular_file(ec) && SameText(ExtractFileExt(file), ".txt")) names.push_back(NameOf(file));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
}

// True means the caller may discard the grid. It is false on Cancel and also when the save fails,
// so every caller must stop then.
bool TPlanModel::ConfirmSaveChanges() {
  if (!Modified()) return true;
  switch (AskYesNoCancel("Save changes to " + ScheduleFile + "?")) {
    case mrYes: return SaveSchedule();
    // Clearing the flag records the decision, so that later steps do not ask again.
    case mrNo: SetModified(false); return true;
    default: return false;
  }
}

void TPlanModel::OpenSchedule(const std::string& name) {
  if (!ConfirmSaveChanges()) return;
  // Set before loading, because LoadSchedule changes it to -1 for a plan without activities.
  CurrentRowSelected = 0;
  // A name containing ".txt" in any case is taken as a complete path; others are looked up in the
  // plans folder.
  const std::string path =
      UpperCaseAscii(name).find(".TXT") != std::string::npos ? name : SchedulePath(name);
  // The plan already open is not read again. A caller that has rewritten its file must clear
  // ScheduleFile first, as PasteFromDiary does.
  if (SameText(path, ScheduleFile)) return;
  ScheduleFile = path;
  // Needed before loading, since ParseActivityLine writes into existing rows and would otherwise
  // mix the two plans.
  ClearSchedule(false);
  ScheduleName = NameOf(path);
  if (View) View->ScheduleNameShown(ScheduleName);
  LoadSchedule(path);
}

void TPlanModel::OpenChosenSchedule(const std::string& comboText) {
  if (IsExistingFile(SchedulePath(comboText))) {
    OpenSchedule(comboText);
  } else {
    // A name without a file starts an empty plan under that name; nothing is written to disk until
    // it is saved.
    if (!ConfirmSaveChanges()) return;
    ClearSchedule(false);
    ScheduleName = comboText;
    ScheduleFile = SchedulePath(comboText);
    Recompute(false);
    SetModified(false);
  }
}

std::string ActivityLineFromFile(const std::string& line) {
  // Valid UTF-8 is taken as it is. Otherwise lone A9 bytes are read as line marks, and if the
  // result is still not UTF-8 the original line is converted from code page 1252.
  if (IsValidUtf8(line)) return line;
  std::string marked;
  marked.reserve(line.size() + 8);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    // Within a UTF-8 sequence the byte belongs to a character.
    const bool continuation = i > 0 && static_cast<unsigned char>(line[i - 1]) >= 0x80;
    // In a line with "é" stored as C3 A9 followed later by a single A9, the first A9 stays part of
    // its letter and the second becomes a mark.
    if (c == 0xA9 && !continuation)
      marked += LineMark;
    else
      marked += line[i];
  }
  return IsValidUtf8(marked) ? marked : ConvertFromCodePage(line, 1252);
}

std::string ActivityLineToFile(std::string line) {
  ReplaceAll(line, LineMark, FileLineMark);
  return line;
}

namespace {
// Hours and minutes a plan can hold: anything beyond is a damaged file, refused before it is shown.
constexpr double kPlanHoursLimit = 24.0 * 366;
void CheckPlanValue(double x, double limit, const std::string& what) {
  // The finiteness test is needed because a comparison with NaN is false and would let it pass.
  // LoadSchedule catches the exception and refuses the plan.
  if (!std::isfinite(x) || std::fabs(x) > limit) throw std::range_error(what);
}
}  // namespace

// Fills a grid that has already been cleared. Any exception on the way, whether from the reader or
// from a range check, ends in the handler below, which leaves no half-loaded plan.
void TPlanModel::LoadSchedule(const std::string& path) {
  try {
    TIniFile ini(path, true);
    // A file the reader refuses (too large, no plain file) would read as an empty plan.
    if (const std::string error = ini.LoadError(); !error.empty()) throw std::runtime_error(error);
    LengthText = ini.ReadString("Length", "Hours", "16");
    // A missing or unreadable length falls back to 16 hours; one that is readable but too large
    // throws on the next line.
    if (!ReadReal(LengthText, ScheduleLength)) ScheduleLength = 16;
    CheckPlanValue(ScheduleLength, kPlanHoursLimit, "Hours=" + LengthText);
    // Every "ActivityN" key in the order of N; gaps close up.
    std::map<long, std::string> lines;
    for (const std::string& key : ini.ReadSection("Schedule")) {
      // The word "Activity" has eight letters, so a usable key needs at least one character more.
      if (key.size() <= 8 || !StartsWithNoCase(key, "Activity")) continue;
      const std::string digits = key.substr(8);
      // Nine digits fit into a long even where it has 32 bits, so std::stol cannot overflow.
      if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      const long k = std::stol(digits);
      // Keys such as "Activity1" and "Activity01" give the same number; the first one read wins.
      if (!lines.count(k)) lines[k] = ActivityLineFromFile(ini.ReadString("Schedule", key, ""));
    }
    // Carries the latest fixed start from line to line, which lets ParseActivityLine recognise a
    // passage over midnight.
    double previous = 0;
    int row = 1;
    for (const auto& [k, line] : lines) {
      if (line.empty()) continue;
      ParseActivityLine(row, line, previous);
      ++row;
    }
    // row is now one past the last activity, so one empty row remains below: three activities
    // occupy rows 1 to 3 and row 4 is blank.
    SetRowCount(row + 1);
    if (row == 1) CurrentRowSelected = -1;
    if (View) View->LengthTextChanged(LengthText);
    Recompute(false);
    // Comes last, so that filling and recomputing the grid does not count as a change by the user.
    SetModified(false);
  } catch (const std::exception& e) {
    // A damaged plan is refused whole: an empty plan with no name, so that no save can write it over the
    // file; one message.
    ClearSchedule(false);
    ScheduleFile = ScheduleName = "noname";
    if (View) View->ScheduleNameShown(ScheduleName);
    LengthText = "16";
    ScheduleLength = 16;
    if (View) View->LengthTextChanged(LengthText);
    Recompute(false);
    SetModified(false);
    ShowError("This plan file is damaged and was not opened\r\nFile: " + path + "\r\n" + e.what());
  }
}

// Reads "length start text", optionally followed by a blank, OptionMark and options. A start of
// "-" leaves the row floating; anything else pins it. previous is the last pinned start and is
// updated here, so lines must be passed in plan order.
void TPlanModel::ParseActivityLine(int row, const std::string& line, double& previous) {
  if (line.empty()) return;
  if (row >= RowCount()) SetRowCount(row + 1);
  std::string text = line;
  // Searched from the end, where ActivityLine puts the options, so an earlier mark within the text
  // stays in the text.
  const std::size_t mark = text.rfind(std::string(" ") + OptionMark);
  bool rigid = false;
  if (mark != std::string::npos) {
    // Skips the blank and the mark itself, which relies on OptionMark being a single character.
    std::string options = text.substr(mark + 2), first;
    text.erase(mark);
    NextToken(options, ',', first);
    rigid = first == "R";
  }
  SetRigid(row, rigid, false);
  std::string length, start;
  NextToken(text, ' ', length);
  double minutes = 0;
  const int lengthCol = ColumnIndex("Length");
  if (ReadReal(length, minutes)) {
    CheckPlanValue(minutes, kPlanHoursLimit * 60, "Activity length " + length);
    SetText(lengthCol, row, length);
    // The cell holds thousandths, so 30 minutes are stored as 30000. The range check above must
    // come first: its limit of 527,040 minutes still fits the 32-bit value after multiplication.
    At(lengthCol, row).value = static_cast<std::int32_t>(std::nearbyint(minutes * 1000));
  } else {
    // A length that is not a number is replaced by 10 minutes instead of rejecting the plan.
    SetNumberCell(lengthCol, row, 0, 10);
  }
  NextToken(text, ' ', start);
  if (start == "-") {
    SetFixed(row, false, false);
  } else {
    SetFixed(row, true, false);
    const int startCol = ColumnIndex("Start");
    SetText(startCol, row, start);
    double t = ReadStartTime(startCol, row);
    CheckPlanValue(t, kPlanHoursLimit, "Activity start " + start);
    // The first row sets the start of the day. Later starts gain 24 hours until they are no
    // earlier than the previous pinned one: after 23, a start of 1 becomes 25.
    if (row == 1) ScheduleStart = t;
    else
      while (t < previous) t += 24;
    previous = t;
    // The day is lengthened to reach a late pinned start: with a day from 7 and 16 hours, a start
    // of 25 makes it 18.
    if (t - ScheduleStart > ScheduleLength) ScheduleLength = t - ScheduleStart;
    SetTimeCell(startCol, row, t);
  }
  SetText("Activity", row, text);
}

// The counterpart of ParseActivityLine: what is written here must be readable there. An empty row
// gives an empty string, which SaveSchedule skips.
std::string TPlanModel::ActivityLine(int row) {
  if (IsEmptyRow(row)) return {};
  std::string line = WholeText(CellValue("Length", row));
  // A floating row writes "-" in place of its start, since Recompute works the time out again
  // after loading.
  line += IsFixedRow(row) ? " " + Text("Start", row) : std::string(" -");
  std::string text = Text("Activity", row);
  TrimCharSet(text, MakeCharSet(" \r\n"), true, true);
  line += " " + text;
  if (IsRigid(row)) line += std::string(" ") + OptionMark + "R,";
  return line;
}

namespace {

// A new plan file as the settings-file writer lays one out: sections in order of their first key, a
// blank line before each but the first, a value cut at its first line break. Keys are never repeated.
struct TPlanFileText {
  std::string bytes, section;
  void Write(const std::string& inSection, const std::string& key, std::string_view value) {
    // The header is written when the section changes, so the keys of one section must be passed
    // together; returning to an earlier section would open it a second time.
    if (inSection != section) {
      if (!bytes.empty()) bytes += "\n";
      bytes += "[" + inSection + "]\n";
      section = inSection;
    }
    // Anything after a line break would be read back as a line of its own.
    bytes += key + "=" + std::string(value.substr(0, value.find_first_of("\r\n"))) + "\n";
  }
};

}  // namespace

// Without a path it saves to the current file, and with one it asks before replacing. resolve
// writes a daily copy in which each choice list is reduced to one entry. False means nothing was
// saved, and ScheduleFile is then unchanged.
bool TPlanModel::SaveSchedule(const std::string& given, bool resolve) {
  std::string path = given;
  if (path.empty()) {
    const std::string name = UpperCaseAscii(NameOf(ScheduleFile));
    // An unnamed plan goes to SaveScheduleAs, which calls back with a path that is not empty, so
    // the two do not loop.
    if (name == "NONAME" || name == "NONE") return SaveScheduleAs();
    path = ScheduleFile;
  } else if (!ConfirmReplaceFile(path, "", "schedule")) {
    return false;
  }
  const std::string before = ScheduleFile;
  ScheduleFile = path;
  try {
    // The plan is built whole and written through the file layer: a kill leaves the old plan or the
    // new one, and no temporary under a name of the user's.
    TPlanFileText text;
    text.Write("Length", "Hours", LengthText);
    // The key number is the row number. Empty rows leave gaps in the numbering, which LoadSchedule
    // closes.
    for (int k = 1; k < RowCount(); ++k) {
      std::string line = ActivityLine(k);
      if (line.empty()) continue;
      if (resolve) {
        std::string options;
        // The options are taken off before the choice is made, since they stand after the closing
        // brace and would end up in the text of the last entry. What is left of them is put back
        // afterwards.
        const std::size_t mark = line.rfind(std::string(" ") + OptionMark);
        if (mark != std::string::npos) {
          options = line.substr(mark + 2);
          line.erase(mark);
          // A resolved daily copy has no rigid rows.
          if (options.compare(0, 2, "R,") == 0) options.erase(0, 2);
        }
        line = ResolveChoices(line);
        if (!options.empty()) line += std::string(" ") + OptionMark + options;
      }
      text.Write("Schedule", "Activity" + std::to_string(k), ActivityLineToFile(line));
    }
    WriteFileAtomically(path, text.bytes);
  } catch (const std::exception& e) {
    ScheduleFile = before;
    ShowErrorWithException("Cannot write to: " + path, &e);
    return false;
  }
  ScheduleName = NameOf(path);
  if (View) {
    View->ScheduleNameShown(ScheduleName);
    View->ScheduleListChanged();
  }
  SetModified(false);
  // The grid still shows the lists; reading the file back replaces them with the entries that were
  // picked.
  if (resolve) LoadSchedule(path);
  return true;
}

bool TPlanModel::SaveScheduleAs() {
  const std::string today = DateName(Now());
  // Today's date is offered as the name. Without a view there is nobody to ask, which counts as
  // cancelled.
  std::string chosen = View ? View->ChooseFileToSave(PlansFolder(), today) : std::string();
  if (chosen.empty()) return false;
  if (ExtractFileExt(ExtractFileName(chosen)).empty()) chosen += ".txt";
  const std::string before = ScheduleFile;
  ScheduleFile = chosen;
  // A file named after today is the plan for that day, so its choices are settled now; under
  // another name the lists are kept for later use.
  const bool resolve = chosen.find(today) != std::string::npos;
  if (!SaveSchedule(chosen, resolve)) {
    ScheduleFile = before;
    return false;
  }
  return true;
}

// Saves the plan, copies it into a folder by year and month, deletes the original and opens
// another plan. The copy has to succeed before the deletion, so a failure leaves the plan where it
// was.
void TPlanModel::Archive() {
  const std::string archive = IncludeTrailingSeparator(JoinPath(PlansFolder(), "archive"));
  if (UpperCaseAscii(ScheduleFile).find(UpperCaseAscii(archive)) != std::string::npos) {
    ShowInformation("This schedule is already in the archive");
    return;
  }
  if (AskYesNoCancel("Move the current schedule to the archive?") != mrYes) return;
  if (!SaveSchedule()) return;
  // Read after the save, which may have given an unnamed plan its name.
  const std::string name = ScheduleName;
  const std::string month = name.substr(0, std::min<std::size_t>(3, name.size()));
  // "Mar 05, 2024, Tue" goes to "2024/Mar". A name that is too short or has no number there goes
  // to "Backup": "Holiday" is filed under "Backup/Hol".
  std::string year = name.size() >= 12 ? name.substr(8, 4) : std::string();
  std::int32_t y = 0;
  if (year.empty() || ValInteger(year, y) != 0) year = "Backup";
  std::string folder = JoinPath(archive, year + "/" + month);
  // Repeats with the path the user types until a folder can be created or the question is
  // cancelled; by then the plan is saved but not moved.
  while (!CreateDirectoryPath(folder)) {
    if (!MessageSink().InputQuery("Schedule archive", "Path:", folder)) return;
  }
  const std::string target = JoinPath(folder, name + ".txt");
  if (!CopyFileTo(ScheduleFile, target)) return;
  ShowInformation("Schedule saved in file:" + std::string(CRLF) + target);
  DeleteOneFile(ScheduleFile);
  if (View) View->ScheduleListChanged();
  // Emptied and marked unmodified, so that OpenSchedule does not offer to save to the file just
  // deleted.
  ClearSchedule(false);
  SetModified(false);
  const TDateTime now = Now();
  std::string next = DateName(now);
  // Today's plan is preferred, then yesterday's, since TDateTime counts in days, and "noname" if
  // neither exists.
  if (!IsExistingFile(SchedulePath(next))) next = DateName(now - 1);
  if (!IsExistingFile(SchedulePath(next))) next = "noname";
  OpenSchedule(next);
}

// Converts a diary entry into a plan file and opens it. The heading before the list gives name and
// hours, and each "<li>" item gives one activity line.
void TPlanModel::PasteFromDiary(const std::string& html) {
  if (html.empty()) {
    ShowInformation("No text found in the clipboard");
    return;
  }
  std::string head = html.substr(0, html.find("<ul "));
  std::string plain;
  HTMLToAnsiText(head, plain);
  ReplaceAll(plain, "#Title: ", "");
  TrimCharSet(plain, MakeCharSet(" \r\n\t"), true, true);
  // The heading is the last line of the text before the list.
  const std::size_t lastBreak = plain.find_last_of("\r\n");
  if (lastBreak != std::string::npos) plain.erase(0, lastBreak + 1);
  std::string name;
  // A heading "Mar 05, 2024 (16 h)" gives that date as the name and leaves "16 h)", from which the
  // next steps keep "16".
  TakeBefore(plain, " (", true, name);
  ReplaceAll(plain, " h)", "");
  TrimCharSet(plain, MakeCharSet(" "), true, true);
  double hours = 0;
  if (!ReadReal(plain, hours)) {
    hours = 18;
    ShowInformation("Warning! Cannot decode schedule length" + std::string(CRLF) + "Length set to 18 hours");
  }
  name = PlainFileName(name);
  std::string file = "[Length]" + std::string(CRLF) + "Hours=" + FormatFloat("00.##", hours, TFormatSettings()) +
                     CRLF + "[Schedule]" + CRLF;
  std::size_t at = html.find("<li>");
  int k = 1;
  while (at != std::string::npos) {
    at += 4;
    const std::size_t next = html.find("<li>", at);
    std::string item = html.substr(at, next == std::string::npos ? std::string::npos : next - at);
    const std::size_t listEnd = item.find("</ul");
    if (listEnd != std::string::npos) item.erase(listEnd);
    std::string text;
    HTMLToAnsiText(item, text);
    TrimCharSet(text, MakeCharSet(" \r\n\t"), true, true);
    std::string minutes = "0";
    // The last parenthesis holds the minutes, so earlier ones stay in the text. Without leading
    // digits in it the length is 0.
    const std::size_t paren = text.rfind('(');
    if (paren != std::string::npos) {
      std::string tail = text.substr(paren + 1), digits;
      text.erase(paren);
      std::size_t n = 0;
      while (n < tail.size() && tail[n] >= '0' && tail[n] <= '9') ++n;
      if (n > 0) minutes = tail.substr(0, n);
    }
    std::string start, marker;
    // The first word is the start and the second is dropped: "7:00 x Walk (30 min)" becomes "30
    // 7:00 Walk".
    NextToken(text, ' ', start);
    NextToken(text, ' ', marker);
    TrimCharSet(text, MakeCharSet(" \r\n\t"), true, true);
    // Line breaks become file marks because an activity has to fit on one line; the pair is
    // replaced first so that it gives one mark.
    ReplaceAll(text, "\r\n", FileLineMark);
    ReplaceAll(text, "\n", FileLineMark);
    ReplaceAll(text, LineMark, FileLineMark);
    // An item without a start is left out and uses up no number.
    if (!start.empty())
      file += "Activity" + std::to_string(k++) + "=" + minutes + " " + start + " " + text + CRLF;
    at = next;
  }
  // The current schedule is saved first; only unsaved changes stop the paste when that fails.
  if (!ScheduleFile.empty()) {
    const bool changed = Modified();
    if (!SaveSchedule() && changed) return;
  }
  const std::string path = SchedulePath(name);
  if (!ConfirmReplaceFile(path, "", "Schedule file")) return;
  if (!WriteStringToTextFile(path, file)) return;
  // Without this, OpenSchedule would return at once when the pasted plan has replaced the file
  // that is open, and the grid would keep the old activities.
  ScheduleFile.clear();
  OpenSchedule(path);
  if (View) View->ScheduleListChanged();
}
