// Operations over a set of elements: the questions before a run, the run under a progress box with a
// report, the per-element step of each code, the refresh and the closing report.
#include "collection/subset_operations.h"
#include "collection/program_state.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "collection/bulk_add.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/element_operations.h"
#include "collection/history.h"
#include "collection/learning_queues.h"
#include "collection/learning_statistics.h"
#include "collection/learning_statistics_neighbours.h"
#include "collection/organising.h"
#include "collection/priority_queue.h"
#include "collection/templates.h"
#include "components/subset_statistics.h"
#include "components/texts_export.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/record_file.h"
#include "foundation/small_dialogs.h"
#include "foundation/system_info.h"
#include "platform/clock.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

namespace {

// Answers until other code installs its own tools. It has static lifetime, so operations can fall
// back to it at any time and is never null.
TStandInSubsetOperations standInOperations;
ISubsetOperationNeighbours* operations = &standInOperations;

// The box of the running operation: Cancel in Execute Done marks it.
TProgressBox* runningBox = nullptr;

// Indexed by code - 1, so the order must follow the SubsetOp codes: Memorize is 7 and reads
// kNames[6], "memorize". A code added to the enum needs its string at the same place and a higher
// kSubsetOperationCount; a slot without a string would be a null pointer.
const char* const kNames[kSubsetOperationCount] = {
    "dismiss", "execute Done on", "forget", "turn item", "turn topic", "stop ignoring", "memorize",
    "reset repetition history", "spread priority within a range", "adjust priority within a range",
    "increase priority", "decrease priority", "change ordinals", "set position ordinals", "set pending ordinals",
    "set difficulty ordinals", "spread ordinals within a range", "blend ordinals with a subset", "modify ordinals",
    "change the topic A-Factors", "modify the topic A-Factors", "apply a template", "impose a template",
    "detach templates", "merge a template", "add a template", "set title", "insert a picture",
    "add to final drill", "change the forgetting index", "transfer", "reschedule", "collect learning statistics",
    "export an HTML document", "export questions and answer", "export all texts"};

// Both range tests rely on the codes of a group being consecutive: 9 to 12 here, 34 to 36 for the
// text exports. A new code put between them would join the group.
bool IsPriorityCode(int code) { return code >= SubsetOp::SpreadPriority && code <= SubsetOp::DecreasePriority; }
bool IsTextExport(int code) { return code >= SubsetOp::ExportHTML && code <= SubsetOp::ExportTexts; }

// The number of processed elements between two updates of the progress box. With 150, a set of 400
// elements updates the box at 150 and 300; with 1, at each element.
std::uint16_t ProgressPeriodOf(int code) {
  switch (code) {
    case SubsetOp::ExecuteDone:
    case SubsetOp::SetTitle: return 3;
    case SubsetOp::MergeTemplate:
    case SubsetOp::AddTemplate:
    case SubsetOp::InsertPicture:
    case SubsetOp::ExportHTML: return 1;
    case SubsetOp::CollectStatistics: return 33;
    default: return IsPriorityCode(code) ? 20 : 150;
  }
}

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

// Position of each element in a queue, looked up once for the run instead of one search per element.
std::vector<std::int32_t> PositionsIn(const TQueue& queue) {
  // Indexed by element number, with 0 for an element that is not in the queue; positions count
  // from 1. The queue 5, 3, 5 gives at[5] = 1 and at[3] = 2 in a vector of size 6.
  std::vector<std::int32_t> at;
  for (std::int32_t i = 1; i <= queue.Count(); ++i) {
    const std::int32_t e = queue.Get(i);
    // A negative number cast to size_t would ask for an enormous vector.
    if (e <= 0) continue;
    if (std::size_t(e) >= at.size()) at.resize(std::size_t(e) + 1, 0);
    // An element listed twice keeps its first position.
    if (at[std::size_t(e)] == 0) at[std::size_t(e)] = i;
  }
  return at;
}

// Gives 0 both for an element missing from the queue and for one beyond the end of the vector. The
// sign is tested first because the casts after it need a positive number.
std::int32_t PositionOf(const std::vector<std::int32_t>& at, std::int32_t e) {
  return e > 0 && std::size_t(e) < at.size() ? at[std::size_t(e)] : 0;
}

// A snapshot taken before a PendingOrdinals run and cleared after it. ApplySubsetOperation reads
// it for each element, so changes to the queue during the run do not show in it.
std::vector<std::int32_t> pendingPositions;
// The elements a transfer leaves where they are, by element number: a category's hook and the elements
// between it and its root. Moving one of them out alone would take the hook out of its root's branch;
// the root itself moves with its whole branch. Moves under the target never change these ancestries, so
// the set holds for the whole run.
std::vector<bool> keptInPlace;
// A set naming elements beyond the element file is reported once per run.
bool outsideReported = false;

}  // namespace

