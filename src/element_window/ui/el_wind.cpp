// TElWind: construction, the view that carries out the core's decisions, the life cycle of the shown
// element, the window's events and its private messages.
#include "element_window/ui/el_wind.h"
#include "element_window/ui/el_wind_scripts.h"
#include "element_window/ui/tile_dialog.h"
#include "element_window/ui/format_bar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <charconv>
#include <cstring>
#include <exception>
#include <utility>

#include "collection/database.h"
#include "element_window/image_download.h"
#include "collection/ui/qt_fonts.h"
#include "collection/ui/rep_history_form.h"
#include "collection/settings.h"
#include "components/component_records.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/translation_dialog.h"
#include "element_window/ui/display_time_dialog.h"
#include "foundation/access_level.h"
#include "foundation/failure_scope.h"
#include "foundation/messages.h"
#include "foundation/system_info.h"
#include "foundation/ui/msg_dialog.h"
#include "platform/paths.h"
#include "platform/posted_messages.h"
#include "foundation/queue.h"
#include "foundation/text_blocks.h"
#include "navigation/ui/find_dialog.h"
#include "registries/member_rename.h"
#include "registries/registry.h"
#include "components/internal_links.h"

TElWind* ElWind = nullptr;

namespace {

// Private messages of the window that the core does not post.
constexpr int WM_ELWIND_PLAYCOMPONENT = 1;
constexpr int WM_ELWIND_REGISTRYLINK = 18;

// A right click (or the menu key) anywhere on a component's control or editor opens the component
// menu at full access; on a player pane by the user level alone. Text controls and editors would otherwise show their own menus, so the event
// is taken before it reaches them.
class TComponentMenuFilter : public QObject {
 public:
  explicit TComponentMenuFilter(TElWind& w) : QObject(&w), w_(w) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::ContextMenu || !watched->isWidgetType()) return false;
    QWidget* canvas = w_.ScrollBox1 ? w_.ScrollBox1->widget() : nullptr;
    auto* target = static_cast<QWidget*>(watched);
    if (!canvas) return false;
    // The element menu of the empty canvas: the menu key opens it from Basic on, a right click only
    // from the middle user level on.
    if (target == canvas || target == w_.ScrollBox1 || target == w_.ScrollBox1->viewport())
      return static_cast<const QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Mouse &&
             CollectionSettings.UserLevel < 2;
    if (!canvas->isAncestorOf(target)) return false;
    int n = 0;
    for (QWidget* p = target; p && p != canvas && n == 0; p = p->parentWidget()) n = ComponentTag(p);
    if (n < 1 || n > w_.Components().ComponentCount()) return false;
    const std::uint8_t type = w_.Components().GetType(n);
    const bool pane = type == ctSound || type == ctVideo;
    if (!pane && CurrentAccessLevel() != alFullAccess) return false;
    // A page that gave up the component menu: the engine opens its own on its request.
    if (type == ctHTML && !w_.Components().UsesOwnMenuOf(n)) return true;
    const auto* ce = static_cast<const QContextMenuEvent*>(e);
    QPoint at;  // 0, 0: the component's corner (menu key)
    if (ce->reason() == QContextMenuEvent::Mouse) at = canvas->mapFromGlobal(ce->globalPos());
    // A player pane has a menu of its own: it follows the user level (from the middle one on) and not the
    // access level.
    if (pane)
      w_.PopupPlayerMenu(n, at.x(), at.y());
    else
      w_.OpenComponentMenu(n, at.x(), at.y());
    return true;
  }

 private:
  TElWind& w_;
};

// Alt+F4 closes the element window as its frame's close button does, question included. The main
// menu lends the window its Exit item, whose Alt+F4 would end the program unasked; the window's own
// close comes first.
class TCloseKeyFilter : public QObject {
 public:
  explicit TCloseKeyFilter(TElWind& w) : QObject(&w), w_(w) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &w_) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_F4 || (k->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier) return false;
    k->accept();
    if (e->type() == QEvent::KeyPress) w_.close();
    return true;
  }

 private:
  TElWind& w_;
};

// Keeps the shown element in place while a modal dialog of a component command is open.
class TDeactivationGuard {
 public:
  explicit TDeactivationGuard(TElWindCore& core) : core_(core), changed_(core.LockDeactivation(true)) {}
  ~TDeactivationGuard() { core_.UnlockDeactivation(changed_); }
  TDeactivationGuard(const TDeactivationGuard&) = delete;
  TDeactivationGuard& operator=(const TDeactivationGuard&) = delete;

 private:
  TElWindCore& core_;
  bool changed_;
};


// The window whose captions follow renamed sounds (the program's element window).
TElWind* renameFollower = nullptr;

