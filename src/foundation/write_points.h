#pragma once
#include <optional>

#include "foundation/record_file.h"

// While set (a bulk add runs), a commit point inside a write-back scope writes only the files drained
// first: the element records and the tree wait for the end of the scope, which the bulk add's own
// points bring about, so no record reaches its file before its element's texts and components.
extern bool LateFilesWaitForScopeEnd;

// Holds the record files' writes while it lives, the element records and the tree until its end: an
// element made under it (its record, node, layout, schedule) reaches the files whole or, after a kill,
// not at all.
class TRecordsLastScope {
public:
  TRecordsLastScope() : kept_(LateFilesWaitForScopeEnd) { LateFilesWaitForScopeEnd = true; }
  ~TRecordsLastScope() {
    hold_.reset();
    LateFilesWaitForScopeEnd = kept_;
  }
  TRecordsLastScope(const TRecordsLastScope&) = delete;
  TRecordsLastScope& operator=(const TRecordsLastScope&) = delete;

private:
  bool kept_;
  std::optional<TWriteBackScope> hold_{std::in_place};
};
