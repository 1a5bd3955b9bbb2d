#pragma once
// Puts the navigation windows's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetNavigationUiState();

// The file-private state of the navigation's windows, reset next to it.
void ResetContentsPickingState();  // no pick handlers installed
