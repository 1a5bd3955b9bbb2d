// The element text import: the file read whole and checked, the collection object swapped for the
// import object for the run, a pass that creates elements with their learning data, and a pass that
// gives them their components.
#include "exchange/element_text_import.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "collection/bulk_add.h"
#include "collection/history.h"
#include "collection/priority_queue.h"
#include "collection/relinking.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/element_text_reader.h"
#include "components/naming.h"
#include "exchange/element_text_export.h"
#include "exchange/import_failures.h"
#include "exchange/import_files.h"
#include "foundation/access_level.h"
#include "foundation/bytes_input.h"
#include "foundation/dates.h"
#include "foundation/failure_scope.h"
#include "foundation/desktop_files.h"
#include "foundation/file_copy.h"
#include "foundation/folder_utils.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/open_external.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_blocks.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "platform/file_streams.h"

bool LeaveFilesAtSecondaryStorage = false;

namespace {

class TStandInImportNeighbours : public IImportNeighbours {};
TStandInImportNeighbours standIn;
IImportNeighbours* neighbours = &standIn;

// The keys of the element record block in their order; those with a range hold a whole number in it.
struct TInfoKey {
  std::string_view key;
  std::int32_t low, high;
  bool whole;
};
const TInfoKey kInfoKeys[] = {{"Title", 0, 0, false},          {"Type", 0, 0, false},
                              {"Status", 0, 0, false},         {"FirstGrade", 0, 255, true},
                              {"Ordinal", 0, 0, false},        {"Repetitions", 0, 255, true},
                              {"Lapses", 0, 255, true},        {"Interval", 0, 65535, true},
                              {"LastRepetition", 0, 0, false}, {"AFactor", 0, 0, false},
                              {"UFactor", 0, 0, false},        {"RepetitionHistory", 0, 0, false},
                              {"ForgettingIndex", 0, 255, true}, {"Reference", 0, 0, false}};

// Asked of every line of every block: kept inline.
[[gnu::always_inline]] inline std::string_view TrimmedView(std::string_view line) {
  const std::size_t b = LeadingBlanks(line);
  return b == line.size() ? std::string_view() : std::string_view(line.data() + b, line.size() - b);
}

std::string Trimmed(std::string_view line) { return std::string(TrimmedView(line)); }

// Most lines differ at their first letter: only those that share it are compared whole. Kept inline too.
[[gnu::always_inline]] inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text[0] == prefix[0] &&
         std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::size_t FindChar(std::string_view line, char c) {
  const void* at = line.empty() ? nullptr : std::memchr(line.data(), c, line.size());
  return at ? std::size_t(static_cast<const char*>(at) - line.data()) : std::string_view::npos;
}

// A line's first "=" not looked for yet.
constexpr std::size_t kEqualsUnknown = std::string_view::npos - 1;

// The positive element number after "#" up to the next blank; 0 when there is none.
std::int32_t NumberAfterHash(std::string_view line) {
  const std::size_t hash = line.find('#');
  if (hash == std::string::npos) return 0;
  const std::size_t end = line.find(' ', hash + 1);
  std::int32_t n = 0;
  if (ValInteger(line.substr(hash + 1, end == std::string::npos ? std::string::npos : end - hash - 1), n) != 0)
    return 0;
  return n > 0 ? n : 0;
}

std::string ChangedBlockText(const TImportBlock& block) {
  return "The imported file has changed since it was checked: element block at line " +
         std::to_string(block.FirstLine) + " left out";
}

// Compared only within one run: the hash of the library's strings, eight bytes a step, line by line.
std::uint64_t HashLines(const TElementTextLines& lines) {
  std::uint64_t h = 1469598103934665603ull;
  for (const std::string& line : lines) h = (h ^ std::hash<std::string_view>{}(line)) * 1099511628211ull;
  return h;
}

// Lines: the block's lines as strings, or as views of held bytes.
template <class Lines>
struct TBlockChecker {
  const Lines& lines;
  const std::int32_t number;
  const std::vector<std::int32_t>& lineNumbers;
  // Kept from block to block for their room.
  std::vector<std::string_view>& open;
  std::size_t i = 0;
  std::string error;
  std::string_view key_, valueView_;
  // The lines taken by a word found in them (0: none).
  std::size_t priorityLine = 0, infoEndLine = 0;
  // Per line, the place of its first "=" where the checks found it (npos: none), else kEqualsUnknown.
  std::vector<std::size_t>& equals;

  bool Fail(const std::string& expected) {
    const std::string found = i < lines.size() ? Trimmed(lines[i]) : std::string("the end of the block");
    const std::int32_t line = i < lineNumbers.size() ? lineNumbers[i] : lineNumbers.back();
    std::string shown;
    ShortenString(found, 80, shown);
    error = "Line " + std::to_string(line) + ": expected " + expected + ", found \"" + shown + "\"";
    return false;
  }
  // The value is left in valueView_.
  bool CheckToken(std::string_view expected) {
    if (i >= lines.size()) return Fail("\"" + std::string(expected) + "=\"");
    // Files written by the export spell the keys as expected: the letters are compared alone only when not.
    const std::string_view line = lines[i];
    if (ValueOfKey(line, expected, valueView_)) {
      equals[i] = std::size_t(valueView_.data() - line.data()) - 1;
      ++i;
      return true;
    }
    if (!SplitKeyLine(line, key_, valueView_) || (key_ != expected && !SameText(key_, expected)))
      return Fail("\"" + std::string(expected) + "=\"");
    if (valueView_.data() != nullptr) equals[i] = std::size_t(valueView_.data() - line.data()) - 1;
    ++i;
    return true;
  }
  bool Whole(std::string_view expected, std::int32_t low, std::int32_t high) {
    const std::size_t at = i;
    if (!CheckToken(expected)) return false;
    std::string_view value = valueView_;
    std::int32_t n = 0;
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    if (value.empty() || ValInteger(value, n) != 0 || n < low || n > high) {
      i = at;
      return Fail(std::string("a whole number from ") + std::to_string(low) + " to " + std::to_string(high) +
                  " after \"" + std::string(expected) + "=\"");
    }
    return true;
  }

