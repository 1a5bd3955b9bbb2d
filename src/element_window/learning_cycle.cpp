// The learning road of the element window: learning modes and sequences, the pages of a repetition,
// the preview of a grade, the commit and the final drill.
#include <exception>
#include <optional>
#include <string>

#include "collection/bulk_add.h"
#include "collection/commit.h"
#include "collection/database.h"
#include "collection/learning_statistics.h"
#include "collection/settings.h"
#include "collection/timeline_services.h"
#include "components/naming.h"
#include "element_window/element_window_core.h"
#include "foundation/access_level.h"
#include "foundation/failure_scope.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/system_info.h"
#include "navigation/element_sets.h"
#include "platform/clock.h"
#include "platform/file_calls.h"

namespace {
// Indexes into the repetition preview (TDatabase::LastRepetitionFigures).
enum PreviewCount { pcMemorized = 0, pcPending, pcOutstandingItems, pcOutstandingTopics, pcNewItems, pcDrill };
// Slots of the preview's Figures; the item and the topic computation fill different ones, and
// ClearRepetitionData resets them between repetitions.
enum PreviewFigure { pfForgettingIndex = 0, pfItemBurden, pfTopicBurden, pfLapses };
enum PreviewFlag { pfLapse = 0, pfRepetition };
// The interface label of the Next repetition button.
constexpr int kNextRepetitionLabel = 27;
}  // namespace

// The queue pointer may be null, so it is tested first; without a drill queue no element counts as
// held.
bool TElWindCore::DrillHolds(std::int32_t element) const { return db_.DrillQueue && db_.DrillQueue->Contains(element); }

// The guard tells the user itself, so a caller only has to return on false.
bool TElWindCore::CollectionAvailable() {
  if (db_.IsOpen) return true;
  ShowInformation("No collection is open");
  return false;
}

// Puts the window back to the state without an element. The fields are set directly, since
// SetElementMode would also work on the data and the day's figures of the collection.
void TElWindCore::CollectionClosed() {
  StopLearning(false);
  // StopLearning has just copied the running mode here. Cleared after that call, or
  // ResumePreviousLearningMode could bring back a mode of the closed collection.
  PreviousLearningMode = lmNone;
  // Stopped directly and not by StopStopwatch, which would add the time to db_.DayRepTime.
  if (RepetitionStopwatch.Running()) RepetitionStopwatch.Stop();
  view_.StopRepetitionStopwatch();
  Grade = NoGrade;
  RepetitionData = TRepetitionData();
  RepetitionDataShown = false;
  ElementNo = 0;
  LoadedElement = 0;
  ReloadPending = false;
  TemplateUsed = 0;
  SetModifyStatus(0);
  ElementMode = emDisplay;
  ActivePage = PageDisplay;
  view_.ShowPage(ActivePage);
  view_.ClearShownRepetitionData(false);
  view_.UpdateHistoryButtons(false, false);
}

// An unfinished pass recorded in the settings goes before standard learning. Only without one, or
// when its resumption is declined, does the given sequence come into use.
void TElWindCore::StartLearning(int sequence) {
  if (!CollectionAvailable()) return;
  // The resumable pass (TSubsetLearnRec) is kept in the collection settings.
  const int mode = CollectionSettings.LearningMode;
  if (mode != lmNone) {
    // A pass of the mode already running is resumed without a question; any other needs a clear
    // Yes, and both No and Cancel lead on to standard learning.
    bool resume = mode == LearningMode;
    if (!resume) {
      const std::string kind = mode == lmMaterialReview ? "material review"
                               : mode == lmTopicReview  ? "topic review"
                                                        : "subset learning";
      resume = AskYesNoCancel("Resume " + kind + "?\r\nSubset: " + CollectionSettings.SubsetTitle +
                              "\r\nDate: " + CollectionSettings.SubsetDate) == mrYes;
    }
    if (resume) {
      if (mode == lmMaterialReview)
        StartMaterialReview();
      else if (mode == lmTopicReview)
        StartTopicReview();
      else
        StartSubsetLearning();
      return;
    }
  }
  view_.FreeBranchLearning();
  if (db_.HasWorkToDo()) {
    LearningMode = lmStandard;
    LearningSequence = sequence;
    SetUpRepetitions();
    GoToNextRepetition();
  } else {
    ReportNothingToLearn();
  }
}

