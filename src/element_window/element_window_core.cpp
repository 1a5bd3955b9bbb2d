// The element window's life cycle without the window: choosing the shown element, activation and
// deactivation, the modification status and where a save writes.
#include "element_window/element_window_core.h"

#include <exception>

#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/templates.h"
#include "components/naming.h"
#include "element_window/element_templates.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "collection/settings.h"
#include "navigation/text_search.h"
#include "scheduling/pending_placement.h"
#include "scheduling/scheduling_neighbours.h"

bool HistoryRecordingSuspended = false;
int LeechPostponeInterval = 50;

// The collection's next-element routines read and advance the window's sequence directly; the rest
// of what they ask (labels, element-changed messages) stays with the neighbours installed before.
class TElWindCore::TSequenceLink : public ILearningNeighbours {
 public:
  // outer is held by reference and must outlive this link, since the core's destructor installs it
  // again.
  TSequenceLink(TElWindCore& core, ILearningNeighbours& outer) : core_(core), outer_(outer) {}
  int LearningSequence() override { return core_.LearningSequence; }
  void SetLearningSequence(int sequence) override { core_.LearningSequence = sequence; }
  int LearningMode() override { return core_.LearningMode; }
  std::string InterfaceText(int n) override { return outer_.InterfaceText(n); }
  bool InterfaceTranslated() override { return outer_.InterfaceTranslated(); }
  void PostElementChanged(std::int32_t element) override { outer_.PostElementChanged(element); }
  void CloseBrowsers() override { outer_.CloseBrowsers(); }
  void ReportNothingToLearn() override { core_.ReportNothingToLearn(); }
  ILearningNeighbours& Outer() { return outer_; }

 private:
  TElWindCore& core_;
  ILearningNeighbours& outer_;
};

// The collection asks the element window which element it shows and to reload it; what belongs to
// the task lists, the import settings and the subset operations stays with the neighbours installed
// before.
class TElWindCore::TElementLink : public IElementNeighbours {
 public:
  TElementLink(TElWindCore& core, IElementNeighbours& outer) : core_(core), outer_(outer) {}
  std::int32_t DisplayedElement() override { return core_.ElementNo; }
  void ReloadElement() override { core_.ReloadElement(); }
  // The member is kept in the core and passed on as well, so both sides agree on the current
  // template.
  void SetCurrentTemplate(std::int32_t member) override {
    core_.CurrentTemplate = member;
    outer_.SetCurrentTemplate(member);
  }
  // The import dialog's choice, else what was installed before.
  std::int32_t ImportItemTemplate(bool multipleChoice) override {
    const TImportTemplates& chosen = ImportTemplates();
    const std::int32_t member = multipleChoice ? chosen.MCTMember : chosen.QAMember;
    return member != 0 ? member : outer_.ImportItemTemplate(multipleChoice);
  }
  bool ImportShownTemplate(bool multipleChoice, std::int32_t& slot, int& choices) override {
    const TImportTemplates& chosen = ImportTemplates();
    // Without a template saved from the shown element the question goes on to the outer
    // neighbours. Otherwise slot and choices are both set, with 0 choices for question-and-answer
    // items.
    if (!(multipleChoice ? chosen.MCTShown : chosen.QAShown))
      return outer_.ImportShownTemplate(multipleChoice, slot, choices);
    slot = multipleChoice ? chosen.MCTSlot : chosen.QASlot;
    choices = multipleChoice ? chosen.MCTChoices : 0;
    return true;
  }
  void CountProcessed() override { outer_.CountProcessed(); }
  std::int32_t CurrentTasklist() override { return outer_.CurrentTasklist(); }
  std::string TasklistName(std::int32_t tasklist) override { return outer_.TasklistName(tasklist); }
  void MakeElementTask(TDatabase& c, std::int32_t n, std::int32_t t) override { outer_.MakeElementTask(c, n, t); }
  void ClearElementTask(TDatabase& c, std::int32_t n) override { outer_.ClearElementTask(c, n); }
  std::int32_t AddTask(TDatabase& c, std::int32_t t, std::int32_t n) override { return outer_.AddTask(c, t, n); }
  // Goes through the menu command, so the access check, the question to the user and the redraw
  // apply here too.
  void ResetRepetitionHistory(std::int32_t element) override { core_.MIResetRepHistClick(element); }
  IElementNeighbours& Outer() { return outer_; }

 private:
  TElWindCore& core_;
  IElementNeighbours& outer_;
};