// The single record through which a run passes its options to the per-element steps and gets its
// counters back. ComputeBranchBurden writes to the same record, so its counters and statistics
// belong to whichever ran last.
TSubsetOperationRecord SubsetOperation;

std::string SubsetOperationName(int code) {
  return code >= 1 && code <= kSubsetOperationCount ? kNames[code - 1] : "#modify#";
}

bool SubsetOperationChangesCollection(int code) { return code != SubsetOp::CollectStatistics && !IsTextExport(code); }

// The order of the two tests matters: RefusesChange is not even asked for a code that only reads,
// so statistics and exports get no refusal message on a read-only collection.
bool SubsetOperationRefused(TDatabase& db, int code) {
  return SubsetOperationChangesCollection(code) &&
         db.RefusesChange("run \"" + SubsetOperationName(code) + "\" on the elements");
}

bool TStandInSubsetOperations::OperationAvailable(int code) {
  // Without the windows and the scheduling tools: no priority or rescheduling dialog, no picture
  // insertion.
  return code >= 1 && code <= kSubsetOperationCount && !IsPriorityCode(code) && code != SubsetOp::InsertPicture &&
         code != SubsetOp::Reschedule;
}

ISubsetOperationNeighbours& SubsetOperationNeighbours() { return *operations; }
// Keeps the bare pointer without taking ownership: the installed object must outlive its use, or
// be replaced by passing null before it is destroyed.
void SetSubsetOperationNeighbours(ISubsetOperationNeighbours* n) { operations = n ? n : &standInOperations; }
bool SubsetOperationNeighboursInstalled() { return operations != &standInOperations; }

// A memorized item with interval 4 adds 0.25 to itemBurden; the other element types add to
// otherBurden. An interval of 0 is left out, as it would make the sum infinite.
void AddElementBurden(const TElementInfo& r, double& itemBurden, double& otherBurden) {
  if (r.Status == ElementStatus::Memorized && r.Interval > 0)
    (r.Type == ElementType::Item ? itemBurden : otherBurden) += 1.0 / r.Interval;
}

// ---- per-element operations ----

void TDatabase::ForgetElement(std::int32_t element, ElementStatus status) {
  // A pending element has no schedule to reset and only changes its place in the pending queue; a
  // memorized one goes through ResetElement. With another status, such as dismissed, nothing
  // happens.
  if (status == ElementStatus::Pending) {
    if (PendingQueue) {
      // Removed before it is added again, so that the queue does not hold the element twice.
      PendingQueue->Remove(element);
      PendingQueue->Add(element, false);
    }
    ++SubsetOperation.Changes;
  } else if (status == ElementStatus::Memorized) {
    ResetElement(element, 0);
  }
}

void TDatabase::TurnIntoItem(std::int32_t element) { ChangeElementType(element, ElementType::Item, false, false); }
void TDatabase::TurnIntoTopic(std::int32_t element) { ChangeElementType(element, ElementType::Topic, false, false); }

