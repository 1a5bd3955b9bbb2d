#pragma once
// Puts the exchange's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetExchangeState();

// The file-private caches of the exchange, each reset next to its cache.
void ResetXMLExchangeState();         // no counts, options, nodes or stop of an XML run
void ResetRegistryTextImportState();  // no counts or box of a registry import
