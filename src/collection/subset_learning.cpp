// Learning a part of the collection on its own: the elements of a subset file or a branch are split into
// due repetitions and new material, handed out one by one and taken out as they are dealt with. What a
// pass needs to be rebuilt after reopening (title, file, date, root, mode) lives in the collection
// settings; the two queues live only in memory. Also the random test's draws.
#include <memory>
#include <stdexcept>
#include <string>

#include "collection/collection_neighbours.h"
#include "collection/commit.h"
#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/learning_queues.h"
#include "collection/settings.h"
#include "collection/subset_learning.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/text_blocks.h"
#include "platform/clock.h"

// Learns a subset or a branch through two queues: elements due for repetition and elements still
// pending. A collector notes the source in CollectionSettings and hands its elements to
// FinishCollecting, which has PrepareSubsetRepetitions sort them into the queues.
// NextSubsetRepetition only looks at the head of a queue; the element leaves it through
// RemoveFromSubsetLearning or MarkSubsetRepetitionDone. ItemCount and TopicCount follow the due
// queue alone, so whatever changes that queue must change them too. FreeBranchLearning ends the
// pass and clears most of its settings.
TSubsetLearnRec SubsetLearn;

namespace {

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

}  // namespace

// Two empty queues still count as an active pass; only resetting the pointers ends it.
bool TDatabase::IsSubsetLearningActive() const { return SubsetLearn.DueElements && SubsetLearn.NewElements; }

bool TDatabase::IsInSubsetLearning(std::int32_t e) const {
  return IsSubsetLearningActive() && (SubsetLearn.DueElements->Contains(e) || SubsetLearn.NewElements->Contains(e));
}

// Elements that are neither pending nor memorized are left out. The counters are added to, not
// set, so they must be zero on entry.
void TDatabase::PrepareSubsetRepetitions(const TQueue& source, TQueue& fresh, TQueue& keys, TQueue& due) {
  const int mode = CollectionSettings.LearningMode;
  const std::int32_t count = source.Count();
  std::unique_ptr<TProgressBox> box;
  if (count > 400) {
    box = std::make_unique<TProgressBox>();
    box->Start("Preparing subset repetitions", count);
  }
  TElementFileScope elements(*this);
  const std::int32_t today = Today();
  // Positions in the pending queue, looked up once instead of one search per element.
  std::vector<std::int32_t> pendingPosition;
  if (PendingQueue) {
    for (std::int32_t i = 1; i <= PendingQueue->Count(); ++i) {
      const std::int32_t e = PendingQueue->Get(i);
      // A negative number would turn into a huge index in the conversion to size_t.
      if (e < 0) continue;
      if (std::size_t(e) >= pendingPosition.size()) pendingPosition.resize(std::size_t(e) + 1, 0);
      // The first position wins: a pending queue of 7, 3, 7 gives 7 position 1 and 3 position 2.
      if (pendingPosition[std::size_t(e)] == 0) pendingPosition[std::size_t(e)] = i;
    }
  }
  for (std::int32_t i = 1; i <= count; ++i) {
    if (box && i % 400 == 0) {
      box->ShowDone(i);
      // Breaking off keeps what was gathered so far, and the pass runs on that part.
      if (box->Break()) break;
    }
    const std::int32_t e = source.Get(i);
    TElementInfo r;
    ReadElementInfo(e, r);
    if (r.Status == ElementStatus::Pending) {
      fresh.Add(e, true);
      const std::int32_t p = std::size_t(e) < pendingPosition.size() ? pendingPosition[std::size_t(e)] : 0;
      // One key goes in for each fresh element, so both queues stay in step for the sort.
      // Positions 1 and 5 give keys -1 and -5; an element missing from the pending queue gets 0,
      // above them all.
      keys.Add(-p, true);
    } else if (r.Status == ElementStatus::Memorized) {
      // Modes 4 and 5 take memorized elements before their time, except those already repeated
      // today. Other modes wait for the interval: last repetition on day 100 with interval 10 is
      // skipped on day 109 and taken on day 110.
      if (mode == 4 || mode == 5) {
        if (r.LastRepetition == today) continue;
      } else if (today < r.LastRepetition + r.Interval) {
        continue;
      }
      // Mode 5 leaves out memorized items only; pending items were already put among the fresh
      // ones above.
      if (mode == 5 && r.Type == ElementType::Item) continue;
      due.Add(e, true);
      if (r.Type == ElementType::Item)
        ++SubsetLearn.ItemCount;
      else
        ++SubsetLearn.TopicCount;
    }
  }
  if (fresh.Count() > 1) fresh.SortQueue(keys);
  if (box) box->Finish();
}

