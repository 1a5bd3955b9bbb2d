#include "components/element_text_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <istream>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "collection/database.h"
#include "components/component_data.h"
#include "components/naming.h"
#include "foundation/bytes_input.h"
#include "foundation/dates.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/text_files.h"
#include "foundation/text_blocks.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"

namespace {

// The key and value are views into the line: a line taken from the front stays in the list's room
// until the next block is read into it.
bool NextKey(TElementTextView& list, std::string_view& key, std::string_view& value) {
  if (list.empty()) return false;
  SplitKeyLine(list.front(), key, value);
  list.pop_front();
  return true;
}

// A wrong key, already reported: the block ends without a second message.
struct TWrongToken : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The next key must be the expected one (any case); otherwise the block ends with one report.
std::string_view Expect(TElementTextView& list, std::string_view expected) {
  std::string_view key, value;
  if (!list.empty() && ValueOfKey(list.front(), expected, value)) {
    list.pop_front();
    return value;
  }
  if (!NextKey(list, key, value)) key = {};
  // The case the key is written in is tried first.
  if (key != expected && !SameText(key, expected) && TokenMismatch(std::string(key), std::string(expected)))
    throw TWrongToken("Expected " + std::string(expected));
  return value;
}

void Expect(TElementTextView& list, std::string_view expected, std::string& value) {
  value.assign(Expect(list, expected));
}

bool ReadWhole(std::string_view text, std::int32_t& value) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  // Up to nine digits cannot leave the type: read in place.
  long long plain = 0;
  if (text.size() <= 9 && PlainInteger(text, plain)) {
    value = std::int32_t(plain);
    return true;
  }
  return ValInteger(text, value) == 0;
}

std::int32_t IntegerIn(std::string_view text, std::int32_t low, std::int32_t high) {
  std::int32_t v = 0;
  if (!ReadWhole(text, v) || v < low || v > high) throw std::out_of_range("Bad number: " + std::string(text));
  return v;
}

bool ReadRealValue(std::string_view text, double& value) {
  int code = 0;
  return TextToReal(text, value, code) && std::isfinite(value);
}

std::uint16_t Thousandths(std::string_view text, const char* wrong, double fallback) {
  double v = 0;
  if (!ReadRealValue(text, v) || v * 1000 < 0 || v * 1000 > 65535) {
    ShowError(wrong + std::string(text));
    v = fallback;
  }
  return std::uint16_t(std::nearbyint(v * 1000));
}

// Whether the line holds marker followed by the digits of number (the text "marker" + number anywhere).
bool HoldsNumberedMarker(std::string_view line, std::string_view marker, std::int32_t number) {
  char digits[12];
  const std::string_view n(digits, std::size_t(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));
  for (std::size_t at = line.find(marker); at != std::string_view::npos; at = line.find(marker, at + 1))
    if (line.substr(at + marker.size()).starts_with(n)) return true;
  return false;
}

constexpr std::string_view kBeginInfo = "Begin ElementInfo #", kEndInfo = "End ElementInfo #",
                           kBeginHistory = "Begin RepHist #", kEndHistory = "End RepHist #",
                           kEndElement = "End Element #";

bool Holds(std::string_view line, std::string_view marker) { return line.find(marker) != std::string_view::npos; }

// Whether the line holds either marker; both end in '#', so only the places of '#' are looked at (most
// lines have none).
bool HoldsEither(std::string_view line, std::string_view a, std::string_view b) {
  for (std::size_t at = line.find('#'); at != std::string_view::npos; at = line.find('#', at + 1)) {
    const std::string_view upTo = line.substr(0, at + 1);
    if (upTo.ends_with(a) || upTo.ends_with(b)) return true;
  }
  return false;
}

}  // namespace

void InitElementData(TElementData& data, TDatabase& db, std::int32_t element, bool leaveAtSecondaryStorage,
                     bool templateMode, bool readHistory, bool readComponents, TComponentData* components) {
  try {
    data = TElementData();
    data.Element = element;
    data.LeaveAtSecondaryStorage = leaveAtSecondaryStorage;
    data.TemplateMode = templateMode;
    data.ReadHistory = readHistory;
    data.ReadComponents = readComponents;
    data.Components = components;
    if (components) components->ElementNo = element;
    db.NewElementInfo(data.ElementInfo, ElementType::Item);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error initializing element data", &e);
  }
}

