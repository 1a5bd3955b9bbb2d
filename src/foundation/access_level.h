#pragma once
// The one guard every writer of collection data asks. The collection sets the level when it opens
// (read-only header file, settings); tests set it directly. Starts at full access.

enum TAccessLevel : int { alReadOnly = 0, alLearnOnly = 1, alFullAccess = 2 };

TAccessLevel CurrentAccessLevel();
void SetAccessLevel(TAccessLevel level);
