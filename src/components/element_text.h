#pragma once
// The element text format: the line form in which an element, or only its components, travels through
// export files, template files and the clipboard, also into another collection. Members travel by name
// (and by file where they have one), never by number alone, so a reader finds or adds them in its own
// registries.
//
// Writers put lines through a TElementTextWriter (into a list, or straight into a file's text); readers
// take lines off the front of a list. Values hold no line breaks: a break inside a text value is the
// byte 0x02.
#include <algorithm>
#include <bit>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <set>
#include <vector>

#include "components/element_text_lines.h"
#include "foundation/text_files.h"

class TDatabase;
class TRegistry;
struct TElementInfo;


// Where the writers of the format put their lines: into a list (the clipboard), or into the text of a
// file as it is made, indented by the block rule with CR LF after each line; that text is whole once the
// writer is gone. An export of many elements then makes no string per line.
class TElementTextWriter {
public:
  explicit TElementTextWriter(TElementTextLines& list) : list_(&list) {}
  explicit TElementTextWriter(std::string& text) : text_(&text), indented_(text) {}
  // One line of the parts joined: texts, characters and whole numbers (in decimal). Into a file's text
  // a line that fits is made in place, with no call per part: an export writes millions.
  template <class... T>
  void Line(const T&... parts) {
    if (text_) {
      char* const first = indented_.Open(kLineRoom);
      char* at = first;
      char* const limit = first + kLineRoom;
      if ((Compose(at, limit, parts) && ...)) {
        indented_.Close(at);
        return;
      }
    }
    line_.clear();
    (AppendPart(line_, parts), ...);
    Put();
  }
  // A line whose value is made in place: the key is in it, Put ends it.
  std::string& Start(std::string_view key) {
    line_.assign(key);
    return line_;
  }
  void Put() {
    if (text_) indented_.Add(line_);
    else list_->push_back(line_);
  }

  // A character array among the parts is a literal: its length is known without counting.
  template <class T>
  static void AppendPart(std::string& s, const T& part) {
    if constexpr (std::is_array_v<T>) {
      static_assert(std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>);
      s.append(part, std::extent_v<T> - 1);
    } else {
      Append(s, part);
    }
  }
  static void Append(std::string& s, std::string_view part) { s += part; }
  static void Append(std::string& s, const char* part) { s += part; }
  // Taken by their own type only: a pointer or a character is never written as a number.
  template <std::integral I>
  static void Append(std::string& s, I v) {
    if constexpr (std::same_as<I, char>) {
      s += v;
    } else if constexpr (std::same_as<I, bool>) {
      s += v ? '1' : '0';
    } else {
      char digits[24];
      s.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    }
  }

private:
  static constexpr std::size_t kLineRoom = 160;

  // The part written at `at` as Append writes it; false when it does not fit before limit.
  template <class T>
  static bool Compose(char*& at, char* limit, const T& part) {
    if constexpr (std::is_array_v<T>) {
      static_assert(std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>);
      constexpr std::size_t n = std::extent_v<T> - 1;
      if (std::size_t(limit - at) < n) return false;
      std::char_traits<char>::copy(at, part, n);
      at += n;
      return true;
    } else if constexpr (std::same_as<T, char> || std::same_as<T, bool>) {
      if (at == limit) return false;
      if constexpr (std::same_as<T, char>) *at++ = part;
      else *at++ = part ? '1' : '0';
      return true;
    } else if constexpr (std::integral<T>) {
      const std::to_chars_result r = std::to_chars(at, limit, part);
      at = r.ptr;
      return r.ec == std::errc();
    } else {
      const std::string_view text(part);
      if (std::size_t(limit - at) < text.size()) return false;
      std::char_traits<char>::copy(at, text.data(), text.size());
      at += text.size();
      return true;
    }
  }
  TElementTextLines* list_ = nullptr;
  std::string* text_ = nullptr;
  std::string line_;
  std::string unused_;  // the list writer's indentation has no text
  TIndentedLines indented_{unused_};
};

inline constexpr char kTextLineBreak = '\x02';
// Texts longer than this are shortened in "Text="; the registry file lines restore them in full.
inline constexpr int kElementTextLength = 2100;
// A stored text longer than this also travels by its registry file, position and length.
inline constexpr std::int32_t kTextFileThreshold = 180;