// The mode is set before the first step because GoToNextRepetition picks the source of elements by
// it.
void TElWindCore::StartPass(int mode) {
  LearningMode = mode;
  LearningSequence = lsOutstanding;
  SetUpRepetitions();
  GoToNextRepetition();
}

// A failure here is reported and goes no further, so the caller still moves on to the first
// repetition.
void TElWindCore::SetUpRepetitions() {
  try {
    view_.ActivateWindow();
    // The contents window does not follow the repetitions.
    view_.ReleaseContentsSynchronization();
  } catch (const std::exception&) {
    ShowError("Error setting up repetitions");
  }
}

// Settles a graded repetition still open, then takes the next element from the source that belongs
// to the learning mode. A source that gives 0 is exhausted and ends the learning.
void TElWindCore::GoToNextRepetition() {
  if (view_.VideoPromptOpen()) return;
  ReadPointSuppressed = false;
  // However the step ends, the arrow comes back.
  const THourglassScope hourglass;
  // With false a graded item is committed but a topic that was merely shown is not. After a
  // successful commit by NextRepetitionClick the page is already PageDisplay, and this call does
  // nothing.
  ExecuteUncommittedRepetition(false);
  std::int32_t next = 0;
  switch (LearningMode) {
    case lmNone:
      SetElementMode(emDisplay);
      return;
    case lmStandard:
      next = db_.RemoveDeletedFromQueues();
      if (next == 0) {
        StopLearning(true);
        SetElementMode(emDisplay);
        view_.ShowElementData(ElementNo);
        ReportNothingToLearn();
        return;
      }
      break;
    // These modes consist of one repetition, so there is no next element to look for.
    case lmMidInterval:
    case lmTestRepetition:
      SetElementMode(emDisplay);
      StopLearning(false);
      return;
    case lmSubset:
    case lmMaterialReview:
    case lmTopicReview:
      next = view_.NextSubsetRepetition();
      if (next == 0) {
        SetElementMode(emDisplay);
        StopLearning(true);
        return;
      }
      break;
    // Other modes, such as the two set by StartBrowserLearning, draw their elements at random.
    default:
      next = ChooseRandomElement();
      if (next == 0) {
        EndRandomLearning();
        return;
      }
  }
  ShowRepetitionElement(next);
}

// The old grade is dropped before the new element is opened. Items start with their question;
// other elements have nothing to answer and open in emNextRepetition, where SetLearningState
// supplies the grade.
void TElWindCore::ShowRepetitionElement(std::int32_t element) {
  Grade = NoGrade;
  NewElement(element, db_.GetElementType(element) == ElementType::Item ? emQuestion : emNextRepetition, ElementNo);
}

// The central switch of the window: page, repetition data, components, stopwatch and focus follow
// the mode from here. Modes below emQuestion show the display page; the rest get their page from
// SetLearningState.
void TElWindCore::SetElementMode(int mode) {
  try {
    // With read-only access every mode becomes emDisplay, so no question or grade page can be
    // reached.
    if (CurrentAccessLevel() == alReadOnly) mode = emDisplay;
    if (mode < emQuestion) {
      ActivePage = PageDisplay;
      view_.ShowPage(ActivePage);
    } else {
      SetLearningState(mode);
    }
    // Only emNextRepetition keeps the preview, which SetLearningState has just computed for it.
    if (mode != emNextRepetition) ClearRepetitionData(true);
    view_.SetComponentStates(mode);
    if (mode > emDragging) view_.ClearStatusText();
    if (mode == emQuestion) {
      // A question that follows a question still unanswered goes on timing: that time counts too.
      if (!RepetitionStopwatch.Running()) {
        RepetitionStopwatch.Start();
        // With base 0, StopStopwatch counts the whole elapsed time for the day.
        stopwatchBase_ = 0;
      }
      view_.StartRepetitionStopwatch();
    } else if (mode == emResumedQuestion) {
      // The question shown again within the same repetition goes on timing it.
      if (!RepetitionStopwatch.Running()) {
        // The time before the resumption is already in the day's total, so it becomes the base.
        // Stopped at 20 seconds and again at 35, the day gets 20 and then 15, while
        // LastRepetitionTime ends at 35.
        stopwatchBase_ = RepetitionStopwatch.Elapsed();
        RepetitionStopwatch.Resume();
      }
      view_.StartRepetitionStopwatch();
    } else {
      StopStopwatch();
      view_.StopRepetitionStopwatch();
    }
    ElementMode = mode;
    // Leeches are looked for when a question appears in the outstanding sequence, not in the drill
    // or among new elements.
    if ((mode == emQuestion || mode == emResumedQuestion) && LearningSequence == lsOutstanding &&
        IsLeech(db_, ElementNo, CollectionSettings.HuntSemiLeeches))
      CheckLeech();
    view_.SetDefaultFocus();
  } catch (const std::exception&) {
    ShowError("Cannot set element mode");
  }
}

