/*
 * Turns per-day counters stored in binary files into plotted curves. A category index leads to a
 * list of table entries, and each entry yields a series that is either read straight from its file
 * or computed from several files through a reader callback. The derivations share small helpers
 * that treat a day beyond a series' end as 0, so files of unequal length can be combined. The
 * painted result then lives only in the graph object, which the drag handling crops or rescales in
 * place without reading the files again.
 */
#include "statistics/use_pages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "collection/algorithm_checked_math.h"
#include "collection/database.h"
#include "collection/use_statistics.h"
#include "foundation/record_file.h"
#include "foundation/text_helpers.h"
#include "platform/file_streams.h"

// A name's position is the category number that UsesOfCategory takes, so the two lists must keep
// the same order and length.
const std::vector<std::string>& UseCategoryNames() {
  static const std::vector<std::string> names{"Time and repetitions", "Outstanding", "Burden",
                                              "Elements", "Memorized", "Newly memorized",
                                              "FI, retention, topic load", "Overload", "Priorities missed"};
  return names;
}

const std::vector<TUseEntry>& UsesOfCategory(int category) {
  // The third value is the divisor applied when painting: a stored 12500 with divisor 1000 is
  // plotted as 12.5. Where a fourth value is given, the series is derived and the second value is
  // not used to find a file, which is why three entries can share "new".
  static const std::vector<std::vector<TUseEntry>> uses{
      {{"Use time", "time", 1},
       {"Recall time", "reptime", 100},
       {"Repetitions", "reps", 1, dsReps},
       {"Item repetitions", "itemreps", 1},
       {"Topic repetitions", "topicreps", 1}},
      {{"Outstanding", "outstanding", 1},
       {"Outstanding items", "itemoutstanding", 1},
       {"Outstanding topics", "otopic", 1, dsOutstandingTopics}},
      {{"Burden", "burden", 1000}, {"Item burden", "itemburden", 1000}, {"Topic burden", "topicburden", 1000}},
      {{"Elements", "total", 1}, {"Items", "itemtotal", 1}, {"Topics and tasks", "topic", 1, dsTopics}},
      {{"Memorized", "memorized", 1},
       {"Memorized items", "itemmemorized", 1},
       {"Memorized topics", "topicmemorized", 1, dsTopicsMemorized}},
      {{"Newly memorized", "new", 1, dsNewMemorized},
       {"New items", "new", 1, dsNewItems},
       {"New topics", "new", 1, dsNewTopics}},
      {{"Forgetting index", "fi", 1000}, {"Retention", "retention", 100}, {"Topic load", "topicload", 1, dsTopicLoad}},
      {{"Elements", "element overload", 1000, dsElementOverload},
       {"Items", "item overload", 1000, dsItemOverload},
       {"Topics", "topic overload", 1000, dsTopicOverload}},
      {{"Items", "itemprioritymissed", 100000}, {"Topics", "topicprioritymissed", 100000}}};
  static const std::vector<TUseEntry> none;
  return category >= 0 && category < int(uses.size()) ? uses[std::size_t(category)] : none;
}

TDaySeries ReadDaySeries(const TDatabase& db, const std::string& name) {
  TDaySeries series;
  const std::string path = UseStatisticPath(db, name);
  // The days its data holds from the start: a file that states far more than it stores costs only what
  // it stores.
  const std::int64_t days = RecordsByContent(path, 4);
  if (days <= 0) return series;
  TInputFile in(path, std::ios::binary);
  if (!in) return series;
  std::vector<char> bytes(std::size_t(days) * 4);
  in.read(bytes.data(), std::streamsize(bytes.size()));
  // A read that comes up short keeps just the bytes received, and the division below drops an
  // incomplete last record: 10 bytes give 2 days.
  bytes.resize(std::size_t(in.gcount()));
  series.resize(bytes.size() / 4);
  for (std::size_t i = 0; i < series.size(); ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
    // Assembles the value lowest byte first, whatever the byte order of the machine: 2C 01 00 00
    // gives 300. The unsigned bytes keep a high bit from spreading into the upper ones.
    series[i] = std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                             std::uint32_t(p[3]) << 24);
  }
  return series;
}