  bool Check() {
    if (number <= 0) return Fail("\"Begin Element #\" with an element number");
    ++i;
    if (!CheckToken("Source") || !CheckToken("Parent") || !CheckToken("ParentTitle")) return false;
    if (i < lines.size() && lines[i].find("Priority=") != std::string::npos) priorityLine = i++;
    if (i < lines.size() && StartsWith(TrimmedView(lines[i]), "Begin ElementInfo #")) {
      if (NumberAfterHash(lines[i]) != number)
        return Fail("\"Begin ElementInfo #" + std::to_string(number) + "\"");
      ++i;
      for (const TInfoKey& k : kInfoKeys)
        if (!(k.whole ? Whole(k.key, k.low, k.high) : CheckToken(k.key))) return false;
      if (i >= lines.size() || lines[i].find("End ElementInfo #") == std::string::npos)
        return Fail("\"End ElementInfo #" + std::to_string(number) + "\"");
      infoEndLine = i++;
    }
    // Nested blocks (components, repetition history) must close in order.
    open.clear();
    for (; i + 1 < lines.size(); ++i) {
      const std::string_view line = lines[i];
      const std::size_t b = LeadingBlanks(line);
      const std::string_view t(line.data() + b, line.size() - b);
      // Wanted of every line by the check of named files too.
      const std::size_t eq = FindEquals(t);
      equals[i] = eq == std::string_view::npos ? eq : b + eq;
      if (StartsWith(t, "Begin ")) {
        open.emplace_back(t.data() + 6, t.size() - 6);
      } else if (StartsWith(t, "End ")) {
        if (open.empty() || open.back() != std::string_view(t.data() + 4, t.size() - 4))
          return Fail(open.empty() ? std::string("a key line") : "\"End " + std::string(open.back()) + "\"");
        open.pop_back();
      } else if (eq == std::string_view::npos && !open.empty() && !StartsWith(open.back(), "RepHist")) {
        return Fail("a key line (key=value)");
      }
    }
    if (!open.empty()) return Fail("\"End " + std::string(open.back()) + "\"");
    const std::string_view last = i < lines.size() ? TrimmedView(lines[i]) : std::string_view();
    if (!StartsWith(last, "End Element #") || NumberAfterHash(last) != number)
      return Fail("\"End Element #" + std::to_string(number) + "\"");
    return true;
  }
};

// Raised for the run: registry and element operations skip their questions.
class TBatchScope {
public:
  TBatchScope() : batch_(BatchOperationActive), silent_(SilentRegistryChanges) {
    BatchOperationActive = true;
    SilentRegistryChanges = true;
  }
  ~TBatchScope() {
    BatchOperationActive = batch_;
    SilentRegistryChanges = silent_;
  }

private:
  bool batch_, silent_;
};

std::string TitleOneLine(TDatabase& db, std::int32_t n) {
  std::string title;
  db.GetTitle(n, false, title);
  ReplaceAll(title, "\r\n", " ");
  return title;
}

}  // namespace

IImportNeighbours& ImportNeighbours() { return *neighbours; }
void SetImportNeighbours(IImportNeighbours* n) { neighbours = n ? n : &standIn; }

void IImportNeighbours::CloseCollection() {
  if (CollectionIsOpen()) TheCollection().CloseCollection();
}

void IImportNeighbours::ReopenCollection(const std::string& path) {
  if (!CollectionExists()) return;
  std::string p = path;
  TheCollection().OpenCollection(p, false);
}

std::string IImportNeighbours::ChooseTextFileToOpen(const std::string& folder) { return BrowseForFile(folder); }

bool ChooseFilespaceImportMode() {
  try {
    const int answer = AskYesNoCancel(
        "Do you want to integrate all files with the target file system?\r\n   Yes: all files will be incorporated in "
        "the new collection\r\n   No: files will be left at secondary storage (if possible)");
    if (answer == mrCancel) return false;
    LeaveFilesAtSecondaryStorage = answer == mrNo;
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error selecting filespace import mode", &e);
    LeaveFilesAtSecondaryStorage = false;
    return true;
  }
}

bool OpenImportFile(std::uint8_t mode, std::string& fileName, std::int64_t& size, TBlockInputFile& file) {
  if (fileName.empty()) {
    IImportNeighbours& n = ImportNeighbours();
    if (mode == imTransfer) {
      fileName = n.TransferFile();
    } else {
      const bool learning = mode == imLearning || mode == imLearningMemorized;
      std::string folder = learning ? JoinPath(ProgramFolder(), "backup") + "/" : TheCollection().ImportsPath;
      if (folder.empty()) folder = ExtractFilePath(TheCollection().BasePath);
      fileName = n.ChooseTextFileToOpen(folder);
    }
  }
  if (fileName.empty()) return false;
  // An export has no size bound of its own, but it costs what it stores: one stating far more is refused.
  if (const std::string why = FileBeyondStored(fileName); !why.empty()) {
    ShowError("Error setting up text import\r\nFile: " + fileName + "\r\n" + why);
    return false;
  }
  std::error_code ec;
  if (std::filesystem::is_regular_file(fileName, ec)) {
    size = std::int64_t(std::filesystem::file_size(fileName, ec));
    if (!ec) file.open(fileName);
  }
  if (!file.is_open()) {
    ShowError("Error setting up text import\r\nFile: " + fileName + "\r\nThe file cannot be read");
    return false;
  }
  return true;
}

bool ReadKeyLine(std::istream& file, std::int32_t& lineNumber, std::string& key, std::string& value) {
  std::string line;
  key.clear();
  value.clear();
  if (!std::getline(file, line)) return false;
  ++lineNumber;
  SplitKeyLine(line, key, value);
  return true;
}

namespace {

// The checks of one block read by ReadImportFile, and what it gathers from it (sources, named files).
template <class FailAt, class NotText>
struct TBlockCheckOf {
  TBlockCheckOf(TImportFile& f, FailAt& fail, NotText& text) : file(f), failAt(fail), notText(text) {}
  TImportFile& file;
  FailAt& failAt;
  NotText& notText;
  bool zeros = true;  // false: no line holds a zero byte
  std::string error;  // the checker's report
  std::set<std::string> namedValues;
  std::vector<std::string_view> open;
  std::vector<std::size_t> equals;
  std::string line_, key, value;

  // False when the block is refused: the report is in error, or already given by failAt or notText.
  template <class Lines>
  bool Block(const Lines& lines, const std::vector<std::int32_t>& numbers, std::int32_t lineNumber,
             std::int32_t& number) {
    if (zeros)
      for (const auto& line : lines)
        if (notText(line)) return false;
    const std::string_view first = TrimmedView(lines.front());
    if (!StartsWith(first, "Begin Element #")) return failAt(numbers.front(), "\"Begin Element #\"", std::string(first));
    number = NumberAfterHash(first);
    if (number <= 0)
      return failAt(numbers.front(), "\"Begin Element #\" with an element number", std::string(first));
    const auto end = [&] { return "\"End Element #" + std::to_string(number) + "\""; };
    // A block that holds the opener of another is told as such before any other fault of it.
    const auto opensAnother = [&](std::size_t i) {
      return i > 0 && i < lines.size() && StartsWith(TrimmedView(lines[i]), "Begin Element #");
    };
    const auto another = [&] {
      for (std::size_t i = 1; i < lines.size(); ++i)
        if (opensAnother(i)) return failAt(numbers[i], end(), Trimmed(lines[i]));
      return true;
    };
    if (!StartsWith(TrimmedView(lines.back()), "End Element #")) {
      if (!another()) return false;
      return failAt(lineNumber + 1, end(), "the end of the file");
    }
    equals.assign(lines.size(), kEqualsUnknown);
    TBlockChecker<Lines> checker{lines, number, numbers, open, 0, {}, {}, {}, 0, 0, equals};
    if (!checker.Check()) {
      if (!another()) return false;
      error = checker.error;
      return false;
    }
    // Of a block the checks passed, only the lines they took by a word inside them may open another: any
    // other such line is neither a key line nor closed before the block's end.
    for (const std::size_t i : {checker.priorityLine, checker.infoEndLine})
      if (opensAnother(i)) return failAt(numbers[i], end(), Trimmed(lines[i]));
    for (std::size_t j = 0; j < lines.size(); ++j) {
      const std::string_view line = lines[j];
      // Only the values of "...File=" lines are taken: the others are not split at all.
      const std::size_t eq = equals[j] != kEqualsUnknown ? equals[j] : FindChar(line, '=');
      if (eq == std::string::npos) continue;
      std::size_t keyEnd = eq;
      while (keyEnd > 0 && line[keyEnd - 1] == ' ') --keyEnd;
      // Most keys are passed over at their last letter.
      if (keyEnd == 0 || (line[keyEnd - 1] | 0x20) != 'e') continue;
      const bool named = keyEnd >= 4 && (line[keyEnd - 2] | 0x20) == 'l' && (line[keyEnd - 3] | 0x20) == 'i' &&
                         (line[keyEnd - 4] | 0x20) == 'f';
      if (!named) continue;
      line_.assign(line);
      SplitKeyLine(line_, key, value);
      if (value.empty() || key.size() <= 4 || LowerCaseAscii(key.substr(key.size() - 4)) != "file") continue;
      if (namedValues.insert(value).second) file.NamedFiles.push_back(value);
    }
    return true;
  }
};

}  // namespace

