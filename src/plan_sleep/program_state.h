#pragma once
// Puts the plan and sleep's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetPlanSleepState();

// The file-private state of the sleep model, reset next to it.
void ResetWrongHourReportState();  // no report-once scope open, nothing reported
