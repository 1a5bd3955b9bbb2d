/*
 * Decides where a named window opens and stores where it was left. PlacementFileName picks the
 * settings file for both directions, so SavePlacementEntries and PlanRestore meet at the same two
 * keys: the name itself for the rectangle, and the name with " state" added. Restoring tries the
 * stored rectangle first, then the design placement or a standard rectangle. No form is touched
 * here: PlanRestore only returns a plan for its caller to carry out. Errors while writing the
 * entries are reported and swallowed, while bad stored coordinates leave PlanRestore as an
 * exception.
 */
#include "foundation/window_placement.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "foundation/collection_services.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/shell_services.h"
#include "foundation/system_info.h"
#include "foundation/text_lists.h"
#include "platform/file_calls.h"
#include "platform/ini.h"

bool StayOnTopDisabled = true;

namespace {

const char* const Section = "Window";
const char* const DefaultRect = "[50,50,500,300]";

bool OneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

std::string Bracketed(std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h) {
  return IntArrayToText({l, t, w, h}, 4);
}

}  // namespace

bool IsProgramIniWindow(const std::string& name) {
  return OneOf(name, {"PlanParams", "OrderEditor", "URL-List", "FBrowser", "RepSort", "Timeline"});
}

// Differs from the list above in two names: SearchUnicode keeps its design placement although its
// entries live with the collection, and Timeline has its entries in the main settings file but no
// design placement to keep.
bool KeepsDesignPlacement(const std::string& name) {
  return OneOf(name, {"PlanParams", "SearchUnicode", "OrderEditor", "URL-List", "FBrowser", "RepSort"});
}

std::string GetStandardWindowRect(const std::string& name) {
  std::string text = DefaultRect;
  try {
    const std::int32_t W = ScreenWidth, H = ScreenHeight;
    const std::string browser = ShellServices().BrowserLayoutName();
    if (name == "Contents" || (!browser.empty() && name == browser)) {
      // On a 1920 x 1080 screen this gives 50, 50, 935, 515.
      text = Bracketed(50, 50, (W - 50) / 2, (H - 50) / 2);
    } else if (name == "Priority") {
      // At most half the screen and at most 800 x 600: 1920 x 1080 gives 800 x 540 at 560, 270.
      const auto w = std::int32_t(std::min(std::nearbyint(W * 0.5), 800.0));
      const auto h = std::int32_t(std::min(std::nearbyint(H * 0.5), 600.0));
      text = Bracketed((W - w) / 2, (H - h) / 2, w, h);
    } else if (name != "default") {
      text = "center";
    }
  } catch (const std::exception&) {
    // The text still holds DefaultRect when something above throws, so the caller gets a usable
    // rectangle after the message.
    ShowError("Cannot get standard window coordinates for window: " + name);
  }
  return text;
}

void GetDefaultWindowRect(std::int32_t& left, std::int32_t& top, std::int32_t& width, std::int32_t& height) {
  std::vector<std::int32_t> v;
  TextToIntArray(GetStandardWindowRect("default"), v);
  // Pads a short list with zeros, so the four reads below stay in bounds whatever was parsed.
  v.resize(4, 0);
  left = v[0];
  top = v[1];
  width = v[2];
  height = v[3];
}

std::string PlacementFileName(const std::string& name) {
  return IsProgramIniWindow(name) ? ShellServices().MainSettingsFileName() : CollectionServices().SettingsFileName();
}

void SavePlacementEntries(const std::string& name, const TWindowRect& rect, int state) {
  if (CollectionServices().AccessLevel() == 0) return;
  const std::string file = PlacementFileName(name);
  // After a refused write the user has been told once; a window that closes or hides adds nothing.
  if (file.empty() || WriteGateClosed(file)) return;
  // Saves run from close, hide and activation handlers: no failure may leave them.
  try {
    TIniFile ini(file);
    ini.BeginUpdate();
    // A minimized or maximized window leaves the rectangle of its last normal state in the file,
    // ready for when it becomes normal again.
    if (state == wsNormal) ini.WriteString(Section, name, Bracketed(rect.left, rect.top, rect.width, rect.height));
    ini.WriteInteger(Section, name + " state", state);
    try {
      ini.EndUpdate();
    } catch (...) {
      // What was refused is not tried again when the object goes.
      ini.SetReadOnly(true);
      // Passes the same exception to the outer handler, which tells the user.
      throw;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error saving window placement: " + name, &e);
  }
}

TRestorePlan PlanRestore(const std::string& name, int currentState) {
  TRestorePlan plan;
  plan.state = currentState;
  std::string text;
  const std::string file = PlacementFileName(name);
  if (!file.empty()) {
    TIniFile ini(file, true);
    plan.state = ini.ReadInteger(Section, name + " state", currentState);
    text = ini.ReadString(Section, name, "");
  }
  // A number outside 0 to 2 in the file counts as normal.
  if (plan.state < wsNormal || plan.state > wsMaximized) plan.state = wsNormal;
  if (text.empty()) {
    // The action is still Keep here, but the plan already carries the stored state.
    if (KeepsDesignPlacement(name)) return plan;
    text = GetStandardWindowRect(name);
    if (text == "center") {
      plan.action = TRestorePlan::Center;
      return plan;
    }
  }
  std::vector<std::int32_t> v;
  if (TextToIntArray(text, v) < 4) throw std::runtime_error("Invalid window coordinates: " + text);
  const std::int32_t W = ScreenWidth, H = ScreenHeight;
  plan.rect = {v[0], v[1], v[2], v[3]};
  ClampInteger(plan.rect.width, 230, W);
  ClampInteger(plan.rect.height, 150, H);
  // Runs after the size is fixed and keeps the corner at least 50 pixels inside the right and
  // bottom edges. On 1920 x 1080, a stored -200, 1200, 100, 100 becomes 0, 1030, 230, 150, so the
  // form may still reach past the edge.
  ClampInteger(plan.rect.left, 0, W - 50);
  ClampInteger(plan.rect.top, 0, H - 50);
  plan.action = TRestorePlan::Apply;
  return plan;
}

void CenteredOnScreen(std::int32_t width, std::int32_t height, std::int32_t& left, std::int32_t& top) {
  // Each half is rounded down by itself: height 301 on a 1080 screen gives 540 - 150 = 390. A form
  // larger than the screen gets a negative corner.
  top = ScreenHeight / 2 - height / 2;
  left = ScreenWidth / 2 - width / 2;
}

void CenteredOver(const TWindowRect& parent, std::int32_t width, std::int32_t height, std::int32_t& left,
                  std::int32_t& top) {
  // Not limited to the screen: a form 500 high over a parent at top 100 with height 400 starts at
  // 50.
  top = parent.top + parent.height / 2 - height / 2;
  left = parent.left + parent.width / 2 - width / 2;
}