// A sound renamed by the user: the captions that showed its old name show the new one, in the shown
// element (stored with it) and in every other element using the sound.
void FollowRenamedSound(TDatabase& db, TComponentHost& host, TRegistry& sounds, std::int32_t member,
                        const std::string& oldName, const std::string& newName) {
  std::string old = oldName;
  JoinLines(old, " ");
  const auto follows = [&](const TComponentData& set, int c, const std::string& text) {
    std::string caption = text;
    JoinLines(caption, " ");
    return set.GetComponentType(c) == ctSound && set.GetSoundMember(c) == member && caption == old;
  };
  TComponentData& shown = host.ComponentData();
  for (int c = 1; c <= shown.ComponentNo; ++c)
    if (follows(shown, c, host.GetComponentText(c))) host.SetComponentText(c, newName);
  // Every user, also those beyond the member's listed ones: a sound used more often than the list holds
  // has the whole collection walked.
  db.VisitMemberUsers(sounds, member, "Renaming sound captions", 100, [&](std::int32_t e, const TElementInfo&) {
    if (e == shown.ElementNo || e <= 0) return;
    TComponentData set(&db);
    if (!set.Load(e)) return;
    bool changed = false;
    for (int c = 1; c <= set.ComponentNo; ++c) {
      std::string text;
      set.GetComponentText(c, text);
      if (!follows(set, c, text)) continue;
      set.SetComponentText(c, newName);
      changed = true;
    }
    if (changed) {
      set.SetModified(true);
      set.Save(e);
    }
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// the view: what the core asks of the window

class TElWind::TView : public IElWindView {
 public:
  explicit TView(TElWind& w) : w_(w) {}

  void ShowPage(const std::string& page) override { w_.ShowPage(page); }
  void SetComponentStates(int mode) override {
    // A change of mode takes the component numbers away.
    if (w_.host_->ComponentNumbersShown()) w_.host_->ShowComponentNumbers(false, false);
    w_.host_->ApplyElementModeToComponents(mode);
  }
  bool HasAnswerComponents() override { return w_.host_->HasAnswerComponents(); }
  void SetDefaultFocus() override { w_.SetDefaultFocus(); }
  void PostAutoplay(std::int32_t element) override { w_.PostMessageToSelf(WM_ELWIND_AUTOPLAY, 0, element); }
  void ActivateElement(std::int32_t element) override {
    TComponentHost& host = *w_.host_;
    if (element == 0) {
      host.DestroyComponents();
      return;
    }
    TElWindCore& core = *w_.core_;
    const bool fresh = host.LoadedElement() != element || w_.reloadForced_;
    if (fresh) {
      w_.reloadForced_ = false;
      std::string title;
      w_.db_.GetDisplayTitle(element, title);
      w_.setWindowTitle(QString::fromStdString(title));
      host.DestroyComponents();
      host.LoadComponents(element, core.SourceView);
      core.TemplateUsed = host.TemplateUsed();
    } else if (core.ReloadPending) {
      // A failed reload leaves it pending for the next showing.
      if (host.ReloadComponents(false)) core.ReloadPending = false;
    }
    // Leaving the element or the window closed the players; they open again, loading in the background.
    w_.OpenPlayerDevices();
    w_.UpdateInstantButtons();
    w_.PostMessageToSelf(WM_ELWIND_FOCUS, 0, element);
    // Each activation goes back to the read-point (a search keeps its hit through the keep-selection flag).
    if (!core.ReadPointSuppressed) w_.PostMessageToSelf(WM_ELWIND_READPOINT, 0, element);
    if (fresh) {
      w_.PostMessageToSelf(WM_ELWIND_AUTOPLAY, 0, element);
      if (w_.OnElementShown && w_.SynchButton->isChecked()) w_.OnElementShown(element);
    }
  }
  void ForgetComponents() override { w_.reloadForced_ = true; }
  void ReleasePaintingLock() override { w_.LockWindowPainting(false); }
  void EnableElementShortcuts(bool on) override { w_.EnableElementShortcuts(on); }
  void DeactivateElement(std::int32_t) override {
    TElWindScripts::Of(w_).TerminateScripts();
    // Sounds and videos fall silent when the element is left or the window loses activation.
    w_.host_->CloseAllPlayers();
    w_.DropImageExtract();
  }
  void ElementLeft(std::int32_t element) override {
    // The component numbers give way to the element mode's states again (the button comes up).
    if (w_.host_->ComponentNumbersShown()) w_.host_->ShowComponentNumbers(false);
    // The image download's working copies of this element go with it.
    if (w_.db_.IsOpen) DeleteImageDownloads(w_.db_.TempFolder(), element);
    w_.CreateVideoFragments();
  }
  void ResetElementState() override {
    TElWindScripts::Of(w_).ResetElementState();
    w_.CurrentReferenceTag.clear();
    w_.host_->SetComponentMark(0);
    w_.host_->ClearTestMarks();
  }
  void RestoreMinimized() override {
    if (w_.isMinimized()) w_.showNormal();
  }
  void SetDrawingMode(bool on) override {
    if (w_.DrawingMode != on) w_.SetDrawingMode(on);
  }
  // The dialogs of the element being left: its repetition history, the translation pane, the title editor.
  void CloseElementDialogs() override {
    if (TRepHistoryForm* history = RepetitionHistoryWindow()) history->close();
    HideTranslationEditor();
    w_.CloseTitleEditor();
  }
  void CloseSearchDialog() override { ::CloseSearchDialog(); }
  void SetViewSource(bool on) override {
    w_.reloadForced_ = true;
    if (w_.OnSourceViewChanged) w_.OnSourceViewChanged(on);
  }
  bool EscapeToWindows() override { return w_.OnEscapeToWindows && w_.OnEscapeToWindows(); }
  void ShowRepetitionOutcome(bool item, int grade, const TRepetitionData& data, int topicInterval) override {
    w_.ShowRepetitionOutcome(item, grade, data, topicInterval);
  }
  void GiveRepetitionFeedback() override { w_.GiveRepetitionFeedback(); }
  bool LoadTemplate(std::int32_t templ, int mode) override { return w_.LoadTemplate(templ, mode); }
  void ClearShownRepetitionData(bool refreshStatistics) override {
    w_.ClearOutcome();
    if (refreshStatistics) RefreshStatistics();
  }
  void StartRepetitionStopwatch() override {
    if (w_.OnRepetitionStopwatch) w_.OnRepetitionStopwatch(true);
  }
  void StopRepetitionStopwatch() override {
    if (w_.OnRepetitionStopwatch) w_.OnRepetitionStopwatch(false);
  }
  void UpdateHistoryButtons(bool back, bool forward) override { w_.UpdateHistoryButtons(back, forward); }
  void UpdateDisplayButtons() override { w_.UpdateDisplayButtons(); }
  bool GoBackInWebPages() override { return w_.GoBackInWebPages(); }
  void SaveEditors() override { w_.host_->SaveEditors(); }
  void SetTemplateFlags(std::uint8_t flags) override { w_.host_->ComponentData().Parameters.TemplateFlags = flags; }
  void WriteComponentData(const TSaveRoute& route) override { w_.host_->WriteComponentData(route); }
  void ShowElementData(std::int32_t element) override {
    if (w_.OnShowElementData) w_.OnShowElementData(element);
  }
  void ActivateWindow() override { w_.ActivateWindow(); }
  void ReleaseContentsSynchronization() override { w_.SynchButton->setChecked(false); }
  bool HTMLLoading() override { return ::HTMLLoading; }
  void AbandonHTMLLoading() override {
    w_.host_->DestroyComponents();
    if (w_.paintingLock_) w_.ToggleWindowPainting(true);
    ProcessPendingMessages();
    ::HTMLLoading = false;
  }
  bool VideoPromptOpen() override { return w_.VideoPromptOpen(); }
  void RefreshAnalysisWindows() override {
    if (w_.OnRepetitionCommitted) w_.OnRepetitionCommitted();
  }
  void PostMessage(int n, std::int32_t wParam, std::int32_t lParam) override { w_.PostMessageToSelf(n, wParam, lParam); }
  void ClearElementDataRepetition() override { ShowElementData(w_.core_->ElementNo); }
  void HideSpellResult() override { w_.host_->HideSpellResult(); }
  void ClearStatusText() override {
    if (w_.TopicStatus->palette().color(QPalette::WindowText) != QColor(Qt::red)) w_.TopicStatus->clear();
  }
  void ClearReadPoint() override { w_.host_->ComponentData().ClearReadPoint(); }
  bool DismissTask(std::int32_t element) override { return w_.DismissTask(element); }
  void RefreshStatistics() override {
    if (w_.OnRefreshStatistics) w_.OnRefreshStatistics();
  }
  void ShowTopicRepetitionData(const TElementInfo& info) override {
    if (w_.OnShowTopicRepetitionData) w_.OnShowTopicRepetitionData(info);
  }
  void FlashWindowTimes(int times) override { w_.FlashWindowTimes(times, true); }
  void DeleteComponents() override { w_.host_->DeleteComponents(); }
  void DeleteExtractedTexts() override { w_.DeleteExtractedTexts(); }
  void DeleteCurrentElement() override { w_.DeleteCurrentElement(); }
  bool RunBranchCommand(std::int32_t branch, const std::string& verb) override {
    return w_.RunBranchCommand(branch, verb);
  }
  void RemovePostedMessages(int n) override {
    QCoreApplication::removePostedEvents(&w_, TPostedMessageEvent::TypeOf(n));
  }
  bool EditPriority(std::int32_t element) override { return w_.EditPriority(element); }
  void ShowRepetitionHistory(std::int32_t element) override {
    if (w_.OnShowRepetitionHistory)
      w_.OnShowRepetitionHistory(element);
    else
      ::ShowRepetitionHistory(element, &w_);
  }

 private:
  TElWind& w_;
};

// ---------------------------------------------------------------------------------------------
// creation and destruction

TElWind::TElWind(TDatabase& db, QWidget* parent, bool secondary) : QMainWindow(parent), db_(db) {
  setObjectName("ElWind");
  setWindowTitle("Korvantis");
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ScrollBox1 = new QScrollArea(central);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setWidgetResizable(true);
  auto* canvas = new QWidget;
  canvas->setObjectName("PaintBox1");
  ScrollBox1->setWidget(canvas);
  layout->addWidget(ScrollBox1, 1);
  setCentralWidget(central);
  CreateNavigationBar();
  CreateBottomNotebook();
  layout->addWidget(BottomNotebook);
  CreateMenus();
  resize(640, 480);

  host_ = std::make_unique<TComponentHost>(db_, ScrollBox1, nullptr, !secondary);
  view_ = std::make_unique<TView>(*this);
  core_ = std::make_unique<TElWindCore>(db_, *view_, !secondary);
  host_->ElementMode = [this] { return core_->ElementMode; };
  host_->OnModified = [this](std::uint8_t kinds) { core_->SetModifyStatus(kinds); };
  host_->OnSetElementMode = [this](int mode) { core_->SetElementMode(mode); };
  host_->OnReplaceSelection = [this](int n, const std::string& text, int style) {
    return ReplaceSelection(n, text, style);
  };
  host_->OnSaveElement = [this] { SaveElement(); };
  host_->OnReloadElement = [this] { core_->ReloadElement(); };
  host_->OnTemplateChanged = [this](std::int32_t member) { core_->TemplateUsed = member; };
  host_->OnHyperlink = [this](std::int32_t element) { PostMessageToSelf(int(TPrivateMessage::ElGoToElement), 0, element); };
  host_->IsActiveForm = [this] { return isActiveWindow() || QApplication::activeWindow() == nullptr; };
  host_->OnLinkClicked = [this](const std::string& url) { ProcessInternalHyperlink(url); };
  host_->OnPlayComponent = [this](int n) { PlayComponent(n); };
  host_->OnToggleScript = [this](int n) { ToggleScript(n); };
  host_->OnScriptButton = [this](int n) { PlayButtonClick(n); };
  host_->OnStopAllPlayers = [this] { StopAllPlayers(); };
  host_->OnCloseMainPlayer = [this] {
    if (OnCloseMainPlayer) OnCloseMainPlayer();
  };
  host_->OnTestClick = [this](int n) { return EvaluateMultipleChoice(n); };
  host_->OnDefaultFocus = [this] { SetDefaultFocus(); };
  host_->OnSpellGrade = [this](int grade) { GradeByTest(grade); };
  host_->OnImageMouse = [this](int n, QEvent* e) { return ImageMouse(n, e); };
  host_->OnResetPictureHint = [this] { ResetPictureHint(); };
  host_->OnDeletingComponent = [this](int n) {
    // A component being drawn is not drawn over a layout that changes under it.
    if (Shadow) Shadow->hide();
    TElWindScripts::Of(*this).TerminateScripts();
    if (OnComponentDeleting) OnComponentDeleting(core_->ElementNo, n);
  };
  host_->OnKeepTemplateLink = [this] {
    if (core_->ModifyStatus & msTemplateExtras) core_->ModifyStatus &= std::uint8_t(~msBreaksTemplate);
  };
  host_->OnSoundLinked = [this](int n, std::int32_t member) { AdjustLinkedSoundText(n, member); };
  // The program's element window follows renamed sounds; a template window shows no element of the collection.
  if (!secondary) {
    renameFollower = this;
    OnMemberRenamed = [this](TRegistry& registry, std::int32_t member, const std::string& oldName,
                             const std::string& newName) {
      if (registry.Kind == rkSound) FollowRenamedSound(db_, *host_, registry, member, oldName, newName);
    };
  }
  host_->OnMatchPictureTemplate = [this] { return MatchPictureTemplate(); };
  // On the learning pages a component that only shows leaves Space, Enter and the grades to the page; a
  // text being typed in keeps them, the host passing on only its Esc. Esc always reaches the window,
  // also from a page being edited, which would keep it for itself.
  host_->OnControlKey = [this](int key, Qt::KeyboardModifiers modifiers) {
    const bool esc = key == Qt::Key_Escape && (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier;
    return (esc || ActivePage() != PageDisplay) && FormKeyDown(key, modifiers);
  };
  host_->OnPageShortcut = [this](int n, int key, Qt::KeyboardModifiers modifiers) { HTMLPageShortcut(n, key, modifiers); };
  host_->OnPageKey = [this](int n, int key, Qt::KeyboardModifiers modifiers) { return HTMLPageKeyDown(n, key, modifiers); };
  // Deleting every component leaves an empty element: the user may dismiss it (the core asks).
  host_->OnElementEmptied = [this] { core_->DismissCurrentElement(); };
  host_->OnComputeTiling = [this](int count, std::uint16_t& rows, std::uint16_t& columns) {
    return ComputeTiling(this, count, columns, rows, [this](QDialog& d) { return ExecDialog(d); });
  };
  // A typed text stored in its member is linked in the element's file at once: a crash before the
  // element is left keeps it.
  host_->OnTextStored = [this] {
    AdjustTitle();
    KeepStoredText();
  };
  host_->KeyTarget = this;
  host_->OnShowStatus = [this](const std::string& text) { TopicStatus->setText(QString::fromStdString(text)); };
  host_->OnFocusPageButton = [this] { FocusPageButton(); };
  host_->OnRichEditEnter = [this](int n) { RichEditEnter(n); };
  host_->OnLockWindowPainting = [this](bool lock) { return LockWindowPainting(lock); };
  host_->OnComponentNumbers = [this](bool on) {
    if (OnComponentNumbersChanged) OnComponentNumbersChanged(on);
    const std::int32_t element = core_->ElementNo;
    if (element == 0) return;
    std::string title;
    db_.GetDisplayTitle(element, title);
    setWindowTitle(on ? QString::number(element) + ": " + QString::fromStdString(title) : QString::fromStdString(title));
  };
  host_->AskColor = [this](std::int32_t& color) { return ChooseColor(color); };
  host_->AskDisplayTime = [this](std::uint8_t flags, const std::string& caption) {
    return ChooseDisplayTime(flags, caption);
  };
  ColorDialog = [this](std::int32_t& color) {
    const QColor chosen = QColorDialog::getColor(ComponentColorToQColor(color, Qt::white), this);
    if (!chosen.isValid()) return false;
    color = QColorToComponentColor(chosen);
    return true;
  };
  DisplayTimeDialog = ShowDisplayTimeDialog;
  host_->AskFont = [this](TFont& font) { return ChooseFont(font); };
  FontDialog = [this](TFont& font) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, ToQFont(font, this->font()), this, tr("Font"));
    if (ok) FromQFont(chosen, font);
    return ok;
  };
  InstallContentHooks();
  FormatBar = new TFormatBar(*this, this);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, FormatBar);
  QApplication::instance()->installEventFilter(new TComponentMenuFilter(*this));
  QApplication::instance()->installEventFilter(new TCloseKeyFilter(*this));

  // FormKeyDown sees the keys of the page buttons and of components that only display.
  for (QPushButton* b : findChildren<QPushButton*>()) b->installEventFilter(this);
  ScrollBox1->installEventFilter(this);
  canvas->installEventFilter(this);
  // Alt + click on the navigation bar or the bottom notebook cycles the editing modes.
  for (QWidget* w : {static_cast<QWidget*>(NavigationBar), NavPanel, ButtonPanel,
                     static_cast<QWidget*>(BottomNotebook)})
    w->installEventFilter(this);
  for (int i = 0; i < BottomNotebook->count(); ++i) BottomNotebook->widget(i)->installEventFilter(this);

  // FormCreate: no element, no learning, contents synchronisation on, the page "Display".
  SynchButton->setChecked(true);
  ShowPage(PageDisplay);
  ApplyUserLevel();
  ResetLoadedElement();
  if (!ElWind && !secondary) ElWind = this;
  InstallWindowOrganising();
  InstallArranging();
  InstallTemplateLinks();
  InstallPictureLinks();
  InstallArticleCommands();
}

TElWind::~TElWind() {
  if (ElWind == this) ElWind = nullptr;
  // No right click may reach the components while they go.
  for (QObject* child : children())
    if (dynamic_cast<TComponentMenuFilter*>(child)) delete child;
  // FormDestroy: the shown element is saved and freed before the core lets go of the collection.
  try {
    if (core_->ElementNo != 0) {
      core_->DeactivateElement();
      FreeElement();
    }
  } catch (const std::exception&) {
  }
  host_->OnModified = nullptr;
  host_->OnElementEmptied = nullptr;
  host_->OnTextStored = nullptr;
  host_->OnLinkClicked = nullptr;
  host_->OnImageMouse = nullptr;
  host_->OnDeletingComponent = nullptr;
  host_->OnKeepTemplateLink = nullptr;
  host_->OnSoundLinked = nullptr;
  if (renameFollower == this) {
    OnMemberRenamed = nullptr;
    renameFollower = nullptr;
  }
  host_->OnMatchPictureTemplate = nullptr;
  host_->OnFocusPageButton = nullptr;
  host_->OnRichEditEnter = nullptr;
  host_->OnLockWindowPainting = nullptr;
  host_->OnResetPictureHint = nullptr;
  core_.reset();
  view_.reset();
  host_.reset();
}

TElWindCore& TElWind::Core() { return *core_; }
TComponentHost& TElWind::Components() { return *host_; }
std::int32_t TElWind::ElementNo() const { return core_->ElementNo; }

// ---------------------------------------------------------------------------------------------
// the shown element

void TElWind::NewElement(std::int32_t element, int mode, std::int32_t previous) {
  const bool c = LockWindowPainting(true);
  if (element != core_->ElementNo) DropImageExtract();
  ResetZoomPoints();
  hintRange_.Reset();
  core_->NewElement(element, mode, previous);
  if (core_->ElementNo == element) ResetFullCrops();
  // The lock may have been given up inside (an abandoned HTML load); only ours is released here.
  if (c) LockWindowPainting(false);
}

void TElWind::GoToElement(std::int32_t element) { NewElement(element, emDisplay, core_->ElementNo); }

void TElWind::ActivateElement(bool resetMode) { core_->ActivateElement(resetMode); }

void TElWind::DeactivateElement() { core_->DeactivateElement(); }

void TElWind::SaveElement() { core_->SaveElement(); }

void TElWind::KeepStoredText() { core_->WriteComponents(); }

std::int32_t TElWind::GetElementType() { return core_->GetElementType(); }

void TElWind::FreeElement() {
  if (core_->DeactivationLock) return;
  try {
    host_->DestroyComponents();
    core_->ElementNo = 0;
    ResetLoadedElement();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot destroy topic", &e);
  }
}

void TElWind::ResetLoadedElement() {
  core_->LoadedElement = 0;
  // A component being drawn has no element to go into.
  if (DrawingMode) SetDrawingMode(false);
  core_->DeactivationLock = false;
}

void TElWind::CollectionClosed() {
  try {
    HideTranslationEditor();
    host_->DestroyComponents();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot destroy topic", &e);
  }
  core_->CollectionClosed();
  ResetLoadedElement();
  setWindowTitle(QString());
  TopicStatus->clear();
  ApplyUserLevel();
}

void TElWind::SetViewSource(bool on) {
  if (core_->SourceView == on) return;
  core_->SaveElement();
  core_->SourceView = on;
  view_->SetViewSource(on);
  if (core_->ElementNo != 0) core_->ActivateElement(false);
}

void TElWind::InvalidateComponents(bool forget) { core_->InvalidateComponents(forget); }

void TElWind::ReloadElement() { core_->ReloadElement(); }

void TElWind::CopyComponents(std::int32_t source, std::int32_t target, int mode) {
  if (CurrentAccessLevel() != alFullAccess) return;
  if (source == 0 || target == 0) {
    ShowError("Wrong copy request\r\nSource=" + std::to_string(source) + "\r\nDest=" + std::to_string(target));
    return;
  }
  try {
    core_->DeactivateElement();
    db_.CopyComponentData(source, target, mode != 0);
    if (target == core_->ElementNo) {
      InvalidateComponents(true);
      core_->ActivateElement(false);
    } else {
      NewElement(target, emDisplay, 0);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot copy from #" + std::to_string(source) + " to #" + std::to_string(target), &e);
  }
}

void TElWind::SaveWindowCoordinates(int& top, int sign, int& height) {
  try {
    auto take = [&](int h) {
      top += sign * h;
      height -= sign * h;
    };
    if (!CollectionSettings.HideNavigation) take(style()->pixelMetric(QStyle::PM_TitleBarHeight));
    if (menuWidget() && menuWidget()->isVisible()) take(menuWidget()->height());
    if (NavigationBar->isVisible()) take(NavigationBar->height());
    if (BottomNotebook->isVisible()) height -= sign * BottomNotebook->height();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error modifying element window coordinates", &e);
  }
}

// ---------------------------------------------------------------------------------------------
// window services

namespace {
// A window of the program that is open (shown), by its object name.
QWidget* OpenWindowNamed(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String(name)) return w;
  return nullptr;
}

// The message layer's box on screen: the program's own message box, else the standard box it uses for the
// confirmation with All and for the last-resort system message.
QWidget* OpenMessageDialog() {
  if (CurrentMsgDialog && CurrentMsgDialog->isVisible()) return CurrentMsgDialog;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && qobject_cast<QMessageBox*>(w)) return w;
  return nullptr;
}

void BringToFront(QWidget* w) {
  w->raise();
  w->activateWindow();
}
}  // namespace