bool TDatabase::FinishCollecting(const TQueue& source) {
  SubsetLearn.NewElements = std::make_unique<TQueue>();
  SubsetLearn.DueElements = std::make_unique<TQueue>();
  TQueue keys;
  PrepareSubsetRepetitions(source, *SubsetLearn.NewElements, keys, *SubsetLearn.DueElements);
  if (SubsetLearn.NewElements->Count() + SubsetLearn.DueElements->Count() > 0) {
    CollectionNeighbours().RefreshStatistics();
    return true;
  }
  LearningNeighbours().ReportNothingToLearn();
  // Without this the two empty queues would pass for an active pass.
  FreeBranchLearning();
  return false;
}

bool TDatabase::CollectSubsetElements(std::uint8_t mode, const std::string& title, const std::string& file) {
  try {
    // Must come before the settings are filled, since it clears the title, date, root and mode.
    if (IsSubsetLearningActive()) FreeBranchLearning();
    TCollectionSettings& c = CollectionSettings;
    c.LearningMode = mode;
    c.SubsetFile = file;
    c.SubsetTitle = title;
    c.SubsetDate = FormatDateTime("ddddd", Now());
    // Root 0 marks a pass made from a file; NextSubsetRepetition chooses by it which collector
    // rebuilds the pass.
    c.BranchRoot = 0;
    TQueue subset;
    subset.LoadFromFile(file);
    return FinishCollecting(subset);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error collecting subset elements", &e);
    FreeBranchLearning();
    return false;
  }
}

bool TDatabase::CollectBranchElements(std::int32_t root) {
  try {
    // Read first, because freeing an active pass sets the mode to 0.
    const std::uint8_t mode = CollectionSettings.LearningMode;
    if (IsSubsetLearningActive()) FreeBranchLearning();
    TCollectionSettings& c = CollectionSettings;
    c.LearningMode = mode;
    c.BranchRoot = root;
    std::string title;
    GetDisplayTitle(root, title);
    ShortenAnsiString(title, 60);
    c.SubsetTitle = title;
    c.SubsetDate = FormatDateTime("ddddd", Now());
    c.SubsetFile.clear();
    TQueue branch;
    // A branch that could not be walked (said already) or a cancelled walk leaves nothing to learn.
    if (!CollectDescendants(root, branch)) {
      FreeBranchLearning();
      return false;
    }
    return FinishCollecting(branch);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error collecting branch elements", &e);
    FreeBranchLearning();
    return false;
  }
}

// Due elements come before new ones. The result stays in its queue, so a second call returns the
// same element until it is removed or marked done. 0 means there is nothing to show.
std::int32_t TDatabase::NextSubsetRepetition() {
  try {
    TCollectionSettings& c = CollectionSettings;
    if (!IsSubsetLearningActive()) {
      if (c.BranchRoot == 0) {
        // Title and file are passed as references into the settings themselves. That works because
        // no pass is active here, so the collector does not clear them before use.
        if (!CollectSubsetElements(c.LearningMode, c.SubsetTitle, c.SubsetFile)) return 0;
        SubsetHighlightRequested = true;
      } else if (!CollectBranchElements(c.BranchRoot)) {
        return 0;
      }
    }
    if (SubsetLearn.DueElements->Count() > 0) return SubsetLearn.DueElements->First();
    ILearningNeighbours& learning = LearningNeighbours();
    if (SubsetLearn.NewElements->Count() > 0 && learning.LearningSequence() == lsOutstanding) {
      // Declining leaves the pass in place, and the next call asks again while the sequence is
      // unchanged.
      if (AskEnterPending() != mrYes) return 0;
      learning.SetLearningSequence(lsNew);
    }
    if (SubsetLearn.NewElements->Count() > 0 && learning.LearningSequence() == lsNew)
      return SubsetLearn.NewElements->First();
    // The message needs the title, which the next call clears.
    ShowInformation("No more repetitions in the subset\r\nSubset: " + c.SubsetTitle);
    FreeBranchLearning();
    return 0;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error getting next subset repetition", &e);
    return 0;
  }
}