// Each link takes the neighbours installed at this moment as its outer ones, so it is built before
// it is installed. Without linkNeighbours both links stay null and the program-wide neighbours are
// not touched.
TElWindCore::TElWindCore(TDatabase& db, IElWindView& view, bool linkNeighbours)
    : db_(db),
      view_(view),
      link_(linkNeighbours ? new TSequenceLink(*this, LearningNeighbours()) : nullptr),
      elementLink_(linkNeighbours ? new TElementLink(*this, ElementNeighbours()) : nullptr) {
  if (link_) SetLearningNeighbours(link_);
  if (elementLink_) SetElementNeighbours(elementLink_);
  view_.PassCollection = &db_;
  StopLearning(true);
}

// The outer neighbours are put back before the links are deleted, or the program would keep
// pointers to freed objects. Linked cores must therefore go in the reverse order of their
// creation.
TElWindCore::~TElWindCore() {
  if (elementLink_) SetElementNeighbours(&elementLink_->Outer());
  if (link_) SetLearningNeighbours(&link_->Outer());
  delete elementLink_;
  delete link_;
}

std::int32_t IElWindView::NextSubsetRepetition() {
  if (!PassCollection) return 0;
  const std::int32_t next = PassCollection->NextSubsetRepetition();
  // A pass taken up again marks what was searched for when it began.
  if (PassCollection->SubsetHighlightRequested) {
    // The request is cleared as it is taken, so the search text is set once for a resumed pass and
    // not again at every element.
    PassCollection->SubsetHighlightRequested = false;
    TakeHighlightText(CollectionSettings.HighlightString);
  }
  return next;
}

void IElWindView::FreeBranchLearning() {
  if (PassCollection) PassCollection->FreeBranchLearning();
}

// position is filled with a proposal before the user is asked. False without a collection or a
// pending queue, in which case position is left as it was.
bool IElWindView::AskPendingPosition(std::int32_t element, std::int32_t& position) {
  if (!CollectionExists() || !TheCollection().PendingQueue) return false;
  std::int32_t size = 0;
  ProposePendingPosition(element, size, position);
  return SchedulingNeighbours().AskPendingPlacement(size, position);
}

namespace {
// Used for error messages, often while another failure is being handled, so a caption that cannot
// be built gives way to the display title.
std::string Caption(TDatabase& db, std::int32_t element) {
  try {
    return ElementCaption(element);
  } catch (const std::exception&) {
    std::string title;
    db.GetDisplayTitle(element, title);
    return title;
  }
}
}  // namespace

std::int32_t TElWindCore::GetElementType() { return ElementNo == 0 ? 3 : std::int32_t(db_.GetElementType(ElementNo)); }

// Moves the window to another element. The checks come first and leave the shown element in place.
// Then a deleted target is replaced by the next live one, the pending repetition is committed, the
// old element is saved and left, and the new one is activated in the given mode.
void TElWindCore::NewElement(std::int32_t element, int mode, std::int32_t previous) {
  if (element == 0) return;
  try {
    if (view_.HTMLLoading()) {
      // Whatever the answer, this call does not move to the new element. Yes lets the loading go
      // on; any other answer saves and gives the loading up.
      if (AskYesNoCancel("HTML file did not finish loading\r\nDo you want to wait?") == mrYes) {
        view_.ActivateWindow();
      } else {
        // The components are about to be destroyed: what was edited in them is saved first.
        DeactivationLock = false;
        SaveElement();
        // With no loaded element recorded, the next activation counts as a fresh load and resets
        // the modification state.
        LoadedElement = 0;
        view_.AbandonHTMLLoading();
      }
      return;
    }
    const std::int32_t count = db_.ElementCount();
    if (element > count) {
      ShowError("Element beyond the end of the collection\r\nElement: " + std::to_string(element) +
                "\r\nLast element: " + std::to_string(count));
      return;
    }
    if (DeactivationLock) {
      ShowError("Deactivation locked at NewElement call\r\nYou may need to restart Korvantis");
      // The lock is released although this call is given up, so that the next one can get through.
      DeactivationLock = false;
      view_.ReleasePaintingLock();
      return;
    }
    view_.SetDrawingMode(false);
    try {
      view_.CloseElementDialogs();
    } catch (const std::exception&) {
      ShowError("Error closing dialogs");
    }
    {
      // A deleted element gives way to the next live one; a walk that leads back gives up (told).
      TTreeWalk walk(db_);
      while (element != 0 && db_.IsDeleted(element)) element = walk.Next(element);
      if (walk.Broken()) db_.ReportTreeCycle(walk.BrokenAt());
    }
    // Must run while ElementNo still names the old element and before Grade is cleared below.
    ExecuteUncommittedRepetition(false);
    Grade = NoGrade;
    ReloadPending = false;
    OutsideEdit = false;
    view_.ResetElementState();
    view_.RestoreMinimized();
    ElementMode = mode;
    // Entering the element already shown only sets the mode and the focus, without saving or
    // reloading. When the walk found no live element, element is 0 and the path below empties the
    // window.
    if (element == ElementNo && element != 0) {
      if (mode != emDisplay) SetElementMode(mode);
      view_.SetDefaultFocus();
      view_.PostAutoplay(element);
      return;
    }
    view_.CloseSearchDialog();
    AddToHistory(previous);
    // Saving goes by ElementNo, so the old element is left before the number changes. SourceView
    // is reset only afterwards, because WriteComponents reads it to decide what to write.
    DeactivateElement();
    if (SourceView) {
      SourceView = false;
      view_.SetViewSource(false);
    }
    ElementNo = element;
    ActivateElement(false);
    SetElementMode(mode);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error entering element " + Caption(db_, element), &e);
  }
}