namespace {

// The most lines ReadElementFromList takes one by one before it looks for the history: the opener,
// Source, Parent, ParentTitle, Priority, the record block's opener, its 14 keys and its end line.
constexpr std::size_t kLinesBeforeHistory = 21;

bool Holds(std::string_view line, std::string_view text) { return line.find(text) != std::string_view::npos; }

// The first line after the opener that holds "Begin RepHist #" or "End Element #"; views.size() when none.
// The views are the block's held lines in their order. Both end in "#": only the few "#" of the block's
// bytes are looked at (neither holds a line break, so one found lies within one line).
std::size_t FirstHistoryMarker(const std::vector<std::string_view>& views) {
  if (views.size() < 2) return views.size();
  const char* from = views[1].data();
  const char* const end = views.back().data() + views.back().size();
  std::size_t k = 1;
  while (const char* hash = static_cast<const char*>(std::memchr(from, '#', std::size_t(end - from)))) {
    while (hash >= views[k].data() + views[k].size()) ++k;
    if (hash >= views[k].data()) {
      const std::string_view upTo(views[k].data(), std::size_t(hash - views[k].data()) + 1);
      if (upTo.ends_with("Begin RepHist #") || upTo.ends_with("End Element #")) return k;
    }
    from = hash + 1;
  }
  return views.size();
}

// The lines of a held block that ReadElementFromList passes over unread, [from, to): with the history and
// no components, the lines after the first kLinesBeforeHistory that its search for the history passes
// by (no earlier line but the opener holds "Begin RepHist #" or "End Element #"); with the components and
// no record, the record block's keys, where the reader finds its opener. The tests are the reader's own.
std::pair<std::size_t, std::size_t> PassedLines(const std::vector<std::string_view>& views, TBlockLines part) {
  std::size_t from = views.size(), to = views.size();
  if (part == TBlockLines::RecordAndHistory) {
    from = kLinesBeforeHistory;
    to = FirstHistoryMarker(views);
  } else if (part == TBlockLines::Components && views.size() > 4) {
    // The reader's element number and its record opener: after Source, Parent, ParentTitle and a Priority line.
    std::string_view key, value;
    SplitKeyLine(views[0], key, value);
    const std::int32_t number = IntegerInText(std::string(key.substr(key.find('#') + 1)));
    const std::size_t at = Holds(views[4], "Priority=") ? 5 : 4;
    char digits[12];
    const std::string_view n(digits, std::size_t(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));
    const auto opens = [&](std::string_view line) {
      constexpr std::string_view marker = "Begin ElementInfo #";
      for (std::size_t m = line.find(marker); m != std::string_view::npos; m = line.find(marker, m + 1))
        if (line.substr(m + marker.size()).starts_with(n)) return true;
      return false;
    };
    if (at < views.size() && opens(views[at])) {
      for (from = to = at + 1; to < views.size(); ++to) {
        const std::string_view t = TrimmedView(views[to]);
        if (StartsWith(t, "End ElementInfo #") || StartsWith(t, "End Element #")) break;
      }
    }
  }
  return {from, to};
}

// Of a checked block: the lines each pass passes over unread (see PassedLines), as bytes from its opener,
// and what its lines count for the progress. views: the block's lines in the held bytes from block.
void NotePassedLines(const std::vector<std::string_view>& views, const char* block, TImportBlock& b) {
  for (const std::string_view line : views) b.Size += std::int64_t(line.size()) + 2;
  for (const TBlockLines part : {TBlockLines::RecordAndHistory, TBlockLines::Components}) {
    const auto [from, to] = PassedLines(views, part);
    if (from >= to || to >= views.size()) continue;
    const std::size_t k = part == TBlockLines::Components;
    b.PassedFrom[k] = std::uint32_t(views[from].data() - block);
    b.PassedTo[k] = std::uint32_t(views[to].data() - block);
  }
}
// Seven bits a byte, the lowest first; the top bit tells that more follow.
[[gnu::always_inline]] inline std::uint8_t* PutPlace(std::uint8_t* to, std::uint32_t n) {
  for (; n >= 0x80; n >>= 7) *to++ = std::uint8_t(n | 0x80);
  *to++ = std::uint8_t(n);
  return to;
}
// Before the lines' places (see TImportBlock::Lines).
constexpr std::size_t kPlacesHead = 5;
[[gnu::always_inline]] inline std::uint32_t TakePlace(const std::uint8_t*& from) {
  std::uint32_t n = *from++;
  if (n < 0x80) return n;
  n &= 0x7f;
  for (int shift = 7;; shift += 7) {
    const std::uint32_t b = *from++;
    n |= (b & 0x7f) << shift;
    if (b < 0x80) return n;
  }
}
// Of a checked block of held bytes: its lines' places, for the passes (see TImportBlock::Lines). Made in
// room, then copied to a vector of their size, so that a block holds no more than its bytes.
void KeepLines(const std::vector<std::string_view>& views, const char* block, TImportBlock& b,
               std::vector<std::uint8_t>& room) {
  if (b.End - b.Offset > 0xffff) return;
  // The bytes between two lines, as most of the block's lines are apart (one or two: the break).
  std::uint32_t gap = views.size() < 2 ? 0 : std::uint32_t(views[1].data() - views[0].data() - views[0].size());
  if (gap > 0xff) gap = 0;
  // At most three bytes for a size and three for a gap (a block is less than 64 KiB); the gap, then where
  // the places of the lines from PassedTo start, for each pass.
  room.resize(kPlacesHead + 6 * views.size());
  std::uint8_t* to = room.data();
  *to = std::uint8_t(gap);
  std::memset(to + 1, 0, kPlacesHead - 1);
  to += kPlacesHead;
  std::uint32_t at = 0;  // the end of the line before
  for (const std::string_view line : views) {
    const std::uint32_t start = std::uint32_t(line.data() - block);
    for (std::size_t k = 0; k < 2; ++k)
      if (b.PassedTo[k] > b.PassedFrom[k] && start == b.PassedTo[k]) {
        const std::size_t place = std::size_t(to - room.data());
        room[1 + 2 * k] = std::uint8_t(place);
        room[2 + 2 * k] = std::uint8_t(place >> 8);
      }
    const bool apart = start - at != gap;
    to = PutPlace(to, std::uint32_t(line.size()) << 1 | std::uint32_t(apart));
    if (apart) to = PutPlace(to, start - at);
    at = start + std::uint32_t(line.size());
  }
  // The places take no more bytes than the lines and gaps they tell of: this is for a block near 64 KiB.
  if (to - room.data() > 0xffff) return;
  b.Lines.assign(room.data(), to);
}
}  // namespace

