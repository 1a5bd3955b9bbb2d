// The element data window's predictions (the outcome of a grade or of a topic repetition, computed without
// committing anything), the difficulty message, the cell colours and the in-place edits.
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "collection/algorithm_checked_math.h"
#include "collection/algorithm_repetition.h"
#include "collection/algorithm_services.h"
#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/learning_statistics.h"
#include "collection/priority_queue.h"
#include "collection/workload.h"
#include "components/component_records.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "scheduling/element_data.h"

namespace {

// Follows the workload count in the next-repetition text, as in "(12 reps)".
const char* const kRepetitionsOnDay = "reps";

// Colours in the 0x00BBGGRR form.
constexpr std::int32_t kAqua = 0x00FFFF00;
constexpr std::int32_t kYellow = 0x0000FFFF;
constexpr std::int32_t kLime = 0x0000FF00;
constexpr std::int32_t kRed = 0x000000FF;

std::string Fixed3(double x) { return FormatFloat("0.000", x); }
// A shorter text comes back whole, since substr stops at the end of the string.
std::string Cut20(const std::string& s) { return s.substr(0, 20); }

std::string NextRepetitionText(TDatabase& db, std::int32_t day) {
  std::int32_t items = 0, others = 0;
  // A negative workload is shown as none, so a day for which GetDayWorkload gives -1 reads "(0
  // reps)".
  const std::int32_t work = std::max<std::int32_t>(GetDayWorkload(db, day, items, others), 0);
  return DayToDateText(day) + " (" + std::to_string(work) + " " + kRepetitionsOnDay + ")";
}

// A negative index stands for "no value" and becomes a dash; 10 becomes "10.0%".
std::string ForgettingIndexText(double fi) { return fi < 0 ? "-" : FormatFloat("0.0", fi) + "%"; }

// A negative old value means there is nothing to compare with, so the new one is left out as well.
// With 7 cases, 3.1 to 3.25 reads "3.100->3.250 (7)", while an old value of -1 reads "- (7)".
std::string FactorChange(double oldValue, double newValue, int cases) {
  const std::string change = oldValue < 0 ? "-" : Cut20(Fixed3(oldValue)) + "->" + Cut20(Fixed3(newValue));
  return change + " (" + std::to_string(cases) + ")";
}

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  // A text of blanks only must leave here: substr throws for a start at npos.
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// Fills the data from the element, puts the grade in and only then runs GetRepetitionData, which
// needs both. The result is what ItemRepetitionTexts turns into rows. A grade outside 0..5 or an
// element that is not an item throws before anything is fetched.
TRepetitionData PreviewItemRepetition(TDatabase& db, std::int32_t element, int grade) {
  if (grade < 0 || grade > 5) throw std::invalid_argument("Grade out of range");
  if (!db.IsItem(element)) throw std::invalid_argument("Not an item: #" + std::to_string(element));
  // The computation learns only on the algorithm's scratch model; the next preview or commit reloads it.
  TRepetitionData data;
  db.FetchOptimizationData(element, data);
  data.Grade = static_cast<std::int8_t>(grade);
  GetRepetitionData(data);
  return data;
}

std::string NextRepetitionDateText(TDatabase& db, std::int32_t day) {
  return FormatDateTime("ddddd", db.DayNumberToDate(day));
}

// Only formats: the numbers come from a finished preview, and the database is used just for the
// date and workload of the next day. With 4 new repetitions, 1 lapse and category 2, the
// "Repetitions" row reads "4:1 (cat. 2.0)".
std::map<std::string, std::string> ItemRepetitionTexts(TDatabase& db, const TRepetitionData& d,
                                                        const std::string& priorityText) {
  std::map<std::string, std::string> v;
  v["New interval"] =
      std::to_string(d.UsedInterval) + "->" + DaysToDurationText(checked::Field<std::uint16_t>(d.NewInterval));
  v["New Priority"] = priorityText;
  v["Repetitions"] = Cut20(std::to_string(d.NewRepetitions) + ":" + std::to_string(d.NewLapses) + " (cat. " +
                           FormatFloat("0.0", d.RepetitionsCategory) + ")");
  v["Next repetition"] = NextRepetitionText(db, d.NextRepetition);
  v["Optimum interval"] = DaysToDurationText(checked::Field<std::uint16_t>(d.OptimumInterval));
  v["Expected FI"] = ForgettingIndexText(d.ExpectedForgettingIndex);
  v["Estimated FI"] = ForgettingIndexText(d.GradeForgettingIndex);
  v["New A-Factor"] = Cut20(Fixed3(d.AFactor)) + "->" + Cut20(Fixed3(d.NewAFactor));
  // Before the first repetition there is no old U-Factor to show, so the row holds the new value
  // alone instead of an "old->new" pair.
  v["New U-Factor"] = (d.Repetitions > 0 ? Cut20(Fixed3(d.UFactor)) + "->" : std::string()) + Cut20(Fixed3(d.NewUFactor));
  // A negative normalized grade means none was computed; the range is then dropped with it.
  v["Normalized grade"] = d.NormalizedGrade < 0 ? "-"
                                                : FormatFloat("0.00", d.NormalizedGrade) + "  (" +
                                                      Fixed3(d.NormalizedGradeMin) + "-" +
                                                      Fixed3(d.NormalizedGradeMax) + ")";
  v["R-Factor change"] = FactorChange(d.RFactor, d.NewRFactor, d.Cases);
  v["O-Factor change"] = FactorChange(d.OFactor, d.NewOFactor, d.Cases);
  return v;
}

std::map<std::string, std::string> TopicRepetitionTexts(TDatabase& db, std::int32_t element,
                                                        const TElementInfo& info, int learningMode,
                                                        std::string& datePanel) {
  // The learning mode has its say here, in the choice of the interval; the later rows follow from
  // this one value.
  const std::uint16_t newInterval = TopicInterval(info, learningMode);
  const std::int32_t next = std::int32_t(db.Today()) + newInterval;
  // The limit is tested before any row or datePanel is set, so a failure leaves the caller's panel
  // text as it was. Today 65000 plus an interval of 600 gives 65600 and is refused.
  if (next > 65535) checked::RangeError();
  std::map<std::string, std::string> v;
  v["New interval"] = std::to_string(info.Interval) + "->" + DaysToDurationText(newInterval);
  // Only computed: a preview never moves the element in the priority queue.
  const double priority = ModifyPriority(element, info.Interval, newInterval, false, true);
  v["New Priority"] = FormatFloat("0.###", priority) + "% (" + std::to_string(PriorityToPosition(priority)) + ")";
  v["Repetitions"] = std::to_string(int(info.Repetitions) + 1);
  v["Next repetition"] = NextRepetitionText(db, next);
  datePanel = NextRepetitionDateText(db, next);
  // A topic repetition has no grade, so the rows that depend on one say so instead of staying
  // empty.
  for (const char* label : {"Optimum interval", "Expected FI", "Estimated FI", "Normalized grade", "R-Factor change",
                            "O-Factor change"})
    v[label] = "N/A";
  // The record keeps the A-Factor in thousandths: 1200 is 1.2. The adjustment works on this local
  // copy, and info stays as it was read.
  double aFactor = info.AFactor / 1000.0;
  AdjustTopicAFactor(aFactor, info.Interval, newInterval, false);
  v["New A-Factor"] = Fixed3(aFactor);
  // For a topic both factors show the same value, so this line has to follow the A-Factor row.
  v["New U-Factor"] = v["New A-Factor"];
  return v;
}

// ---- difficulty ----

std::string ElementDifficultyText(TDatabase& db, std::int32_t element) {
  TElementInfo r;
  db.ReadElementInfo(element, r);
  // The difficulty is computed for memorized elements only; any other status ends here with a
  // plain sentence, which ShowElementDifficulty displays like a result.
  if (r.Status != ElementStatus::Memorized) return "Element not memorized";
  TDifficultyTerms t{};
  const double overall = ComputeDifficulty(r, t);
  // The terms come as first grade, repetitions, lapses, interval, A-Factor.
  const auto percent = [](double x) { return FormatFloat("0.##%", x * 100); };
  return std::string("ELEMENT DIFFICULTY") + CRLF + CRLF + "Interval: " + percent(t[3]) + CRLF +
         "Lapses: " + percent(t[2]) + CRLF + "Repetitions: " + percent(t[1]) + CRLF + "A-Factor: " +
         percent(t[4]) + CRLF + "First grade: " + percent(t[0]) + CRLF + CRLF + "Weighted Overall: " +
         percent(overall);
}

// A failed read or computation ends in an error message here, so callers need not catch anything.
void ShowElementDifficulty(TDatabase& db, std::int32_t element) {
  try {
    ShowInformation(ElementDifficultyText(db, element));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error computing element difficulty", &e);
  }
}

// ---- colours ----

bool ElementDataCellColor(const std::string& label, const std::string& text, std::int32_t& color) {
  // The colour is written only through set, so color keeps its old value whenever the result is
  // false.
  bool found = false;
  const auto set = [&](std::int32_t c) {
    color = c;
    found = true;
  };
  if (label == "Last repetition" && !text.empty()) {
    if (text[0] == '-' || text[0] == '[') set(kAqua);
    // This test must come second: a text starting with "[d" also starts with "[", so it was set to
    // aqua just before and is now turned yellow.
    if (text.compare(0, 2, "[d") == 0) set(kYellow);
  } else if (label == "Type") {
    // The tests are not exclusive and the last match wins. "Dismissed Topic" is first set to
    // yellow and then to lime, so changing their order changes the colours.
    if (text.find("Dismissed") != std::string::npos) set(kYellow);
    if (text.find("Topic") != std::string::npos) set(kLime);
    if (text.find("Memorized Item") != std::string::npos) set(kAqua);
    if (text.find("Task") != std::string::npos) set(kRed);
  } else if (label == "Difficulty") {
    // The percentage is the part up to its sign; the ordinal after it is no part of the colour.
    const auto percent = text.find('%');
    if (percent != std::string::npos) set(PercentTextToColor(text.substr(0, percent + 1), 1));
  } else if (label == "Priority" || label == "New Priority") {
    const auto percent = text.find('%');
    double value = 0;
    int error = 0;
    // Only the number before the sign is parsed: "12.5% (34)" gives 12.5. Without a sign or a
    // readable number the cell gets no colour from here.
    if (percent != std::string::npos && TextToReal(text.substr(0, percent), value, error)) set(PriorityToColor(value));
  }
  return found;
}

// ---- edits ----

bool ApplyElementDataEdit(TDatabase& db, std::int32_t element, const std::string& label, const std::string& text) {
  // With no element or no open collection there is nothing to edit, and the refusal is silent.
  if (element == 0 || !db.IsOpen) return false;
  // Learning data are element records, which learn-only access writes too (as learning does); read-only
  // access writes nothing.
  if (CurrentAccessLevel() == alReadOnly) return false;
  bool changed = false;
  try {
    const TElementFileScope scope(db);
    TElementInfo r;
    db.ReadElementInfo(element, r);
    if (r.Status == ElementStatus::Deleted) return false;
    if (label == "A-Factor") {
      double value = 0;
      int error = 0;
      // Both limits are exclusive, so 1.05 itself is refused. A refused or unreadable value gives
      // no message: the record is not written and the result stays false.
      if (TextToReal(Trimmed(text), value, error) && value > 1.05 && value < 6.3) {
        // Takes the element's share out of the learning statistics while r still holds the old
        // A-Factor; the call with +1 puts it back under the new one. The assignment has to stay
        // between the two, or the totals drift from the records.
        UpdateLearningParameters(db, r, -1);
        // Stored in thousandths, so 2.5 becomes 2500.
        r.AFactor = checked::Field<std::uint16_t>(checked::Round(value * 1000));
        UpdateLearningParameters(db, r, +1);
        db.WriteElementInfo(element, r);
        changed = true;
      }
    } else if (label == "Forgetting index") {
      const std::string t = Trimmed(text);
      // Starts from the stored index, so a text that fits neither case keeps it: "default" gives
      // 0, " 12 " gives 12, and "25" leaves the old value and a result of false.
      std::int32_t value = r.ForgettingIndex;
      std::int32_t typed = 0;
      if (SameText(t, "DEFAULT"))
        value = 0;
      else if (ValInteger(t, typed) == 0 && typed >= 3 && typed <= 20)
        value = typed;
      UpdateLearningParameters(db, r, -1);
      // Must be compared before the assignment below overwrites the old index.
      changed = value != r.ForgettingIndex;
      r.ForgettingIndex = static_cast<std::uint8_t>(value);
      UpdateLearningParameters(db, r, +1);
      db.WriteElementInfo(element, r);
    } else if (label == "Type") {
      // The type change keeps the learning statistics in step itself.
      const std::string upper = UpperCaseAscii(text);
      const auto has = [&](const char* word) { return upper.find(word) != std::string::npos; };
      IElementDataNeighbours& n = ElementDataNeighbours();
      // The word may stand anywhere in the text and in any case, so "Memorized Item" works as well
      // as "item". A type the element already has is passed over.
      if (has("ITEM") && r.Type != ElementType::Item) {
        n.SetElementType(element, ElementType::Item);
      } else if (has("TOPIC") && r.Type != ElementType::Topic) {
        n.SetElementType(element, ElementType::Topic);
      } else if (has("TASK") && r.Type != ElementType::Task) {
        n.SetElementType(element, ElementType::Task);
        n.EditElementParameters(element);
      }
      // The neighbour makes the change, so r is out of date by now and must not be written back.
      // Reading the record again shows whether the type really changed.
      TElementInfo after;
      db.ReadElementInfo(element, after);
      changed = after.Type != r.Type;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot modify element parameters", &e);
  }
  return changed;
}
