// TComponentData: the component section of the element text format (element parameters and component
// blocks), written and read, and the line helpers the whole format shares.
#include "components/element_text.h"
#include "components/program_state.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "collection/database.h"
#include "collection/fonts.h"
#include "components/collection_link.h"
#include "components/component_data.h"
#include "components/component_record_fields.h"
#include "components/naming.h"
#include "components/registry_link.h"
#include "foundation/file_utils.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/media_members.h"
#include "registries/registry.h"

namespace CF = ComponentField;
namespace fs = std::filesystem;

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

void SplitKeyLine(const std::string& line, std::string& key, std::string& value) {
  std::size_t end = line.size();
  while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ')) --end;
  const std::size_t eq = line.find('=');
  const std::size_t keyEnd = eq == std::string::npos || eq > end ? end : eq;
  std::size_t b = 0;
  while (b < keyEnd && line[b] == ' ') ++b;
  std::size_t e = keyEnd;
  while (e > b && line[e - 1] == ' ') --e;
  key.assign(line, b, e - b);
  if (eq == std::string::npos || eq >= end) value.clear();
  else value.assign(line, eq + 1, end - eq - 1);
}

void AppendTextValue(std::string& value, std::string_view text) {
  const auto blank = [](char c) { return c == '\r' || c == '\n' || c == ' '; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  value.reserve(value.size() + (e - b));
  for (std::size_t i = b; i < e; ++i) {
    if (text[i] == '\r') value += kTextLineBreak;
    else if (text[i] != '\n') value += text[i];
  }
}

std::string TextToValue(const std::string& text) {
  std::string v;
  AppendTextValue(v, text);
  return v;
}

std::string ValueToText(const std::string& value) {
  std::string t;
  t.reserve(value.size());
  for (char c : value) {
    if (c == kTextLineBreak) t += "\r\n";
    else t += c;
  }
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

std::uint8_t BackgroundStyleFromName(const std::string& name) {
  const std::string u = UpperCaseAscii(name);
  if (u == "CENTER") return 1;
  if (u == "TOPLEFT") return 2;
  if (u == "STRETCH") return 3;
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

void TElementTextWriter::Put() {
  if (text_) indented_.End();
  else list_->push_back(line_);
}

namespace {

std::string Num(long long v) { return std::to_string(v); }

TRegistry* RegistryOf(TDatabase* db, std::uint8_t kind) { return db ? db->RegistryOfKind(kind) : nullptr; }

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
  ToSingleLine(text);
  return text;
}

// Integers of a block: the whole value a number within the field's range.
long long ReadInteger(const std::string& value, long long low, long long high) {
  std::size_t used = 0;
  const long long v = std::stoll(value, &used);
  if (used != value.size() || v < low || v > high) throw std::out_of_range("Bad value: " + value);
  return v;
}
std::int32_t ReadInt32(const std::string& value) { return std::int32_t(ReadInteger(value, INT32_MIN, INT32_MAX)); }
std::uint8_t ReadByteValue(const std::string& value) { return std::uint8_t(ReadInteger(value, 0, 255)); }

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

bool HasFontKeys(std::uint8_t t) { return t == ctText || t == ctSpell || t == ctSound || t == ctHTML; }
bool HasHyperlinkLine(std::uint8_t t) { return CF::Hyperlink(t) >= 0; }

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

const char* NameKey(std::uint8_t t) {
  switch (t) {
    case ctImage: return "ImageName";
    case ctSound: return "SoundName";
    case ctVideo: return "VideoName";
    case ctScript: return "ScriptName";
    case ctBinary: return "ProgramName";
    case ctOLE: return "OLEName";
    default: return nullptr;
  }
}
const char* FileKey(std::uint8_t t) {
  switch (t) {
    case ctImage: return "ImageFile";
    case ctSound: return "SoundFile";
    case ctVideo: return "VideoFile";
    case ctScript: return "ScriptFile";
    case ctBinary: return "ProgramFile";
    case ctOLE: return "OLEFile";
    default: return nullptr;
  }
}

bool IsElementMarker(const std::string& line) {
  return line.find("Begin RepHist #") != std::string::npos || line.find("End Element #") != std::string::npos ||
         line.find("Begin Element #") != std::string::npos;
}

// The rest of a failed block is passed over at once, up to the next block or element line.
void SkipFailedBlock(TElementTextLines& list) {
  while (!list.empty()) {
    const std::string& next = list.front();
    if (next.find("Begin Component #") != std::string::npos || IsElementMarker(next)) break;
    const bool end = next.find("End Component") != std::string::npos;
    list.pop_front();
    if (end) break;
  }
}

}  // namespace

// Stores one of the ten text keys (exact case); false for any other key.
bool ReadTextReference(const std::string& key, const std::string& value, TTextImportRecord& r) {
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
  if (texts && member > 0) texts->GetMemberText(p, text);
  ShortenString(text, kElementTextLength, t);
  if (t.empty()) {
    out.Line("Text=");
    return;
  }
  switch (texts->GetMemberFormat(p)) {
    case tfRTF:
      AppendTextValue(out.Start("RTFName="), t);
      out.Put();
      out.Line("RTFFile=", texts->RTFStoreName());
      out.Line("RTFPos=", texts->GetFilespaceSlot(p));
      out.Line("RTFLen=", texts->GetFilespaceSlotData(p));
      break;
    case tfHTML:
      AppendTextValue(out.Start("HTMName="), t);
      out.Put();
      out.Line("HTMFile=", MemberFile(texts, p));
      break;
    default: {
      AppendTextValue(out.Start("Text="), t);
      out.Put();
      const std::int32_t length = texts->GetTextLength(p);
      if (length - std::int32_t(kTextTrailerSize) > kTextFileThreshold) {
        out.Line("TextFile=", texts->BasePath(), ".rtx");
        out.Line("TextPos=", texts->GetTextOffset(p));
        out.Line("TextLen=", length);
      }
    }
  }
}

void WriteFontMemberText(TDatabase* db, TElementTextWriter& out, std::int32_t member) {
  if (member == 0) return;
  TRegistry* fonts = RegistryOf(db, rkFont);
  if (!fonts) return;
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

void WriteObjectLines(TDatabase* db, TElementTextWriter& out, std::uint8_t type, std::int32_t member) {
  TRegistry* r = RegistryOf(db, ComponentTypeToRegistryKind(type));
  out.Line(NameKey(type), '=', SingleLine(MemberName(r, member)));
  out.Line(FileKey(type), '=', MemberFile(r, member));
}

template <std::size_t N>
std::span<const std::uint8_t, N> Fixed(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < N) throw std::length_error("Component record too short");
  return std::span<const std::uint8_t, N>(bytes.data(), N);
}

void WriteHead(TElementTextWriter& out, const char* type, const TComponentHead& h) {
  out.Line("Type=", type);
  out.Line("Cors=(", h.Cors.Left, ',', h.Cors.Top, ',', h.Cors.Width, ',', h.Cors.Height, ')');
  out.Line("DisplayAt=", h.DisplayAt);
}

}  // namespace

void TComponentData::ComponentToText(int n, TElementTextWriter& out) {
  const std::uint8_t type = GetComponentType(n);
  const std::span<const std::uint8_t> bytes = ComponentRecord(n);
  TDatabase* db = Database;
  const auto hyper = [&](std::int32_t h) { out.Line("Hyperlink=", h); };
  switch (type) {
    case ctText: {
      const TTextComponent r = DecodeTextComponent(Fixed<kTextComponentSize>(bytes));
      WriteHead(out, "Text", r.Head);
      hyper(r.Hyperlink);
      WriteTextMemberLines(db, out, r.TextMember);
      WriteFontMemberText(db, out, r.FontMember);
      out.Line("Center=", r.Center);
      out.Line("Color=", r.Color);
      out.Line("ClickPlay=", r.ClickPlay);
      out.Line("TestElement=", r.TestElement);
      out.Line("Transparent=", r.Transparent);
      break;
    }
    case ctSpell: {
      const TSpellComponent r = DecodeSpellComponent(Fixed<kSpellComponentSize>(bytes));
      WriteHead(out, "Spell", r.Head);
      hyper(r.Hyperlink);
      WriteTextMemberLines(db, out, r.TextMember);
      WriteFontMemberText(db, out, r.FontMember);
      out.Line("CaseSensitive=", r.CaseSensitive);
      out.Line("Color=", r.Color);
      break;
    }
    case ctImage: {
      const TImageComponent r = DecodeImageComponent(Fixed<kImageComponentSize>(bytes));
      WriteHead(out, "Image", r.Head);
      hyper(r.Hyperlink);
      WriteObjectLines(db, out, type, r.ImageMember);
      out.Line("Stretch=", r.Stretch);
      out.Line("ClickPlay=", r.ClickPlay);
      out.Line("TestElement=", r.TestElement);
      out.Line("Transparent=", r.Transparent);
      break;
    }
    case ctSound: {
      const TSoundComponent r = DecodeSoundComponent(Fixed<kSoundComponentSize>(bytes));
      WriteHead(out, "Sound", r.Head);
      out.Line("PlayAt=", r.PlayAt);
      hyper(r.Hyperlink);
      WriteObjectLines(db, out, type, r.SoundMember);
      WriteTextMemberLines(db, out, r.TextMember);
      WriteFontMemberText(db, out, r.FontMember);
      out.Line("Center=", r.Center);
      out.Line("Color=", r.Color);
      out.Line("StartPosition=", r.StartPosition);
      out.Line("EndPosition=", r.EndPosition);
      out.Line("Panel=", r.Panel);
      out.Line("Continuous=", r.Continuous);
      out.Line("Transparent=", r.Transparent);
      break;
    }
    case ctVideo: {
      const TVideoComponent r = DecodeVideoComponent(Fixed<kVideoComponentSize>(bytes));
      WriteHead(out, "Video", r.Head);
      hyper(r.Hyperlink);
      WriteObjectLines(db, out, type, r.VideoMember);
      out.Line("Panel=", r.Panel);
      out.Line("Continuous=", r.Continuous);
      out.Line("StartPosition=", r.StartPosition);
      out.Line("EndPosition=", r.EndPosition);
      break;
    }
    case ctEllipse: case ctRect: case ctRRect: {
      const TShapeComponent r = DecodeShapeComponent(Fixed<kShapeComponentSize>(bytes));
      WriteHead(out, type == ctEllipse ? "ELLIPSE" : type == ctRect ? "RECT" : "RRECT", r.Head);
      hyper(r.Hyperlink);
      out.Line("ClickPlay=", r.ClickPlay);
      out.Line("Color=", r.Color);
      out.Line("Style=", r.Style);
      break;
    }
    case ctDownLine: case ctUpLine: {
      const TLineComponent r = DecodeLineComponent(Fixed<kLineComponentSize>(bytes));
      WriteHead(out, type == ctDownLine ? "DownLine" : "UpLine", r.Head);
      out.Line("Color=", r.Color);
      out.Line("Width=", r.Width);
      out.Line("Style=", r.Style);
      break;
    }
    case ctScript: case ctBinary: {
      const TScriptComponent r = DecodeScriptComponent(Fixed<kScriptComponentSize>(bytes));
      WriteHead(out, type == ctScript ? "Script" : "Binary", r.Head);
      WriteObjectLines(db, out, type, r.ScriptMember);
      out.Line("PlayButtonText=", r.PlayButtonText.substr(0, kButtonTextLength));
      if (type == ctScript) out.Line("StopButtonText=", r.StopButtonText.substr(0, kButtonTextLength));
      break;
    }
    case ctRTF: {
      const TRTFComponent r = DecodeRTFComponent(Fixed<kRTFComponentSize>(bytes));
      WriteHead(out, "RTF", r.Head);
      hyper(r.Hyperlink);
      WriteTextMemberLines(db, out, r.TextMember);
      out.Line("Color=", r.Color);
      out.Line("ClickPlay=", r.ClickPlay);
      out.Line("TestElement=", r.TestElement);
      break;
    }
    case ctHTML: {
      const THTMLComponent r = DecodeHTMLComponent(Fixed<kHTMLComponentSize>(bytes));
      WriteHead(out, "HTML", r.Head);
      hyper(r.Hyperlink);
      WriteTextMemberLines(db, out, r.TextMember);
      out.Line("TestElement=", r.TestElement);
      out.Line("ReadOnly=", r.ReadOnly);
      out.Line("FullHTML=", r.FullHTML);
      WriteFontMemberText(db, out, r.FontMember == 65535 ? 0 : r.FontMember);
      out.Line("Style=", r.StyleMember);
      break;
    }
    case ctOLE: {
      const TOLEComponent r = DecodeOLEComponent(Fixed<kOLEComponentSize>(bytes));
      WriteHead(out, "OLE", r.Head);
      hyper(r.Hyperlink);
      WriteObjectLines(db, out, type, r.OLEMember);
      out.Line("ClickPlay=", r.ClickPlay);
      out.Line("TestElement=", r.TestElement);
      break;
    }
    default: break;
  }
}

void TComponentData::ElementParametersToText(TElementTextWriter& out) {
  try {
    const TElementParameters& p = Parameters;
    out.Line("ElementColor=", p.ElementColor);
    out.Line("AutoPlay=", p.AutoPlay);
    TRegistry* images = RegistryOf(Database, rkImage);
    out.Line("BackgroundImage=", SingleLine(MemberName(images, p.BackgroundImage)));
    out.Line("BackgroundFile=", MemberFile(images, p.BackgroundImage));
    out.Line("BackgroundStyle=", BackgroundStyleName(p.BackgroundStyle));
    out.Line("Scaled=", p.Scaled);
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
    out.Line("ReadPointComponent=", p.ReadPointComponent);
    out.Line("ReadPointStart=", p.ReadPointStart);
    out.Line("ReadPointLength=", std::uint16_t(p.ReadPointLength));
    out.Line("ReadPointScrollTop=", p.ReadPointScrollTop);
    out.Line("Hyperlink=", p.Hyperlink);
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
  std::string text;
  TElementTextWriter out(text);
  ComponentsToText(out);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// ---- reading ----

std::int32_t TComponentData::ReadHyperlink(const std::string& text) {
  const std::int32_t n = ReadInt32(text);
  const TElementTextImport& import = ElementTextImport();
  if (import.RenumberingActive) {
    const auto it = import.Renumbering.find(n);
    return it == import.Renumbering.end() ? 0 : it->second;
  }
  if (!Database || UpperCaseAscii(import.Source) != UpperCaseAscii(Database->BasePath)) return 0;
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
  if (file.empty()) return;
  try {
    const TFileFacts imported = FactsOf(file);
    if (!imported.exists && !IsExistingFile(file)) {
      ShowError("File not found: " + file);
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

void TComponentData::ImportComponentTexts(const TTextImportRecord& r, std::int32_t& member, bool secondaryStorage) {
  TRegistry* texts = RegistryOf(Database, rkText);
  if (!texts) return;
  if (!r.Text.empty()) {
    try {
      std::string text;
      UTF8ToWideString(ValueToText(r.Text), text);
      const std::string textFile = ElementTextImport().FileToRead(r.TextFile);
      if (!textFile.empty() && IsRegistryStoreRange(textFile, ".RTX", r.TextPos, r.TextLen)) {
        std::int32_t found = 0;
        if (texts->FindMemberPosition(text, found) && found > 0 && std::int32_t(text.size()) == r.TextLen) member = found;
        else if (!FindStoredText(*texts, text, r.TextLen, false, member))
          member = texts->ImportTextFile(textFile, r.TextPos, r.TextLen);
      } else {
        member = texts->AddText(text);
      }
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot import text from another system", &e);
    }
  }
  if (!r.RTFName.empty() && !ElementTextImport().Refused(r.RTFFile)) {
    try {
      member = 0;
      const std::string rtfFile = ElementTextImport().FileToRead(r.RTFFile);
      if (rtfFile.empty() || !IsExistingFile(rtfFile)) {
        ShowError("File not found: " + r.RTFFile);
      } else {
        std::string name;
        UTF8ToWideString(ValueToText(r.RTFName), name);
        if (!FindStoredText(*texts, name, r.RTFLen, true, member)) {
          if (!IsRegistryStoreRange(rtfFile, ".RTF", r.RTFPos - 1, r.RTFLen))
            throw std::out_of_range("Not an RTF store range: " + r.RTFFile);
          const std::string temp = (fs::temp_directory_path() / ("kv_import_" + Num(r.RTFPos) + ".rtf")).string();
          texts->ExtractRTFFile(rtfFile, r.RTFPos, temp, r.RTFLen);
          member = texts->ImportRTFFile(temp);
          std::error_code ec;
          fs::remove(temp, ec);
        }
      }
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot integrate file RTF file", &e);
    }
  }
  if (!r.HTMName.empty()) {
    std::string name;
    UTF8ToWideString(ValueToText(r.HTMName), name);
    IntegrateFile(rkText, name, secondaryStorage, member, r.HTMFile);
  }
}

void TComponentData::ClearImportRecord(TTextImportRecord& record) {
  // Cleared rather than replaced: the strings keep their room for the next block.
  for (std::string* s : {&record.Text, &record.TextFile, &record.RTFName, &record.RTFFile, &record.HTMName,
                         &record.HTMFile})
    s->clear();
  record.TextPos = record.TextLen = record.RTFPos = record.RTFLen = 0;
}

bool TComponentData::ReadComponent(TElementTextLines& list, int slot, bool secondaryStorage,
                                   TTextImportRecord& texts) {
  if (list.empty()) return false;
  std::string line = std::move(list.front());
  list.pop_front();
  if (line.find("Begin Component #") == std::string::npos) {
    ShowError("Wrong component initialization sequence");
    return false;
  }
  std::uint8_t type = ctText;
  bool allocated = false;
  try {
    if (list.empty()) return false;
    std::string key, value;
    SplitKeyLine(list.front(), key, value);
    list.pop_front();
    if (key.rfind("End Component #", 0) == 0) return false;
    if (TokenMismatch(key, "Type")) {
      SkipFailedBlock(list);
      return false;
    }
    type = ComponentTypeFromKeyword(value);  // reports an unknown word and gives Text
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

void TComponentData::ReadComponentBody(TElementTextLines& list, int n, std::uint8_t type, bool secondaryStorage,
                                       TTextImportRecord& texts) {
  ClearImportRecord(texts);
  std::string plainText, objectName, objectFile, fontName;
  bool hasPlainText = false, hasFont = false;
  TFontRecord font;
  InitFontRecord(font);
  font.Name = "System";
  font.Size = 10;
  font.Color = 0;
  font.Style = 0;
  font.Charset = 0;
  const bool fonts = HasFontKeys(type);
  const char* nameKey = NameKey(type);
  const char* fileKey = FileKey(type);
  std::string key, value;
  while (!list.empty()) {
    SplitKeyLine(list.front(), key, value);
    list.pop_front();
    if (key.find("End Component") != std::string::npos) break;
    if (key == "Cors") {
      int l = 0, t = 0, w = 0, h = 0;
      ReadCors(value, l, t, w, h);
      Put16(n, 0, std::int16_t(l));
      Put16(n, 2, std::int16_t(t));
      Put16(n, 4, std::int16_t(w));
      Put16(n, 6, std::int16_t(h));
    } else if (key == "DisplayAt") {
      std::uint8_t v = Get8(n, CF::DisplayAt);
      ReadDisplayAt(value, v);
      Put8(n, CF::DisplayAt, v);
    } else if (key == "Hyperlink" && HasHyperlinkLine(type)) {
      Put32(n, CF::Hyperlink(type), ReadHyperlink(value));
    } else if (key == "TestElement" && CF::TestElement(type) >= 0) {
      std::uint8_t v = Get8(n, CF::TestElement(type));
      ReadTestElement(value, v);
      Put8(n, CF::TestElement(type), v);
    } else if ((type == ctText || type == ctRTF || type == ctHTML) && ReadTextReference(key, value, texts)) {
    } else if ((type == ctSpell || type == ctSound) && key == "Text") {
      plainText = value;
      hasPlainText = true;
    } else if (nameKey && key == nameKey) {
      objectName = value;
    } else if (fileKey && key == fileKey) {
      objectFile = value;
    } else if (fonts && key == "FontMember") {
      fontName = value;
      hasFont = true;
    } else if (fonts && key == "FontName") {
      font.Name = value.substr(0, 50);
    } else if (fonts && key == "FontSize") {
      if (!value.empty()) font.Size = std::int16_t(ReadInteger(value, INT16_MIN, INT16_MAX));
    } else if (fonts && key == "FontColor") {
      if (!value.empty()) {
        std::string v = value;
        if (type == ctText || type == ctHTML) v = v.substr(0, v.find(' '));
        font.Color = ReadInt32(v);
      }
    } else if (fonts && key == "FontStyle") {
      font.Style = FontStyleFromLetters(value);
    } else if (fonts && key == "FontCharset") {
      if (!value.empty()) font.Charset = ReadByteValue(value);
    } else if (key == "Color" && CF::Color(type) >= 0 && !(type == ctScript || type == ctBinary)) {
      Put32(n, CF::Color(type), ReadInt32(value));
    } else if (key == "ClickPlay" && CF::ClickPlay(type) >= 0) {
      Put8(n, CF::ClickPlay(type), ReadByteValue(value));
    } else if (key == "Center" && CF::Center(type) >= 0) {
      Put8(n, CF::Center(type), ReadByteValue(value));
    } else if (key == "Transparent" && CF::Transparent(type) >= 0 && type != ctSpell) {
      Put8(n, CF::Transparent(type), value == "0" ? 0 : 1);
    } else if (key == "CaseSensitive" && type == ctSpell) {
      Put8(n, CF::SpellCaseSensitive, value == "0" ? 0 : 1);
    } else if (key == "Continuous" && CF::Continuous(type) >= 0) {
      Put8(n, CF::Continuous(type), value == "0" ? 0 : 1);
    } else if ((key == "StartPosition" || key == "EndPosition") && CF::StartPosition(type) >= 0) {
      Put32(n, CF::StartPosition(type) + (key == "EndPosition" ? 4 : 0), ReadInt32(value));
    } else if (key == "Panel" && CF::Panel(type) >= 0) {
      Put8(n, CF::Panel(type), ReadByteValue(value));
    } else if (key == "PlayAt" && type == ctSound) {
      Put8(n, CF::SoundPlayAt, ReadByteValue(value));
    } else if (key == "Stretch" && type == ctImage) {
      Put8(n, CF::ImageStretch, ReadByteValue(value));
    } else if (key == "Style" && IsShapeType(type)) {
      Put8(n, CF::ShapeStyle, ReadByteValue(value));
    } else if (key == "Style" && IsLineType(type)) {
      Put8(n, CF::LineStyle, ReadByteValue(value));
    } else if (key == "Width" && IsLineType(type)) {
      Put8(n, CF::LineWidth, ReadByteValue(value));
    } else if (key == "Style" && type == ctHTML) {
      // Kept only where a hyperlink would be: a stylesheet number names a member of the source.
      const std::int32_t style = ReadInt32(value);
      const TElementTextImport& import = ElementTextImport();
      if (!import.RenumberingActive && Database && UpperCaseAscii(import.Source) == UpperCaseAscii(Database->BasePath))
        Put32(n, CF::HTMLStyleMember, style);
    } else if (key == "ReadOnly" && type == ctHTML) {
      Put8(n, CF::ReadOnly(type), ReadByteValue(value));
    } else if (key == "FullHTML" && type == ctHTML) {
      Put8(n, CF::HTMLFullHTML, ReadByteValue(value));
    } else if (key == "PlayButtonText" && (type == ctScript || type == ctBinary)) {
      SetPlayButtonText(n, value.substr(0, kButtonTextLength));
    } else if (key == "StopButtonText" && type == ctScript) {
      SetStopButtonText(n, value.substr(0, kButtonTextLength));
    }
  }
  // Members are resolved only after the whole block was read.
  if (nameKey && (type != ctSound || !objectFile.empty())) {
    std::int32_t member = 0;
    IntegrateFile(ComponentTypeToRegistryKind(type), objectName, secondaryStorage, member, objectFile);
    Put32(n, CF::OtherMember(type), member);
  }
  if (hasPlainText && !plainText.empty()) Put32(n, CF::TextMember(type), ReadTextMember(plainText));
  if (type == ctText || type == ctRTF || type == ctHTML) {
    std::int32_t member = 0;
    ImportComponentTexts(texts, member, secondaryStorage);
    Put32(n, CF::TextMember(type), member);
  }
  if (hasFont) {
    std::int32_t member = 0;
    ImportFont(fontName, member, font);
    if (member > 0 && member < 65535) Put16(n, CF::FontMember(type), std::int16_t(member));
  }
}

bool TComponentData::LoadFromList(TElementTextLines& list, bool templateMode, bool secondaryStorage) {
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
    std::string key, value, backgroundName, backgroundFile, tasklistName, taskName, categoryName;
    double taskValue = 100, taskTime = 1;
    std::int32_t categoryRoot = 0, categoryHook = 0;
    bool sawComponentNo = false;
    while (!list.empty()) {
      SplitKeyLine(list.front(), key, value);
      list.pop_front();
      const std::string k = UpperCaseAscii(key);
      if (k == "COMPONENTNO") {
        sawComponentNo = true;
        break;
      }
      if (k == "ELEMENTCOLOR") Parameters.ElementColor = ReadInt32(value);
      else if (k == "AUTOPLAY") Parameters.AutoPlay = value == "1" ? 1 : 0;
      else if (k == "SCALED") Parameters.Scaled = value == "1" ? 1 : 0;
      else if (k == "BACKGROUNDIMAGE") backgroundName = value;
      else if (k == "BACKGROUNDFILE") backgroundFile = value;
      else if (k == "BACKGROUNDSTYLE") Parameters.BackgroundStyle = BackgroundStyleFromName(value);
      else if (k == "READPOINTSTART") Parameters.ReadPointStart = ReadInt32(value);
      else if (k == "READPOINTLENGTH") Parameters.ReadPointLength = std::int16_t(std::uint16_t(ReadInteger(value, 0, 65535)));
      else if (k == "READPOINTCOMPONENT") Parameters.ReadPointComponent = ReadByteValue(value);
      else if (k == "READPOINTSCROLLTOP") Parameters.ReadPointScrollTop = ReadInt32(value);
      else if (k == "HYPERLINK") Parameters.Hyperlink = ReadHyperlink(value);
      else if (templateMode) continue;
      else if (k == "TASKLISTNAME") tasklistName = value;
      else if (k == "TASKNAME") taskName = value;
      else if (k == "TASKVALUE") taskValue = ReadReal(value);
      else if (k == "TASKTIME") taskTime = ReadReal(value);
      else if (k == "CATEGORYNAME") categoryName = value;
      else if (k == "CATEGORYROOT") categoryRoot = renumber(ReadInt32(value));
      else if (k == "CATEGORYHOOK") categoryHook = renumber(ReadInt32(value));
    }
    if (!backgroundName.empty() || !backgroundFile.empty()) {
      std::int32_t member = 0;
      IntegrateFile(rkImage, backgroundName, secondaryStorage, member, backgroundFile);
      Parameters.BackgroundImage = member;
    }
    if (!sawComponentNo) {
      TokenMismatch(key, "ComponentNo");
      return false;
    }
    const int count = int(ReadInteger(value, 0, kMaxComponents));
    TTextImportRecord texts;
    for (int i = 1; i <= count && !list.empty();) {
      if (list.front().find("Begin Component #") == std::string::npos && IsElementMarker(list.front())) break;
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
  TRegistry* r = RegistryOf(Database, rkCategory);
  if (!r) return 0;
  std::int32_t found = 0;
  if (r->FindMemberPosition(name, found) && found > 0) {
    TCategoryRecord existing;
    std::int32_t at = found;
    GetCategory(*r, at, existing);
    if (existing.Root != root)
      ShowInformation("Category root for category \"" + name + "\" changed\r\nFrom: " + ElementCaption(root) +
                      "\r\nTo: " + ElementCaption(existing.Root));
    return found;
  }
  TCategoryRecord record;
  SetDefaultCategory(record);
  record.Root = root;
  record.Hook = hook;
  auto* categories = dynamic_cast<TCategoryRegistry*>(r);
  return categories ? categories->AddCategory(record, name, false) : 0;
}

bool TComponentData::LoadFromTemplateFile(std::istream& file, bool templateMode, bool secondaryStorage) {
  if (ComponentNo != 0) ShowError("DComponentNo<>0 in LoadFromTemplateFile");
  try {
    TElementTextLines lines;
    std::string line;
    while (std::getline(file, line)) {
      if (line.find_first_not_of(" \r") == std::string::npos) continue;
      if (line.find_first_not_of(' ') != std::string::npos && line.compare(line.find_first_not_of(' '), 13, "End Element #") == 0)
        break;
      lines.push_back(std::move(line));
    }
    return LoadFromList(lines, templateMode, secondaryStorage);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error loading template from a text file", &e);
    return false;
  }
}
