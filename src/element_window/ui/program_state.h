#pragma once
// Puts the element window's forms's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetElementWindowUiState();

// The file-private state of the element window, each reset next to it.
void ResetChildCreationState();  // no batch frame holding the window
void ResetMailFormState();       // no answer form open, nothing mailed from it
