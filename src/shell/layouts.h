#pragma once
// Window layouts: named arrangements of the program's windows and toolbars kept in "bin/layout.ini" of the
// program folder (shared by all collections; each collection names its default layout in its own
// settings), the stack of applied layout names, the Classic and reading arrangements and the standard
// arrangement used when nothing is stored. GUI-free: the windows are reached through ILayoutWindows,
// which the main window implements with real windows and tests with a recorder.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TIniFile;

struct TScreenSize {
  int Width = 1024;
  int Height = 768;
};

// A window's stored placement [left,top,width,height,state]; state 0 normal, 1 minimized, 2 maximized.
struct TLayoutPlacement {
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0, State = 0;
  bool operator==(const TLayoutPlacement&) const = default;
};

// A toolbar's stored placement [x,y,width,height,docked].
struct TToolbarPlacement {
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Docked = true;
  bool operator==(const TToolbarPlacement&) const = default;
};

struct TLayoutRect {
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TLayoutRect&) const = default;
};

inline constexpr int MaxLayouts = 100;
inline constexpr const char* LastUsedLayout = "Last used";
inline constexpr const char* ClassicLayout = "Classic";
inline constexpr const char* ReadingLayout = "Warrior";
inline constexpr const char* ContentsLayout = "Contents";
// Pushed while the contents window is split in two; never stored.
inline constexpr const char* DoubleContentsLayout = "Double Contents";
inline constexpr const char* WorkloadLayout = "Workload";
// The section that indexes the stored layouts: no layout may take its name.
inline constexpr const char* LayoutIndexSection = "Layouts";

// The window keys of a layout section, in the order a full save writes them.
const std::vector<std::string>& LayoutWindowKeys();

// ---- pure arithmetic ----
std::string PlacementText(const TLayoutPlacement& p);
// False when the text holds fewer than five numbers.
bool ParsePlacement(const std::string& text, TLayoutPlacement& p);
std::string ToolbarPlacementText(const TToolbarPlacement& p);
bool ParseToolbarPlacement(const std::string& text, TToolbarPlacement& p);
// The placement a window without a stored one is recorded with: 70 % x 80 % of the screen, centred.
TLayoutPlacement DefaultStoredPlacement(TScreenSize screen, int state);
// The limits of a restored window; true when a value was corrected.
bool LimitWindowPlacement(const std::string& key, TScreenSize screen, TLayoutPlacement& p);
bool LimitToolbarPlacement(TScreenSize screen, TToolbarPlacement& p);
bool LimitLeechManagerPosition(TScreenSize screen, std::int32_t& x, std::int32_t& y);

// The Classic arrangement: statistics at the left, the element window and the element data window beside.
// dockHeight / statusHeight: heights of the shown dock and status bar, 0 when hidden.
struct TClassicArrangement {
  TLayoutRect Statistics, ElementData, Element;
};
TClassicArrangement ClassicArrangement(TScreenSize screen, int dockHeight, int statusHeight);
// The reading arrangement: as Classic, with the path list under the element window beside the data.
struct TReadingArrangement {
  TLayoutRect Statistics, PathList, ElementData, Element;
};
TReadingArrangement ReadingArrangement(TScreenSize screen, int dockHeight, int statusHeight);
// A floating toolbar moved inside bounds; a bound of 0 is no bound. y beyond maxY puts its top at maxY less
// its height.
TLayoutRect KeepToolbarInside(TLayoutRect r, int minX, int maxX, int minY, int maxY);
// The left edges of the floating format, compose and reading toolbars of the reading arrangement.
std::vector<int> ReadingToolbarLefts(int screenWidth, int start, const std::vector<int>& widths);

