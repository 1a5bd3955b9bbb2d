#pragma once
// The decisions of the element window without the window: which element is shown and in which mode,
// the learning road (modes, sequences, pages, grades, commits), what changed and where a save goes,
// and the moves through the knowledge tree and the history. The Qt window owns the controls and
// implements IElWindView; everything the window itself has to do goes through that interface.
#include <cstdint>
#include <functional>
#include <string>

#include "collection/algorithm_repetition_data.h"
#include "collection/learning_queues.h"
#include "collection/records.h"
#include "foundation/stopwatch.h"

class TDatabase;

// TElementMode: the window's page state.
enum TElementMode : int {
  emEditing = 0,
  emDragging = 1,
  emDisplay = 2,
  emQuestion = 3,
  emAnswer = 4,
  emResumedQuestion = 5,
  emResumedAnswer = 6,
  emNextRepetition = 7
};

// TLearningMode: where the next element comes from.
enum TLearningMode : int {
  lmNone = 0,
  lmStandard = 1,
  lmMidInterval = 2,
  lmSubset = 3,
  lmMaterialReview = 4,
  lmTopicReview = 5,
  lmRandomLearning = 6,
  lmRandomTest = 7,
  lmTestRepetition = 8
};

// Captions of the bottom notebook's pages.
inline constexpr const char* PageDisplay = "Display";
inline constexpr const char* PageShowAnswer = "Show Answer";
inline constexpr const char* PageGrade = "Grade";
inline constexpr const char* PageNextRepetition = "Next Repetition";

// Private messages the core posts to its window (WM_USER + n).
inline constexpr int WM_ELWIND_AUTOPLAY = 3;
inline constexpr int WM_ELWIND_FEEDBACK = 11;
inline constexpr int WM_ELWIND_LEECH = 31;
inline constexpr int WM_ELWIND_READPOINT = 35;
inline constexpr int WM_ELWIND_POSTPONE = 36;
inline constexpr int WM_ELWIND_LEECHMANAGER = 38;
inline constexpr int WM_ELWIND_FILTER = 45;
inline constexpr int WM_ELWIND_FOCUS = 46;
inline constexpr int WM_ELWIND_CONTINUE = 47;
inline constexpr int WM_ELWIND_MODIFIED = 48;
inline constexpr int WM_ELWIND_DONE = 49;
inline constexpr int WM_ELWIND_FORCEREPETITION = 52;
inline constexpr int WM_ELWIND_LATERTODAY = 67;
inline constexpr int WM_ELWIND_PASTE = 69;
inline constexpr int WM_ELWIND_RELOADCOMPONENT = 70;

// Days a leech is postponed by the auto-postpone prompt (the leech manager sets it within 8..300).
extern int LeechPostponeInterval;

// The enabled state of the Display page's buttons.
struct TDisplayButtons {
  bool Learn = false, Commit = false, Reset = false, Dismiss = false, Hyperlink = false;
};

// The grade of a shown repetition that has not been graded yet.
inline constexpr int NoGrade = 6;

// ModifyStatus kinds (bit values of one byte).
inline constexpr std::uint8_t msParameters = 1;
inline constexpr std::uint8_t msTemplateLook = 2;
inline constexpr std::uint8_t msOwnData = 4;
inline constexpr std::uint8_t msBreaksTemplate = 8;
inline constexpr std::uint8_t msTemplateExtras = 16;
inline constexpr std::uint8_t msDetachOnSave = 32;

// What TElWind.SaveElement writes once the routing has been decided; the window's component data
// carries it out (own block, template member).
struct TSaveRoute {
  std::int32_t Element = 0;
  bool WriteOwn = false;                // kind 4: the element's own component block
  bool OwnFromTemplateContent = false;  // templated: own takes the element's part only
  bool WriteTemplate = false;           // kind 2 with a template member
  std::int32_t TemplateMember = 0;
  bool ExtrasChanged = false;  // kind 16
};

