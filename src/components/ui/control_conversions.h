#pragma once
// What the component controls share with the HTML control and the registry windows: colours, the
// component number a control belongs to, line ends, and the RTF of a rich document.
#include <cstdint>
#include <string>

class QColor;
class QObject;
class QTextDocument;
class QTextEdit;
struct TFont;

// Colours are stored as 0x00BBGGRR; -1 is the default and values with the high byte 0xFF name
// system colours.
QColor ComponentColorToQColor(std::int32_t color, const QColor& fallback);
std::int32_t QColorToComponentColor(const QColor& color);

// The number of the component a control or editor belongs to (its Tag); 0 when none.
int ComponentTag(const QObject* object);
void SetComponentTag(QObject* object, int compNo);

// Texts: the stored form ends lines with CR LF, the controls with LF.
std::string StoredToShown(const std::string& text);
std::string ShownToStored(const std::string& text);

// A rich document as RTF (fonts, colours, bold, italic, underline, size, paragraphs), each run in the
// font it is shown in.
std::string DocumentToRtf(const QTextDocument& document);

// An RTF text as the HTML a rich edit is given: nothing after the last paragraph, which the edit would
// read as a blank at the end of the text.
std::string RtfToEditHtml(const std::string& rtf);

// A plain text in a rich edit, all of it in one font and its colour; the caret at the start, nothing
// selected.
void ShowTextInFont(QTextEdit& edit, const std::string& text, const TFont& font);