void TElWind::ActivateWindow() {
  // A window that has to answer first keeps the front: the spell check, a password and the task manager
  // keep it where it is; the sort criteria, the text import and the options come forward instead.
  for (const char* waiting : {"SpellDlg", "PasswordDlg", "TaskManager"})
    if (OpenWindowNamed(waiting)) return;
  for (const char* first : {"RepSortDlg", "ImportTXTDlg", "Options"})
    if (QWidget* w = OpenWindowNamed(first)) {
      BringToFront(w);
      return;
    }
  if (OpenWindowNamed("PlanDlg")) return;
  QWidget* answering = OpenMessageDialog();
  if (!answering) answering = OpenWindowNamed("CatWizDlg");
  if (answering) {
    BringToFront(answering);
    return;
  }
  const bool changed = core_->LockDeactivation(true);
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  core_->UnlockDeactivation(changed);
  SetDefaultFocus();
}

void TElWind::SetDefaultFocus() {
  if (!isVisible()) return;
  host_->SetDefaultFocus();
  if (!ComponentHasFocus()) FocusPageButton();
}

bool TElWind::LockWindowPainting(bool lock) {
  if (lock == paintingLock_) return false;
  paintingLock_ = lock;
  setUpdatesEnabled(!lock);
  if (lock)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
  return true;
}