// The window's side of the element window: controls, focus, posted messages, component data.
class IElWindView {
 public:
  virtual ~IElWindView() = default;
  // The bottom notebook shows the page of this caption.
  virtual void ShowPage(const std::string& page) = 0;
  // Component states follow the element mode (question modes hide the answer components).
  virtual void SetComponentStates(int mode) = 0;
  virtual bool HasAnswerComponents() = 0;
  virtual void SetDefaultFocus() = 0;
  // WM_ELWIND_AUTOPLAY with the element.
  virtual void PostAutoplay(std::int32_t element) = 0;
  // Loads (or renews) the components of the element; frees them for 0.
  virtual void ActivateElement(std::int32_t element) = 0;
  // The loaded components are stale: the next activation reads them from the collection again.
  virtual void ForgetComponents() {}
  // The main window's element shortcuts on or off.
  virtual void EnableElementShortcuts(bool) {}
  // Stops what runs in the element before it is saved and left.
  virtual void DeactivateElement(std::int32_t element) = 0;
  // The element was saved on leaving: what it left pending (marked video fragments) is made now.
  virtual void ElementLeft(std::int32_t) {}
  // The per-element state of the controls: test state, marks, reference hint, image selection.
  virtual void ResetElementState() = 0;
  // A component being drawn belongs to the element shown until now: drawing ends on a change of element.
  virtual void SetDrawingMode(bool) {}
  // The window's painting lock is released (a leftover lock after a failure).
  virtual void ReleasePaintingLock() {}
  // A minimized window is shown again for the element it is given.
  virtual void RestoreMinimized() {}
  virtual void CloseElementDialogs() = 0;
  // Another element is about to show: the open search dialog was set up on what was shown until now.
  virtual void CloseSearchDialog() {}
  virtual void SetViewSource(bool on) = 0;
  // The item's outcome on the page "Next Repetition": new interval and date of the next repetition.
  virtual void ShowRepetitionOutcome(bool item, int grade, const TRepetitionData& data, int topicInterval) = 0;
  virtual void GiveRepetitionFeedback() = 0;
  virtual void ClearShownRepetitionData(bool refreshStatistics) = 0;
  virtual void StartRepetitionStopwatch() = 0;
  virtual void StopRepetitionStopwatch() = 0;
  virtual void UpdateHistoryButtons(bool back, bool forward) = 0;
  virtual void UpdateDisplayButtons() = 0;
  // An HTML component stepped back in its own browsing.
  virtual bool GoBackInWebPages() = 0;
  // Esc past the element: the contents window, a browser or the collection's default layout comes
  // back; true when one did.
  virtual bool EscapeToWindows() { return false; }
  virtual void SaveEditors() = 0;
  virtual void SetTemplateFlags(std::uint8_t flags) = 0;
  // Applies a template to the shown element (mode 0 imposes it, keeping it attached); false when the
  // user cancelled it.
  virtual bool LoadTemplate(std::int32_t /*templ*/, int /*mode*/) { return true; }
  virtual void WriteComponentData(const TSaveRoute& route) = 0;
  // The element data window shows the element.
  virtual void ShowElementData(std::int32_t element) = 0;
  virtual void ActivateWindow() = 0;
  // The contents window stops following the shown element (the Synch button raised).
  virtual void ReleaseContentsSynchronization() {}
  // An HTML component is still writing its document (HTMLLoading).
  virtual bool HTMLLoading() = 0;
  // Gives up the load: the components are destroyed, the painting lock released, pending messages
  // processed and HTMLLoading cleared.
  virtual void AbandonHTMLLoading() = 0;
  // An online-video page of an HTML component still shows its own prompt.
  virtual bool VideoPromptOpen() = 0;
  // The analysis and workload windows, when open, show the committed repetition.
  virtual void RefreshAnalysisWindows() = 0;
  // Posts the private message WM_USER + n to the window.
  virtual void PostMessage(int n, std::int32_t wParam, std::int32_t lParam) = 0;
  // The pass of subset learning, material review or topic review: the next element (0 when none) and
  // freeing it. The collection's pass answers; tests give their own.
  virtual std::int32_t NextSubsetRepetition();
  virtual void FreeBranchLearning();
  // The collection of the core that drives this view (set by the core).
  TDatabase* PassCollection = nullptr;
  // Stand-in for the pending placement dialog: the position of the element in the pending queue;
  // false when cancelled.
  virtual bool AskPendingPosition(std::int32_t element, std::int32_t& position);
  // The element data window forgets the repetition data it showed.
  virtual void ClearElementDataRepetition() {}
  // The answer a spell pad showed below itself goes.
  virtual void HideSpellResult() {}
  // The status panel's text of the mode left; a warning (in red) stays.
  virtual void ClearStatusText() {}
  // The component data's read-point is cleared (dismissing ends reading).
  virtual void ClearReadPoint() {}
  // The statistics window shows the collection's counters again.
  virtual void RefreshStatistics() {}
  // The element data window shows what the topic repetition will do.
  virtual void ShowTopicRepetitionData(const TElementInfo&) {}
  // Dismissing a task element (its task list decides); true when the task was removed.
  virtual bool DismissTask(std::int32_t element) { return false; }

