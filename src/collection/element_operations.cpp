// Element learning operations: memorizing, dismissing and undismissing, forcing a repetition,
// rescheduling, postponing and resetting one element.
#include "collection/element_operations.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "collection/algorithm_checked_math.h"
#include "collection/algorithm_repetition_data.h"
#include "collection/algorithm_services.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/bulk_add.h"
#include "collection/history.h"
#include "collection/learning_queues.h"
#include "collection/priority_queue.h"
#include "collection/retention.h"
#include "collection/settings.h"
#include "collection/templates.h"
#include "components/naming.h"
#include "foundation/failure_scope.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/text_helpers.h"


namespace {

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

TQueue& Required(const std::unique_ptr<TQueue>& queue) {
  if (!queue) throw std::logic_error("Learning queues not created");
  return *queue;
}

std::uint16_t Thousandths(double x) { return checked::Field<std::uint16_t>(checked::Round(x * 1000)); }

// Every live element already counts as memorized: one more would put Memorized above Total, and the
// collection would no longer open. The counts are off (records changed outside the program); the
// element stays as it is until the repair counts them again.
void RefuseMemorizingPastTotal(const DataRecord& h) {
  if (h.Memorized >= h.Total)
    throw std::logic_error("Memorized=" + std::to_string(h.Memorized) + " Total=" + std::to_string(h.Total) +
                           "\r\nRepair the collection");
}

}  // namespace

// ---- memorizing ----

bool TDatabase::CommitElement(std::int32_t e, std::int32_t interval, bool automatic) {
  // One command, one message: records that disagree with the statistics fail several updates at once.
  const TFailureScope failures;
  if (e == 0) {
    ShowError("ElementNo=0 at CommitElement");
    return false;
  }
  // After a refused write nothing is memorized: the refusal was told, and this one is its echo.
  if (WritesStopped(*this)) return false;
  try {
    TElementInfo r;
    ReadElementInfo(e, r);
    if (r.Status == ElementStatus::Memorized || r.Status == ElementStatus::Deleted) {
      ShowError("Memorizing " + ElementStatusName(std::uint8_t(r.Status)) + " " + Caption(e));
      return false;
    }
    RefuseMemorizingPastTotal(Header);
    if (r.Type == ElementType::Task && !BatchOperationActive &&
        AskYesNoCancelDefaultNo("Remove from tasklist?" + std::string(CRLF) + Caption(e)) == mrYes) {
      ElementNeighbours().ClearElementTask(*this, e);
      ReadElementInfo(e, r);
      r.Type = ElementType::Topic;
      WriteElementInfo(e, r);
    }
    if (r.Type == ElementType::Item) {
      TRepetitionData data;
      ComputeRepetitionResults(e, 4, data, false);
      if (interval > 0) {
        data.NewInterval = interval;
        data.NewUFactor = interval;
      } else if (interval == 0) {
        data.NewInterval = 1;
        data.NewUFactor = 1.0;
      }
      CommitItemOptimizationData(e, data, automatic);
      // A newly memorized item is drilled again the same day.
      if (!CollectionSettings.SkipDrill) Required(DrillQueue).Add(e, true);
    } else {
      CommitTopicRepetition(e, interval, automatic, r);
    }
    ++DayMaxOutstanding;
    ++SubsetOperation.Changes;
    // A write refused on the way (told by the step that met it) leaves the element unmemorized.
    return !WritesStopped(*this);
  } catch (const std::exception& ex) {
    ShowErrorWithException("Cannot memorize " + Caption(e), &ex);
    return false;
  }
}

// ---- dismissing ----

bool TDatabase::DismissElement(std::int32_t e) {
  // After a refused write the schedule is left as the files hold it: the refusal was told, and what
  // this would write (or find amiss against memory) is its echo.
  if (WritesStopped(*this)) return false;
  const TFailureScope failures;
  try {
    TElementInfo r;
    ReadElementInfo(e, r);
    if (r.Status == ElementStatus::Deleted) {
      ShowError("Dismissing deleted element #" + std::to_string(e));
      return false;
    }
    const std::int32_t today = Today();
    if (today != r.LastRepetition) {
      // Two automatic records: the last repetition as it was, and the dismissal today.
      const int repetitions = r.Repetitions == 0 ? 1 : r.Repetitions;
      const double aFactor = r.AFactor / 1000.0;
      std::int32_t link = r.RepHist;
      RegisterRepetition(*this, e, repetitions, r.Lapses, true, link, 1.0, 10, aFactor, -1, r.LastRepetition, 1);
      RegisterRepetition(*this, e, repetitions + 1, r.Lapses, true, link, 1.0, 10, aFactor, -1, today, 1);
      r.RepHist = link;
      WriteElementInfo(e, r);
    }
    auto leavePending = [&] {
      if (DeferredPendingRemovals)
        DeferredPendingRemovals->Add(e, true);
      else
        Required(PendingQueue).Remove(e);
    };
    if (r.Status == ElementStatus::Pending) leavePending();
    if (r.Status == ElementStatus::Memorized) {
      ResetElement(e, 0);
      --SubsetOperation.Changes;  // the reset counted it
      leavePending();
      if (Header.Memorized == 0)
        ShowInformation("Warning! Dismissing the last memorized element!" + std::string(CRLF) +
                        "This will affect the setting of the first day of the learning process!");
    }
    RemoveFromSubsetLearning(e, r.Type);
    ReadElementInfo(e, r);
    r.Status = ElementStatus::Dismissed;
    r.LastRepetition = checked::Field<std::int16_t>(today);
    r.UFactor = 0;
    WriteElementInfo(e, r);
    if (!BatchOperationActive) LearningNeighbours().PostElementChanged(e);
    ++SubsetOperation.Changes;
    // At once, also in a run: the history of the elements dismissed next records their place after it.
    ::SetPriority(e, 100.0);
    return true;
  } catch (const std::exception& ex) {
    ShowErrorWithException("Cannot dismiss element #" + std::to_string(e), &ex);
    return false;
  }
}

