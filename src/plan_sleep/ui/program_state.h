#pragma once
// Puts the plan and sleep windows's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetPlanSleepUiState();

// The file-private state of the plan window, reset next to it.
void ResetPlanOpenFolderState();  // no folder a schedule was opened from
