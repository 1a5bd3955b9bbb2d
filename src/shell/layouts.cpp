/*
 * Stores named window arrangements in an INI file and puts them back on screen. An index section
 * numbers the names from 1 up, a full layout has a section under its own name, and the default is
 * kept in the collection's INI. OpenLayoutFile must run before SaveLayout, DeleteLayout or
 * ApplyLayout, which return false without file_. Saving and applying use a full or a reduced form
 * depending on the user level, and stack_ remembers the names, latest last. The placement
 * arithmetic stands in free functions that touch no window; the windows are reached through w_.
 */
#include "shell/layouts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/rounding.h"
#include "foundation/text_lists.h"
#include "foundation/window_placement.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "scheduling/leech.h"

namespace {

const char* const Index = LayoutIndexSection;

// The saving methods ask this first and store nothing at alReadOnly.
bool Readable() { return CurrentAccessLevel() != alReadOnly; }

std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// changed is set but never cleared, so a row of calls tells whether anything was corrected. On a
// screen too small for the range low wins: at 200 pixels wide, a window width is still held at
// 230.
void Clamp(std::int32_t& v, std::int32_t low, std::int32_t high, bool& changed) {
  if (high < low) high = low;
  if (v < low) {
    v = low;
    changed = true;
  } else if (v > high) {
    v = high;
    changed = true;
  }
}

}  // namespace

const std::vector<std::string>& LayoutWindowKeys() {
  static const std::vector<std::string> keys{"Dock", "Element", "Contents", "Statistics", "Parameters", "Pathlist"};
  return keys;
}

// ---- arithmetic ----

std::string PlacementText(const TLayoutPlacement& p) {
  return IntArrayToText({p.Left, p.Top, p.Width, p.Height, p.State}, 5);
}

bool ParsePlacement(const std::string& text, TLayoutPlacement& p) {
  std::vector<std::int32_t> v;
  if (TextToIntArray(text, v) < 5) return false;
  p = {v[0], v[1], v[2], v[3], v[4]};
  return true;
}

std::string ToolbarPlacementText(const TToolbarPlacement& p) {
  return IntArrayToText({p.Left, p.Top, p.Width, p.Height, p.Docked ? 1 : 0}, 5);
}

// Only a fifth number of exactly 1 means docked; the other four are the floating rectangle, which
// is kept for a docked toolbar too.
bool ParseToolbarPlacement(const std::string& text, TToolbarPlacement& p) {
  std::vector<std::int32_t> v;
  if (TextToIntArray(text, v) < 5) return false;
  p = {v[0], v[1], v[2], v[3], v[4] == 1};
  return true;
}

// A centred window of 70 by 80 percent of the screen: 1920 x 1080 gives 1344 x 864 at left 288,
// top 108.
TLayoutPlacement DefaultStoredPlacement(TScreenSize screen, int state) {
  TLayoutPlacement p;
  p.Width = RoundNearest(screen.Width * 0.7);
  p.Height = RoundNearest(screen.Height * 0.8);
  p.Left = (screen.Width - p.Width) / 2;
  p.Top = (screen.Height - p.Height) / 2;
  p.State = state;
  return p;
}

// Left and top may come no closer than 50 pixels to the right and bottom edges, so a window saved
// on a larger screen stays in reach: on a 1280 pixel wide screen a left of 1800 becomes 1230. A
// true result makes RestoreWindowFromLayout write the correction back.
bool LimitWindowPlacement(const std::string& key, TScreenSize screen, TLayoutPlacement& p) {
  bool changed = false;
  Clamp(p.Width, 230, screen.Width, changed);
  if (key == "Dock")
    Clamp(p.Height, 100, 170, changed);
  else
    Clamp(p.Height, 150, screen.Height, changed);
  Clamp(p.Left, 0, screen.Width - 50, changed);
  Clamp(p.Top, 0, screen.Height - 50, changed);
  if (key == "Element" && p.State == wsMinimized) {
    p.State = wsNormal;
    changed = true;
  }
  return changed;
}

