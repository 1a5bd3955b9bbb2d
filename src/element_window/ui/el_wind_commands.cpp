// TElWind: the learning commands' menu items and keys, and the element commands: duplicate, title,
// element type, swap question and answer, delete, the repetition history and the parameter dialogs.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWindow>
#include <exception>

#include "collection/database.h"
#include "collection/priority_queue.h"
#include "collection/ui/rep_history_form.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/naming.h"
#include "element_window/command_rules.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/menu_items.h"
#include "element_window/ui/page_access.h"
#include "element_window/ui/title_edit.h"
#include "foundation/access_level.h"
#include "foundation/element_history.h"
#include "foundation/messages.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_blocks.h"
#include "navigation/ui/contents_window.h"
#include "scheduling/ui/element_parameters_dialog.h"
#include "scheduling/ui/priority_dialog.h"


// Builds the items once, with handlers that look up the current element when clicked. The object
// names given here are the keys by which UpdateCommandMenus and the type submenu find the items
// again, so a renamed item must be renamed there too.
void TElWind::CreateCommandMenus(QMenu* learning) {
  // Returns the new action, which lets the type items below chain setCheckable onto it.
  auto add = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& key, const QString& hint,
                    auto handler) { return AddKeyedMenuItem(this, menu, name, text, key, hint, handler); };
  learning->addSeparator();
  add(learning, "MIDone", "D&one", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return),
      "Terminate the life of the element in incremental reading", [this] { core_->MIDoneClick(); });
  add(learning, "MILaterToday", "L&ater today", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J),
      "Schedule the element for review later today", [this] { core_->MILaterTodayClick(); });
  add(learning, "MIDrill", "Add to dri&ll", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
      "Add the element to the final drill", [this] { core_->MIDrillClick(); });
  add(learning, "MIForceRepetition", "&Execute repetition", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
      "Execute a repetition now", [this] { core_->MIForceRepetitionClick(); });
  learning->addSeparator();
  add(learning, "MILearnBranch", "Learn &branch", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L),
      "Make repetitions only in the current branch", [this] { core_->MILearnBranchClick(); });
  add(learning, "MIPostpone", "&Postpone branch", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P),
      "Postpone outstanding repetitions in the current branch", [this] { core_->MIPostponeClick(); });
  learning->addSeparator();
  add(learning, "MIShowRepetitionHistory", "Repetition &history", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
      "Show the history of repetitions for the current element", [this] { core_->MIShowRepetitionHistoryClick(); });
  add(learning, "MIResetRepHist", "Delete repetition histor&y", QKeySequence(),
      "Delete the history of repetitions for the current element", [this] { core_->MIResetRepHistClick(); });
  add(learning, "MIModifyPriority", "Pr&iority...", QKeySequence(Qt::ALT | Qt::Key_P), "Set the priority of the element",
      [this] { core_->MIModifyPriorityClick(); });
  add(learning, "MIEditParamters", "Para&meters...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
      "Edit or view item parameters", [this] {
        // The learning mode is resumed whether the dialog was accepted or not, as its result is
        // not looked at.
        EditElementParameters();
        core_->ResumePreviousLearningMode();
      });

  // The element's own commands.
  QMenu* element = ElementMenu->addMenu("&Element");
  element->setObjectName("MIEditPopup");
  add(element, "MITitle", "&Title...", QKeySequence(Qt::ALT | Qt::Key_T), "Provide a topic or item title",
      [this] { core_->RunCommand([this] { MITitleClick(); }); });
  QMenu* type = element->addMenu("T&ype");
  type->setObjectName("MIElementType");
  type->menuAction()->setStatusTip("Select the type of the current element");
  // The codes 0, 1 and 2 passed by these three items must agree with the ones compared when the
  // submenu opens.
  add(type, "MITopic", "&Topic", QKeySequence(), "Make the element a topic",
      [this] { core_->RunCommand([this] { SetElementType(0, true); }); })
      ->setCheckable(true);
  add(type, "MIItem", "&Item", QKeySequence(), "Make the element an item",
      [this] { core_->RunCommand([this] { SetElementType(1, true); }); })
      ->setCheckable(true);
  add(type, "MITask", "T&ask", QKeySequence(), "Make the element a task", [this] {
    core_->RunCommand([this] {
      // The type is set before the dialog opens, so the parameters are edited for an element that
      // is already a task.
      SetElementType(2, true);
      EditElementParameters();
    });
  })->setCheckable(true);
  // The check marks are worked out each time the submenu opens, since the type can change by other
  // routes. With no element t is -1, which matches none of the three and clears them all.
  connect(type, &QMenu::aboutToShow, this, [this] {
    const auto t = core_->ElementNo == 0 ? -1 : int(core_->GetElementType());
    NamedMenuItem(this, "MITopic")->setChecked(t == 0);
    NamedMenuItem(this, "MIItem")->setChecked(t == 1);
    NamedMenuItem(this, "MITask")->setChecked(t == 2);
  });
  CreateTemplateMenu(element);
  add(element, "MIDuplicate", "&Duplicate", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D),
      "Duplicate the current element", [this] { core_->RunCommand([this] { MIDuplicateClick(); }); });
  add(element, "MISwapQA", "S&wap question and answer", QKeySequence(), "Swap the question with the answer",
      [this] { core_->RunCommand([this] { MISwapClick(); }); });
  add(element, "MITransferElement", "T&ransfer...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
      "Transfer the element to another collection", [this] { MITransferElementClick(); });
  // Text after the tab is only displayed in the shortcut column; the empty key sequence means this
  // item does not claim the Del key itself.
  add(element, "MIDelete", "De&lete\tDel", QKeySequence(), "Delete the current element",
      [this] { DeleteCurrentElement(); });

  // Whole elements on the clipboard. The Copy submenu's items are not window keys: Ctrl+C goes to the
  // first of them that applies while the submenu is open.
  QMenu* copy = element->addMenu("&Copy");
  copy->setObjectName("MICopyTexts");
  // Unlike add, this helper takes no key, because Ctrl+C is handed out when the submenu opens.
  auto copyItem = [this, copy](const char* name, const char* text, const char* hint, auto handler) {
    QAction* a = copy->addAction(text, this, handler);
    a->setObjectName(name);
    a->setStatusTip(hint);
  };
  copyItem("MICopyQA", "&Question and answer", "Copy question and answer to the clipboard",
           [this] { CopyElementTexts(true); });
  copyItem("MICopyComponent", "&Component", "Copy the contents of the current component",
           [this] { MICopyComponentClick(); });
  copyItem("MICopyText", "&Texts", "Copy texts to the clipboard", [this] { CopyElementTexts(false); });
  copyItem("MICopyElementText", "&Element", "Copy the element to the clipboard",
           [this] { CopyElementTextToClipboard(); });
  // Enables the copy items for the shown element and moves Ctrl+C before the user sees the
  // submenu.
  connect(copy, &QMenu::aboutToShow, this, [this] { MICopyTextsClick(); });
  add(element, "MIPasteElement", "Paste as &new element", QKeySequence(), "Create a new element pasted from the clipboard",
      [this] { PasteAsNewItem(); });
  add(element, "MIElementPaste", "&Paste\tCtrl+V", QKeySequence(), "Paste data from the clipboard",
      [this] { PasteFromClipboard(host_->CurrentComponent); });
}

