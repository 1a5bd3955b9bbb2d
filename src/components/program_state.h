#pragma once
// Puts the components's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetComponentsState();

// The file-private caches of the components, each reset next to its cache.
void ResetElementTextRunState();  // no run of element texts open, no file facts remembered
void ResetPictureDragState();     // no picture being dragged
