#pragma once
// Puts the scheduling's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetSchedulingState();

// The file-private caches of the scheduling, each reset next to its cache.
void ResetPostponeRunState();     // no branch settings of a postpone run
