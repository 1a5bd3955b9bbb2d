// The one-line text form of history records ("Rep=3 Date=05.11.07 ..."), reading it back, the
// repetition-history block of the element text format and the renumbering of imported histories.
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "collection/algorithm_checked_math.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/history_services.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"

namespace {

// Throws instead of returning a default, which makes TextToHistoryRecord give up the whole line.
// The result is wider than the parsed 32 bits so that the caller can check it against the range of
// its own field.
std::int64_t IntegerValue(std::string_view text) {
  std::int32_t v = 0;
  if (ValInteger(text, v) != 0)
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

bool RealValue(std::string_view text, double& value) {
  int code = 0;
  // Infinities and NaN count as unreadable, so the callers never round them into an integer field.
  return TextToReal(text, value, code) && std::isfinite(value);
}

// One key of the text form, in the order a line gives them: its value as written (false: the key is left
// out) and the value read back into the record.
struct TTextField {
  std::string_view key;
  bool (*write)(TDatabase& db, const THistoryRecord& r, std::string& value);
  void (*read)(TDatabase& db, std::string_view value, THistoryRecord& r);
};

// A count written in full; a value outside the field is refused.
template <auto Member>
constexpr TTextField Whole(std::string_view key) {
  return {key,
          [](TDatabase&, const THistoryRecord& r, std::string& value) {
            value = std::to_string(r.*Member);
            return true;
          },
          [](TDatabase&, std::string_view value, THistoryRecord& r) {
            // The limits come from the member's declared type, so changing a field's width in the
            // record changes what is accepted here.
            r.*Member = checked::Field<std::remove_reference_t<decltype(r.*Member)>>(IntegerValue(value));
          }};
}

// A factor stored in thousandths; a value that is not a number is refused when required, else skipped.
template <auto Member, bool Required>
constexpr TTextField Thousandths(std::string_view key) {
  return {key,
          [](TDatabase&, const THistoryRecord& r, std::string& value) {
            // At most three decimals are written and trailing zeros are dropped: 1300 becomes
            // "1.3". Three are enough to get every thousandth back, and the rounding on reading
            // absorbs the binary error of the multiplication.
            value = FormatFloat("0.###", r.*Member / 1000.0);
            return true;
          },
          [](TDatabase&, std::string_view value, THistoryRecord& r) {
            double real = 0;
            if (RealValue(value, real))
              r.*Member = checked::Field<std::uint16_t>(checked::Round(real * 1000));
            else if (Required)
              throw std::invalid_argument("'" + std::string(value) + "' is not a valid floating point value");
          }};
}

// Both directions run on this table: HistoryRecordToText writes the keys from top to bottom,
// TextToHistoryRecord finds them by exact name. A key renamed here would be skipped without a
// message in text written earlier. ReadHistoryText also looks for "Rep=", "Date=" and "Int=" by
// literal text, so those three must stay in step with it.
constexpr TTextField kTextFields[] = {
    Whole<&THistoryRecord::Repetitions>("Rep"),
    {"Date",
     [](TDatabase& db, const THistoryRecord& r, std::string& value) {
       value = FormatDateTime("dd.mm.yy", db.DayNumberToDate(r.Day));
       return true;
     },
     [](TDatabase& db, std::string_view value, THistoryRecord& r) {
       r.Day = checked::Field<std::int16_t>(
           HistoryServices().ParseLastRepetitionDate(db, std::string(value), std::int32_t(r.Element)));
     }},
    {"Hour",
     [](TDatabase&, const THistoryRecord& r, std::string& value) {
       // The field counts sixths of an hour, that is ten-minute steps. Two decimals are enough to
       // restore it: 85 is written as "14.17", and 14.17 * 6 = 85.02 rounds back to 85.
       value = FormatFloat("0.##", r.Hour / 6.0);
       return r.Hour != kNoHour;
     },
     [](TDatabase&, std::string_view value, THistoryRecord& r) {
       double real = 0;
       // Text that is no number leaves the kNoHour set by TextToHistoryRecord.
       if (RealValue(value, real)) r.Hour = checked::Field<std::uint8_t>(checked::Round(real * 6));
     }},
    Whole<&THistoryRecord::Interval>("Int"),
    {"Grade",
     [](TDatabase&, const THistoryRecord& r, std::string& value) {
       // Both special grades are written as "?", which reads back as kGradeNone: the text does not
       // keep the difference between them.
       value = r.Grade == kGradeNone || r.Grade == kGradeAutomatic ? std::string("?") : std::to_string(r.Grade);
       return true;
     },
     [](TDatabase&, std::string_view value, THistoryRecord& r) {
       std::int32_t g = 0;
       // Only text that is no integer becomes kGradeNone. An integer too large for the field
       // throws and fails the line.
       r.Grade = ValInteger(value, g) == 0 ? checked::Field<std::int8_t>(g) : kGradeNone;
     }},
    Whole<&THistoryRecord::Lapses>("Laps"),
    Whole<&THistoryRecord::Element>("ElNo"),
    Thousandths<&THistoryRecord::AFactor, true>("AFactor"),
    Thousandths<&THistoryRecord::UFactor, false>("UFactor"),
    {"FI",
     [](TDatabase&, const THistoryRecord& r, std::string& value) {
       value = std::to_string(r.ForgettingIndex);
       return true;
     },
     [](TDatabase&, std::string_view value, THistoryRecord& r) {
       double real = 0;
       // A fraction is accepted and rounded; an unreadable value leaves the field as it was.
       if (RealValue(value, real)) r.ForgettingIndex = checked::Field<std::int8_t>(checked::Round(real));
     }},
    {"Priority",
     [](TDatabase&, const THistoryRecord& r, std::string& value) {
       value = std::to_string(r.Priority);
       // Zero and negative priorities are left out, and on reading a missing key leaves the
       // starting value of -1.
       return r.Priority > 0;
     },
     [](TDatabase&, std::string_view value, THistoryRecord& r) { r.Priority = std::int32_t(IntegerValue(value)); }},
};

}  // namespace

std::string HistoryRecordToText(TDatabase& db, const THistoryRecord& r) {
  try {
    std::string s, value;
    for (const TTextField& field : kTextFields) {
      // A writer may have filled value even when it returns false; the next writer overwrites it.
      if (!field.write(db, r, value)) continue;
      if (!s.empty()) s += ' ';
      s.append(field.key).append(1, '=').append(value);
    }
    return s;
  } catch (const std::exception&) {
    // A failure yields an empty string rather than an exception, so an export of many records goes
    // on past a bad one.
    ShowError("Cannot export repetition history record");
    return {};
  }
}

bool TextToHistoryRecord(TDatabase& db, const std::string& line, THistoryRecord& r) {
  // Nothing of the caller's record survives. The hour and the priority start at their "absent"
  // values because the writer may leave those keys out.
  r = THistoryRecord{};
  r.Hour = kNoHour;
  r.Priority = -1;
  try {
    // The pairs and their values are read in place.
    const std::string_view text(line);
    // The keys come in the table's order: the search starts after the key found last.
    constexpr std::size_t fields = std::size(kTextFields);
    std::size_t next = 0;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t blank = text.find(' ', at);
      const std::string_view pair = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
      at = blank == std::string::npos ? text.size() : blank + 1;
      const std::size_t eq = pair.find('=');
      // Pieces without '=' are passed over, including the empty ones that doubled blanks produce.
      if (eq == std::string::npos) continue;
      const std::string_view key = pair.substr(0, eq);
      for (std::size_t k = 0; k < fields; ++k) {
        // The search wraps round the table, so keys out of order are still found, only with more
        // comparisons. After "Date" (index 1) next is 2: "Hour" matches at once, while "Int" in a
        // line without an hour takes two tries. After the last key the remainder brings the search
        // back to index 0. An unknown key matches nothing and leaves next unchanged.
        const std::size_t i = (next + k) % fields;
        if (key != kTextFields[i].key) continue;
        kTextFields[i].read(db, pair.substr(eq + 1), r);
        next = i + 1;
        break;
      }
    }
    // True means that no value was refused, not that any key was found: an empty line also
    // succeeds, with the starting values.
    return true;
  } catch (const std::exception&) {
    ShowError("Error converting text to repetition history record");
    // The record keeps the fields read before the failure, so the caller must discard it.
    return false;
  }
}