std::int16_t ParseLastRepetitionDate(TDatabase& db, const std::string& text, std::uint16_t& interval,
                                     std::int32_t element, ElementStatus status) {
  if (text == "0") return 0;
  std::int32_t day = 0;
  try {
    bool ok = false;
    const TDateTime date = ParseDottedDate(text, &ok);
    if (!ok) throw std::invalid_argument(text);
    day = db.WordDate(date);
  } catch (const std::exception&) {
    ShowError("Wrong date of the last repetition: " + text + " (El=" + std::to_string(element) + ")");
    return 0;
  }
  if (day < INT16_MIN || day > INT16_MAX) {
    ShowError("Wrong date of the last repetition: " + text + " (El=" + std::to_string(element) + ")");
    return 0;
  }
  if (status == ElementStatus::Memorized && std::int32_t(interval) + day <= 0)
    interval = std::uint16_t(std::min<std::int32_t>(1 - day, 65535));
  return std::int16_t(day);
}

void ReadElementInfoText(TDatabase& db, TElementTextView& list, TElementInfo& r, std::string& reference,
                         std::int32_t element) {
  try {
    std::string_view v = Expect(list, "Type");
    // Neutral is written, so it is read too.
    r.Type = SameText(v, "NEUTRAL") ? ElementType::Neutral : ElementType(ElementTypeFromWord(std::string(v)));
    v = Expect(list, "Status");
    r.Status = ElementStatus(ElementStatusFromWord(std::string(v)));
    v = Expect(list, "FirstGrade");
    r.FirstGrade = std::uint8_t(IntegerIn(v, 0, 255));
    v = Expect(list, "Ordinal");
    if (!ReadRealValue(v, r.Ordinal)) {
      ShowError("Wrong ordinal: " + std::string(v));
      r.Ordinal = 100;
    }
    v = Expect(list, "Repetitions");
    r.Repetitions = std::uint8_t(IntegerIn(v, 0, 255));
    v = Expect(list, "Lapses");
    r.Lapses = std::uint8_t(IntegerIn(v, 0, 255));
    v = Expect(list, "Interval");
    r.Interval = std::uint16_t(IntegerIn(v, 0, 65535));
    v = Expect(list, "LastRepetition");
    r.LastRepetition = ParseLastRepetitionDate(db, std::string(v), r.Interval, element, r.Status);
    v = Expect(list, "AFactor");
    r.AFactor = Thousandths(v, "Wrong AFactor: ", 3.5);
    v = Expect(list, "UFactor");
    r.UFactor = Thousandths(v, "Wrong UFactor: ", 2.0);
    if (r.Repetitions == 1 && r.Interval <= 60 && r.Interval != r.UFactor / 1000.0) r.UFactor = std::uint16_t(r.Interval * 1000);
    Expect(list, "RepetitionHistory");
    r.RepHist = 0;  // a link into another file's history
    v = Expect(list, "ForgettingIndex");
    r.ForgettingIndex = std::uint8_t(IntegerIn(v, 0, 255));
    Expect(list, "Reference", reference);
    const std::string_view end = list.empty() ? std::string_view() : list.front();
    if (!Holds(end, kEndInfo)) {
      ShowInformation("Expected: End ElementInfo #\r\n   Found: " + std::string(end));
      return;
    }
    list.pop_front();
  } catch (const TWrongToken&) {
    throw;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading element data at #" + std::to_string(element), &e);
  }
}