bool LimitToolbarPlacement(TScreenSize screen, TToolbarPlacement& p) {
  bool changed = false;
  Clamp(p.Width, 32, screen.Width, changed);
  Clamp(p.Height, 32, screen.Height, changed);
  Clamp(p.Left, 0, screen.Width - 50, changed);
  Clamp(p.Top, 0, screen.Height - 50, changed);
  return changed;
}

bool LimitLeechManagerPosition(TScreenSize screen, std::int32_t& x, std::int32_t& y) {
  bool changed = false;
  Clamp(x, 0, screen.Width - 50, changed);
  Clamp(y, 0, screen.Height - 50, changed);
  return changed;
}

namespace {
// top, band and the statistics window's width shared by both arrangements.
struct TBand {
  int top, band, left;
};
// The band is the height left by dock and status bar, but at least the screen height less 200. For
// 1920 x 1080, a dock of 100 and a status bar of 20, top is 100 and band 960; 33 percent of the
// width would be 634, so left is capped at 350.
TBand BandOf(TScreenSize screen, int dockHeight, int statusHeight) {
  TBand b;
  b.top = std::min(dockHeight, 160);
  b.band = screen.Height - statusHeight - dockHeight;
  if (screen.Height - 200 > b.band) b.band = screen.Height - 200;
  b.left = std::clamp(RoundNearest(screen.Width * 0.33), 190, 350);
  return b;
}
int LowOf(int band) { return std::max(std::min(RoundNearest(band * 0.35), 350), 150); }
}  // namespace

// With the numbers at BandOf, low is 336: the element window gets 1570 x 624 at top 100 and the
// data window 1570 x 336 at top 724, so they meet without a gap.
TClassicArrangement ClassicArrangement(TScreenSize screen, int dockHeight, int statusHeight) {
  const TBand b = BandOf(screen, dockHeight, statusHeight);
  const int W = screen.Width;
  const int low = LowOf(b.band);
  TClassicArrangement a;
  a.Statistics = {0, b.top, b.left, b.band};
  a.ElementData = {b.left, b.top + b.band - low, W - b.left, low};
  a.Element = {b.left, b.top, W - b.left, b.band - low};
  return a;
}

// As in Classic, but the path list takes 26 percent of the lower row, at least 100. A rest of 1570
// gives 408 and 1162; data is found by subtraction, so rounding leaves no gap.
TReadingArrangement ReadingArrangement(TScreenSize screen, int dockHeight, int statusHeight) {
  const TBand b = BandOf(screen, dockHeight, statusHeight);
  const int rest = screen.Width - b.left;
  const int path = std::max(RoundNearest(rest * 0.26), 100);
  const int data = rest - path;
  const int low = LowOf(b.band);
  TReadingArrangement a;
  a.Statistics = {0, b.top, b.left, b.band};
  a.PathList = {b.left, b.top + b.band - low, path, low};
  a.ElementData = {b.left + path, b.top + b.band - low, data, low};
  a.Element = {b.left, b.top, rest, b.band - low};
  return a;
}

// A toolbar narrower than the room right of x moves to end 5 pixels before the screen edge;
// another one keeps the x of the toolbar before it. A screen of 1000, start 300 and widths 200 and
// 150 give 795 and 845.
std::vector<int> ReadingToolbarLefts(int screenWidth, int start, const std::vector<int>& widths) {
  std::vector<int> lefts;
  int x = start;
  for (int width : widths) {
    if (width < screenWidth - x) x = screenWidth - width - 5;
    lefts.push_back(x);
  }
  return lefts;
}

// A bound of 0 means no limit on that side. The later test wins a conflict: maxX over minX across,
// and minY over maxY down.
TLayoutRect KeepToolbarInside(TLayoutRect r, int minX, int maxX, int minY, int maxY) {
  if (minX != 0 && r.Left < minX) r.Left = minX;
  if (maxX != 0 && r.Left + r.Width > maxX) r.Left = maxX - r.Width;
  if (maxY != 0 && r.Top > maxY) r.Top = maxY - r.Height;
  if (minY != 0 && r.Top < minY) r.Top = minY;
  return r;
}

// ---- names ----