bool ReadImportFile(std::istream& in, bool backup, TImportFile& file, std::string& error) {
  const std::int64_t size = file.Size;
  file = TImportFile();
  file.Size = size;
  std::int32_t lineNumber = 0;
  const auto failAt = [&](std::int32_t line, const std::string& expected, const std::string& found) {
    std::string shown;
    ShortenString(found, 80, shown);
    error = "Line " + std::to_string(line) + ": expected " + expected + ", found \"" + shown + "\"";
    return false;
  };
  const auto notText = [&](std::string_view line) {
    if (line.find('\0') == std::string::npos) return false;
    error = "This is not a text file";
    return true;
  };
  if (backup) {
    // Three lines (the source collection, the date, an empty one), then FirstDay and UserProfileFile.
    std::string line;
    while (file.Header.size() < 3 && std::getline(in, line)) {
      ++lineNumber;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (notText(line)) return false;
      file.Header.push_back(line);
    }
    for (TImportFile::TKeyLine& k : file.HeaderKeys) {
      if (file.Header.size() < 3 || !ReadKeyLine(in, lineNumber, k.Key, k.Value)) {
        error = "Line " + std::to_string(lineNumber + 1) + ": the learning backup header is incomplete";
        return false;
      }
      if (notText(k.Key) || notText(k.Value)) return false;
      k.Line = lineNumber;
    }
  }
  TElementTextLines lines;
  std::vector<std::string_view> views;
  std::vector<std::int32_t> numbers;
  std::vector<std::uint8_t> places;
  TBlockCheckOf<decltype(failAt), decltype(notText)> check{file, failAt, notText};
  // Held bytes give their lines as views, and those without a zero byte need no line looked at for one.
  TBytesInput* held = dynamic_cast<TBytesInput*>(&in);
  if (held) check.zeros = std::memchr(held->Rest().data(), 0, held->Rest().size()) != nullptr;
  const char* const start = held ? held->Rest().data() - std::int64_t(in.tellg()) : nullptr;
  while (true) {
    const std::int64_t offset = in.tellg();
    bool readLines = false;
    try {
      readLines = held ? ReadElementLineViews(*held, views, &lineNumber, &numbers)
                       : ReadElementLines(in, lines, &lineNumber, &numbers);
    } catch (const TTextTooLarge& e) {
      error = "Line " + std::to_string(lineNumber + 1) + ": " + e.what();
      return false;
    }
    if (!readLines) {
      // An opener without a usable number empties the block before the end of the file.
      if (!in.fail()) {
        error = "Line " + std::to_string(lineNumber) + ": expected \"Begin Element #\" with an element number";
        return false;
      }
      break;
    }
    std::int32_t number = 0;
    if (!(held ? check.Block(views, numbers, lineNumber, number) : check.Block(lines, numbers, lineNumber, number))) {
      if (!check.error.empty()) error = check.error;
      return false;
    }
    // Held bytes are not read again from the file: their blocks need no hash to be compared with.
    TImportBlock& block = file.Blocks.emplace_back();
    block.FirstLine = numbers.front();
    block.Number = number;
    block.Offset = offset;
    block.End = in.tellg();
    block.Hash = held ? 0 : HashLines(lines);
    if (held) {
      NotePassedLines(views, start + offset, block);
      KeepLines(views, start + offset, block, places);
    }
  }
  if (file.Blocks.empty() && !backup) {
    error = "The file holds no element blocks";
    return false;
  }
  return true;
}

std::int64_t ImportHeldLimit = std::int64_t(256) << 20;

bool ReadHeldImportFile(std::istream& in, std::int64_t size, THeldBytes& bytes) {
  bytes.Clear();
  if (size <= 0 || size > ImportHeldLimit || !bytes.Allocate(std::size_t(size))) return false;
  in.read(bytes.data(), std::streamsize(size));
  bytes.Shorten(std::size_t(in.gcount()));
  // A file that grew since it was measured is read again by each pass, as a large one is.
  if (in.peek() == std::char_traits<char>::eof() && bytes.size() == std::size_t(size)) {
    in.clear();
    return true;
  }
  bytes.Clear();
  in.clear();
  in.seekg(0);
  return false;
}

namespace {
// The lines of a checked block's held bytes as the block reader keeps them: a trailing CR dropped, blank
// lines passed over. Nothing else of the reader's rules can differ on bytes the check read whole.
void SplitCheckedLines(std::string_view bytes, std::vector<std::string_view>& lines) {
  while (!bytes.empty()) {
    const std::size_t brk = FindChar(bytes, '\n');
    std::string_view line = bytes.substr(0, brk);
    bytes.remove_prefix(brk == std::string_view::npos ? bytes.size() : brk + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(' ') != std::string_view::npos) lines.push_back(line);
  }
}
}  // namespace

