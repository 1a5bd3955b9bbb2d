// Commands that change the shown element's place in learning without a graded repetition, as far as
// the learning pages and the leech prompts use them (memorize, forget, dismiss), the two leech prompts
// and the repetition counters of the collection header.
#include <algorithm>
#include <cmath>
#include <exception>

#include "collection/algorithm_repetition.h"
#include "collection/algorithm_services.h"
#include "collection/database.h"
#include "collection/priority_queue.h"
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

namespace {

// The estimate of the repetitions made so far that the statistics use: (A + A x B / 2) x N.
double EstimatedRepetitions(const DataRecord& h) {
  const double a = h.MeanRepetitions, b = h.MeanLapses;
  return (a + a * b / 2) * double(h.Memorized);
}
}  // namespace

bool TElWindCore::MemorizeElement(int rule, bool commitFlag) {
  if (ElementNo == 0 || CurrentAccessLevel() == alReadOnly) return false;
  try {
    if (ExecuteUncommittedRepetition(true)) view_.ShowElementData(ElementNo);
    TElementInfo info;
    db_.ReadElementInfo(ElementNo, info);
    const bool memorized = info.Status == ElementStatus::Memorized;
    // The interval is settled before a memorized element is forgotten, so that Cancel leaves it as it was.
    std::int32_t interval = -1;
    switch (rule) {
      case 0:
        // A memorized item's grade-4 interval would be its next one, not a first one.
        interval = memorized && info.Type == ElementType::Item ? FirstInterval(0) : 0;
        if (!AskFirstInterval(interval, info.Type)) return false;
        break;
      case 1:
        break;
      case 2:
        interval = PriorityFirstInterval();
        break;
      case 3:
        interval = 1;
        break;
      default:
        interval = 4;
    }
    if (memorized && !ForgetElement(false, false)) return false;
    const bool committed = db_.CommitElement(ElementNo, interval, commitFlag);
    // The answer a spell pad showed belongs to the repetition that memorizing ends.
    view_.HideSpellResult();
    if (!committed) return false;
    view_.ClearElementDataRepetition();
    view_.UpdateDisplayButtons();
    return true;
  } catch (const std::exception&) {
    ShowError("Error memorizing " + ElementCaptionOrNumber(ElementNo));
  }
  return false;
}

bool TElWindCore::ForgetElement(bool askPosition, bool confirm) {
  if (ElementNo == 0 || CurrentAccessLevel() == alReadOnly) return false;
  const std::int32_t element = ElementNo;
  try {
    if (ExecuteUncommittedRepetition(true)) view_.ShowElementData(element);
    TElementInfo info;
    db_.ReadElementInfo(element, info);
    // A translated interface gives its own words; the untranslated question is not put to its user.
    if (confirm && info.Status == ElementStatus::Memorized && !LearningNeighbours().InterfaceTranslated() &&
        AskYesNoCancel("Forget this element?\r\n\r\n" + ElementCaptionOrNumber(element)) != mrYes)
      return false;
    std::int32_t position = LearningMode != lmNone ? 100 : 0;
    if (askPosition && !view_.AskPendingPosition(element, position)) return false;
    bool changed = false;
    switch (info.Status) {
      case ElementStatus::Memorized:
        changed = db_.ResetElement(element, position);
        break;
      case ElementStatus::Pending:
      case ElementStatus::Dismissed:
        if (db_.PendingQueue) {
          db_.PendingQueue->Remove(element);
          // A pass offers the forgotten element again after its other new material.
          db_.MarkSubsetRepetitionDone(element, info.Type);
          info.Status = ElementStatus::Pending;
          if (askPosition)
            db_.PendingQueue->MoveTo(element, position);
          else
            db_.PendingQueue->Add(element, false);
          db_.WriteElementInfo(element, info);
          if (!BatchOperationActive) LearningNeighbours().PostElementChanged(element);
          changed = true;
        }
        break;
      default:
        ShowInternalError("Forgetting deleted item");
        return false;
    }
    if (changed) {
      SetElementMode(emDisplay);
      view_.RefreshStatistics();
      view_.ShowElementData(element);
      view_.HideSpellResult();
      view_.UpdateDisplayButtons();
    }
    return changed;
  } catch (const std::exception&) {
    ShowError("Error resetting element");
  }
  return false;
}

bool TElWindCore::DismissCurrentElement() {
  if (ElementNo == 0 || CurrentAccessLevel() == alReadOnly) return false;
  const std::int32_t element = ElementNo;
  try {
    RegisterTimelineActivity(Now());
    view_.ClearReadPoint();
    SetElementMode(emDisplay);
    if (db_.GetElementType(element) == ElementType::Task) return view_.DismissTask(element);
    if (db_.IsDismissed(element)) {
      view_.UpdateDisplayButtons();
      return false;
    }
    ClearRepetitionData(false);
    const bool dismissed = DismissElement(element, true);
    view_.UpdateDisplayButtons();
    return dismissed;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error dismissing " + ElementCaptionOrNumber(element), &e);
  }
  return false;
}

bool TElWindCore::DismissElement(std::int32_t element, bool ask) {
  try {
    // A translated interface has no words for the question: the element is dismissed unasked.
    if (ask && !LearningNeighbours().InterfaceTranslated() &&
        AskYesNoCancel("Ignore this element in learning?\r\n\r\n" + ElementCaptionOrNumber(element)) != mrYes)
      return false;
    if (!db_.DismissElement(element)) return false;
    if (element == ElementNo) view_.ClearElementDataRepetition();
    LearningNeighbours().PostElementChanged(element);
    if (ask && !db_.HasChildren(element)) ShowInformation("Warning! Dismissing childless element");
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error dismissing element " + ElementCaptionOrNumber(element), &e);
  }
  return false;
}