void TElWind::ToggleWindowPainting(bool changed) {
  if (changed) LockWindowPainting(!paintingLock_);
}

void TElWind::QuitProgram() {
  if (OnQuit) OnQuit();
}

bool TElWind::GoBackInWebPages() {
  bool result = false;
  try {
    for (int n = 1; n <= host_->ComponentCount(); ++n) {
      TWeb* web = host_->GetType(n) == ctHTML ? qobject_cast<TWeb*>(host_->Control(n)) : nullptr;
      if (!web || web->NavigationDepth < 1) continue;
      if (web->NavigationDepth == 1) {
        // One link away: the component shows its own page again.
        web->NavigationDepth = 0;
        PostMessageToSelf(WM_ELWIND_RELOADCOMPONENT, n, core_->ElementNo);
        result = true;
      } else {
        --web->NavigationDepth;
        result = web->GoBack();
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error backtracking web pages", &e);
  }
  return result;
}

void TElWind::InvFilterClick() { PostMessageToSelf(WM_ELWIND_FILTER, 0, 0); }

void TElWind::Beep() {
  if (OnBeep)
    OnBeep();
  else
    QApplication::beep();
}

void TElWind::PostMessageToSelf(int n, std::intptr_t wParam, std::intptr_t lParam) {
  if (n == WM_ELWIND_CONTINUE) ++pendingContinue_;
  PostPrivateMessage(this, n, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// form events

void TElWind::closeEvent(QCloseEvent* e) {
  // Closing the element window ends the program, so it asks first, whether the dock shows or the
  // element window holds the menus alone.
  if (AskYesNo("Quit Korvantis?") != mrYes) {
    e->ignore();
    return;
  }
  if (OnQuit) {
    e->ignore();  // the main window closes the collection and then the application
    QuitProgram();
    return;
  }
  core_->ExecuteUncommittedRepetition(false);
  core_->DeactivateElement();
  e->accept();
}

void TElWind::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange && core_) {
    if (isActiveWindow()) {
      core_->ActivateElement(false);  // FormActivate
      if (OnUpdateContextMenuShortcuts) OnUpdateContextMenuShortcuts();
    } else {
      EnableElementShortcuts(false);  // FormDeactivate
      // Saved once the activation has moved: the save waits for the pages' answers, and events handled
      // in the middle of the change reach the window taking over half set up (its text field lost the
      // selection it opens with).
      QTimer::singleShot(0, this, [this] {
        if (core_ && !isActiveWindow()) core_->DeactivateElement();
      });
    }
  }
  QMainWindow::changeEvent(e);
}

namespace {
// The keys of the items under a disabled menu are kept on the item while they are off: a hidden
// menu's items take their keys from the window, so disabling the menu alone would leave them working.
constexpr const char* kKeysOff = "korvantisKeysOff";

void SwitchMenuKeys(QMenu* menu, bool on) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      SwitchMenuKeys(a->menu(), on);
      continue;
    }
    const QVariant kept = a->property(kKeysOff);
    if (on && kept.isValid()) {
      a->setShortcuts(kept.value<QList<QKeySequence>>());
      a->setProperty(kKeysOff, QVariant());
    } else if (!on && !kept.isValid() && !a->shortcuts().isEmpty()) {
      a->setProperty(kKeysOff, QVariant::fromValue(a->shortcuts()));
      a->setShortcuts({});
    }
  }
}
}  // namespace

