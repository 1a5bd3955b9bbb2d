#pragma once
// The window-free rules of the element window's players: play ranges, the player pane's panels and
// buttons, the user's recordings, the video step, the fragment extracter's fields, fill styles, line
// widths and the hit test of an image.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/text_lists.h"

// Player modes.
enum : int { pmNotReady = 0, pmStopped = 1, pmPlaying = 2, pmRecording = 3, pmSeeking = 4, pmPaused = 5 };
// Button bits of the player's own button bar.
enum : int {
  pbPlay = 0, pbPause = 1, pbStop = 2, pbNext = 3, pbPrev = 4, pbStep = 5, pbBack = 6, pbRecord = 7, pbEject = 8
};
// Panels of a sound or video pane (the component's Panel field).
enum : std::uint8_t { ppButtons = 2, ppRecorder = 3, ppSlider = 4 };

// The recording of the user's voice for an element: "<temp folder>/<element number>.wav". The whole
// number names the file, so that elements ending in the same digits never share a recording.
std::string UserRecordingFileName(const std::string& tempFolder, std::int32_t element);

// The recorder's buttons laid out over a pane: count 2..4, each width x height, from margin on.
struct TRecorderLayout {
  int count = 0;
  int width = 0;
  int height = 0;
  int margin = 0;
  bool original = false;  // OPlay shown (4 buttons)
  bool cancel = false;    // UCancel shown (3 or more)
};
TRecorderLayout ArrangeRecorderLayout(int paneWidth, int paneHeight, int panelWidth);

// The stored range applied to a player of a media length (all in the player's units).
struct TPlayRange {
  bool whole = true;       // nothing to apply: the whole file plays
  std::int32_t start = 0;
  std::int32_t end = 0;    // 0: up to the end
  bool storeBack = false;  // the end was cut to the length and is to be stored
};
TPlayRange ResolvePlayRange(std::int32_t start, std::int32_t end, std::int64_t length);

// The slider of a pane: minimum, maximum and tick spacing.
struct TSliderRange {
  std::int64_t minimum = 0, maximum = 0, tick = 0;
};
TSliderRange SliderRange(std::int32_t start, std::int32_t end, std::int64_t length);

// Which buttons of the player's own bar are enabled in a mode (bits pbPlay..pbEject); 0 when the device
// is closed.
std::uint32_t ButtonBarEnabled(int mode, bool deviceOpen);
// The slider's play button is enabled unless the player plays or seeks; pause and stop the other way.
inline bool SliderPlayEnabled(int mode) { return mode != pmPlaying && mode != pmSeeking; }

// The video step box: the bound is 50 or the present step when larger; a valid answer is an integer
// from 1 to the bound.
int VideoStepBound(int present);
std::optional<int> ParseVideoStep(const std::string& text, int bound);

// The extracter's edits read as positions; the failing field's message is shown and false returned.
bool ReadExtractPositions(const std::string& startText, const std::string& endText, std::int32_t& startPos,
                          std::int32_t& endPos);
// The extracter's position line: "Time: ###0.### sec.".
std::string ExtractTimeText(std::int64_t positionMs);

// The line widths the menu offers.
inline constexpr std::array<int, 9> kLineWidths{1, 2, 3, 4, 6, 9, 13, 18, 25};

// 4 (Good) when the point lies inside the hit area of at most 20 points, else 2 (Fail).
int HitAreaGrade(const std::vector<TPoint>& area, std::int32_t x, std::int32_t y);

// ---- the drag-and-match exercise ----
// A label component and the rectangle it must be dropped in (corners in either order).
struct TDragMatchPair {
  std::int32_t Label = 0;
  TPoint A, B;
  bool Matched = false;
};
enum : int { dmGoesOn = 0, dmWrong = 2, dmAllMatched = 4 };
// Judges a label dropped at (x, y). Kind 1 (one picture): a label may own several rectangles, any of
// them takes it. Kind 2 (several pictures): the label's own target only. Returns the grade the drop
// ends the test with, or dmGoesOn while pairs are still unmatched.
int JudgeLabelDrop(int kind, std::vector<TDragMatchPair>& pairs, std::int32_t label, std::int32_t x, std::int32_t y);

// ---- the hit areas editor's points ----
enum : std::uint8_t { hmDragMatch = 0, hmHitTest = 1 };
inline constexpr int kMaxHitPoints = 20;

class THitAreas {
 public:
  std::uint8_t Mode = hmHitTest;
  std::vector<TPoint> Points;
  // A click adds a point (the oldest dropped when full); false when the point is already listed.
  bool Click(std::int32_t x, std::int32_t y);
  // The coordinate text of the mode.
  std::string Text() const;
  // Points read from a coordinate text of the mode (at most 20).
  void Clone(const std::string& text);
  void Clear() { Points.clear(); }
  // HitTest: the outline of the convex hull, each edge once, so that drawing it twice with an
  // inverting pen erases it. Empty in DragMatch.
  std::vector<std::pair<TPoint, TPoint>> Lines() const;
  // DragMatch: the rectangles of the pairs 1-2, 3-4, ... as two corners. Empty in HitTest.
  std::vector<std::pair<TPoint, TPoint>> Rectangles() const;
};