// Chooses the page of a learning mode and, for emNextRepetition, computes and shows the outcome of
// the grade. Grade must be set before an item gets there.
void TElWindCore::SetLearningState(int mode) {
  try {
    // A question without answer components has nothing to uncover, so it falls to the last branch
    // and offers the grades at once.
    if (mode == emAnswer || mode == emResumedAnswer)
      ActivePage = PageGrade;
    else if (mode == emNextRepetition)
      ActivePage = PageNextRepetition;
    else
      ActivePage = view_.HasAnswerComponents() ? PageShowAnswer : PageGrade;
    view_.ShowPage(ActivePage);
    if (mode != emNextRepetition) return;
    const bool noCommit = IsProvisionalRepetition();
    TElementInfo info;
    db_.ReadElementInfo(ElementNo, info);
    if (info.Type == ElementType::Item) {
      ComputeItemRepetitionData(noCommit, info);
      view_.ShowRepetitionOutcome(true, Grade, RepetitionData, 0);
      view_.GiveRepetitionFeedback();
    } else {
      // Topics are not graded by the user; the fixed 4 lets them pass the Grade<0 test in
      // ExecuteUncommittedRepetition.
      Grade = 4;
      ComputeTopicRepetitionData(noCommit, info);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set learning state", &e);
  }
}

// Works by posted messages, so that SetElementMode can finish first. Cases 2 and 3 test again with
// false, whatever HuntSemiLeeches says; case 1 is content with the test already made by the
// caller.
void TElWindCore::CheckLeech() {
  switch (CollectionSettings.LeechMode) {
    case 1:
      view_.PostMessage(WM_ELWIND_LEECHMANAGER, 0, 0);
      break;
    case 2:
      if (IsLeech(db_, ElementNo, false)) view_.PostMessage(WM_ELWIND_LEECH, 1, 0);
      break;
    case 3:
      if (IsLeech(db_, ElementNo, false)) view_.PostMessage(WM_ELWIND_POSTPONE, 1, 0);
      break;
    default:
      break;
  }
}

// Tells whether a grade stays out of the learning data; the preview and both commit methods ask
// it, so they agree. The drill sequence is provisional in any mode. In random learning a pending
// element is committed, while one already memorized is not.
bool TElWindCore::IsProvisionalRepetition() {
  return LearningMode == lmNone || LearningMode == lmRandomTest || LearningMode == lmTestRepetition ||
         LearningSequence == lsDrill || (LearningMode == lmRandomLearning && !db_.IsPending(ElementNo));
}

// Fills RepetitionData and the preview of what the grade will change. The counts are differences,
// and those not set here rely on the reset by ClearRepetitionData.
void TElWindCore::ComputeItemRepetitionData(bool noCommit, const TElementInfo& info) {
  try {
    // Nothing is computed for a repetition that is not committed: no data of an earlier one may show.
    if (noCommit) RepetitionData = TRepetitionData();
    // The cast needs a grade from 0 to 5, the range that GradeClick and GradeComboChange let
    // through.
    db_.ComputeRepetitionResults(ElementNo, std::uint8_t(Grade), RepetitionData, noCommit);
    RepetitionDataShown = true;
    TLastRepetitionFigures& preview = db_.LastRepetitionFigures;
    // The drill is previewed for provisional repetitions too. The limit here is 4, while a lapse
    // is a grade below 3: a grade of 3 is no lapse but still sends the item to the drill. An item
    // already there with a low grade changes nothing.
    if (Grade >= 4 && DrillHolds(ElementNo)) preview.Counts[pcDrill] = -1;
    if (Grade < 4 && !CollectionSettings.SkipDrill && !DrillHolds(ElementNo)) preview.Counts[pcDrill] = 1;
    const TRepetitionData& d = RepetitionData;
    if (noCommit) {
      // nothing more to preview
    } else if (d.Repetitions == 0) {
      // A first repetition turns a pending item into a memorized one, hence +1 and -1.
      preview.Counts[pcMemorized] = 1;
      preview.Counts[pcPending] = -1;
      preview.Counts[pcNewItems] = 1;
    } else {
      // The computation has moved the data's last repetition to today; whether the item was due is
      // told by its record.
      if (db_.Today() >= info.LastRepetition + info.Interval) preview.Counts[pcOutstandingItems] = -1;
      preview.Figures[pfForgettingIndex] = ForgettingIndexChange(db_, Grade >= 3);
      preview.Figures[pfItemBurden] = BurdenChange(d.OldInterval, d.NewInterval);
      preview.Flags[pfLapse] = Grade < 3 ? 1 : 0;
      preview.Flags[pfRepetition] = 1;
      preview.Figures[pfLapses] = LapsesChange(db_, d.Lapses, d.NewLapses);
    }
    // The statistics window shows the graded repetition before it is committed.
    view_.RefreshStatistics();
  } catch (const std::exception&) {
    ShowError("Error computing item repetition data");
  }
}

// The topic counterpart has no grade to weigh: it previews the new interval and the change in
// burden, and writes nothing to RepetitionData.
void TElWindCore::ComputeTopicRepetitionData(bool noCommit, const TElementInfo& info) {
  try {
    RepetitionDataShown = true;
    TLastRepetitionFigures& preview = db_.LastRepetitionFigures;
    // Matches ExecuteTopicRepetition, which takes the topic out of the drill whatever the learning
    // mode.
    if (DrillHolds(ElementNo)) preview.Counts[pcDrill] = -1;
    // Computed even when nothing will be committed, because the outcome shown below includes it.
    const std::uint16_t newInterval = TopicInterval(info, LearningMode);
    if (!noCommit) {
      if (info.Repetitions == 0) {
        preview.Counts[pcPending] = -1;
        preview.Counts[pcNewItems] = 1;
      } else {
        if (db_.Today() >= info.LastRepetition + info.Interval) preview.Counts[pcOutstandingTopics] = -1;
        preview.Figures[pfTopicBurden] = BurdenChange(info.Interval, newInterval);
      }
    }
    view_.ShowRepetitionOutcome(false, Grade, RepetitionData, newInterval);
    view_.RefreshStatistics();
    view_.ShowTopicRepetitionData(info);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error computing topic repetition data", &e);
  }
}

// The figures are reset on every call, but the view is touched only when data was shown, so
// repeated calls cost no redrawing.
void TElWindCore::ClearRepetitionData(bool refreshStatistics) {
  try {
    db_.LastRepetitionFigures = TLastRepetitionFigures();
    if (RepetitionDataShown) {
      RepetitionDataShown = false;
      view_.ClearShownRepetitionData(refreshStatistics);
    }
  } catch (const std::exception&) {
    ShowError("Error resetting repetition data");
  }
}

// Commits the repetition on the page and updates the day's statistics. Topics are written only
// when commitTopic is true. Errors on the way are collected and told once at the end.
void TElWindCore::ExecuteRepetition(bool commitTopic) {
  // A commit that cannot write (a full disk) fails in many of its steps: the user hears of it once. After
  // a write the system refused, the session writes nothing more (every later commit would fail again, a
  // box each), and the next opening checks what the refused writes left.
  const long refusedBefore = RefusedWriteCount();
  // Optional, so that the scope can be closed by hand before the message at the end; a message
  // shown while it is open would be held as well.
  std::optional<TFailureScope> failures(std::in_place, TFailureScope::Hold);
  try {
    // Must come before ClearRepetitionData, which sets this count back to 0.
    db_.DayMaxOutstanding += db_.LastRepetitionFigures.Counts[pcNewItems];
    const bool item = db_.GetElementType(ElementNo) == ElementType::Item;
    if (item)
      ExecuteItemRepetition();
    else if (commitTopic)
      ExecuteTopicRepetition();
    ClearRepetitionData(false);
    if (item) UpdateRepetitionCounters();
    db_.SaveDayStatistics();
    LearningNeighbours().PostElementChanged(ElementNo);
    view_.RefreshAnalysisWindows();
    RegisterTimelineActivity(Now());
    // Leaving PageNextRepetition marks the repetition as done; ExecuteUncommittedRepetition would
    // otherwise commit it again.
    ActivePage = PageDisplay;
    view_.ShowPage(ActivePage);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error executing repetition", &e);
  }
  // Read before the reset below, since the scope that holds the message is gone afterwards.
  const std::string first = failures->FirstError();
  failures.reset();
  // A commit that met the refusal has stopped the writing and told it (its message is the first here).
  if (RefusedWriteCount() != refusedBefore && !WritesStopped(db_)) {
    StopWritingAndTell(db_, first);
    SetElementMode(emDisplay);
  } else if (!first.empty()) {
    // The writing was already stopped, so only the display mode and the message remain to be done.
    if (RefusedWriteCount() != refusedBefore) SetElementMode(emDisplay);
    ShowError(first);
  }
}

// A provisional grade skips the learning data and the day's counts, but is still passed on to the
// final drill.
void TElWindCore::ExecuteItemRepetition() {
  if (!IsProvisionalRepetition()) {
    db_.CommitItemOptimizationData(ElementNo, RepetitionData, false);
    CountTodaysRepetition(Grade);
  }
  ReturnToFinalDrill(db_, ElementNo, Grade);
}

// The record is read afresh for the commit. The topic leaves the drill queue even when the
// repetition is provisional.
void TElWindCore::ExecuteTopicRepetition() {
  TElementInfo info;
  db_.ReadElementInfo(ElementNo, info);
  if (!IsProvisionalRepetition()) db_.CommitTopicRepetition(ElementNo, -1, false, info);
  if (db_.DrillQueue) db_.DrillQueue->Remove(ElementNo);
}

// Called for items only. A grade of 2 adds one lapse and one repetition, a grade of 3 just the
// repetition; modes not listed here add neither.
void TElWindCore::CountTodaysRepetition(int grade) {
  if (LearningMode != lmStandard && LearningMode != lmSubset && LearningMode != lmMaterialReview) return;
  if (grade < 3) ++db_.DayLapses;
  ++db_.DayRepetitions;
}

// PageNextRepetition is the sign of a repetition not yet committed. Returns true only if one was
// executed, and then leaves the window in display mode.
bool TElWindCore::ExecuteUncommittedRepetition(bool commitTopic) {
  if (ElementNo == 0 || ActivePage != PageNextRepetition) return false;
  if (Grade < 0) {
    ShowError("Grade<0 in ExecuteUncommittedRepetition");
    return false;
  }
  ExecuteRepetition(commitTopic);
  SetElementMode(emDisplay);
  return true;
}

// Remembers the mode for ResumePreviousLearningMode. A second call in a row stores lmNone there,
// and nothing is left to resume.
void TElWindCore::StopLearning(bool freeBranch) {
  // Must run before the mode is reset. The range test relies on the order of the mode constants
  // from lmSubset to lmTopicReview.
  if (freeBranch && LearningMode >= lmSubset && LearningMode <= lmTopicReview) view_.FreeBranchLearning();
  PreviousLearningMode = LearningMode;
  LearningMode = lmNone;
  LearningSequence = lsNone;
}

// Standard learning is not restored, and a mode already running is left alone. Only the mode comes
// back; LearningSequence keeps its value.
void TElWindCore::ResumePreviousLearningMode() {
  if (LearningMode == lmNone && PreviousLearningMode != lmStandard) LearningMode = PreviousLearningMode;
}

void TElWindCore::StopRepetitions() {
  view_.ShowElementData(ElementNo);
  // Stopping the new items of standard learning leads into the final drill if one can begin.
  // BeginFinalDrill is called last, only once the other conditions hold, and the mode is still
  // lmStandard for the next step.
  if (LearningMode == lmStandard && LearningSequence == lsNew && db_.GetElementType(ElementNo) == ElementType::Item &&
      db_.BeginFinalDrill()) {
    GoToNextRepetition();
    return;
  }
  StopLearning(false);
  SetElementMode(emDisplay);
}

// Undoes one step according to the page shown. False means that no learning page was open and the
// caller's key or command was not used.
bool TElWindCore::StepBackInLearning() {
  if (ActivePage == PageShowAnswer) {
    StopRepetitions();
  } else if (ActivePage == PageGrade) {
    SetElementMode(emResumedQuestion);
  } else if (ActivePage == PageNextRepetition) {
    // In the drill the grade can be taken back; elsewhere the repetition is committed and learning
    // stops.
    if (LearningSequence == lsDrill)
      CancelGrade();
    else
      StopButtonClick();
  } else {
    return false;
  }
  return true;
}

// Takes an item back to its grade page, and the mode change clears the preview. Grade itself keeps
// its value, which GradeComboChange relies on. Other elements have no grade page to return to, so
// learning ends.
void TElWindCore::CancelGrade() {
  if (db_.GetElementType(ElementNo) == ElementType::Item) {
    RepetitionData = TRepetitionData();
    SetElementMode(emResumedAnswer);
  } else {
    StopLearning(false);
    SetElementMode(emDisplay);
  }
}

void TElWindCore::ReportNothingToLearn() { ShowInformation(LearningNeighbours().InterfaceText(41)); }

// Repeats the shown element without touching its learning data, as IsProvisionalRepetition holds
// for this mode.
void TElWindCore::StartTestRepetition() {
  if (CurrentAccessLevel() == alReadOnly || ElementNo == 0) return;
  LearningMode = lmTestRepetition;
  ShowRepetitionElement(ElementNo);
}

// Starts with the element already in the window. Unlike a test repetition, this one is committed.
void TElWindCore::StartMidIntervalRepetition() {
  LearningMode = lmMidInterval;
  LearningSequence = lsOutstanding;
  SetUpRepetitions();
  SetElementMode(emResumedQuestion);
}

// A question shown for the first time and a resumed one lead to different answer modes, so the
// distinction is kept.
void TElWindCore::ShowAnswerClick() {
  if (!CollectionAvailable() || ElementNo == 0) return;
  SetElementMode(ElementMode == emQuestion ? emAnswer : emResumedAnswer);
}

void TElWindCore::GradeClick(int grade) {
  if (!CollectionAvailable()) return;
  // The grade buttons and keys live on the page "Grade" only.
  if (ActivePage != PageGrade || grade < 0 || grade > 5) return;
  // Set before the mode, because SetLearningState computes the outcome from it. Nothing is
  // committed yet; the grade can still be changed on the next page.
  Grade = grade;
  SetElementMode(emNextRepetition);
}

void TElWindCore::NextRepetitionClick() {
  if (!CollectionAvailable()) return;
  // A second press that arrives after the page moved on must not commit the element shown now.
  if (ElementNo == 0 || ActivePage != PageNextRepetition) return;
  // The commit and the move to the next element fail together when nothing can be written.
  const TFailureScope failures;
  // True commits topics as well: pressing the button confirms the topic, which merely moving on
  // does not.
  ExecuteRepetition(true);
  GoToNextRepetition();
}

void TElWindCore::StopButtonClick() {
  if (!CollectionAvailable()) return;
  const TFailureScope failures;
  // Must precede StopRepetitions: once the mode is lmNone, the repetition would count as
  // provisional and stay out of the learning data.
  ExecuteRepetition(true);
  StopRepetitions();
}

void TElWindCore::ShowAnswerCancelClick() { SetElementMode(emDisplay); }

// The resumed mode lets the stopwatch go on from the time already measured.
void TElWindCore::CancelAtGradeClick() { SetElementMode(emResumedQuestion); }

void TElWindCore::GradeComboChange(int index) {
  // A typed text that names no grade must not reach the outcome.
  if (index < 0 || index > 5 || ActivePage != PageNextRepetition) return;
  // The list runs downwards: index 0 is grade 5, index 5 is grade 0.
  Grade = 5 - index;
  // Clears the outcome of the earlier grade before the new one is computed. A grade of 2 may have
  // set the drill count to 1; a grade of 4 for an item outside the drill writes nothing there and
  // needs it back at 0.
  CancelGrade();
  SetElementMode(emNextRepetition);
}

// Does nothing when the stopwatch is not running, so a repeated call cannot count the same time
// twice.
void TElWindCore::StopStopwatch() {
  if (!RepetitionStopwatch.Running()) return;
  RepetitionStopwatch.Stop();
  // Times are fractions of a day, and a day has 24 * 60 = 1440 minutes.
  constexpr double minute = 1.0 / 1440;
  const double interval = RepetitionStopwatch.Elapsed() - stopwatchBase_;
  // At most one minute is counted per stretch, so 90 seconds add 60; a user who walks away does
  // not inflate the day's total.
  db_.DayRepTime += interval < minute ? interval : minute;
  const double total = RepetitionStopwatch.Elapsed();
  LastRepetitionTime = total < minute ? total : minute;
}

// Modes of a single repetition, or none, have nothing to continue and ask no question. Declining
// ends the learning.
void TElWindCore::ContinueRepetitions() {
  if (LearningMode == lmNone || LearningMode == lmMidInterval || LearningMode == lmTestRepetition) return;
  // A translated interface asks with its "Next repetition" label.
  std::string question = "Continue repetitions?";
  if (LearningNeighbours().InterfaceTranslated()) {
    question = LearningNeighbours().InterfaceText(kNextRepetitionLabel);
    // The ampersand marks the shortcut letter of a button label and has no place in a message.
    std::erase(question, '&');
    question += "?";
  }
  if (AskYesNo(question) == mrYes) {
    GoToNextRepetition();
  } else {
    SetElementMode(emDisplay);
    StopLearning(false);
  }
}

void TElWindCore::MemberModified(std::int32_t wParam, std::int32_t lParam) {
  // Without an element ElementNo is 0 and would match an lParam of 0, hence the last test.
  if (wParam == 1 && lParam == ElementNo && ElementNo != 0) SetModifyStatus(msOwnData);
}

// Without an element or a collection the default states are returned; after an error, those set so
// far.
TDisplayButtons TElWindCore::DisplayButtonStates() {
  TDisplayButtons b;
  if (ElementNo == 0 || !db_.IsOpen) return b;
  try {
    const bool access = CurrentAccessLevel() > alReadOnly;
    const ElementStatus status = db_.GetStatus(ElementNo);
    b.Learn = access;
    // Element 1 can never be committed, whatever its status.
    b.Commit = status != ElementStatus::Memorized && access && ElementNo != 1;
    b.Reset = status == ElementStatus::Memorized && access;
    // A dismissed element keeps this button only if it is a task.
    b.Dismiss = status == ElementStatus::Dismissed ? db_.IsTask(ElementNo) && access : access;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting button status", &e);
  }
  return b;
}

void TElWindCore::StartBrowserLearning(bool random) {
  // An empty set ends at once, while no set at all means drawing from the whole collection.
  if (db_.RandomTestQueue && db_.RandomTestQueue->Count() == 0) {
    EndRandomLearning();
    return;
  }
  SetUpRepetitions();
  LearningMode = random ? lmRandomLearning : lmRandomTest;
  // Any sequence but lsOutstanding also keeps the leech check in SetElementMode out of these
  // passes.
  LearningSequence = lsNew;
  GoToNextRepetition();
}

// Browses without a repetition, yet the drawn element leaves the set here too. With 0 the window
// stays where it is.
void TElWindCore::GoToNextBrowserItem() {
  const std::int32_t next = ChooseRandomElement();
  if (next != 0) GoToElement(next);
}

// Returns 0 for a drained set and also after an error, so either one ends the random pass in
// GoToNextRepetition.
std::int32_t TElWindCore::ChooseRandomElement() {
  try {
    if (TQueue* set = db_.RandomTestQueue.get()) {
      // A drawn element leaves the set, so a drained set ends random learning.
      const std::int32_t e = TItems::RandomElement(*set, ElementNo, true);
      if (e != 0) view_.RefreshStatistics();
      return e;
    }
    // The whole collection: never the shown element or a deleted one.
    return db_.GetRandomElement(ElementNo);
  } catch (const std::exception&) {
    ShowError("Error fetching random element");
  }
  return 0;
}

void TElWindCore::EndRandomLearning() {
  ShowInformation("OK");
  StopLearning(true);
  // Called directly because StopLearning does this only for the modes from lmSubset to
  // lmTopicReview.
  view_.FreeBranchLearning();
  SetElementMode(emDisplay);
}
