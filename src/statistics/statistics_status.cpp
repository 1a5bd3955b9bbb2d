// The statistics window's status bar counters, time rows, cell colours and in-place edits.
#include <algorithm>
#include <cmath>
#include <exception>

#include "collection/algorithm_checked_math.h"
#include "collection/database.h"
#include "components/component_records.h"
#include "foundation/access_level.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/queue.h"
#include "statistics/statistics_rows.h"

namespace {

// Colours in the 0x00BBGGRR form.
constexpr std::int32_t kNavy = 0x00800000;
// The remaining colours follow the same byte order, so blue sits in the high byte and yellow, red
// plus green, is 0x00FFFF.
constexpr std::int32_t kBlue = 0x00FF0000;
constexpr std::int32_t kAqua = 0x00FFFF00;
constexpr std::int32_t kLime = 0x0000FF00;
constexpr std::int32_t kYellow = 0x0000FFFF;
constexpr std::int32_t kWhite = 0x00FFFFFF;
constexpr std::int32_t kBlack = 0x00000000;

// A session longer than this is taken for a clock that was set wrong.
constexpr double kLongestSession = 2.5;

}  // namespace

// Each counter is a stored total plus the matching entry of LastRepetitionFigures.Counts. A
// missing pending or drill queue counts as empty. The first text reads memorized/total, so 120
// memorized and 30 pending give "120/150".
TStatusBarTexts StatusBarTexts(TDatabase& db) {
  using namespace StatisticsPreview;
  TStatusBarTexts t;
  const auto& c = db.LastRepetitionFigures.Counts;
  const std::int64_t memorized = std::int64_t(db.Header.Memorized) + c[Memorized];
  const std::int64_t pending = std::int64_t(db.PendingQueue ? db.PendingQueue->Count() : 0) + c[Pending];
  t.Memorized = std::to_string(memorized) + "/" + std::to_string(memorized + pending);
  const std::int64_t current =
      std::int64_t(db.GetOutstandingCount(true)) + (db.DrillQueue ? db.DrillQueue->Count() : 0) + c[Drill];
  // DayMaxOutstanding is the day's highest count and only rises here. It is stored without
  // c[DayOutstanding], which is added again for display: with 50 stored, an entry of 2 and 57
  // current, 57 exceeds 52, 55 is stored and 57 is shown.
  if (current > std::int64_t(db.DayMaxOutstanding) + c[DayOutstanding])
    db.DayMaxOutstanding = checked::Field<std::int32_t>(current - c[DayOutstanding]);
  const std::int64_t shown = std::int64_t(db.DayMaxOutstanding) + c[DayOutstanding];
  t.Outstanding = shown == 0 ? std::string("0") : "(" + OutstandingCountText(db) + ")/" + std::to_string(shown);
  return t;
}

// An alarm of 0 means none is set and gives "-", the value StatisticsCellStyle and the Alarm row
// test for. Otherwise the time left comes first, then the alarm time in brackets.
std::string AlarmRowText(TDateTime alarm, TDateTime now) {
  if (alarm == 0) return "-";
  return FormatDateTime("hh:nn:ss", alarm - now) + " (" + FormatDateTime("hh:nn:ss", alarm) + ")";
}

std::string TimeRowText(TDatabase& db, TDateTime now) {
  // A clock set back would make the session length negative, so the session starts again from now.
  if (now < db.SessionStart) {
    db.SessionStart = now;
    ShowInformation("Warning! Date has been changed back!");
  }
  // TDateTime counts days, so the limit of 2.5 is 60 hours. The length is kept in elapsed because
  // SessionStart is reset before the message, which also stops the next call from warning again.
  if (now - db.SessionStart > kLongestSession) {
    const double elapsed = now - db.SessionStart;
    db.SessionStart = now;
    ShowInformation(std::string("Warning! Check your date setting!") + "\r\n" +
                    "This session is reported as lasting " + RepetitionTimeText(elapsed));
  }
  return RepetitionTimeText(db.DayRepTime) + " (" + RepetitionTimeText(now - db.SessionStart + db.DayTime) + ")";
}

// Rows without a colour of their own return nullopt. Alarm and Subset are coloured only while they
// hold something other than "-".
std::optional<TStatisticsCellStyle> StatisticsCellStyle(const std::string& name, const std::string& value) {
  if (name == "Outstanding") return TStatisticsCellStyle{kNavy, kWhite, true};
  if (name == "Pending") return TStatisticsCellStyle{kAqua, kBlack, false};
  if (name == "Memorized items") return TStatisticsCellStyle{kBlue, kWhite, true};
  if (name == "Memorized topics") return TStatisticsCellStyle{kLime, kBlack, false};
  if (name == "Alarm" && value != "-") return TStatisticsCellStyle{kYellow, kBlack, false};
  if (name == "Subset" && value != "-") return TStatisticsCellStyle{kNavy, kWhite, true};
  if (name == "Measured FI" || name == "Burden" || name == "Memorized")
    return TStatisticsCellStyle{clWindow, clWindowText, false};
  return std::nullopt;
}

// The cell is both input and output. Commas and outer spaces are dropped, so " 1,250 " is read as
// 1250; text that is no finite number keeps the old value. Either way the result is clamped and
// written back with three decimals.
double EditRowValue(std::string& cell, double value, double max, double min) {
  std::string text = cell;
  text.erase(std::remove(text.begin(), text.end(), ','), text.end());
  const auto first = text.find_first_not_of(' ');
  text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
  double typed = 0;
  if (ValReal(text, typed) == 0 && std::isfinite(typed)) value = typed;
  value = std::clamp(value, min, max);
  cell = FormatFloat("0.000", value);
  return value;
}

TStatisticsEditResult ApplyStatisticsEdit(TDatabase& db, const std::string& name, std::string& cell) {
  IStatsWindowNeighbours& n = StatsWindowNeighbours();
  if (name == "Alarm") {
    const TDateTime now = Now();
    const TDateTime alarm = n.AlarmTime();
    // Days become minutes, so an alarm half a day ahead is offered as 720. The limit of 1440 is
    // one day, and 0 cancels the alarm.
    const double minutes = EditRowValue(cell, alarm == 0 ? 0 : (alarm - now) * 24 * 60, 1440, 0);
    if (minutes == 0)
      n.CancelAlarm();
    else
      n.SetAlarm(minutes);
    return TStatisticsEditResult::AlarmChanged;
  }
  const bool header = name == "Measured FI" || name == "Average FI" || name == "Total time" || name == "Rep count";
  if (!header) {
    ShowInformation(name + " entry cannot be modified");
    return TStatisticsEditResult::NotEditable;
  }
  // The header is written at every level but read-only, where the figures stay as they are.
  if (!db.IsOpen || CurrentAccessLevel() == alReadOnly) return TStatisticsEditResult::NotAllowed;
  DataRecord& h = db.Header;
  if (name == "Measured FI") {
    h.MeasuredFI = checked::Real48Value(EditRowValue(cell, h.MeasuredFI, 100, 0));
  } else if (name == "Average FI") {
    // The range 3 to 20 is applied before rounding, so the result fits the byte.
    h.DefaultForgettingIndex =
        static_cast<std::uint8_t>(checked::Round(EditRowValue(cell, h.DefaultForgettingIndex, 20, 3)));
  } else if (name == "Total time") {
    h.TotalTime = EditRowValue(cell, h.TotalTime, 365, 0);
  } else {
    h.TotalRepetitions = static_cast<std::int32_t>(checked::Round(EditRowValue(cell, h.TotalRepetitions, 10000000, 0)));
  }
  return TStatisticsEditResult::Stored;
}
