#pragma once
// Rules for what the HTML editor lets into a page: pasted markup without anything that runs, link
// addresses that open rather than execute, and font sizes the engine knows.
#include <string>
#include <string_view>

// False when the markup holds a script, an event attribute, an embedded object or frame, a refresh or
// base element, or a script address in any attribute. Tolerant of case, spacing and quoting.
bool IsScriptFree(std::string_view html);
// Elements that run code or load another page into this one: script, frames, objects, meta, base.
bool IsScriptElement(std::string_view name);
// An event attribute, an address whose scheme executes, or a style with an expression.
bool IsScriptAttribute(std::string_view name, std::string_view value);
// False for empty addresses and for those whose scheme executes (javascript:, vbscript:, data:).
bool IsSafeLinkAddress(std::string_view url);
// Font sizes of the editing commands run 1..7.
int ClampFontSize(int size);

// Case change of selected markup: only the text changes, never tags, entities, link addresses or class
// names. mode 0 upper, 1 lower, 2 lower with the first letter of the text in upper case; a-z only.
std::string ChangeCaseOfHTML(std::string_view html, int mode);
// The selected markup wrapped in a span of a style class, its font tags disabled so the class shows;
// empty for a class name that is not a plain identifier.
std::string StyleClassMarkup(std::string_view html, std::string_view className);
// A typed web address as a link target: trimmed, "http://" put in front when it names no scheme
// ("https://", "mailto:" and the like stay as typed); empty when nothing was typed.
std::string WebLinkAddress(std::string_view typed);
// A link around a text, both escaped; empty for an address that would run rather than open.
std::string LinkMarkup(std::string_view url, std::string_view text);

// The start and end of the next tag named `tag` at or after `from` whose attribute `attr` has `value`,
// however the engine cased and quoted them; npos when there is none.
struct TTagSpan {
  std::size_t begin = std::string::npos, end = std::string::npos;
};
TTagSpan FindMarkedTag(std::string_view html, std::size_t from, std::string_view tag, std::string_view attr,
                       std::string_view value);

// Search hits are kept in the page as a span of the class "SearchHighlight" followed by an end comment.
inline constexpr const char* SearchHighlightOpen = "<SPAN class=SearchHighlight>";
inline constexpr const char* SearchHighlightClose = "</span><!--EndHighlight-->";
// Takes every search-hit mark out of the markup, the hits' text staying in place.
void RemoveSearchHighlights(std::string& html);
bool HasSearchHighlights(std::string_view html);

// Sub- and superscripts and pictures of a body's markup as the plain-text markers "[sub]", "[/sub]",
// "[sup]", "[/sup]" and "[img path]" (the path relative to the collection's folder), for the plain text
// of a short page.
std::string MarkTextMarkers(std::string_view html, std::string_view collectionFolder);

// A plain text as markup that shows it: escaped, its lines parted by breaks.
std::string PlainTextToHTML(std::string_view text);

// Font sizes between points and the engine's 1..7 scale.
int PointsToFontSize(int points);
int FontSizeToPoints(int size);
