#pragma once
// Puts the element window's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetElementWindowState();

// The file-private state of the element window's core, reset next to it.
void ResetPictureDragState();  // no picture being dragged
