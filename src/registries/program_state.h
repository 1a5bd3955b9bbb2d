#pragma once
// Puts the registries's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetRegistriesState();

// The file-private caches of the registries, each reset next to its cache.
void ResetReplaceFilterState();  // no replace filter read
