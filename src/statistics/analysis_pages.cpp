/*
 * Turns collection statistics and the memory model into graphs, grid texts and surfaces that are
 * ready to draw. A two-dimensional filler calls Begin, which resets the graph, then writes points
 * from index 1, adds fitted curves and ranges, and picks through Switches what is drawn. The
 * record keeps R- and O-Factors as integers scaled by 1000 and D-Factors scaled by 10000, so they
 * are divided on the way out. Grid texts go both ways: MatrixTexts formats a record, and
 * CommitMatrixTexts parses an edited grid back into it.
 */
#include "statistics/analysis_pages.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "collection/algorithm_grade_curves.h"
#include "collection/algorithm_of_matrix.h"
#include "collection/algorithm_optimization_record.h"
#include "collection/priority_queue.h"
#include "collection/records.h"
#include "foundation/formats.h"
#include "foundation/numeric.h"

namespace {

constexpr int kTopicsKind = 2;

std::string F(const char* pattern, double v) { return FormatFloat(pattern, v); }

// Settings every filler starts from: a numeric axis, no note, no marker.
void Begin(TGraph& g, const char* xTitle, const std::string& yTitle, int points) {
  // Must come first: Clear resets titles, ranges and switches and keeps only the plot rectangle.
  g.Clear();
  g.SetXTitle(xTitle);
  g.SetYTitle(yTitle);
  g.PointCount = std::uint16_t(points);
  // One wanted label per point makes ComputeXLabelStep return step 1 on a numeric axis: for 20
  // points, (20 + 19) / 20 = 1.
  g.XDivisions = std::uint16_t(points);
}

void Switches(TGraph& g, bool approximation, bool curve, bool connect) {
  g.ShowApproximation = approximation;
  g.ShowCurve = curve;
  g.ConnectPoints = connect;
}

// Keeps a fitted curve inside the plot. PointCount, YMin and YMax must already be final, and YMin
// must not exceed YMax, as std::clamp requires.
void Clamp(TGraph& g, TGraph::TSeries& s) {
  for (int k = 1; k <= g.PointCount; ++k) s[std::size_t(k)] = std::clamp(s[std::size_t(k)], g.YMin, g.YMax);
}

// Counts of a distribution: Y, weight 4, the range 0..calibrated largest count (at least 1).
template <typename F>
void FillCounts(TGraph& g, F count) {
  // Starting at 1 keeps a usable vertical range when all classes are empty.
  double top = 1;
  for (int k = 1; k <= g.PointCount; ++k) {
    g.Y[std::size_t(k)] = count(k);
    g.Weight[std::size_t(k)] = 4;
    top = std::max(top, g.Y[std::size_t(k)]);
  }
  g.YMin = 0;
  g.YMax = top;
  ComputeCalibration(g.YMax, g.YDivisions);
  Switches(g, false, false, true);
}

// Any view value other than the two single-kind ones gives the sum, not just evAllElements.
double ByView(int view, double items, double topics) {
  return view == evItemsOnly ? items : view == evTopicsOnly ? topics : items + topics;
}

// Scratch vectors shared by all calls, with n from 0 to 2. Old contents stay until overwritten, so
// a user has to fill the elements it passes on.
TRealVector& Vector(int n) {
  static TRealVector v[3];
  return v[n];
}

}  // namespace

// ---- distributions ----

void ShowIntervalDistribution(TGraph& g, const DataRecord& h, int view) {
  Begin(g, "Interval", "No of elements", 13);
  g.XMin = 1, g.XMax = 4096;
  // Class k stands at 2^(k-1) days, so class 13 lands on 4096, the end of the axis.
  for (int k = 1; k <= 13; ++k) g.X[std::size_t(k)] = SafePower(2, k - 1);
  FillCounts(g, [&](int k) {
    const double v = ByView(view, h.ItemIntervalDistribution[std::size_t(k - 1)], h.TopicIntervalDistribution[std::size_t(k - 1)]);
    // The cap also covers the sum of both kinds, which can exceed what one 16-bit counter holds.
    return std::min(v, 65535.0);
  });
}