// With no element the view is told to show none. Otherwise nothing is loaded while the collection
// is closed, deactivation is locked, an activation is already running or the element is deleted.
void TElWindCore::ActivateElement(bool resetMode) {
  if (db_.IsOpen) view_.EnableElementShortcuts(true);
  if (!db_.IsOpen || DeactivationLock || ElementNo == 0 || Activating || db_.IsDeleted(ElementNo)) {
    if (ElementNo == 0) view_.ActivateElement(0);
    return;
  }
  // The destructor clears the flag on every way out, exceptions included; a flag left set would
  // block all later activations.
  struct TActivating {
    bool& flag;
    explicit TActivating(bool& f) : flag(f) { flag = true; }
    ~TActivating() { flag = false; }
  } activating(Activating);
  try {
    // The title and every component text come from the text registry: its files are looked at once
    // for the element, not once per text.
    const TRegistryFilesScope texts(db_.TextRegistry.get());
    if (resetMode) ElementMode = emDisplay;
    // Only a change of element resets this state. Activating the same element again keeps the
    // marks of unsaved changes.
    if (ElementNo != LoadedElement) {
      LoadedElement = ElementNo;
      TemplateUsed = db_.GetElementTemplate(ElementNo);
      SetModifyStatus(0);
      ReloadPending = false;
    }
    view_.ActivateElement(ElementNo);
    view_.ShowElementData(ElementNo);
    view_.UpdateDisplayButtons();
    if (resetMode) SetElementMode(emDisplay);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error activating element", &e);
  }
}

void TElWindCore::DeactivateElement() {
  if (DeactivationLock || ElementNo == 0 || !db_.IsOpen) return;
  try {
    // The view hears of the leaving before the save and again after it. If the first call or the
    // save throws, the remaining steps are skipped.
    view_.DeactivateElement(ElementNo);
    SaveElement();
    view_.ElementLeft(ElementNo);
  } catch (const std::exception&) {
    // Leaving an element never stops on a failure here.
  }
}

// kinds is a set of bits added to those already there, and 0 clears them all. The bits decide in
// WriteComponents whether the element's own data, the template or both are written.
void TElWindCore::SetModifyStatus(std::uint8_t kinds) {
  try {
    if (kinds == 0) {
      Modified = false;
      ModifyStatus = 0;
      return;
    }
    if ((ModifyStatus & kinds) == kinds) return;
    Modified = true;
    ModifyStatus |= kinds;
    // Without a template the element's own data is the only place to save to, whatever kind of
    // change was made.
    if (TemplateUsed == 0) ModifyStatus |= msOwnData;
    if (ModifyStatus & msBreaksTemplate) {
      ModifyStatus |= msOwnData;
      view_.SetTemplateFlags(1);
    }
    // A change of the extras implies a change of the look, since WriteComponents passes on
    // ExtrasChanged only when the template itself is written.
    if (ModifyStatus & msTemplateExtras) {
      ModifyStatus |= msTemplateLook;
      view_.SetTemplateFlags(2);
    }
  } catch (const std::exception&) {
    ShowError("Error setting modified status of the element");
  }
}

// The editors hand over their content first, then the components are written. A failure in the
// editors is reported but does not stop the write.
void TElWindCore::SaveElement() {
  if (CurrentAccessLevel() != alFullAccess || ElementNo == 0) return;
  try {
    view_.SaveEditors();
  } catch (const std::exception&) {
    ShowError("Error saving editors");
  }
  WriteComponents();
}

