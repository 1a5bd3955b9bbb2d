#pragma once
// Names of a collection's translation registries: the name the user types is a plain file name in the
// collection's "translat" folder, and its files are those named exactly so, with any extension.
#include <string>
#include <vector>

// A name that stays inside the folder and matches itself only: not empty, no path, no wildcard.
bool ValidTranslationName(const std::string& name);
// The files of the folder named name + "." + an extension (the name compared as written, a-z folded).
std::vector<std::string> TranslationRegistryFiles(const std::string& folder, const std::string& name);
