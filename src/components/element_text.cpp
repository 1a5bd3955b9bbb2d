// TComponentData: the component section of the element text format (element parameters and component
// blocks), written and read, and the line helpers the whole format shares.
#include "components/element_text.h"
#include "components/program_state.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/fonts.h"
#include "components/collection_link.h"
#include "components/component_data.h"
#include "components/component_record_fields.h"
#include "components/element_text_fields.h"
#include "components/element_text_reader.h"
#include "components/naming.h"
#include "components/registry_link.h"
#include "foundation/file_utils.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/media_members.h"
#include "registries/registry.h"

namespace etf = element_text_fields;
namespace fs = std::filesystem;
using LF = etf::TLineForm;

// ---- line helpers ----

TElementTextImport& ElementTextImport() {
  static TElementTextImport import;
  return import;
}

std::string TElementTextImport::FileToRead(const std::string& named) const {
  if (!FilesChecked) return named;
  const auto it = CheckedFiles.find(named);
  return it == CheckedFiles.end() ? std::string() : it->second;
}

void TElementTextImport::NoteLost(std::int32_t element, std::string what, const std::string& file) {
  if (FilesChecked) Lost.push_back({element, std::move(what), file, NotRegular.count(file) > 0});
}

void SplitKeyLine(const std::string& line, std::string& key, std::string& value) {
  std::string_view k, v;
  SplitKeyLine(std::string_view(line), k, v);
  key.assign(k);
  value.assign(v);
}

bool PlainInteger(std::string_view text, long long& value) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 18) return false;
  long long v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = negative ? -v : v;
  return true;
}

