// Committing repetitions: the preview of a graded item, the commit of an item and of a topic, and the
// writing of a repetition's outcome into the element record.
//
// The steps of a commit run in a fixed order and each guards itself, so a failure in one is reported and
// the next still runs. The order is also what keeps a crash survivable: the history and the retention
// counts first, then the queues and the element record (single positioned writes), the optimization
// record and the header last of the record files, each of those two replaced whole. Whatever moment a
// crash picks, the collection opens, and what is left inconsistent between the files is what the check
// and repair rebuilds from the element records.
#include "collection/commit.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "collection/algorithm_checked_math.h"
#include "collection/algorithm_optimization_record.h"
#include "collection/algorithm_repetition.h"
#include "collection/algorithm_repetition_data.h"
#include "collection/algorithm_services.h"
#include "collection/bulk_add.h"
#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/history.h"
#include "collection/learning_queues.h"
#include "collection/learning_statistics.h"
#include "collection/priority_queue.h"
#include "collection/retention.h"
#include "collection/settings.h"
#include "collection/timeline_services.h"
#include "collection/workload.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/failure_scope.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/record_file.h"
#include "foundation/text_helpers.h"
#include "platform/file_calls.h"

std::function<void(int step)> CommitStepHook;

namespace {

TStandInCommitNeighbours standInCommitNeighbours;
ICommitNeighbours* commitNeighbours = nullptr;

std::string Caption(std::int32_t n) { return CollectionNeighbours().ElementCaption(n); }

void Step(int n) {
  if (CommitStepHook) CommitStepHook(n);
}

// The last writes of every commit: the header (with the learning model), then, for a graded repetition,
// the outstanding queues, the element-changed message and the learning timeline.
void FinishCommit(TDatabase& db, std::int32_t e, bool automatic) {
  Step(10);
  db.WriteDataRecord(true);
  if (!automatic) {
    Step(11);
    db.SaveOutstandingQueues();
  }
  // The commit's writes go out together, before anything shown of the element reads the files again.
  SubmitGatheredWrites();
  if (automatic) return;
  LearningNeighbours().PostElementChanged(e);
  RegisterTimelineActivity(Now());
  FlushWrittenFiles(false);
}

// Takes a first repetition's element out of the pending queue and the running subset pass.
void LeavePending(TDatabase& db, std::int32_t e, ElementType type) {
  if (db.PendingQueue && db.PendingQueue->Contains(e)) {
    db.PendingQueue->Remove(e);
    CommitNeighbours().RemoveFromSubsetLearning(db, e, type);
  }
}

// Holds the element and workload files open across one commit, so that its steps share one handle each
// instead of opening them several times over. When the opening fails, each step opens and reports on its
// own as before. The element's schedule day, taken off and put back by the commit, is written once at
// its end.
class TCommitFiles {
public:
  explicit TCommitFiles(TDatabase& db) : db_(db) {
    if (db_.RepetitionSchedule) db_.RepetitionSchedule->HoldStores(true);
    try {
      db_.OpenElementInfoFile(elements_);
      db_.OpenWorkloadFile(workload_);
      if (db_.WorkloadFile.IsOpen()) HoldWorkloadWrites(db_);
    } catch (const std::exception&) {
    }
  }
  ~TCommitFiles() {
    try {
      StoreSchedule();
    } catch (...) {
      // The day stays in memory: the next save of the schedule writes it.
    }
    try {
      db_.CloseWorkloadFile(workload_);
      db_.CloseElementInfoFile(elements_);
    } catch (...) {
      // A destructor must not throw; a failed close leaves the handle to the next close.
    }
  }
  TCommitFiles(const TCommitFiles&) = delete;
  TCommitFiles& operator=(const TCommitFiles&) = delete;
  // The element is on its new day: the day goes to the file now, before the commit's last writes, and
  // the workload of its old and new day with it.
  void StoreSchedule() {
    WriteHeldWorkload(db_);
    if (db_.RepetitionSchedule) db_.RepetitionSchedule->HoldStores(false);
  }

private:
  TDatabase& db_;
  bool elements_ = false, workload_ = false;
};

// Every commit path passes here (the element window, scripts, batch tools). A full disk fails every
// step of a commit and every commit after it: the steps' errors make one message, and after a write the
// system refused the session writes nothing more (what the refused writes left is checked at the next
// opening); the commits after it write nothing and say nothing more. It covers the writing steps: the
// checks before them write nothing and report on their own. The steps' writes are gathered into one
// submission; a refusal found when it goes out counts as a refused write of its step.
class TCommitRefusals {
public:
  explicit TCommitRefusals(TDatabase& db) : db_(db), refusedBefore_(RefusedWriteCount()) {
    failures_.emplace(TFailureScope::Hold);
  }
  ~TCommitRefusals() {
    SubmitGatheredWrites();
    if (!failures_) return;
    std::string first = failures_->FirstError();
    if (first.empty()) first = gathered_.FirstRefusal();
    failures_.reset();
    if (RefusedWriteCount() != refusedBefore_) {
      StopWritingAndTell(db_, first);
    } else if (!first.empty()) {
      ShowError(first);
    }
  }
  TCommitRefusals(const TCommitRefusals&) = delete;
  TCommitRefusals& operator=(const TCommitRefusals&) = delete;

private:
  TDatabase& db_;
  long refusedBefore_;
  std::optional<TFailureScope> failures_;
  TGatheredWrites gathered_;
};

// The day-and-time text of the date messages: the short date, with the time unless it is midnight.
std::string DateTimeText(TDateTime t) { return FormatDateTime("c", t); }

}  // namespace

