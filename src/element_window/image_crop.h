#pragma once
// The window-free sums of image components: the stored crop window (four bytes of percent x 2.5),
// composing, panning and rubber-band zooms, the picture hint's range, the autoplay order of an
// element's media and programmed components, and the small rules of the picture commands.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/picture_helpers.h"

// ---- the crop window ----
// A percentage as its stored byte: x 2.5, to the nearest (halves to even).
std::uint8_t CropPercentToByte(double percent);
// The stored window read back in percent.
TCropEdges CropFromBytes(const std::array<std::uint8_t, 4>& bytes);
// The window as stored: Left and Top below 0 (or not a number) 0, above 99 99; Right and Bottom below 0
// (or not a number) 100, above 100 100.
std::array<std::uint8_t, 4> CropToBytes(double left, double top, double right, double bottom);
inline std::array<std::uint8_t, 4> CropToBytes(const TCropEdges& c) {
  return CropToBytes(c.left, c.top, c.right, c.bottom);
}
// A window given in percent of the picture as shown, placed inside the stored one.
TCropEdges ComposeCrop(const TCropEdges& stored, double pL, double pT, double pR, double pB);
// A window that reaches the whole picture (0, 0, 100, 100 within rounding).
bool IsFullCrop(const TCropEdges& c);
// Zooming out: 4 points wider on every side; nullopt when the whole picture is shown again.
std::optional<TCropEdges> ZoomOutCrop(TCropEdges c);
// The window moved by a drag of dx, dy picture pixels (the picture follows the mouse); the window
// keeps its size at every edge of the picture.
TCropEdges PanCrop(const TCropEdges& c, double dx, double dy, double pictureWidth, double pictureHeight);
// A rubber band from (startX, startY) to (x, y) on a picture shown at width x height, as percentages of
// what is shown (reversed drags are put in order); nullopt for a click without a move.
std::optional<TCropEdges> RubberBandCrop(int startX, int startY, int x, int y, int width, int height);
// The Ctrl-drag trim starts only 15 pixels away from its start on one axis.
inline bool TrimDragStarted(int startX, int startY, int x, int y) {
  const int dx = x > startX ? x - startX : startX - x, dy = y > startY ? y - startY : startY - y;
  return dx >= 15 || dy >= 15;
}

// ---- the picture hint ----
// The range of mouse positions seen over one picture; the hint shows once the mouse moved over more
// than a fifth of the picture's extent (at least 20 pixels) on either axis.
struct TPictureHintRange {
  int component = 0;
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
  void Reset() { *this = {}; }
  // True when the hint is to be switched on.
  bool Update(int compNo, int x, int y, int extentWidth, int extentHeight);
};

// ---- autoplay ----
struct TAutoplayComponent {
  std::uint8_t type = 0;
  std::uint8_t state = 0;      // the component's state now (0..7)
  std::uint8_t playAt = 0;     // sounds: the states they play in
  std::uint8_t displayAt = 0;  // the states the component shows in
  bool startAllowed = true;    // programs and scripts: trusted or confirmed
};
struct TAutoplayDecision {
  enum Kind { Nothing, SoundsPlayThemselves, Start, RunHiddenScript } kind = Nothing;
  int component = 0;  // 1-based, for Start and RunHiddenScript
};
// What the element starts on its own: nothing without force when the element does not autoplay or
// while players are disabled; sounds that play in their state start by themselves; else the first
// shown video, script or program; else the first script, shown or not.
TAutoplayDecision DecideAutoPlay(bool force, bool elementAutoPlay, bool disabled,
                                 const std::vector<TAutoplayComponent>& components);

// ---- picture commands ----
// The width fraction of a new image component for a pasted picture.
double ClampSizeRatio(int pictureWidth, int scrollBoxWidth);
// The "Maximum size acceptable (kB)" question's proposal and upper bound for a file of that size (a
// file under 1000 bytes still gets the valid range 1..1).
void CompressLimits(std::int64_t fileSize, std::int32_t& proposal, std::int32_t& maximum);
// A name made of a random number 0..9999 and the extension that no file in the folder holds, drawn until
// a free one comes (a folder nearly full is then searched from a drawn number on); empty when all are taken.
std::string FreeNumberedName(const std::string& folder, const std::string& extension);
// The picture mail's body lines (CR LF).
struct TPictureMail {
  std::string memberName, sender, collection, software, now, fileDate;
  std::int64_t oldSize = 0, newSize = 0;
};
std::string PictureMailBody(const TPictureMail& m);
// The comment a sent mail leaves on the element: the text in one line, at most 100 characters.
std::string MailCommentText(const std::string& now, const std::string& to, const std::string& subject,
                            std::string text);
// AddNewSlot's proposal: the title's first 25 characters (or the kind's name), ": ", the element and
// the component.
std::string NewSlotName(const std::string& title, std::uint8_t kind, std::int32_t element, int compNo);
std::string SlotKindName(std::uint8_t kind);
// A button text as stored: at most 20 characters.
std::string ButtonTextToStore(const std::string& text);