void AppendTextValue(std::string& value, std::string_view text) {
  const auto blank = [](char c) { return c == '\r' || c == '\n' || c == ' '; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  value.reserve(value.size() + (e - b));
  // The runs between line-end bytes go in whole: most texts are one run.
  while (b < e) {
    std::size_t i = b;
    while (i < e && text[i] != '\r' && text[i] != '\n') ++i;
    value.append(text.data() + b, i - b);
    if (i < e && text[i] == '\r') value += kTextLineBreak;
    b = i + 1;
  }
}

std::string TextToValue(const std::string& text) {
  std::string v;
  AppendTextValue(v, text);
  return v;
}

std::string ValueToText(const std::string& value) {
  // Most values hold no line break: they are copied whole, and the others a run at a time.
  std::string t;
  t.reserve(value.size());
  std::size_t from = 0;
  for (std::size_t at; (at = value.find(kTextLineBreak, from)) != std::string::npos; from = at + 1) {
    t.append(value, from, at - from);
    t += "\r\n";
  }
  t.append(value, from, std::string::npos);
  return t;
}

std::string BackgroundStyleName(std::uint8_t style) {
  switch (style) {
    case 1: return "Center";
    case 2: return "TopLeft";
    case 3: return "Stretch";
    default: return "Tile";
  }
}

std::uint8_t BackgroundStyleFromName(std::string_view name) {
  if (SameText(name, "CENTER")) return 1;
  if (SameText(name, "TOPLEFT")) return 2;
  if (SameText(name, "STRETCH")) return 3;
  return 0;
}

TElementTextLines SplitElementText(const std::string& text) {
  TElementTextLines lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(std::move(line));
    if (end == text.size()) break;
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

std::string JoinElementText(const TElementTextLines& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

namespace {
// Object files found during a run, by registry and member: finding a slot's file costs several file
// system calls, and a run writes or reads the same pictures again and again.
int runDepth = 0;
std::map<std::pair<const TRegistry*, std::int32_t>, std::string> runFiles;
struct TFileFacts {
  bool exists = false;
  std::uintmax_t size = 0;
  std::int64_t ms = 0;  // time stamp, milliseconds since the epoch
};
std::map<std::string, TFileFacts> runFacts;

// One look at a file (remembered during a run): whether it is a regular file, its size and stamp.
TFileFacts FactsOf(const std::string& file) {
  if (runDepth > 0) {
    const auto it = runFacts.find(file);
    if (it != runFacts.end()) return it->second;
  }
  TFileFacts f;
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  if (!ec && fs::is_regular_file(st)) {
    f.size = fs::file_size(file, ec);
    const auto written = fs::last_write_time(file, ec);
    f.exists = !ec;
    if (f.exists)
      f.ms = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::file_clock::to_sys(written))
                 .time_since_epoch()
                 .count();
  }
  if (runDepth > 0) runFacts[file] = f;
  return f;
}

}  // namespace

TElementTextRun::TElementTextRun() { ++runDepth; }

void ResetElementTextRunState() {
  runDepth = 0;
  runFacts.clear();
}
TElementTextRun::~TElementTextRun() {
  if (--runDepth == 0) {
    runFiles.clear();
    runFacts.clear();
  }
}

namespace {

std::string Num(long long v) { return std::to_string(v); }

TRegistry* RegistryOf(TDatabase* db, std::uint8_t kind) { return db ? db->RegistryOfKind(kind) : nullptr; }

// What an element comes without when the file of a member of this kind is missing.
std::string LostObjectWord(std::uint8_t kind) {
  switch (kind) {
    case rkText: return "HTML text (kept as plain text)";
    case rkImage: return "picture";
    case rkSound: return "sound";
    case rkVideo: return "video";
    case rkScript: return "script";
    case rkBinary: return "program";
    case rkOLE: return "OLE object";
    default: return "file";
  }
}

// The member's text as one line (breaks kept as 0x02 when asked, else spaces).
std::string MemberName(TRegistry* r, std::int32_t member) {
  if (!r || member <= 0) return {};
  std::string text;
  std::int32_t p = member;
  r->GetMemberText(p, text);
  return text;
}

std::string MemberFile(TRegistry* r, std::int32_t member) {
  if (!r || member <= 0) return {};
  if (runDepth > 0) {
    const auto it = runFiles.find({r, member});
    if (it != runFiles.end()) return it->second;
  }
  std::string file;
  int status = 0;
  std::int32_t p = member;
  r->GetMemberFile(p, 2, file, false, status);
  if (runDepth > 0) runFiles[{r, member}] = file;
  return file;
}

std::string SingleLine(std::string text) {
  if (text.empty()) return text;  // an unset member, as most are: nothing to join
  ToSingleLine(text);
  return text;
}

// A key in any case: the case a block is written in is tried first.
bool SameKey(std::string_view a, std::string_view b) { return a.size() == b.size() && (a == b || SameText(a, b)); }

// Integers of a block: the whole value a number within the field's range.
long long ReadInteger(std::string_view value, long long low, long long high) {
  long long v = 0;
  std::size_t used = value.size();
  if (!PlainInteger(value, v)) v = std::stoll(std::string(value), &used);
  if (used != value.size() || v < low || v > high) throw std::out_of_range("Bad value: " + std::string(value));
  return v;
}
std::int32_t ReadInt32(std::string_view value) { return std::int32_t(ReadInteger(value, INT32_MIN, INT32_MAX)); }
std::uint8_t ReadByteValue(std::string_view value) { return std::uint8_t(ReadInteger(value, 0, 255)); }

// "0.###" with either decimal mark.
double ReadReal(std::string value) {
  for (char& c : value)
    if (c == ',') c = '.';
  std::size_t used = 0;
  const double v = std::stod(value, &used);
  if (used != value.size()) throw std::invalid_argument("Bad number: " + value);
  return v;
}

std::string FormatReal(double v) { return FormatFloat("0.###", v); }

// A file named by outside text is read only when it is a text registry's own file of that extension
// and the range lies within it.
bool IsRegistryStoreRange(const std::string& file, const char* extension, std::int32_t pos, std::int32_t len) {
  if (UpperCaseAscii(ExtractFileExt(file)) != extension) return false;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  const auto size = fs::file_size(file, ec);
  if (ec || pos < 0 || len < 0) return false;
  return std::uint64_t(pos) + std::uint64_t(len) <= size + 1;
}


const char* ReadFailure(std::uint8_t t) {
  switch (t) {
    case ctText: return "Cannot read text element";
    case ctSpell: return "Cannot read spell-pad element";
    case ctImage: return "Cannot read image element";
    case ctSound: return "Cannot read sound element";
    case ctVideo: return "Cannot read video element";
    case ctEllipse: case ctRect: case ctRRect: return "Cannot read shape component";
    case ctDownLine: case ctUpLine: return "Cannot read line component";
    case ctScript: return "Cannot read script component";
    case ctBinary: return "Cannot read program component";
    case ctRTF: return "Cannot read RTF component";
    case ctHTML: return "Cannot read HTM component";
    default: return "Cannot read OLE component";
  }
}


bool IsElementMarker(std::string_view line) {
  return line.find("Begin RepHist #") != std::string_view::npos || line.find("End Element #") != std::string_view::npos ||
         line.find("Begin Element #") != std::string_view::npos;
}

// The rest of a failed block is passed over at once, up to the next block or element line.
void SkipFailedBlock(TElementTextView& list) {
  while (!list.empty()) {
    const std::string_view next = list.front();
    if (next.find("Begin Component #") != std::string::npos || IsElementMarker(next)) break;
    const bool end = next.find("End Component") != std::string::npos;
    list.pop_front();
    if (end) break;
  }
}

}  // namespace

// Stores one of the ten text keys (exact case); false for any other key.
bool ReadTextReference(std::string_view key, std::string_view value, TTextImportRecord& r) {
  if (key == "Text") r.Text = value;
  else if (key == "TextFile") r.TextFile = value;
  else if (key == "TextPos") r.TextPos = ReadInt32(value);
  else if (key == "TextLen") r.TextLen = ReadInt32(value);
  else if (key == "RTFName") r.RTFName = value;
  else if (key == "RTFFile") r.RTFFile = value;
  else if (key == "RTFPos") r.RTFPos = ReadInt32(value);
  else if (key == "RTFLen") r.RTFLen = ReadInt32(value);
  else if (key == "HTMName") r.HTMName = value;
  else if (key == "HTMFile") r.HTMFile = value;
  else return false;
  return true;
}


// ---- writing ----

namespace {

void WriteTextMemberLines(TDatabase* db, TElementTextWriter& out, std::int32_t member) {
  TRegistry* texts = RegistryOf(db, rkText);
  thread_local std::string text, t;  // kept from one member to the next: an export writes many
  text.clear();
  std::int32_t p = member;
  // The record comes with the text, for its format, place and length, where each getter would read it
  // again; when it cannot be read, the getters tell why.
  TRegistryMember record;
  bool read = false;
  if (texts && member > 0) read = texts->ReadTextAndRecord(p, true, text, record);
  ShortenString(text, kElementTextLength, t);
  if (t.empty()) {
    out.Line("Text=");
    return;
  }
  switch (read ? record.Format : texts->GetMemberFormat(p)) {
    case tfRTF: {
      AppendTextValue(out.Start("RTFName="), t);
      out.Put();
      out.Line("RTFFile=", texts->RTFStoreName());
      out.Line("RTFPos=", texts->GetFilespaceSlot(p));
      const std::int32_t length = texts->GetFilespaceSlotData(p);
      out.Line("RTFLen=", length);
      break;
    }
    case tfHTML: {
      AppendTextValue(out.Start("HTMName="), t);
      out.Put();
      const std::string file = MemberFile(texts, p);
      out.Line("HTMFile=", file);
      break;
    }
    default: {
      AppendTextValue(out.Start("Text="), t);
      out.Put();
      const std::int32_t length = read ? record.TextLength : texts->GetTextLength(p);
      if (length - std::int32_t(kTextTrailerSize) > kTextFileThreshold) {
        out.Line("TextFile=", texts->BasePath(), ".rtx");
        out.Line("TextPos=", read ? record.TextOffset : texts->GetTextOffset(p));
        out.Line("TextLen=", length);
      }
    }
  }
}

void WriteFontMemberText(TDatabase* db, TElementTextWriter& out, std::int32_t member) {
  ::WriteFontMemberText(RegistryOf(db, rkFont), out, member);
}

// A number field of a record.
long long FieldValue(std::span<const std::uint8_t> record, const etf::TFieldLine& f) {
  std::uint32_t u = 0;
  for (int i = 0; i < f.Size; ++i) u |= std::uint32_t(record[f.Offset + i]) << (8 * i);
  if (!f.Signed) return u;
  const int unused = 32 - 8 * f.Size;
  return std::int32_t(u << unused) >> unused;
}

// A short string field as stored.
std::string_view ShortTextAt(std::span<const std::uint8_t> record, const etf::TFieldLine& f) {
  const std::size_t length = std::min<std::size_t>(record[f.Offset], f.Size - 1u);
  return {reinterpret_cast<const char*>(record.data() + f.Offset + 1), length};
}

// The lines of the record's fields; object members are of the registry kind given.
void WriteFieldLines(TDatabase* db, TElementTextWriter& out, std::span<const etf::TFieldLine> lines,
                     std::span<const std::uint8_t> record, std::uint8_t objectKind) {
  for (const etf::TFieldLine& f : lines) {
    if (f.Form == LF::ShortText) {
      out.Line(f.Key, '=', ShortTextAt(record, f));
      continue;
    }
    const long long v = FieldValue(record, f);
    switch (f.Form) {
      case LF::TextLines:
      case LF::PlainTextLines: WriteTextMemberLines(db, out, std::int32_t(v)); break;
      case LF::FontLines: WriteFontMemberText(db, out, std::int32_t(v)); break;
      case LF::FontLinesOrNone: WriteFontMemberText(db, out, v == 65535 ? 0 : std::int32_t(v)); break;
      case LF::ObjectName:
        out.Line(f.Key, '=', SingleLine(MemberName(RegistryOf(db, objectKind), std::int32_t(v))));
        break;
      case LF::ObjectFile: {
        const std::string file = MemberFile(RegistryOf(db, objectKind), std::int32_t(v));
        out.Line(f.Key, '=', file);
        break;
      }
      case LF::BackgroundStyle: out.Line(f.Key, '=', BackgroundStyleName(std::uint8_t(v))); break;
      default: out.Line(f.Key, '=', v);
    }
  }
}

void WriteHead(TElementTextWriter& out, std::string_view word, std::span<const std::uint8_t> record) {
  TComponentHead h;
  component_fields::kHeadFields.DecodeFrom(record.data(), h);
  out.Line("Type=", word);
  out.Line("Cors=(", h.Cors.Left, ',', h.Cors.Top, ',', h.Cors.Width, ',', h.Cors.Height, ')');
  out.Line("DisplayAt=", h.DisplayAt);
}

}  // namespace

void WriteFontMemberText(TRegistry* fonts, TElementTextWriter& out, std::int32_t member) {
  if (member == 0 || !fonts) return;
  TFontRecord f;
  std::int32_t p = member;
  fonts->GetFontRecord(p, f);
  out.Line("FontMember=", MemberName(fonts, member));
  out.Line("FontName=", f.Name.substr(0, 50));
  out.Line("FontSize=", f.Size);
  out.Line("FontColor=", f.Color);
  out.Line("FontStyle=", FontStyleToLetters(f.Style));
  out.Line("FontCharset=", f.Charset);
}

void TComponentData::ComponentToText(int n, TElementTextWriter& out) {
  const std::uint8_t type = GetComponentType(n);
  const std::span<const std::uint8_t> record = ComponentRecord(n);
  if (type > kLastComponentType) return;
  if (record.size() < ComponentRecordSize(type)) throw std::length_error("Component record too short");
  const etf::TComponentLines& block = etf::kComponentLines[type];
  WriteHead(out, block.Word, record);
  WriteFieldLines(Database, out, block.Lines, record, ComponentTypeToRegistryKind(type));
}

void TComponentData::ElementParametersToText(TElementTextWriter& out) {
  try {
    const TElementParameters& p = Parameters;
    std::array<std::uint8_t, kElementParametersSize> record;
    EncodeElementParameters(p, record);
    const std::span<const etf::TFieldLine> lines = etf::kParameterLines;
    WriteFieldLines(Database, out, lines.first(etf::kParameterLinesBeforeTask), record, rkImage);
    if (p.TasklistMember != 0 && p.TaskEntry != 0) {
      try {
        TRegistry* lists = RegistryOf(Database, rkTasklist);
        TTasklistRecord record;
        std::int32_t at = p.TasklistMember;
        if (lists) GetTasklist(*lists, at, record);
        std::string task;
        double value = record.Value, time = record.Time;  // the list's defaults when the task cannot tell
        if (Database) {
          const std::int32_t text = CollectionLink().GetTaskTextMember(*Database, p.TasklistMember, p.TaskEntry);
          task = MemberName(RegistryOf(Database, rkText), text);
          CollectionLink().ReadTaskValues(*Database, p.TasklistMember, p.TaskEntry, value, time);
        }
        out.Line("TasklistName=", SingleLine(MemberName(lists, p.TasklistMember)));
        out.Line("TaskName=", SingleLine(task));
        out.Line("TaskValue=", FormatReal(value));
        out.Line("TaskTime=", FormatReal(time));
      } catch (const std::exception& e) {
        ShowErrorWithException("Error converting task to text", &e);
      }
    }
    if (p.CategoryMember != 0) {
      try {
        TRegistry* categories = RegistryOf(Database, rkCategory);
        TCategoryRecord record;
        std::int32_t at = p.CategoryMember;
        if (categories) GetCategory(*categories, at, record);
        out.Line("CategoryName=", SingleLine(MemberName(categories, p.CategoryMember)));
        out.Line("CategoryRoot=", record.Root);
        out.Line("CategoryHook=", record.Hook);
      } catch (const std::exception& e) {
        ShowErrorWithException("Error converting category to text", &e);
      }
    }
    WriteFieldLines(Database, out, lines.subspan(etf::kParameterLinesBeforeTask), record, rkImage);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error converting element parameters to text", &e);
  }
}

void TComponentData::ComponentsToText(TElementTextWriter& out) {
  const TElementTextRun run;
  try {
    ElementParametersToText(out);
    out.Line("ComponentNo=", ComponentNo);
    for (int n = 1; n <= ComponentNo; ++n) {
      out.Line("Begin Component #", n);
      try {
        ComponentToText(n, out);
      } catch (const std::exception& e) {
        ShowErrorWithException("Cannot convert component data to text", &e);
      }
      out.Line("End Component #", n);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot convert component data to text", &e);
  }
}

void TComponentData::SaveAsText(std::ostream& file) {
  TElementTextLines lines;
  TElementTextWriter out(lines);
  ComponentsToText(out);
  WriteIndentedLines(file, std::deque<std::string>(lines.begin(), lines.end()));
}

// ---- reading ----

std::int32_t TComponentData::ReadHyperlink(std::string_view text) {
  const std::int32_t n = ReadInt32(text);
  const TElementTextImport& import = ElementTextImport();
  if (import.RenumberingActive) {
    const auto it = import.Renumbering.find(n);
    return it == import.Renumbering.end() ? 0 : it->second;
  }
  if (!Database || !SameText(import.Source, Database->BasePath)) return 0;
  return n;
}

namespace {

// A time stamp as the warning shows it.
std::string StampText(std::int64_t ms) {
  using namespace std::chrono;
  const std::time_t t = std::time_t(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm local{};
  if (!localtime_r(&t, &local)) return "?";
  TDateTime date = 0;
  if (!TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date)) return "?";
  date += (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + double(((ms % 1000) + 1000) % 1000) / 1000) / 86400.0;
  return FormatDateTime("mmm d, yyyy, h:mm:ss:zzz", date);
}

}  // namespace

void TComponentData::CheckSecondaryStorage(const std::string& file, bool& secondaryStorage) {
  if (!Database) return;
  TDatabase& db = *Database;
  const std::string lower = FolderBeforeElements(file);
  // A file in no elements folder belongs to no storage: it is linked where it lies, the setting untouched.
  if (UpperCaseAscii(ToNativePath(file)).find("/ELEMENTS/") == std::string::npos) return;
  const std::string used = db.SecondaryPath.empty() ? db.BasePath : db.SecondaryPath;
  if (lower == LowerCaseAscii(used)) return;
  if (LowerCaseAscii(used) != LowerCaseAscii(db.BasePath)) {
    ShowError("Secondary storage conflict!\r\n   Storage requested: " + lower + "\r\n   " + "Storage used: " + db.BasePath);
    secondaryStorage = false;
    return;
  }
  // The folder keeps its own letter case: on this system the case of a path matters.
  const std::string folder = ToNativePath(file).substr(0, lower.size());
  db.ReportMessage("Warning! Creating secondary storage at:\r\n   " + folder);
  db.SecondaryPath = folder;
}

void TComponentData::IntegrateFile(std::uint8_t kind, const std::string& name, bool secondaryStorage,
                                   std::int32_t& member, const std::string& named) {
  // Exactly the file the import checked, never the name read again another way.
  const std::string file = ElementTextImport().FileToRead(named);
  if (file.empty()) {
    // Something under the name that is no file to copy: the import's closing message names it.
    if (ElementTextImport().NotRegular.count(named) > 0)
      ElementTextImport().NoteLost(ElementNo, LostObjectWord(kind), named);
    return;
  }
  try {
    const TFileFacts imported = FactsOf(file);
    if (!imported.exists && !IsExistingFile(file)) {
      std::error_code ec;
      ShowError((fs::exists(file, ec) ? "Not a regular file: " : "File not found: ") + file);
      ElementTextImport().NoteLost(ElementNo, LostObjectWord(kind), named);
      return;
    }
    if (secondaryStorage) CheckSecondaryStorage(file, secondaryStorage);
    TRegistry* r = RegistryOf(Database, kind);
    if (!r) throw std::logic_error("No registry of kind " + Num(kind));
    std::int32_t found = 0;
    if (!name.empty() && r->FindMemberPosition(name, found) && found > 0) {
      const std::string existing = MemberFile(r, found);
      const TFileFacts held = existing.empty() ? TFileFacts() : FactsOf(existing);
      if (held.exists && imported.exists && held.size == imported.size) {
        member = found;
        if (held.ms != imported.ms)
          ShowInformation("Warning! Reusing an existing registry member\r\n   File time stamping mismatch\r\n   Member=\"" +
                          name + "\"\r\n   " + "Position=" + Num(found) + "\r\n   " + "Existing file=" + existing +
                          "\r\n   " + "Imported file=" + file + "\r\n   " + "Existing stamp=" + StampText(held.ms) +
                          "\r\n   " + "Imported stamp=" + StampText(imported.ms));
        return;
      }
    }
    // The name comes with the text: no question about it.
    struct TSilent {
      bool was = SilentRegistryChanges;
      TSilent() { SilentRegistryChanges = true; }
      ~TSilent() { SilentRegistryChanges = was; }
    } silent;
    std::int32_t added = 0;
    if (secondaryStorage) {
      added = r->ImportStorageFile(file);
    } else {
      added = r->ImportObject(file, name);
      if (added != 0) RenumberSlot(kind, added, file);
    }
    if (added != 0) {
      member = added;
      if (!secondaryStorage && !name.empty()) {
        std::string now = MemberName(r, added);
        if (now != name) r->RenameMember(added, name, true);
      }
      // A program that arrives with outside text is not trusted until the user says so.
      if (kind == rkBinary) SetSafe(*r, added, false);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot integrate file " + file, &e);
  }
}

namespace {

// The text member found by name (or the one after it) that equals the text with the stored length.
bool FindStoredText(TRegistry& texts, const std::string& text, std::int32_t length, bool rtf, std::int32_t& member) {
  std::int32_t found = 0;
  if (!texts.FindMemberPosition(text, found) || found <= 0) return false;
  for (std::int32_t p : {found, found + 1}) {
    if (p > texts.HighestPosition) break;
    std::int32_t q = p;
    if (texts.IsInvalidPosition(q) || texts.IsDeletedMember(p)) continue;
    std::string t;
    texts.GetMemberText(q, t);
    const std::int32_t stored = rtf ? texts.GetFilespaceSlotData(q) : texts.GetTextLength(q);
    if (t == text && stored == length && (!rtf || texts.GetMemberFormat(q) == tfRTF)) {
      member = q;
      return true;
    }
  }
  return false;
}

}  // namespace

void TComponentData::ImportText(const std::string& stored, const std::string& named, std::int32_t& member,
                                std::int32_t length, std::int32_t position) {
  TRegistry* texts = RegistryOf(Database, rkText);
  if (!texts) return;
  try {
    // Valid UTF-8, nearly every text, is kept as it is: no second copy.
    std::string text = ValueToText(stored);
    if (!IsValidUtf8(text)) {
      std::string wide;
      UTF8ToWideString(text, wide);
      text = std::move(wide);
    }
    const std::string textFile = ElementTextImport().FileToRead(named);
    if (!textFile.empty() && IsRegistryStoreRange(textFile, ".RTX", position, length)) {
      std::int32_t found = 0;
      if (texts->FindMemberPosition(text, found) && found > 0 && std::int32_t(text.size()) == length) member = found;
      else if (!FindStoredText(*texts, text, length, false, member))
        member = texts->ImportTextFile(textFile, position, length);
    } else {
      member = texts->AddText(text);
      // A long text comes shortened in its line: without its store, the element keeps only its start.
      if (!textFile.empty() && !IsExistingFile(textFile) && text.ends_with(" ...") &&
          length - std::int32_t(kTextTrailerSize) > std::int32_t(text.size()))
        ElementTextImport().NoteLost(ElementNo, "the end of a long text", named);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot import text from another system", &e);
  }
}

void TComponentData::ImportRTF(const std::string& storedName, const std::string& named, std::int32_t& member,
                               std::int32_t length, std::int32_t position) {
  TRegistry* texts = RegistryOf(Database, rkText);
  if (!texts) return;
  try {
    member = 0;
    const std::string rtfFile = ElementTextImport().FileToRead(named);
    if (rtfFile.empty() || !IsExistingFile(rtfFile)) {
      if (ElementTextImport().NotRegular.count(named) == 0) ShowError("File not found: " + named);
      ElementTextImport().NoteLost(ElementNo, "rich text (kept as plain text)", named);
    } else {
      std::string name;
      UTF8ToWideString(ValueToText(storedName), name);
      if (!FindStoredText(*texts, name, length, true, member)) {
        if (!IsRegistryStoreRange(rtfFile, ".RTF", position - 1, length))
          throw std::out_of_range("Not an RTF store range: " + named);
        member = texts->ImportRTFFromStore(name, rtfFile, length, position);
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot integrate file RTF file", &e);
  }
}

void TComponentData::ImportComponentTexts(const TTextImportRecord& r, std::int32_t& member, bool secondaryStorage) {
  TRegistry* texts = RegistryOf(Database, rkText);
  if (!texts) return;
  // A rich or HTML text whose document cannot be brought in keeps the plain text its line carries, rather
  // than leaving the component empty.
  const auto keepPlainText = [&](const std::string& value) {
    if (member != 0) return;
    try {
      std::string text;
      UTF8ToWideString(ValueToText(value), text);
      member = texts->AddText(text);
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot import text from another system", &e);
    }
  };
  if (!r.Text.empty()) ImportText(r.Text, r.TextFile, member, r.TextLen, r.TextPos);
  if (!r.RTFName.empty()) {
    if (!ElementTextImport().Refused(r.RTFFile)) ImportRTF(r.RTFName, r.RTFFile, member, r.RTFLen, r.RTFPos);
    keepPlainText(r.RTFName);
  }
  if (!r.HTMName.empty()) {
    std::string name;
    UTF8ToWideString(ValueToText(r.HTMName), name);
    IntegrateFile(rkText, name, secondaryStorage, member, r.HTMFile);
    keepPlainText(r.HTMName);
  }
}

void TComponentData::ClearImportRecord(TTextImportRecord& record) {
  // Cleared rather than replaced: the strings keep their room for the next block.
  for (std::string* s : {&record.Text, &record.TextFile, &record.RTFName, &record.RTFFile, &record.HTMName,
                         &record.HTMFile})
    s->clear();
  record.TextPos = record.TextLen = record.RTFPos = record.RTFLen = 0;
}

bool TComponentData::ReadComponent(TElementTextView& list, int slot, bool secondaryStorage,
                                   TTextImportRecord& texts) {
  if (list.empty()) return false;
  const bool opens = list.front().find("Begin Component #") != std::string_view::npos;
  list.pop_front();
  if (!opens) {
    ShowError("Wrong component initialization sequence");
    return false;
  }
  std::uint8_t type = ctText;
  bool allocated = false;
  try {
    if (list.empty()) return false;
    std::string_view key, value;
    SplitKeyLine(list.front(), key, value);
    list.pop_front();
    if (key.starts_with("End Component #")) return false;
    if (!SameKey(key, "Type") && TokenMismatch(std::string(key), "Type")) {
      SkipFailedBlock(list);
      return false;
    }
    type = ComponentTypeFromKeyword(std::string(value));  // reports an unknown word and gives Text
    if (type > kLastComponentType) type = ctText;
    if (AllocateComponent(slot, type) == 0) return false;
    allocated = true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot read component #" + Num(slot), &e);
    return false;
  }
  try {
    ReadComponentBody(list, slot, type, secondaryStorage, texts);
    return true;
  } catch (const std::exception& e) {
    if (type == ctText) ShowErrorWithException(ReadFailure(type), &e);
    else ShowError(ReadFailure(type));
    if (allocated) DisposeComponent(slot);
    SkipFailedBlock(list);
    return false;
  }
}

namespace {

// What the lines of a block name besides its fields: members, found or added once all its lines are read.
struct TNamedMembers {
  std::string ObjectName, ObjectFile, PlainText, FontName;
  bool HasFont = false;
  TFontRecord Font;

  TNamedMembers() {
    InitFontRecord(Font);
    Font.Name = "System";
    Font.Size = 10;
    Font.Color = 0;
    Font.Style = 0;
    Font.Charset = 0;
  }
};

// A block gives its keys in the order of its table: the search starts after the line found last (next),
// which gives the same line as a search from the start because the keys of a table differ.
const etf::TFieldLine* FindLine(std::span<const etf::TFieldLine> lines, std::string_view key, bool anyCase,
                                std::size_t& next) {
  const std::size_t n = lines.size();
  for (std::size_t k = 0, i = next < n ? next : 0; k < n; ++k, i = i + 1 < n ? i + 1 : 0) {
    const etf::TFieldLine& f = lines[i];
    if (f.Key.empty() || !(anyCase ? SameKey(key, f.Key) : key == f.Key)) continue;
    next = i + 1;
    return &f;
  }
  return nullptr;
}

constexpr char FoldedKeyChar(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
constexpr bool KeysDiffer(std::span<const etf::TFieldLine> lines) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      const std::string_view a = lines[i].Key, b = lines[j].Key;
      if (a.empty() || a.size() != b.size()) continue;
      bool same = true;
      for (std::size_t c = 0; c < a.size() && same; ++c) same = FoldedKeyChar(a[c]) == FoldedKeyChar(b[c]);
      if (same) return false;
    }
  return true;
}
constexpr bool AllKeysDiffer() {
  for (const etf::TComponentLines& c : etf::kComponentLines)
    if (!KeysDiffer(c.Lines)) return false;
  return KeysDiffer(etf::kParameterLines);
}
static_assert(AllKeysDiffer(), "FindLine relies on the keys of a table differing, in any case");

bool HasGroup(std::span<const etf::TFieldLine> lines, LF form) {
  return std::any_of(lines.begin(), lines.end(), [form](const etf::TFieldLine& f) { return f.Form == form; });
}

void PutField(std::span<std::uint8_t> record, const etf::TFieldLine& f, long long v) {
  for (int i = 0; i < f.Size; ++i) record[f.Offset + i] = std::uint8_t(std::uint64_t(v) >> (8 * i));
}

// A line that carries a record field, read into the record's bytes; an object's name and file are kept
// in named.
void ReadFieldLine(TComponentData& set, std::span<std::uint8_t> record, const etf::TFieldLine& f,
                   std::string_view value, TNamedMembers& named) {
  if (std::size_t(f.Offset) + f.Size > record.size()) throw std::out_of_range("Record offset " + Num(f.Offset));
  long long v = 0;
  switch (f.Form) {
    case LF::ObjectName: named.ObjectName = value; return;
    case LF::ObjectFile: named.ObjectFile = value; return;
    case LF::ShortText:
      TByteWriter(record.subspan(f.Offset, f.Size)).ShortString(value, f.Size - 1u);
      return;
    case LF::FlagUnlessZero: v = value == "0" ? 0 : 1; break;
    case LF::FlagIfOne: v = value == "1" ? 1 : 0; break;
    case LF::TestElement: {
      std::uint8_t t = record[f.Offset];
      TComponentData::ReadTestElement(value, t);
      v = t;
      break;
    }
    case LF::Hyperlink: v = set.ReadHyperlink(value); break;
    case LF::Stylesheet:
      // Written for the reader's eyes only: a number of the writing collection's style registry names
      // nothing sure here, so the component read has no stylesheet of its own.
      return;
    case LF::BackgroundStyle: v = BackgroundStyleFromName(value); break;
    default: {
      const int bits = 8 * f.Size;
      v = f.Signed ? ReadInteger(value, -(1LL << (bits - 1)), (1LL << (bits - 1)) - 1)
                   : ReadInteger(value, 0, (1LL << bits) - 1);
    }
  }
  PutField(record, f, v);
}

// One of the font keys into the font the block names; false for any other key.
bool ReadFontLine(std::string_view key, std::string_view value, bool colorUpToSpace, TNamedMembers& named) {
  TFontRecord& font = named.Font;
  if (key == "FontMember") {
    named.FontName = value;
    named.HasFont = true;
  } else if (key == "FontName") {
    font.Name = std::string(value.substr(0, 50));
  } else if (key == "FontSize") {
    if (!value.empty()) font.Size = std::int16_t(ReadInteger(value, INT16_MIN, INT16_MAX));
  } else if (key == "FontColor") {
    if (!value.empty()) font.Color = ReadInt32(colorUpToSpace ? value.substr(0, value.find(' ')) : value);
  } else if (key == "FontStyle") {
    font.Style = FontStyleFromLetters(std::string(value));
  } else if (key == "FontCharset") {
    if (!value.empty()) font.Charset = ReadByteValue(value);
  } else {
    return false;
  }
  return true;
}

// The element parameters as their record's bytes while lines are read into them; put back however the
// reading ends, so that the values read before a bad line are kept.
class TParameterBytes {
public:
  explicit TParameterBytes(TElementParameters& p) : p_(p) { EncodeElementParameters(p, bytes_); }
  ~TParameterBytes() { p_ = DecodeElementParameters(bytes_); }
  TParameterBytes(const TParameterBytes&) = delete;
  TParameterBytes& operator=(const TParameterBytes&) = delete;
  std::span<std::uint8_t> Bytes() { return bytes_; }

private:
  TElementParameters& p_;
  std::array<std::uint8_t, kElementParametersSize> bytes_;
};

// The members the lines named, found or added, into the fields of their lines.
void ResolveNamedMembers(TComponentData& set, std::span<std::uint8_t> record, std::span<const etf::TFieldLine> lines,
                         std::uint8_t objectKind, const TNamedMembers& named, const TTextImportRecord* texts,
                         bool secondaryStorage) {
  for (const etf::TFieldLine& f : lines) {
    std::int32_t member = 0;
    switch (f.Form) {
      case LF::ObjectFile:
        // Without a file there is nothing to find or add.
        if (named.ObjectFile.empty()) continue;
        set.IntegrateFile(objectKind, named.ObjectName, secondaryStorage, member, named.ObjectFile);
        break;
      case LF::PlainTextLines:
        if (named.PlainText.empty()) continue;
        member = set.ReadTextMember(named.PlainText);
        break;
      case LF::TextLines: set.ImportComponentTexts(*texts, member, secondaryStorage); break;
      case LF::FontLines:
      case LF::FontLinesOrNone:
        if (!named.HasFont) continue;
        set.ImportFont(named.FontName, member, named.Font);
        if (member <= 0 || member >= 65535) continue;
        break;
      default: continue;
    }
    PutField(record, f, member);
  }
}

}  // namespace

void TComponentData::ReadComponentBody(TElementTextView& list, int n, std::uint8_t type, bool secondaryStorage,
                                       TTextImportRecord& texts) {
  ClearImportRecord(texts);
  const std::span<const etf::TFieldLine> lines = etf::kComponentLines[type].Lines;
  const bool textKeys = HasGroup(lines, LF::TextLines), plainText = HasGroup(lines, LF::PlainTextLines);
  const bool fontKeys = HasGroup(lines, LF::FontLines) || HasGroup(lines, LF::FontLinesOrNone);
  const std::span<std::uint8_t> record = Rec(n).Record;
  TNamedMembers named;
  // Views into the lines: a line taken from the front stays where it is while the block is read.
  std::string_view key, value;
  std::size_t nextLine = 0;
  while (!list.empty()) {
    SplitKeyLine(list.front(), key, value);
    list.pop_front();
    // No key of a component is as long as the closing words.
    if (key.size() >= 13 && key.find("End Component") != std::string::npos) break;
    if (key == "Cors" || key == "DisplayAt") {
      TComponentHead head;
      component_fields::kHeadFields.DecodeFrom(record.data(), head);
      if (key == "Cors") {
        int l = 0, t = 0, w = 0, h = 0;
        ReadCors(value, l, t, w, h);
        head.Cors = {std::int16_t(l), std::int16_t(t), std::int16_t(w), std::int16_t(h)};
      } else {
        ReadDisplayAt(value, head.DisplayAt);
      }
      component_fields::kHeadFields.EncodeTo(head, record.data());
    } else if (const etf::TFieldLine* f = FindLine(lines, key, false, nextLine)) {
      ReadFieldLine(*this, record, *f, value, named);
    } else if (textKeys && ReadTextReference(key, value, texts)) {
    } else if (plainText && key == "Text") {
      named.PlainText = value;
    } else if (fontKeys) {
      ReadFontLine(key, value, type == ctText || type == ctHTML, named);
    }
  }
  // Members are resolved only after the whole block was read.
  ResolveNamedMembers(*this, record, lines, ComponentTypeToRegistryKind(type), named, &texts, secondaryStorage);
}

bool TComponentData::LoadFromList(TElementTextLines& list, bool templateMode, bool secondaryStorage) {
  TElementTextView view(list);
  const bool read = LoadFromList(view, templateMode, secondaryStorage);
  list.erase(list.begin(), list.begin() + std::ptrdiff_t(view.Taken()));
  return read;
}

bool TComponentData::LoadFromList(TElementTextView& list, bool templateMode, bool secondaryStorage) {
  if (ComponentNo != 0) ShowError("DComponentNo<>0 in TComponentData.LoadFromList");
  const TElementTextRun run;
  try {
    ResetParameters(!templateMode);
    const TElementTextImport& import = ElementTextImport();
    const auto renumber = [&](std::int32_t n) {
      if (!import.RenumberingActive) return n;
      const auto it = import.Renumbering.find(n);
      return it == import.Renumbering.end() ? 0 : it->second;
    };
    // Views into the lines: a line taken from the front stays where it is while the list is read.
    std::string_view key, value;
    std::string tasklistName, taskName, categoryName;
    double taskValue = 100, taskTime = 1;
    std::int32_t categoryRoot = 0, categoryHook = 0;
    bool sawComponentNo = false;
    {
      TParameterBytes record(Parameters);
      TNamedMembers background;
      std::size_t nextLine = 0;
      while (!list.empty()) {
        SplitKeyLine(list.front(), key, value);
        list.pop_front();
        if (SameKey(key, "ComponentNo")) {
          sawComponentNo = true;
          break;
        }
        if (const etf::TFieldLine* f = FindLine(etf::kParameterLines, key, true, nextLine))
          ReadFieldLine(*this, record.Bytes(), *f, value, background);
        else if (templateMode) continue;
        else if (SameKey(key, "TasklistName")) tasklistName = value;
        else if (SameKey(key, "TaskName")) taskName = value;
        else if (SameKey(key, "TaskValue")) taskValue = ReadReal(std::string(value));
        else if (SameKey(key, "TaskTime")) taskTime = ReadReal(std::string(value));
        else if (SameKey(key, "CategoryName")) categoryName = value;
        else if (SameKey(key, "CategoryRoot")) categoryRoot = renumber(ReadInt32(value));
        else if (SameKey(key, "CategoryHook")) categoryHook = renumber(ReadInt32(value));
      }
      ResolveNamedMembers(*this, record.Bytes(), etf::kParameterLines, rkImage, background, nullptr, secondaryStorage);
    }
    if (!sawComponentNo) {
      TokenMismatch(std::string(key), "ComponentNo");
      return false;
    }
    const int count = int(ReadInteger(value, 0, kMaxComponents));
    TTextImportRecord texts;
    for (int i = 1; i <= count && !list.empty();) {
      if (list.front().find("Begin Component #") == std::string_view::npos && IsElementMarker(list.front())) break;
      if (ReadComponent(list, i, secondaryStorage, texts)) ++i;
    }
    if (ComponentNo != count) ShowWrongCount("component", count, ComponentNo);
    AddUsers();
    if (!templateMode) {
      std::int32_t tasklist = 0;
      const std::int32_t task = IntegrateTask(tasklistName, taskName, tasklist, taskTime, taskValue);
      Parameters.TasklistMember = tasklist;
      Parameters.TaskEntry = task;
      if (!categoryName.empty()) {
        if (categoryRoot == 0) categoryRoot = 1;
        // A category that names no hook of its own takes new elements at its root.
        if (categoryHook == 0) categoryHook = categoryRoot;
        Parameters.CategoryMember = 0;
        SetCategory(IntegrateCategory(categoryName, categoryRoot, categoryHook), ElementNo != 0);
      }
    }
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error loading template from a string list", &e);
    return false;
  }
}

std::int32_t TComponentData::IntegrateTask(const std::string& tasklistName, const std::string& description,
                                           std::int32_t& tasklist, double time, double value) {
  if (tasklistName.empty()) return 0;
  try {
    TRegistry* r = RegistryOf(Database, rkTasklist);
    if (!r || !Database) return 0;
    std::int32_t found = 0;
    if (!r->FindMemberPosition(tasklistName, found) || found <= 0) {
      // Told here, in the one message below, rather than by the registry's refusal as well.
      if (!TasklistNameFitsFiles(tasklistName))
        throw std::runtime_error("The tasklist name is too long for a file name or holds control characters");
      TTasklistRecord record;
      SetDefaultTasklist(record);
      auto* lists = dynamic_cast<TTasklistRegistry*>(r);
      found = lists ? lists->AddTasklist(record, tasklistName, false) : 0;
      if (found <= 0) throw std::runtime_error("Cannot add tasklist " + tasklistName);
    }
    RecordRegistryNeighbours().SetCurrentTasklist(found);
    RecordRegistryNeighbours().FillTasklistCombo();
    const std::int32_t task = CollectionLink().AddTask(*Database, found, ElementNo, description, value, time);
    RegistryLink().AddUser(RegistryKindCode::Tasklist, found, ElementNo);
    tasklist = found;
    return task;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error integrating task\r\n" + description, &e);
    return 0;
  }
}

std::int32_t TComponentData::IntegrateCategory(const std::string& name, std::int32_t root, std::int32_t hook) {
  if (name.empty()) return 0;
  try {
    TRegistry* r = RegistryOf(Database, rkCategory);
    if (!r) return 0;
    std::int32_t found = 0;
    if (!r->FindMemberPosition(name, found) || found <= 0) {
      TCategoryRecord record;
      SetDefaultCategory(record);
      record.Root = root;
      record.Hook = hook != 0 ? hook : ElementNo;
      auto* categories = dynamic_cast<TCategoryRegistry*>(r);
      found = categories ? categories->AddCategory(record, name, false) : 0;
      if (found <= 0) throw std::runtime_error("Cannot add the category");
    }
    // An element outside the category's branch widens it to the branch that holds both.
    TDatabase* db = Database;
    if (db && ElementNo > 1 && ElementNo <= db->ElementCount()) {
      TCategoryRecord record;
      std::int32_t at = found;
      GetCategory(*r, at, record);
      const std::int32_t old = record.Root;
      if (at > 0 && old != ElementNo && !db->IsDescendant(ElementNo, old)) {
        record.Root = db->CommonParent(ElementNo, old);
        record.Hook = db->Parent(ElementNo);
        WriteCategory(*r, found, record);
        ShowInformation("Category root for category \"" + name + "\" changed\r\n   From: " + ElementCaption(old) +
                        "\r\n   To: " + ElementCaption(record.Root));
      }
    }
    return found;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error integrating category\r\n" + name, &e);
    return 0;
  }
}

bool TComponentData::LoadFromTemplateFile(std::istream& file, bool templateMode, bool secondaryStorage) {
  if (ComponentNo != 0) ShowError("DComponentNo<>0 in LoadFromTemplateFile");
  // The layout read from a file differs from what the component file holds, components or none.
  Modified = 1;
  try {
    // The block's lines under the rules of every element block: bounded in size, and emptied by an
    // opener without a usable number.
    TElementTextLines lines;
    ReadElementLines(file, lines);
    return LoadFromList(lines, templateMode, secondaryStorage);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error loading template from a text file", &e);
    return false;
  }
}
