#pragma once
// The File menu's collection commands, the Help menu's tips, questionnaire and contact windows, and
// the FAQ answer form, registered as shell commands of the main window.
#include <cstdint>
#include <functional>
#include <string>

class TKRMain;
class TCollectionFiles;

// Called once by the main window when it is created.
void RegisterCollectionFileCommands(TKRMain& main);
// The file commands of the main window (null before the registration).
TCollectionFiles* CollectionFiles();
// Elements into another collection: scope 0 the branch of root (1: the whole collection), 1 a subset
// file the user chooses, 2 the subset file browserSubset (the current browser's elements).
void TransferElementsToCollection(int scope, std::int32_t root, const std::string& browserSubset = {});
// Tests answer the collection, folder and subset choices here (save: a path to write).
extern std::function<std::string(const std::string& proposed, bool save)> ChooseCollectionPathHook;
extern std::function<std::string(const std::string& start)> ChooseFolderHook;