  // ---- what the element commands ask of the window (element_commands.cpp) ----
  // A visible confirmation: the window's caption flashes.
  virtual void FlashWindowTimes(int times) {}
  // Done: the extract highlights of the HTML components go; all components go.
  virtual void DeleteExtractedTexts() {}
  virtual void DeleteComponents() {}
  // The delete command of the window (the contents window deletes, asking first).
  virtual void DeleteCurrentElement() {}
  // The contents window shows the branch and runs its learn ("learn") or postpone-branch
  // ("postpone") command; false when the window cannot, and the core's stand-in runs instead.
  virtual bool RunBranchCommand(std::int32_t branch, const std::string& verb) { return false; }
  // Queued private messages WM_USER + n of the window are dropped.
  virtual void RemovePostedMessages(int n) {}
  // The priority dialog (true on OK), the repetition history window.
  virtual bool EditPriority(std::int32_t element) { return false; }
  virtual void ShowRepetitionHistory(std::int32_t element) {}
};

// Where a new element goes: the category it joins, its parent, and the category's template for its
// type (0: none).
struct TAppendPlace {
  std::int32_t Category = 0;
  std::int32_t Parent = 1;
  std::int32_t Template = 0;
};

// Branch kinds of a new element: the current category, the current task list's category, and the
// current category with the collection's root as parent.
inline constexpr std::uint8_t bkCategory = 0, bkTasklistCategory = 1, bkRoot = 2;

class TElWindCore {
 public:
  // linkNeighbours: the collection asks this core which element is shown (the program's one element
  // window); an embedded second window leaves that to the first.
  TElWindCore(TDatabase& db, IElWindView& view, bool linkNeighbours = true);
  ~TElWindCore();
  TElWindCore(const TElWindCore&) = delete;
  TElWindCore& operator=(const TElWindCore&) = delete;

  // ---- data model ----
  std::int32_t ElementNo = 0;
  std::int32_t LoadedElement = 0;
  bool ReloadPending = false;
  std::int32_t TemplateUsed = 0;
  std::uint8_t ModifyStatus = 0;
  bool Modified = false;  // mirrors the component data's Modified flag
  bool SourceView = false;
  bool DeactivationLock = false;
  bool Activating = false;  // an activation in progress: one that messages processed meanwhile start does nothing
  bool OutsideEdit = false;
  bool ReadPointSuppressed = false;
  int ElementMode = emDisplay;
  int LearningMode = lmNone;
  int PreviousLearningMode = lmNone;
  int LearningSequence = lsNone;
  int Grade = NoGrade;
  TRepetitionData RepetitionData;
  bool RepetitionDataShown = false;
  std::string ActivePage = PageDisplay;
  // The repetition stopwatch runs while a question is shown; LastRepetitionTime is the measured
  // time of the last question in days, at most one minute.
  TStopWatch RepetitionStopwatch;
  double LastRepetitionTime = 0;
  // The template the collection last named as the window's current one.
  std::int32_t CurrentTemplate = 0;

  // ---- life cycle ----
  std::int32_t GetElementType();
  void NewElement(std::int32_t element, int mode, std::int32_t previous);
  void ActivateElement(bool resetMode);
  void DeactivateElement();
  void SetModifyStatus(std::uint8_t kinds);
  void SaveElement();
  // Writes the window's changed component data as SaveElement does, without reading the editors again:
  // a text just stored from an editor reaches the element at once, not when the element is left.
  void WriteComponents();
  void InvalidateComponents(bool forget);
  void ReloadElement();
  bool LockDeactivation(bool lock);
  void UnlockDeactivation(bool changed);
  // The collection closed: no element, no learning, the page "Display".
  void CollectionClosed();
  // False, after telling the user, when no collection is open.
  bool CollectionAvailable();