void TElWind::EnableElementShortcuts(bool on) {
  if (!MainMenuItem) return;
  if (QAction* shortcuts = MainMenuItem("MIElementShortcuts")) {
    shortcuts->setEnabled(on);
    if (shortcuts->menu()) {
      shortcuts->menu()->setEnabled(on);
      SwitchMenuKeys(shortcuts->menu(), on);
    }
  }
  if (QAction* rename = MainMenuItem("Renamemember1")) {
    rename->setEnabled(on);
    rename->setProperty(kKeysOff, QVariant());
    rename->setShortcut(on ? QKeySequence(Qt::ALT | Qt::Key_R) : QKeySequence());
  }
}

void TElWind::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (core_ && core_->ElementNo != 0 && host_->IsScaled()) host_->RefitComponents();
}

bool TElWind::event(QEvent* e) {
  if (TPostedMessageEvent::IsPrivate(e)) {
    const auto* m = static_cast<const TPostedMessageEvent*>(e);
    HandlePrivateMessage(m->number, m->wParam, m->lParam);
    return true;
  }
  return QMainWindow::event(e);
}

void TElWind::keyPressEvent(QKeyEvent* e) {
  if (FormKeyDown(e->key(), e->modifiers()))
    e->accept();
  else
    QMainWindow::keyPressEvent(e);
}

