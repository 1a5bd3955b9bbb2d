#pragma once
// Adding many elements in one go (the imports): the record files' writes are held in memory (see
// TWriteBackScope) and, every half second and at the end, reach the files together with the queues and
// name indexes that name the new elements and texts, always between two elements. A process killed
// meanwhile leaves the collection as it was after the last of those points: every element added up to
// it complete, none after it. A write the system refuses (a full disk) leaves it as the last point
// did: what of the element records, the tree and the registries reached the files after it is put
// back. Registries take free places from one pass over their members instead of probing at random
// for each new member.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/messages.h"

class TDatabase;
class TQueue;
class TRegistry;
class TWriteBackScope;

// True while a bulk add runs: single saves of the queues wait for its next point.
extern bool BulkAddActive;
// Counts the bulk adds begun: what an earlier one left is told from what the running one holds.
extern std::uint64_t BulkAddRun;

class TBulkAddScope {
 public:
  explicit TBulkAddScope(TDatabase& db);
  ~TBulkAddScope();
  TBulkAddScope(const TBulkAddScope&) = delete;
  TBulkAddScope& operator=(const TBulkAddScope&) = delete;
  // Called when an element is complete: writes what was added when the last point is half a second old.
  void ElementDone();
  // Writes what was added so far: texts and components, the tree, the records, then the queues and
  // indexes that name them, the header last. Throws std::system_error when a record write fails.
  void Checkpoint();

 private:
  // The files as they are now become the point to go back to.
  void KeepPoint();
  // After a refused write: what is held is dropped and the files go back to the last point.
  void TakeBackToPoint();
  long refusedBefore_ = 0;
  std::vector<TRegistry*> pointed_;  // every registry of the collection
  TDatabase& db_;
  bool outer_ = false;
  bool batch_ = false;
  std::vector<std::pair<TQueue*, bool>> autoSaves_;
  std::unique_ptr<TWriteBackScope> hold_;
  std::vector<TRegistry*> registries_;
  std::uint64_t last_ = 0;  // TickCount() at the last point
};

// While a bulk add of db runs (null: none), what each node's ancestors owe in descendants is kept by node
// and added up the tree at its points: walking every ancestor for each new element costs a deep branch
// its depth per element. Null drops what is owed (after a take-back).
void DeferDescendantCounts(TDatabase* db);
// Adds what is owed to every ancestor, each node read and written once; a walk that needs whole counts
// calls it first.
void SettleDescendantCounts(TDatabase& db);
// Defers the ancestors' descendant counts of db for a scope (a large deletion) and settles them at its
// end; within a deferral already running (a bulk add) that one settles them.
class TDeferredDescendantsScope {
public:
  explicit TDeferredDescendantsScope(TDatabase& db);
  ~TDeferredDescendantsScope();
  TDeferredDescendantsScope(const TDeferredDescendantsScope&) = delete;
  TDeferredDescendantsScope& operator=(const TDeferredDescendantsScope&) = delete;

private:
  TDatabase& db_;
  bool own_ = false;
};

// After a write the system refused (StopWritingAfterRefusal), nothing more is written to db until it is
// opened again; the opening resumes.
bool WritesStopped(const TDatabase& db);
void ResumeWrites(const TDatabase& db);
// The collection closed: its files are no longer guarded.
void EndWriteGuard(const TDatabase& db);

// The registries whose name indexes an import adds to and, in a batch, holds back.
std::vector<TRegistry*> ImportedIntoRegistries(TDatabase& db);

// After a write the system refused during a bulk add: what is held is dropped, so that the files stay as
// the last point left them (every element whole or absent, as after a kill), and nothing more is written
// until the collection is opened again, when the check after an unclean end mends its counters and
// queues. Returns the number of elements on disk.
std::int32_t StopWritingAfterRefusal(TDatabase& db);
// kWritesStoppedLine (foundation/messages.h): the line every message of a refused write ends with.
// A repetition's write was refused: the writing stops and the user is told once, with the first error of
// the steps (or the refusal itself when they had none).
void StopWritingAndTell(TDatabase& db, const std::string& firstError);
