#pragma once
// Puts the foundation's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetFoundationState();

// The file-private caches of the foundation, each reset next to its cache.
void ResetClipboardKeepingState();  // no clipboard text kept for restoring