// What the reader of one import knows besides the lines: the collection that wrote them (its last
// "Source=" line) and, when the import renumbers elements, the new number of each source element.
struct TElementTextImport {
  std::string Source;
  std::unordered_map<std::int32_t, std::int32_t> Renumbering;  // source element -> new element
  bool RenumberingActive = false;
  // Filespace slots of files copied in by the reading: source slot -> new slot, for relinking texts,
  // and the slots of text files whose slot and element references must be rewritten afterwards. They
  // are kept only while SlotRenumbering is set (an import that brings files from another collection).
  bool SlotRenumbering = false;
  std::map<std::int32_t, std::int32_t> RenumberedSlots;
  std::vector<std::int32_t> RevisitSlots;
  // The files the lines name, as the import resolved and checked them before reading: the name as the
  // lines give it -> the path to read, empty for a file the user did not let in (the component comes
  // without it). While FilesChecked is set, nothing else is read.
  bool FilesChecked = false;
  std::map<std::string, std::string> CheckedFiles;
  // The path to read for a name in the lines (the name itself when the run checks no files); empty when
  // nothing may be read.
  std::string FileToRead(const std::string& named) const;
  // A named file that the check kept out.
  bool Refused(const std::string& named) const { return !named.empty() && FilesChecked && FileToRead(named).empty(); }
  // Names under which the check found something that is no regular file (a device, a pipe, a folder):
  // kept out unread and unoffered, and told as such, not as missing.
  std::set<std::string> NotRegular;
  // What the elements read in this run came without: a file the lines name that is not on this computer.
  // Noted while FilesChecked is set, for the import's closing message.
  struct TLostFile {
    std::int32_t Element = 0;
    std::string What;  // "sound", "picture", "rich text (kept as plain text)" ...
    std::string File;  // as the lines name it
    bool NotRegular = false;  // there, but no regular file
  };
  std::vector<TLostFile> Lost;
  void NoteLost(std::int32_t element, std::string what, const std::string& file);
};
TElementTextImport& ElementTextImport();

// Records the new slot of a member made from the file of a source slot (the file is named by its slot
// number); a text member whose file refers to slots or elements is put on the revisit list.
void RenumberSlot(std::uint8_t kind, std::int32_t member, const std::string& file);
// Whether an HTML file holds pictures of a "_files" folder or links to filespace slots or elements.
bool FileHasSlotReferences(const std::string& file);

// The text keys of one Text, RTF or HTML block, collected before the member is found or added.
struct TTextImportRecord {
  std::string Text, TextFile, RTFName, RTFFile, HTMName, HTMFile;
  std::int32_t TextPos = 0, TextLen = 0, RTFPos = 0, RTFLen = 0;
};
// Stores one of the ten text keys (exact case); false for any other key. A bad number throws.
bool ReadTextReference(std::string_view key, std::string_view value, TTextImportRecord& record);
// A value of decimal digits alone, after an optional minus, of at most 18 digits; false for any other
// text, which the caller then reads the way that reports it.
bool PlainInteger(std::string_view text, long long& value);

// Held by an export, import or paste for its whole loop: the files of object members are then looked up
// once per member. Nothing else may change members' files while a run lasts.
class TElementTextRun {
public:
  TElementTextRun();
  ~TElementTextRun();
  TElementTextRun(const TElementTextRun&) = delete;
  TElementTextRun& operator=(const TElementTextRun&) = delete;
};

// The shared export options the export code and the element window set before writing; the writer
// reads the components and repetition-history flags.
struct TElementExportOptions {
  std::uint8_t Mode = 0;
  bool Components = true;
  bool LearningProcess = false;
  bool RepetitionHistory = false;
};
TElementExportOptions& ElementExportOptions();

// What an export of many element blocks keeps from one block to the next, while no title changes:
// the titles written for the chain of elements down to the last block (a block names its parent's
// title, most often written a few blocks before) and the last date written.
struct TElementTextCache {
  struct TTitled {
    std::int32_t Element = 0;
    std::string Title;  // as the block's title line holds it
  };
  std::vector<TTitled> Chain;  // [0, Depth) in use; the others keep their room
  std::size_t Depth = 0;
  bool HasDate = false;
  double Date = 0;
  std::string DateText;
  // What the caller already read for the block of Element: its record (when not null) and its parent
  // (when not -1), so that the block does not read them again.
  std::int32_t Element = 0;
  const TElementInfo* Info = nullptr;
  std::int32_t Parent = -1;
};

// The element record block of element n (info: its record); cache as the element block takes it.
void ElementInfoToText(TDatabase& db, std::int32_t n, const TElementInfo& info, TElementTextWriter& out,
                       TElementTextCache* cache = nullptr);

