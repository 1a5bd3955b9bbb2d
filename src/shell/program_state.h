#pragma once
// Puts the shell's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetShellState();

// The file-private state of the shell, reset next to it.
void ResetShellCommandsState();  // no command registered
