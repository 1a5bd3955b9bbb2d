/*
 * Keeps the main window's six toolbars, each either a tab page of the dock or a tool window of its
 * own, and moves them between the two. The constructor builds the bars, filling them with the
 * menus' own actions where these are found, and then docks them. DockToolbar and TakeOffDock do
 * the moves by changing a bar's parent; showing, hiding, the context menu and tab drags go through
 * them. A bar's window title becomes its tab caption, by which it is found again. The object also
 * runs the stopwatch, the component clipbox and a sound player, and keeps their buttons in step.
 */
#include "shell/ui/toolbar_dock.h"
#include "shell/layouts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/settings.h"
#include "components/component_records.h"
#include "element_window/component_drag.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/format_bar.h"
#include "element_window/ui/player_pane.h"
#include "foundation/access_level.h"
#include "foundation/member_combo.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/ui/member_combo_box.h"
#include "foundation/ui/ui_helpers.h"
#include "registries/registry.h"
#include "shell/shell_commands.h"
#include "shell/timers.h"
#include "shell/ui/main_actions.h"
#include "shell/ui/main_timers.h"
#include "shell/ui/status_bar_window.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
TToolbarDock* theDock = nullptr;

// The page that holds a docked toolbar.
QWidget* PageOf(const QTabWidget* panel, const QToolBar* toolbar) {
  // Being docked means no more than having a tab page as direct parent, so no separate flag can
  // fall out of step. A null toolbar gives null.
  for (int i = 0; i < panel->count(); ++i)
    if (toolbar && toolbar->parentWidget() == panel->widget(i)) return panel->widget(i);
  return nullptr;
}

void ActivateElementWindow() {
  if (ElWind) ElWind->ActivateWindow();
}

// The component type each Compose button drags.
struct TComposeButton {
  const char* name;
  const char* text;
  std::uint8_t type;
};
// The order here is the order on the Compose bar. The type travels from this table into the
// button's "componentType" property and from there, on a mouse press, into the drag.
constexpr TComposeButton kComposeButtons[] = {
    {"TextButton", "Text", ctText},        {"ToolButton37", "Spell", ctSpell},
    {"ToolButton46", "Image", ctImage},    {"ToolButton50", "Sound", ctSound},
    {"ToolButton51", "Video", ctVideo},    {"ToolButton56", "Ellipse", ctEllipse},
    {"ToolButton57", "Rect", ctRect},      {"ToolButton58", "RRect", ctRRect},
    {"ToolButton59", "Line", ctDownLine},  {"CreateScript", "Script", ctScript},
    {"BinaryBtn", "Program", ctBinary},    {"ToolButton19", "RTF", ctRTF},
    {"ToolButton27", "HTML", ctHTML},      {"ToolButton54", "OLE", ctOLE},
};
}  // namespace

TToolbarDock* ToolbarDock() { return theDock; }

TToolbarDock::TToolbarDock(QMainWindow& mainForm) : QObject(&mainForm), main_(mainForm) {
  theDock = this;
  // Points at a member of this object, so the destructor takes it back, unless another player has
  // been set meanwhile.
  MainWindowPlayer = &MediaPlayer1;
  setObjectName("ToolbarDock");
  TopPanel = new QTabWidget(&mainForm);
  TopPanel->setObjectName("TopPanel");
  TopPanel->setTabPosition(QTabWidget::South);
  TopPanel->setDocumentMode(true);
  // The filter sees the tab bar's mouse events first, which is what lets a tab be dragged or
  // double-clicked off the dock. It opens the tab menu as well, so the bar's own context menu
  // handling is switched off.
  TopPanel->tabBar()->installEventFilter(this);
  TopPanel->tabBar()->setContextMenuPolicy(Qt::PreventContextMenu);
  mainForm.setCentralWidget(TopPanel);
  // exec returns when the drag has ended. The result is true if a target took the data, and
  // CompClipBoxMouseDown empties the clipbox on that answer. The QDrag takes over the mime data,
  // so callers must not delete it.
  StartDrag = [](QMimeData* data, QWidget* from) {
    auto* drag = new QDrag(from);
    drag->setMimeData(data);
    return drag->exec(Qt::CopyAction) != Qt::IgnoreAction;
  };
  // Gives a reference so that StopStopwatch can add to the collection's value in place. With no
  // collection open the additions go to a local static and reach no collection.
  DayRepTime = []() -> double& {
    static double none = 0;
    return CollectionIsOpen() ? TheCollection().DayRepTime : none;
  };
  DockVisible = [this] { return main_.isVisible(); };
  BuildTools();
  BuildActions();
  BuildFormat();
  BuildTime();
  BuildReading();
  BuildCompose();
  // Docking waits until the bars are built, since DockToolbar looks a bar up in Toolbars(). Each
  // newly docked bar becomes the current tab, so without the next call the last one would be in
  // front.
  for (QToolBar* bar : Toolbars()) DockToolbar(bar);
  BringToolbarToFront("Tools");
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateCommands(); });
}

TToolbarDock::~TToolbarDock() {
  if (theDock == this) theDock = nullptr;
  if (MainWindowPlayer == &MediaPlayer1) MainWindowPlayer = nullptr;
  // The handler set in BuildFormat captures this dock; left in place, the element window's View
  // button would call into a destroyed object.
  if (ElWind && ElWind->FormatBar) ElWind->FormatBar->OnDisplay = nullptr;
  // Floating toolbars are windows of their own, owned here.
  for (QToolBar* bar : Toolbars())
    if (bar && !IsDocked(bar)) delete bar;
}

// ---- building ----

QToolBar* TToolbarDock::MakeToolbar(const char* objectName, const char* caption) {
  // Created without a parent; DockToolbar gives it one. The caption becomes the window title,
  // later the tab text, and has to match a name in ToolbarByName. Moving and floating by Qt are
  // off because this class does both itself.
  auto* bar = new QToolBar(tr(caption));
  bar->setObjectName(objectName);
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(bar, &QToolBar::customContextMenuRequested, this,
          [this, bar](const QPoint& at) { ToolbarContextMenu(bar, bar->mapToGlobal(at)); });
  return bar;
}