void TElWindCore::HandleLeech(bool automatic) {
  if (ElementNo == 0) return;
  SetElementMode(emResumedAnswer);
  char answer = 'F';
  if (automatic) {
    std::string chosen;
    ChooseOption("How do you want to handle this leech?", {"F", "D", "R", "C"}, chosen,
                 {"&Forget for now (i.e. place in the pending queue)", "&Dismiss (i.e. forget for good)",
                  "Make a &repetition", "Cancel auto-forget mode"});
    answer = chosen.empty() ? 0 : chosen[0];
  }
  switch (answer) {
    case 'D':
    case 'F':
      if (answer == 'D')
        DismissCurrentElement();
      else
        ForgetElement(true, false);
      LearningNeighbours().PostElementChanged(ElementNo);
      if (LearningMode != lmNone) GoToNextRepetition();
      break;
    case 'C':
      if (CollectionSettings.LeechMode == 2 && AskYesNoCancel("Cancel auto-forget mode?") == mrYes) {
        CollectionSettings.LeechMode = 1;
        SetElementMode(emResumedQuestion);
      }
      break;
    default: {
      // A repetition after all: the same leech must not raise the prompt again.
      const std::uint8_t mode = CollectionSettings.LeechMode;
      CollectionSettings.LeechMode = 0;
      SetElementMode(emResumedQuestion);
      CollectionSettings.LeechMode = mode;
    }
  }
}

void TElWindCore::AutoPostponePrompt(bool automatic) {
  if (ElementNo == 0) return;
  const int n = LeechPostponeInterval;
  // A random spread of up to half the interval around it.
  int d = int(std::nearbyint(DisperseOptimumInterval(n, n / 2.0)));
  if (d < 10) d = n;
  char answer = 'P';
  if (automatic) {
    for (;;) {
      std::string chosen;
      ChooseOption("How do you want to handle this leech?", {"P", "S", "R", "C"}, chosen,
                   {"&Postpone until " + DayToDateText(db_.Today() + d), "&Show answer first",
                    "&Continue with repetitions", "Cancel auto-postpone mode"});
      answer = chosen.empty() ? 0 : chosen[0];
      if (answer != 'S') break;
      SetElementMode(emResumedAnswer);
    }
  }
  switch (answer) {
    case 'R':
      SetElementMode(emResumedAnswer);
      break;
    case 'P': {
      const std::int32_t element = ElementNo;
      SetElementMode(emDisplay);
      ForgetElement(false, false);
      db_.RescheduleElement(element, db_.Today() + d);
      db_.SaveOutstandingQueues();
      LearningNeighbours().PostElementChanged(element);
      ResumePreviousLearningMode();
      break;
    }
    case 'C':
      if (CollectionSettings.LeechMode == 3 && AskYesNoCancel("Cancel auto-postpone mode?") == mrYes) {
        CollectionSettings.LeechMode = 1;
        SetElementMode(emResumedQuestion);
      }
      break;
    default:
      break;
  }
}

void TElWindCore::UpdateRepetitionCounters() {
  if (LearningMode != lmStandard && LearningMode != lmSubset && LearningMode != lmMaterialReview) return;
  try {
    DataRecord& h = db_.Header;
    const double t = LastRepetitionTime;
    const double n = h.TimedRepetitions;
    h.AverageRepetitionTime = (h.AverageRepetitionTime * n + t * 86400) / (n + 1);
    if (h.TimedRepetitions < 60000) ++h.TimedRepetitions;
    if (h.TotalRepetitions == 0 && h.Memorized >= 1) {
      // The estimate of the repetitions made before counting began. A repetition just committed is in the
      // averages already: it is left out of the estimate and counted once below (a new collection's first
      // repetition counts 1, not 2).
      double earlier = EstimatedRepetitions(h);
      if (!IsProvisionalRepetition()) earlier = std::max(earlier - 1, 0.0);
      h.TotalRepetitions = SaturatedInt32(std::nearbyint(earlier));
    }
    SaturatingIncrement(h.TotalRepetitions);
    AddRepetitionTime(t);
    view_.RefreshStatistics();
  } catch (const std::exception&) {
    ShowError("Error updating repetition counters");
  }
}

void TElWindCore::AddRepetitionTime(double days) {
  DataRecord& h = db_.Header;
  // Fifteen seconds a repetition for a collection that never kept its time.
  if (h.TotalTime == 0 && h.Memorized > 50) {
    h.TotalTime = ComputeLoadDays(h.Memorized, h.MeanRepetitions, h.MeanLapses);
    h.TotalRepetitions = SaturatedInt32(std::nearbyint(h.TotalTime * 5760));
  }
  h.TotalTime += days;
}

bool TElWindCore::ScheduleInDays(std::int32_t days) {
  const std::int32_t element = ElementNo;
  if (element == 0) return false;
  const std::int32_t day = db_.Today() + days;
  // Collection days are 16-bit numbers.
  if (day < 1 || day > 65535) {
    ShowError("Cannot schedule beyond the last day of the collection\r\nDay=" + std::to_string(day));
    return false;
  }
  db_.RescheduleElement(element, day);
  db_.SaveOutstandingQueues();
  LearningNeighbours().PostElementChanged(element);
  return true;
}

void TElWindCore::MIJumpIntervalClick() {
  if (ElementNo == 0 || CurrentAccessLevel() == alReadOnly) return;
  if (ExecuteUncommittedRepetition(true)) view_.ShowElementData(ElementNo);
  // A cancelled interval still ends the repetition the command was given in.
  JumpInterval(-1, true);
  StopRepetitions();
  ResumePreviousLearningMode();
}