bool ReadElementFromList(TDatabase& db, TElementTextView& list, TElementData& data) {
  try {
    const auto opens = [](std::string_view line) {
      const std::size_t b = line.find_first_not_of(' ');
      return b != std::string_view::npos && line.substr(b).starts_with("Begin Element #");
    };
    // The lines before the opener are shown only when no opener follows them.
    const auto opener = std::find_if(list.begin(), list.end(), opens);
    if (opener == list.end()) {
      std::string block;
      for (const std::string_view l : list) {
        if (block.size() > 400) break;
        block.append(l) += "\r\n";
      }
      list.clear();
      std::string shown;
      ShortenString(block, 200, shown);
      ShowError("Errors in imported text file\r\nElement text: " + shown);
      return false;
    }
    list.erase_front(opener);
    std::string_view key, v;
    NextKey(list, key, v);
    data.NumberInFile = std::int32_t(IntegerInText(std::string(key.substr(key.find('#') + 1))));
    if (data.Element == 0) data.Element = data.NumberInFile;
    const TElementTextImport& import = ElementTextImport();
    if (import.RenumberingActive)
      if (const auto it = import.Renumbering.find(data.NumberInFile); it != import.Renumbering.end())
        data.Element = it->second;
    Expect(list, "Source", data.Source);
    ElementTextImport().Source = data.Source;
    v = Expect(list, "Parent");
    if (!ReadWhole(v, data.Parent)) {
      ShowInformation("Wrong parent " + std::string(v));
      data.Parent = 0;
    }
    Expect(list, "ParentTitle", data.ParentTitle);
    if (!list.empty() && list.front().find("Priority=") != std::string::npos) {
      NextKey(list, key, v);
      if (!ReadRealValue(v, data.Priority)) data.Priority = 0;
    }
    if (!list.empty() && HoldsNumberedMarker(list.front(), kBeginInfo, data.NumberInFile)) {
      list.pop_front();
      if (data.ReadInfo) {
        Expect(list, "Title", data.Title);
        ReadElementInfoText(db, list, data.ElementInfo, data.Reference, data.Element);
      } else {
        // Up to its end line (a title that holds the words is no end: it starts with its key).
        const auto starts = [](std::string_view line, std::string_view with) {
          const std::size_t b = line.find_first_not_of(' ');
          return b != std::string_view::npos && line.substr(b).starts_with(with);
        };
        while (!list.empty() && !starts(list.front(), kEndInfo) && !starts(list.front(), kEndElement))
          list.pop_front();
        if (!list.empty() && starts(list.front(), kEndInfo)) list.pop_front();
      }
    } else if (!list.empty() && Holds(list.front(), kBeginInfo)) {
      SplitKeyLine(list.front(), key, v);
      ShowInformation("Element #" + std::to_string(data.NumberInFile) + " started with: " + std::string(key));
    }
    if (data.ReadComponents && data.Components) {
      data.Components->ElementNo = data.Element;
      data.Components->LoadFromList(list, data.TemplateMode, data.LeaveAtSecondaryStorage);
      if (data.Element > 0 && data.Element <= db.ElementCount()) data.ElementInfo.TitlePtr = db.GetTitleMember(data.Element);
    }
    data.History.clear();
    if (data.ReadHistory) {
      while (!list.empty() && !HoldsEither(list.front(), kBeginHistory, kEndElement)) list.pop_front();
      if (!list.empty() && Holds(list.front(), kBeginHistory)) {
        list.pop_front();
        // Read where they stand.
        const std::size_t taken =
            ReadHistoryText(db, std::span<const std::string_view>(list.begin(), list.end()), data.History);
        list.erase_front(list.begin() + std::ptrdiff_t(taken));
        if (!list.empty() && Holds(list.front(), kEndHistory)) list.pop_front();
      }
    }
    return true;
  } catch (const TWrongToken&) {
    return false;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading element from list", &e);
    return false;
  }
}

// A list of strings is read through views of them; the lines taken go from its front.
bool ReadElementFromList(TDatabase& db, TElementTextLines& list, TElementData& data) {
  TElementTextView view(list);
  const bool read = ReadElementFromList(db, view, data);
  list.erase(list.begin(), list.begin() + std::ptrdiff_t(view.Taken()));
  return read;
}

void ReadElementInfoText(TDatabase& db, TElementTextLines& list, TElementInfo& info, std::string& reference,
                         std::int32_t element) {
  TElementTextView view(list);
  ReadElementInfoText(db, view, info, reference, element);
  list.erase(list.begin(), list.begin() + std::ptrdiff_t(view.Taken()));
}

