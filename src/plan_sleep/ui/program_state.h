#pragma once
// Puts the plan and sleep windows's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetPlanSleepUiState();