namespace {

// Days count from 1 while the vector counts from 0; day 0 and days past the end read as 0.
std::int32_t At(const TDaySeries& s, std::size_t d) { return d >= 1 && d <= s.size() ? s[d - 1] : 0; }

// The share done in thousandths of a percent, capped at 100 %: 30 done of 40 due gives 75000, and
// 50 of 40 gives 100000. A zero on either side returns early, which also keeps the division from
// meeting a zero due count.
std::int32_t Overload(double done, double due) {
  if (done == 0 || due == 0) return 0;
  // More done than due against a negative due count gives a share far below -100 %: a range error, as
  // any value that does not fit the day file's 32 bits.
  return checked::Field<std::int32_t>(checked::Round(100000 * std::min(1.0, done / due)));
}

// Day 1 is 0; later days the growth of the source over the day before (0 after an empty day).
TDaySeries Growth(const TDaySeries& s) {
  // The values 10, 15, 12, 0, 8 become 0, 5, 0, 0, 0: a fall counts as no growth, and the 8 is
  // dropped because the day before it was 0.
  TDaySeries out(s.size(), 0);
  for (std::size_t d = 2; d <= s.size(); ++d) {
    const std::int64_t before = s[d - 2], now = s[d - 1];
    out[d - 1] = before == 0 ? 0 : checked::Field<std::int32_t>(std::max<std::int64_t>(0, now - before));
  }
  return out;
}

}  // namespace

namespace {

// Day d of the result for days 1 to the count of the first series.
template <typename F>
TDaySeries EachDay(const TDaySeries& first, F value) {
  TDaySeries out(first.size(), 0);
  for (std::size_t d = 1; d <= first.size(); ++d) out[d - 1] = value(d);
  return out;
}

// Callers pass 32-bit values, so the 64-bit subtraction cannot overflow before the result is
// checked against 32 bits.
std::int32_t NotNegative(std::int64_t a, std::int64_t b) {
  return checked::Field<std::int32_t>(std::max<std::int64_t>(0, a - b));
}

// Memorized less memorized items; a negative difference is kept (the graph draws it as 0, the growth of
// new topics reads it).
TDaySeries MemorizedTopics(const TDayReader& read) {
  const TDaySeries all = read("memorized"), items = read("itemmemorized");
  return EachDay(all, [&](std::size_t d) {
    return checked::Field<std::int32_t>(std::int64_t(At(all, d)) - At(items, d));
  });
}

}  // namespace

TDaySeries ShowRepetitions(const TDayReader& read) {
  // Over the longer of the two: "itemreps" stores no day without graded repetitions, so a day of topic
  // repetitions alone (or of new material) would otherwise fall off the end.
  const TDaySeries items = read("itemreps"), topics = read("topicreps");
  // The first argument sets only the number of days; the shorter series adds 0 for the days it
  // lacks.
  return EachDay(items.size() >= topics.size() ? items : topics, [&](std::size_t d) {
    return checked::Field<std::int32_t>(std::int64_t(At(items, d)) + At(topics, d));
  });
}

TDaySeries ShowOutstandingTopics(const TDayReader& read) {
  const TDaySeries all = read("outstanding"), items = read("itemoutstanding");
  return EachDay(all, [&](std::size_t d) { return NotNegative(At(all, d), At(items, d)); });
}

TDaySeries ShowTopicTotal(const TDayReader& read) {
  const TDaySeries all = read("total"), items = read("itemtotal");
  return EachDay(all, [&](std::size_t d) { return NotNegative(At(all, d), At(items, d)); });
}

TDaySeries ShowTopicMemorized(const TDayReader& read) { return MemorizedTopics(read); }
TDaySeries ShowNewlyMemorized(const TDayReader& read) { return Growth(read("memorized")); }
TDaySeries ShowNewItems(const TDayReader& read) { return Growth(read("itemmemorized")); }
TDaySeries ShowNewTopics(const TDayReader& read) { return Growth(MemorizedTopics(read)); }

TDaySeries ShowTopicLoad(const TDayReader& read) {
  const TDaySeries all = read("outstanding"), items = read("itemoutstanding");
  return EachDay(all, [&](std::size_t d) {
    const double o = At(all, d), i = At(items, d);
    // A whole percentage: 200 outstanding with 150 items gives 25. Requiring more outstanding than
    // items avoids a division by zero and a negative load.
    return o > 0 && o > i ? std::int32_t(std::nearbyint(100 * (o - i) / o)) : 0;
  });
}

TDaySeries ComputeItemOverload(const TDayReader& read) {
  const TDaySeries reps = read("itemreps"), due = read("itemoutstanding");
  return EachDay(reps, [&](std::size_t d) { return d == 1 ? 0 : Overload(At(reps, d), At(due, d)); });
}

TDaySeries ComputeTopicOverload(const TDayReader& read) {
  const TDaySeries reps = read("topicreps"), all = read("outstanding"), items = read("itemoutstanding");
  return EachDay(reps, [&](std::size_t d) {
    // The due count is left unclamped here, unlike in ShowOutstandingTopics, so more items than
    // elements outstanding makes the share negative: 5 done against -2 due gives -250000.
    return d == 1 ? 0 : Overload(At(reps, d), double(At(all, d)) - At(items, d));
  });
}

TDaySeries ComputeElementOverload(const TDayReader& read) {
  const TDaySeries all = read("outstanding"), items = read("itemreps"), topics = read("topicreps");
  return EachDay(all, [&](std::size_t d) {
    return d == 1 ? 0 : Overload(double(At(items, d)) + At(topics, d), At(all, d));
  });
}

