#pragma once
// The HTML filter: outside HTML cleaned by option letters (an upper-case letter switches its rule on):
// T remove tables, O bulletize tables, F fonts, P spacing, C comments, Y styles, B buttons, S scripts,
// I frames, U undo (neutralise with "zzz" instead of deleting), X help-file spans, E a forwarded mail's
// header. The reference block is never touched. The "S" rule cleans text; it is no sanitiser: safety
// stays with the HTML engine's settings.
#include <string>

std::string& HTMLFilterOptions();
extern bool TableHeaderRow;
extern bool TableColumnBullets;

// Asks for the letters (and the table options when "O" is chosen); false when cancelled.
bool SelectHTMLFilterOptions();
// "HTML code" when nothing is left.
void FilterHTML(const std::string& html, std::string& result);
// FilterHTML with the given letters; the user's own letters are back afterwards, also after a failure.
std::string FilterHTMLWith(const std::string& html, const std::string& letters);
// Every table of the text rewritten as a bulleted list.
void BulletizeTables(std::string& html);