bool ReadBlockLines(std::istream& in, std::int64_t& pos, const TImportBlock& block, TElementTextLines& lines,
                    TElementTextView& view, bool held, TBlockLines part, std::int64_t* size) {
  if (pos != block.Offset) {
    in.clear();
    in.seekg(block.Offset);
  }
  pos = -1;
  if (TBytesInput* bytes = held ? dynamic_cast<TBytesInput*>(&in) : nullptr) {
    std::vector<std::string_view>& views = view.Fill();
    const std::string_view rest = bytes->Rest();
    const std::size_t k = part == TBlockLines::Components;
    const bool passed = part != TBlockLines::All && block.PassedTo[k] > block.PassedFrom[k];
    // The block's bytes are split where they are held, without the lines the pass passes over; the
    // stream is not moved (the next block is sought).
    if ((passed || part == TBlockLines::All) && block.End >= block.Offset &&
        std::int64_t(rest.size()) >= block.End - block.Offset) {
      const std::string_view own = rest.substr(0, std::size_t(block.End - block.Offset));
      if (!block.Lines.empty()) {
        // As the check found them; the bytes the pass passes over hold whole lines, those that start
        // from PassedFrom up to PassedTo.
        const std::uint8_t* const places = block.Lines.data();
        const std::uint8_t* const last = places + block.Lines.size();
        const std::uint8_t* place = places + kPlacesHead;
        const std::uint32_t gap = places[0];
        // Each line takes a byte at least. The views of the block before are written over, not cleared.
        views.resize(block.Lines.size() - kPlacesHead);
        std::string_view* view = views.data();
        std::uint32_t at = 0, stop = passed ? block.PassedFrom[k] : std::uint32_t(-1);
        while (place != last) {
          std::uint32_t sizeAndApart = TakePlace(place);
          std::uint32_t start = at + ((sizeAndApart & 1) ? TakePlace(place) : gap);
          if (start >= stop) {
            // The passed lines are not gone through: on at the line that starts at PassedTo.
            place = places + (places[1 + 2 * k] | std::size_t(places[2 + 2 * k]) << 8);
            sizeAndApart = TakePlace(place);
            if (sizeAndApart & 1) TakePlace(place);
            start = block.PassedTo[k];
            stop = std::uint32_t(-1);
          }
          at = start + (sizeAndApart >> 1);
          *view++ = std::string_view(own.data() + start, sizeAndApart >> 1);
        }
        views.resize(std::size_t(view - views.data()));
        if (size) *size += block.Size;
      } else if (passed) {
        views.clear();
        SplitCheckedLines(own.substr(0, block.PassedFrom[k]), views);
        SplitCheckedLines(own.substr(block.PassedTo[k]), views);
        if (size) *size += block.Size;
      } else {
        views.clear();
        SplitCheckedLines(own, views);
        if (size)
          for (const std::string_view line : views) *size += std::int64_t(line.size()) + 2;
      }
      return !views.empty();
    }
    if (!ReadElementLineViews(*bytes, views, nullptr, nullptr)) {
      view.clear();
      return false;
    }
    if (size)
      for (const std::string_view line : views) *size += std::int64_t(line.size()) + 2;
    if (part != TBlockLines::All) {
      const auto [from, to] = PassedLines(views, part);
      if (from < to) views.erase(views.begin() + std::ptrdiff_t(from), views.begin() + std::ptrdiff_t(std::min(to, views.size())));
    }
  } else {
    if (!ReadElementLines(in, lines, nullptr, nullptr) || (!held && HashLines(lines) != block.Hash)) return false;
    if (size)
      for (const std::string& line : lines) *size += std::int64_t(line.size()) + 2;
    view.Assign(lines);
  }
  pos = block.End;
  return true;
}

bool ReadBlockLines(std::istream& in, std::int64_t& pos, const TImportBlock& block, TElementTextLines& lines,
                    bool held, TBlockLines part, std::int64_t* size) {
  TElementTextLines read;
  TElementTextView view;
  const bool got = ReadBlockLines(in, pos, block, read, view, held, part, size);
  lines.assign(view.begin(), view.end());
  if (!got) lines.clear();
  return got;
}

void TImportDatabase::ReportImportError(const std::string& text) {
  LastError = text;
  ++ErrorCount;
  try {
    if (ActiveProgressBox)
      ActiveProgressBox->LogMessage("Line " + std::to_string(LineNumber) + ": " + text, true);
    else
      ShowError("Line " + std::to_string(LineNumber) + ": " + text);
  } catch (const std::exception&) {
    ShowError("Reporting error at import");
  }
}

bool ConfirmBackupHeader(TDatabase& db, const std::string& fileName, TImportFile& file) {
  try {
    const auto line = [&](std::size_t k) { return k < file.Header.size() ? file.Header[k] : std::string(); };
    const std::string first = line(0);
    if (first.find("Learning process backup") == std::string::npos) {
      ShowError("Wrong header of the learning backup file\r\n" + first);
      return false;
    }
    std::string source = first.substr(first.find(':') == std::string::npos ? first.size() : first.find(':') + 1);
    TrimCharSet(source, MakeCharSet(" "), true, true);
    if (source != db.BasePath &&
        AskYesNo("Warning! System and backup source differ:\r\nOriginal system=" + source + "\r\n" +
                 "Current system=" + db.BasePath + "\r\n" + "Continue?") != mrYes)
      return false;
    if (line(1).find("Created on") == std::string::npos &&
        AskYesNo("Warning! Unexpected header string:\r\n" + line(1) + "\r\n" + "Continue?") != mrYes)
      return false;
    const char* const expected[] = {"FirstDay", "UserProfileFile"};
    for (std::size_t k = 0; k < 2; ++k) {
      const TImportFile::TKeyLine& key = file.HeaderKeys[k];
      if (TokenMismatch(key.Key, expected[k])) {
        ShowError(std::string("Wrong token:\r\n   Expected=") + expected[k] + "\r\n   Found=" + key.Key +
                  "\r\n   Element=First in file\r\n   Line=" + std::to_string(key.Line));
        return false;
      }
    }
    bool ok = false;
    file.FirstDay = ParseDottedDate(file.HeaderKeys[0].Value, &ok);
    if (!ok) {
      ShowError("Error decoding learning backup header from " + fileName + "\r\nFirstDay=" + file.HeaderKeys[0].Value);
      return false;
    }
    // The profile must be a plain file: the one named, else the backup's own ".LR1".
    std::error_code ec;
    std::string profile = file.HeaderKeys[1].Value;
    if (profile.empty() || !std::filesystem::is_regular_file(profile, ec)) profile = ChangeFileExt(fileName, ".LR1");
    if (!std::filesystem::is_regular_file(profile, ec)) {
      if (AskYesNo("Cannot find user profile file: " + profile + "\r\n" +
                   "Continue without importing user profile?") != mrYes)
        return false;
      profile.clear();
    }
    file.Profile = profile;
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error decoding learning backup header from " + fileName, &e);
    return false;
  }
}

bool TImportDatabase::ReadBackupHeader(const std::string& fileName, const TImportFile& file) {
  try {
    const std::int32_t backupDay = std::int32_t(DateToDayNumber(file.FirstDay));
    if (backupDay != Header.FirstDay) {
      if (Header.Memorized > 0) {
        ShowInformation("Warning! First date mismatch!\r\nCurrent first date date=" +
                        FormatDateTime("c", DayNumberToDate(1)) + "\r\n" +
                        "Backup first date date=" + FormatDateTime("c", file.FirstDay) + "\r\n" +
                        "Current first date will be retained");
      } else {
        Header.FirstDay = std::uint16_t(backupDay);
        RecomputeToday();
      }
    }
    if (!file.Profile.empty()) ImportUserProfile(file.Profile);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error decoding learning backup header from " + fileName, &e);
    return false;
  }
}

void TImportDatabase::ImportUserProfile(const std::string& file) {
  std::error_code ec;
  if (std::int64_t(std::filesystem::file_size(file, ec)) != kUserProfileSize || ec) {
    ShowError("Wrong size of the user profile file: " + file);
    return;
  }
  const std::string target = CollectionFile("\\info\\kr8opt.dat");
  if (AskYesNo("Import user profile?\r\n   Source=" + file + "\r\n   " + "Target=" + BasePath + "\\INFO\\KR8OPT.DAT") !=
      mrYes)
    return;
  if (!CopyFileTo(file, target)) {
    ShowError("Cannot import user profile: " + file);
    return;
  }
  ReadOptimizationRecord();
}

