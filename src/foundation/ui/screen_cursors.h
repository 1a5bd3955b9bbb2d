#pragma once
// The screen's table of the program's own cursors, by number: the main window loads them from the
// pictures built into the program when it is created (32 the rocket, 33 the sound); the windows that
// show them look them up by their number.
#include <string>

#include <QCursor>

inline constexpr int crRocket = 32, crSound = 33;

// The cursor registered under number; the arrow while none is.
QCursor ScreenCursor(int number);
// Loads the cursor picture name (":/korvantis/cursors/" + name + ".xpm", its hot spot from the picture)
// into the table as number; false when the program has no such picture.
bool LoadCursorResource(const std::string& name, int number);