TDaySeries DeriveUseSeries(TDerivedSeries kind, const TDayReader& read) {
  switch (kind) {
    case dsReps: return ShowRepetitions(read);
    case dsOutstandingTopics: return ShowOutstandingTopics(read);
    case dsTopics: return ShowTopicTotal(read);
    case dsTopicsMemorized: return ShowTopicMemorized(read);
    case dsNewMemorized: return ShowNewlyMemorized(read);
    case dsNewItems: return ShowNewItems(read);
    case dsNewTopics: return ShowNewTopics(read);
    case dsTopicLoad: return ShowTopicLoad(read);
    case dsItemOverload: return ComputeItemOverload(read);
    case dsTopicOverload: return ComputeTopicOverload(read);
    case dsElementOverload: return ComputeElementOverload(read);
    case dsNone: break;
  }
  return {};
}

TDaySeries UseSeries(const TDatabase& db, const TUseEntry& use) {
  if (use.Derived == dsNone) return ReadDaySeries(db, use.Name);
  // The derivation asks for its source files by name through this reader; the capture by reference
  // suffices because the reader is used only during the call.
  return DeriveUseSeries(use.Derived, [&](const std::string& name) { return ReadDaySeries(db, name); });
}

void PaintUseStatistics(TGraph& g, const TDaySeries& series, const std::string& name, int divisor, std::int32_t today) {
  g.Clear();
  g.SetXTitle("Day");
  g.SetYTitle(CapitalizeText(name));
  g.DateAxis = 1;
  const int count = int(std::min<std::size_t>(series.size(), 100000));
  // Between 10 and 1825 points: a shorter series is padded to 10, a longer one keeps its latest
  // days.
  const int n = count >= 1826 ? 1825 : count >= 10 ? count : 10;
  for (int k = 1; k <= n; ++k) {
    // The window ends at today, not at the last stored day. With today 100 and 10 points, x runs
    // from 91 to 100; days before day 1 or past the stored data are plotted as 0.
    const std::int32_t x = today - n + k;
    double y = 0;
    if (x > 0) y = std::max(0.0, double(At(series, std::size_t(x))) / divisor);
    g.X[std::size_t(k)] = x;
    g.Y[std::size_t(k)] = y;
    g.Weight[std::size_t(k)] = y != 0 ? 2 : 1;
  }
  g.PointCount = std::uint16_t(n);
  g.YMax = g.LargestY();
  ComputeCalibration(g.YMax, g.YDivisions);
  g.YMin = 0;
  g.XDecimals = 0;
  g.YDecimals = name.find("prioritymissed") != std::string::npos ? 3 : 0;
  g.ConnectPoints = true;
  int f = 1;
  while (f < n && g.Y[std::size_t(f)] == 0) ++f;
  // Keeps at least 11 points when there are more than 10: with 30 empty days f stops at 20,
  // leaving points 20 to 30. The dropped points are all 0, so the top computed above still holds.
  f = std::max(1, std::min(f, n - 10));
  if (f > 1)
    for (auto* s : {&g.X, &g.Y, &g.Weight}) std::copy(s->begin() + f, s->begin() + n + 1, s->begin() + 1);
  g.PointCount = std::uint16_t(n - f + 1);
  // Matches the x of the first point kept: 30 points cut at f = 20 leave 11, so the axis starts at
  // today - 10.
  g.XMin = today - g.PointCount + 1;
  g.XMax = today;
  g.XDivisions = 0;
}

bool ApplyUseGesture(TGraph& g, int downX, int downY, int x, int y) {
  int index = 0, pixelY = 0;
  double xValue = 0, value = 0, data = 0;
  if (!g.PointAt(downX, downY, index, pixelY, xValue, value, data)) return false;
  // Positive dx means the pointer moved to a smaller x, positive dy to a smaller y.
  int dx = downX - x, dy = downY - y;
  // Zero distances are replaced so that one of the branches always fits. A press and release on
  // the same spot becomes dx 1, dy -1 and takes the first branch, cropping from the pressed point
  // to the last.
  if (dx == 0) dx = 1;
  if (dy == 0) dy = -1;
  // Ties between the two directions count as horizontal. A drag from (300, 200) to (200, 180) has
  // dx 100 and dy 20 and crops; one to (300, 150) has dx 1 and dy 50 and sets the top to the
  // pressed value.
  if (dx > 0 && dx >= std::abs(dy))
    CropGraph(g, index, g.PointCount);
  else if (dx < 0 && std::abs(dx) >= std::abs(dy))
    CropGraph(g, 1, index);
  else if (dy > 0 && std::abs(dx) < dy)
    SetVerticalRange(g, value, g.YMin);
  else
    SetVerticalRange(g, 1.1 * g.YMax, g.YMin);
  return true;
}
