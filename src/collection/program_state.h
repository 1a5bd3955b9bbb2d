#pragma once
// Puts the collection's program-wide flags, caches, hooks and installed interfaces back as they were when the
// program started. The first call remembers those values: the test main makes it before the first test.
void ResetCollectionState();

// The file-private caches of the collection, each reset next to its cache (ResetCollectionState calls them).
void ResetOptimizationRecordState();  // no record allocated
void ResetPriorityIndexState();       // no index of the priority queue, no batch save timed
void ResetOptimizationFileState();    // no model file kept open
void ResetHistorySubsetState();       // no day list kept
void ResetRepetitionHistoryState();   // the history file closed, no collection keeping it
void ResetRetentionState();           // the retention files closed, no collection keeping them
void ResetOpeningState();             // no refused writes counted, no consent asked
void ResetRepairState();              // no day reached, no fix running
void ResetRepairTreeState();          // no chain of parents
void ResetSubsetOperationState();     // no positions, nothing reported, no box running
void ResetTextExportState();          // no export running
void ResetWorkloadState();            // no saturated day reported
