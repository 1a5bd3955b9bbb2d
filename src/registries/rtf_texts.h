#pragma once
// RTF texts of the text registries: conversion of RTF documents (read by the foundation's RTF reader)
// to HTML, and a small RTF writer for the same subset (fonts, colours, bold, italic, underline, size,
// paragraphs, line breaks, tabs).
#include <string>
#include <string_view>

#include "foundation/rtf_reader.h"

// A body fragment: one <p> per paragraph, inline styles for font, size and colour.
std::string RtfDocumentToHtml(const TRtfDocument& doc);
// The HTML of an RTF text; a text that is not RTF is escaped as plain text.
std::string RtfTextToHtml(std::string_view rtf);
// The document as RTF (characters beyond ASCII as \u escapes).
std::string WriteRtfDocument(const TRtfDocument& doc);
// A plain UTF-8 text as an RTF document (lines become paragraphs).
std::string PlainTextToRtf(std::string_view text);
class IRichEditor;
// Replaces every occurrence in the editor's document, going on after each replacement; true when any was
// replaced. A paragraph is searched as one text, across its formats; the replacement takes the format of
// the first character it replaces. Options as ReplaceAllInText (frMatchCase, frWholeWord).
bool ReplaceAllInRichEdit(IRichEditor& edit, std::string_view text, std::string_view replacement, unsigned options);
