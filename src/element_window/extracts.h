#pragma once
// The arithmetic and text rules of extracts and clozes, without the window: the child's ordinal,
// priority and A-Factor, the marks left in processed texts, where a new answer component goes, and
// where the read-point lands. Random draws come from the program's injected random source.
#include <cstdint>
#include <string>

// The source's priority raised for each extract taken from it.
double RaisedSourcePriority(double priority);
// The source's A-Factor after an extract: its distance to 1.01 shrinks by 5 %.
double SourceAFactorAfterExtract(double aFactor);
// The source's priority before an HTML cloze: raised by up to 10 % (r in [0, 1)).
double ClozeSourcePriority(double priority, double r);
// A decomposed or dismembered child's priority: the source's within +/-15 %.
double SpreadChildPriority(double priority, double r1, double r2);

// ---- processed-text marks ----
inline constexpr int psExtracted = 1, psClozed = 2, psIgnored = 3, psClozeMarker = 4;
// Colours are stored values: blue in the high byte, red in the low byte.
inline constexpr std::int32_t kWindowColor = std::int32_t(0xFF000005u);
// The background of a processed style in HTML; kWindowColor (no highlight) for 0 and above 8.
std::int32_t ProcessedBackColor(int style);
// A stored colour as CSS: 0xE1E17B is "#7BE1E1".
std::string ColorToCSS(std::int32_t color);

struct TProcessedFont {
  bool Serif = false;  // the desktop's serif font, else its sans font
  std::int32_t Color = 0;
  int Size = 10;
  bool Bold = false, Italic = true, Underline = false, StrikeOut = false;
};
// The font of a processed style in rich texts; above 8 the default (sans, italic, 10 pt). Style 0
// changes nothing: false.
bool ProcessedFont(int style, TProcessedFont& font);

// Cloze markers.
inline constexpr const char* kClozeMarker = "[...]";
inline constexpr const char* kClozeMarkerHTML = "<span class=cloze>[...]</span>";
// The marker in a shown page (the class in any case, as pages stored elsewhere may spell it).
inline constexpr const char* kClozeMarkerSelector = "span[class=\"cloze\" i]";
// Class of the marks extracts leave, so that Done can take the extracted texts out again.
inline constexpr const char* kExtractClass = "extract";

// ---- the answer component a cloze adds ----
struct TBox {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TBox&) const = default;
};
struct TAnswerPlacement {
  TBox Answer;
  TBox Question;
  bool QuestionMoved = false;
};
// The answer in the lower part of the paint box; the question moved up (top at least 5) and, when it
// still does not fit, shortened to end 10 pixels above the answer (height at least 30).
TAnswerPlacement PlaceAnswerComponent(const TBox& question, int boxWidth, int boxHeight);

// ---- read-points ----
struct TReadPoint {
  std::int32_t Start = 0;
  std::int32_t Length = 0;
  bool operator==(const TReadPoint&) const = default;
};
// A selection stored as the read-point: an empty one marks the character before the caret.
TReadPoint ReadPointOfSelection(std::int32_t start, std::int32_t length);
// After an extract the read-point is the fragment's last character.
TReadPoint ReadPointAfterExtract(std::int32_t start, std::int32_t length);
// A stored length of 0 selects one character.
inline std::int32_t ReadPointSelectionLength(std::int32_t length) { return length == 0 ? 1 : length; }

// The title an element takes from its text: the plain text without the reference block, trimmed, on
// one line. A text already plain (html false) is not read as HTML again: its line breaks are breaks.
std::string TitleOfText(const std::string& text, bool html = true);
// The title of a cloze: the sentence of its question that holds the cloze marker, so that the clozes of
// one article can be told apart; a text without the marker is titled as any other.
std::string ClozeTitleOfText(const std::string& text, bool html = true);

// Characters per unit of task time.
inline constexpr double kReadingSpeed = 1000;
// Thousands of characters left after the read-point; never below 0.
double RemainingReadingAmount(std::int64_t textLength, std::int64_t start);