void TDatabase::RemoveFromSubsetLearning(std::int32_t e, ElementType type) {
  if (!IsSubsetLearningActive()) return;
  try {
    SubsetLearn.NewElements->Remove(e);
    // Only a due element was counted, so the counter drops only if the removal found one. The type
    // must be the one it was counted under.
    if (SubsetLearn.DueElements->Remove(e)) {
      if (type == ElementType::Item)
        --SubsetLearn.ItemCount;
      else
        --SubsetLearn.TopicCount;
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Cannot remove element from subset learning\r\n" + Caption(e), &ex);
  }
}

// The element stays in the pass: with 5 and 9 due and 2 new, marking 5 leaves 9 due and 2 and 5
// new.
void TDatabase::MarkSubsetRepetitionDone(std::int32_t e, ElementType type) {
  if (!IsInSubsetLearning(e)) return;
  if (SubsetLearn.DueElements->Remove(e)) {
    if (type == ElementType::Item)
      --SubsetLearn.ItemCount;
    else
      --SubsetLearn.TopicCount;
  }
  // Removing first keeps an element that is already there from being listed twice.
  SubsetLearn.NewElements->Remove(e);
  SubsetLearn.NewElements->Add(e, true);
}

// Also serves the error paths, where the queues may be half built or absent. SubsetFile is kept.
void TDatabase::FreeBranchLearning() {
  try {
    FreeRandomTest();
    // Noted before the reset, so that the statistics are refreshed only if a pass really ended,
    // and after the counters are zero.
    const bool active = IsSubsetLearningActive();
    SubsetLearn.DueElements.reset();
    SubsetLearn.NewElements.reset();
    TCollectionSettings& c = CollectionSettings;
    c.BranchRoot = 0;
    c.SubsetTitle.clear();
    c.SubsetDate.clear();
    c.LearningMode = 0;
    SubsetLearn.ItemCount = SubsetLearn.TopicCount = 0;
    if (active) CollectionNeighbours().RefreshStatistics();
  } catch (const std::exception&) {
    ShowError("Error freeing branch learning memory");
  }
}

std::int32_t TDatabase::GetRandomElement(std::int32_t avoid) {
  try {
    const std::int32_t count = ElementCount();
    if (count < 1) return 0;
    // The limit keeps a collection of mostly deleted elements from looping for long; 0 can
    // therefore come back although a usable element exists.
    for (int draw = 0; draw < 200; ++draw) {
      // With 10 elements, a draw of 0.37 gives 3 + 1 = 4.
      const std::int32_t e = std::int32_t(RandomReal() * count) + 1;
      if (e > count || e == avoid || IsDeleted(e)) continue;
      return e;
    }
    return 0;
  } catch (const std::exception&) {
    ShowError("Error fetching random element");
    return 0;
  }
}

// Does nothing without a test queue, so FreeBranchLearning can call it every time.
void TDatabase::FreeRandomTest() {
  try {
    if (!RandomTestQueue) return;
    RandomTestQueue.reset();
    CollectionNeighbours().RefreshStatistics();
  } catch (const std::exception&) {
    ShowError("Cannot clean the random test");
  }
}

void TStandInCommitNeighbours::RemoveFromSubsetLearning(TDatabase& db, std::int32_t element, ElementType type) {
  db.RemoveFromSubsetLearning(element, type);
}
