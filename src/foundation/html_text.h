#pragma once
// HTML and entity text helpers: HTML to plain text, character entities, the reference block of an
// element's text, and the clean-up of HTML that the editing engine leaves behind.
//
// Texts are UTF-8. The system code page is UTF-8 too, so the "system code page" and "UTF-8" forms
// of these routines give the same bytes. Case-insensitive matching folds only a-z.
#include <string>
#include <string_view>

// mode 0: system code page, 1: UTF-8. On failure text receives the HTML unconverted.
void HTMLToPlainText(const std::string& html, int mode, std::string& text);
void HTMLToAnsiText(const std::string& html, std::string& text);
void HTMLToUTF8Text(const std::string& html, std::string& text);

// Named entities and numeric references; with dropRest every other "&...;" is removed.
void DecodeHTMLEntities(std::string& text, bool dropRest, bool utf8);
// "&#" number ";" becomes its character; a number that cannot be read, or is no character
// (0, a surrogate, above U+10FFFF), becomes U+FFFD. A "&#" with no ";" after it stays as it is.
void DecodeNumericEntities(std::string_view text, bool utf8, std::string& result);
// Characters from U+0080 on become "&#" + decimal code point + ";".
void WideToNumericEntities(std::string_view wide, std::string& text);
void WideToHTMLText(std::string_view wide, std::string& text);
bool HasHTMLMarkup(std::string_view text);
// The '>' that closes the tag opening with the '<' at lt: a '>' inside a quoted attribute value
// (title="a>b") belongs to the value. npos when the tag does not close.
std::size_t TagEnd(std::string_view html, std::size_t lt);

// ---- the reference block ----
void SplitReference(std::string_view wide, std::string& reference, std::string& rest);
// The element's reference block as the reference registry writes it or as the page engine gives it back
// (its tags in any case and quoting): reference gets its lines after the marker; rest is the text
// without the block and without the rule and breaks that lead into it.
void SplitHTMLReference(std::string_view text, std::string& reference, std::string& rest);
void SplitPlainReference(std::string_view wide, std::string& reference, std::string& rest);
void RemoveReference(std::string_view wide, std::string& rest);

// ---- HTML left by the editing engine ----
void InsertBeforeBodyEnd(std::string& html, std::string_view piece);
bool RemoveBodyEditableFlag(std::string& html);
bool PeelHTMLTags(std::string& html);
bool FontMarkupToClasses(std::string& html);
// Empty when the HTML holds no image tag.
void FirstImageTag(std::string_view html, std::string& tag);
void TakeLeadingTags(std::string& html, std::string& tags);
void TakeCommonPrefix(std::string& first, std::string& second, std::string& common);
void ExtractEmailAddress(std::string_view text, std::string& address);

// The video markup of the web import: "{KorvantisYouTube:" within the first 250 characters,
// followed within 50 characters by a "," and a "}".
bool IsYouTubeMarkup(std::string_view text);

// A plain text as HTML character data: & < > and " escaped, nothing else changed.
std::string EscapeHTML(std::string_view text);
// A font name as a quoted CSS string for a style attribute ('name'): the characters that could end the
// string, the declaration or the attribute (quotes, backslash, ';', braces, '<', '>', controls) cannot be
// in a font name and are left out, '&' is escaped.
std::string CssFontName(std::string_view name);