void ElementHistoryToText(TDatabase& db, std::int32_t element, std::vector<std::string>& lines) {
  try {
    THistoryFileScope scope(db);
    TElementHistory history;
    ReadElementHistory(db, element, history);
    // The lines are added after those already in the list. A record that cannot be converted still
    // takes its place, as an empty line.
    for (const auto& r : history) lines.push_back(HistoryRecordToText(db, r));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error converting repetition history to text at element #" + std::to_string(element), &e);
  }
}

std::size_t ReadHistoryText(TDatabase& db, std::span<const std::string> lines, TElementHistory& history) {
  // The views point into the caller's strings, so the text is not copied, and they are needed only
  // during the call below.
  const std::vector<std::string_view> views(lines.begin(), lines.end());
  return ReadHistoryText(db, std::span<const std::string_view>(views), history);
}

// Returns the number of lines consumed. The end line is not among them, so the caller finds it at
// that index; without an end line everything is consumed.
std::size_t ReadHistoryText(TDatabase& db, std::span<const std::string_view> lines, TElementHistory& history) {
  history.clear();
  try {
    std::size_t taken = 0;
    // Kept outside the loop so that its storage is reused from line to line.
    std::string record;
    while (taken < lines.size()) {
      const std::string_view line = lines[taken];
      const auto holds = [&line](std::string_view part) { return line.find(part) != std::string_view::npos; };
      // The block's end lines all hold a '#'; record lines hold none.
      if (line.find('#') != std::string::npos &&
          (holds("End RepHist #") || holds("End Element #") || holds("Begin Element #")))
        break;
      // Lines that are no records count as consumed too, otherwise the caller's position would be
      // wrong.
      ++taken;
      if (holds("Rep=") && holds("Date=") && holds("Int=")) {
        THistoryRecord r;
        // A line that could not be read in full is left out rather than stored half-read.
        record.assign(line);
        if (TextToHistoryRecord(db, record, r)) history.push_back(r);
      }
    }
    return taken;
  } catch (const std::exception&) {
    ShowError("Error reading repetition history list");
    // Nothing is reported as consumed after a failure, though history may already hold records.
    return 0;
  }
}

void CheckElementHistoryNumbers(TDatabase& db, TElementHistory& history, std::int32_t expected,
                                std::int32_t newNumber) {
  // Equal numbers need no renumbering, and the records are then not compared with the expected
  // element at all.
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
      // Only the records in memory change; storing them is left to the caller.
      r.Element = std::uint32_t(newNumber);
    }
  } catch (const std::exception&) {
    ShowError("Error renumbering repetition history");
  }
}
