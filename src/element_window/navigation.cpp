// Moves of the element window: to a given element, back and forward through the history, and
// through the knowledge tree (siblings, parent, tree order, first and last element).
#include "collection/database.h"
#include "collection/settings.h"
#include "element_window/element_window_core.h"
#include "foundation/element_history.h"
#include "foundation/system_info.h"

void TElWindCore::GoToElement(std::int32_t element) { NewElement(element, emDisplay, ElementNo); }

void TElWindCore::AddToHistory(std::int32_t element) {
  if (HistoryRecordingSuspended || element == 0) return;
  // While a text import stands in for the window's collection (closed meanwhile), the history is the
  // stand-in's: the same history file, read again when the collection reopens.
  TDatabase* db = &db_;
  if (!db->History && CollectionIsOpen()) db = &TheCollection();
  if (!db->History) return;
  db->History->Add(element);
  UpdateHistoryButtons();
}

void TElWindCore::UpdateHistoryButtons() {
  const bool back = db_.History && db_.History->Back.Count() > 0;
  const bool forward = db_.History && db_.History->Forward.Count() > 0;
  view_.UpdateHistoryButtons(back, forward);
}

void TElWindCore::BackButtonClick() {
  // Inside a web page Back means the page's own back.
  if (view_.GoBackInWebPages() || !db_.History) return;
  std::int32_t element = 0;
  do {
    element = db_.History->GoBack(ElementNo);
  } while (element != 0 && (element == ElementNo || db_.IsDeleted(element)));
  UpdateHistoryButtons();
  if (element == 0) return;
  ReadPointSuppressed = false;
  NewElement(element, emDisplay, 0);
}

void TElWindCore::ForwardButtonClick() {
  if (!db_.History) return;
  std::int32_t element = 0;
  do {
    element = db_.History->GoForward();
  } while (element != 0 && (element == ElementNo || db_.IsDeleted(element)));
  UpdateHistoryButtons();
  if (element == 0) return;
  ReadPointSuppressed = false;
  NewElement(element, emDisplay, 0);
}

void TElWindCore::MINextSiblingClick() {
  if (!CollectionAvailable() || ElementNo == 0) return;
  const std::int32_t sibling = db_.NextSibling(ElementNo);
  if (sibling != ElementNo && db_.ElementExists(sibling)) GoToElement(sibling);
}

void TElWindCore::MIPreviousSiblingClick() {
  if (!CollectionAvailable() || ElementNo == 0) return;
  const std::int32_t sibling = db_.PreviousSibling(ElementNo);
  if (sibling != ElementNo && db_.ElementExists(sibling)) GoToElement(sibling);
}

void TElWindCore::NavigationButtonClick(TNavigationButton button) {
  if (!CollectionAvailable()) return;
  std::int32_t target = ElementNo;
  switch (button) {
    case nbHome: target = 1; break;
    case nbPreviousElement: target = ElementNo != 0 ? db_.PreviousInTree(ElementNo) : 0; break;
    case nbParent: target = ElementNo != 0 ? db_.Parent(ElementNo) : 0; break;
    case nbNextElement: target = ElementNo != 0 ? db_.NextInTree(ElementNo) : 0; break;
    case nbEnd: target = db_.LastDescendant(1); break;
  }
  if (target == 0 || target == ElementNo) return;
  GoToElement(target);
  ShowArrow();
}

bool TElWindCore::EscapeInElement() {
  if (ElementNo == 0) return false;
  if (StepBackInLearning()) return true;
  if (SourceView) {
    // The element is shown through its template again, as the menu item leaves the source view.
    SaveElement();
    SourceView = false;
    view_.SetViewSource(false);
    ActivateElement(false);
    return true;
  }
  if (ElementMode < emDisplay) {
    SetElementMode(emDisplay);
    return true;
  }
  // Layouts and browsers to step back to belong to the main window.
  if (view_.EscapeToWindows()) return true;
  if (LearningMode != lmNone) {
    StopLearning(false);
    return true;
  }
  const std::int32_t home = CollectionSettings.DefaultElement;
  if (home != 0 && home != ElementNo && home <= db_.ElementCount()) {
    GoToElement(home);
    return true;
  }
  return false;
}
