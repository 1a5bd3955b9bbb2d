// The element learning commands of the menus: Done, later today, the final drill, forced and
// rescheduled repetitions, the branch commands, the repetition history, and the scheduling rules of
// duplicates and the guards of deleting.
#include <algorithm>
#include <exception>

#include "collection/algorithm_services.h"
#include "collection/database.h"
#include "collection/priority_queue.h"
#include "collection/retention.h"
#include "collection/settings.h"
#include "collection/timeline_services.h"
#include "components/naming.h"
#include "element_window/command_rules.h"
#include "element_window/element_window_core.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/small_dialogs.h"
#include "platform/clock.h"
#include "scheduling/postpone.h"


// Commits a graded but unfinished repetition before the body, so the command works on the
// element's settled data. The body runs before this returns, so it may capture the caller's locals
// by reference. An exception that leaves the body skips the return to the learning mode.
void TElWindCore::RunCommand(const std::function<void()>& body) {
  if (ElementNo != 0 && ExecuteUncommittedRepetition(true)) view_.ShowElementData(ElementNo);
  body();
  ResumePreviousLearningMode();
}

// As RunCommand, but an uncommitted repetition is left as it is.
void TElWindCore::RunInPlace(const std::function<void()>& body) {
  body();
  ResumePreviousLearningMode();
}

std::int32_t TElWindCore::PriorityFirstInterval() {
  return PriorityFirstIntervalFor(GetPriority(ElementNo) / 100, RandomReal());
}

// interval goes in as the proposal and comes out as the user's choice. A value of 0 or less asks
// for a proposal: 1 day, or for an item the interval that grade 4 would give the shown element.
// After an exception the result is still true, and the caller goes on with the interval reached so
// far.
bool TElWindCore::AskFirstInterval(std::int32_t& interval, ElementType type) {
  try {
    if (interval <= 0) {
      interval = 1;
      if (type == ElementType::Item) {
        TRepetitionData data;
        db_.ComputeRepetitionResults(ElementNo, 4, data, false);
        if (data.NewInterval > 0) interval = data.NewInterval;
      }
    }
    // The proposal must lie in the range the dialog accepts: 900 days become 730.
    interval = std::clamp<std::int32_t>(interval, 1, 730);
    return GetInterval(interval, 1, 730);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error determining first interval", &e);
  }
  return true;
}

void TElWindCore::MIDoneClick() {
  if (ElementNo == 0 || CurrentAccessLevel() == alReadOnly) return;
  RunCommand([this] {
    std::string letters;
    ChooseCheckedLetters("Select options:", "dr", {"Delete only processed texts", "Erase repetition history"},
                         letters);
    if (!letters.empty()) ExecuteDone(letters);
  });
}