ICommitNeighbours& CommitNeighbours() { return commitNeighbours ? *commitNeighbours : standInCommitNeighbours; }
void SetCommitNeighbours(ICommitNeighbours* n) { commitNeighbours = n; }

void TDatabase::FetchOptimizationData(std::int32_t e, TRepetitionData& data) {
  try {
    TElementInfo r;
    ReadElementInfo(e, r);
    data.ElementNumber = e;
    const std::int32_t t = Today();
    if (t <= 0) {
      data.Today = 1;
      ShowError(std::string("Date before the first day:") + CRLF + "Today: " + DateTimeText(Now()) + CRLF +
                "First day: " + DateTimeText(DayNumberToDate(1)));
    } else {
      data.Today = checked::Field<std::uint16_t>(t);
    }
    if (r.FirstGrade > 127) checked::RangeError();
    data.FirstGrade = r.FirstGrade;
    data.OldInterval = r.Interval;
    data.LastRepetition = r.LastRepetition;
    data.UsedInterval = 0;
    if (r.Status == ElementStatus::Memorized)
      data.UsedInterval = ComputeUsedInterval(e, data.Today, data.LastRepetition);
    data.Repetitions = r.Repetitions;
    data.Lapses = r.Lapses;
    data.ForgettingIndex = r.ForgettingIndex != 0 ? r.ForgettingIndex : Header.DefaultForgettingIndex;
    data.AFactor = r.AFactor / 1000.0;
    data.UFactor = r.UFactor / 1000.0;
    data.Ordinal = r.Ordinal;
    data.HistoryLink = static_cast<std::uint32_t>(r.RepHist);
    data.GradeForgettingIndex = data.ExpectedForgettingIndex = data.NormalizedGrade = -1.0;
    data.RFactor = data.NewRFactor = data.OFactor = data.NewOFactor = -1.0;
    data.OptimumInterval = -1;
    data.Cases = 0;
  } catch (const std::exception&) {
    ShowError("Error fetching optimization data for " + Caption(e));
  }
}

void TDatabase::ComputeRepetitionResults(std::int32_t e, std::uint8_t grade, TRepetitionData& data, bool skip) {
  if (skip) return;
  try {
    TRepetitionData fetched;
    FetchOptimizationData(e, fetched);
    data = fetched;
    data.Grade = static_cast<std::int8_t>(grade);
    GetRepetitionData(data);
    CommitNeighbours().ShowItemRepetitionData(data);
  } catch (const std::exception& ex) {
    ShowErrorWithException("Cannot compute repetition results", &ex);
  }
}

void TDatabase::CommitItemOptimizationData(std::int32_t e, TRepetitionData data, bool automatic) {
  if (RefusesChange("record the repetition")) return;
  std::optional<TCommitRefusals> refusals;
  TCommitFiles files(*this);
  try {
    if (data.AFactor < 0.00001) {
      ReportUninitializedRepetitionData(data);
      ShowError("CommitItemOptimizationData on uninitialized data");
      return;
    }
    if (IsDeleted(e)) {
      ShowError("Repetition of a deleted item #" + std::to_string(e));
      return;
    }
    if (automatic) data.Grade = kGradeAutomatic;

    refusals.emplace(*this);
    Step(4);  // history, day subset, retention
    if (data.UsedInterval > 65535) checked::RangeError();
    std::int32_t link = static_cast<std::int32_t>(data.HistoryLink);
    RegisterRepetition(*this, e, data.NewRepetitions, data.NewLapses, automatic, link, data.UFactor,
                       data.ExpectedForgettingIndex, data.NewAFactor, data.Grade, data.Today, data.UsedInterval);
    data.HistoryLink = static_cast<std::uint32_t>(link);

    if (data.Repetitions == 0) {
      Step(5);  // out of the pending queue
      LeavePending(*this, e, ElementType::Item);
    } else {
      Step(6);  // off the schedule: the old record leaves the statistics and its day's workload
      RemoveFromSchedule(e);
      UpdateMeasuredForgettingIndex(*this, e);
    }

    Step(7);
    CommitOptimizationRecord(data);
    Step(8);
    SetOptimizationData(e, data);
    Step(9);  // on the schedule: the new record joins the statistics and its day's workload
    const std::int32_t day = std::int32_t(data.Today) + data.NewInterval;
    if (day > 65535) checked::RangeError();
    ScheduleElement(e, day);
    files.StoreSchedule();
    FinishCommit(*this, e, automatic);
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error commiting element optimization data", &ex);
  }
}

