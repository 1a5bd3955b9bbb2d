/*
 * Works from one snapshot: a function-local static takes the listed variables on the first call,
 * and each call, the first included, restores from it. Whatever was changed before that first call
 * therefore becomes the baseline.
 */
#include "plan_sleep/program_state.h"

#include "collection/timeline_services.h"
#include "plan_sleep/plan_model.h"
#include "plan_sleep/plan_reports.h"
#include "plan_sleep/sleep_model.h"
#include "platform/start_values.h"

void ResetPlanSleepState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(TimelineArgument);
    s.Keep(SleepTimeline);
    s.Keep(LearningTimeline);
    s.Keep(SleepTimelinePath);
    s.Keep(LearningTimelinePath);
    s.Keep(OpenBlock);
    s.Keep(TData);
    s.Keep(SleepModelFirstDay);
    s.Keep(PlanStatisticsOptions);
    s.Then([] { SetPlanMainWindow(nullptr); });
    s.Then(ResetWrongHourReportState);
    return s;
  }();
  start.Restore();
}
