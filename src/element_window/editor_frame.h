#pragma once
// The arithmetic of the component editor's frame: where a point on the frame lands (edge, corner,
// caption or client), how a drag on it changes the box, which colour and read-only state the editor
// takes in each component state, and the size text of the status line. No window is needed.
#include <cstdint>
#include <string>

enum class TFrameHit : std::uint8_t {
  Client,   // inside, passed on to the hosted control
  Caption,  // inside while dragging: the whole editor moves
  Left,
  Right,
  Top,
  Bottom,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
  Outside
};

struct TFrameBox {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TFrameBox&) const = default;
};

// Along an edge, this many pixels from a corner still grab the corner (the frame itself is thin).
inline constexpr int kFrameCornerReach = 12;
// While dragging, a square of this many pixels inside each corner resizes as well.
inline constexpr int kFrameHandle = 8;

// The part of an editor of width x height with a frame of frameWidth pixels that (x, y) hits. In
// dragging state the inside acts as the caption.
TFrameHit EditorHitTest(int width, int height, int frameWidth, int x, int y, bool dragging);

// The box after a drag by (dx, dy) on the hit part, started on box start. Resizing keeps the
// opposite edges where they were and stops at minSize; the caption moves the whole box.
TFrameBox DragFrameBox(TFrameHit hit, const TFrameBox& start, int dx, int dy, int minSize);

// The colour an editor takes (UpdateColor): none for HTML (its page paints itself).
enum class TEditorColor : std::uint8_t { None, ButtonShadow, ButtonFace, Window };
TEditorColor EditorColorOf(std::uint8_t type, int state);

// Whether the editor's memo is read-only (UpdateMemoReadOnly). fullAccess: the access level is above
// learn-only; readOnly: the component's own ReadOnly flag; editOnClick: the "Edit On Click" setting.
bool EditorMemoReadOnly(std::uint8_t type, int state, bool fullAccess, bool readOnly, bool editOnClick);

// "X=" x ", Y=" y ", W=" w ", H=" h.
std::string ComponentSizeText(int left, int top, int width, int height);