QToolButton* TToolbarDock::AddButton(QToolBar* bar, const char* name, const char* text, const char* hint,
                                     std::function<void()> run) {
  auto* b = new QToolButton(bar);
  b->setObjectName(name);
  b->setText(tr(text));
  b->setToolTip(tr(hint));
  b->setAutoRaise(true);
  bar->addWidget(b);
  // An empty run leaves the button unconnected, for callers that connect a signal of their own or
  // answer the press in eventFilter.
  if (run) connect(b, &QToolButton::clicked, this, [run] { run(); });
  return b;
}

// Looks for the action under its item name in the main actions, then among the children of the
// main window, then of the element window. If none has it, makes an action that runs the shell
// command of that name and is enabled while such a command is registered.
QAction* TToolbarDock::Command(const char* item, const char* text) {
  // The menus' own action, so the button follows its rules and shares its shortcut.
  if (QAction* a = FindMainAction(item)) return a;
  if (auto* a = main_.findChild<QAction*>(item)) return a;
  if (ElWind)
    if (auto* a = ElWind->findChild<QAction*>(item)) return a;
  auto* a = new QAction(tr(text), this);
  // The suffix keeps this action from passing for the menu's: the dock is a child of the main
  // window, so a later findChild by the plain name would return it.
  a->setObjectName(QString(item) + "Button");
  const std::string name = item;
  connect(a, &QAction::triggered, this, [name] {
    if (!RunShellCommand(name)) ShowInformation("This command is not available in this version");
  });
  a->setEnabled(HasShellCommand(name));
  // The plain name is kept apart from the suffixed object name, for UpdateCommands to ask
  // HasShellCommand with.
  a->setProperty("shellItem", Q(name));
  waiting_.push_back(a);
  return a;
}

void TToolbarDock::UpdateCommands() {
  // A command may be registered after its button was built. The constructor ties this to focus
  // changes, so such a button comes alive at the next one. Actions borrowed from the menus are not
  // in the list and keep their own rules.
  for (QAction* a : waiting_) a->setEnabled(HasShellCommand(a->property("shellItem").toString().toStdString()));
}

QToolButton* TToolbarDock::AddCommand(QToolBar* bar, const char* name, const char* item, const char* text) {
  QAction* a = Command(item, text);
  auto* b = new QToolButton(bar);
  b->setObjectName(name);
  // Copies text, tool tip and enabled state from the action, so the button's caption has to be set
  // after it.
  b->setDefaultAction(a);
  b->setAutoRaise(true);
  // The button's own caption; the menu item's may carry an ampersand and dots.
  b->setText(tr(text));
  bar->addWidget(b);
  return b;
}

void TToolbarDock::BuildTools() {
  Tools = MakeToolbar("Tools", "Tools");
  // Makes a member box on the Tools bar; apply receives the chosen member and returns a name. Both
  // hooks below hand the keyboard back to the element window.
  const auto combo = [this](const char* name, auto apply) {
    auto* box = new QComboBox(Tools);
    box->setObjectName(name);
    box->setMinimumContentsLength(16);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Tools->addWidget(box);
    TMemberComboBox::THooks hooks;
    hooks.Apply = apply;
    hooks.AfterApply = [] { ActivateElementWindow(); };
    // Tab out of the box goes on to the element window.
    hooks.FocusNext = [] { ActivateElementWindow(); };
    TMemberComboBox::Install(box, hooks);
    return box;
  };
  CategoryCombo = combo("CategoryCombo", [this](std::int32_t member, bool apply) -> std::string {
    if (OnSelectCategory) OnSelectCategory(member, apply);
    // The box shows the name of the category now current, as the registry spells it.
    std::string name;
    // Read back instead of echoing the choice, so a choice that was not taken up does not appear
    // as current. Without an open collection the name stays empty.
    if (CollectionIsOpen()) TheCollection().CurrentCategoryName(name);
    return name;
  });
  AddCommand(Tools, "CategoryButton", "ActCategoryRegistry", "Categories");
  TaskCombo = combo("TaskCombo", [this](std::int32_t member, bool apply) -> std::string {
    if (OnSelectTasklist) OnSelectTasklist(member, apply);
    std::string name;
    if (CollectionIsOpen()) TheCollection().CurrentTasklistName(name);
    return name;
  });
  AddCommand(Tools, "TasklistButton", "TasklistButton", "Tasklists");
  Tools->addSeparator();
  AddCommand(Tools, "ToolButton8", "ActFindString", "Find");
  AddCommand(Tools, "ToolButton20", "ActSaveDefaultLayout", "Save layout");
  AddCommand(Tools, "ToolButton21", "ActApplyDefaultLayout", "Apply layout");
  AddCommand(Tools, "WorkloadBtn", "MIWorkload", "Workload");
  AddCommand(Tools, "OutstandingBtn", "MIBrowseOutstanding", "Outstanding");
  AddCommand(Tools, "PathListButton", "MIAncestors", "Ancestors");
}

void TToolbarDock::BuildActions() {
  Actions = MakeToolbar("Actions", "Actions");
  // The whole bar takes the drops meant for the clipbox button; the event filter then narrows them
  // down to the button's place with ClipBoxAccepts.
  Actions->setAcceptDrops(true);
  Actions->installEventFilter(this);
  AddCommand(Actions, "ToolButton3", "MIOpen", "Open");
  AddCommand(Actions, "ToolButton4", "ActNew", "New");
  AddCommand(Actions, "ToolButton12", "ActDelete", "Delete");
  AddCommand(Actions, "ToolButton11", "MIRecover", "Repair");
  Actions->addSeparator();
  AddCommand(Actions, "ToolButton1", "ActFindString", "Find");
  AddCommand(Actions, "ToolButton2", "ActFindWord", "Lexicon");
  AddCommand(Actions, "ToolButton13", "ActTextRegistry", "Texts");
  AddCommand(Actions, "ImageRegistry", "MIImage", "Images");
  AddCommand(Actions, "SoundRegistry", "MISound", "Sounds");
  AddCommand(Actions, "FontRegistry", "MIFont", "Fonts");
  Actions->addSeparator();
  AddCommand(Actions, "ToolButton5", "Classic1", "Classic");
  AddCommand(Actions, "ToolButton17", "ActSaveDefaultLayout", "Save layout");
  AddCommand(Actions, "ToolButton22", "ActApplyDefaultLayout", "Apply layout");
  Actions->addSeparator();
  CompClipBox = AddButton(Actions, "CompClipBox", "ClipBox", ClipBoxEmptyHint, nullptr);
  // Down and enabled mirror the content: StoreComponentInClipBox turns both on, ClearClipBox turns
  // both off.
  CompClipBox->setCheckable(true);
  CompClipBox->setEnabled(false);
  CompClipBox->installEventFilter(this);
  ScriptDisable = AddButton(Actions, "ScriptDisable", "No scripts", "Disable component scripts and players", nullptr);
  ScriptDisable->setCheckable(true);
  connect(ScriptDisable, &QToolButton::toggled, this, [this](bool down) { ScriptDisableClick(down); });
  HintsBox = new QCheckBox(tr("Hints"), Actions);
  HintsBox->setObjectName("HintsBox");
  // Set before the connection below, so that the initial state does not run SetHints.
  HintsBox->setChecked(hintsOn_);
  Actions->addWidget(HintsBox);
  connect(HintsBox, &QCheckBox::toggled, this, [this](bool on) { SetHints(on); });
}