// Asks about each element, then deletes a childless element as a branch, but from an element with
// children only its components, so that the children stay. Errors are reported here and do not
// reach the run.
void TDatabase::ExecuteDone(std::int32_t element) {
  try {
    ISubsetOperationNeighbours& n = SubsetOperationNeighbours();
    // Must come first: ShowsComponents and DeleteShownComponents work on whatever the element
    // window shows.
    OrganisingNeighbours().ShowElement(element);
    // Element 1 counts as having children even when it has none, which keeps it away from
    // DeleteBranch.
    const bool kids = HasChildren(element) || element == 1;
    const bool comps = n.ShowsComponents();
    // With children to keep and no components to delete there is nothing to do, so no question is
    // asked.
    if (kids && !comps) return;
    const int answer = AskYesNoCancel("Execute done?\r\n" + Caption(element));
    if (answer == mrCancel) {
      // Only marks the box; the loop in ExecuteSubsetOperation sees it after this element and
      // stops there. runningBox is null when no box is running.
      if (runningBox) runningBox->RequestCancel();
      return;
    }
    if (answer != mrYes) return;
    // The destructor puts the old value back on an exception too, so registry changes do not stay
    // silent after a failed deletion.
    struct TSilent {
      bool old = SilentRegistryChanges;
      TSilent() { SilentRegistryChanges = true; }
      ~TSilent() { SilentRegistryChanges = old; }
    } silent;
    if (!kids) {
      std::int64_t processed = 0;
      DeleteBranch(element, nullptr, processed);
    } else {
      n.DeleteShownComponents();
    }
    LearningNeighbours().PostElementChanged(element);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error executing Done on " + Caption(element), &e);
  }
}

// Reads the pair set by ChooseMemorizeInterval. A MaxInterval of 0 means the default and passes -1
// to CommitElement; equal bounds give a fixed interval; otherwise each element draws its own
// interval from the range.
void TDatabase::MemorizeWithChosenInterval(std::int32_t element) {
  const TSubsetOperationRecord& s = SubsetOperation;
  std::int32_t interval = -1;
  if (s.MaxInterval != 0 && s.MaxInterval == s.MinInterval) {
    interval = s.MinInterval;
  } else if (s.MaxInterval != 0) {
    // For the range 1 to 10, a draw of 0.5 gives 0.5 * 9 + 1 = 5.5, rounded to 6.
    interval = std::int32_t(std::nearbyint(RandomReal() * (s.MaxInterval - s.MinInterval) + s.MinInterval));
    interval = std::clamp(interval, 1, 365);
  }
  CommitElement(element, interval, true);
}

// Scales the distance from 1.01, not the whole A-Factor: 3.01 with factor 0.5 becomes 2.01. An
// A-Factor of 1.01 stays as it is, and a factor that is not negative cannot bring a higher one
// below 1.01.
void TDatabase::ScaleTopicAFactor(std::int32_t element, double factor) {
  SetAFactor(element, (GetAFactor(element) - 1.01) * factor + 1.01);
}

// The number in the title is the change counter, raised first, so the first element after a reset
// gets "[1] " before the title. The numbering therefore depends on ResetSubsetOperationCounters
// having run.
void TDatabase::SetNumberedTitle(std::int32_t element) {
  ++SubsetOperation.Changes;
  SetElementTitle(element, "[" + std::to_string(SubsetOperation.Changes) + "] " + SubsetOperation.Title);
}

// source and target must be two different queues, since target is emptied before source is read.
void TDatabase::SelectItems(const TQueue& source, TQueue& target) {
  target.Clear(false);
  TElementFileScope scope(*this);
  TElementInfo r;
  for (std::int32_t i = 1; i <= source.Count(); ++i) {
    const std::int32_t e = source.Get(i);
    // A number the element file does not hold (a stale list) is no item.
    if (e <= 0 || OutsideElementFile(e)) continue;
    ReadElementInfo(e, r);
    if (r.Type == ElementType::Item) target.Add(e, true);
  }
}

// Passes the choice on as a pair: 1 and 0 for the default interval, 1 and 1 for one day, equal
// values for a fixed interval, low and high for a range. False means cancelled, in the first
// question or in a later one.
bool TDatabase::ChooseMemorizeInterval(std::uint16_t& min, std::uint16_t& max) {
  min = 1;
  // A maximum of 0 is the mark for the default interval, so choice "D" needs no further values.
  max = 0;
  std::string chosen;
  ChooseOption("Which interval should be chosen in scheduling elements?", {"D", "F", "R", "O", "C"}, chosen,
               {"Default optimum interval", "Fixed interval", "Intervals in a chosen range", "One day interval",
                "Cancel"});
  if (chosen == "D") return true;
  if (chosen == "O") {
    max = 1;
    return true;
  }
  if (chosen == "F") {
    std::int32_t interval = 7;
    if (!GetInterval(interval, 1, 100)) return false;
    // The bounds asked for in the dialogs, 100 here and 365 for the range, fit in 16 bits, so the
    // casts lose nothing.
    min = max = std::uint16_t(interval);
    return true;
  }
  if (chosen == "R") {
    std::uint32_t low = 1, high = 10;
    if (!GetCardinalRange(low, high, 1, 365)) return false;
    min = std::uint16_t(low);
    max = std::uint16_t(high);
    return true;
  }
  return false;
}