// Sets the items by three conditions: an element shown, access above read-only, and full access.
// The items found are used without a null check, so the menus must have been built before the
// first call and the names must match.
void TElWind::UpdateCommandMenus() {
  const bool shown = core_->ElementNo != 0;
  const int access = CurrentAccessLevel();
  for (const char* name : {"MIDone", "MIDrill", "MIForceRepetition", "MIEditParamters", "MIResetRepHist"})
    NamedMenuItem(this, name)->setEnabled(shown && access > alReadOnly);
  for (const char* name : {"MILaterToday", "MILearnBranch", "MIPostpone", "MIModifyPriority", "MIShowRepetitionHistory"})
    NamedMenuItem(this, name)->setEnabled(shown);
  // Transfer also needs both callbacks, one to choose the target and one to open the collection,
  // so it stays disabled until both are set.
  NamedMenuItem(this, "MITransferElement")
      ->setEnabled(shown && access == alFullAccess && OnChooseTransferTarget && OnOpenCollection);
  NamedMenuItem(this, "MITemplateMenu")->setEnabled(shown && access == alFullAccess);
  for (const char* name : {"MITitle", "MIElementType", "MIDuplicate", "MISwapQA", "MIDelete", "MIPasteElement", "MIElementPaste"})
    NamedMenuItem(this, name)->setEnabled(shown && access == alFullAccess);
}