// ---- names ----
// What a typed name becomes: a whole number N is "Layout N"; characters that cannot stand in a section
// name (brackets, line breaks, other control characters) are dropped and blanks trimmed.
std::string NormalizeLayoutName(const std::string& typed);
// Empty names and the index section's name cannot be layouts.
bool LayoutNameAllowed(const std::string& name);
// "Contents" and names beginning with "Browser" belong to the windows that keep their own layouts.
bool IsWindowOwnLayoutName(const std::string& name);
// "Browser " + the collection's name cut to 60 characters.
std::string BrowserLayoutNameOf(const std::string& collectionName);

struct TLayoutListEntry {
  std::string Name;
  bool IsDefault = false;
};

// What the layouts ask of the windows. Keys: "Dock" (the main window), "Element", "Contents",
// "Statistics", "Parameters" (element data), "Pathlist" (ancestors). Toolbars by caption.
class ILayoutWindows {
 public:
  virtual ~ILayoutWindows() = default;
  virtual TScreenSize Screen() = 0;
  virtual int UserLevel() = 0;
  virtual int CaptionHeight() { return 23; }
  virtual bool WindowExists(const std::string& key) = 0;
  // The window as it is: its own rectangle and state; a hidden window counts as minimized.
  virtual TLayoutPlacement WindowPlacement(const std::string& key) = 0;
  // Gives the window the rectangle (or only its size) and, except for "Dock", the state.
  void PlaceWindow(const std::string& key, const TLayoutPlacement& p, bool withPosition) {
    SizeWindow(key, p, withPosition);
    if (key != "Dock") SetWindowState(key, p.State, withPosition);
  }
  // The rectangle (or only the size); a maximized window first comes back normal unless p keeps it so.
  virtual void SizeWindow(const std::string& key, const TLayoutPlacement& p, bool withPosition) = 0;
  // Minimized hides and minimizes the window, any other state shows it in that state.
  virtual void SetWindowState(const std::string& key, int state, bool withPosition) = 0;
  // Minimizes the window, shown or not.
  virtual void MinimizeWindow(const std::string& key) {}
  // The built-in arrangements give each window its outer rectangle, title bar included, and show it.
  virtual void PlaceFrame(const std::string& key, const TLayoutPlacement& frame) { PlaceWindow(key, frame, true); }
  virtual void ShowWindow(const std::string& key, bool show) = 0;
  virtual void BringToFront(const std::string& key) {}
  // The element window's stored rectangle leaves out its caption, menu, navigation bar and learning
  // pages: sign +1 converts a window rectangle into the stored one, -1 back.
  virtual void ConvertElementCoordinates(int& top, int sign, int& height) {}
  // The reduced layouts of the lower levels: the window's placement in the collection's settings.
  virtual void SaveFormPlacement(const std::string& window) {}
  virtual void RestoreFormPlacement(const std::string& window) {}
  virtual void ActivateElementWindow() {}
  virtual void BringWorkloadToFront() {}
  virtual bool LockDeactivation() { return false; }
  virtual void UnlockDeactivation(bool changed) {}
  // The main window is still off screen during start-up: it is hidden before a layout places it.
  virtual void HideOffscreenMainWindow() {}
  virtual void OpenPathList() {}

  // ---- dock, toolbars, background and status bar (present once the dock has them) ----
  // Captions of the toolbars in the order they are restored (actions, compose, format, reading, time, tools).
  virtual std::vector<std::string> ToolbarCaptions() { return {}; }
  // The toolbar's floating rectangle; Docked when it is docked or hidden.
  virtual TToolbarPlacement ToolbarPlacement(const std::string& caption) { return {}; }
  virtual void DockToolbar(const std::string& caption) {}
  virtual void FloatToolbar(const std::string& caption, const TLayoutRect& r) {}
  virtual void DockAllToolbars() {}
  virtual std::string ActiveToolbarName() { return "Tools"; }
  // Brings the dock's page to the front; false when the dock has no pages.
  virtual bool BringToolbarToFront(const std::string& caption) { return false; }
  virtual void SetEmptyDockHeight() {}
  virtual int DockHeight() { return 0; }            // the dock's height when shown, else 0
  virtual int StatusBarHeight() { return 0; }       // the status bar's height when shown, else 0
  virtual int TaskComboRight() { return 0; }        // right edge of the dock's task combo box
  virtual int ReadingRowHeight() { return 24; }     // a floating toolbar's row
  virtual bool BackgroundVisible() { return false; }
  virtual void SetBackgroundVisible(bool) {}
  virtual bool DockVisible() = 0;
  virtual void SetDockVisible(bool show) = 0;
  virtual bool StatusBarSwitch() { return false; }
  virtual void SetStatusBarSwitch(bool) {}
};

