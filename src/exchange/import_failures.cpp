/*
 * Detects refused writes by comparing a running count with its value at construction; the import
 * polls Failed() as it goes and calls End() once afterwards.
 */
#include "exchange/import_failures.h"

#include "collection/bulk_add.h"
#include "collection/database.h"
#include "platform/file_calls.h"

TImportFailures::TImportFailures(TDatabase& db, TStopOn stopOn)
    : db_(db), stopOn_(stopOn), elementsBefore_(db.ElementCount()), refusedBefore_(RefusedWriteCount()) {
  held_.emplace(TFailureScope::Hold);
}

bool TImportFailures::RefusedNow() const { return RefusedWriteCount() != refusedBefore_; }

bool TImportFailures::Failed() {
  if (!held_) return false;
  if (stopOn_ == AnyError) return held_->Failed();
  if (!RefusedNow()) {
    // Moving the mark at each poll without a refusal keeps earlier errors out of refusal_.
    held_->Mark();
    return false;
  }
  if (refusal_.empty()) refusal_ = held_->FirstErrorSinceMark();
  return true;
}

void TImportFailures::Thrown(const std::exception& e) {
  if (thrown_.empty()) thrown_ = e.what();
}

std::string TImportFailures::End() {
  if (!held_) return {};
  // One last poll picks up a refusal since the previous one, while held_ still has its report.
  Failed();
  std::string failure;
  if (stopOn_ == AnyError)
    failure = held_->Failed() ? held_->FirstError() : thrown_;
  else if (RefusedNow())
    failure = refusal_;
  held_.reset();
  refused_ = RefusedNow();
  if (refused_) {
    onDisk_ = StopWritingAfterRefusal(db_);
    // A refusal may have left no error text, yet "" would mean nothing stopped the run.
    if (failure.empty()) failure = "A write to the collection was refused";
  }
  return failure;
}