void ShowAFactorDistribution(TGraph& g, const DataRecord& h, int view) {
  Begin(g, "A-Factor", "No of elements", 20);
  g.XMin = 1, g.XMax = 20;
  // The A-Factor of a class depends on the element kind, so the view of all elements labels the
  // classes by number instead.
  for (int k = 1; k <= 20; ++k)
    g.X[std::size_t(k)] = view == evItemsOnly    ? AFactorValue(k, kItemsKind)
                          : view == evTopicsOnly ? AFactorValue(k, kTopicsKind)
                                                 : k;
  g.XDecimals = view == evItemsOnly ? 1 : view == evTopicsOnly ? 3 : 0;
  FillCounts(g, [&](int k) {
    return ByView(view, h.ItemAFactorDistribution[std::size_t(k - 1)], h.TopicAFactorDistribution[std::size_t(k - 1)]);
  });
}

void ShowRepetitionDistribution(TGraph& g, const DataRecord& h, int view) {
  Begin(g, "Repetitions", "No of elements", 20);
  g.XMin = 1, g.XMax = 20;
  for (int k = 1; k <= 20; ++k) g.X[std::size_t(k)] = k;
  FillCounts(g, [&](int k) {
    return ByView(view, h.ItemRepetitionDistribution[std::size_t(k - 1)], h.TopicRepetitionDistribution[std::size_t(k - 1)]);
  });
}

void ShowLapseDistribution(TGraph& g, const DataRecord& h, int view) {
  Begin(g, "Memory lapses", "No of elements", 15);
  g.XMin = 1, g.XMax = 15;
  // Topics have no lapses: all of them count in the first class.
  double topics = 0;
  for (int k = 0; k < 15; ++k) topics += h.TopicRepetitionDistribution[std::size_t(k)];
  for (int k = 1; k <= 15; ++k) g.X[std::size_t(k)] = k - 1;
  FillCounts(g, [&](int k) {
    double v = view == evTopicsOnly ? 0 : h.LapsesDistribution[std::size_t(k - 1)];
    // Class 1 stands for zero lapses (X is k - 1). In the topic view it is the only class that can
    // be non-zero.
    if (k == 1 && view != evItemsOnly) v += topics;
    return v;
  });
}

// ---- forgetting curve ----

void ShowForgettingCurve(TGraph& g, const TOptimizationRecord& r, int row, int c) {
  Begin(g, c == 1 ? "Time [days]" : "Time [U-Factor]", "Retention [%]", 21);
  // Point 1 is an anchor, not a measurement: full retention at the start of the axis, with weight
  // 0 so that Deviation ignores it.
  g.X[1] = c == 1 ? 0 : 1;
  g.Y[1] = 100;
  g.Weight[1] = 0;
  for (int k = 2; k <= 21; ++k) {
    // Points 2..21 carry the U-Factor categories 1..20, shifted by the anchor point.
    const int u = k - 1;
    const double reps = r.RepCounter(row, c, u);
    g.X[std::size_t(k)] = UFactorCategoryValue(row, c, u);
    g.Weight[std::size_t(k)] = reps;
    // A category without repetitions is put at 0 with weight 0, which also avoids dividing by
    // zero.
    g.Y[std::size_t(k)] = reps != 0 ? 100 * r.RecallCounter(row, c, u) / reps : 0;
  }
  double d = 0;
  ForgettingCurveDecay(r, row, c, d);
  for (int k = 1; k <= 21; ++k) {
    g.Approximation[std::size_t(k)] = 100 * std::exp(-d * g.X[std::size_t(k)]);
    // A level line at 90% retention; it meets the fitted curve at the marker.
    g.Curve[std::size_t(k)] = 90;
  }
  // Solves exp(-d * x) = 0.9 for x. With d = 0.01 the marker stands at about 10.5; a zero decay
  // has no solution and gives 0, which means no marker.
  g.Marker = d != 0 ? -std::log(0.9) / d : 0;
  g.SetNote("R-Factor=" + F("0.000", r.RFactor(row, c) / 1000.0) + "   O-Factor=" + F("0.000", r.OF(row, c) / 1000.0) +
            "   Cases=" + std::to_string(r.Cases(row, c)));
  g.XMin = g.X[1];
  g.XMax = g.X[21];
  g.YMin = 0, g.YMax = 100, g.YDivisions = 11;
  g.XDecimals = c == 1 ? 0 : 1;
  Switches(g, true, true, false);
}

