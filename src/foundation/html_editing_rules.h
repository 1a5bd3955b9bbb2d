#pragma once
// Rules for what the HTML editor lets into a page: pasted markup without anything that runs, link
// addresses that open rather than execute, and font sizes the engine knows.
#include <string_view>

// False when the markup holds a script, an event attribute, an embedded object or frame, a refresh or
// base element, or a script address in any attribute. Tolerant of case, spacing and quoting.
bool IsScriptFree(std::string_view html);
// False for empty addresses and for those whose scheme executes (javascript:, vbscript:, data:).
bool IsSafeLinkAddress(std::string_view url);
// Font sizes of the editing commands run 1..7.
int ClampFontSize(int size);
