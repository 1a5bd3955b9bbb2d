/*
 * Runs batch operations on a branch of the knowledge tree, keeps the state of a picking, checks
 * and carries out moves, and builds the lines of an element's ancestor path. AskOperationParameter
 * leaves its answers in the shared SubsetOperation record, and RunBranchOperation passes on just
 * the queue and the code, so the questions must come before the run. The tree itself is read and
 * changed through TDatabase.
 */
#include "navigation/contents_editing.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "collection/database.h"
#include "collection/element_operations.h"
#include "collection/subset_operations.h"
#include "collection/settings.h"
#include "foundation/messages.h"
#include "foundation/queue.h"

// ---- batch operations ----

bool OperationNeedsConfirmation(int code) {
  // Both ranges compare the numeric order of the SubsetOp codes: a code inserted between two ends
  // asks for confirmation too, and reordering the codes changes which ones do.
  return (code >= SubsetOp::Dismiss && code <= SubsetOp::StopIgnoring) || code == SubsetOp::ResetHistory ||
         (code >= SubsetOp::ChangeTopicAFactors && code <= SubsetOp::Reschedule);
}

std::string BranchOperationQuestion(int code, const std::string& title) {
  return "Do you want to " + SubsetOperationName(code) + " all descendants of \"" + title + "\"";
}

bool ConfirmBranchOperation(TDatabase& db, std::int32_t element, int code) {
  if (!OperationNeedsConfirmation(code)) return true;
  std::string title;
  db.GetDisplayTitle(element, title);
  return AskYesNo(BranchOperationQuestion(code, title)) == mrYes;
}

// Codes without a case, ImposeTemplate among them, give None, and AskOperationParameter then goes
// ahead without a question.
TOperationPrompt OperationPrompt(int code) {
  switch (code) {
    case SubsetOp::ChangeOrdinals: return TOperationPrompt::Ordinal;
    case SubsetOp::DifficultyOrdinals: return TOperationPrompt::DifficultyRange;
    case SubsetOp::BlendOrdinals: return TOperationPrompt::BlendSubset;
    case SubsetOp::ChangeTopicAFactors: return TOperationPrompt::AFactor;
    case SubsetOp::ModifyTopicAFactors: return TOperationPrompt::AFactorModifier;
    case SubsetOp::ApplyTemplate:
    case SubsetOp::MergeTemplate:
    case SubsetOp::AddTemplate: return TOperationPrompt::Template;
    case SubsetOp::SetTitle: return TOperationPrompt::Title;
    case SubsetOp::InsertPicture: return TOperationPrompt::Picture;
    case SubsetOp::ChangeForgettingIndex: return TOperationPrompt::ForgettingIndex;
    default: return TOperationPrompt::None;
  }
}

bool AskOperationParameter(TDatabase& db, int code, std::int32_t element, bool defaultForgettingIndex,
                           const std::function<bool(std::string&)>& chooseSubsetFile) {
  // Each case writes to the shared record only after its last question was answered, so a
  // cancelled dialog leaves the values of the earlier run as they were.
  TSubsetOperationRecord& s = SubsetOperation;
  switch (OperationPrompt(code)) {
    case TOperationPrompt::Ordinal: {
      double value = 100;
      if (!GetValue("Input the ordinal", value, 0, 0, 1000000)) return false;
      s.Ordinal = value;
      return true;
    }
    case TOperationPrompt::DifficultyRange: {
      // An empty collection still proposes the valid range 1 to 1, not 1 to 0.
      double low = 1, high = std::max<double>(1, db.ElementCount());
      if (!GetRange(low, high, 0, 0, 1000000)) return false;
      s.RangeLow = low;
      s.RangeHigh = high;
      return true;
    }
    case TOperationPrompt::BlendSubset: {
      std::string file;
      // A missing chooser, a cancelled one and an empty file name all count as cancelled.
      if (!chooseSubsetFile || !chooseSubsetFile(file) || file.empty()) return false;
      double weight = 0.5;
      if (!GetValue("Input the blend factor for subset [0..1]", weight, 2, 0, 1)) return false;
      // Loaded before the record is touched: if the load throws, the earlier weight and subset
      // stay together as a pair.
      auto queue = std::make_shared<TQueue>();
      queue->LoadFromFile(file);
      s.BlendWeight = weight;
      s.BlendSubset = std::move(queue);
      return true;
    }
    case TOperationPrompt::AFactor: {
      double value = 1.1;
      if (!GetValue("Input A-Factor", value, 2, 1.01, 3)) return false;
      s.TopicAFactor = value;
      return true;
    }
    case TOperationPrompt::AFactorModifier: {
      double value = 1.0;
      if (!GetValue("Input A-Factor modifier", value, 2, 0.2, 2)) return false;
      s.AFactorScale = value;
      return true;
    }
    case TOperationPrompt::Title: {
      std::string title;
      db.GetDisplayTitle(element, title);
      if (!InputText("New Title", "Title", title)) return false;
      s.Title = title;
      return true;
    }
    case TOperationPrompt::None:
      // Impose asks for no template: each element takes in its own, never one chosen for an earlier run.
      if (code == SubsetOp::ImposeTemplate) s.Template = 0;
      return true;
    case TOperationPrompt::ForgettingIndex: {
      if (defaultForgettingIndex) {
        // 0 lies outside the 3 to 20 that the question below accepts, so it cannot be mistaken for
        // a typed index.
        s.ForgettingIndex = 0;
        return true;
      }
      std::int32_t value = db.Header.DefaultForgettingIndex;
      if (!GetIntValue("Input forgetting index", value, 3, 20)) return false;
      s.ForgettingIndex = value;
      return true;
    }
    default: return true;
  }
}

