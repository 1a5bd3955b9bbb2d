#pragma once
// The toolbar dock: the main form's client area is a tab widget (tabs at the bottom) on which the six
// toolbars dock as pages, one toolbar per page. A toolbar can also float as a small tool window or be
// hidden. The dock also owns the Time toolbar's stopwatch, the Actions toolbar's component clipbox,
// the Compose toolbar's component drags, the script switch, the hints box, the category and task-list
// combos and the main form's three players.
//
// Window layouts place the toolbars through the plain accessors below (ToolbarByName, IsDocked,
// ToolbarShown, FloatingGeometry / SetFloatingGeometry, DockToolbar, FloatToolbar, HideToolbar,
// ActiveToolbarName, BringToolbarToFront).
#include <QObject>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/media_device.h"
#include "shell/component_clipbox.h"
#include "shell/user_stopwatch.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMainWindow;
class QMimeData;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;
class TMainTimers;

class TToolbarDock : public QObject {
  Q_OBJECT
 public:
  explicit TToolbarDock(QMainWindow& mainForm);
  ~TToolbarDock() override;

  // ---- the dock and its toolbars ----
  QTabWidget* TopPanel = nullptr;
  QToolBar *Tools = nullptr, *Actions = nullptr, *FormatBar = nullptr, *TimeBar = nullptr, *Reading = nullptr,
           *Compose = nullptr;
  // In the order Tools, Actions, FormatBar, TimeBar, Reading, Compose.
  std::array<QToolBar*, 6> Toolbars() const { return {Tools, Actions, FormatBar, TimeBar, Reading, Compose}; }
  // "Read" -> Reading, "Format" -> FormatBar, "Compose", "Time" -> TimeBar, "Actions", "Tools"; else null.
  QToolBar* ToolbarByName(const std::string& name) const;
  // The toolbar's name: its caption ("Tools", "Format", "Read", ...).
  static std::string ToolbarName(const QToolBar* toolbar);
  bool IsToolbarDocked(const std::string& name) const;
  bool IsDocked(const QToolBar* toolbar) const;
  QWidget* ToolbarPage(const QToolBar* toolbar) const;
  // Docked: whether the dock is visible; else whether the toolbar is.
  bool ToolbarShown(const QToolBar* toolbar) const;
  int ToolbarHeight() const;
  int TabHeight() const;
  int DockHeight() const;
  void SizeDock();
  void DockToolbar(QToolBar* toolbar);
  void DockAllToolbars();
  // Floats the toolbar as a tool window at the screen point (shown when hidden).
  void FloatToolbar(QToolBar* toolbar, int x, int y);
  void FloatToolbarAtCursor(QToolBar* toolbar);
  void ShowToolbar(QToolBar* toolbar, int x, int y);
  // Hidden: off the dock and not shown.
  void HideToolbar(QToolBar* toolbar);
  void BringToolbarToFront(const std::string& name);
  std::string ActiveToolbarName() const;
  void ConstrainFloatingToolbars(int left, int right, int top, int bottom);
  void ShowToolbars();
  void HideUndockedToolbars();
  // The floating window's geometry (frame excluded); a docked or hidden toolbar keeps the last one.
  QRect FloatingGeometry(const QToolBar* toolbar) const;
  void SetFloatingGeometry(QToolBar* toolbar, const QRect& geometry);
  // Window > Toolbars: the toolbar items checked by ToolbarShown; a checked item hides its toolbar.
  void ToggleToolbarItem(QToolBar* toolbar);
  // A toolbar restored from the layout "Last used" when the layouts provide it (else docked).
  std::function<void(QToolBar* toolbar)> RestoreToolbarFromLayout;
  // ShowDock of the main form (the dock docks into it).
  std::function<void(bool show)> OnShowDock;
  std::function<bool()> DockVisible;
  // The main window's Esc (TKRMain.Escape): the View buttons of the Format and Compose toolbars.
  std::function<void()> OnEscape;
  void Escape();

  // ---- commands ----
  // The button's command: the main menu's action of that item name when there is one; otherwise an
  // action of the dock that runs the item's registered shell operation and is disabled without one.
  QAction* Command(const char* item, const char* text);
  // Enables the commands that wait for a registered operation.
  void UpdateCommands();
  // The level and access rules of the toolbars' own buttons.
  void ApplyAccess(int level, int access);