// Adds a new element next to the source, copies the components into it and gives it a title
// derived from the source's. Returns the number of the new element, or 0 if none was added; an
// error after the addition is reported, but the number is still returned.
std::int32_t TElWind::MIDuplicateClick() {
  const std::int32_t source = core_->ElementNo;
  if (source == 0 || CurrentAccessLevel() != alFullAccess || !core_->CollectionAvailable()) return 0;
  std::int32_t copy = 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    if (isMinimized()) showNormal();
    core_->AddToHistory(source);
    // The caption is read while the source is still shown, because the new title is built from it
    // once the window has moved on.
    const std::string caption = windowTitle().toStdString();
    core_->DeactivateElement();
    const ElementType type = db_.GetElementType(source);
    copy = db_.AddElement(-1, source, type, 2);  // in the source's category
    if (copy > 0) {
      RefreshContentsNode(source);
      ExpandContentsElement(source);
      // One value is read and written to both elements, so source and copy end up asking for the
      // same priority.
      const double priority = GetPriority(source);
      SetPriority(source, priority);
      SetPriority(copy, priority);
      CopyComponents(source, copy, 1);
      TComponentData& data = host_->ComponentData();
      // Components are numbered from 1. Only the plain, spelling and RTF text types are switched
      // to editing; the others, HTML among them, keep the state they were copied with.
      for (int n = 1; n <= data.ComponentNo; ++n) {
        const std::uint8_t t = data.GetComponentType(n);
        if (t == ctText || t == ctSpell || t == ctRTF) host_->SetComponentState(n, emEditing);
      }
      SetDefaultFocus();
      core_->ScheduleDuplicate(source, copy);
      SetElementTitle(DuplicateTitle(caption));
      LearningNeighbours().PostElementChanged(copy);
      host_->TitleComponent = data.FindTitleComponent();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error duplicating element " + ElementCaption(source), &e);
  }
  // Placed after the catch so that the wait cursor is taken off on the error path too; each
  // override needs exactly one restore.
  QApplication::restoreOverrideCursor();
  return copy;
}

// Saves the shown element, settles a pending repetition and then runs the dialog of the same name
// from the global scope; without the leading colons the call would be to this method. Returns the
// dialog's answer.
bool TElWind::EditElementParameters() {
  const std::int32_t element = core_->ElementNo;
  if (element == 0 || CurrentAccessLevel() == alReadOnly) return false;
  core_->SaveElement();
  core_->ExecuteUncommittedRepetition(false);
  // The value returned here must go back to UnlockDeactivation, which pairs the two calls when a
  // lock was already in place. The lock spans the dialog so that the element stays active while it
  // is edited.
  const bool changed = core_->LockDeactivation(true);
  const bool ok = ::EditElementParameters(this, element);
  core_->UnlockDeactivation(changed);
  core_->SaveElement();
  SetDefaultFocus();
  return ok;
}

void TElWind::MITitleClick() {
  if (core_->ElementNo == 0 || CurrentAccessLevel() != alFullAccess) return;
  // Text selected in a page being edited is marked as the title reference; otherwise a title is chosen.
  const int n = host_->CurrentComponent;
  // The range test comes first and short-circuits, so the type and state are not asked for a
  // component that does not exist, such as number 0.
  if (n >= 1 && n <= host_->ComponentData().ComponentNo && host_->GetType(n) == ctHTML &&
      host_->ComponentData().GetComponentState(n) == 0)
    if (TWeb* web = PageOf(*host_, n, false); web && !web->GetSelHTML().empty()) {
      SetReferenceField("Title");
      return;
    }
  ChooseTitle();
}