void TToolbarDock::BuildFormat() {
  if (ElWind) {
    // The full format bar needs an element window to work on. Without one an empty toolbar takes
    // its place, so the tab and the lookups by name still have something to find.
    FormatBar = new TFormatBar(*ElWind, nullptr);
    FormatBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FormatBar, &QToolBar::customContextMenuRequested, this,
            [this](const QPoint& at) { ToolbarContextMenu(FormatBar, FormatBar->mapToGlobal(at)); });
  } else {
    FormatBar = MakeToolbar("FormatBar", "Format");
  }
  // Has to stay the name that ToolbarByName knows, since a dragged tab is traced back to its bar
  // by this caption.
  FormatBar->setWindowTitle(tr("Format"));
  // The View buttons are Esc: the Format toolbar of the element window too.
  for (QToolBar* bar : {FormatBar, ElWind ? static_cast<QToolBar*>(ElWind->FormatBar) : nullptr})
    if (auto* format = qobject_cast<TFormatBar*>(bar)) format->OnDisplay = [this] { Escape(); };
}

void TToolbarDock::Escape() {
  // A handler set from outside takes over completely; the element window is asked just when there
  // is none.
  if (OnEscape)
    OnEscape();
  else if (ElWind)
    ElWind->ExecuteEscProcedure();
}

void TToolbarDock::BuildTime() {
  TimeBar = MakeToolbar("TimeBar", "Time");
  TimerButton = AddButton(TimeBar, "TimerButton", "Stopwatch", "Start or stop the stopwatch",
                          [this] { StartTimerButtonClick(); });
  // A click flips a checkable button before its slots run. The slot from AddButton, connected
  // first, starts or stops the stopwatch; the second then sets the button from Running(). If a
  // start is refused, Running() is false and the button springs back up.
  TimerButton->setCheckable(true);
  // The button's down state follows the stopwatch, not the click.
  connect(TimerButton, &QToolButton::clicked, this, [this] { TimerButton->setChecked(Stopwatch.Running()); });
  ResetTimer = AddButton(TimeBar, "ResetTimer", "Reset", "Reset the stopwatch", [this] { ResetTimerClick(); });
  // Formatted from a fresh stopwatch, so the first text has the same form as later ones.
  TimerDisplay = new QLabel(Q(StopwatchDisplayText(TStopWatch())), TimeBar);
  TimerDisplay->setObjectName("TimerDisplay");
  TimerDisplay->setFrameShape(QFrame::Panel);
  TimerDisplay->setFrameShadow(QFrame::Sunken);
  // Lime figures; on black, so that they can be read.
  QPalette digits = TimerDisplay->palette();
  digits.setColor(QPalette::WindowText, QColor(0, 255, 0));
  digits.setColor(QPalette::Window, Qt::black);
  TimerDisplay->setPalette(digits);
  // A label does not paint its Window colour by itself; without this the black would be missing
  // behind the figures.
  TimerDisplay->setAutoFillBackground(true);
  TimeBar->addWidget(TimerDisplay);
  TimeBar->addSeparator();
  AddCommand(TimeBar, "SetAlarmButton", "MISetAlarm", "Alarm");
  AddCommand(TimeBar, "ResetAlarmButton", "MIResetAlarm", "Stop alarm");
  AlarmDisplay = new QLabel("00:00", TimeBar);
  AlarmDisplay->setObjectName("AlarmDisplay");
  AlarmDisplay->setFrameShape(QFrame::Panel);
  AlarmDisplay->setFrameShadow(QFrame::Sunken);
  TimeBar->addWidget(AlarmDisplay);
  TimeBar->addSeparator();
  MemoryLabel = new QLabel(TimeBar);
  MemoryLabel->setObjectName("MemoryLabel");
  TimeBar->addWidget(MemoryLabel);
}

void TToolbarDock::BuildReading() {
  Reading = MakeToolbar("Reading", "Read");
  AddCommand(Reading, "PasteArticle", "MIPasteArticle", "Paste article");
  Reading->addSeparator();
  AddCommand(Reading, "RememberExtract", "Extract1", "Extract");
  AddCommand(Reading, "ScheduleExtract", "ScheduleExtract1", "Schedule extract");
  AddCommand(Reading, "QueueExtract", "MIQueueExtraction", "Queue extract");
  AddCommand(Reading, "TaskExtract", "MIExtractTask", "Extract task");
  Reading->addSeparator();
  AddCommand(Reading, "RememberCloze", "Cloze1", "Cloze");
  AddCommand(Reading, "ScheduleCloze", "MIScheduleCloze", "Schedule cloze");
  AddCommand(Reading, "QueueCloze", "MIQueueCloze", "Queue cloze");
  Reading->addSeparator();
  AddCommand(Reading, "SendText", "EMail1", "Mail");
  AddCommand(Reading, "SendFAQ", "MIEMailFAQ", "Mail FAQ");
  AddCommand(Reading, "ApplyHighlighter", "MIHighlight", "Highlight");
  // The highlighter choice is the element window's: the button is live only when that window is there.
  if (ElWind)
    RegisterShellCommand("MIChooseHighlighter", [] {
      // Checked again at the time of the call, since the element window may be gone while the
      // command is still registered.
      if (ElWind) ElWind->ChooseHighlighter();
    });
  // Has to follow the registration: Command asks HasShellCommand while making its action, so in
  // the other order the button would start disabled and wait for a focus change.
  AddCommand(Reading, "ChooseHighlighter", "MIChooseHighlighter", "Highlighter...");
  AddCommand(Reading, "IgnoreText", "MIIgnoreText", "Ignore");
  Reading->addSeparator();
  AddCommand(Reading, "SetReadPoint", "MISetReadPoint", "Set read-point");
  AddCommand(Reading, "GoToReadPoint", "Gotoreadpoint1", "Go to read-point");
  AddCommand(Reading, "ClearReadPoint", "Clearreadpoint1", "Clear read-point");
  AddButton(Reading, "EditTextFile", "Edit file", "Edit the component's file", [] {
    if (ElWind) ElWind->MIEditFileClick();
  });
}

