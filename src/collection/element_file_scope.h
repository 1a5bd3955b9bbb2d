#pragma once
// Keeps the element file open for the lifetime of one operation, in the open-once discipline of the
// record files: only the outermost scope opens and closes it.
#include "collection/database.h"

class TElementFileScope {
public:
  explicit TElementFileScope(TDatabase& db) : db_(db) { db_.OpenElementInfoFile(opened_); }
  ~TElementFileScope() { db_.CloseElementInfoFile(opened_); }
  TElementFileScope(const TElementFileScope&) = delete;
  TElementFileScope& operator=(const TElementFileScope&) = delete;

private:
  TDatabase& db_;
  bool opened_ = false;
};