class TWindowLayouts {
 public:
  explicit TWindowLayouts(ILayoutWindows& windows);
  ~TWindowLayouts();

  // The collection's settings file (null while none is open) and its name.
  std::function<TIniFile*()> CollectionIni;
  std::function<std::string()> CollectionName;

  void OpenLayoutFile(const std::string& path);
  void CloseLayoutFile();
  TIniFile* LayoutFile() { return file_.get(); }
  int Number() const { return number_; }

  // True when the layout was found and applied; a layout not stored is reported unless reportMissing is off.
  bool ApplyLayout(std::string name, bool reportMissing = true);
  // The collection's default; a default without a stored layout brings the standard arrangement, saved
  // as "Last used" and made the default. True when a stored layout was applied.
  bool ApplyDefaultLayout();
  // Esc in the element window: a default other than "Last used" and the current layout empties the
  // stack and is applied; false when there was nothing to return to.
  bool EscapeToDefaultLayout();
  bool SaveLayout(const std::string& name, bool asDefault);
  // Asks the name (input box "New Layout"); false when cancelled or refused.
  bool AskLayoutNameAndSave(const std::string& proposal, bool asDefault);
  bool SaveLayoutAs(bool asDefault) { return AskLayoutNameAndSave(GetDefaultLayoutName(), asDefault); }
  bool SetDefaultLayout(const std::string& name);
  bool DeleteLayout(const std::string& name);
  std::vector<TLayoutListEntry> ListLayouts(bool all) const;
  std::string GetDefaultLayoutName() const;
  std::string BrowserLayoutName() const;
  int FindLayout(const std::string& name) const;

  void PushLayoutName(const std::string& name);
  std::string PopLayoutName();
  std::string CurrentLayoutName() const { return stack_.empty() ? std::string() : stack_.back(); }
  void ClearLayoutStack() { stack_.clear(); }
  const std::vector<std::string>& LayoutStack() const { return stack_; }

  void StoreWindowCoordinates(const std::string& section, const std::string& key);
  bool RestoreWindowFromLayout(const std::string& section, const std::string& key, bool withPosition);
  void SaveToolbarPosition(const std::string& section, const std::string& caption);
  void RestoreToolbarFromLayout(const std::string& section, const std::string& caption);
  void RestoreLayoutToolbars(const std::string& section);
  void SetDefaultWindowSize(const std::string& key);
  void ApplyClassicLayout();
  void ApplyReadingLayout();
  void ResetStandardLayout();

 private:
  bool IsOwnLayout(const std::string& name) const;
  void SaveFullLayout(const std::string& name);
  void SaveReducedLayout(const std::string& name);
  void ApplyFullLayout(const std::string& name);
  void ApplyReducedLayout(const std::string& name);
  void FinishLayoutApply(const std::string& name);
  void WriteLayoutList(const std::vector<TLayoutListEntry>& list);
  void SaveLeechManagerPosition(const std::string& section);
  void RestoreLeechManagerPosition(const std::string& section);
  void SetCollectionDefault(const std::string& name);
  void AbandonUpdate();

  ILayoutWindows& w_;
  std::unique_ptr<TIniFile> file_;
  int number_ = 0;
  std::vector<std::string> stack_;
};