std::string NormalizeLayoutName(const std::string& typed) {
  std::string name;
  for (char c : typed) {
    const auto u = static_cast<unsigned char>(c);
    // The name becomes an INI section header, which brackets or control characters would break.
    if (c == '[' || c == ']' || u < 32 || u == 127) continue;
    name += c;
  }
  name = Trimmed(name);
  // GetDefaultLayoutName takes a name of digits alone for a slot number, so "007" becomes "Layout
  // 7". Nine digits at most keep std::stol in range even where long has 32 bits.
  if (!name.empty() && name.size() <= 9 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    name = "Layout " + std::to_string(std::stol(name));
  return name;
}

// A layout is stored in a section of its own name, so one named like the index section would write
// into the list of layouts.
bool LayoutNameAllowed(const std::string& name) { return !name.empty() && !SameText(name, LayoutIndexSection); }

bool IsWindowOwnLayoutName(const std::string& name) {
  return SameText(name, ContentsLayout) || StartsWith(UpperCaseAscii(name), "BROWSER");
}

std::string BrowserLayoutNameOf(const std::string& collectionName) { return "Browser " + collectionName.substr(0, 60); }

// ---- the store ----

TWindowLayouts::TWindowLayouts(ILayoutWindows& windows) : w_(windows) {}
TWindowLayouts::~TWindowLayouts() = default;

void TWindowLayouts::OpenLayoutFile(const std::string& path) {
  file_ = std::make_unique<TIniFile>(path);
  number_ = file_->ReadInteger(Index, "Number", 0);
  // number_ must stay within 0 to MaxLayouts, because SaveLayout gives a new name the slot number_
  // + 1. The count in the file is not corrected here.
  if (number_ < 0) number_ = 0;
  if (number_ > MaxLayouts) {
    ShowError("Too many layouts: " + std::to_string(number_));
    number_ = MaxLayouts;
  }
}

void TWindowLayouts::CloseLayoutFile() { file_.reset(); }

std::string TWindowLayouts::BrowserLayoutName() const {
  return BrowserLayoutNameOf(CollectionName ? CollectionName() : std::string());
}

// Compares exactly, unlike IsWindowOwnLayoutName, and knows only the current collection's browser
// layout; another collection's is applied like an ordinary one.
bool TWindowLayouts::IsOwnLayout(const std::string& name) const {
  return name == ContentsLayout || name == BrowserLayoutName();
}

// Returns the slot from 1 up, or 0 when the name is not listed. All slots are searched, so an
// entry behind a gap is found too. The name must not be empty, because a free slot reads as "" and
// would match.
int TWindowLayouts::FindLayout(const std::string& name) const {
  if (!file_) return 0;
  for (int n = 1; n <= MaxLayouts; ++n)
    if (SameText(file_->ReadString(Index, "Layout" + std::to_string(n), ""), name)) return n;
  return 0;
}

// The stored default may be a name or a slot number: "3" is looked up as Layout3 in the layout
// file. The result can be empty, for one without a collection INI, and callers have to allow for
// that.
std::string TWindowLayouts::GetDefaultLayoutName() const {
  TIniFile* ini = CollectionIni ? CollectionIni() : nullptr;
  if (!ini) return {};
  std::string name = ini->ReadString("Layouts", "Default", LastUsedLayout);
  if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }) && file_)
    name = file_->ReadString(Index, "Layout" + name, LastUsedLayout);
  return name;
}

std::vector<TLayoutListEntry> TWindowLayouts::ListLayouts(bool all) const {
  std::vector<TLayoutListEntry> list;
  if (!file_) return list;
  const std::string def = GetDefaultLayoutName();
  for (int n = 1; n <= MaxLayouts; ++n) {
    const std::string name = file_->ReadString(Index, "Layout" + std::to_string(n), "");
    if (name.empty()) continue;
    if (!all && (StartsWith(name, "Browser") || name == ContentsLayout)) continue;
    list.push_back({name, SameText(name, def)});
  }
  return list;
}

// Nested updates are unwound one by one, and further errors are swallowed because the caller is
// already reporting one. The loop needs EndUpdate to count down even when it throws.
void TWindowLayouts::AbandonUpdate() {
  // The values stay in memory; the next write tries the file again.
  while (file_ && file_->Updating()) {
    try {
      file_->EndUpdate();
    } catch (const std::exception&) {
    }
  }
}

