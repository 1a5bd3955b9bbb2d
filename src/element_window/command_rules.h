#pragma once
// Window-free rules of the element commands: the priority-based first interval, Done's options, the
// clipboard's recognition and the Copy submenu's Ctrl+C, the direction of a drawn line, the title
// kept by the title editor and the duplicate's title.
#include <cstdint>
#include <deque>
#include <string>

#include "components/component_records.h"
#include "components/element_text_lines.h"

// The element's caption for messages; "#" and its number when the caption cannot be read.
std::string ElementCaptionOrNumber(std::int32_t element);

// A whole number of days between 1 + 9p and 10 + 30p (rounded) for priority p in 0..1, drawn with r
// in [0, 1): 1..10 days at the top of the priority queue, 10..40 at its bottom.
std::int32_t PriorityFirstIntervalFor(double p, double r);

// Done's ticked options: "D" keeps the element and deletes only processed texts, "R" erases the
// repetition history.
struct TDoneOptions {
  bool DeleteProcessedTexts = false;
  bool EraseHistory = false;
};
TDoneOptions ParseDoneOptions(const std::string& letters);

// Element text as the clipboard carries it: all three marks present.
bool IsElementText(const std::string& text);

// What a general paste does, by the clipboard's contents.
enum class TPasteKind { Nothing, Text, Bitmap, Wave, Element, Video };
// The later test wins: a bitmap, then text, then a wave sound; text that is element text is an
// element, text with a video markup that parses is a video.
TPasteKind RecognizePaste(bool hasBitmap, bool hasText, bool hasWave, const std::string& text);
// The "{KorvantisYouTube:" markup up to its closing brace; empty when there is none.
std::string VideoMarkupOf(const std::string& text);

// The line that ends a plain-text copy of an element.
std::string TextsMarkerLine(std::int32_t element);

// The Copy submenu: which items apply, and which of them carries Ctrl+C.
struct TCopyMenuState {
  bool Component = false, QA = false, Text = false, ElementText = false;
};
enum class TCopyItem { None, QA, Component, Text, ElementText };
TCopyItem CtrlCTarget(const TCopyMenuState& s);

// A line drawn from (x1, y1) to (x2, y2): DownLine when it went right and down or left and up.
std::uint8_t DrawnLineType(int x1, int y1, int x2, int y2);

struct TRectCorners {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};
// Corners ordered so that left <= right and top <= bottom.
TRectCorners NormalizeRect(int x1, int y1, int x2, int y2);

// The title the title editor saves: one line of at most 180 characters, line breaks as ".. ".
std::string TitleEditorText(const std::string& memo);
// The live caption: only a non-empty text without a carriage return or line feed.
bool TitleShownLive(const std::string& memo);

// "Duplicate: " before the caption, unless it starts with it already.
std::string DuplicateTitle(const std::string& caption);

// File references of pasted element text ("TextFile=", "ImageFile=", ...) are kept only inside the
// open collection's folder or the folder of the collection named by "Source=" (one that exists and
// holds a collection's "info" folder); the others are removed. The number removed.
int DropOutsideFileReferences(TElementTextLines& lines, const std::string& collectionFolder);