  // ---- Time toolbar: the stopwatch ----
  QToolButton *TimerButton = nullptr, *ResetTimer = nullptr, *SetAlarmButton = nullptr, *ResetAlarmButton = nullptr;
  QLabel *TimerDisplay = nullptr, *AlarmDisplay = nullptr, *MemoryLabel = nullptr;
  TUserStopwatch Stopwatch;
  void StartStopwatch(bool keep);
  void StopStopwatch();
  // The element window's repetition stopwatch: shown running from the day's repetition time; its stop
  // adds nothing here (the element window counts its repetitions itself).
  void FollowRepetitionStopwatch(bool running);
  // The Source button shows whether the element window shows the element's own data.
  void FollowSourceView(bool on);
  void StartTimerButtonClick();
  void ResetTimerClick();
  void RefreshTimerDisplay();
  // The day's repetition time the stopwatch adds to (the open collection's); tests give their own.
  std::function<double&()> DayRepTime;
  // The main window's timers: their display timer shows the stopwatch while it runs.
  TMainTimers* Timers = nullptr;

  // ---- Actions toolbar: the component clipbox, script switch and hints ----
  QToolButton* CompClipBox = nullptr;
  QToolButton* ScriptDisable = nullptr;
  QCheckBox* HintsBox = nullptr;
  TComponentClipBox ClipBox;
  // ActionsDragOver: the drop point's x (toolbar coordinates) lies on the clipbox button.
  bool ClipBoxAccepts(int x) const;
  // ActionsDragDrop with the drag's data and its source window.
  bool StoreComponentInClipBox(const QMimeData& data, QObject* source);
  void ClearClipBox();
  // CompClipBoxMouseDown: Ctrl clears, otherwise the parked component is dragged out; a drop that is
  // taken empties the clipbox.
  void CompClipBoxMouseDown(Qt::KeyboardModifiers modifiers);
  void ScriptDisableClick(bool down);
  void SetHints(bool on);
  void UpdateHintsBox();
  bool HintsOn() const { return hintsOn_; }

  // ---- Compose toolbar ----
  // The component type of the next drag (a Compose button).
  std::uint8_t ComponentType = 0;
  void StartComponentDrag(std::uint8_t type);

  // ---- Tools toolbar ----
  QComboBox *CategoryCombo = nullptr, *TaskCombo = nullptr;
  void FillTasklistCombo(QComboBox* combo);
  // TKRMain.SelectCategory and SelectTasklist: the member becomes current; with go (a choice, Enter, Tab)
  // the element window also goes to its place, while a typed name alone goes nowhere.
  std::function<void(std::int32_t member, bool go)> OnSelectCategory, OnSelectTasklist;

  // ---- players ----
  TMediaDevice MediaPlayer1, PlanAlarm;
  void OpenMediaPlayer(TMediaDevice& player, const std::string& file, bool closeFirst);
  void PlaySoundMember(std::int32_t member);

  // Starts a drag with the data from the widget and returns whether a drop took it (a QDrag unless
  // replaced; tests replace it).
  std::function<bool(QMimeData* data, QWidget* from)> StartDrag;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QToolBar* MakeToolbar(const char* objectName, const char* caption);
  QToolButton* AddButton(QToolBar* bar, const char* name, const char* text, const char* hint,
                         std::function<void()> run);
  QToolButton* AddCommand(QToolBar* bar, const char* name, const char* item, const char* text);
  void BuildTools();
  void BuildActions();
  void BuildFormat();
  void BuildTime();
  void BuildReading();
  void BuildCompose();
  void TakeOffDock(QToolBar* toolbar);
  void ToolbarContextMenu(QToolBar* toolbar, const QPoint& global);

  QMainWindow& main_;
  bool hintsOn_ = true;
  std::array<QRect, 6> floating_{};
  std::vector<QAction*> waiting_;  // commands that wait for a registered operation
  QPoint tabPress_;
  int tabPressIndex_ = -1;
};

// The program-wide dock of the main window (null before the main window exists).
TToolbarDock* ToolbarDock();
