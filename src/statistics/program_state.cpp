/*
 * On its first call builds one static list of start values and reset actions, then replays it on
 * every call, so the statistics globals begin afresh.
 */
#include "statistics/program_state.h"
#include "statistics/statistics_report.h"

#include "platform/start_values.h"
#include "statistics/statistics_rows.h"
#include "statistics/workload_calendar.h"

void ResetStatisticsState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(WorkloadDateFormat);
    s.Then([] { SetStatsWindowNeighbours(nullptr); });
    s.Then([] { SetWorkloadNeighbours(nullptr); });
    s.Then(ResetStatisticsRowNames);
    s.Keep(ReportSources());
    return s;
  }();
  start.Restore();
}
