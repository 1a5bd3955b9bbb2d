#pragma once
// Finding texts: the search state shared by every find command, the scan of a registry's member texts
// for elements that use the found texts, the must / may / must-not lists with their sifting, the saved
// search definitions of "search.ini", and the routines that find a string in a text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_find.h"
#include "foundation/text_helpers.h"

class TRegistry;

// The text as the search keeps it: its first 120 bytes, never cut inside a character.
std::string SearchTextOf(const std::string& text);

struct TSearchState {
  std::string SearchText;     // at most 120 bytes, UTF-8
  std::string SearchPattern;  // the text matched: upper-cased (a-z) unless case-sensitive
  std::uint8_t SearchKind = 3;
  std::uint8_t SearchRegistryKind = 1;
  std::uint8_t SearchSubset = 0;
  bool CaseSensitive = false;
  bool MatchWords = false;
  std::vector<std::string> MustFind, MayFind, MustNotFind;
  bool ListSearch = false;
  std::int32_t HitCount = 0;
};
extern TSearchState Search;

void ResetSearch();
// The text the pages shown mark as searched for (a pass over searched elements taken up again).
void TakeHighlightText(const std::string& text);
// Adds a phrase unless the list holds it.
void AddSearchPhrase(std::vector<std::string>& list, const std::string& phrase);
// Takes the dialog's settings: a text, the options and, for the element-finding dialog, its lists.
void TakeSearchSettings(const std::string& text, bool caseSensitive, bool matchWords, bool listSearch);

// Result file 0 is "\searched.sub" of the subsets folder; n > 0 "\tmp\mayfind<n>.sub".
std::string SearchResultFile(int n);
// Scans the member texts of the searched registry for text; the elements using the hits go to the result
// file. False when the user cancelled.
bool SearchRegistryText(const std::string& text, int resultFile);
// The scan alone, of the given registry's text file: the hits of subset SearchSubset become the next
// subset (in the searched subset's order for the registry window's searches) and HitCount counts them.
// False when the user cancelled; a failure is thrown to the caller.
bool ScanRegistryText(TRegistry& registry, const std::string& text);
// The search of the current state: the lists (and their sifting) or the one text. While it runs the main
// window's floating toolbars step aside and the element window's deactivation lock is held.
bool SearchTexts();

// What the text search asks of the windows around it; the stand-in does nothing. Tests derive from it.
class ITextSearchNeighbours {
 public:
  virtual ~ITextSearchNeighbours() = default;
  virtual void HideUndockedToolbars() {}
  virtual void ShowToolbars() {}
  // TElWind.LockDeactivation: true when this call set the lock, to be given back to the unlock.
  virtual bool LockDeactivation() { return false; }
  virtual void UnlockDeactivation(bool locked) {}
  // TElWind.SetDefaultFocus, when a search dialog has closed.
  virtual void ElementWindowDefaultFocus() {}
};
ITextSearchNeighbours& TextSearchNeighbours();
void SetTextSearchNeighbours(ITextSearchNeighbours* neighbours);
bool SearchAllLists();
void SiftSearchResults();
bool TextMeetsLists(std::string text);
bool ElementMeetsLists(std::int32_t element);
// Keeps in "\searched.sub" only the elements also in the file (a browser's set, a branch).
void RestrictSearchResults(const std::string& subsetFile);
// The no-hits message; true when nothing was found.
bool ReportNoHits();

// "search.ini" of the open collection.
void LoadSearchDefinition(const std::string& name);
void SaveSearchDefinition(const std::string& name);
void DeleteSearchDefinition(const std::string& name);
std::vector<std::string> ReadSearchDefinitionNames();

// The options of the search state (downwards, with its case and whole-word choices).
std::uint32_t FindDialogOptions();