bool TElWind::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    const auto* k = static_cast<const QKeyEvent*>(e);
    if (FormKeyDown(k->key(), k->modifiers())) return true;
  } else if (e->type() == QEvent::MouseButtonDblClick && (watched == DatePanel || watched == PriorityPanel)) {
    if (watched == DatePanel)
      DatePanelDblClick();
    else
      PriorityPanelDblClick();
    return true;
  } else if (e->type() == QEvent::MouseButtonPress && watched != ScrollBox1 && watched != ScrollBox1->widget()) {
    const auto* m = static_cast<const QMouseEvent*>(e);
    if (m->button() == Qt::LeftButton && core_->ElementNo != 0 && core_->ElementMode <= emDisplay &&
        ToggleElementMode(m->modifiers()))
      return true;
  }
  return QMainWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------------
// private messages

void TElWind::HandlePrivateMessage(int n, std::intptr_t wParam, std::intptr_t lParam) {
  TElWindCore& core = *core_;
  const auto element = std::int32_t(lParam);
  try {
    switch (n) {
      case WM_ELWIND_PLAYCOMPONENT: {
        // lParam: the script run that asked; a run stopped meanwhile plays nothing more.
        TScriptInterpreter& scripts = TElWindScripts::Of(*this).Interpreter();
        if (scripts.PlayCancelled(lParam)) break;
        ProcessPendingMessages();
        if (scripts.PlayCancelled(lParam)) break;
        if (core.ElementNo != 0 && wParam >= 1 && wParam <= host_->ComponentCount()) {
          if (host_->GetType(int(wParam)) == ctScript && !CollectionSettings.BlockPlayers)
            scripts.LaunchScript(int(wParam), lParam != 0);
          else
            host_->PlayComponent(int(wParam));
        }
        break;
      }
      case WM_ELWIND_REGISTRYLINK:
        HandleRegistryLink(int(wParam), element);
        break;
      case WM_ELWIND_AUTOPLAY:
        // Only for the shown element, and not while the window keeps its element in place.
        if (!core.DeactivationLock && element != 0 && element == core.ElementNo)
          QTimer::singleShot(1, this, [this, element] {
            if (core_->ElementNo == element) AutoplayTimerTimer();
          });
        break;
      case int(TPrivateMessage::ElGoToElement):
        ProcessPendingMessages();
        GoToElement(element);
        break;
      case WM_ELWIND_FEEDBACK:
        PlayGradeFeedback();
        ShowRepetitionFeedback(7);
        // A script waiting for the grade goes on once the feedback has run.
        TElWindScripts::Of(*this).Interpreter().GradeGiven();
        break;
      case int(TPrivateMessage::ElStartLearning):
        StartLearning(lsOutstanding);
        break;
      case int(TPrivateMessage::ElDismiss):
        core.DismissCurrentElement();
        break;
      case int(TPrivateMessage::ElChildRemoved):
        ChildRemoved(element);
        break;
      case WM_ELWIND_LEECH:
        core.HandleLeech(wParam == 1);
        break;
      case int(TPrivateMessage::ElEdit):
        if (CurrentAccessLevel() == alFullAccess) core.SetElementMode(emEditing);
        break;
      case int(TPrivateMessage::ElDelete):
        DeleteCurrentElement();
        break;
      case WM_ELWIND_POSTPONE:
        core.AutoPostponePrompt(wParam == 1);
        break;
      case WM_ELWIND_LEECHMANAGER: {
        const bool held = paintingLock_;
        if (held) LockWindowPainting(false);
        if (OnLeechManager) OnLeechManager();
        if (held) LockWindowPainting(true);
        break;
      }
      case WM_ELWIND_FOCUS:
        if (element == 0 || element == core.ElementNo) {
          // A message waiting for its answer keeps the keys: it comes forward instead.
          if (QWidget* box = OpenMessageDialog()) {
            BringToFront(box);
            break;
          }
          SetDefaultFocus();
          host_->RepaintCentredBackground();
        }
        break;
      case WM_ELWIND_CONTINUE:
        if (pendingContinue_ > 0) --pendingContinue_;
        core.ContinueRepetitions();
        break;
      case WM_ELWIND_FILTER:
        if (filterDraining_)
          Beep();
        else
          MIFilterClick();
        break;
      case WM_ELWIND_MODIFIED:
        core.MemberModified(std::int32_t(wParam), element);
        break;
      case int(TPrivateMessage::ElHistoryBack):
        BackButtonClick();
        break;
      case int(TPrivateMessage::ElHistoryForward):
        ForwardButtonClick();
        break;
      case int(TPrivateMessage::ElParentElement):
        core.MIParentElementClick();
        break;
      case int(TPrivateMessage::ElSlotFile):
        OpenSlotFile(element);
        break;
      case int(TPrivateMessage::ElNextComponent):
        host_->SelectComponent(1);
        break;
      case int(TPrivateMessage::ElEscape):
        ExecuteEscProcedure();
        break;
      case WM_ELWIND_DONE:
        if (element != 0 && element == core.ElementNo) core.MIDoneClick();
        break;
      case WM_ELWIND_FORCEREPETITION:
        if (element == core.ElementNo)
          core.MIForceRepetitionClick();
        else
          ShowError("Element changed while executing mid-interval repetition");
        break;
      case WM_ELWIND_LATERTODAY:
        core.MILaterTodayClick();
        break;
      case WM_ELWIND_PASTE:
        PasteFromClipboard(int(wParam));
        break;
      case WM_ELWIND_RELOADCOMPONENT:
        if (element != 0 && element == core.ElementNo && wParam >= 1 && wParam <= host_->ComponentCount())
          host_->ReloadComponentMembers(int(wParam));
        break;
      case WM_ELWIND_READPOINT:
        // Only for the shown element, while no dialog is open and the window is the active one.
        if (element != 0 && element == core.ElementNo && !QApplication::activeModalWidget() && isActiveWindow())
          SelectReadPoint();
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error in element window message " + std::to_string(n), &e);
  }
}

void TElWind::ChildRemoved(std::int32_t element) {
  // The warning comes before a pending "Continue repetitions?" question.
  ActivateWindow();
  const bool hadContinue = pendingContinue_ > 0;
  QCoreApplication::removePostedEvents(this, TPostedMessageEvent::TypeOf(WM_ELWIND_CONTINUE));
  pendingContinue_ = 0;
  // What the move in the tree left waiting runs before the element is shown, and what showing it starts
  // runs before the warning.
  ProcessPendingMessages();
  GoToElement(element);
  ProcessPendingMessages();
  ShowInformation("Warning! The last child of the displayed element has been moved or deleted");
  if (hadContinue) PostMessageToSelf(WM_ELWIND_CONTINUE, 0, 0);
}

void TElWind::OpenSlotFile(std::int32_t slot) {
  try {
    std::string file;
    {
      // One message for a slot without a file: a failed lookup's own report stands for the link.
      TFailureScope scope;
      file = db_.SlotFileNameOfNumber(slot, 2);
      if (file.empty()) {
        ShowError("Cannot process Korvantis filespace slot");
        return;
      }
    }
    if (SameText(ExtractFileExt(file), ".scr")) {
      if (!TElWindScripts::Of(*this).RunSlotScript(slot)) ShowInformation("Cannot load script");
      return;
    }
    // A program or script in the filespace runs only after the user agreed, even when its copy lost the
    // right to be executed; documents open through the opening policy.
    static const char* const kProgramExtensions[] = {".sh",  ".bash", ".zsh", ".py",  ".pl",  ".rb",
                                                     ".exe", ".bat",  ".cmd", ".com", ".jar", ".run",
                                                     ".bin", ".appimage", ".desktop"};
    const std::string ext = ExtractFileExt(file);
    bool program = false;
    for (const char* e : kProgramExtensions) program = program || SameText(ext, e);
    if (program) StartProgramFile(file);
    else OpenExternal(file);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot process Korvantis filespace slot", &e);
  }
}

// ---------------------------------------------------------------------------------------------
// what the components ask of the window

bool TElWind::ProcessInternalHyperlink(const std::string& address) {
  return ::ProcessInternalHyperlink(&db_, address, [this](int n, std::intptr_t wParam, std::intptr_t lParam) {
    PostMessageToSelf(n, wParam, lParam);
  });
}

void TElWind::HandleRegistryLink(int kind, std::int32_t member) {
  try {
    TRegistry* registry = kind > 0 ? db_.RegistryOfKind(kind) : nullptr;
    if (!registry || member <= 0) return;
    std::string file;
    int status = sfMissing;
    std::int32_t p = member;
    registry->GetMemberFile(p, 2, file, false, status);
    if (status == sfFound && !file.empty()) {
      OpenURL(file);  // the opening policy asks before anything that could run a program
      return;
    }
    std::string text;
    p = member;
    registry->GetMemberText(p, text);
    ShowInformation("Registry reference:\r\n\"" + text + "\"");
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot process Korvantis registry hyperlink", &e);
  }
}

void TElWind::PlayComponent(int compNo) {
  if (compNo < 1 || compNo > host_->ComponentCount()) return;
  if (host_->GetType(compNo) == ctScript) {
    RunScriptComponent(compNo);
    return;
  }
  // "Block players": no sound or video is played; a program still opens.
  if (CollectionSettings.BlockPlayers && host_->GetType(compNo) != ctBinary) return;
  // Sounds and videos: the host's own player (sounds) or the desktop's (videos).
  auto hook = std::exchange(host_->OnPlayComponent, nullptr);
  host_->PlayComponent(compNo);
  host_->OnPlayComponent = std::move(hook);
}

bool TElWind::IsScriptComponent(int compNo) const {
  return compNo >= 1 && compNo <= host_->ComponentCount() && host_->GetType(compNo) == ctScript;
}

void TElWind::RunScriptComponent(int compNo) {
  if (!IsScriptComponent(compNo)) return;
  TElWindScripts::Of(*this).Interpreter().LaunchScript(compNo);
}

void TElWind::ToggleScript(int compNo) {
  if (!IsScriptComponent(compNo)) return;
  TScriptInterpreter& scripts = TElWindScripts::Of(*this).Interpreter();
  // Its own running script stops, blocked players or not; another running script gives way to this one.
  if (scripts.ScriptComponentNumber() == compNo)
    scripts.StopScript();
  else
    RunScriptComponent(compNo);
}

void TElWind::PlayButtonClick(int compNo) {
  if (!IsScriptComponent(compNo)) return;
  // A running script stops, blocked players or not; otherwise this one starts (which blocked players refuse).
  TElWindScripts::Of(*this).Interpreter().PlayButtonClick(compNo);
}

bool TElWind::ChooseColor(std::int32_t& color) {
  TDeactivationGuard guard(*core_);
  return ColorDialog && ColorDialog(color);
}

bool TElWind::ChooseFont(TFont& font) {
  TDeactivationGuard guard(*core_);
  return FontDialog && FontDialog(font);
}

std::uint8_t TElWind::ChooseDisplayTime(std::uint8_t flags, const std::string& caption) {
  TDeactivationGuard guard(*core_);
  return DisplayTimeDialog ? DisplayTimeDialog(flags, caption) : flags;
}