void TWindowLayouts::SetCollectionDefault(const std::string& name) {
  if (TIniFile* ini = CollectionIni ? CollectionIni() : nullptr) ini->WriteString("Layouts", "Default", name);
}

// A name is on the stack once at most: A, B and then A again leaves B, A.
void TWindowLayouts::PushLayoutName(const std::string& name) {
  stack_.erase(std::remove(stack_.begin(), stack_.end(), name), stack_.end());
  stack_.push_back(name);
}

std::string TWindowLayouts::PopLayoutName() {
  if (stack_.empty()) return {};
  std::string name = stack_.back();
  stack_.pop_back();
  return name;
}

// ---- saving ----

bool TWindowLayouts::SaveLayout(const std::string& name, bool asDefault) {
  if (!Readable() || !file_) return false;
  try {
    if (!LayoutNameAllowed(name)) {
      ShowError("Invalid layout name: " + name);
      return false;
    }
    int position = FindLayout(name);
    // The limit keeps new names out; a stored layout ("Last used" among them) is still saved.
    if (position == 0 && number_ >= MaxLayouts) {
      ShowError("Too many layouts. Delete some and repeat the operation");
      return false;
    }
    // Taken before number_ grows: the first layout of an empty list becomes the default even
    // without asDefault.
    const bool first = number_ == 0;
    // The layout's values and its index entry go in as one update. An exception before EndUpdate
    // leads to AbandonUpdate, so that the update is not left open.
    file_->BeginUpdate();
    if (w_.UserLevel() > 1)
      SaveFullLayout(name);
    else
      SaveReducedLayout(name);
    // With 4 layouts a new name becomes Layout5 and Number 5; a known name keeps its slot.
    if (position == 0) {
      position = ++number_;
      file_->WriteInteger(Index, "Number", number_);
    }
    file_->WriteString(Index, "Layout" + std::to_string(position), name);
    file_->EndUpdate();
    if (asDefault || first) SetCollectionDefault(name);
    return true;
  } catch (const std::exception& e) {
    AbandonUpdate();
    ShowErrorWithException("Cannot save the layout", &e);
    return false;
  }
}

void TWindowLayouts::SaveFullLayout(const std::string& name) {
  for (const std::string& key : LayoutWindowKeys()) StoreWindowCoordinates(name, key);
  file_->WriteString(name, "Active toolbar", w_.ActiveToolbarName());
  for (const std::string& caption : w_.ToolbarCaptions()) SaveToolbarPosition(name, caption);
  SaveLeechManagerPosition(name);
  file_->WriteBool(name, "Background", w_.BackgroundVisible());
  file_->WriteBool(name, "Toolbar", w_.DockVisible());
  file_->WriteBool(name, "Statusbar", w_.StatusBarSwitch());
}

// Nothing is written here under the layout's own section. ApplyLayout takes a listed name without
// a section for a layout saved this way.
void TWindowLayouts::SaveReducedLayout(const std::string& name) {
  if (name == ContentsLayout)
    w_.SaveFormPlacement("Contents");
  else if (name == BrowserLayoutName())
    w_.SaveFormPlacement("Browser");
  else
    w_.SaveFormPlacement("Element");
}

void TWindowLayouts::StoreWindowCoordinates(const std::string& section, const std::string& key) {
  if (!Readable() || !file_ || !w_.WindowExists(key)) return;
  try {
    const TLayoutPlacement now = w_.WindowPlacement(key);
    // Only a normal window supplies a new rectangle. Otherwise the stored one is kept, or this
    // default when none can be read, and just the state is new: 100, 80, 800, 600 stays so while
    // the window is saved as minimized.
    TLayoutPlacement p = DefaultStoredPlacement(w_.Screen(), now.State);
    TLayoutPlacement stored;
    if (ParsePlacement(file_->ReadString(section, key, ""), stored)) p = {stored.Left, stored.Top, stored.Width, stored.Height, now.State};
    if (now.State == wsNormal) {
      p = now;
      // RestoreWindowFromLayout makes the opposite call with -1; the two must stay paired, or the
      // element window would shift with each save and restore.
      if (key == "Element") w_.ConvertElementCoordinates(p.Top, 1, p.Height);
    }
    file_->WriteString(section, key, PlacementText(p));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error storing " + key + " window coordinates in " + section + " layout", &e);
  }
}

