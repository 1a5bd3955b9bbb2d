/*
 * Translates between the numeric codes of elements, registry members and files and the words,
 * colours and icons shown for them, and holds small rules for intervals, A-factors and item texts.
 * Most functions depend only on their arguments, while captions, dates and the file check need an
 * open collection. Failures are mostly reported through the message functions and answered with a
 * fallback value, so callers get a usable result instead of an exception.
 */
#include "components/naming.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "collection/algorithm_repetition.h"
#include "collection/database.h"
#include "collection/fonts.h"
#include "components/collection_link.h"
#include "components/component_data.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "platform/paths.h"

namespace {

// The position in each table is the stored code. The FromWord functions below must return the same
// numbers, or written names would not read back.
constexpr const char* kTypeWords[] = {"Topic", "Item", "Task", "Neutral"};
constexpr const char* kStatusWords[] = {"Pending", "Memorized", "Dismissed", "Deleted"};

// Valid TDateTime values: 0001-01-01 .. 9999-12-31.
constexpr double kMinDateTime = -693593.0, kMaxDateTime = 2958466.0;

std::string Backslashed(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

}  // namespace

std::string ElementTypeName(std::uint8_t type) { return type < 4 ? kTypeWords[type] : ""; }
std::string ElementStatusName(std::uint8_t status) { return status < 4 ? kStatusWords[status] : ""; }

// Case is ignored. An unknown word is reported and read as an item.
std::uint8_t ElementTypeFromWord(const std::string& word) {
  const std::string upper = UpperCaseAscii(word);
  if (upper == "ITEM") return 1;
  if (upper == "TOPIC") return 0;
  if (upper == "TASK") return 2;
  if (upper == "NEUTRAL") return 3;  // written for neutral elements, so it must read back
  ShowError("Wrong element type: " + upper);
  return 1;
}

// Case is ignored. An unknown word is reported and read as dismissed, so it does not enter the
// element as pending or memorized.
std::uint8_t ElementStatusFromWord(const std::string& word) {
  const std::string upper = UpperCaseAscii(word);
  if (upper == "PENDING") return 0;
  if (upper == "MEMORIZED") return 1;
  if (upper == "DISMISSED") return 2;
  if (upper == "DELETED") return 3;
  ShowError("Wrong element status: " + upper);
  return 2;
}

// Builds a caption such as "Item #12: Title". Without a collection, for a number outside 1 to the
// element count, or when reading fails, it falls back to "Element #12"; only the read failure is
// reported.
std::string ElementCaption(std::int32_t n) {
  const std::string plain = "Element #" + std::to_string(n);
  if (n <= 0 || !CollectionExists()) return plain;
  try {
    TDatabase& db = TheCollection();
    if (n > db.ElementCount()) return plain;
    TElementInfo info;
    db.ReadElementInfo(n, info);
    std::string title = CollectionLink().GetDisplayTitle(db, n);
    std::string clean;
    clean.reserve(title.size());
    for (char c : title) {
      // Keeps the caption on one line: a CR LF pair becomes a single bar, because LF is dropped
      // and CR is replaced.
      if (c == '\n') continue;
      clean += c == '\r' ? '|' : c;
    }
    return ElementTypeName(std::uint8_t(info.Type)) + " #" + std::to_string(n) + ": " + clean;
  } catch (const std::exception&) {
    ShowError("Cannot access element #" + std::to_string(n));
    return plain;
  }
}

std::string DayToDateText(std::int32_t day) {
  try {
    if (!CollectionExists()) throw std::logic_error("No collection");
    const TDateTime date = TheCollection().DayNumberToDate(day);
    // Written as a negated range so that NaN is refused too. The upper bound is exclusive, which
    // keeps times during the last valid day.
    if (!(date >= kMinDateTime && date < kMaxDateTime)) throw std::out_of_range("Invalid date");
    return FormatDateTime("c", date);
  } catch (const std::exception&) {
    ShowError("Wrong repetition day " + std::to_string(day));
    return "-";
  }
}

std::string TriStateName(std::uint8_t value) {
  switch (value) {
    case 0: return "-";
    case 1: return "False";
    case 2: return "True";
    default: return "";
  }
}

// The tests run upwards, so each one covers only what the earlier ones left: version 7 reaches the
// third line because it is above 6.
std::string CollectionVersionName(std::uint8_t version) {
  if (version <= 1) return "Korvantis 1";
  if (version <= 6) return "Korvantis 2";
  if (version <= 8) return "Korvantis 3";
  if (version == 9) return "Korvantis 4";
  if (version == 10) return "Korvantis 5";
  if (version <= 12) return "Korvantis 6";
  if (version == 13) return "Korvantis 2002";
  if (version == 14) return "Korvantis 2004";
  if (version == 15) return "Korvantis 2006";
  if (version == 16) return "Korvantis 2008";
  return "Unknown";
}

// The same format code has a different meaning for each kind: 1 is RTF for a text but GIF for an
// image. Both arguments must therefore come from the same member.
std::string MemberFormatName(std::uint8_t kind, std::uint8_t format) {
  namespace rk = RegistryKindCode;
  switch (kind) {
    case rk::Text: {
      static constexpr const char* names[] = {"ANSI Text", "RTF", "HTML", "UTF8 Text"};
      return format < 4 ? names[format] : "-";
    }
    case rk::Image: {
      static constexpr const char* names[] = {"BMP", "GIF", "JPG", "BMP (KR7)", "WMF", "PNG"};
      return format < 6 ? names[format] : "-";
    }
    case rk::Sound: return "Sound";
    case rk::Video: return "Video";
    case rk::Binary:
      if (format == 0 || format == 88) return "Unsafe";
      if (format == 1 || format == 44) return "Safe";
      return "-";
    case rk::Template: {
      static constexpr const char* names[] = {"Topic", "Item", "Task", "Template"};
      return format < 4 ? names[format] : "-";
    }
    case rk::None: case rk::Style: return "-";
    default:
      // The kinds below Reference that have no case above know only format 0.
      if (kind >= rk::Reference) return "-";
      return format == 0 ? "none" : "-";
  }
}

// The result has meaning only together with the registry kind, since RTF and GIF both give 1. An
// unknown extension gives 0, the same code as BMP, so 0 does not prove a match. The codes follow
// the tables in MemberFormatName.
std::uint8_t ExtensionToFormat(const std::string& extension) {
  std::string e = UpperCaseAscii(extension);
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  if (e == "TXT") return 3;
  if (e == "RTF") return 1;
  if (e == "HTM" || e == "HTML") return 2;
  if (e == "BMP") return 0;
  if (e == "GIF") return 1;
  if (e == "JPG" || e == "JPEG") return 2;
  if (e == "WMF") return 4;
  if (e == "PNG") return 5;
  return 0;
}

// Compares the extension without a leading dot. Whatever is not listed counts as binary.
std::uint8_t ExtensionToRegistryKind(const std::string& extension) {
  const std::string e = UpperCaseAscii(extension);
  const auto in = [&](std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&](const char* x) { return e == x; });
  };
  if (in({"TXT", "RTF", "HTM", "HTML", "SCR", "FLT", "INI"})) return RegistryKindCode::Text;
  if (in({"BMP", "GIF", "PNG", "JPG", "JPEG", "WMF"})) return RegistryKindCode::Image;
  if (in({"WAV", "MP3", "WMA", "RA", "M3U", "MID", "RMI"})) return RegistryKindCode::Sound;
  if (in({"AVI", "MOV", "WMV", "MPG", "MPEG"})) return RegistryKindCode::Video;
  return RegistryKindCode::Binary;
}

