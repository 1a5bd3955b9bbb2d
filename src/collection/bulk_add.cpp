#include "collection/bulk_add.h"

#include "collection/database.h"
#include "collection/day_subsets.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/record_file.h"
#include "foundation/write_points.h"
#include "registries/registry.h"

bool BulkAddActive = false;
std::uint64_t BulkAddRun = 0;

namespace {
constexpr auto kPointEvery = std::chrono::milliseconds(500);
}  // namespace

TBulkAddScope::TBulkAddScope(TDatabase& db) : db_(db), last_(std::chrono::steady_clock::now()) {
  // A scope inside another one leaves the points to the outer one.
  outer_ = !BulkAddActive;
  if (!outer_) return;
  BulkAddActive = true;
  ++BulkAddRun;
  batch_ = BatchOperationActive;
  BatchOperationActive = true;
  // The pending and drill queues change with each element: saved at the points only (the drill's log
  // would take a write per element, past the held scope).
  for (TQueue* q : {db_.PendingQueue.get(), db_.DrillQueue.get()})
    if (q) {
      autoSaves_.emplace_back(q, q->AutoSave);
      q->AutoSave = false;
    }
  registries_ = ImportedIntoRegistries(db_);
  for (TRegistry* r : registries_) r->BeginBulkAdd();
  hold_ = std::make_unique<TWriteBackScope>();
  LateFilesWaitForScopeEnd = true;
}

TBulkAddScope::~TBulkAddScope() {
  if (!outer_) return;
  try {
    Checkpoint();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error writing the added elements", &e);
  }
  hold_.reset();
  LateFilesWaitForScopeEnd = false;
  for (TRegistry* r : registries_) r->EndBulkAdd();
  for (auto [q, autoSave] : autoSaves_) q->AutoSave = autoSave;
  BatchOperationActive = batch_;
  BulkAddActive = false;
}

std::vector<TRegistry*> ImportedIntoRegistries(TDatabase& db) {
  std::vector<TRegistry*> registries;
  for (const auto* r : {&db.TextRegistry, &db.CommentRegistry, &db.ImageRegistry, &db.SoundRegistry,
                        &db.VideoRegistry, &db.TemplateRegistry, &db.ReferenceRegistry, &db.FontRegistry})
    if (*r) registries.push_back(r->get());
  return registries;
}

void TBulkAddScope::ElementDone() {
  if (!outer_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < kPointEvery) return;
  Checkpoint();
  last_ = now;
}

void TBulkAddScope::Checkpoint() {
  if (!outer_) return;
  // Texts and components, then the records that point to them, then the tree (see SetDrainRank), all
  // at the end of the held scope; the queues and name indexes that name them after those; the header's
  // counts last.
  hold_->Finish();
  hold_ = std::make_unique<TWriteBackScope>();
  for (TQueue* q : {db_.PendingQueue.get(), db_.PriorityQueue.get(), db_.DrillQueue.get()})
    if (q) q->SaveNow();
  SaveHeldHistorySubsets();
  for (TRegistry* r : registries_) r->SaveAllSubsets();
  DrainWriteBack();
  db_.WriteWaitingDataRecord();
}

std::int32_t StopWritingAfterRefusal(TDatabase& db) {
  AbandonWriteBack();
  SetAccessLevel(alReadOnly);
  db.RecordFilesReadOnly = true;
  return db.ElementCount();
}