void TWindowLayouts::SaveToolbarPosition(const std::string& section, const std::string& caption) {
  if (!Readable() || !file_) return;
  try {
    TToolbarPlacement p = w_.ToolbarPlacement(caption);
    // The floating rectangle stored earlier is carried over with the docked flag set, so docking
    // does not lose it; without an earlier one zeros are stored.
    if (p.Docked) {
      TToolbarPlacement before;
      if (ParseToolbarPlacement(file_->ReadString(section, caption, ""), before)) {
        p = before;
      } else {
        p = {};
      }
      p.Docked = true;
    }
    file_->WriteString(section, caption, ToolbarPlacementText(p));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error saving toolbar data", &e);
  }
}

void TWindowLayouts::SaveLeechManagerPosition(const std::string& section) {
  if (!Readable()) return;
  file_->WriteString(section, "LeechManager", IntArrayToText({LeechDialogLeft, LeechDialogTop, 0, 0, 0}, 5));
}

bool TWindowLayouts::AskLayoutNameAndSave(const std::string& proposal, bool asDefault) {
  std::string typed = proposal;
  if (!MessageSink().InputQuery("New Layout", "Input name", typed)) return false;
  const std::string name = NormalizeLayoutName(typed);
  if (name.empty()) return false;
  if (!LayoutNameAllowed(name)) {
    ShowInformation("The name \"" + name + "\" is reserved for the list of layouts.\r\nPlease choose another name.");
    return false;
  }
  if (IsWindowOwnLayoutName(name))
    ShowInformation(
        "Contents and Browser layouts are reserved for Korvantis.\r\nTheir behavior may be different from what you "
        "expect.\r\nConsider using your own unique layout name.");
  return SaveLayout(name, asDefault);
}

bool TWindowLayouts::SetDefaultLayout(const std::string& name) {
  // The user's choice of default stands even when applying failed (reported): a default that names no
  // stored layout brings the standard arrangement at the next opening.
  const bool applied = ApplyLayout(name);
  SetCollectionDefault(name);
  return applied;
}

// ---- deleting ----

bool TWindowLayouts::DeleteLayout(const std::string& name) {
  if (!file_) return false;
  try {
    const int position = FindLayout(name);
    if (position == 0) {
      ShowError("Cannot find layout: " + name);
      return false;
    }
    // Asked before anything is erased, since a default stored as a slot number could not be traced
    // to its name afterwards.
    const bool wasDefault = SameText(name, GetDefaultLayoutName());
    file_->BeginUpdate();
    file_->EraseSection(name);
    file_->DeleteKey(Index, "Layout" + std::to_string(position));
    // Read after the key is gone but before the slots move, so the default marks still follow the
    // old numbering.
    std::vector<TLayoutListEntry> rest = ListLayouts(true);
    if (wasDefault) SetCollectionDefault(LastUsedLayout);
    WriteLayoutList(rest);
    file_->EndUpdate();
    return true;
  } catch (const std::exception& e) {
    AbandonUpdate();
    ShowErrorWithException("Cannot delete layout: " + name, &e);
    return false;
  }
}

// Closes gaps: after slot 2 of 4 is deleted, 3 and 4 become 2 and 3, Number becomes 3 and the keys
// from Layout4 up are removed. The default is rewritten by name because a stored number would now
// point at a different layout.
void TWindowLayouts::WriteLayoutList(const std::vector<TLayoutListEntry>& list) {
  const int count = int(std::min<std::size_t>(list.size(), MaxLayouts));
  for (int n = 1; n <= count; ++n) {
    const TLayoutListEntry& entry = list[std::size_t(n - 1)];
    file_->WriteString(Index, "Layout" + std::to_string(n), entry.Name);
    if (entry.IsDefault) SetCollectionDefault(entry.Name);
  }
  number_ = count;
  file_->WriteInteger(Index, "Number", count);
  for (int n = count + 1; n <= MaxLayouts; ++n) file_->DeleteKey(Index, "Layout" + std::to_string(n));
}

// ---- applying ----