// True for a file inside the collection's elements folder, unless the folder directly holding it
// has a name ending in "_files", as saved web pages use for their images. Both paths are
// upper-cased and given backslashes first, so case and slash style do not matter.
bool IsIntrusiveFile(const std::string& path) {
  try {
    if (!CollectionExists()) return false;
    const std::string file = Backslashed(UpperCaseAscii(path));
    const std::string elements = Backslashed(UpperCaseAscii(TheCollection().BasePath + "\\elements"));
    if (file.find(elements) == std::string::npos) return false;
    const std::size_t slash = file.rfind('\\');
    if (slash == std::string::npos) return true;
    const std::string folder = file.substr(0, slash);
    return !(folder.size() >= 6 && folder.compare(folder.size() - 6, 6, "_FILES") == 0);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot check for file intrusive status", &e);
    return false;
  }
}

// The last character is dropped as the percent sign, so "85%" is read as 85. Empty or unreadable
// text gets the plain window colour. The variant picks the colour scale and its bounds.
std::int32_t PercentTextToColor(const std::string& text, int variant) {
  if (text.empty()) return clWindow;
  double value = 0;
  int error = 0;
  if (!TextToReal(text.substr(0, text.size() - 1), value, error)) return clWindow;
  switch (variant) {
    case 2: return ScaleColor(1, value, 70, 100);
    case 3: return ScaleColor(2, value, 10, 200);
    default: return ScaleColor(0, value, 30, 80);
  }
}

// Squares the distance from 100 percent, so the value falls quickly at first: 0 percent gives 1,
// 50 gives 0.25 and 100 gives 0.
std::int32_t PriorityToColor(double percent) {
  const double v = ((100 - percent) / 100) * ((100 - percent) / 100);
  return ScaleColor(3, v, 0.5, 2.0);
}

int ElementIconIndex(std::uint8_t type, std::uint8_t status) {
  // One row per status (pending, memorized, dismissed, deleted), one column per type (topic, item, task,
  // neutral): pending topics, items and tasks 5/4/6, memorized ones 2/1/3, every dismissed element 7, and
  // 2 for the rest (neutral and deleted elements).
  static constexpr int kIcons[4][4] = {{5, 4, 6, 2}, {2, 1, 3, 2}, {7, 7, 7, 7}, {2, 2, 2, 2}};
  if (type > 3 || status > 3) return 2;
  return kIcons[status][type];
}