void TDatabase::SetOptimizationData(std::int32_t e, const TRepetitionData& data) {
  try {
    TElementInfo r;
    ReadElementInfo(e, r);
    // Every field is checked before the record is written: a value out of range fails the whole write.
    r.Repetitions = data.Repetitions;
    if (data.FirstGrade > 127) checked::RangeError();
    r.FirstGrade = data.FirstGrade;
    r.Interval = checked::Field<std::uint16_t>(data.OldInterval);
    r.LastRepetition = checked::Field<std::int16_t>(data.LastRepetition);
    r.Lapses = data.Lapses;
    if (r.Type == ElementType::Item) r.AFactor = checked::Field<std::uint16_t>(checked::Round(data.AFactor * 1000));
    const double u = data.UFactor > 60 ? 60.0 : data.UFactor;
    r.UFactor = checked::Field<std::uint16_t>(checked::Round(u * 1000));
    r.Status = ElementStatus::Memorized;
    r.Postpones = 0;
    r.RepHist = static_cast<std::int32_t>(data.HistoryLink);
    WriteElementInfo(e, r);
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error setting optimization data", &ex);
  }
}

void TDatabase::CommitTopicRepetition(std::int32_t e, std::int32_t interval, bool automatic, TElementInfo r) {
  if (WritesStopped(*this)) return;
  std::optional<TCommitRefusals> refusals;
  TCommitFiles files(*this);
  try {
    if (IsDeleted(e)) {
      ShowError("Reviewing deleted topic #" + std::to_string(e));
      return;
    }
    std::int32_t link = r.RepHist;
    const std::int32_t today = Today();
    std::int32_t used = today - r.LastRepetition;
    if (today < r.LastRepetition) {
      ShowError(std::string("Interval<1 at committing topic repetition") + CRLF +
                "Check if your date setting is and has been correct");
      used = 1;
    }
    std::int32_t day = today;
    if (today < 1) {
      ShowError(std::string("Negative date at committing topic repetition") + CRLF +
                "Check if your date setting is and has been correct");
      day = 1;
    }
    const int grade = automatic ? kGradeAutomatic : kGradeNone;

    refusals.emplace(*this);
    Step(4);
    if (r.Repetitions == 255) checked::RangeError();
    RegisterRepetition(*this, e, r.Repetitions + 1, r.Lapses, automatic, link, r.AFactor / 1000.0, 10,
                       r.AFactor / 1000.0, grade, day, used);
    std::int32_t n = interval >= 0 ? interval : TopicInterval(r, LearningNeighbours().LearningMode());

    Step(5);
    if (r.Repetitions == 0) LeavePending(*this, e, ElementType::Topic);
    if (DrillQueue) DrillQueue->Remove(e);
    if (r.Repetitions > 0) {
      Step(6);
      RemoveFromSchedule(e);
    }

    Step(8);
    ReadElementInfo(e, r);
    const std::int32_t o = r.Interval;
    if (r.Repetitions < 250) ++r.Repetitions;
    r.LastRepetition = checked::Field<std::int16_t>(today);
    if (n < 1) {
      n = 1;
      r.LastRepetition = checked::Field<std::int16_t>(today - 1);
    }
    r.Status = ElementStatus::Memorized;
    double a = r.AFactor / 1000.0;
    AdjustTopicAFactor(a, o, n, automatic);
    r.AFactor = checked::Field<std::uint16_t>(checked::Round(a * 1000));
    // An automatic commit moves the topic in the queue too, by a third of the change.
    ModifyPriority(e, static_cast<std::uint16_t>(o), static_cast<std::uint16_t>(std::min(n, 65535)), automatic, false);
    // A stored interval of 0 (a topic never scheduled) gives the ratio no base: the new interval stands alone.
    double u = (r.Repetitions != 1 && o != 0) ? checked::Div(n, o) : double(n);
    u = std::clamp(u, 1.0, 60.0);
    r.UFactor = checked::Field<std::uint16_t>(checked::Round(u * 1000));
    n = std::min(n, 50000);
    r.Interval = static_cast<std::uint16_t>(n);
    if (!automatic) r.Postpones = 0;
    r.RepHist = link;
    WriteElementInfo(e, r);

    Step(9);
    ScheduleElement(e, r.LastRepetition + n);
    files.StoreSchedule();
    FinishCommit(*this, e, automatic);
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error commiting topic repetition data", &ex);
  }
}

void ReturnToFinalDrill(TDatabase& db, std::int32_t element, int grade) {
  if (!db.DrillQueue) return;
  db.DrillQueue->Remove(element);
  if (grade < 4 && !CollectionSettings.SkipDrill) db.DrillQueue->Add(element, true);
}