void TImportDatabase::TPassMessage::Show(std::int32_t count, bool last) {
  if (count == shownCount && db.ErrorCount == shownErrors) return;
  if (!last && count % 64 != 0 && db.ErrorCount == shownErrors) return;
  shownCount = count;
  shownErrors = db.ErrorCount;
  box.ShowMessage(word + std::to_string(count) +
                  (db.LastError.empty() ? std::string() : " (Last error: " + db.LastError + ")"));
}

void TImportDatabase::ScanImportFile(TImportFile& file, std::istream& in, TProgressBox& box) {
  try {
    ProgressTotal = 0;
    LineNumber = 0;
    CurrentElement = 0;
    CurrentLabel = "First in file";
    const bool learning = ImportMode == imLearning || ImportMode == imLearningMemorized;
    TReferenceRegistry* references = dynamic_cast<TReferenceRegistry*>(ReferenceRegistry.get());
    std::int64_t pos = -1;
    TElementTextLines lines;
    TElementTextView view;
    std::unordered_map<std::int32_t, std::int32_t> levels;  // of the elements added, by number in the file
    std::int64_t deep = 0;
    TPassMessage message{*this, box, "Scanned: "};
    std::int32_t titledParent = 0;
    std::string parentTitle;
    for (TImportBlock& block : file.Blocks) {
      if (box.Break() || (failures_ && failures_->Failed())) break;
      LineNumber = block.FirstLine;
      // The last pass reads each block once, in file order: the held bytes behind it are done with.
      if (learning && file.ReadOnce) file.Held.Release(std::size_t(block.Offset));
      if (!ReadBlockLines(in, pos, block, lines, view, file.ReadOnce, TBlockLines::RecordAndHistory,
                          &ProgressTotal)) {
        ReportImportError(ChangedBlockText(block));
        continue;
      }
      box.ShowDone(ProgressTotal);
      TElementData data;
      InitElementData(data, *this, 0, false, true, true, false, nullptr);
      if (!ReadElementFromList(*this, view, data)) {
        ReportImportError("Wrongly delimited element data in the imported text file at line " +
                          std::to_string(block.FirstLine));
        continue;
      }
      ++Scanned;
      if (learning) {
        if (data.NumberInFile > ElementCount()) {
          ReportImportError("Element beyond the size of the system: " + std::to_string(data.NumberInFile));
          continue;
        }
        if (IsDeleted(data.NumberInFile)) {
          ReportImportError("Element has been deleted: #" + std::to_string(data.NumberInFile));
          continue;
        }
      }
      CurrentLabel = CurrentElement == 0 ? std::string("First in file") : "After " + std::to_string(CurrentElement);
      if (data.ElementInfo.Status == ElementStatus::Deleted) {
        // A deleted element would come back as a live one without its node: left out.
        ReportImportError("Deleted element " + std::to_string(data.NumberInFile));
        continue;
      }
      std::int32_t parent = data.Parent;
      std::int32_t level = 1;  // in the file's branch
      bool placedHigher = false;
      if (!learning && parent != 0) {
        const auto it = numberMap_.find(parent);
        parent = it == numberMap_.end() ? 0 : it->second;
        const auto up = levels.find(data.Parent);
        if (parent != 0 && up != levels.end()) level = up->second + 1;
        if (level > kMaxExchangedDepth) {
          // Beside its parent, under the ancestor one level up, as the exports write it.
          placedHigher = true;
          parent = Parent(parent);
          level = kMaxExchangedDepth;
          ++deep;
        }
      }
      if (parent == 0) parent = DefaultParent;
      if (parent > ContentsNodeCount() || parent < 0) {
        ReportImportError("Parent node beyond the range: " + std::to_string(parent));
        parent = DefaultParent;
      }
      if (parent != DefaultParent && !placedHigher) {
        // Blocks one after another mostly share their parent, whose title the pass does not change.
        if (parent != titledParent) {
          titledParent = parent;
          parentTitle = TitleOneLine(*this, parent);
        }
        const std::string& title = parentTitle;
        if (title != data.ParentTitle)
          ReportImportError("Warning! Parent title mismatch:\r\n   Target collection: " + title + "\r\n   " +
                            "Transferred collection: " + data.ParentTitle + "\r\n   " + "Parent=" +
                            std::to_string(parent));
      }
      std::int32_t target = 0;
      if (!learning) {
        target = AddElement(0, parent, data.ElementInfo.Type, 2, data.Priority);
        if (target <= 0) {
          ReportImportError("Cannot add element #" + std::to_string(data.NumberInFile));
          continue;
        }
        SetElementTitle(target, data.Title);
      } else {
        target = data.NumberInFile;
        std::string shown;
        GetDisplayTitle(target, shown);
        if (!data.Title.empty() && shown != data.Title)
          ReportImportError("Title mismatch:\r\n   Expected=" + data.Title + "\r\n   " + "Found====" + shown + "\r\n   " +
                            "Element=" + std::to_string(target));
        if (IsMemorized(target) && DrillQueue) DrillQueue->Remove(target);
      }
      IntegrateElementInfo(target, data.ElementInfo);
      if (target == titledParent) titledParent = 0;  // its title read again
      // A new element has its priority from AddElement.
      if (learning) ::SetPriority(target, data.Priority);
      CurrentElement = target;
      CurrentLabel = std::to_string(target);
      if (!learning) {
        numberMap_[data.NumberInFile] = target;
        levels[data.NumberInFile] = level;
      }
      if (!data.History.empty()) {
        if (target != data.NumberInFile) CheckElementHistoryNumbers(*this, data.History, data.NumberInFile, target);
        SaveElementHistory(*this, data.History);
      }
      if (references && !data.Reference.empty()) references->SetTransferredReferences(target, data.Reference);
      message.Show(Scanned, false);
      if (Scanned % 10 == 0) ImportNeighbours().RefreshStatistics();
    }
    message.Show(Scanned, true);
    if (deep > 0) ReportImportError(DeepElementsNote(deep));
    SaveOutstandingQueues();
  } catch (const std::exception& e) {
    ReportImportError("Error on text import pre-pass\r\n" + std::string(e.what()));
  }
}

