// Reference labels, the reference block and the reference texts of the element window.
#include "element_window/references_text.h"

#include <stdexcept>
#include <utility>

#include "foundation/formats.h"
#include "foundation/html_editing_rules.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "registries/references.h"

namespace {

constexpr std::string_view kCleanUpSet = "\n\r \",";
// Written into each new block and searched for when a block is read or renewed, so changing it
// would leave blocks in existing texts unrecognised.
constexpr std::string_view kMarker = "#Korvantis Reference:";

void TrimCleanUpSet(std::string& value) { TrimCharSet(value, MakeCharSet(kCleanUpSet), true, true); }

// Deletes count characters from the start when the value (upper-cased unless exact) starts with prefix.
void DropPrefix(std::string& value, std::string_view prefix, bool exact = false) {
  // Only the value is upper-cased, so a prefix must be given in capitals unless exact is set.
  const std::string head = exact ? value : UpperCaseAscii(value);
  if (head.rfind(prefix, 0) == 0) value.erase(0, prefix.size());
}

std::string Shortened(const std::string& text, int n) {
  std::string out;
  ShortenString(text, n, out);
  return out;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string ReferenceLabelOfKey(char key) {
  switch (AsciiUpper(key)) {
    case 'T': return "Title";
    case 'D': return "Date";
    case 'A': return "Author";
    case 'S': return "Source";
    case 'E': return "E-mail";
    case 'L': return "Link";
    case 'M': return "Comment";
    default: return {};
  }
}

// Strips the lead-in words a selection often carries. Each prefix is tried once, in list order, on
// what the previous ones left: "By: Author: Smith" loses "By: ", then "Author: ". Labels without a
// branch are only trimmed.
void ParseReferenceFields(const std::string& label, std::string& value) {
  if (label == "Author") {
    for (std::string_view p : {"BY ", "BY: ", "AUTHOR ", "AUTHOR: ", "AUTHORS ", "AUTHORS: ", "FROM: ", "FROM "})
      DropPrefix(value, p);
  } else if (label == "Date") {
    DropPrefix(value, "DATE: ");
  } else if (label == "Source") {
    DropPrefix(value, "FROM: ");
    DropPrefix(value, "FROM ");
  } else if (label == "Title") {
    DropPrefix(value, "SUBJECT: ");
    DropPrefix(value, "Selected portion of: ", true);
  }
  TrimCleanUpSet(value);
}

std::string ReferenceValueOfSelection(const std::string& label, const std::string& selectionHTML, TDateTime now) {
  std::string html = selectionHTML;
  // Breaks become commas while they are still tags, so the parts they separated stay apart in the
  // plain text.
  ReplaceAllEx(html, "<br>", ", ", 0);
  ReplaceAllEx(html, "<p>", ", ", 0);
  std::string value;
  HTMLToAnsiText(html, value);
  // The form with "#" goes first; the plain form would match inside it and leave the "#" behind.
  ReplaceAllEx(value, "#" + label + ": ", "", 0);
  ReplaceAllEx(value, label + ": ", "", 0);
  TrimCleanUpSet(value);
  JoinLines(value, " ");
  // One replacement can create the pattern of another, so the four repeat until none applies: "a ,
  // , b" becomes "a, , b" and then "a, b". Each one shortens the text, so the loop ends.
  for (bool again = true; again;) {
    again = false;
    for (auto [from, to] : {std::pair<std::string_view, std::string_view>{"  ", " "},
                            {",,", ","},
                            {" , ", ", "},
                            {", , ", ", "}})
      again |= ReplaceAllEx(value, from, to, frMatchCase) > 0;
  }
  ParseReferenceFields(label, value);
  // Tested after the clean-up, so a date selection holding only its label or punctuation also gets
  // the present time.
  if (value.empty() && label == "Date") value = FormatDateTime("mmm dd, yyyy - hh:nn", now);
  return value;
}

// Returns the new value without asking when nothing would be lost. Otherwise the user picks one
// value or joins both; cancelling or an exception gives an empty string.
std::string ChainReferences(const std::string& newValue, const std::string& oldValue) {
  try {
    if (newValue == oldValue || oldValue == "Web import") return newValue;
    std::string chosen;
    // Letters and captions correspond by position and must be reordered together. Shortening
    // affects the captions only; the full values are returned.
    ChooseOptionCentered("Which reference should be used?", {"J", "N", "O", "R", "C"}, chosen,
                         {"&1 " + Quoted(Shortened(oldValue, 40) + " : " + Shortened(newValue, 40)),
                          "&2 " + Quoted(Shortened(newValue, 75)), "&3 " + Quoted(Shortened(oldValue, 75)),
                          "&4 " + Quoted(Shortened(newValue, 40) + " : " + Shortened(oldValue, 40)), "Cancel"});
    if (chosen == "J") return oldValue + " : " + newValue;
    if (chosen == "R") return newValue + " : " + oldValue;
    if (chosen == "N") return newValue;
    if (chosen == "O") return oldValue;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error chaining references", &e);
  }
  return {};
}

std::string InTextReferenceLabel(const std::string& label, const std::string& value) {
  // Escaped before the link is built around it, otherwise the link's own tags would be escaped
  // too.
  std::string shown = EscapeHTML(value);
  if (label == "E-mail") shown = "<a href=\"mailto:" + shown + "\">" + shown + "</a>";
  return "<b><span class=headers>" + label + ":</span></b><span class=RefText> " + shown + "</span>";
}

std::string ReferenceBlockLine(const std::string& label, const std::string& value) {
  // RenewReferenceBlock finds a line by this "#Label:" form.
  return "<br><font class=\"reference\">#" + label + ": " + EscapeHTML(value) + "</font><br>";
}

// Expects lines that are already HTML, since nothing is escaped here. ReferenceBlockLines peels
// these layers off again in the same order, so the two must change together.
std::string ReferenceBlock(const std::string& lines) {
  return "<br><br><hr Korvantis><KorvantisReference><font size=\"1\" color=\"white\">" + std::string(kMarker) +
         "</font><br><FONT class=reference>" + lines + "</FONT></KorvantisReference>";
}

namespace {

// Where the block of a text begins and ends (npos when there is none).
std::pair<std::size_t, std::size_t> BlockBounds(const std::string& html) {
  const std::size_t open = FindNoCase(html, "<KorvantisReference>");
  // The closing tag is sought from the opening one on. If either is missing both positions are
  // npos, so an unclosed block counts as none.
  const std::size_t close = open == std::string::npos ? open : FindNoCase(html, "</KorvantisReference>", open);
  return {close == std::string::npos ? close : open, close};
}

}  // namespace

std::string ReferenceBlockLines(const std::string& html) {
  const auto [open, close] = BlockBounds(html);
  if (open == std::string::npos) return {};
  // The length of "<KorvantisReference>".
  constexpr std::size_t kOpen = 20;
  std::string lines = html.substr(open + kOpen, close - open - kOpen);
  const std::size_t m = lines.find(kMarker);
  // Drops the marker with everything before it. The trims that follow work at the ends of the
  // text, so each layer has to go before the next one is reachable.
  if (m != std::string::npos) lines.erase(0, m + kMarker.size());
  TrimSubstring(lines, "</font>", true, false);
  TrimSubstring(lines, "<br>", true, false);
  // The wrapper as written here or as the page engine writes it back.
  if (!TrimSubstring(lines, "<FONT class=reference>", true, false))
    TrimSubstring(lines, "<font class=\"reference\">", true, false);
  TrimSubstring(lines, "</FONT>", false, true);
  return lines;
}

// Puts the new line on top and keeps earlier values under an "Old" label. Changing a title from A
// to B gives "#Title: B" above "#OldTitle: A". A later change renames only B's line, because
// "#OldTitle:" does not contain "#Title:".
std::string RenewReferenceBlock(const std::string& documentHTML, const std::string& label, const std::string& value) {
  std::string lines, rest = documentHTML;
  const std::size_t open = BlockBounds(rest).first;
  if (open != std::string::npos) {
    // The lines are read while the block is still in rest; the split below takes it out.
    lines = ReferenceBlockLines(rest);
    // The rule and the breaks that led to the block go with it, in whatever form the page wrote them.
    std::string block;
    SplitHTMLReference(rest, block, rest);
    ReplaceAllEx(lines, "#" + label + ":", "#Old" + label + ":", frMatchCase);
  }
  lines = ReferenceBlockLine(label, value) + lines;
  // A marker still present after the split means the heading is already in the text, so the lines
  // go in without a second wrapper.
  if (rest.find(kMarker) != std::string::npos)
    InsertBeforeBodyEnd(rest, lines);
  else
    InsertBeforeBodyEnd(rest, ReferenceBlock(lines));
  return rest;
}

std::string ReferenceTagOfText(std::int32_t element, const std::string& text) {
  try {
    TReference ref;
    ParseMailHeaders(element, ref, text, 0);
    if (!HasReferenceData(ref)) return {};
    std::string tag = ReferenceToText(ref, 0);
    // Line feeds go first; in the opposite order this step would remove the ones added after each
    // <br>. A CR LF pair thus yields one break.
    ReplaceAllEx(tag, "\n", "", frMatchCase);
    ReplaceAllEx(tag, "\r", "<br>\r\n", frMatchCase);
    return tag;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error generating reference tag", &e);
    return {};
  }
}

std::string ReferenceTagAsText(const std::string& tagHTML) {
  std::string text = ReferenceBlockAsText(tagHTML);
  // One pass can leave new pairs, as four line ends become two, so it repeats until no blank line
  // remains.
  while (ReplaceAllEx(text, "\r\n\r\n", "\r\n", frMatchCase) > 0) {
  }
  return text;
}

std::string ReferenceButtonHint(const std::string& sourceCaption, const std::string& tagHTML) {
  // An empty caption is shown as "[none]", and the section with the reference data is left out
  // when the tag holds no text.
  std::string hint = "Go to the source: " + (sourceCaption.empty() ? std::string("[none]") : sourceCaption);
  const std::string tag = ReferenceTagAsText(tagHTML);
  if (!tag.empty()) hint += "\r\n\r\nCURRENT REFERENCE DATA:\r\n" + tag;
  return hint + "\r\n\r\nTo reset this link Ctrl+Shift+click the reference button";
}

std::string ReferenceBlockAsText(const std::string& block) {
  std::string html = block;
  // The marker would survive the conversion as ordinary text, so it is removed beforehand.
  ReplaceAllEx(html, kMarker, "", frMatchCase);
  std::string text;
  HTMLToAnsiText(html, text);
  TrimCharSet(text, MakeCharSet("\r\n "), true, true);
  return text;
}

std::string CitationParagraph(const std::string& citation) { return "<p>" + EscapeHTML(citation) + "</p>"; }
