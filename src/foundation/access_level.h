#pragma once
// The one guard every writer of collection data asks. The collection sets the level when it opens
// (read-only header file, settings); tests set it directly. Starts at full access.
#include <string>

enum TAccessLevel : int { alReadOnly = 0, alLearnOnly = 1, alFullAccess = 2 };

TAccessLevel CurrentAccessLevel();
void SetAccessLevel(TAccessLevel level);

// A command refused because the collection is open read-only says so once, the same way everywhere:
// "Cannot ACTION: the collection is open read-only", the collection file on the next line when given.
void TellCollectionReadOnly(const std::string& action, const std::string& collectionFile = {});