namespace {
// Most lines differ at their first letter: only those that share it are compared whole.
bool Opens(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text[0] == prefix[0] &&
         std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

enum class TLineTaken { Blank, Kept, Last, Dropped };

// The rules of one line of an element block, wherever its lines come from: the block's bytes are
// bounded, a trailing CR goes, blank lines are passed over, the closing line ends the block and an
// opener without a usable number empties it.
// Asked of every line of a file: kept inline.
[[gnu::always_inline]] inline TLineTaken TakeElementLine(std::string_view& line, std::int64_t& bytes,
                                                         std::int32_t* lineNumber) {
  // One element's lines are held together: bounded like one line.
  bytes += std::int64_t(line.size());
  if (bytes > ImportedTextLimit)
    throw TTextTooLarge("An element is longer than " + SizeToText(double(ImportedTextLimit)) +
                        ", the most that is read as text");
  if (lineNumber) ++*lineNumber;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t b = LeadingBlanks(line);
  if (b == line.size()) return TLineTaken::Blank;
  const std::string_view text = line.substr(b);
  // Most lines start with neither word.
  if (text[0] != 'B' && text[0] != 'E') return TLineTaken::Kept;
  if (Opens(text, "Begin Element #")) {
    // The number runs from "#" to the next blank; 0 or none empties the block.
    const std::size_t start = b + 15;
    const std::string number(line.substr(start, line.find(' ', start) - start));
    std::int32_t n = 0;
    if (ValInteger(number, n) != 0 || n == 0) return TLineTaken::Dropped;
  }
  return Opens(text, "End Element #") ? TLineTaken::Last : TLineTaken::Kept;
}
}  // namespace

bool ReadElementLineViews(TBytesInput& file, std::vector<std::string_view>& lines, std::int32_t* lineNumber,
                          std::vector<std::int32_t>* lineNumbers) {
  lines.clear();
  if (lineNumbers) lineNumbers->clear();
  try {
    std::int64_t bytes = 0;
    bool dropped = false;
    file.TakeLines([&](std::string_view line) {
      const TLineTaken taken = TakeElementLine(line, bytes, lineNumber);
      if (taken == TLineTaken::Blank) return true;
      if (taken == TLineTaken::Dropped) {
        dropped = true;
        return false;
      }
      lines.push_back(line);
      if (lineNumbers) lineNumbers->push_back(lineNumber ? *lineNumber : 0);
      return taken != TLineTaken::Last;
    });
    if (dropped) {
      lines.clear();
      if (lineNumbers) lineNumbers->clear();
      return false;
    }
    return !lines.empty();
  } catch (const TTextTooLarge&) {
    lines.clear();
    if (lineNumbers) lineNumbers->clear();
    throw;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading element list", &e);
    lines.clear();
    if (lineNumbers) lineNumbers->clear();
    return false;
  }
}

bool ReadElementLines(std::istream& file, TElementTextLines& list, std::int32_t* lineNumber,
                      std::vector<std::int32_t>* lineNumbers) {
  // Bytes held in memory give their lines straight: only the lines kept are copied.
  if (TBytesInput* held = dynamic_cast<TBytesInput*>(&file)) {
    thread_local std::vector<std::string_view> views;
    list.clear();
    const bool read = ReadElementLineViews(*held, views, lineNumber, lineNumbers);
    list.assign(views.begin(), views.end());
    return read;
  }
  if (lineNumbers) lineNumbers->clear();
  try {
    // Lines are read into the strings the list holds already: a pass over many blocks keeps their room.
    list.clear();
    std::size_t kept = 0;
    std::int64_t bytes = 0;
    for (;;) {
      if (kept == list.size()) list.emplace_back();
      if (!GetLineWithin(file, list[kept])) break;
      std::string_view line = list[kept];
      const TLineTaken taken = TakeElementLine(line, bytes, lineNumber);
      if (taken == TLineTaken::Blank) continue;
      if (taken == TLineTaken::Dropped) {
        list.clear();
        if (lineNumbers) lineNumbers->clear();
        return false;
      }
      list[kept].resize(line.size());
      ++kept;
      if (lineNumbers) lineNumbers->push_back(lineNumber ? *lineNumber : 0);
      if (taken == TLineTaken::Last) break;
    }
    list.resize(kept);
    return kept > 0;
  } catch (const TTextTooLarge&) {
    list.clear();
    if (lineNumbers) lineNumbers->clear();
    throw;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading element list", &e);
    list.clear();
    if (lineNumbers) lineNumbers->clear();
    return false;
  }
}