void TImportDatabase::CreateElements(TImportFile& file, std::istream& in, TProgressBox& box) {
  try {
    LineNumber = 0;
    TElementTextImport& import = ElementTextImport();
    std::map<std::string, std::string> checked = std::move(import.CheckedFiles);
    std::set<std::string> notRegular = std::move(import.NotRegular);
    const bool filesChecked = import.FilesChecked;
    import = TElementTextImport();
    import.FilesChecked = filesChecked;
    import.CheckedFiles = std::move(checked);
    import.NotRegular = std::move(notRegular);
    import.RenumberingActive = true;
    import.Renumbering = numberMap_;
    import.SlotRenumbering = true;
    TComponentData components(this);
    const TElementTextRun run;
    bool first = true;
    std::int64_t pos = -1;
    TElementTextLines lines;
    TElementTextView view;
    TPassMessage message{*this, box, "Imported: "};
    for (TImportBlock& block : file.Blocks) {
      if (box.Break() || (failures_ && failures_->Failed())) break;
      LineNumber = block.FirstLine;
      const auto mapped = numberMap_.find(block.Number);
      if (mapped == numberMap_.end()) continue;  // left out by the first pass
      // The last pass reads each block once, in file order: the held bytes behind it are done with.
      if (file.ReadOnce) file.Held.Release(std::size_t(block.Offset));
      std::int64_t bytes = 0;
      if (!ReadBlockLines(in, pos, block, lines, view, file.ReadOnce, TBlockLines::Components, &bytes)) {
        ReportImportError(ChangedBlockText(block));
        continue;
      }
      // This pass weighs five times the first: the box's total is six times the file's size.
      ProgressTotal += 5 * bytes;
      box.ShowDone(std::min(ProgressTotal, box.TotalCount()));
      TElementData data;
      InitElementData(data, *this, mapped->second, LeaveFilesAtSecondaryStorage, false, false, true, &components);
      data.ReadInfo = false;  // read by the first pass
      if (!ReadElementFromList(*this, view, data)) continue;
      const std::int32_t element = data.Element;
      if (first && element > 0) ImportNeighbours().AddToHistory(element);
      first = false;
      CurrentLabel = element == 0 ? std::string("?") : "After " + std::to_string(element);
      for (int n = 1; n <= components.ComponentNo; ++n)
        if (components.GetComponentType(n) == ctScript) {
          const std::int32_t member = components.GetScriptMember(n);
          if (member > 0 && std::find(scriptMembers_.begin(), scriptMembers_.end(), member) == scriptMembers_.end())
            scriptMembers_.push_back(member);
        }
      if (element > 0) components.Save(element);
      components.Clear();
      ++Imported;
      message.Show(Imported, false);
    }
    message.Show(Imported, true);
    RenumberScripts();
    RelinkAddedElements();
    LostFiles = std::move(import.Lost);
    import = TElementTextImport();
  } catch (const std::exception& e) {
    LostFiles = std::move(ElementTextImport().Lost);
    ElementTextImport() = TElementTextImport();
    ReportImportError("Error on text import pre-pass\r\n" + std::string(e.what()));
  }
}

void TImportDatabase::RenumberScripts() {
  if (!ScriptRegistry) return;
  for (std::int32_t member : scriptMembers_) {
    std::int32_t m = member;
    std::string path;
    int status = 0;
    ScriptRegistry->GetMemberFile(m, 0, path, false, status);
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) continue;
    // A script that states far more than it stores, or is over the text limit, is left as it is: running it
    // refuses it in its own message.
    std::string bytes, why;
    if (!ReadTextFileWithin(path, bytes, why)) continue;
    TBytesInput in(bytes);
    std::string line, text;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string rest = Trimmed(line), word;
      NextToken(rest, ' ', word);
      if (UpperCaseAscii(word) == "ELEMENT" || UpperCaseAscii(word) == "TOPIC") {
        std::string number;
        NextToken(rest, ' ', number);
        std::int32_t n = 0;
        std::int32_t target = 1;
        if (ValInteger(number, n) == 0) {
          const auto it = numberMap_.find(n);
          target = it == numberMap_.end() ? 0 : it->second;
        }
        line = "ELEMENT " + std::to_string(target);
      }
      text += line + "\r\n";
    }
    const std::string temp = JoinPath(TempFolder(), "SCRIPT.TMP");
    TOutputFile(temp, std::ios::binary | std::ios::trunc) << text;
    CopyFileTo(temp, path);
  }
}

void TImportDatabase::ImportText(const std::string& fileName, TImportFile& file) {
  TProgressBox box;
  // A refused write (a full disk) stops both passes at once and is told in one message.
  TImportFailures failures(*this, TImportFailures::RefusedWrite);
  failures_ = &failures;
  struct TForget {
    TImportFailures*& failures;
    ~TForget() { failures = nullptr; }
  } forget{failures_};
  // True when the run went through.
  const auto finish = [&] {
    const std::string failure = failures.End();
    box.Finish();
    if (failure.empty()) return true;
    StopMessage = "Error importing text\r\n" + failure + "\r\nThe import stopped there\r\nElements added: " +
              std::to_string(failures.ElementsOnDisk() - failures.ElementsBefore()) + "\r\nFile: " + fileName +
              kWritesStoppedLine;
    return false;
  };
  try {
    ImportsPath = ExtractFilePath(fileName);
    LastError.clear();
    const bool learning = ImportMode == imLearning || ImportMode == imLearningMemorized;
    if (learning && !ReadBackupHeader(fileName, file)) return;
    box.StartWithReport("Importing from " + fileName, "Importing text", true, false,
                        file.Size * (learning ? 1 : 6));
    box.LogMessage("Collecting elements", false);
    if (LeaveFilesAtSecondaryStorage && SecondaryPath != BasePath && !SecondaryPath.empty())
      box.LogMessage("\r\nWarning! This collection is already using secondary storage!\r\n   Files derived from other "
                     "storages will be incorporated in primary storage\r\n   Primary storage: " +
                         BasePath + "\r\n   " + "Secondary storage: " + SecondaryPath + "\r\n   ",
                     false);
    if (!learning && Header.Memorized > 0)
      box.LogMessage("\r\nWarning! Target collection contains memorized items.\r\n   This will result in the first day "
                     "of learning discrepancy\r\n   ",
                     false);
    // Each pass reads the blocks again: from the bytes held since the check, else from the file.
    std::optional<TBytesInput> held;
    TBlockInputFile opened;
    if (file.ReadOnce) {
      held.emplace(std::string_view(file.Held.data(), file.Held.size()));
    } else {
      opened.open(fileName);
      if (!opened.is_open()) throw std::runtime_error("Cannot read " + fileName);
    }
    std::istream& in = held ? static_cast<std::istream&>(*held) : opened;
    {
      // One point for the run: the first pass gives the new elements their records, the second their
      // texts and components, and the records reach their file only after both (a killed import leaves
      // the collection as it was).
      TBulkAddScope bulk(*this);
      ScanImportFile(file, in, box);
      if (!learning) {
        box.LogMessage("Creating components", false);
        CreateElements(file, in, box);
      }
    }
    // The held bytes are done with.
    held.reset();
    file.Held.Clear();
    finish();
  } catch (const std::exception& e) {
    if (finish()) ShowErrorWithException("Error importing text", &e);
  }
}

namespace fs = std::filesystem;