void TToolbarDock::BuildCompose() {
  Compose = MakeToolbar("Compose", "Compose");
  QToolButton* element = AddButton(Compose, "ElMenu2", "Element", "The element menu", nullptr);
  element->setPopupMode(QToolButton::InstantPopup);
  if (ElWind) element->setMenu(ElWind->ElementMenu);
  QToolButton* component = AddButton(Compose, "CompMenu2", "Component", "The component menu", nullptr);
  connect(component, &QToolButton::clicked, this, [component] {
    if (ElWind) ElWind->DropComponentMenu(component);
  });
  QToolButton* source = AddButton(Compose, "ViewSourceBtn", "Source", "Show the HTML source", nullptr);
  source->setCheckable(true);
  // toggled also fires when code changes the state, so FollowSourceView blocks the signals when it
  // sets this button.
  connect(source, &QToolButton::toggled, this, [](bool down) {
    if (ElWind) ElWind->SetViewSource(down);
  });
  Compose->addSeparator();
  for (const TComposeButton& c : kComposeButtons) {
    const std::uint8_t type = c.type;
    QToolButton* b = AddButton(Compose, c.name, c.text, "Drag onto the element to draw a new component", nullptr);
    // Marks the button for eventFilter, which starts the drag at the press itself and swallows
    // that press, so these buttons need no click handler.
    b->setProperty("componentType", int(type));
    b->installEventFilter(this);
  }
  Compose->addSeparator();
  // Changing the mode takes an element window, full access and a current element (number not 0);
  // otherwise the button does nothing.
  const auto mode = [](int m) {
    if (ElWind && CurrentAccessLevel() == alFullAccess && ElWind->ElementNo() != 0) ElWind->Core().SetElementMode(m);
  };
  AddButton(Compose, "ToolButton60", "Edit", "Edit all components", [mode] { mode(0); });
  AddButton(Compose, "ToolButton61", "Drag", "Drag all components", [mode] { mode(1); });
  // Goes through Escape and not through mode, so it works without full access too.
  AddButton(Compose, "ToolButton62", "View", "Display the components", [this] { Escape(); });
  QToolButton* numbers = AddButton(Compose, "NumberButton", "Numbers", "Show the component numbers", nullptr);
  numbers->setCheckable(true);
  connect(numbers, &QToolButton::toggled, this, [](bool down) {
    if (!ElWind) return;
    ElWind->Components().ShowComponentNumbers(down);
    ElWind->ActivateWindow();
  });
  AddButton(Compose, "ToolButton64", "Align...", "Line up the components being edited or dragged", [] {
    if (ElWind) ElWind->ShowAlignDialog();
  });
  AddButton(Compose, "ToolButton65", "Test", "Test the repetition of this element", [] {
    if (ElWind) ElWind->StartTestRepetition();
  });
}

// ---- docking ----

QToolBar* TToolbarDock::ToolbarByName(const std::string& name) const {
  // The names are the captions, not the object names: the bar whose object name is "Reading" is
  // called "Read". An unknown name gives null, which FloatToolbar, HideToolbar and ToolbarPage
  // accept.
  if (name == "Read") return Reading;
  if (name == "Format") return FormatBar;
  if (name == "Compose") return Compose;
  if (name == "Time") return TimeBar;
  if (name == "Actions") return Actions;
  if (name == "Tools") return Tools;
  return nullptr;
}

std::string TToolbarDock::ToolbarName(const QToolBar* toolbar) {
  return toolbar ? toolbar->windowTitle().toStdString() : std::string();
}

bool TToolbarDock::IsToolbarDocked(const std::string& name) const {
  // Both sides go to upper case, so "tools" finds the tab "Tools".
  const QString upper = Q(name).toUpper();
  for (int i = 0; i < TopPanel->count(); ++i)
    if (TopPanel->tabText(i).toUpper() == upper) return true;
  return false;
}

bool TToolbarDock::IsDocked(const QToolBar* toolbar) const { return PageOf(TopPanel, toolbar) != nullptr; }

QWidget* TToolbarDock::ToolbarPage(const QToolBar* toolbar) const { return PageOf(TopPanel, toolbar); }

bool TToolbarDock::ToolbarShown(const QToolBar* toolbar) const {
  if (!toolbar) return false;
  // A docked bar counts as shown while the dock is visible, even with another tab in front.
  // ToggleToolbarItem therefore hides such a bar instead of bringing it forward.
  return IsDocked(toolbar) ? DockVisible() : toolbar->isVisible();
}

// QFontInfo gives the size in use even if the font was set in points. A 13 pixel font makes the
// bar 13 + 20 = 33 high and the tab 13 + 10 = 23.
int TToolbarDock::ToolbarHeight() const { return std::abs(QFontInfo(main_.font()).pixelSize()) + 20; }

int TToolbarDock::TabHeight() const { return std::abs(QFontInfo(main_.font()).pixelSize()) + 10; }

int TToolbarDock::DockHeight() const {
  const QStyle* style = main_.style();
  const int caption = style->pixelMetric(QStyle::PM_TitleBarHeight);
  const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth);
  const int menu = main_.menuBar() ? main_.menuBar()->sizeHint().height() : 0;
  // The outer height, window frame included. With a caption of 24, a frame of 2, a menu of 22 and
  // a 13 pixel font: 24 + 4 + 22 + 33 + 8 + 23 = 114. SizeDock takes the caption and both frames
  // off again and asks for 114 - 28 = 86.
  return caption + 2 * frame + menu + ToolbarHeight() + 8 + TabHeight();
}