// ---- fitted graphs ----

void ShowPriorityFIGraph(TGraph& g, const DataRecord& h) {
  Begin(g, "Priority", "Measured FI", 20);
  // Stands in for priority classes without cases, limited to 3..50 so that an extreme overall
  // value does not stretch the graph.
  const double fallback = std::clamp(h.MeasuredFI, 3.0, 50.0);
  g.YMax = 15;
  TRealVector &x = Vector(0), &y = Vector(1), &w = Vector(2);
  double sumW = 0, sumYW = 0;
  for (int k = 1; k <= 20; ++k) {
    const TPriorityFI& p = h.PriorityFI[std::size_t(k - 1)];
    x[k] = g.X[std::size_t(k)] = PriorityCategoryPercent(std::uint8_t(k));
    w[k] = g.Weight[std::size_t(k)] = p.Count;
    // The fallback value is drawn but has weight 0, so it adds nothing to the weighted average
    // below.
    y[k] = g.Y[std::size_t(k)] = p.Count != 0 ? p.Sum / p.Count : fallback;
    g.YMax = std::max(g.YMax, y[k]);
    sumW += w[k];
    sumYW += y[k] * w[k];
  }
  double a = 0, b = 0;
  ExponentialRegression(x, y, w, 20, a, b);
  // Without any cases the divisor becomes 1 and the average 0 instead of 0 / 0.
  const double average = sumYW / (sumW != 0 ? sumW : 1);
  g.SetNote("Avg=" + F("0.##", average) + ", Cases=" + F("0", std::nearbyint(sumW)) + ",    A=" + F("0.###", a) +
            " B=" + F("0.###", b) + ",    FI=Exp(A*Priority+B)");
  // The range is set before the curve is clamped to it. YMax was already raised above 15 where a
  // class needed it.
  g.XMin = 1, g.XMax = 20, g.YMin = 0, g.YDivisions = 10;
  g.XDecimals = 2;
  for (int k = 1; k <= 20; ++k) g.Approximation[std::size_t(k)] = ClampedExp(a * g.X[std::size_t(k)] + b);
  Clamp(g, g.Approximation);
  Switches(g, true, false, true);
}

void ShowFirstIntervalGraph(TGraph& g, const TOptimizationRecord& r) {
  Begin(g, "Lapses", "Interval", 20);
  for (int k = 1; k <= 20; ++k) {
    g.X[std::size_t(k)] = k - 1;
    // Column 1 of the R-Factor matrix holds first intervals in days, and row k stands for k - 1
    // lapses.
    g.Y[std::size_t(k)] = r.RFactor(k, 1) / 1000.0;
    // The added 1 lets a row without cases still count in the weighted deviation.
    g.Weight[std::size_t(k)] = r.Cases(k, 1) + 1.0;
  }
  double s = 0, i = 0;
  ApproximateFirstInterval(r, s, i);
  g.XMin = 0, g.XMax = 19, g.YMin = 0, g.YMax = 20, g.YDivisions = 11;
  for (int k = 1; k <= 20; ++k) g.Approximation[std::size_t(k)] = ClampedExp(s * g.X[std::size_t(k)] + i);
  Clamp(g, g.Approximation);
  Switches(g, true, false, true);
}