  // ---- learning ----
  void StartLearning(int sequence);
  void SetUpRepetitions();
  void GoToNextRepetition();
  void ShowRepetitionElement(std::int32_t element);
  void SetElementMode(int mode);
  void SetLearningState(int mode);
  bool IsProvisionalRepetition();
  void ComputeItemRepetitionData(bool noCommit, const TElementInfo& info);
  void ComputeTopicRepetitionData(bool noCommit, const TElementInfo& info);
  void ClearRepetitionData(bool refreshStatistics);
  void ExecuteRepetition(bool commitTopic);
  void ExecuteItemRepetition();
  void ExecuteTopicRepetition();
  void CountTodaysRepetition(int grade);
  bool ExecuteUncommittedRepetition(bool commitTopic);
  void StopLearning(bool freeBranch);
  void ResumePreviousLearningMode();
  void StopRepetitions();
  bool StepBackInLearning();
  void CancelGrade();
  void ReportNothingToLearn();
  void StartTestRepetition();
  void StartMidIntervalRepetition();
  void StartSubsetLearning() { StartPass(lmSubset); }
  void StartMaterialReview() { StartPass(lmMaterialReview); }
  void StartTopicReview() { StartPass(lmTopicReview); }
  // Random learning (true) or a random test (false) over the collection's random-test set, or over
  // the whole collection when there is no set.
  void StartBrowserLearning(bool random);
  void GoToNextBrowserItem();
  std::int32_t ChooseRandomElement();
  void EndRandomLearning();
  void CheckLeech();
  void HandleLeech(bool automatic);
  void AutoPostponePrompt(bool automatic);
  // Schedules the shown element on today + days; false (with a message) beyond the 16-bit days.
  bool ScheduleInDays(std::int32_t days);
  // -1 asks for the days (proposing the days left to the next repetition); false when cancelled.
  // A topic's A-Factor follows the new interval; changePriority lets the priority follow too.
  bool JumpInterval(std::int32_t interval, bool changePriority = false);
  // Commits what was graded, asks for the day of the next repetition and leaves the repetitions.
  void MIJumpIntervalClick();
  void UpdateRepetitionCounters();
  void AddRepetitionTime(double days);
  // WM_ELWIND_CONTINUE: "Continue repetitions?".
  void ContinueRepetitions();
  // WM_ELWIND_MODIFIED: a registry member of the shown element changed.
  void MemberModified(std::int32_t wParam, std::int32_t lParam);
  TDisplayButtons DisplayButtonStates();

  // ---- element learning commands used by the learning pages and the leech prompts ----
  bool MemorizeCurrentElement(int rule) { return MemorizeElement(rule, false); }
  bool MemorizeElement(int rule, bool commitFlag);
  bool ForgetElement(bool askPosition, bool confirm);
  bool DismissCurrentElement();
  bool DismissElement(std::int32_t element, bool ask);

  // ---- element learning commands of the menus (element_commands.cpp) ----
  // A menu command: a graded repetition is committed first, the interrupted pass resumes after it.
  void RunCommand(const std::function<void()>& body);
  // A command that stays on the element (history, drill): a graded repetition stays open to change.
  void RunInPlace(const std::function<void()>& body);
  // Memorize rule 2: between 1 + 9p and 10 + 30p days for the element's priority p.
  std::int32_t PriorityFirstInterval();
  // The first interval asked within 1..730 (a proposal of 0 or less: the item's grade-4 interval,
  // else 1 day); false when cancelled.
  bool AskFirstInterval(std::int32_t& interval, ElementType type);
  void MIRememberClick() { RunCommand([this] { MemorizeCurrentElement(0); }); }
  void MIResetClick() { RunCommand([this] { ForgetElement(true, true); }); }
  void MIDismissClick() { RunCommand([this] { DismissCurrentElement(); }); }
  // Done asks its two options ("dr"); Cancel does nothing.
  void MIDoneClick();
  void ExecuteDone(const std::string& options);
  void MILaterTodayClick();
  // Asks the element's new place in the outstanding queue; false when it is not there or cancelled.
  bool ShiftOutstandingPosition(std::int32_t element);
  void MIDrillClick();
  void MIForceRepetitionClick();
  void ForceRepetition();
  void ExecuteMidIntervalRepetition(std::int32_t interval, bool changePriority);
  // "learn" or "postpone" the branch of the shown element, climbing one level per No.
  void BranchCommand(const std::string& verb);
  void MILearnBranchClick() { RunCommand([this] { BranchCommand("learn"); }); }
  void MIPostponeClick() { RunCommand([this] { BranchCommand("postpone"); }); }
  // The branch of an element: itself when it is the root or has children, else its parent.
  std::int32_t BranchOf(std::int32_t element);
  // What the contents window's branch commands do, through the collection (until that window runs them).
  void RunBranchStandIn(std::int32_t branch, const std::string& verb);
  void MIShowRepetitionHistoryClick();
  // element: the one whose history goes (0: the element shown).
  void MIResetRepHistClick(std::int32_t element = 0);
  void MIModifyPriorityClick();
  // The duplicate of a memorized source is due tomorrow; of a pending or dismissed one it joins the
  // end of the pending queue.
  void ScheduleDuplicate(std::int32_t source, std::int32_t duplicate);
  // The guards of deleting: the root only informs, a deleted element is left alone.
  bool CanDeleteElement(std::int32_t element);

