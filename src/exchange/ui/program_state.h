#pragma once
// Puts the exchange windows's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetExchangeUiState();

// The file-private state of the exchange's windows, reset next to it.
void ResetWebImportDialogState();  // no settings file, no back end of open pages