void ShowDFactorGraph(TGraph& g, const TOptimizationRecord& r) {
  Begin(g, "A-Factor", "D-Factor", 20);
  // Point 1 is fixed rather than read from the record, so the loop starts at row 2.
  g.X[1] = 1.2, g.Y[1] = 1, g.Weight[1] = 1;
  for (int k = 2; k <= 20; ++k) {
    g.X[std::size_t(k)] = AFactorValue(k, kItemsKind);
    g.Y[std::size_t(k)] = r.DFactor(k) / 10000.0;
    g.Weight[std::size_t(k)] = r.CaseSum(k);
  }
  double slope = 0, intercept = 0;
  ComputeOFMatrixParameters(r, slope, intercept);
  for (int k = 1; k <= 20; ++k) g.Approximation[std::size_t(k)] = DFactorOfAFactor(g.X[std::size_t(k)], slope, intercept);
  // 16 grid lines over 0..3 make steps of 0.2.
  g.XMin = 1.2, g.XMax = 6.9, g.YMin = 0, g.YMax = 3, g.YDivisions = 16;
  g.XDecimals = 1, g.YDecimals = 1;
  Switches(g, true, false, true);
}

void ShowFirstGradeGraph(TGraph& g, const TOptimizationRecord& r) {
  Begin(g, "A-Factor", "Grade", 20);
  for (int k = 1; k <= 20; ++k) {
    g.X[std::size_t(k)] = AFactorValue(k, kItemsKind);
    g.Y[std::size_t(k)] = r.FirstGrade(k);
    g.Weight[std::size_t(k)] = r.FirstGradeCount(k);
  }
  double slope = 0, intercept = 0;
  // The fit takes no record, so the curve does not follow r when r differs from the committed
  // model.
  FitFirstGradeCurve(slope, intercept);
  // The intercept goes before the slope here, the reverse of the order in the fit call.
  for (int k = 1; k <= 20; ++k) g.Approximation[std::size_t(k)] = FirstGradeFromAFactor(intercept, slope, g.X[std::size_t(k)]);
  g.XMin = 1.2, g.XMax = 6.9, g.YMin = 0, g.YMax = 5, g.YDivisions = 11;
  g.XDecimals = 1, g.YDecimals = 1;
  Switches(g, true, false, true);
}

void ShowGradeGraph(TGraph& g, const TOptimizationRecord& r) {
  Begin(g, "Expected forgetting index", "Grade", 18);
  for (int k = 1; k <= 18; ++k) {
    // Class k stands for a forgetting index of k + 2, so 18 classes cover 3..20.
    g.X[std::size_t(k)] = k + 2;
    g.Y[std::size_t(k)] = r.GradeVsFIMean(k);
    g.Weight[std::size_t(k)] = r.GradeVsFICount(k);
  }
  double a = 0, b = 0;
  FitGradeVsForgettingIndexCurve(a, b);
  g.SetNote("A=" + F("0.###", a) + "   B=" + F("0.###", b) + "      Grade=Exp(A*FI+B)");
  g.XMin = 3, g.XMax = 20, g.YMin = 0, g.YMax = 5, g.YDivisions = 11;
  g.YDecimals = 1;
  for (int k = 1; k <= 18; ++k) g.Approximation[std::size_t(k)] = ClampedExp(a * g.X[std::size_t(k)] + b);
  Clamp(g, g.Approximation);
  Switches(g, true, false, true);
}

