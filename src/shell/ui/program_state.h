#pragma once
// Puts the main window's's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetShellUiState();

// The file-private state of the shell's windows, each reset next to it.
void ResetStatusBarState();       // the status bar option on
void ResetBrowserColumnsState();  // the browser columns not loaded
