#pragma once
// The text side of references in the element window: labels marked in an article ("Author: ..."),
// the reference block that ends an HTML text and travels with extracts, the reference tag of a text,
// the hint of the reference button and the reference shown as plain text. Values from outside are
// escaped wherever they become HTML.
#include <cstdint>
#include <string>

#include "platform/clock.h"

// The labels as written in documents, by their keys T, D, A, S, E, L, M; empty for any other key.
std::string ReferenceLabelOfKey(char key);

// The value cleaned of a leading label word ("By:", "From ", "Subject: " ...) and of the clean-up set
// (line breaks, blanks, double quotes, commas) at both ends.
void ParseReferenceFields(const std::string& label, std::string& value);

// The value a selection gives the label: its HTML as plain text on one line, label words removed,
// repeated blanks and commas folded, then ParseReferenceFields. An empty "Date" takes now.
std::string ReferenceValueOfSelection(const std::string& label, const std::string& selectionHTML, TDateTime now);

// Which of a new and an old value of the label to keep: equal values and an old "Web import" keep the
// new one, otherwise the user chooses (old : new, new, old, new : old); empty when cancelled.
std::string ChainReferences(const std::string& newValue, const std::string& oldValue);

// The label written in place of the selection: the label in bold and the value as text.
std::string InTextReferenceLabel(const std::string& label, const std::string& value);

// One line of the reference block, the value as text.
std::string ReferenceBlockLine(const std::string& label, const std::string& value);
// The whole block with its lines (already HTML) before the body's end.
std::string ReferenceBlock(const std::string& lines);

// The lines of the reference block of a text (empty without a block).
std::string ReferenceBlockLines(const std::string& html);

// The document with the label's line first in its reference block; an earlier line of that label
// stays under "#Old" + label. A document without a block gets the whole block before "</BODY>".
std::string RenewReferenceBlock(const std::string& documentHTML, const std::string& label, const std::string& value);

// The reference tag of a text: its mail headers and reference lines as "#Label: value" lines, one per
// "<br>", for the extracts of the element. Empty when the text carries none.
std::string ReferenceTagOfText(std::int32_t element, const std::string& text);

// A reference tag (the lines above, or the lines of a reference block) as plain text: one "#Label:
// value" line each, separated by "\r\n", no empty lines, no block marker. The reference line a text
// extract carries and the data the reference button shows.
std::string ReferenceTagAsText(const std::string& tagHTML);

// The reference button's hint: where the source link goes ("[none]" when empty), the reference
// data when there are any, and how to reset the link.
std::string ReferenceButtonHint(const std::string& sourceCaption, const std::string& tagHTML);

// A reference block as plain text (the marker dropped, one line a field).
std::string ReferenceBlockAsText(const std::string& block);

// The citation pasted into a page: the plain citation as one escaped paragraph.
std::string CitationParagraph(const std::string& citation);