void ShowRFApproximation(TGraph& g, const TOptimizationRecord& r, int a) {
  const double af = AFactorValue(a, kItemsKind);
  Begin(g, "Repetition", "RFs for AF=" + F("0.0", af), 19);
  g.XMin = 2, g.XMax = 20, g.YMin = 1.2, g.YMax = 5.1, g.YDivisions = 14;
  if (af > 5.1) {
    g.YMax = af;
    // Keeps the grid step at 0.3 when the top grows: an A-Factor of 6.9 gives 5.7 / 0.3 + 1 = 20
    // lines, as 5.1 gives the default 14.
    g.YDivisions = std::uint16_t(std::nearbyint((af - 1.2) / 0.3) + 1);
  }
  g.YDecimals = 2;
  for (int k = 1; k <= 19; ++k) {
    // Point k shows repetition k + 1, because column 1 holds first intervals and not factors.
    g.X[std::size_t(k)] = k + 1;
    g.Y[std::size_t(k)] = r.RFactor(a, k + 1) / 1000.0;
    g.Weight[std::size_t(k)] = r.Cases(a, k + 1) + 1.0;
  }
  double d = 0;
  // The D-Factor is refreshed on a copy: the page changes nothing of the model. Both curves are drawn
  // from the refreshed copy.
  TOptimizationRecord copy = r;
  // The logarithm of af - 1.2 has no finite value at an A-Factor of 1.2, so row 1 gets a level
  // line.
  if (a == 1) {
    for (int k = 1; k <= 19; ++k) g.Approximation[std::size_t(k)] = 1.2;
  } else {
    ComputeDFactor(copy, a);
    d = copy.DFactor(a) / 10000.0;
    // The power curve 1.2 + (af - 1.2) * k^-d, computed through logarithms. It starts at af for k
    // = 1; with af = 3.2 and d = 0.5, k = 4 gives 1.2 + 2 * 0.5 = 2.2.
    for (int k = 1; k <= 19; ++k)
      g.Approximation[std::size_t(k)] = 1.2 + ClampedExp(std::log(af - 1.2) - d * std::log(double(k)));
    Clamp(g, g.Approximation);
  }
  double slope = 0, intercept = 0;
  ComputeOFMatrixParameters(copy, slope, intercept);
  const double of = DFactorOfAFactor(af, slope, intercept);
  // The same curve shape, but its exponent comes from the matrix-wide slope and intercept rather
  // than from the D-Factor of this row.
  for (int k = 1; k <= 19; ++k) g.Curve[std::size_t(k)] = 1.2 + (af - 1.2) * SafePower(k, -of);
  if (a >= 2) g.SetNote("DF=" + F("0.000", d) + "   Green=OFs   Red=Best RF fit");
  Switches(g, true, true, true);
}

// ---- matrices ----

std::string IntervalText(double x) {
  const auto number = [](double v) { return F(v < 4 ? "0.0" : "0", v); };
  if (x < 31) return F("0.0", x);
  // A month counts 30 days and a year 12 such months: 45 days give "1.5m" and 1440 days give "4y".
  const double m = x / 30;
  if (m < 12) return number(m) + "m";
  const double y = m / 12;
  // From 40 years (14400 days) on, no number is shown.
  if (y >= 40) return "-";
  return number(y) + "y";
}

TMatrixTexts MatrixTexts(const TOptimizationRecord& r, int tab) {
  TMatrixTexts t;
  const auto factor = [](double v) { return F(v > 9 ? "0.0" : "0.00", v); };
  for (int i = 1; i <= 20; ++i) {
    // Each row restarts from the first interval in cell (1,1).
    double interval = r.OF(1, 1) / 1000.0;
    for (int j = 1; j <= 20; ++j) {
      std::string& cell = t[std::size_t(i)][std::size_t(j)];
      switch (tab) {
        case mtOFactors: cell = factor(r.OF(i, j) / 1000.0); break;
        case mtRFactors: cell = factor(r.RFactor(i, j) / 1000.0); break;
        case mtCases: cell = r.Cases(i, j) == 0 ? "-" : std::to_string(r.Cases(i, j)); break;
        case mtIntervals:
          cell = IntervalText(interval);
          // Each further interval is the previous one times the O-Factor of the next column: 4
          // days and a factor of 2.5 give 10. The test keeps the column index within 20.
          if (j < 20) interval *= r.OF(i, j + 1) / 1000.0;
          break;
        default: cell = "-";
      }
    }
  }
  // This tab uses two columns only, the D-Factor and its case count; the other cells, row 1
  // included, keep the "-" of the default branch.
  if (tab == mtDFactors)
    for (int i = 2; i <= 20; ++i) {
      t[std::size_t(i)][1] = F("0.00", r.DFactor(i) / 10000.0);
      const int n = r.CaseSum(i);
      // Large counts are shortened to thousands: 12345 becomes "12t".
      t[std::size_t(i)][2] = n >= 10000 ? F("0", std::nearbyint(n / 1000.0)) + "t" : std::to_string(n);
    }
  return t;
}

