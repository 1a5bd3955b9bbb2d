/*
 * Keeps a sorted list of paths, stores it in a settings file and turns it into dialog lines with
 * access letters. Loading inserts through Add, so order and uniqueness hold whatever the file
 * contains. ChooserLines works in list order, so the index EntryOfKey returns also indexes the
 * entries it was built from.
 */
#include "shell/collection_chooser.h"

#include <algorithm>
#include <cmath>

#include "platform/ini.h"
#include "platform/paths.h"

namespace {
constexpr const char* kSection = "Collections";
std::string KeyOf(int n) { return "Collection #" + std::to_string(n); }
}  // namespace

bool TRecentCollections::Add(const std::string& path) {
  if (path.empty()) return false;
  const std::string key = UpperCaseAscii(path);
  // The binary search needs entries_ sorted by this same upper-cased key; an equal entry can then
  // only sit at the found position.
  auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const std::string& e, const std::string& k) { return UpperCaseAscii(e) < k; });
  if (at != entries_.end() && UpperCaseAscii(*at) == key) return false;
  entries_.insert(at, path);
  return true;
}

void TRecentCollections::Delete(std::size_t index) {
  if (index < entries_.size()) entries_.erase(entries_.begin() + std::ptrdiff_t(index));
}

void TRecentCollections::ReadRecentCollections(const TIniFile& ini) {
  entries_.clear();
  for (int n = 1; n <= RecentCollectionsLimit; ++n) {
    const std::string value = ini.ReadString(kSection, KeyOf(n), "");
    if (!value.empty()) Add(value);
  }
}

void TRecentCollections::WriteRecentCollections(TIniFile& ini) const {
  ini.BeginUpdate();
  // Without the erase, higher-numbered keys of a formerly longer list would survive and be read
  // back.
  ini.EraseSection(kSection);
  const std::size_t count = std::min<std::size_t>(entries_.size(), RecentCollectionsLimit);
  for (std::size_t i = 0; i < count; ++i) ini.WriteString(kSection, KeyOf(int(i) + 1), entries_[i]);
  ini.EndUpdate();
}

std::vector<TChooserLine> ChooserLines(const std::vector<std::string>& entries) {
  std::string pool = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<TChooserLine> lines;
  for (const std::string& entry : entries) {
    TChooserLine line;
    line.Name = LowerCaseAscii(ChangeFileExt(ExtractFileName(entry), ""));
    line.Folder = ExcludeTrailingSeparator(ExtractFilePath(entry));
    std::size_t at = std::string::npos;
    for (char c : line.Name)
      if ((at = pool.find(c)) != std::string::npos) break;
    // No character of the name is free: after "alpha" took a, "aa" gets b.
    if (at == std::string::npos && !pool.empty()) at = 0;
    if (at != std::string::npos) {
      line.Letter = pool[at];
      pool.erase(at, 1);
    }
    if (!line.Name.empty()) line.Name[0] = AsciiUpper(line.Name[0]);
    lines.push_back(line);
  }
  return lines;
}

int EntryOfKey(const std::vector<TChooserLine>& lines, char key) {
  const char wanted = AsciiLower(key);
  // The loop runs on after a match, so the last one wins.
  int found = -1;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].Letter == wanted) found = int(i);
  return found;
}

void ChooserPaneWidths(int& split1, int& split2) {
  split1 = std::clamp(split1, 10, 80);
  split2 = std::clamp(split2, 10, 80);
  // Taken before split1 changes, as both scalings need the old sum: 10 and 80 become 8 and 67, so
  // scaling can go below 10.
  const int sum = split1 + split2;
  if (sum > 75) {
    split1 = int(std::nearbyint(75.0 * split1 / sum));
    split2 = int(std::nearbyint(75.0 * split2 / sum));
  }
}
