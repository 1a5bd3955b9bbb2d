#pragma once
// Text replaced in the visible text of HTML without touching its markup (a match may run across tags,
// which keep their places inside the replacement), and the escaping of the three reserved characters.
#include <string>

#include <QString>

// "&" -> "&amp;", then "<" -> "&lt;", then ">" -> "&gt;": plain text put into a page's text (in an
// attribute value the quotes need escaping too: `EscapeHTML`).
void EscapeHTMLEntities(std::string& text);
// The same for a text already taken into the page control's own strings.
void EscapeHTMLEntitiesW(QString& text);
// options: the find dialog's bits; only 32 (match case) is read. False (reported) when it failed; result
// is then not set.
bool ReplaceTextInHTML(const std::string& html, std::string search, std::string replacement, std::string& result,
                       int options);
// Rewrites the file only after a successful replacement.
bool ReplaceTextInHTMLFile(const std::string& path, const std::string& search, const std::string& replacement,
                           int options);
