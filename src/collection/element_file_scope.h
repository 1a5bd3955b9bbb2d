#pragma once
// Keeps a record file open for the lifetime of one operation, in the open-once discipline of the
// record files: only the outermost scope opens and closes it.
#include "collection/database.h"

template <void (TDatabase::*Open)(bool&), void (TDatabase::*Close)(bool)>
class TRecordFileScope {
public:
  explicit TRecordFileScope(TDatabase& db) : db_(db) { (db_.*Open)(opened_); }
  ~TRecordFileScope() { (db_.*Close)(opened_); }
  TRecordFileScope(const TRecordFileScope&) = delete;
  TRecordFileScope& operator=(const TRecordFileScope&) = delete;

private:
  TDatabase& db_;
  bool opened_ = false;
};

using TElementFileScope = TRecordFileScope<&TDatabase::OpenElementInfoFile, &TDatabase::CloseElementInfoFile>;
using TContentsScope = TRecordFileScope<&TDatabase::OpenContentsFile, &TDatabase::CloseContentsFile>;