// Settles which kinds of change apply, detaches the element from its template where they demand
// it, and hands the view a route that says where to write. Nothing is written without full access
// or without a change.
void TElWindCore::WriteComponents() {
  if (CurrentAccessLevel() != alFullAccess || ElementNo == 0) return;
  try {
    if (!Modified && ModifyStatus != 0) {
      ShowInformation("ModifyStatus indicates change while ComponentData is unchanged!");
      return;
    }
    // A change without a recorded kind counts as one of the element's own data, so it is not lost.
    if (Modified && ModifyStatus == 0) ModifyStatus = msOwnData;
    if (!Modified) return;
    // Detaching (kind 32, then kind 8) writes the element's own data in full.
    for (std::uint8_t kind : {msDetachOnSave, msBreaksTemplate}) {
      if ((ModifyStatus & kind) && db_.GetElementTemplate(ElementNo) != 0) {
        db_.SetElementTemplate(ElementNo, 0);
        // Kept in step with the collection, or the comparison of TemplateUsed with the stored
        // member below would report wrong template data.
        TemplateUsed = 0;
        ModifyStatus |= msOwnData;
      }
    }
    TElementInfo info;
    db_.ReadElementInfo(ElementNo, info);
    if (info.Status == ElementStatus::Deleted) {
      ShowError("Saving data for a deleted element\r\n" + Caption(db_, ElementNo));
      return;
    }
    // Read after the detaching above, so a detached element counts as having no template.
    const std::int32_t templateMember = db_.GetElementTemplate(ElementNo);
    bool templated = templateMember > 0;
    // In source view the template is left alone: the look bit is dropped, and own data is not
    // marked as coming from template content.
    if (SourceView) {
      templated = false;
      ModifyStatus &= std::uint8_t(~msTemplateLook);
    }
    if (TemplateUsed != templateMember)
      ShowError("Wrong template data\r\nTemplateUsed=" + std::to_string(TemplateUsed) +
                "\r\nItemInfo.Template=" + std::to_string(templateMember));
    TSaveRoute route;
    route.Element = ElementNo;
    // For an element with template 7, a change of own data alone sets WriteOwn and
    // OwnFromTemplateContent and leaves the template untouched. A change of the look alone sets
    // WriteTemplate with TemplateMember 7 and writes no own data.
    route.WriteOwn = (ModifyStatus & msOwnData) != 0;
    route.OwnFromTemplateContent = route.WriteOwn && templated;
    route.WriteTemplate = (ModifyStatus & msTemplateLook) && templateMember > 0;
    route.TemplateMember = route.WriteTemplate ? templateMember : 0;
    route.ExtrasChanged = route.WriteTemplate && (ModifyStatus & msTemplateExtras);
    if (route.WriteOwn || route.WriteTemplate) view_.WriteComponentData(route);
    // Reached only when the write did not throw; after a failure the marks stay, so a later save
    // tries again.
    Modified = false;
    SetModifyStatus(0);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot save components at " + Caption(db_, ElementNo), &e);
  }
}

// With forget the loaded components are dropped, so the next activation loads them anew and clears
// the modification marks. Unsaved changes must be written before that, as ReloadElement does.
void TElWindCore::InvalidateComponents(bool forget) {
  ReloadPending = true;
  if (forget) {
    LoadedElement = 0;
    view_.ForgetComponents();
  }
}

void TElWindCore::ReloadElement() {
  if (ElementNo == 0) return;
  SaveElement();
  InvalidateComponents(true);
  const std::int32_t element = ElementNo;
  const int learningMode = LearningMode, grade = Grade, mode = ElementMode;
  // With ElementNo at 0 the return counts as entering another element: NewElement does not take
  // its short path for the element already shown, and DeactivateElement has nothing to save a
  // second time.
  ElementNo = 0;
  GoToElement(element);
  // Entering an element clears the grade and sets the mode, so the values kept above are put back
  // after it.
  LearningMode = learningMode;
  Grade = grade;
  SetElementMode(mode);
}

// Tells whether the lock changed. The caller hands this to UnlockDeactivation, which makes nested
// locks work: the outer caller gets true, the inner one false, and only the outer one's unlock
// releases the lock.
bool TElWindCore::LockDeactivation(bool lock) {
  const bool changed = DeactivationLock != lock;
  DeactivationLock = lock;
  return changed;
}

void TElWindCore::UnlockDeactivation(bool changed) {
  if (changed) DeactivationLock = false;
}