void TDatabase::FlushDeferredDismissals() {
  if (DeferredPendingRemovals && PendingQueue && DeferredPendingRemovals->Count() > 0) {
    PendingQueue->RemoveQueue(*DeferredPendingRemovals);
    PendingQueue->Save();
  }
  if (DeferredPendingRemovals) DeferredPendingRemovals->Clear(false);
}

void TDatabase::UndismissElement(std::int32_t e) {
  if (WritesStopped(*this)) return;  // a refused write was told
  try {
    const ElementStatus status = GetStatus(e);
    if (status != ElementStatus::Dismissed) {
      ShowInternalError("Undismissing " + ElementStatusName(std::uint8_t(status)) + " element #" + std::to_string(e));
      return;
    }
    MarkPending(e);
    Required(PendingQueue).Add(e, true);
    if (!BatchOperationActive) LearningNeighbours().PostElementChanged(e);
    ++SubsetOperation.Changes;
  } catch (const std::exception&) {
    ShowError("Cannot undismiss item #" + std::to_string(e));
  }
}

// ---- forcing a repetition ----

void TDatabase::ForceRepetition(std::int32_t e, std::int32_t n, bool automatic) {
  if (WritesStopped(*this)) return;  // a refused write was told
  const TFailureScope failures;
  try {
    TElementInfo r;
    ReadElementInfo(e, r);
    if (r.Status == ElementStatus::Deleted) {
      ShowError("Cannot force repetition of deleted element #" + std::to_string(e));
      return;
    }
    // Checked before anything changes: a bad interval must not leave the element off its schedule.
    checked::Field<std::uint16_t>(n);
    if (r.Status == ElementStatus::Dismissed) {
      // Memorized with the requested interval: it is then repeated today, and a second repetition on the
      // same day would be refused below, so memorizing with one day would lose the user's interval.
      CommitElement(e, n, automatic);
      return;
    }
    const std::int32_t today = Today();
    if (r.LastRepetition == today) return;  // one forced repetition per day
    if (r.Status != ElementStatus::Memorized) RefuseMemorizingPastTotal(Header);

    std::int32_t link = r.RepHist;
    const double aFactor = r.AFactor / 1000.0;
    RegisterRepetition(*this, e, checked::Field<std::uint8_t>(r.Repetitions + 1), r.Lapses, automatic, link, aFactor,
                       10, aFactor, automatic ? -1 : 6, today, r.Interval);
    if (r.Repetitions == 0) {
      Required(PendingQueue).Remove(e);
      RemoveFromSubsetLearning(e, r.Type);
    }
    Required(DrillQueue).Remove(e);
    if (r.Repetitions > 0) RemoveFromSchedule(e);

    ReadElementInfo(e, r);
    const std::int32_t o = r.Interval;
    r.Repetitions = checked::Field<std::uint8_t>(r.Repetitions + 1);
    r.LastRepetition = checked::Field<std::int16_t>(today);
    r.Status = ElementStatus::Memorized;
    // A stored interval of 0 gives no ratio: the new interval itself, as a topic commit takes it.
    double u = r.Repetitions == 1 || o == 0 ? double(n) : checked::Div(n, o);
    u = std::clamp(u, 1.0, 60.0);
    r.UFactor = Thousandths(u);
    r.Interval = checked::Field<std::uint16_t>(n);
    if (!automatic) r.Postpones = 0;
    r.RepHist = link;
    double a = r.AFactor / 1000.0;
    AdjustTopicAFactor(a, o, n, automatic);
    ModifyPriority(e, checked::Field<std::uint16_t>(o), r.Interval, automatic, false);
    r.AFactor = Thousandths(a);
    WriteElementInfo(e, r);
    ScheduleElement(e, today + n);
    WriteDataRecord(true);
    if (!automatic) {
      SaveOutstandingQueues();
      LearningNeighbours().PostElementChanged(e);
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error forcing topic repetition", &ex);
  }
}

// ---- rescheduling and postponing ----

void TDatabase::RescheduleRepetition(std::int32_t e, std::int32_t day, bool automatic) {
  if (WritesStopped(*this)) return;  // a refused write was told
  const TFailureScope failures;
  bool elementsOpened = false, workloadOpened = false;
  try {
    OpenElementInfoFile(elementsOpened);
    OpenWorkloadFile(workloadOpened);
    TElementInfo r;
    ReadElementInfo(e, r);
    if (r.Status == ElementStatus::Memorized) {
      // The new record is worked out before the element leaves its schedule, so that a day out of range
      // fails with the element still scheduled where it was.
      std::int32_t o = r.Interval;
      if (o == 0) {
        ShowError("Wrong interval at element rescheduling" + std::string(CRLF) + "Interval=" + "0");
        o = 1;
      }
      std::int32_t n = 1;
      double u = 1.0;
      if (r.LastRepetition < day) {
        n = day - r.LastRepetition;
        u = std::clamp(r.UFactor / 1000.0 * n / o, 1.0, 60.0);
      } else {
        r.LastRepetition = checked::Field<std::int16_t>(day - 1);
      }
      r.Interval = checked::Field<std::uint16_t>(n);
      // A later date counts as a postponement.
      if (n > o && r.Postpones < 255) ++r.Postpones;
      r.UFactor = Thousandths(u);
      RemoveFromSchedule(e);
      WriteElementInfo(e, r);
      ScheduleElement(e, day);
    } else {
      const std::int32_t today = Today();
      CommitElement(e, day < today ? 0 : day - today, automatic);
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error rescheduling the repetition of " + Caption(e), &ex);
  }
  CloseWorkloadFile(workloadOpened);
  CloseElementInfoFile(elementsOpened);
}

void TDatabase::RescheduleElement(std::int32_t e, std::int32_t day) { RescheduleRepetition(e, day, true); }

void TDatabase::PostponeElement(std::int32_t e, double factor) {
  if (WritesStopped(*this)) return;  // a refused write was told
  const TFailureScope failures;
  // No message of its own: a new day or interval beyond 65535 throws to the caller, the element
  // unchanged (the rescheduling would report it and carry on).
  TElementInfo r;
  ReadElementInfo(e, r);
  if (r.Status != ElementStatus::Memorized) return;
  const std::int32_t elapsed = Today() - r.LastRepetition;
  const std::int32_t base = std::max<std::int32_t>(elapsed, r.Interval);
  std::int64_t later = checked::Round(base * factor);
  if (later <= base) later = base + 1;
  const std::int64_t day = r.LastRepetition + later;
  if (later > 65535 || day > 65535)
    throw std::out_of_range("Postponing element #" + std::to_string(e) + " beyond day 65535");
  RescheduleElement(e, std::int32_t(day));
}

// ---- resetting ----

bool TDatabase::ResetElement(std::int32_t e, std::int32_t position) {
  if (WritesStopped(*this)) return false;  // a refused write was told
  const TFailureScope failures;
  const ElementStatus status = GetStatus(e);
  if (status != ElementStatus::Memorized) {
    ShowError("Resetting " + ElementStatusName(std::uint8_t(status)) + " Element #" + std::to_string(e));
    return false;
  }
  bool opened = false;
  try {
    OpenElementInfoFile(opened);
    TElementInfo r;
    ReadElementInfo(e, r);
    // A reset element keeps a trace of its last repetition.
    if (r.RepHist == 0) AddLastRepetitionRecord(*this, e, r);
    RemoveFromSchedule(e);
    Required(DrillQueue).Remove(e);
    r.Status = ElementStatus::Pending;
    r.Repetitions = 0;
    r.Lapses = 0;
    r.Interval = 0;
    r.UFactor = 0;
    r.Postpones = 0;
    r.LastRepetition = checked::Field<std::int16_t>(Today());
    r.FirstGrade = 8;
    if (r.Type == ElementType::Item) r.AFactor = 3000;
    WriteElementInfo(e, r);
    if (position > 0)
      Required(PendingQueue).MoveTo(e, position);
    else
      Required(PendingQueue).Add(e, false);
    CloseElementInfoFile(opened);
    opened = false;
    if (!BatchOperationActive) {
      LearningNeighbours().PostElementChanged(e);
      SaveOutstandingQueues();
    }
    ++SubsetOperation.Changes;
    return true;
  } catch (const std::exception&) {
    ShowError("Cannot reset item " + std::to_string(e));
  }
  CloseElementInfoFile(opened);
  return false;
}
