// The sleep model, the propensities and the homeostatic decline scan, without a window.
#include "plan_sleep/sleep_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "foundation/formats.h"
#include "support/scripted_sink.h"

namespace {

double T(int d, double h) { return d + h / 24; }

// One night a day from 23:00 to 07:00 of the next day, days first..last.
TSleepClass Nights(int first, int last, double retire = 23, double length = 8) {
  TSleepClass log;
  for (int d = first; d <= last; ++d) log.AddBlock(d, T(d, retire), T(d, retire + length));
  log.Modified = false;
  return log;
}

class SleepModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TData.clear();
    FormatSettings() = TFormatSettings();
  }
  void TearDown() override { TData.clear(); }
  ScriptedSink sink;
};

TEST_F(SleepModelTest, PhaseResponseFollowsTheExamples) {
  struct Case {
    const char* what;
    double retire, wake, m, length, mid;
  };
  const Case cases[] = {
      {"2 hours late, A bounded to 2", 1, 7, 3, 8, 5.0},
      {"1 hour early", 22, 7, 3, 8, 3 - 0.5625},
      {"12 hours off both ways: no shift", 11, 19, 3, 8, 3.0},
      {"23:30 against 00:30 is one hour early", 23.5, 8.5, 4.5, 8, 4.5 - 0.5625},
      {"on time", 23, 7, 3, 8, 3.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(PhaseResponse(c.retire, c.wake, c.m, c.length), c.mid, 1e-9) << c.what;
}

TEST_F(SleepModelTest, HourRoutinesWrapAndReportAbsurdHoursOnce) {
  EXPECT_DOUBLE_EQ(NormalizeHour(-1), 23);
  EXPECT_DOUBLE_EQ(NormalizeHour(24), 24);
  EXPECT_DOUBLE_EQ(NormalizeHour(49), 1);
  EXPECT_TRUE(sink.shown.empty());
  {
    TWrongHourReportOnce once;
    EXPECT_DOUBLE_EQ(NormalizeHour(5000), 0);
    EXPECT_DOUBLE_EQ(NormalizeHour(std::nan("")), 0);
  }
  ASSERT_EQ(sink.Texts().size(), 1u);
  EXPECT_EQ(sink.Last(), "Wrong hour 5000");
  double a = 23, b = 1;
  WrapHourPair(a, b);
  EXPECT_DOUBLE_EQ(b, 25);
  double s = 25, e = 3;
  OrderHourPair(s, e);
  EXPECT_DOUBLE_EQ(s, 1);
  EXPECT_DOUBLE_EQ(e, 3);
}

TEST_F(SleepModelTest, FirstDayWithOnlyAnHourBlockHasNoObservedSleep) {
  TSleepClass log;
  log.AddBlock(100, T(100, 13), T(100, 14));
  ComputeSleepModel(&log);
  ASSERT_EQ(TData.size(), 100u);
  const TSleepDayModel& day = TData[99];
  EXPECT_EQ(day.Retire, -1);
  EXPECT_EQ(day.Wake, -1);
  EXPECT_DOUBLE_EQ(day.Mid, 23.0);
  EXPECT_EQ(day.SleepLength, 0);
}

TEST_F(SleepModelTest, RegularNightsGiveStableMidSleepAndPredictions) {
  TSleepClass log = Nights(100, 130);
  ComputeSleepModel(&log);
  const TSleepDayModel& first = TData[99];
  // Blocks hold their times as 32-bit floats.
  EXPECT_NEAR(first.Retire, 23, 1e-3);
  EXPECT_NEAR(first.Wake, 31, 1e-3);
  EXPECT_NEAR(first.Mid, 3, 1e-3);
  EXPECT_NEAR(first.SleepLength, 8, 1e-3);
  for (int d = 101; d <= 129; ++d) {
    EXPECT_NEAR(TData[std::size_t(d - 1)].Mid, 3, 1e-4) << d;
    EXPECT_NEAR(TData[std::size_t(d - 1)].Drift, 0, 1e-4) << d;
  }
  double r = 0, w = 0;
  OptimumHours(120, r, w);
  EXPECT_NEAR(r, 23, 0.05);
  EXPECT_NEAR(w, 7, 0.05);
  EXPECT_TRUE(sink.shown.empty());
}

// The model sorts each day's blocks in the log itself, so what reads the log afterwards takes the latest
// block whatever order the log was loaded in.
TEST_F(SleepModelTest, TheModelSortsTheDaysOfTheLogItself) {
  TSleepClass sorted = Nights(100, 110);
  sorted.AddBlock(105, T(105, 14), T(105, 15));  // a nap after the night
  TSleepClass shuffled = sorted;
  for (TSleepDay& day : shuffled.Days) std::reverse(day.begin(), day.end());
  ASSERT_NE(shuffled.Days[104][0].Start, sorted.Days[104][0].Start);
  ComputeSleepModel(&sorted);
  const std::vector<TSleepDayModel> model = TData;
  ComputeSleepModel(&shuffled);
  for (std::size_t d = 99; d < model.size(); ++d) {
    EXPECT_EQ(TData[d].Mid, model[d].Mid) << d;
    ASSERT_EQ(shuffled.Days[d].size(), sorted.Days[d].size());
    for (std::size_t b = 0; b < sorted.Days[d].size(); ++b) EXPECT_EQ(shuffled.Days[d][b].Start, sorted.Days[d][b].Start);
  }
  const TSleepStatistics a = sorted.GetSleepStatistics(106, 12, 48, 0, false);
  const TSleepStatistics b = shuffled.GetSleepStatistics(106, 12, 48, 0, false);
  EXPECT_EQ(a.LatestEnd, b.LatestEnd);
  EXPECT_EQ(a.LatestLength, b.LatestLength);
}

// A candidate block scores length / |(mid - T) x 24 - s|: the deviation s moves the expected mid-sleep,
// so a block before T is farther off when s is positive, a block after it nearer.
TEST_F(SleepModelTest, TheBlockScoreSubtractsTheDeviationInsideTheDistance) {
  const auto block = [](double from, double to) {
    TTimeBlock b;
    b.Start = float(T(10, from));
    b.End = float(T(10, to));
    return b;
  };
  const double expected = T(10, 12);
  const struct {
    double from, to, s, score;
  } cases[] = {
      {6, 8, 1, 2.0 / 6},     // mid 5 hours before T, s = 1: |-5 - 1| = 6
      {16, 18, 1, 2.0 / 4},   // mid 5 hours after T: |5 - 1| = 4
      {6, 8, -1, 2.0 / 4},    // s = -1: |-5 + 1| = 4
      {11, 13, 0.5, 2.0 / 0.5},
  };
  for (const auto& c : cases) {
    const double score = CandidateBlockScore(block(c.from, c.to), expected, c.s);
    EXPECT_NEAR(score, c.score, 1e-4) << c.from << " s=" << c.s;
  }
  // A block right on T + s wins outright.
  EXPECT_TRUE(std::isinf(CandidateBlockScore(block(9, 15), expected, 0)));
}

// A computation starts from the values the previous one left: a day whose blocks are all too short to
// take has its mid-sleep at the day before's plus the deviation stored for the day itself.
TEST_F(SleepModelTest, AComputationStartsFromTheValuesThePreviousOneLeft) {
  TSleepClass log = Nights(100, 105);
  for (int d = 106; d <= 108; ++d) log.AddBlock(d, T(d, 13), T(d, 14));  // naps only
  ComputeSleepModel(&log);
  ASSERT_EQ(TData.size(), 108u);
  TData[106].MidDeviation = 1.5;  // day 107
  ComputeSleepModel(&log);
  ASSERT_EQ(TData.size(), 108u);
  EXPECT_DOUBLE_EQ(TData[106].Mid, TData[105].Mid + 1.5);
  EXPECT_DOUBLE_EQ(TData[106].Retire, -1 + 1.5);
}

// A later day starts from the length and deviation left for itself, else from the day before's.
TEST_F(SleepModelTest, ADayStartsFromItsOwnEstimatesElseTheDayBefores) {
  const struct {
    double length, deviation, previousLength, previousDeviation;
    double wantLength, wantDeviation;
  } cases[] = {
      {7.5, 0.5, 8, 1, 7.5, 0.5},  // left by the previous computation
      {0, 0, 8, 1, 8, 1},          // the first computation: the day before's
      {1, 0, 1, 0, 6, 0},          // no length anywhere: 6 hours
      {0.5, -0.25, 0.9, 2, 6, -0.25},
  };
  for (const auto& c : cases) {
    TSleepDayModel day, previous;
    day.SleepLength = c.length;
    day.MidDeviation = c.deviation;
    previous.SleepLength = c.previousLength;
    previous.MidDeviation = c.previousDeviation;
    const TDayEstimates e = PreviousDayEstimates(day, previous);
    EXPECT_DOUBLE_EQ(e.Length, c.wantLength) << c.length << " " << c.previousLength;
    EXPECT_DOUBLE_EQ(e.Deviation, c.wantDeviation) << c.deviation << " " << c.previousDeviation;
  }
}

TEST_F(SleepModelTest, OptimumHoursExtrapolateWithTheEdgeDrift) {
  TSleepClass log;
  // Each night half an hour later: a drifting rhythm.
  for (int d = 100; d <= 120; ++d) log.AddBlock(d, T(d, 20 + 0.5 * (d - 100) - 0), T(d, 28 + 0.5 * (d - 100)));
  ComputeSleepModel(&log);
  const TSleepDayModel& first = TData[99];
  const TSleepDayModel& last = TData[119];
  double r = 0, w = 0;
  OptimumHours(97, r, w);
  EXPECT_DOUBLE_EQ(r, first.PredictedRetire - 3 * first.Drift);
  EXPECT_DOUBLE_EQ(w, first.PredictedWake - 3 * first.Drift);
  OptimumHours(125, r, w);
  EXPECT_DOUBLE_EQ(r, last.PredictedRetire + 5 * last.Drift);
  EXPECT_GT(last.Drift, 0.1);
  TData.clear();
  OptimumHours(110, r, w);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(w, -1);
  EXPECT_TRUE(ModelDataMissing());
  EXPECT_EQ(sink.Last(), "Sleep optimization data not initialized");
}

TEST_F(SleepModelTest, MissingSleepLogIsReported) {
  ComputeSleepModel(nullptr);
  EXPECT_EQ(sink.Last(), "No sleep data available\r\nAdd new data manually or use File : Import Noctaris file");
}

TEST_F(SleepModelTest, CircadianMidHourJoinsAcrossMidnightOnlyForwards) {
  SleepModelFirstDay = 1;
  TData.assign(2, TSleepDayModel{});
  TData[0].Mid = 23;
  TData[1].Mid = 1;
  EXPECT_DOUBLE_EQ(CircadianMidHour(2), 24.0);
  TData[0].Mid = 1;
  TData[1].Mid = 23;
  EXPECT_DOUBLE_EQ(CircadianMidHour(1), 1.0);
  // Days outside the model take the edge days.
  EXPECT_DOUBLE_EQ(CircadianMidHour(-5), 1.0);
}

TEST_F(SleepModelTest, PropensityBandKeepsItsStateBetweenTheThresholds) {
  struct Case {
    bool asleep;
    double f;
    bool next;
  };
  const Case cases[] = {{true, 0.6, true},  {true, 0.54, false}, {false, 0.6, false},
                        {false, 0.73, true}, {true, 0.55, true},  {false, 0.72, false}};
  for (const Case& c : cases) EXPECT_EQ(NextBandState(c.asleep, c.f), c.next) << c.asleep << " " << c.f;
}

TEST_F(SleepModelTest, AlertnessRecoversInsideASleepBlockAndFallsAwake) {
  TSleepClass log = Nights(10, 12);
  ComputeSleepModel(&log);
  // Day 10 starts awake (0.5), is awake until 23:00, then sleeps 4 hours by 03:00 of day 11.
  const double evening = AlertnessDecay(23, 0.5);
  EXPECT_NEAR(Alertness(log, 11, 3), AlertnessRecovery(4, evening), 1e-6);
  // Awake at 15:00 after waking at 07:00: lower than just after waking.
  EXPECT_LT(Alertness(log, 11, 15), Alertness(log, 11, 7.5));
  // The waking hours of day 11 count from the awakening at 07:00, not from its midnight.
  EXPECT_NEAR(Alertness(log, 11, 15), AlertnessDecay(8, Alertness(log, 11, 7)), 1e-6);
  EXPECT_GT(SleepPropensity(log, 11, 3), SleepPropensity(log, 11, 15));
  EXPECT_DOUBLE_EQ(Alertness(log, 5, 12), 0.6);
  TData.clear();
  sink.Clear();
  EXPECT_DOUBLE_EQ(SiestaPropensity(11, 14), 14.0);
  EXPECT_EQ(sink.Last(), "Sleep optimization data not initialized");
  EXPECT_DOUBLE_EQ(CircadianPropensity(11, 14), 0.5);
}

// ---- homeostatic decline ----

struct TRecords {
  std::vector<THomeostaticRecord> list;
  std::size_t at = 0;
  std::function<bool(THomeostaticRecord&)> Reader() {
    return [this](THomeostaticRecord& r) {
      if (at >= list.size()) return false;
      r = list[at++];
      return true;
    };
  }
};

THomeostaticRecord Rep(int day, double hour, int grade) {
  return {DayToDate(day), std::uint8_t(std::lround(hour * 6)), std::int8_t(grade), 7, 300};
}

TEST_F(SleepModelTest, HomeostaticScanPlacesRepetitionsAfterTheLastSleep) {
  TSleepClass log = Nights(100, 103);  // awake at 07:00 of days 101..104
  TRecords records;
  records.list = {
      Rep(101, 10, 4),             // 3 hours awake
      Rep(101, 10.4, 2),           // also bucket 3
      Rep(100, 25.5, 5),           // 01:30 of day 101, in the first night: no sleep ended before it
      Rep(103, 13.0, 3),           // 6 hours
      {DayToDate(101), 255, 4, 7, 300},  // no hour
      {DayToDate(101), 60, 6, 7, 300},   // no grade
      {DayToDate(101), 60, 4, 0, 300},   // no element
  };
  std::ostringstream csv;
  const THomeostaticResult r = ExportHomeostaticDecline(log, 0.2, records.Reader(), &csv);
  EXPECT_EQ(r.Cases, 4);
  EXPECT_EQ(r.Count[3], 2);
  EXPECT_DOUBLE_EQ(r.Average[3], 3.0);
  EXPECT_EQ(r.Count[6], 1);
  EXPECT_EQ(r.Count[0] + r.Count[1] + r.Count[2], 0);
  const std::string text = csv.str();
  EXPECT_EQ(text.rfind("Waking hour, Repetition hour, Wakefulness, Sleep length, Grade, Element No, Day No,", 0), 0u);
  EXPECT_NE(text.find("7.0, 10.0, 3.0, 8.0, 4, 7, 300, 10.Apr.2000, 10.Apr.2000\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("3, 3.00, 2\r\n"), std::string::npos);
  EXPECT_NE(text.find("Repetition cases checked: 4\r\n"), std::string::npos);
}

TEST_F(SleepModelTest, HomeostaticScanEdgeCases) {
  // 25.5 hours belongs to 01:30 of the next day; a sleep ended at 00:30 that day.
  TSleepClass log;
  log.AddBlock(200, T(200, 18), T(200, 24.5));
  log.EnsureDay(202);
  TRecords next;
  next.list = {Rep(200, 25.5, 4)};
  THomeostaticResult r = ExportHomeostaticDecline(log, 0.2, next.Reader(), nullptr);
  EXPECT_EQ(r.Count[1], 1);

  // Hours of wakefulness go to the nearest whole hour, halves to even: 16.5 hours is bucket 16.
  TSleepClass early = Nights(100, 101, 22, 8);  // awake at 06:00 of day 101
  TRecords half;
  half.list = {Rep(101, 22.5, 4)};
  r = ExportHomeostaticDecline(early, 0.2, half.Reader(), nullptr);
  EXPECT_EQ(r.Count[16], 1);
  EXPECT_EQ(r.Count[17], 0);

  // 30 hours awake counts in bucket 24.
  TRecords late;
  late.list = {Rep(202, 6.5, 3)};
  r = ExportHomeostaticDecline(log, 0.2, late.Reader(), nullptr);
  EXPECT_EQ(r.Count[24], 1);

  // A 10-minute nap after the night: skipped with the 0.2-hour minimum, the last sleep with 0.1.
  TSleepClass napped = Nights(300, 300);
  napped.EnsureDay(301);
  napped.AddBlock(301, T(301, 12), T(301, 12 + 10.0 / 60));
  TRecords nap;
  nap.list = {Rep(301, 15, 4)};
  r = ExportHomeostaticDecline(napped, 0.2, nap.Reader(), nullptr);
  EXPECT_EQ(r.Cases, 1);
  int counted = 0;
  for (int c : r.Count) counted += c;
  EXPECT_EQ(counted, 0);
  nap.at = 0;
  r = ExportHomeostaticDecline(napped, 0.1, nap.Reader(), nullptr);
  EXPECT_EQ(r.Count[3], 1);
}

TEST_F(SleepModelTest, HomeostaticFitFindsTheDecline) {
  THomeostaticResult r;
  for (int h = 0; h <= 24; ++h) {
    r.Count[std::size_t(h)] = 50;
    r.Average[std::size_t(h)] = 4 * std::exp(-0.02 * h);
  }
  double a = 0, b = 0;
  FitHomeostaticDecline(r, a, b);
  EXPECT_NEAR(a, -0.02, 1e-9);
  EXPECT_NEAR(b, std::log(4), 1e-9);
  // Empty buckets pull towards ln 1 = 0 with their weight of one.
  THomeostaticResult sparse;
  sparse.Count[2] = 1;
  sparse.Average[2] = std::exp(1.0);
  FitHomeostaticDecline(sparse, a, b);
  EXPECT_LT(std::fabs(a), 0.1);
}

}  // namespace