// The font lines of a font member of that font registry (its name and its record's fields); nothing
// for member 0. The registry window's font pane shows the same lines.
void WriteFontMemberText(TRegistry* fonts, TElementTextWriter& out, std::int32_t member);

// The key of a key line (trimmed) and its value (trailing line ends and blanks removed).
void SplitKeyLine(const std::string& line, std::string& key, std::string& value);
// How many blanks the line starts with. Lines of a block are indented by a few: eight bytes are
// looked at a step.
[[gnu::always_inline]] inline std::size_t LeadingBlanks(std::string_view line) {
  std::size_t b = 0;
  if constexpr (std::endian::native == std::endian::little)
    for (; b + 8 <= line.size(); b += 8) {
      std::uint64_t word;
      std::memcpy(&word, line.data() + b, 8);
      if (const std::uint64_t other = word ^ 0x2020202020202020ull)
        return b + std::size_t(std::countr_zero(other) / 8);
    }
  while (b < line.size() && line[b] == ' ') ++b;
  return b;
}
// The place of the first "=" of a line, npos when none. Keys run some tens of bytes: eight bytes are
// looked at a step before the library's search takes the rest of a longer line.
[[gnu::always_inline]] inline std::size_t FindEquals(std::string_view line) {
  std::size_t at = 0;
  if constexpr (std::endian::native == std::endian::little)
    for (; at + 8 <= line.size() && at < 32; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, line.data() + at, 8);
      const std::uint64_t x = word ^ 0x3d3d3d3d3d3d3d3dull;
      // The lowest flagged byte is the first "=": a borrow only flags bytes above a true one.
      if (const std::uint64_t hit = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull)
        return at + std::size_t(std::countr_zero(hit) / 8);
    }
  if (line.size() - at < 8) {
    for (; at < line.size(); ++at)
      if (line[at] == '=') return at;
    return std::string_view::npos;
  }
  const void* found = std::memchr(line.data() + at, '=', line.size() - at);
  return found ? std::size_t(static_cast<const char*>(found) - line.data()) : std::string_view::npos;
}
// The value SplitKeyLine gives when the line's key is expected, spelled so and followed straight by
// its "=" (as the export writes it); false for any other line, which SplitKeyLine then reads.
[[gnu::always_inline]] inline bool ValueOfKey(std::string_view line, std::string_view expected,
                                              std::string_view& value) {
  const std::size_t b = LeadingBlanks(line), eq = b + expected.size();
  if (eq >= line.size() || line[eq] != '=' || std::memcmp(line.data() + b, expected.data(), expected.size()) != 0)
    return false;
  std::size_t end = line.size();
  while (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ') --end;  // stops at the "="
  value = std::string_view(line.data() + eq + 1, end - eq - 1);
  return true;
}
// The same as views into the line: readers that only compare a key or parse a value copy nothing.
// False when the line holds no "=". Asked of nearly every line read: kept inline.
inline bool SplitKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  const char* const p = line.data();
  std::size_t end = line.size();
  while (end > 0 && (p[end - 1] == '\r' || p[end - 1] == '\n' || p[end - 1] == ' ')) --end;
  const std::size_t eq = FindEquals(line);
  // A "=" is never among the trailing breaks and blanks: when there is one, it lies before end.
  const std::size_t keyEnd = eq == std::string_view::npos ? end : eq;
  const std::size_t b = std::min(LeadingBlanks(line), keyEnd);
  std::size_t e = keyEnd;
  while (e > b && p[e - 1] == ' ') --e;
  key = std::string_view(p + b, e - b);
  if (eq == std::string_view::npos) {
    value = {};
    return false;
  }
  value = std::string_view(p + eq + 1, end - eq - 1);
  return true;
}
// A text as one value: leading and trailing breaks and blanks trimmed, CR as 0x02, LF dropped.
std::string TextToValue(const std::string& text);
// The same value appended to value.
void AppendTextValue(std::string& value, std::string_view text);
// A value back to a text: each 0x02 becomes CR LF.
std::string ValueToText(const std::string& value);

// "Tile", "Center", "TopLeft", "Stretch"; words read in any case, others give 0.
std::string BackgroundStyleName(std::uint8_t style);
std::uint8_t BackgroundStyleFromName(std::string_view name);

// The lines of a text (clipboard or file): line ends of either kind, empty lines skipped.
TElementTextLines SplitElementText(const std::string& text);
// Lines joined for the clipboard, CR LF after each.
std::string JoinElementText(const TElementTextLines& lines);
