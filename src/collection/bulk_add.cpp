#include "collection/bulk_add.h"

#include "collection/database.h"
#include "collection/day_subsets.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/record_file.h"
#include "foundation/write_points.h"
#include "platform/clock.h"
#include "platform/file_calls.h"
#include "registries/registry.h"

bool BulkAddActive = false;
std::uint64_t BulkAddRun = 0;

namespace {
// Timed by the program's clock (TickCount), which tests fix: a loaded machine adds no points to a test.
constexpr std::uint64_t kPointEveryMs = 500;
const TDatabase* stopped = nullptr;  // the collection whose writing a refusal stopped
}  // namespace

bool WritesStopped(const TDatabase& db) {
  return stopped == &db || (db.IsOpen && WriteGateClosed(db.KnoFileName()));
}
void ResumeWrites(const TDatabase& db) {
  if (stopped == &db) stopped = nullptr;
  GuardWrites({db.BasePath + "/", db.KnoFileName()});
}

void EndWriteGuard(const TDatabase& db) {
  if (stopped == &db) stopped = nullptr;
  if (WriteGateGuards(db.KnoFileName())) UnguardWrites();
}

TBulkAddScope::TBulkAddScope(TDatabase& db) : db_(db), last_(TickCount()) {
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
  for (const auto* r : {&db_.TextRegistry, &db_.CommentRegistry, &db_.FontRegistry, &db_.ReferenceRegistry,
                        &db_.LexiconRegistry, &db_.OLERegistry, &db_.ImageRegistry, &db_.SoundRegistry,
                        &db_.VideoRegistry, &db_.StyleRegistry, &db_.ScriptRegistry, &db_.BinaryRegistry,
                        &db_.TemplateRegistry, &db_.TranslationRegistry, &db_.CategoryRegistry,
                        &db_.TasklistRegistry})
    if (*r) pointed_.push_back(r->get());
  refusedBefore_ = RefusedWriteCount();
  try {
    // The name indexes on disk as the point's members, for a take-back to read them again.
    for (TRegistry* r : pointed_) r->SaveAllSubsets();
    KeepPoint();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error writing the added elements", &e);
  }
  hold_ = std::make_unique<TWriteBackScope>();
  LateFilesWaitForScopeEnd = true;
  DeferDescendantCounts(&db_);
}

TBulkAddScope::~TBulkAddScope() {
  if (!outer_) return;
  if (RefusedWriteCount() == refusedBefore_) {
    try {
      Checkpoint();
    } catch (const std::exception& e) {
      ShowErrorWithException("Error writing the added elements", &e);
    }
  }
  if (RefusedWriteCount() != refusedBefore_) TakeBackToPoint();
  DeferDescendantCounts(nullptr);
  hold_.reset();
  LateFilesWaitForScopeEnd = false;
  db_.ElementInfoFile.DropPoint();
  db_.ContentsFile.DropPoint();
  for (TRegistry* r : pointed_) r->DropPoint();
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
  const std::uint64_t now = TickCount();
  if (now - last_ < kPointEveryMs) return;
  Checkpoint();
  last_ = now;
}

void TBulkAddScope::Checkpoint() {
  if (!outer_) return;
  // Texts and components, then the tree, then the records that point to them (see SetDrainRank), all
  // at once, the scope held on; the queues and name indexes that name them after those; the header's
  // counts last. The ancestors' descendant counts are settled first: the tree at a point is whole.
  SettleDescendantCounts(db_);
  DrainEveryFile();
  // Every record written whole: the next point to go back to (the queues, indexes and header that follow
  // are mended at the next opening when a refusal stops them).
  if (RefusedWriteCount() == refusedBefore_) KeepPoint();
  for (TQueue* q : {db_.PendingQueue.get(), db_.PriorityQueue.get(), db_.DrillQueue.get()})
    if (q) q->SaveNow();
  SaveHeldHistorySubsets();
  for (TRegistry* r : registries_) r->SaveAllSubsets();
  DrainWriteBack();
  db_.WriteWaitingDataRecord();
}

void TBulkAddScope::KeepPoint() {
  db_.ElementInfoFile.KeepPoint();
  db_.ContentsFile.KeepPoint();
  for (TRegistry* r : pointed_) r->KeepPoint();
}

void TBulkAddScope::TakeBackToPoint() {
  // What followed the last point cannot reach the files in order. What of it did reach them goes back:
  // the records and the tree first, so that no element is left naming a member taken back. This belongs
  // to the refusal: the gate closed by it lets it pass.
  const TWriteGateBypass takingBack;
  std::string failure;
  const auto attempt = [&](const auto& restore) {
    try {
      restore();
    } catch (const std::exception& e) {
      if (failure.empty()) failure = e.what();
    }
  };
  attempt([&] { db_.ElementInfoFile.RestorePoint(); });
  attempt([&] { db_.ContentsFile.RestorePoint(); });
  for (TRegistry* r : pointed_) attempt([&] { r->RestorePoint(); });
  AbandonWriteBack();
  if (!failure.empty()) ShowError("Cannot take back what was added after the last point\r\n" + failure);
}

void StopWritingAndTell(TDatabase& db, const std::string& firstError) {
  StopWritingAfterRefusal(db);
  ShowError((firstError.empty() ? std::string("The disk refused to store the repetition") : firstError) +
            kWritesStoppedLine);
}

std::int32_t StopWritingAfterRefusal(TDatabase& db) {
  AbandonWriteBack();
  SetAccessLevel(alReadOnly);
  db.RecordFilesReadOnly = true;
  stopped = &db;
  return db.ElementCount();
}