// Works backwards from the current interval: UFactor holds thousandths, so an interval of 30 with
// a UFactor of 2500 gives 30 / 2.5 = 12. Below two repetitions there is no earlier interval and
// the result is 0.
std::uint16_t PreviousInterval(const TElementInfo& info) {
  try {
    if (info.Repetitions < 2) return 0;
    if (info.UFactor == 0) {
      ShowError("UFactor=0");
      return 0;
    }
    const double days = std::nearbyint(info.Interval / (info.UFactor / 1000.0));
    if (!(days >= 0 && days <= 65535)) throw std::range_error("Range check error: " + std::to_string(days));
    return std::uint16_t(days);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error computing previous interval", &e);
    return 0;
  }
}

// Picks a target interval and a spread, then lets DisperseOptimumInterval vary the target. If
// anything fails, the current interval is returned.
std::uint16_t TopicInterval(const TElementInfo& info, int learningMode) {
  const std::int32_t interval = info.Interval;
  try {
    double optimum = 0, spread = 0;
    if (learningMode == 4 || learningMode == 5) {
      // In these two modes the target is half the interval, at least one day: 10 gives a target of
      // 5 and a spread of 2.5.
      optimum = std::max(interval / 2, 1);
      spread = std::max(optimum / 2, 1.0);
    } else {
      // The factor is kept within 1.01 to 3. With an AFactor of 1500, an interval of 10 gives a
      // target of 15 and a spread of 5; an interval of 0 starts from the cube, 3.375, rounded to
      // 3.
      double f = std::min(info.AFactor / 1000.0, 3.0);
      if (f < 1.01) f = 1.01;
      optimum = interval > 0 ? std::nearbyint(interval * f) : std::nearbyint(f * f * f);
      spread = optimum - interval;
    }
    double next = std::nearbyint(DisperseOptimumInterval(optimum, spread));
    // The new interval must be longer than the current one, so 10 gives at least 11. From 65535 no
    // longer interval fits into 16 bits, and the range test below sends the call to the fallback.
    if (next <= interval) next = interval + 1.0;
    if (!(next >= 0 && next <= 65535)) throw std::range_error("Range check error: " + std::to_string(next));
    return std::uint16_t(next);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error computing topic interval", &e);
    return std::uint16_t(interval);
  }
}

// Topics and tasks share the range 1.05 to 2.0, while items use 1.3 to 6.5. Values are clamped to
// the source range and mapped linearly: 1.525, the middle of the first, becomes 3.9, the middle of
// the second. A change to neutral keeps the value.
double ConvertAFactorForType(std::uint8_t fromType, std::uint8_t toType, double a) {
  const auto topicLike = [](std::uint8_t t) { return t == 0 || t == 2; };
  if (fromType == toType || (topicLike(fromType) && topicLike(toType))) return a;
  if (toType == 1) {
    a = std::clamp(a, 1.05, 2.0);
    return (a - 1.05) / 0.95 * 5.2 + 1.3;
  }
  if (topicLike(toType)) {
    a = std::clamp(a, 1.3, 6.5);
    return (a - 1.3) / 5.2 * 0.95 + 1.05;
  }
  return a;
}

// Call this while info.Type still holds the old type, which it reads but does not update. AFactor
// is kept in thousandths, so a topic's 1525 becomes 3900 for an item.
void ConvertElementAFactor(TElementInfo& info, std::uint8_t newType) {
  const double a = ConvertAFactorForType(std::uint8_t(info.Type), newType, info.AFactor / 1000.0);
  info.AFactor = std::uint16_t(std::clamp(std::nearbyint(a * 1000), 0.0, 65535.0));
}

// Task data may stay only on a task element. The set is marked modified only when something was
// cleared, so other sets are not saved needlessly.
void VerifyTaskStatus(TComponentData& set, const TElementInfo& info) {
  try {
    if (info.Type != ElementType::Task && set.Parameters.TaskEntry != 0) {
      set.Parameters.TaskEntry = 0;
      set.Parameters.TasklistMember = 0;
      set.SetModified(true);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot verify element's task status", &e);
  }
}

// Trims spaces and closes the gaps between answers while keeping their order: " a", "" and "b"
// become "a" and "b" with a Count of 2. Tabs and line breaks are not trimmed.
void CompactItemTexts(TItemTexts& texts) {
  const auto trim = [](std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
      s.clear();
      return;
    }
    // Trimmed in place: most texts have no blank at either end and are left as they are.
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, first);
  };
  trim(texts.Question);
  std::uint8_t count = 0;
  for (auto& answer : texts.Answers) {
    trim(answer);
    if (answer.empty()) continue;
    // Moved down over the empty ones; the places left behind are cleared below.
    if (&texts.Answers[count] != &answer) texts.Answers[count] = std::move(answer);
    ++count;
  }
  // A moved-from string has unspecified contents, so the places after the last kept answer are
  // cleared explicitly.
  for (std::size_t i = count; i < texts.Answers.size(); ++i) texts.Answers[i].clear();
  texts.Count = count;
}

void ClearItemTexts(TItemTexts& texts) { texts = TItemTexts{}; }
