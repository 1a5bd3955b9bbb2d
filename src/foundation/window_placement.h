#pragma once
// Where windows are remembered: the rectangle and state of each named window in the section
// "Window" of the collection's settings file (or, for a few tool windows, of the main settings
// file), the standard rectangles of windows that have none yet, and centring arithmetic.
// The forms' side lives in ui/window_placement_ui.h.
#include <cstdint>
#include <string>

struct TWindowRect {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TWindowRect&) const = default;
};

// Window states as stored: 0 normal, 1 minimized, 2 maximized.
enum : int { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// While set, SetStayOnTop changes nothing; set at start and never cleared.
extern bool StayOnTopDisabled;

bool IsProgramIniWindow(const std::string& name);
bool KeepsDesignPlacement(const std::string& name);
// "[l,t,w,h]" for the windows that have a standard rectangle, "center" for the others.
std::string GetStandardWindowRect(const std::string& name);
void GetDefaultWindowRect(std::int32_t& left, std::int32_t& top, std::int32_t& width, std::int32_t& height);
// The settings file that holds the name's entries; empty when it belongs to a collection and none is open.
std::string PlacementFileName(const std::string& name);

// Writes the entries of SaveFormPlacement: the rectangle only in the normal state, the state always;
// nothing at access level 0. A file that cannot be written throws.
void SavePlacementEntries(const std::string& name, const TWindowRect& rect, int state);

// What RestoreFormBounds is to do with a form.
struct TRestorePlan {
  enum Action { Keep, Center, Apply } action = Keep;
  TWindowRect rect;   // Apply: clamped into the screen
  int state = wsNormal;
};
// Reads the entries (or the standard rectangle) and clamps them into the screen. Throws when the
// stored text does not hold four numbers.
TRestorePlan PlanRestore(const std::string& name, int currentState);

// Top-left corner of a width x height form centred on the screen / over a parent rectangle.
void CenteredOnScreen(std::int32_t width, std::int32_t height, std::int32_t& left, std::int32_t& top);
void CenteredOver(const TWindowRect& parent, std::int32_t width, std::int32_t height, std::int32_t& left,
                  std::int32_t& top);
