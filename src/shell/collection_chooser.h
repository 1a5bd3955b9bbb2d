#pragma once
// The remembered list of the collection chooser: collections to reopen (main settings file) or targets of
// element transfers (the open collection's settings), section "Collections", keys "Collection #1" to
// "Collection #30". Kept in alphabetical order of the upper-cased paths, without duplicates that differ
// only in letter case. Paths keep their case: on this system a path's case matters. GUI-free.
#include <string>
#include <vector>

class TIniFile;

inline constexpr int RecentCollectionsLimit = 30;

class TRecentCollections {
public:
  // Adds a path; false when an entry equal to it but for letter case is there already.
  bool Add(const std::string& path);
  void Delete(std::size_t index);
  const std::vector<std::string>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }

  // ReadRecentCollections / WriteRecentCollections on the given settings file. Writing erases the
  // section and writes at most 30 entries in list order.
  void ReadRecentCollections(const TIniFile& ini);
  void WriteRecentCollections(TIniFile& ini) const;

private:
  std::vector<std::string> entries_;
};

// One line of the dialog.
struct TChooserLine {
  char Letter = '.';
  std::string Name;    // the file name without folder and extension, lower case with a capital first letter
  std::string Folder;  // the entry's folder
  std::string Caption() const { return std::string(1, Letter) + ". " + Name; }
};
// The lines of the list, with their access letters: for each entry the first character of its lower-cased
// name still in the pool (a..z, then 0..9), else the pool's first; "." once the pool is empty.
std::vector<TChooserLine> ChooserLines(const std::vector<std::string>& entries);
// The entry whose line starts with the key's character (letters folded to lower case); with several the
// last one; -1 when none.
int EntryOfKey(const std::vector<TChooserLine>& lines, char key);

// The pane widths in percent of the form width from "Window"/"Split1" and "Split2": each clamped to 10..80;
// when they add up to more than 75 both are scaled to that sum (rounded half to even).
void ChooserPaneWidths(int& split1, int& split2);