void TToolbarDock::SizeDock() {
  if (!DockVisible()) return;
  try {
    // The new height is meant for the normal state, so the window leaves the minimized or
    // maximized one first.
    if (main_.isMinimized() || main_.isMaximized()) main_.showNormal();
    // The client part of the dock height: without the frame the window manager adds.
    const QStyle* style = main_.style();
    const int frame = style->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // The tab panel's minimum plus the menu bar is the lower limit, so a tall style or font does
    // not squeeze the tabs.
    const int height = std::max(DockHeight() - frame, TopPanel->minimumSizeHint().height() +
                                                          (main_.menuBar() ? main_.menuBar()->sizeHint().height() : 0));
    // Differences of up to 5 pixels are let be: with 86 wanted, a window of 91 stays and one of 92
    // is resized. The width is left to the user.
    if (std::abs(main_.height() - height) > 5) main_.resize(main_.width(), height);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error sizing the main window", &e);
  }
}

void TToolbarDock::DockToolbar(QToolBar* toolbar) {
  if (!toolbar) return;
  try {
    if (!IsDocked(toolbar)) {
      const auto bars = Toolbars();
      // The place in Toolbars() is also the place in floating_, so the order of that list must not
      // change between calls. A bar outside the list gives bars.size() and is not recorded.
      const std::size_t index = std::size_t(std::find(bars.begin(), bars.end(), toolbar) - bars.begin());
      // Must come before setParent: afterwards the geometry is relative to the page and the place
      // on the screen is lost.
      if (toolbar->isWindow() && toolbar->isVisible() && index < bars.size()) floating_[index] = toolbar->geometry();
      auto* page = new QWidget;
      page->setObjectName(toolbar->objectName() + "Page");
      auto* layout = new QVBoxLayout(page);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      // Qt::Widget drops the tool window flags of a floating bar, so that it becomes part of the
      // page.
      toolbar->setParent(page, Qt::Widget);
      toolbar->setMinimumHeight(ToolbarHeight());
      layout->addWidget(toolbar);
      layout->addStretch();
      // This caption is what IsToolbarDocked compares and what eventFilter turns back into a
      // toolbar.
      TopPanel->addTab(page, toolbar->windowTitle());
      TopPanel->setCurrentWidget(page);
      // The first bar on an empty dock sets the window's height; further tabs share the same
      // space.
      if (TopPanel->count() == 1) SizeDock();
    }
    // setParent hides a widget, so a bar that has just moved has to be shown again.
    toolbar->show();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot dock toolbar " + toolbar->objectName().toStdString(), &e);
  }
}

void TToolbarDock::DockAllToolbars() {
  // Comes first because SizeDock, which docking the first bar runs, does nothing while the dock is
  // hidden.
  if (OnShowDock) OnShowDock(true);
  for (QToolBar* bar : {Tools, Compose, FormatBar, Reading, Actions, TimeBar}) DockToolbar(bar);
}

// A floating toolbar stays above the program's windows: the element window, activated after it, must not
// cover it. It hides while another program is active, so it never covers that one.
constexpr Qt::WindowFlags FloatingToolbarFlags = Qt::Tool | Qt::WindowStaysOnTopHint;

namespace {
// A floating toolbar ends at the screen's right edge (the rest of its buttons behind its extension
// arrow): one reaching past it is pushed back by the window manager over the dock's menu.
QRect InsideScreen(const QWidget* toolbar, QRect r) {
  const QScreen* screen = toolbar->screen() ? toolbar->screen() : QGuiApplication::primaryScreen();
  if (!screen) return r;
  // One past the last column. On a screen 1920 wide, a bar of 600 at x = 1500 is cut to 420. At x
  // = 1900 just 20 would remain, so a minimum width of 200 wins and the bar reaches past the edge.
  const int right = screen->geometry().right() + 1;
  if (r.left() < right && r.right() >= right)
    r.setWidth(std::max(std::min(r.width(), right - r.left()), std::min(r.width(), toolbar->minimumSizeHint().width())));
  return r;
}
}  // namespace

// Turns a docked bar into a hidden tool window and removes its tab. A bar that is not docked is
// left alone, so callers need not check, and those that want it visible must show it themselves.
void TToolbarDock::TakeOffDock(QToolBar* toolbar) {
  QWidget* page = ToolbarPage(toolbar);
  if (!page) return;
  toolbar->hide();
  // The bar has to leave the page before the page is deleted, since a widget deletes its children
  // with it.
  toolbar->setParent(&main_, FloatingToolbarFlags);
  TopPanel->removeTab(TopPanel->indexOf(page));
  // removeTab takes the page out of the panel but does not delete it.
  delete page;
  // The last toolbar leaving the dock hides it.
  if (TopPanel->count() == 0 && OnShowDock && DockVisible()) OnShowDock(false);
}

void TToolbarDock::FloatToolbar(QToolBar* toolbar, int x, int y) {
  if (!toolbar) return;
  TakeOffDock(toolbar);
  // Reached by a bar that was not docked, which TakeOffDock left unchanged, if it is not a window
  // yet.
  if (!toolbar->isWindow()) toolbar->setParent(&main_, FloatingToolbarFlags);
  toolbar->setWindowTitle(toolbar->windowTitle());
  const QSize size = toolbar->sizeHint();
  // As wide as its buttons want, within the screen, and at least as high as a docked bar.
  toolbar->setGeometry(InsideScreen(toolbar, QRect(x, y, size.width(), std::max(size.height(), ToolbarHeight()))));
  toolbar->show();
  toolbar->raise();
}

void TToolbarDock::FloatToolbarAtCursor(QToolBar* toolbar) {
  const QPoint at = QCursor::pos();
  FloatToolbar(toolbar, at.x(), at.y());
}