// Settles the history first, because the second half may delete the element. Without the erase
// option a last repetition with grade 10 is registered, then the content is removed.
void TElWindCore::ExecuteDone(const std::string& options) {
  const std::int32_t element = ElementNo;
  if (element == 0 || CurrentAccessLevel() == alReadOnly) return;
  try {
    const TDoneOptions o = ParseDoneOptions(options);
    RegisterTimelineActivity(Now());
    if (o.EraseHistory) {
      db_.ClearElementHistory(element);
    } else {
      TElementInfo r;
      db_.ReadElementInfo(element, r);
      std::int32_t link = r.RepHist;
      // The A-Factor is stored in thousandths: 3500 stands for 3.5.
      const double a = r.AFactor / 1000.0;
      RegisterRepetition(db_, element, std::min(r.Repetitions + 1, 255), r.Lapses, true, link, a, 10, a, -1,
                         db_.Today(), r.Interval);
      // The record is read again so that writing it back does not undo what the registration
      // changed; only the history link is put in.
      db_.ReadElementInfo(element, r);
      r.RepHist = link;
      db_.WriteElementInfo(element, r);
    }
    if (o.DeleteProcessedTexts) {
      view_.DeleteExtractedTexts();
      view_.SetDefaultFocus();
    } else if (db_.HasChildren(element)) {
      view_.DeleteComponents();
      DismissCurrentElement();
    } else {
      view_.DeleteCurrentElement();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error executing Done", &e);
  }
}

bool TElWindCore::ShiftOutstandingPosition(std::int32_t element) {
  TQueue* queue = db_.OutstandingQueue.get();
  if (!queue || !queue->Contains(element)) {
    ShowError("Element not in the outstanding queue\r\nCannot shift its outstanding position");
    return false;
  }
  // The end of the queue is proposed. The count is at least 1 here, since the queue holds the
  // element.
  std::int32_t position = queue->Count();
  if (!GetIntValue("Shift to which position in the outstanding queue?", position, 1, queue->Count())) return false;
  queue->Remove(element);
  queue->MoveTo(element, position);
  db_.SaveOutstandingQueues();
  return true;
}

// Later today, the branch commands and the priority ask no access level: they only place the element in
// the learning process, as the repetition history only shows it.
void TElWindCore::MILaterTodayClick() {
  const std::int32_t element = ElementNo;
  if (element == 0) return;
  RunCommand([&] {
    try {
      // An outstanding element only changes its place. One not yet outstanding is first scheduled
      // for today and then placed; one already repeated today is sent to the drill instead.
      if (db_.OutstandingQueue && db_.OutstandingQueue->Contains(element)) {
        ShiftOutstandingPosition(element);
        if (ActivePage != PageDisplay) db_.RemoveFromSubsetLearning(element, db_.GetElementType(element));
        StartLearning(lsOutstanding);
        return;
      }
      TElementInfo r;
      db_.ReadElementInfo(element, r);
      if (r.LastRepetition == db_.Today()) {
        ShowInformation("Element has been reviewed already\r\nUse Ctrl+Shift+D instead (Add to Drill)");
        return;
      }
      // An interval of 0 days means today. ShiftOutstandingPosition looks for the element in the
      // outstanding queue, so it must come after the scheduling, and it is skipped when that did
      // not succeed.
      if (JumpInterval(0, false)) ShiftOutstandingPosition(element);
    } catch (const std::exception& e) {
      ShowErrorWithException("Error scheduling for later today", &e);
    }
  });
}

void TElWindCore::MIDrillClick() {
  if (CurrentAccessLevel() == alReadOnly) return;
  if (ElementNo == 0) {
    ShowInternalError("ElementNo=0 at MIDrillClick");
    return;
  }
  RunInPlace([this] {
    if (!db_.DrillQueue) return;
    // Removed before it is added, so that a repeated command does not enter the element twice.
    db_.DrillQueue->Remove(ElementNo);
    db_.DrillQueue->Add(ElementNo, false);
    view_.FlashWindowTimes(6);
    view_.RefreshStatistics();
    view_.ShowElementData(ElementNo);
  });
}

void TElWindCore::MIForceRepetitionClick() {
  ForceRepetition();
  ResumePreviousLearningMode();
}

void TElWindCore::ForceRepetition() {
  if (ElementNo == 0 || CurrentAccessLevel() == alReadOnly) return;
  // Requests still waiting in the message queue are dropped, so that one command does not lead to
  // a second forced repetition.
  view_.RemovePostedMessages(WM_ELWIND_FORCEREPETITION);
  if (ExecuteUncommittedRepetition(true)) view_.ShowElementData(ElementNo);
  ExecuteMidIntervalRepetition(-1, true);
}

// Takes one of three ways. An element already repeated today only gets another interval, an item
// starts a repetition, and anything else is repeated at once with the given interval. An interval
// of -1 asks the user; a cancelled question changes nothing.
void TElWindCore::ExecuteMidIntervalRepetition(std::int32_t interval, bool changePriority) {
  const std::int32_t element = ElementNo;
  try {
    TElementInfo r;
    db_.ReadElementInfo(element, r);
    if (r.Status == ElementStatus::Memorized && r.LastRepetition == db_.Today()) {
      JumpInterval(interval, changePriority);
      return;
    }
    if (r.Type == ElementType::Item) {
      StartMidIntervalRepetition();
      return;
    }
    if (interval == -1) {
      interval = r.Interval;
      if (!AskFirstInterval(interval, ElementType::Topic)) return;
    }
    db_.ForceRepetition(element, interval, false);
    ClearRepetitionData(false);
    LearningNeighbours().PostElementChanged(element);
    view_.RefreshAnalysisWindows();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error executing mid-interval repetition", &e);
  }
}

// Schedules the shown element in interval days, where -1 asks the user and 0 means today. False
// when the user cancels or the scheduling fails.
bool TElWindCore::JumpInterval(std::int32_t interval, bool changePriority) {
  if (ElementNo == 0) return false;
  const std::int32_t element = ElementNo;
  TElementInfo r;
  db_.ReadElementInfo(element, r);
  if (interval == -1) {
    // Proposes the days left to the planned date: last repetition on day 100, interval 30 and
    // today 110 give 20. An overdue element would give 0 or less and gets 1.
    interval = r.Status == ElementStatus::Memorized
                   ? std::max<std::int32_t>(r.LastRepetition + r.Interval - db_.Today(), 1)
                   : FirstInterval(0);
    if (!GetInterval(interval, 1, 10000)) return false;
  }
  if (!ScheduleInDays(interval)) return false;
  if (r.Status != ElementStatus::Memorized) return true;
  // r keeps the values from before the scheduling. The second read gives the new interval, and the
  // change from one to the other drives the A-Factor and the priority.
  TElementInfo now;
  db_.ReadElementInfo(element, now);
  if (r.Type == ElementType::Topic && now.Interval != r.Interval) {
    double a = r.AFactor / 1000.0;
    AdjustTopicAFactor(a, r.Interval, now.Interval, false);
    db_.SetAFactor(element, a);
  }
  if (changePriority && r.Interval != 0) ModifyPriority(element, r.Interval, now.Interval, false, false);
  return true;
}

// An element without children stands for its parent's branch. The root is its own branch and also
// the answer when no parent is recorded.
std::int32_t TElWindCore::BranchOf(std::int32_t element) {
  if (element == 1 || db_.HasChildren(element)) return element;
  TContentsNode node;
  db_.ReadContentsNode(element, node);
  return node.Parent != 0 ? node.Parent : 1;
}

void TElWindCore::BranchCommand(const std::string& verb) {
  if (ElementNo == 0) return;
  // A collection that takes no change refuses the postponement before anything is asked.
  if (verb == "postpone" && db_.RefusesChange("postpone the branch")) return;
  try {
    std::int32_t branch = BranchOf(ElementNo);
    // Each No proposes the parent's branch, up to the root, where No ends the command as Cancel
    // does.
    for (;;) {
      std::string title;
      db_.GetDisplayTitle(branch, title);
      const int answer = AskYesNoCancel("Do you want to " + verb + " this branch:\r\nBranch=" + title + "?");
      if (answer == mrYes) {
        if (!view_.RunBranchCommand(branch, verb)) RunBranchStandIn(branch, verb);
        view_.ActivateWindow();
        return;
      }
      if (answer != mrNo || branch == 1) return;
      TContentsNode node;
      db_.ReadContentsNode(branch, node);
      branch = node.Parent != 0 ? node.Parent : 1;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing the branch", &e);
  }
}

void TElWindCore::RunBranchStandIn(std::int32_t branch, const std::string& verb) {
  if (verb == "learn") {
    CollectionSettings.LearningMode = lmSubset;
    if (!db_.CollectBranchElements(branch)) return;
    StartSubsetLearning();
    return;
  }
  TPostponeData settings = DefaultPostponeData;
  LoadPostponeData(settings, branch, "Default");
  // Set after loading, so that stored settings cannot direct the postponement to another branch.
  settings.Branch = branch;
  settings.Scope = 1;
  PostponeBranch(branch, settings);
}

void TElWindCore::MIShowRepetitionHistoryClick() {
  if (ElementNo == 0) return;
  RunInPlace([this] { view_.ShowRepetitionHistory(ElementNo); });
}

void TElWindCore::MIResetRepHistClick(std::int32_t element) {
  // An element of 0 means the shown one. The number is captured by value, so the question, the
  // clearing and the redraw all concern the same element.
  const std::int32_t e = element != 0 ? element : ElementNo;
  if (e == 0 || CurrentAccessLevel() == alReadOnly) return;
  RunInPlace([this, e] {
    if (AskYesNo("Delete repetition history for " + ElementCaptionOrNumber(e)) != mrYes) return;
    db_.ClearElementHistory(e);
    view_.ShowElementData(e);
  });
}

void TElWindCore::MIModifyPriorityClick() {
  if (ElementNo == 0) return;
  RunCommand([this] {
    try {
      if (view_.EditPriority(ElementNo)) view_.ShowElementData(ElementNo);
    } catch (const std::exception& e) {
      ShowErrorWithException("Error editing priority", &e);
    }
  });
}

// The source's status decides how the duplicate starts: a memorized source makes it due tomorrow,
// any other status puts it into the pending queue, where removing it first avoids a double entry.
void TElWindCore::ScheduleDuplicate(std::int32_t source, std::int32_t duplicate) {
  TElementInfo r;
  db_.ReadElementInfo(source, r);
  if (r.Status == ElementStatus::Memorized) {
    db_.RescheduleRepetition(duplicate, db_.Today() + 1, false);
  } else if (db_.PendingQueue) {
    db_.PendingQueue->Remove(duplicate);
    db_.PendingQueue->Add(duplicate, false);
  }
}

bool TElWindCore::CanDeleteElement(std::int32_t element) {
  // Deleting needs full access, while the commands above that check the level refuse only
  // read-only access. Just the root is refused with a message.
  if (element == 0 || CurrentAccessLevel() != alFullAccess) return false;
  if (element == 1) {
    ShowInformation("Cannot delete the root element");
    return false;
  }
  return !db_.IsDeleted(element);
}
