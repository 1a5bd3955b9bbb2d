#pragma once
// A small RTF reader for the subset the program uses: the font and colour tables, bold, italic,
// underline, font, size and colour of the text, paragraphs and line breaks, tabs, the common special
// characters, code-page bytes (\'hh, in the code page of the font's charset or of \ansicpg) and
// Unicode escapes (\uN with their \ucN fallbacks). Pictures, objects, headers, style sheets, field
// instructions and other destinations are skipped.
//
// The reader builds a document of paragraphs and formatted runs, so that conversions to plain text
// and to HTML work from the same structure.
#include <string>
#include <string_view>
#include <vector>

struct TRtfFont {
  int number = 0;
  std::string name;
  int charset = -1;  // \fcharset; -1 when not given
  int codePage = 0;  // from \cpg or the charset; 0 means the document's
};

struct TRtfColor {
  int red = 0, green = 0, blue = 0;
  bool automatic = false;  // an empty entry: the default text colour
};

struct TRtfCharFormat {
  int font = -1;           // font number, -1 when none was chosen
  int color = 0;           // index into the colour table (0: automatic)
  int sizeHalfPoints = 24;
  bool bold = false, italic = false, underline = false, strikeOut = false;
  bool operator==(const TRtfCharFormat&) const = default;
};

struct TRtfRun {
  TRtfCharFormat format;
  std::string text;  // UTF-8; '\n' is a line break inside the paragraph, '\t' a tab
};

struct TRtfParagraph {
  std::vector<TRtfRun> runs;
  bool closed = false;  // ended by \par (the last paragraph of a text may be open)
};

struct TRtfDocument {
  int codePage = 1252;  // \ansicpg, or the character set's
  int defaultFont = 0;  // \deff
  std::vector<TRtfFont> fonts;
  std::vector<TRtfColor> colors;
  std::vector<TRtfParagraph> paragraphs;
};

// True when the text begins (after blanks) with "{\rtf".
bool IsRtfText(std::string_view text);
// Reads an RTF text; false when it is not RTF (doc is then empty). Unbalanced braces and unknown
// control words are tolerated.
bool ParseRtf(std::string_view rtf, TRtfDocument& doc);
// The plain text of a document: each closed paragraph ends in "\r\n", line breaks become "\r\n".
std::string RtfDocumentText(const TRtfDocument& doc);
// The plain text of an RTF text; a text that is not RTF comes back as it is.
std::string RtfToPlainText(std::string_view rtf);