void TToolbarDock::ShowToolbar(QToolBar* toolbar, int x, int y) {
  if (!toolbar) return;
  if (IsDocked(toolbar) && DockVisible()) TopPanel->setCurrentWidget(ToolbarPage(toolbar));
  // Both coordinates at 0 mean that no place was asked for. With a place given, even a docked bar
  // leaves the dock.
  if (x != 0 || y != 0) {
    FloatToolbar(toolbar, x, y);
    return;
  }
  // A hidden bar goes back where the layout had it, if that hook is set, and otherwise onto the
  // dock. Since the hook may dock it as well, the check for a hidden dock follows afterwards.
  if (!IsDocked(toolbar) && !toolbar->isVisible()) {
    if (RestoreToolbarFromLayout)
      RestoreToolbarFromLayout(toolbar);
    else
      DockToolbar(toolbar);
  }
  // A toolbar on a hidden dock comes off it to be seen.
  if (IsDocked(toolbar) && !DockVisible()) FloatToolbarAtCursor(toolbar);
}

void TToolbarDock::HideToolbar(QToolBar* toolbar) {
  if (!toolbar) return;
  // Hiding removes the tab too, so the dock shows no page for a hidden bar. ShowToolbar later
  // finds it neither docked nor visible and restores it.
  TakeOffDock(toolbar);
  toolbar->hide();
}

void TToolbarDock::ToggleToolbarItem(QToolBar* toolbar) {
  if (ToolbarShown(toolbar))
    HideToolbar(toolbar);
  else
    ShowToolbar(toolbar, 0, 0);
}

void TToolbarDock::BringToolbarToFront(const std::string& name) {
  try {
    // An unknown name or a floating bar has no page, and the current tab stays.
    if (QWidget* page = ToolbarPage(ToolbarByName(name))) TopPanel->setCurrentWidget(page);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot bring toolbar \"" + name + "\" to front", &e);
  }
}

std::string TToolbarDock::ActiveToolbarName() const {
  // The index is -1 when the dock has no tabs.
  const int i = TopPanel->currentIndex();
  return i < 0 ? std::string() : TopPanel->tabText(i).toStdString();
}

void TToolbarDock::ConstrainFloatingToolbars(int left, int right, int top, int bottom) {
  for (QToolBar* bar : {TimeBar, Actions, Tools, Compose, Reading, FormatBar}) {
    // Docked bars follow their page and hidden ones are skipped, so a bar shown later has not been
    // moved by this call.
    if (!bar || IsDocked(bar) || !bar->isVisible()) continue;
    const QRect g = bar->geometry();
    const TLayoutRect r = KeepToolbarInside({g.left(), g.top(), g.width(), g.height()}, left, right, top, bottom);
    bar->setGeometry(r.Left, r.Top, r.Width, r.Height);
  }
}

void TToolbarDock::ShowToolbars() {
  // The marks stay set while a progress box is up, so a later call still brings the bars back.
  if (ActiveProgressBox) return;
  for (QToolBar* bar : Toolbars())
    if (bar && !IsDocked(bar) && bar->isWindow() && bar->property("wasShown").toBool()) {
      // The mark is used up here; a bar the user hides afterwards does not return at the next
      // activation.
      bar->setProperty("wasShown", false);
      bar->show();
    }
}