// ---- the run ----

void TDatabase::ResetSubsetOperationCounters(int code) {
  SubsetOperation.Processed = SubsetOperation.Changes = 0;
  const bool textSizes = SubsetOperation.Statistics.TextSizes;  // asked before the run
  // Clears everything gathered by an earlier run, which would otherwise be added to the new sums.
  // TextSizes is the one option kept among the results, hence the copy around this line.
  SubsetOperation.Statistics = TSubsetStatistics();
  SubsetOperation.Statistics.TextSizes = textSizes;
  SubsetOperation.ProgressPeriod = ProgressPeriodOf(code);
  // Priority changes are counted here and not in Changes; ExecuteSubsetOperation copies the number
  // over at the end of a priority run.
  PriorityConversionCount = 0;
  outsideReported = false;
}

// Asks the questions that belong to one code and stores the answers in SubsetOperation. False ends
// the run before its first element, whether a dialog was cancelled or an error was reported. Codes
// without a branch here take their options as the caller left them.
bool TDatabase::PrepareSubsetOperation(TQueue& queue, int code) {
  try {
    TSubsetOperationRecord& s = SubsetOperation;
    if (code == SubsetOp::SpreadOrdinals) {
      s.RangeLow = 1;
      s.RangeHigh = s.Total;
      if (!GetRange(s.RangeLow, s.RangeHigh, 0, 0, 1000000)) return false;
      // Total is set by the caller and is not 0, as an empty set has been turned away. Four
      // elements over 0 to 100 give a step of 25 and the ordinals 0, 25, 50 and 75; the upper
      // bound itself is not given out.
      s.OrdinalStep = (s.RangeHigh - s.RangeLow) / s.Total;
    } else if (IsPriorityCode(code)) {
      if (!SubsetOperationNeighbours().ChangeSubsetPriorities(queue)) return false;
    } else if (code == SubsetOp::CollectStatistics) {
      // Only Yes turns the text sizes off; No and Cancel both leave them on.
      s.Statistics.TextSizes =
          AskYesNoCancel("Skip text size statistics?\r\nThis can speed up this operation 20 times") != mrYes;
    } else if (code == SubsetOp::Memorize) {
      if (!ChooseMemorizeInterval(s.MinInterval, s.MaxInterval)) return false;
    }
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing subset operation options", &e);
    return false;
  }
}

// Fills keptInPlace for a transfer to target by walking from each category's hook up to its root.
// It must run before the first move, while the ancestries are still those of the start.
void TDatabase::KeepTransferAnchors(std::int32_t target) {
  // One slot more than the number of nodes, so that an element number can be the index directly.
  // Without a category registry all slots stay false and nothing is held back.
  keptInPlace.assign(std::size_t(std::max(ContentsNodeCount(), 1)) + 1, false);
  if (!CategoryRegistry) return;
  TContentsScope contents(*this);
  TRegistry& categories = *CategoryRegistry;
  for (std::int32_t m = 1; m <= categories.HighestPosition; ++m) {
    if (categories.IsDeletedMember(m)) continue;
    // GetCategory gets a copy, as its argument is tested for 0 afterwards; the loop counter stays
    // untouched.
    std::int32_t position = m;
    TCategoryRecord record;
    GetCategory(categories, position, record);
    // A hook that is its own root moves together with the root's branch, so there is no path to
    // protect.
    if (position == 0 || record.Root < 1 || record.Hook == record.Root) continue;
    // Moves into the root's own branch leave the hook inside it.
    if (target == record.Root || IsDescendant(target, record.Root)) continue;
    TQueue path;
    GetAncestorPath(record.Hook, path);
    std::int32_t below = 0;  // the length of the path from the hook up to the root, the root left out
    // For a path 9, 7, 4 and root 4, the root is found at i = 3 and below becomes 2, so 9 and 7
    // are marked and 4 is not. If the root is not on the path, below stays 0 and nothing is
    // marked.
    for (std::int32_t i = 1; i <= path.Count() && below == 0; ++i)
      if (path.Get(i) == record.Root) below = i - 1;
    for (std::int32_t i = 1; i <= below; ++i)
      if (const std::int32_t a = path.Get(i); std::size_t(a) < keptInPlace.size()) keptInPlace[std::size_t(a)] = true;
  }
}