// Gathers up to four candidates: the window's caption, the title component's text, the current
// component's text and the first text counted from component 1. If they leave nothing to decide
// the editor opens directly, otherwise the user picks one. The choice also settles which component
// the title belongs to from then on.
void TElWind::ChooseTitle() {
  try {
    host_->SaveEditors();
    // Works on its own copy and flattens it to one line, because a title is a single line and the
    // comparisons below would otherwise fail on line breaks alone.
    const auto single = [](std::string s) {
      std::string line;
      ToSingleLineWide(s, line);
      return line;
    };
    // The title component's text, else the first text: that component is the title component now.
    int firstNo = host_->TitleComponent;
    const std::string first = single(host_->GetTitleText(firstNo, false));
    // An empty text leaves the title component as it was.
    if (!first.empty()) host_->TitleComponent = firstNo;
    int currentNo = host_->CurrentComponent;
    std::string current;
    // The current component can be absent or out of range; current then stays empty instead of
    // being read.
    if (currentNo >= 1 && currentNo <= host_->ComponentData().ComponentNo)
      host_->ComponentData().GetComponentPlainText(currentNo, current);
    current = single(current);
    // This search starts from component 1 and not from the title component, so the two texts
    // differ when the title was taken from a later component.
    int ownNo = 1;
    const std::string firstOwn = single(host_->GetTitleText(ownNo, false));
    const std::string caption = windowTitle().toStdString();
    // No text can be offered, so only the present caption is left to edit.
    if (first.empty() && current.empty()) {
      ShowTitleEditor(core_->ElementNo, caption);
      return;
    }
    // When all four agree, a question would list the same title three times.
    if (first == current && current == firstOwn && first == caption) {
      ShowTitleEditor(core_->ElementNo, first);
      return;
    }
    // Avoids offering one text twice. If the title component and the current one both read "Lyon"
    // and the first text is "Paris", the first choice offers "Lyon" and the current one becomes
    // "Paris". The component number moves along with the text, so that the choice below records
    // the right component.
    if (current == first) {
      current = firstOwn;
      currentNo = ownNo;
    }
    std::string chosen;
    // Ampersands inside the titles are made literal, as a button would otherwise take them for key
    // marks like the ones before E, f and c. An answer other than the three letters leaves the
    // title alone.
    ChooseOptionCentered("Which title should be used?", {"E", "F", "C"}, chosen,
                         {"&Edit current title: " + LiteralAmpersands(caption), "Use &first text: " + LiteralAmpersands(first),
                          "Use &current text: " + LiteralAmpersands(current)});
    if (chosen == "E") {
      // Components count from 1, so 0 ties a title typed by hand to none of them.
      host_->TitleComponent = 0;
      ShowTitleEditor(core_->ElementNo, caption);
    } else if (chosen == "F") {
      host_->TitleComponent = firstNo;
      SetElementTitle(first);
    } else if (chosen == "C") {
      host_->TitleComponent = currentNo;
      SetElementTitle(current);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot choose the title", &e);
  }
}

// Queues caption flips and lets FlashStep work them off by timer. The timer is made on first use
// and belongs to the window, which deletes it. Three slow flashes ask the task bar for attention
// for 3 * 90 = 270 ms.
void TElWind::FlashWindowTimes(int times, bool fast) {
  if (times <= 0) return;
  const int pause = fast ? 50 : 90;
  // The task bar entry asks for attention while the window is not the active one.
  QApplication::alert(this, times * pause);
  if (!FlashTimer) {
    FlashTimer = new QTimer(this);
    FlashTimer->setObjectName("FlashTimer");
    connect(FlashTimer, &QTimer::timeout, this, [this] { FlashStep(); });
  }
  // Added to what is left, not replacing it: 2 requested while 3 remain makes 5. The interval is
  // shared, so the remaining flashes take on the pace of the latest request.
  flashesLeft_ += times;
  FlashTimer->setInterval(pause);
  // Flashes asked for while others run follow them.
  if (!FlashTimer->isActive()) FlashStep();
}

// Each step flips the caption once and uses up one count. With two requested, the direct call puts
// the mark on, the first timeout takes it off, and the second finds nothing left and stops the
// timer.
void TElWind::FlashStep() {
  if (flashesLeft_ <= 0) {
    FlashTimer->stop();
    return;
  }
  --flashesLeft_;
  // The window system draws the caption: the inverted one carries a mark in the title it shows, while
  // the window's own title, which commands read as the element's caption, stays as it is.
  captionInverted_ = !captionInverted_;
  // There is no native window handle before the window has first been created; the step is then
  // counted without drawing anything.
  if (QWindow* shown = windowHandle())
    shown->setTitle(captionInverted_ ? QStringLiteral("\u25cf ") + windowTitle() : windowTitle());
  // The first step is called directly, so this is what sets the timer going; on later steps it
  // restarts the interval.
  FlashTimer->start();
}

// Moves the contents window to the branch first, because the commands called there work on its
// current node. False means the branch could not be shown; true means only that the command was
// called, not how it ended.
bool TElWind::RunBranchCommand(std::int32_t branch, const std::string& verb) {
  // The contents window shows the branch and runs its own command on it.
  TContentsWindow& contents = EnsureContentsWindow(db_);
  if (!contents.MakeVisible(branch, true).isValid()) return false;
  // Any verb other than "postpone" is taken as learning.
  if (verb == "postpone") {
    contents.PostponeBranch(false);
  } else {
    // Without the shell the pass starts here.
    auto start = contents.StartBranchLearning;
    // A handler that is already installed is left in charge. Otherwise one is lent for this click
    // and removed afterwards, so the contents window does not keep a callback into this window;
    // its int argument is not needed here.
    if (!start) contents.StartBranchLearning = [this](int) { core_->StartSubsetLearning(); };
    contents.LearnClick();
    if (!start) contents.StartBranchLearning = nullptr;
  }
  return true;
}

// Takes the element as an argument, so it need not be the shown one. As with the parameters,
// deactivation is locked around the dialog and the lock's result is handed back on release.
bool TElWind::EditPriority(std::int32_t element) {
  const bool changed = core_->LockDeactivation(true);
  const bool ok = ::EditPriority(this, element);
  core_->UnlockDeactivation(changed);
  return ok;
}