void TToolbarDock::HideUndockedToolbars() {
  try {
    for (QToolBar* bar : Toolbars()) {
      // A second hiding before the showing (the program and a tool window both deactivating) keeps
      // what the first one saw.
      if (!bar || IsDocked(bar) || !bar->isVisible()) continue;
      // Tells bars hidden here from those the user had hidden: ShowToolbars brings back the marked
      // ones alone.
      bar->setProperty("wasShown", true);
      bar->hide();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error hiding toolbars", &e);
  }
}

QRect TToolbarDock::FloatingGeometry(const QToolBar* toolbar) const {
  const auto bars = Toolbars();
  // A visible floating bar reports where it stands now; a docked or hidden one gives the place
  // last recorded. A bar outside the list gets an empty rectangle.
  for (std::size_t i = 0; i < bars.size(); ++i)
    if (bars[i] == toolbar) return toolbar->isWindow() && toolbar->isVisible() ? toolbar->geometry() : floating_[i];
  return {};
}

void TToolbarDock::SetFloatingGeometry(QToolBar* toolbar, const QRect& asked) {
  const QRect geometry = toolbar ? InsideScreen(toolbar, asked) : asked;
  const auto bars = Toolbars();
  for (std::size_t i = 0; i < bars.size(); ++i)
    if (bars[i] == toolbar) floating_[i] = geometry;
  // For a docked bar the place is just recorded, as moving it would disturb its page.
  if (toolbar && toolbar->isWindow()) toolbar->setGeometry(geometry);
}

void TToolbarDock::ToolbarContextMenu(QToolBar* toolbar, const QPoint& global) {
  // The menu can live on the stack because exec returns after the choice has been made and its
  // action has run.
  QMenu menu;
  if (IsDocked(toolbar))
    menu.addAction(tr("&Float"), this, [this, toolbar, global] { FloatToolbar(toolbar, global.x(), global.y()); });
  else
    menu.addAction(tr("&Dock"), this, [this, toolbar] {
      // The dock must be visible before the bar goes on it, or SizeDock would skip the sizing.
      if (OnShowDock && !DockVisible()) OnShowDock(true);
      DockToolbar(toolbar);
    });
  menu.addAction(tr("&Hide"), this, [this, toolbar] { HideToolbar(toolbar); });
  menu.exec(global);
}

// ---- the level and access rules ----

void TToolbarDock::ApplyAccess(int level, int access) {
  // The menu buttons need level 2 or higher. Names that a bar does not have are passed over.
  for (QToolBar* bar : {FormatBar, Compose})
    for (const char* name : {"ElMenu1", "ElMenu2", "CompMenu1", "CompMenu2"})
      if (auto* b = bar->findChild<QToolButton*>(name)) b->setEnabled(level >= 2);
  // A widget added to a QToolBar is shown and hidden through the action that wraps it; hiding the
  // button directly does not hold, as the toolbar's layout decides its visibility.
  for (QAction* a : Actions->actions())
    if (Actions->widgetForAction(a) == CompClipBox) a->setVisible(access == alFullAccess);
  UpdateCommands();
}

// ---- the stopwatch ----

void TToolbarDock::StartStopwatch(bool keep) {
  try {
    // A refused start changes neither the button nor the display.
    if (!Stopwatch.Start(keep, DayRepTime())) return;
    TimerButton->setChecked(true);
    if (Timers) Timers->StartStopwatchDisplay(&Stopwatch.Watch());
    RefreshTimerDisplay();
  } catch (const std::exception& e) {
    ShowErrorWithException("Timer error", &e);
  }
}

void TToolbarDock::StopStopwatch() {
  try {
    const std::optional<double> interval = Stopwatch.Stop();
    // Without an interval there is nothing to book, and button, display and the day's total stay
    // as they are.
    if (!interval) return;
    TimerButton->setChecked(false);
    if (Timers) Timers->StopStopwatchDisplay();
    // Adds this run to the day's repetition time, through the reference that DayRepTime gives.
    DayRepTime() += *interval;
    RefreshTimerDisplay();
  } catch (const std::exception& e) {
    ShowErrorWithException("Timer error", &e);
  }
}

void TToolbarDock::FollowSourceView(bool on) {
  if (auto* source = Compose ? Compose->findChild<QToolButton*>("ViewSourceBtn") : nullptr) {
    // Without the block, setChecked would fire toggled and call SetViewSource back into the window
    // whose state is being followed.
    const QSignalBlocker quiet(source);
    source->setChecked(on);
  }
}

void TToolbarDock::FollowRepetitionStopwatch(bool running) {
  if (running) {
    // Starts with keep = false, whereas the stopwatch button starts with keep = true.
    StartStopwatch(false);
    return;
  }
  if (!Stopwatch.Running()) return;
  // The interval returned is dropped on purpose of this path: unlike StopStopwatch, it adds
  // nothing to DayRepTime.
  Stopwatch.Stop();
  TimerButton->setChecked(false);
  if (Timers) Timers->StopStopwatchDisplay();
  RefreshTimerDisplay();
}

void TToolbarDock::StartTimerButtonClick() {
  if (Stopwatch.Running())
    StopStopwatch();
  else
    StartStopwatch(true);
}

void TToolbarDock::ResetTimerClick() {
  Stopwatch.Reset();
  RefreshTimerDisplay();
}

void TToolbarDock::RefreshTimerDisplay() {
  // At once, not at the next tick: a stop or a reset shows its figure even with the display timer off.
  if (Timers) Timers->RepetitionTimerTimer();
}

// ---- the component clipbox ----

bool TToolbarDock::ClipBoxAccepts(int x) const {
  QWidget* button = CompClipBox;
  if (!button) return false;
  // The drop's position is relative to the Actions bar, so the button's left edge is mapped to it
  // as well. Just x is compared, edges included: a button at 400 with a width of 60 accepts 400 to
  // 460.
  const int left = button->mapTo(Actions, QPoint(0, 0)).x();
  return x >= left && x <= left + button->width();
}

// Decodes the dragged component, adds where it came from and offers both to the clipbox. False
// means nothing was stored, and eventFilter then ignores the drop.
bool TToolbarDock::StoreComponentInClipBox(const QMimeData& data, QObject* source) {
  if (!data.hasFormat(kComponentClipMime)) return false;
  TComponentDragData d;
  if (!DecodeComponentDrag(data.data(kComponentClipMime).toStdString(), d)) {
    ShowError("Invalid component data allocation");
    return false;
  }
  TComponentClipBox::TSource s;
  s.ElementNo = data.data(kElementMime).toInt();
  auto* window = qobject_cast<TElWind*>(source);
  // Qt gives no source object for a drag from another program, so the clipbox learns whether there
  // was one and whether it was an element window.
  s.HasWindow = source != nullptr;
  s.IsElementWindow = window != nullptr;
  if (window) {
    s.ComponentNo = window->Components().CurrentComponent;
    // The component as the element stands now.
    window->SaveElement();
  }
  // A missing or unreadable number becomes 0 through toInt, and then no title is looked up.
  if (CollectionIsOpen() && s.ElementNo > 0) TheCollection().GetDisplayTitle(s.ElementNo, s.ElementTitle);
  // The clipbox may turn the component down; the button then keeps its state and tool tip.
  if (ClipBox.Store(s, d) != TComponentClipBox::TResult::Stored) return false;
  CompClipBox->setEnabled(true);
  CompClipBox->setChecked(true);
  CompClipBox->setToolTip(PlainToolTip(Q(ClipBox.Hint())));
  return true;
}

void TToolbarDock::ClearClipBox() {
  // The content goes first, since the tool tip set below is made from the clipbox as it then
  // stands.
  ClipBox.Clear();
  CompClipBox->setChecked(false);
  CompClipBox->setEnabled(false);
  CompClipBox->setToolTip(PlainToolTip(Q(ClipBox.Hint())));
}

void TToolbarDock::CompClipBoxMouseDown(Qt::KeyboardModifiers modifiers) {
  if (ClipBox.Empty()) return;
  // Ctrl with a press empties the clipbox without a drag.
  if (modifiers & Qt::ControlModifier) {
    ClearClipBox();
    return;
  }
  auto* mime = new QMimeData;
  mime->setData(kComponentClipMime, QByteArray::fromStdString(EncodeComponentDrag(ClipBox.Data())));
  CompClipBox->setChecked(true);
  // The content is given up only if a target took it; a drag that was dropped nowhere leaves the
  // clipbox full.
  if (StartDrag(mime, CompClipBox)) ClearClipBox();
}

void TToolbarDock::ScriptDisableClick(bool down) { CollectionSettings.BlockPlayers = down; }

// ---- hints ----

void TToolbarDock::SetHints(bool on) {
  if (hintsOn_ == on) return;
  hintsOn_ = on;
  {
    // The change may come from elsewhere than the box. Blocked, the box follows without calling
    // SetHints a second time.
    const QSignalBlocker block(HintsBox);
    HintsBox->setChecked(on);
  }
  ActivateElementWindow();
  if (!on)
    if (TStatBar* bar = StatBar()) {
      // Emptied first, so that ClearHint finds no text and goes on to the element summary.
      bar->SetHintText(QString());
      bar->ClearHint();
    }
}

void TToolbarDock::UpdateHintsBox() {
  try {
    // A translated interface shows no hints (its hints are not translated).
    const bool translated = CollectionNeighbours().InterfaceTranslated();
    // The signals are not blocked here: if the box goes from on to off, toggled runs
    // SetHints(false) and hintsOn_ falls too. Hints then stay off until they are switched on
    // again, even if the interface is no longer translated.
    HintsBox->setChecked(hintsOn_ && !translated);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error turning off hints", &e);
  }
}

// ---- Compose drags ----

void TToolbarDock::StartComponentDrag(std::uint8_t type) {
  ComponentType = type;
  auto* mime = new QMimeData;
  mime->setData(kComponentToolMime, QByteArray::number(int(type)));
  // The type travels as decimal text, and the Text button serves as drag source whichever button
  // was pressed.
  StartDrag(mime, Compose->findChild<QToolButton*>("TextButton"));
}

// ---- the task-list combo ----

void TToolbarDock::FillTasklistCombo(QComboBox* combo) {
  if (!combo) return;
  // Lives until the method returns, so it spans the clearing, the filling and the setting of the
  // current name.
  TComboBusyScope busy;
  combo->clear();
  SetMemberComboTag(combo, 0);
  if (!CollectionIsOpen() || !TheCollection().TasklistRegistry) return;
  TRegistry& registry = *TheCollection().TasklistRegistry;
  // Members count from 1 and deleted ones leave gaps, so a row is not a member number; that goes
  // along as item data. With members 1 to 3 and 2 deleted, rows 0 and 1 carry 1 and 3.
  for (std::int32_t m = 1; m <= registry.HighestPosition; ++m) {
    if (registry.IsDeletedMember(m)) continue;
    // A copy goes into the call, so the loop counter keeps its value whatever happens to the
    // argument.
    std::int32_t position = m;
    std::string name;
    registry.GetMemberText(position, name);
    combo->addItem(Q(name), m);
    if (m == CollectionSettings.CurrentTasklist) {
      combo->setEditText(Q(name));
      SetMemberComboTag(combo, m);
    }
  }
}

// ---- players ----

void TToolbarDock::OpenMediaPlayer(TMediaDevice& player, const std::string& file, bool closeFirst) {
  ::OpenMediaPlayer(player, file, closeFirst);
}

void TToolbarDock::PlaySoundMember(std::int32_t member) {
  // Member 0 stands for no sound and, like a missing collection or registry, ends the call without
  // a message.
  if (member == 0 || !CollectionIsOpen() || !TheCollection().SoundRegistry) return;
  try {
    std::int32_t position = member;
    std::string file;
    int status = 0;
    TheCollection().SoundRegistry->GetMemberFile(position, 0, file, false, status);
    // With an error code the file check does not throw, so a missing or unreachable file is passed
    // over in silence.
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return;
    OpenMediaPlayer(MediaPlayer1, file, true);
    // Opening may fail without an exception, hence the check before playing.
    if (MediaPlayer1.IsOpen()) MediaPlayer1.Play();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot play sound #" + std::to_string(member), &e);
  }
}

// ---- events ----

bool TToolbarDock::eventFilter(QObject* watched, QEvent* event) {
  // Serves the Actions bar (drops for the clipbox), the clipbox button, the Compose buttons and
  // the tab bar. True swallows an event; what is not handled goes on to the base class.
  const QEvent::Type t = event->type();
  if (watched == Actions && (t == QEvent::DragEnter || t == QEvent::DragMove || t == QEvent::Drop)) {
    // The enter and move events derive from QDropEvent, so one cast serves the three types.
    auto* d = static_cast<QDropEvent*>(event);
    const bool ok = d->mimeData() && d->mimeData()->hasFormat(kComponentClipMime) &&
                    ClipBoxAccepts(d->position().toPoint().x()) && CurrentAccessLevel() == alFullAccess;
    if (!ok) {
      d->ignore();
      return true;
    }
    // Storing waits for the drop itself; entering and moving just tell the source whether it would
    // be accepted.
    if (t == QEvent::Drop && !StoreComponentInClipBox(*d->mimeData(), d->source())) {
      d->ignore();
      return true;
    }
    d->acceptProposedAction();
    return true;
  }
  if (t == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    auto* m = static_cast<QMouseEvent*>(event);
    if (watched == CompClipBox) {
      // The press is swallowed, so the checkable button does not flip by itself and its down state
      // keeps showing whether the clipbox is full.
      CompClipBoxMouseDown(m->modifiers());
      return true;
    }
    // Widgets without the property give an invalid value and fall through to normal handling.
    const QVariant type = watched->property("componentType");
    if (type.isValid()) {
      StartComponentDrag(std::uint8_t(type.toInt()));
      return true;
    }
  }
  if (watched == TopPanel->tabBar()) {
    auto* bar = TopPanel->tabBar();
    if (t == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(event);
      tabPress_ = m->globalPosition().toPoint();
      // Gives -1 beside the tabs, which rules out a drag at the release. The press goes on to the
      // tab bar, so the tab is still selected.
      tabPressIndex_ = bar->tabAt(m->position().toPoint());
    } else if (t == QEvent::MouseButtonRelease) {
      auto* m = static_cast<QMouseEvent*>(event);
      const QPoint at = m->globalPosition().toPoint();
      // A tab dragged off the tab bar floats its toolbar where it was let go.
      if (tabPressIndex_ >= 0 && !bar->rect().contains(m->position().toPoint()) &&
          (at - tabPress_).manhattanLength() > QApplication::startDragDistance()) {
        QToolBar* toolbar = ToolbarByName(TopPanel->tabText(tabPressIndex_).toStdString());
        // Cleared before floating, which removes the tab and makes the index stale.
        tabPressIndex_ = -1;
        FloatToolbar(toolbar, at.x(), at.y());
        return true;
      }
      tabPressIndex_ = -1;
    } else if (t == QEvent::MouseButtonDblClick) {
      auto* m = static_cast<QMouseEvent*>(event);
      const int i = bar->tabAt(m->position().toPoint());
      // A double click on a tab floats its bar at the pointer; beside the tabs it goes on to the
      // tab bar.
      if (i >= 0) {
        const QPoint at = m->globalPosition().toPoint();
        FloatToolbar(ToolbarByName(TopPanel->tabText(i).toStdString()), at.x(), at.y());
        return true;
      }
    } else if (t == QEvent::ContextMenu) {
      auto* c = static_cast<QContextMenuEvent*>(event);
      const int i = bar->tabAt(c->pos());
      if (i >= 0) ToolbarContextMenu(ToolbarByName(TopPanel->tabText(i).toStdString()), c->globalPos());
      // Swallowed beside the tabs as well, where no menu opens.
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