  // Buttons of the learning pages.
  void ShowAnswerClick();
  void GradeClick(int grade);  // NullClick .. BrightClick
  void NextRepetitionClick();
  void StopButtonClick();
  void ShowAnswerCancelClick();
  void CancelAtGradeClick();
  void RepetitionCancelClick() { CancelGrade(); }
  // The grade combo: items run from Bright (0) down to Null (5); other indexes are ignored.
  void GradeComboChange(int index);
  void CommitClick() { MemorizeCurrentElement(1); }
  void ResetButtonClick() { ForgetElement(true, true); }
  void DismissClick() { DismissCurrentElement(); }

  // ---- navigation ----
  void GoToElement(std::int32_t element);
  void AddToHistory(std::int32_t element);
  void UpdateHistoryButtons();
  void BackButtonClick();
  void ForwardButtonClick();
  void MINextSiblingClick();
  void MIPreviousSiblingClick();
  // The five buttons of the navigation bar: the target in the knowledge tree is shown, unless there
  // is none or it is the shown element.
  enum TNavigationButton { nbHome, nbPreviousElement, nbParent, nbNextElement, nbEnd };
  void NavigationButtonClick(TNavigationButton button);
  void Nexthierarchyelement1Click() { NavigationButtonClick(nbNextElement); }
  void Previoushierarchyelement1Click() { NavigationButtonClick(nbPreviousElement); }
  void MIParentElementClick() { NavigationButtonClick(nbParent); }
  void HomeBClick() { NavigationButtonClick(nbHome); }
  void EndBClick() { NavigationButtonClick(nbEnd); }
  // The learning part of Esc once the window has nothing of its own to step back from; true when
  // it acted.
  bool EscapeInElement();

  // ---- new elements (appending.cpp) ----
  // Tells the window that the tree got a new node (parent, element) before the element is shown.
  using TChildAdded = std::function<void(std::int32_t parent, std::int32_t element)>;
  // Full access only: a new element of the type (0 topic, 1 item, 2 task) under the branch kind's
  // category, shown with the category's template (applyTemplate), memorized (topic, item) or
  // dismissed (task), and left in editing. The new element, 0 when none was made.
  std::int32_t AppendElement(std::uint8_t type, std::uint8_t branch, bool commitFlag, bool applyTemplate,
                             const TChildAdded& childAdded = {});
  std::int32_t AppendNewElement(std::uint8_t type, bool commitFlag, const TChildAdded& childAdded = {}) {
    return AppendElement(type, bkCategory, commitFlag, true, childAdded);
  }
  // The category record of the branch kind, verified and stored, gives the place of a new element.
  TAppendPlace AppendPlace(std::uint8_t branch, ElementType type);
  // The collection's side of the contents window's new child: a pending element as the parent's last
  // child (the root when the parent is gone), titled after its category. 0 when none was added.
  std::int32_t AddChild(std::int32_t category, std::int32_t parent, ElementType type);
  // The shown new element takes the template's layout as its own data and keeps the template; an
  // item without a template gets a question and an answer text. False when the user cancelled the
  // template.
  bool ApplyNewElementTemplate(std::int32_t member);

 private:
  void StopStopwatch();
  void StartPass(int mode);
  bool DrillHolds(std::int32_t element) const;

  TDatabase& db_;
  IElWindView& view_;
  class TSequenceLink;
  TSequenceLink* link_;
  class TElementLink;
  TElementLink* elementLink_;
  double stopwatchBase_ = 0;
};

// Set while a browser walks through its element set: visited elements are not recorded.
extern bool HistoryRecordingSuspended;