namespace {

// The one reading of a file name in the lines ("ImageFile=", "HTMFile=" and the other "...File=" keys):
// '\' separates folders, a relative name starts at the imported file's folder (never the program's
// working folder), existing parts are found case-insensitively, and every link on the way is followed.
// What is checked and what is copied are both this path.
fs::path NamedFilePath(const std::string& value, const fs::path& folder) {
  fs::path p(ToNativePath(value));
  if (p.is_relative()) p = folder / p;
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(ResolveCaseInsensitive(p.string()), ec);
  return ec ? fs::path() : real;
}

// Resolves every file the lines name, lets the user see and refuse those outside the imported file's
// folder before anything is copied, and hands the run the resolved paths: the refused ones stay out.
// The open collection's own files are in it already: copying them brings nothing new in.
void CheckNamedFiles(const std::string& fileName, const TImportFile& file, const std::string& basePath) {
  TElementTextImport& import = ElementTextImport();
  import.CheckedFiles.clear();
  import.NotRegular.clear();
  import.FilesChecked = true;
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(fs::absolute(fileName, ec).parent_path(), ec);
  const fs::path collection = fs::weakly_canonical(fs::path(ExcludeTrailingSeparator(basePath)), ec);
  std::vector<TNamedFile> files;
  for (const std::string& value : file.NamedFiles) {
    const std::string real = NamedFilePath(value, folder).string();
    import.CheckedFiles[value] = real;
    // A file that is not there cannot be copied: it is not asked about, and the closing message names the
    // elements that come without it. Nor is a device, a pipe or a folder a file to copy: it is kept out
    // unread, and the closing message names it as what it is.
    if (!real.empty()) {
      const fs::file_status status = fs::status(real, ec);
      if (ec || !fs::exists(status)) continue;
      if (!fs::is_regular_file(status)) {
        import.CheckedFiles[value].clear();
        import.NotRegular.insert(value);
        continue;
      }
    }
    files.push_back({value, real.empty() ? value : real, !real.empty()});
  }
  const TOutsideFiles outside =
      AskAboutOutsideFiles("The file to import", files, {folder.string(), collection.string()}, "the elements");
  if (outside.Agreed) return;
  for (const std::string& value : outside.Keys) import.CheckedFiles[value].clear();
}

}  // namespace

namespace {

// "   #element title: what: file" of a file an imported element came without.
std::string LostFileLine(const TElementTextImport::TLostFile& l, TDatabase* db) {
  std::string title;
  if (db && l.Element > 0) {
    try {
      db->GetTitle(l.Element, false, title);
    } catch (const std::exception&) {
      title.clear();
    }
    ReplaceAll(title, "\r\n", " ");
    std::string shown;
    ShortenString(title, 40, shown);
    title = shown;
  }
  return "   #" + std::to_string(l.Element) + (title.empty() ? "" : " " + title) + ": " + l.What + ": " + l.File + "\r\n";
}

}  // namespace

std::string LostFilesText(const std::vector<TElementTextImport::TLostFile>& lost, std::int32_t imported,
                          const std::string& fileName, TDatabase* db) {
  if (lost.empty()) return {};
  std::set<std::int32_t> elements;
  for (const auto& l : lost) elements.insert(l.Element);
  std::string text = "Imported elements without their files: " + std::to_string(elements.size()) + " of " +
                     std::to_string(std::max<std::int32_t>(imported, std::int32_t(elements.size()))) +
                     "\r\nFile: " + fileName;
  // The missing files first, then what is there but no regular file; twenty named in all.
  std::vector<const TElementTextImport::TLostFile*> missing, notRegular;
  for (const auto& l : lost) (l.NotRegular ? notRegular : missing).push_back(&l);
  constexpr std::size_t kListed = 20;
  std::size_t listed = 0;
  const auto list = [&](const std::vector<const TElementTextImport::TLostFile*>& files, const char* heading) {
    if (files.empty() || listed == kListed) return;
    if (text.back() != '\n') text += "\r\n";
    text += std::string(heading) + "\r\n";
    for (const TElementTextImport::TLostFile* l : files) {
      if (listed == kListed) break;
      ++listed;
      text += LostFileLine(*l, db);
    }
  };
  list(missing, "These files it names were not found on this computer:");
  list(notRegular, "These files it names are not regular files (a device, a pipe or a folder) and were not read:");
  if (lost.size() > kListed) text += "   ... and " + std::to_string(lost.size() - kListed) + " more\r\n";
  if (!missing.empty()) text += "The file names them where they lay in the collection it was exported from";
  else text.erase(text.size() - 2);
  return text;
}

void ImportCollectionText(std::uint8_t mode, std::string fileName) {
  if (!CollectionIsOpen()) return;
  if (CurrentAccessLevel() != alFullAccess) {
    ShowError("Importing needs full access to the collection");
    return;
  }
  IImportNeighbours& n = ImportNeighbours();
  const bool learning = mode == imLearning || mode == imLearningMemorized;
  const std::string basePath = TheCollection().BasePath;
  TImportFile file;
  TBlockInputFile in;
  if (!OpenImportFile(mode, fileName, file.Size, in)) return;
  // Read and checked whole before the collection is touched; a file within the bound is read this once.
  std::string error;
  THeldBytes bytes;
  std::optional<TBytesInput> once;
  if (ReadHeldImportFile(in, file.Size, bytes)) once.emplace(std::string_view(bytes.data(), bytes.size()));
  const bool read = ReadImportFile(once ? static_cast<std::istream&>(*once) : in, learning, file, error);
  in.close();
  if (once) {
    once.reset();
    file.Held = std::move(bytes);
    file.ReadOnce = true;
  }
  if (!read) {
    ShowError("Error importing text\r\nFile: " + fileName + "\r\n" + error + "\r\nThe collection was not changed");
    return;
  }
  if (learning && !ConfirmBackupHeader(TheCollection(), fileName, file)) return;
  // Whatever ends the run, later readers of element text (the clipboard, templates) check nothing.
  struct TCheckedFilesScope {
    ~TCheckedFilesScope() { ElementTextImport() = TElementTextImport(); }
  } checkedFiles;
  CheckNamedFiles(fileName, file, basePath);
  const std::int32_t defaultParent = std::max<std::int32_t>(1, n.ShownElement());
  // On a full disk the closing, the import and the opening again each fail a write: one message tells it,
  // the import's own when it stopped.
  std::optional<TFailureScope> held(std::in_place, TFailureScope::Hold);
  std::string stopped;
  std::vector<TElementTextImport::TLostFile> lost;
  std::int32_t imported = 0;
  n.CloseCollection();
  {
    TImportDatabase db;
    const TCollectionObjectScope swap(&db);
    std::string path = basePath;
    db.OpenCollection(path, false);
    if (db.IsOpen) {
      db.DefaultParent = db.ElementExists(defaultParent) && !db.IsDeleted(defaultParent) ? defaultParent : 1;
      db.ImportMode = mode;
      const TBatchScope batch;
      TElementExportOptions& options = ElementExportOptions();
      const TElementExportOptions saved = options;
      options = TElementExportOptions{mode, !learning, true, true};
      db.ImportText(fileName, file);
      stopped = db.StopMessage;
      lost = std::move(db.LostFiles);
      imported = db.Imported;
      options = saved;
      db.CloseCollection();
    }
  }
  // The password was given for this collection already.
  struct TSkipPassword {
    explicit TSkipPassword(const std::string& path) { SkipNextPasswordPrompt.Set(path); }
    ~TSkipPassword() { SkipNextPasswordPrompt.Clear(); }
  } skip(basePath);
  n.ReopenCollection(basePath);
  const std::string first = held->FirstError();
  held.reset();
  // One message tells what went wrong: the stop, or the first error held, and the files elements lost.
  std::string told = !stopped.empty() ? stopped : first;
  const std::string lostText =
      LostFilesText(lost, imported, fileName, CollectionIsOpen() ? &TheCollection() : nullptr);
  if (!lostText.empty()) told += (told.empty() ? "" : "\r\n\r\n") + lostText;
  if (!told.empty()) ShowError(told);
}