namespace {
// The whole text as a number with a point as decimal separator.
bool ParseNumber(const std::string& text, double& v) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const auto last = text.find_last_not_of(' ');
  const char* b = text.data() + first;
  const char* e = text.data() + last + 1;
  const auto [end, ec] = std::from_chars(b, e, v);
  // Requiring end == e refuses trailing text such as the ",5" of "1,5", and isfinite refuses the
  // "inf" and "nan" that from_chars accepts. v may have been changed even when the result is
  // false.
  return ec == std::errc() && end == e && std::isfinite(v);
}
}  // namespace

void CommitMatrixTexts(TOptimizationRecord& r, int tab, const TMatrixTexts& texts) {
  if (tab != mtCases && tab != mtRFactors) return;
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j) {
      double v = 0;
      if (!ParseNumber(texts[std::size_t(i)][std::size_t(j)], v)) continue;
      if (tab == mtCases) {
        // Clamping comes before the cast, because converting a double outside the 16-bit range is
        // undefined.
        r.Cases(i, j) = std::uint16_t(std::nearbyint(std::clamp(v, 0.0, 65535.0)));
      } else {
        // Column 1 is a first interval of 0.5 to 20 days; the others are factors from 1.2 to the
        // A-Factor of the row. The inner max keeps the upper bound from falling below 1.2, which
        // std::clamp needs.
        v = j == 1 ? std::clamp(v, 0.5, 20.0) : std::clamp(v, 1.2, std::max(1.2, AFactorValue(i, kItemsKind)));
        r.RFactor(i, j) = std::uint16_t(std::nearbyint(1000 * v));
      }
    }
  // Runs once after all cells are written, so the estimate sees the complete new matrix.
  ReestimateOFMatrix(r);
}

// ---- surfaces ----

namespace {
// Leaves the cell values alone, so each filler has to write all cells 1..20 itself.
void Surface(TGraph3D& g, const char* title, const char* horizontal) {
  g.MainTitle = title;
  g.HorizontalTitle = horizontal;
  g.DepthTitle = "Repetition [1..20]";
  g.SmoothCells = 1;
}
}  // namespace

void ShowRFactor3D(TGraph3D& g, const TOptimizationRecord& r) {
  Surface(g, "R-Factor", "A-Factor");
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j) g.Values[i][j] = r.RFactor(i, j) / 1000.0;
  // Column 1 holds first intervals in days: kept on the scale of the factors.
  for (int i = 1; i <= 20; ++i) g.Values[i][1] = std::min(g.Values[i][1], 6.9);
}

void ShowOFactor3D(TGraph3D& g, const TOptimizationRecord& r) {
  Surface(g, "O-Factor", "A-Factor");
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j) g.Values[i][j] = r.OF(i, j) / 1000.0;
  // Same cap as in ShowRFactor3D: column 1 holds days, and a long first interval would flatten the
  // rest of the surface.
  for (int i = 1; i <= 20; ++i) g.Values[i][1] = std::min(g.Values[i][1], 6.9);
}

void ShowCases3D(TGraph3D& g, const TOptimizationRecord& r) {
  Surface(g, "Cases", "A-Factor");
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j) g.Values[i][j] = r.Cases(i, j) + 1.0;
}

void ShowRetention3D(TGraph3D& g, const TOptimizationRecord& r, int a) {
  Surface(g, "Retention", "Time (UF=[1..20])");
  for (int c = 1; c <= 20; ++c) {
    double d = 0;
    // The decay of the first repetition is taken from row 1 whatever A-Factor is asked for.
    ForgettingCurveDecay(r, c == 1 ? 1 : a, c, d);
    for (int u = 1; u <= 20; ++u) {
      double v = 100 * std::exp(-d * u);
      const int reps = r.RepCounter(a, c, u);
      // Measured retention replaces the fitted value only above 200 repetitions: 230 recalls out
      // of 250 give 92. The threshold also rules out a zero divisor.
      if (reps > 200) v = 100.0 * r.RecallCounter(a, c, u) / reps;
      g.Values[u][c] = v;
    }
  }
}
