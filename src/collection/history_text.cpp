// The one-line text form of history records ("Rep=3 Date=05.11.07 ..."), reading it back, the
// repetition-history block of the element text format and the renumbering of imported histories.
#include <cmath>
#include <stdexcept>

#include "collection/algorithm_checked_math.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/history_services.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"

namespace {


std::int64_t IntegerValue(const std::string& text) {
  std::int32_t v = 0;
  if (ValInteger(text, v) != 0) throw std::invalid_argument("'" + text + "' is not a valid integer value");
  return v;
}

bool RealValue(const std::string& text, double& value) {
  int code = 0;
  return TextToReal(text, value, code) && std::isfinite(value);
}

template <class T>
T RangeValue(std::int64_t v, std::int64_t low, std::int64_t high) {
  if (v < low || v > high) checked::RangeError();
  return static_cast<T>(v);
}

}  // namespace

std::string HistoryRecordToText(TDatabase& db, const THistoryRecord& r) {
  try {
    std::string s = "Rep=" + std::to_string(r.Repetitions);
    s += " Date=" + FormatDateTime("dd.mm.yy", db.DayNumberToDate(r.Day));
    if (r.Hour != kNoHour) s += " Hour=" + FormatFloat("0.##", r.Hour / 6.0);
    s += " Int=" + std::to_string(r.Interval);
    s += " Grade=" + (r.Grade == kGradeNone || r.Grade == kGradeAutomatic ? std::string("?") : std::to_string(r.Grade));
    s += " Laps=" + std::to_string(r.Lapses);
    s += " ElNo=" + std::to_string(r.Element);
    s += " AFactor=" + FormatFloat("0.###", r.AFactor / 1000.0);
    s += " UFactor=" + FormatFloat("0.###", r.UFactor / 1000.0);
    s += " FI=" + std::to_string(r.ForgettingIndex);
    if (r.Priority > 0) s += " Priority=" + std::to_string(r.Priority);
    return s;
  } catch (const std::exception&) {
    ShowError("Cannot export repetition history record");
    return {};
  }
}

bool TextToHistoryRecord(TDatabase& db, const std::string& line, THistoryRecord& r) {
  r = THistoryRecord{};
  r.Hour = kNoHour;
  r.Priority = -1;
  try {
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t blank = line.find(' ', at);
      const std::string pair = line.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
      at = blank == std::string::npos ? line.size() : blank + 1;
      const std::size_t eq = pair.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = pair.substr(0, eq);
      const std::string value = pair.substr(eq + 1);
      double real = 0;
      if (key == "Rep") {
        r.Repetitions = RangeValue<std::uint8_t>(IntegerValue(value), 0, 255);
      } else if (key == "Date") {
        r.Day = checked::Field<std::int16_t>(
            HistoryServices().ParseLastRepetitionDate(db, value, std::int32_t(r.Element)));
      } else if (key == "Hour") {
        if (RealValue(value, real)) r.Hour = checked::Field<std::uint8_t>(checked::Round(real * 6));
      } else if (key == "Int") {
        r.Interval = RangeValue<std::uint16_t>(IntegerValue(value), 0, 65535);
      } else if (key == "Grade") {
        std::int32_t g = 0;
        r.Grade = ValInteger(value, g) == 0 ? checked::Field<std::int8_t>(g) : kGradeNone;
      } else if (key == "Laps") {
        r.Lapses = RangeValue<std::uint8_t>(IntegerValue(value), 0, 255);
      } else if (key == "ElNo") {
        r.Element = checked::Field<std::uint32_t>(IntegerValue(value));
      } else if (key == "AFactor") {
        if (!RealValue(value, real)) throw std::invalid_argument("'" + value + "' is not a valid floating point value");
        r.AFactor = checked::Field<std::uint16_t>(checked::Round(real * 1000));
      } else if (key == "UFactor") {
        if (RealValue(value, real)) r.UFactor = checked::Field<std::uint16_t>(checked::Round(real * 1000));
      } else if (key == "FI") {
        if (RealValue(value, real)) r.ForgettingIndex = RangeValue<std::int8_t>(checked::Round(real), -128, 127);
      } else if (key == "Priority") {
        r.Priority = std::int32_t(IntegerValue(value));
      }
    }
    return true;
  } catch (const std::exception&) {
    ShowError("Error converting text to repetition history record");
    return false;
  }
}

void ElementHistoryToText(TDatabase& db, std::int32_t element, std::vector<std::string>& lines) {
  try {
    THistoryFileScope scope(db);
    TElementHistory history;
    ReadElementHistory(db, element, history);
    for (const auto& r : history) lines.push_back(HistoryRecordToText(db, r));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error converting repetition history to text at element #" + std::to_string(element), &e);
  }
}

void ReadHistoryText(TDatabase& db, std::vector<std::string>& lines, TElementHistory& history) {
  history.clear();
  try {
    std::size_t taken = 0;
    while (taken < lines.size()) {
      const std::string& line = lines[taken];
      if (line.find("End RepHist #") != std::string::npos || line.find("End Element #") != std::string::npos ||
          line.find("Begin Element #") != std::string::npos)
        break;
      ++taken;
      if (line.find("Rep=") != std::string::npos && line.find("Date=") != std::string::npos &&
          line.find("Int=") != std::string::npos) {
        THistoryRecord r;
        // A line that could not be read in full is left out rather than stored half-read.
        if (TextToHistoryRecord(db, line, r)) history.push_back(r);
      }
    }
    lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(taken));
  } catch (const std::exception&) {
    ShowError("Error reading repetition history list");
  }
}

void CheckElementHistoryNumbers(TDatabase& db, TElementHistory& history, std::int32_t expected,
                                std::int32_t newNumber) {
  if (history.empty() || expected == newNumber) return;
  try {
    // Records renumbered to an element the collection does not have would be stored where no chain
    // leads to them.
    if (newNumber < 1 || newNumber > db.ElementCount()) {
      ShowError("Element #" + std::to_string(newNumber) + " not found");
      return;
    }
    for (auto& r : history) {
      if (r.Element != std::uint32_t(expected)) {
        ShowError("Wrong repetition history\r\nElement expected: " + std::to_string(expected) + "\r\n" +
                  "Element found: " + std::to_string(r.Element) + "\r\n" + "Renumbering to: " +
                  std::to_string(newNumber));
        return;
      }
      r.Element = std::uint32_t(newNumber);
    }
  } catch (const std::exception&) {
    ShowError("Error renumbering repetition history");
  }
}