// One step of a run: filters out what is no live element, updates the progress box and dispatches
// on code, with the options taken from SubsetOperation. position is the place in the set, counted
// from 1. An exception is reported with the element's number and goes no further, so the run
// continues with the next element.
void TDatabase::ApplySubsetOperation(std::int32_t position, std::int32_t element, int code) {
  TSubsetOperationRecord& s = SubsetOperation;
  try {
    // A member beyond the element file is no element: reading or changing it would grow the file.
    if (OutsideElementFile(element)) {
      if (!outsideReported)
        ShowError("Element #" + std::to_string(element) + " of the set lies beyond the element file");
      outsideReported = true;
      return;
    }
    TElementInfo r;
    ReadElementInfo(element, r);
    // Returns before Processed is raised, so deleted elements count neither in the progress nor in
    // the report, and take no place in spread ordinals.
    if (r.Status == ElementStatus::Deleted) return;
    ++s.Processed;
    // The period is tested for 0 before the modulo, which would otherwise divide by zero.
    if (runningBox && s.ProgressPeriod != 0 && s.Processed % s.ProgressPeriod == 0) {
      runningBox->ShowDone(s.Processed);
      if (code == SubsetOp::SetTitle) {
        std::string title;
        GetDisplayTitle(element, title);
        runningBox->ShowMessage(title);
      } else {
        runningBox->ShowCount("Burden", std::int64_t(std::nearbyint(s.Statistics.ItemBurden + s.Statistics.TopicBurden)));
      }
      SubsetOperationNeighbours().RepaintStatistics();
    }
    const bool topic = r.Type == ElementType::Topic;
    switch (code) {
      case SubsetOp::Dismiss:
        // r.Status was read before the step; an element already dismissed is passed over.
        if (r.Status == ElementStatus::Pending || r.Status == ElementStatus::Memorized) DismissElement(element);
        break;
      case SubsetOp::ExecuteDone: ExecuteDone(element); break;
      case SubsetOp::Forget: ForgetElement(element, r.Status); break;
      case SubsetOp::TurnItem:
        // Tasks keep their type, here and in TurnTopic.
        if (r.Type != ElementType::Task) TurnIntoItem(element);
        break;
      case SubsetOp::TurnTopic:
        if (r.Type != ElementType::Task) TurnIntoTopic(element);
        break;
      case SubsetOp::StopIgnoring:
        if (r.Status == ElementStatus::Dismissed) UndismissElement(element);
        break;
      case SubsetOp::Memorize:
        // A memorized element is passed over, so that its running interval is not replaced by a
        // new one.
        if (r.Status == ElementStatus::Pending || r.Status == ElementStatus::Dismissed) MemorizeWithChosenInterval(element);
        break;
      case SubsetOp::ResetHistory: ClearElementHistory(element); break;
      case SubsetOp::SpreadPriority:
      case SubsetOp::AdjustPriority:
      case SubsetOp::IncreasePriority:
      case SubsetOp::DecreasePriority: SubsetOperationNeighbours().ChangeElementPriority(element, r.Status); break;
      case SubsetOp::ChangeOrdinals: SetOrdinal(element, s.Ordinal); break;
      case SubsetOp::PositionOrdinals: SetOrdinal(element, element); break;
      case SubsetOp::PendingOrdinals:
        // An element that is not in the pending queue has position 0 and keeps its ordinal.
        if (const std::int32_t p = PositionOf(pendingPositions, element); p != 0) SetOrdinal(element, p);
        break;
      case SubsetOp::DifficultyOrdinals:
        // A straight line over the chosen range: in 0 to 100, a difficulty of 0.25 gives the
        // ordinal 25.
        SetOrdinal(element, s.RangeLow + (s.RangeHigh - s.RangeLow) * ElementDifficulty(r));
        break;
      // Uses Processed and not position, so skipped elements leave no gaps. With RangeLow 0 and a
      // step of 25, the third live element gets 2 * 25 = 50.
      case SubsetOp::SpreadOrdinals: SetOrdinal(element, (s.Processed - 1) * s.OrdinalStep + s.RangeLow); break;
      case SubsetOp::BlendOrdinals:
        if (s.BlendSubset) SetBlendedOrdinal(position, element, *s.BlendSubset);
        break;
      case SubsetOp::ModifyOrdinals: break;
      case SubsetOp::ChangeTopicAFactors:
        if (topic) SetAFactor(element, s.TopicAFactor);
        break;
      case SubsetOp::ModifyTopicAFactors:
        if (topic) ScaleTopicAFactor(element, s.AFactorScale);
        break;
      case SubsetOp::ApplyTemplate: SetElementTemplate(element, s.Template); break;
      case SubsetOp::ImposeTemplate: ApplyTemplateOperation(element, s.Template, toImpose); break;
      case SubsetOp::DetachTemplates: SetElementTemplate(element, 0); break;
      case SubsetOp::MergeTemplate: ApplyTemplateOperation(element, s.Template, toMerge); break;
      case SubsetOp::AddTemplate: ApplyTemplateOperation(element, s.Template, toAppend); break;
      case SubsetOp::SetTitle: SetNumberedTitle(element); break;
      case SubsetOp::InsertPicture: SubsetOperationNeighbours().InsertPicture(element, s.Picture); break;
      case SubsetOp::AddToDrill:
        ++s.Changes;
        // Tested first so that an element already in the drill is not queued twice.
        if (DrillQueue && !DrillQueue->Contains(element)) DrillQueue->Add(element, false);
        break;
      case SubsetOp::ChangeForgettingIndex:
        // Clamped before the cast, which would wrap: 256 would become 0.
        SetForgettingIndex(element, std::uint8_t(std::clamp(s.ForgettingIndex, 0, 255)));
        break;
      case SubsetOp::Transfer:
        // An element cannot go under itself or under its own descendant, as that would cut a loop
        // out of the tree. If the target lies inside the branch of the element, the element stays
        // where it is.
        if (element == s.TransferTarget || IsDescendant(s.TransferTarget, element)) break;
        // Marked by KeepTransferAnchors. The size test covers elements numbered above the node
        // count taken at the start. Changes is raised only after both tests, so the report counts
        // just the elements that reach the move.
        if (std::size_t(element) < keptInPlace.size() && keptInPlace[std::size_t(element)]) break;
        ++s.Changes;
        MoveElement(element, s.TransferTarget, 2);
        if (s.TransferCategory != 0) SetElementCategory(element, s.TransferCategory);
        break;
      case SubsetOp::CollectStatistics:
        AccumulateSubsetStatistics(*this, element, r, s.Statistics);
        break;
      case SubsetOp::ExportHTML:
      case SubsetOp::ExportQA:
      // The three exports share one step; the code itself was handed to StartTextExport before the
      // loop.
      case SubsetOp::ExportTexts: ExportElementText(element); break;
      default: break;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error in element operation at #" + std::to_string(element), &e);
  }
}

// Runs the CollectStatistics step over the descendants of node and returns the sum of both
// burdens; for node 1 the totals kept in the header are used without reading any element. After an
// error the message is shown and the result is 0.
double ComputeBranchBurden(TDatabase& db, std::int32_t node) {
  if (node == 1) return db.Header.ItemBurden + db.Header.TopicBurden;
  TSubsetOperationRecord& s = SubsetOperation;
  // Declared before boxScope, so that on return runningBox is put back before this box is
  // destroyed.
  std::unique_ptr<TProgressBox> box;
  // Not a run of its own: a box of a run that asked for it gets its progress back afterwards.
  struct TBoxScope {
    TProgressBox* outer = runningBox;
    ~TBoxScope() { runningBox = outer; }
  } boxScope;
  try {
    // Overwrites the shared statistics and counters, which are not restored on return, unlike the
    // box pointer.
    s.Statistics = TSubsetStatistics();
    s.Changes = s.Processed = 0;
    s.ProgressPeriod = 100;
    outsideReported = false;
    TQueue descendants;
    db.CollectDescendants(node, descendants);
    const std::int32_t count = descendants.Count();
    if (count > 200) {
      box = std::make_unique<TProgressBox>();
      box->Start("Computing Burden for: " + StatisticsNeighbours().DisplayTitle(node), count);
    }
    // Null for 200 elements or fewer, and ApplySubsetOperation then skips all progress output.
    runningBox = box.get();
    TElementFileScope elements(db);
    const TBulkReadScope bulk;
    THistoryFileScope history(db);
    for (std::int32_t k = 1; k <= count; ++k) db.ApplySubsetOperation(k, descendants.Get(k), SubsetOp::CollectStatistics);
    if (box) box->Finish();
    return s.Statistics.ItemBurden + s.Statistics.TopicBurden;
  } catch (const std::exception&) {
    if (box) box->Finish();
    ShowError("Cannot compute burden for node " + CollectionNeighbours().ElementCaption(node));
    return 0;
  }
}

// Checks, questions, one ApplySubsetOperation for each member, then saving, refreshing and the
// report. Before the loop it can return at several points: empty set, tool not available, refused
// change, cancelled question. Once the loop runs, Cancel only shortens it, and the closing steps
// still follow.
void TDatabase::ExecuteSubsetOperation(TQueue& queue, int code) {
  ISubsetOperationNeighbours& n = SubsetOperationNeighbours();
  TSubsetOperationRecord& s = SubsetOperation;
  std::unique_ptr<TProgressBox> box;
  try {
    if (queue.Count() == 0) {
      ShowInformation("There are no elements to process");
      return;
    }
    if (!n.OperationAvailable(code)) {
      ShowInformation("This operation is not available yet: " + SubsetOperationName(code));
      return;
    }
    // Refused once here, not once per element further down.
    if (SubsetOperationRefused(*this, code)) return;
    s.Operation = std::uint8_t(code);
    // Questions asked on the way know which run they are part of, until it ends however it ends.
    struct TRunning {
      bool& on;
      explicit TRunning(bool& flag) : on(flag) { on = true; }
      ~TRunning() { on = false; }
    } running(s.Running);
    // Set before PrepareSubsetOperation, which divides by it for spread ordinals.
    s.Total = queue.Count();
    n.ReleaseElement();
    // The dialog does the whole job itself, so neither the loop nor the closing report follows.
    if (code == SubsetOp::Reschedule) {
      s.Changes = n.ShowMercyDialog(queue);
      return;
    }
    if (!PrepareSubsetOperation(queue, code)) return;
    // Comes after the questions, because it carries over the TextSizes answer, and before the
    // loop, because the steps count from 0.
    ResetSubsetOperationCounters(code);
    TElementFileScope elements(*this);
    const TBulkReadScope bulk;
    // One handle on the repetition history for the run (dismissals and resets append to it).
    THistoryFileScope history(*this);
    if (code == SubsetOp::PendingOrdinals && PendingQueue) pendingPositions = PositionsIn(*PendingQueue);
    if (code == SubsetOp::Transfer) KeepTransferAnchors(s.TransferTarget);
    // Returns before exportScope exists, so an export that did not start is not finished either.
    if (IsTextExport(code) && !StartTextExport(code)) return;
    // A run that fails half-way leaves no export file under the chosen name.
    struct TExportScope {
      TDatabase* db;
      ~TExportScope() {
        if (db) db->FinishTextExport(false);
      }
    } exportScope{IsTextExport(code) ? this : nullptr};
    const std::string name = SubsetOperationName(code);
    box = std::make_unique<TProgressBox>();
    // A run that only reads leaves a read-only collection as it is: its messages go to the box, and no
    // report file is written into the collection.
    if (CurrentAccessLevel() == alReadOnly || RecordFilesReadOnly) {
      box->Start("Operation: " + name, s.Total);
      ActiveProgressBox = box.get();
    } else {
      box->StartWithReport("Operation: " + name, name, true, false, s.Total);
    }
    runningBox = box.get();
    BatchOperationActive = true;
    TQueue pendingRemovals;
    // While it lives, dismissals can collect in pendingRemovals instead of each changing the
    // pending queue. The flush must come before the pointer is cleared, and pendingRemovals is
    // declared earlier so that it outlives this object.
    struct TDeferral {
      TDatabase& db;
      TDeferral(TDatabase& d, TQueue& pending) : db(d) { db.DeferredPendingRemovals = &pending; }
      // Also after a failure: every dismissal of the run reaches the pending queue.
      ~TDeferral() {
        db.FlushDeferredDismissals();
        db.DeferredPendingRemovals = nullptr;
      }
    };
    auto deferral = std::make_unique<TDeferral>(*this, pendingRemovals);
    ShowHourglass();
    // Memorizing many items writes as an import adds: held, and in file order at points between two
    // elements, the header's counts last.
    std::optional<TBulkAddScope> bulkWrite;
    if (code == SubsetOp::Memorize) bulkWrite.emplace(*this);
    for (std::int32_t i = 1; i <= s.Total; ++i) {
      ApplySubsetOperation(i, queue.Get(i), code);
      if (bulkWrite) bulkWrite->ElementDone();
      // Tested after the step, so the current element is completed and the changes made so far
      // stay.
      if (box->Cancelled() || box->Break()) break;
    }
    // The held writes end first, then the deferred dismissals. Both must be through before the
    // queues are saved below, or the saved pending queue would still hold dismissed elements.
    bulkWrite.reset();
    deferral.reset();
    if (exportScope.db) {
      // Cleared before the call, so that the destructor does not finish the export a second time,
      // even if FinishTextExport throws.
      exportScope.db = nullptr;
      // A cancelled export keeps the elements written before the cancel.
      FinishTextExport();
    }
    n.ReleaseElement();
    // The subset serves one run; the next blend needs a new one, and without it the step does
    // nothing.
    if (code == SubsetOp::BlendOrdinals) s.BlendSubset.reset();
    pendingPositions.clear();
    keptInPlace.clear();
    if (IsPriorityCode(code)) s.Changes = PriorityConversionCount;
    // A batch leaves the queues to be saved once at its end.
    SaveOutstandingQueues();
    if (PriorityQueue) PriorityQueue->Save();
    if (PendingQueue) PendingQueue->Save();
    if (DrillQueue) DrillQueue->Save();
    // The codes 1 to 7 are taken as one range here, so their numbering matters: Dismiss to
    // Memorize refresh the contents window, ResetHistory with 8 does not.
    const bool contents = (code >= SubsetOp::Dismiss && code <= SubsetOp::Memorize) || code == SubsetOp::SetTitle ||
                          code == SubsetOp::Transfer;
    std::int32_t shown = ElementNeighbours().DisplayedElement();
    // Execute Done can delete the element on display; element 1 takes its place, since ExecuteDone
    // does not delete that one.
    if (shown != 0 && IsDeleted(shown)) {
      shown = 1;
      OrganisingNeighbours().ShowElement(1);
    }
    n.RefreshWindows(contents, code == SubsetOp::Transfer ? s.TransferTarget : shown);
    BatchOperationActive = false;
    n.ReactivateElement();
    // Cleared before the box is destroyed, so that no later step writes to a box that is gone.
    runningBox = nullptr;
    box->Finish();
    box.reset();
    ShowArrow();
    // Codes 1 to 30 share this wording, again by their numbering; a new code above 30 needs its
    // own branch to get a fitting message.
    if (code <= SubsetOp::ChangeForgettingIndex)
      ShowInformation(std::to_string(s.Changes) + " conversion(s) done");
    else if (code == SubsetOp::Transfer)
      ShowInformation(std::to_string(s.Changes) + " element(s) moved");
    else if (code == SubsetOp::CollectStatistics)
      ShowSubsetStatistics(*this, s.Statistics);
    else if (IsTextExport(code))
      ShowInformation(std::to_string(s.Changes) + " element(s) exported" +
                      (TextExportLeftOut().empty() ? "" : "\r\n" + TextExportLeftOut()));
    else
      ShowInformation(std::to_string(s.Changes) + " element(s) found among " + std::to_string(s.Processed));
  } catch (const std::exception& e) {
    // By now the objects declared inside the try block are destroyed: the dismissals are flushed,
    // Running is off and an unfinished export is abandoned. What is left is the state without a
    // guard, and the box, which is declared outside the block so that it can be finished here.
    BatchOperationActive = false;
    runningBox = nullptr;
    pendingPositions.clear();
    keptInPlace.clear();
    if (box) box->Finish();
    ShowArrow();
    ShowErrorWithException("Error processing an element subset", &e);
  }
}

// Returns the variables private to this source to their idle state. The options and counters in
// SubsetOperation are not touched, and the box is only forgotten, not finished, as runningBox does
// not own it.
void ResetSubsetOperationState() {
  pendingPositions.clear();
  keptInPlace.clear();
  outsideReported = false;
  runningBox = nullptr;
}
