#pragma once
// Keeps a record file open for the lifetime of one operation, in the open-once discipline of the
// record files: only the outermost scope opens and closes it.
#include "collection/database.h"
#include "registries/registry.h"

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

// Works on a copy of the whole contents file in memory, for a pass that reads or relinks nodes many
// times; each changed node is written once at the end, also when the work stops half-way.
class TContentsCopyScope {
public:
  explicit TContentsCopyScope(TDatabase& db);
  ~TContentsCopyScope();
  TContentsCopyScope(const TContentsCopyScope&) = delete;
  TContentsCopyScope& operator=(const TContentsCopyScope&) = delete;

private:
  TDatabase& db_;
};

// Keeps a registry's files open around a loop (only the outermost pair touches the files).
class TRegistryFilesScope {
public:
  explicit TRegistryFilesScope(TRegistry* r) : r_(r) {
    if (r_) r_->OpenFiles(opened_);
  }
  ~TRegistryFilesScope() {
    if (r_) r_->CloseFiles(opened_);
  }
  TRegistryFilesScope(const TRegistryFilesScope&) = delete;
  TRegistryFilesScope& operator=(const TRegistryFilesScope&) = delete;

private:
  TRegistry* r_;
  bool opened_ = false;
};