bool TWindowLayouts::ApplyLayout(std::string name, bool reportMissing) {
  if (name.empty()) name = LastUsedLayout;
  if (!file_) return false;
  // A layout saved at a lower level keeps only the window's placement: it is applied that way.
  const bool reduced = w_.UserLevel() <= 1 || (!file_->SectionExists(name) && FindLayout(name) != 0);
  // Only the full form needs the section. At user level 1 or below a missing name is not refused,
  // because the reduced form takes its placement from w_.
  if (!reduced && !file_->SectionExists(name)) {
    if (reportMissing) ShowError("Cannot find layout: " + name);
    return false;
  }
  PushLayoutName(name);
  // ApplyFullLayout locks again inside this lock, so each level hands back its own flag. The
  // unlock stands after the catch so that it also follows an error.
  const bool locked = w_.LockDeactivation();
  bool done = false;
  try {
    w_.HideOffscreenMainWindow();
    if (!reduced)
      ApplyFullLayout(name);
    else
      ApplyReducedLayout(name);
    FinishLayoutApply(name);
    done = true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error restoring windows layout", &e);
  }
  w_.UnlockDeactivation(locked);
  return done;
}

// Two try blocks, so that an error in the toolbars still lets the windows be placed. Errors
// reported here do not reach ApplyLayout, which then counts the layout as applied.
void TWindowLayouts::ApplyFullLayout(const std::string& name) {
  try {
    const bool own = IsOwnLayout(name);
    if (!own) w_.SetBackgroundVisible(file_->ReadBool(name, "Background", true));
    w_.SetStatusBarSwitch(file_->ReadBool(name, "Statusbar", true));
    RestoreLayoutToolbars(name);
    RestoreLeechManagerPosition(name);
    if (!own) w_.SetDockVisible(file_->ReadBool(name, "Toolbar", true));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error applying layout: " + name, &e);
  }
  const bool locked = w_.LockDeactivation();
  try {
    for (const char* key : {"Dock", "Pathlist", "Parameters", "Statistics", "Contents", "Element"})
      RestoreWindowFromLayout(name, key, true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error restoring windows for layout " + name, &e);
  }
  w_.UnlockDeactivation(locked);
}

void TWindowLayouts::ApplyReducedLayout(const std::string& name) {
  w_.SetDockVisible(false);
  w_.SetStatusBarSwitch(file_->ReadBool(name, "Statusbar", true));
  if (name == ContentsLayout)
    w_.RestoreFormPlacement("Contents");
  else if (name == BrowserLayoutName())
    w_.RestoreFormPlacement("Browser");
  else
    w_.RestoreFormPlacement("Element");
}

void TWindowLayouts::FinishLayoutApply(const std::string& name) {
  // A contents or browser layout leaves the focus alone, so the element window does not come up
  // over the window it was made for.
  if (IsOwnLayout(name)) return;
  if (name == WorkloadLayout)
    w_.BringWorkloadToFront();
  else
    w_.ActivateElementWindow();
}

bool TWindowLayouts::RestoreWindowFromLayout(const std::string& section, const std::string& key, bool withPosition) {
  if (!w_.WindowExists(key) || !file_) return false;
  TLayoutPlacement p;
  if (!ParsePlacement(file_->ReadString(section, key, ""), p)) {
    SetDefaultWindowSize(key);
    return true;
  }
  bool changed = false;
  bool done = true;
  try {
    // Converted before the limits, so that LimitWindowPlacement checks the values the window will
    // get.
    if (key == "Element") w_.ConvertElementCoordinates(p.Top, -1, p.Height);
    // A minimized element window comes back normal, and that correction is written back like the others.
    changed = LimitWindowPlacement(key, w_.Screen(), p);
    w_.SizeWindow(key, p, withPosition);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot resize " + key + " window in " + section + " layout", &e);
    done = false;
  }
  // The state is set even when the size could not be: the window shows or hides as the layout says.
  try {
    if (key != "Dock") w_.SetWindowState(key, p.State, withPosition);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot restore " + key + " window in " + section + " layout", &e);
    return false;
  }
  // StoreWindowCoordinates reads the placement from the window itself, so this has to follow the
  // size and the state.
  if (done && changed && withPosition) StoreWindowCoordinates(section, key);
  return done;
}

void TWindowLayouts::RestoreToolbarFromLayout(const std::string& section, const std::string& caption) {
  try {
    TToolbarPlacement p;
    // An entry that is missing, unreadable or docked leads to the dock; ResetStandardLayout passes
    // an empty section to dock all toolbars.
    if (section.empty() || !file_ || !ParseToolbarPlacement(file_->ReadString(section, caption, ""), p) || p.Docked) {
      w_.DockToolbar(caption);
      return;
    }
    const bool changed = LimitToolbarPlacement(w_.Screen(), p);
    try {
      w_.FloatToolbar(caption, {p.Left, p.Top, p.Width + 5, p.Height});
    } catch (const std::exception& e) {
      ShowErrorWithException("Error showing toolbar " + caption, &e);
    }
    if (changed) SaveToolbarPosition(section, caption);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot restore toolbar " + caption, &e);
  }
}

void TWindowLayouts::RestoreLayoutToolbars(const std::string& section) {
  try {
    for (const std::string& caption : w_.ToolbarCaptions()) RestoreToolbarFromLayout(section, caption);
    const std::string active = section.empty() || !file_ ? std::string("Tools")
                                                         : file_->ReadString(section, "Active toolbar", "Tools");
    if (!w_.BringToolbarToFront(active)) w_.SetEmptyDockHeight();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error restoring toolbars", &e);
  }
}

void TWindowLayouts::RestoreLeechManagerPosition(const std::string& section) {
  try {
    std::vector<std::int32_t> v;
    if (TextToIntArray(file_->ReadString(section, "LeechManager", ""), v) >= 2) {
      LeechDialogLeft = v[0];
      LeechDialogTop = v[1];
      if (LimitLeechManagerPosition(w_.Screen(), LeechDialogLeft, LeechDialogTop)) SaveLeechManagerPosition(section);
    } else {
      // The position 0, 0 is stored at once, so the next restore finds an entry.
      LeechDialogLeft = LeechDialogTop = 0;
      SaveLeechManagerPosition(section);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error restoring leeches dialog", &e);
  }
}

// True only when a stored layout was applied. Building the standard arrangement also sets up the
// screen but returns false.
bool TWindowLayouts::ApplyDefaultLayout() {
  try {
    if (!CollectionIni || !CollectionIni()) return false;
    std::string name = GetDefaultLayoutName();
    if (name.empty()) name = LastUsedLayout;
    if (ApplyLayout(name, false)) return true;
    // Nothing stored under the default: the standard arrangement becomes "Last used" and the default.
    ResetStandardLayout();
    PushLayoutName(LastUsedLayout);
    SaveLayout(LastUsedLayout, true);
    return false;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error applying default layout", &e);
    return false;
  }
}

// Does nothing when the default is empty, "Last used" or already current. True means that the
// switch was tried, not that it went without errors.
bool TWindowLayouts::EscapeToDefaultLayout() {
  if (!CollectionIni || !CollectionIni()) return false;
  const std::string name = GetDefaultLayoutName();
  if (name.empty() || SameText(name, LastUsedLayout) || SameText(name, CurrentLayoutName())) return false;
  ClearLayoutStack();
  ApplyDefaultLayout();
  return true;
}

// ---- built-in arrangements ----

void TWindowLayouts::SetDefaultWindowSize(const std::string& key) {
  try {
    std::int32_t x, y, width, height;
    GetDefaultWindowRect(x, y, width, height);
    // Parameters and Statistics have no case here and keep their size; Pathlist and Dock are
    // placed above user level 1 only.
    if (key == "Element") {
      w_.PlaceWindow(key, {x, y, width, height, wsNormal}, true);
    } else if (key == "Contents") {
      w_.ShowWindow(key, false);
      w_.PlaceWindow(key, {10, 10, 300, 200, wsMinimized}, true);
    } else if (w_.UserLevel() > 1 && key == "Pathlist") {
      w_.ShowWindow(key, false);
      const TLayoutPlacement now = w_.WindowPlacement(key);
      w_.PlaceWindow(key, {25, y - w_.CaptionHeight(), now.Width, now.Height, wsMinimized}, true);
    } else if (w_.UserLevel() > 1 && key == "Dock") {
      w_.PlaceWindow(key, {0, 0, w_.Screen().Width, w_.WindowPlacement(key).Height, wsNormal}, true);
      w_.SetDockVisible(true);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting default window size for " + key + " window", &e);
  }
}

void TWindowLayouts::ResetStandardLayout() {
  // The loop has to come first, because its Dock case shows the dock that is hidden below.
  for (const char* key : {"Dock", "Element", "Contents", "Parameters", "Statistics", "Pathlist"})
    if (w_.WindowExists(key)) SetDefaultWindowSize(key);
  w_.SetBackgroundVisible(false);
  w_.SetDockVisible(false);
  w_.SetStatusBarSwitch(false);
  RestoreLayoutToolbars("");
  w_.ActivateElementWindow();
}

namespace {
TLayoutPlacement Shown(const TLayoutRect& r) { return {r.Left, r.Top, r.Width, r.Height, wsNormal}; }
}  // namespace

void TWindowLayouts::ApplyClassicLayout() {
  w_.DockAllToolbars();
  if (w_.WindowExists("Contents")) w_.MinimizeWindow("Contents");
  const TClassicArrangement a = ClassicArrangement(w_.Screen(), w_.DockHeight(), w_.StatusBarHeight());
  w_.PlaceFrame("Statistics", Shown(a.Statistics));
  w_.BringToFront("Statistics");
  w_.PlaceFrame("Parameters", Shown(a.ElementData));
  w_.BringToFront("Parameters");
  w_.PlaceFrame("Element", Shown(a.Element));
  w_.ActivateElementWindow();
  SaveLayout(ClassicLayout, false);
  PushLayoutName(ClassicLayout);
}

void TWindowLayouts::ApplyReadingLayout() {
  w_.DockAllToolbars();
  const TScreenSize screen = w_.Screen();
  // The format, compose and reading toolbars float once to learn their size, then in a column at the
  // screen's right edge.
  const std::vector<std::string> captions = w_.ToolbarCaptions();
  std::vector<std::string> floated;
  std::vector<int> widths, heights;
  // Toolbars that w_ does not list are skipped. The three vectors grow together and share one
  // index, which ReadingToolbarLefts keeps in its result.
  for (const char* c : {"Format", "Compose", "Read"})
    if (std::find(captions.begin(), captions.end(), c) != captions.end()) {
      w_.FloatToolbar(c, {0, 0, 0, 0});
      const TToolbarPlacement p = w_.ToolbarPlacement(c);
      floated.push_back(c);
      widths.push_back(std::max(p.Width, 32));
      heights.push_back(std::max(p.Height, 32));
    }
  w_.SetBackgroundVisible(true);
  w_.SetDockVisible(true);
  w_.SetStatusBarSwitch(true);
  // Docked again so that TaskComboRight and the row height are read with no toolbar floating.
  w_.DockAllToolbars();
  const std::vector<int> lefts = ReadingToolbarLefts(screen.Width, w_.TaskComboRight() + 6, widths);
  const int row = w_.ReadingRowHeight();
  // One row for each toolbar from the top of the screen: a row height of 30 puts them at 0, 30 and
  // 60.
  for (std::size_t i = 0; i < floated.size(); ++i)
    w_.FloatToolbar(floated[i], {lefts[i], int(i) * row, widths[i], heights[i]});
  w_.BringToolbarToFront("Tools");
  if (w_.WindowExists("Contents")) w_.MinimizeWindow("Contents");
  w_.OpenPathList();
  // The windows start below the dock as in Classic; the floating toolbars stay above them.
  const TReadingArrangement a = ReadingArrangement(screen, w_.DockHeight(), w_.StatusBarHeight());
  w_.PlaceFrame("Statistics", Shown(a.Statistics));
  w_.PlaceFrame("Pathlist", Shown(a.PathList));
  w_.PlaceFrame("Parameters", Shown(a.ElementData));
  w_.BringToFront("Parameters");
  w_.PlaceFrame("Element", Shown(a.Element));
  w_.ActivateElementWindow();
  PushLayoutName(ReadingLayout);
}
