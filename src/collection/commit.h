#pragma once
// Committing repetitions: what the collection asks of the windows while it commits, and the final-drill
// rule that the element window runs after each item repetition. The commits themselves are members of
// TDatabase (commit.cpp).
#include <cstdint>
#include <functional>

#include "collection/records.h"

class TDatabase;
struct TRepetitionData;

class ICommitNeighbours {
public:
  virtual ~ICommitNeighbours() = default;
  // TParams.ShowItemRepetitionData: the element data window shows a computed repetition.
  virtual void ShowItemRepetitionData(const TRepetitionData& data) = 0;
  // TDatabase.RemoveFromSubsetLearning: the element leaves the running subset or branch pass.
  virtual void RemoveFromSubsetLearning(TDatabase& db, std::int32_t element, ElementType type) = 0;
};

ICommitNeighbours& CommitNeighbours();
// Installs an implementation; null restores the stand-in.
void SetCommitNeighbours(ICommitNeighbours* neighbours);

// Stand-in until the element data window registers its own: nothing is shown; the element leaves the
// collection's running subset pass. (The element-changed message goes through ILearningNeighbours.)
class TStandInCommitNeighbours : public ICommitNeighbours {
public:
  void ShowItemRepetitionData(const TRepetitionData&) override {}
  void RemoveFromSubsetLearning(TDatabase& db, std::int32_t element, ElementType type) override;
};

// The final-drill rule of an item repetition (committed or not): the item leaves the drill and, graded
// below 4, goes back to its end unless the collection skips the drill, so a drill pass keeps an item
// until it is graded 4 or 5.
void ReturnToFinalDrill(TDatabase& db, std::int32_t element, int grade);

// Test seam: called with the number of each commit step (4..11 of an item commit) before it runs; a
// throw stops the commit there, as a crash would, leaving the steps already done on disk.
extern std::function<void(int step)> CommitStepHook;
