#pragma once
// The leech manager's arithmetic: how far an element is past the leech threshold and how long its
// interval is, as bar fractions, and the leech mode its check boxes leave.
#include <cstdint>

// Where the leech manager opens (0, 0: where the window system puts it); kept for the program's run and
// in the saved window layouts.
extern int LeechDialogLeft, LeechDialogTop;

// The lapse bar's filled fraction: lapses (cut to 30, raised to the minimum m, m at most 29).
double LeechLapseFraction(int lapses, int minimumLapses);
// The interval bar's filled fraction: ln(interval) / ln(3000), at most 1 (an interval of at least 1).
double LeechIntervalFraction(int interval);
// Mode after closing: 3 with auto-postpone, 2 with auto-forget, else unchanged.
std::uint8_t LeechModeAfterClose(std::uint8_t mode, bool autoPostpone, bool autoForget);