bool RunBranchOperation(TDatabase& db, std::int32_t element, int code) {
  TQueue branch;
  // A branch collected only in part is never handed to the operation.
  if (!db.CollectDescendants(element, branch)) return false;
  db.ExecuteSubsetOperation(branch, code);
  return true;
}

// ---- picking ----

void TPickState::Begin(int mode, void* caller, std::int32_t element, std::int32_t flag, std::int32_t start) {
  LinkStatus = TPickLinkStatus::Active;
  Mode = mode;
  Caller = caller;
  Element = element;
  Flag = flag;
  Start = start;
  AcceptEnabled = true;
  // A caller that keeps a selection in Picked has to fill it after Begin, not before.
  Picked.clear();
}

bool TPickState::End() {
  if (!AcceptEnabled && LinkStatus == TPickLinkStatus::Inactive) return false;
  LinkStatus = TPickLinkStatus::Inactive;
  AcceptEnabled = false;
  // Mode, Caller, Element, Flag and Start keep their values, so they can still be read after the
  // picking has ended.
  Picked.clear();
  return true;
}

bool TPickState::EndsOnDeactivation() const {
  // Looks at Mode alone, which outlives End: whether a picking is running at all is for Picking to
  // tell.
  return Mode == PickMode::BrowserMoveToBranch || Mode == PickMode::BrowserBranch || Mode == PickMode::CategoryRoot ||
         Mode == PickMode::CategoryHook;
}

// ---- moving ----

bool DropAccepted(TDatabase& db, std::int32_t dragged, std::int32_t target, int mode) {
  if (mode < 1 || mode > 3 || target <= 0 || dragged <= 0) return false;
  if (target == 1 && mode != 2) return false;
  if (dragged == target) return false;
  // Only the dragged element is judged here; the move refuses any other selected element that cannot go
  // there, with its own message, and moves the rest.
  return !db.IsDescendant(target, dragged);
}

bool MoveElementToPlace(TDatabase& db, std::int32_t element, std::int32_t target, int mode) {
  // The category is the target's in every mode, also when the element lands beside it. It is read
  // before the move, so a read that throws leaves the element in its place.
  std::int32_t category = 0;
  db.GetElementCategory(target, category);
  if (!db.MoveElement(element, target, mode)) return false;
  db.UpdateMovedElementCategory(element, category);
  return true;
}

// ---- arranging ----

TFolderSizeRange ChildrenPerFolderRange(std::int32_t limit) {
  TFolderSizeRange r;
  r.Possible = limit >= 5;
  // Leaves before the clamp below, which needs a limit of at least 5 as its upper bound.
  if (!r.Possible) return r;
  r.High = limit;
  // A limit of 100 proposes 70 and 12 proposes 8 (from 8.4); a limit of 5 gives at most 4 and is
  // raised to 5.
  r.Proposal = std::clamp<std::int32_t>(std::int32_t(std::nearbyint(limit * 0.7)), 5, limit);
  return r;
}

// ---- ancestors ----

std::vector<TPathLine> AncestorLines(TDatabase& db, std::int32_t element) {
  std::vector<TPathLine> lines;
  if (element <= 0) return lines;
  TQueue path;
  db.GetAncestorPath(element, path);
  std::string dots;
  // The path starts with the element at 1 and ends with the root at Count, so counting down puts
  // the root first.
  for (std::int32_t i = path.Count(); i >= 1; --i) {
    const std::int32_t e = path.Get(i);
    std::string title;
    db.GetDisplayTitle(e, title);
    lines.push_back({dots + title, e});
    // Not extended after the element itself: for a path of three the element has 8 dots, and the
    // closing line adds its own three to make 11.
    if (i > 1) dots += "....";
  }
  if (path.Count() == 0) return lines;
  const std::int32_t child = db.FirstChild(element);
  if (child != 0) {
    std::string title;
    db.GetDisplayTitle(child, title);
    lines.push_back({dots + "... [first child] ..." + title, child});
  } else {
    // Carries the element's own number, so this line too refers to an existing element rather than
    // to 0.
    lines.push_back({dots + "... [childless]", element});
  }
  return lines;
}
