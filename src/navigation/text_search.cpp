#include "navigation/text_search.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <vector>
#include <functional>
#include <fstream>
#include <cstring>
#include <memory>
#include <span>

#include "collection/algorithm_checked_math.h"
#include "collection/database.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/naming.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/record_file.h"
#include "foundation/subset_files.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "platform/codepage.h"
#include "platform/file_calls.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "registries/files_scope.h"
#include "registries/registry.h"
#include "platform/file_streams.h"

TSearchState Search;

std::string SearchTextOf(const std::string& text) { return std::string(Utf8Prefix(text, 120)); }

namespace {

namespace fs = std::filesystem;


std::string SearchIni() { return TheOpenCollection().CollectionFile("\\search.ini"); }

std::vector<std::string> ReadList(const TIniFile& ini, const std::string& section, const std::string& key) {
  std::vector<std::string> list;
  for (int i = 1;; ++i) {
    const std::string v = ini.ReadString(section, key + " " + std::to_string(i), "");
    if (v.empty()) break;
    AddSearchPhrase(list, v);
  }
  return list;
}

void WriteList(TIniFile& ini, const std::string& section, const std::string& key, const std::vector<std::string>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) ini.WriteString(section, key + " " + std::to_string(i + 1), list[i]);
}

}  // namespace

void ResetSearch() { Search = TSearchState(); }

std::uint32_t FindDialogOptions() {
  return frDown | (Search.CaseSensitive ? frMatchCase : 0) | (Search.MatchWords ? frWholeWord : 0);
}

void AddSearchPhrase(std::vector<std::string>& list, const std::string& phrase) {
  if (phrase.empty() || std::find(list.begin(), list.end(), phrase) != list.end()) return;
  list.push_back(phrase);
}

void TakeSearchSettings(const std::string& text, bool caseSensitive, bool matchWords, bool listSearch) {
  Search.SearchText = SearchTextOf(text);
  Search.CaseSensitive = caseSensitive;
  Search.MatchWords = matchWords;
  Search.ListSearch = listSearch;
  Search.SearchPattern = caseSensitive ? Search.SearchText : UpperCaseForFind(Search.SearchText);
  if (!listSearch) return;
  if (!caseSensitive)
    for (auto* list : {&Search.MustFind, &Search.MayFind, &Search.MustNotFind})
      for (std::string& s : *list) s = UpperCaseForFind(s);
  if (!Search.SearchPattern.empty()) {
    std::erase(Search.MayFind, Search.SearchPattern);
    Search.MayFind.insert(Search.MayFind.begin(), Search.SearchPattern);
  }
  if (Search.SearchText.empty() && !Search.MayFind.empty()) Search.SearchText = Search.MayFind.front();
}

void TakeHighlightText(const std::string& text) {
  Search.SearchText = SearchTextOf(text);
  Search.SearchPattern = Search.CaseSensitive ? Search.SearchText : UpperCaseForFind(Search.SearchText);
}

std::string SearchResultFile(int n) {
  const std::string folder = TheOpenCollection().SubsetsFolder();
  if (n == 0) return JoinPath(folder, "searched.sub");
  return JoinPath(JoinPath(folder, "tmp"), "mayfind" + std::to_string(n) + ".sub");
}

namespace {

// The registry's text file is read in blocks of this size into one buffer and searched in place.
constexpr std::size_t kScanBlock = 10000000;
// A text file above this size is scanned with a progress box.
constexpr std::int64_t kBoxedTextFile = 200000;

// Each text in the file is followed by a 0 byte, its member's number (32 bits, little-endian) and 1.
constexpr std::size_t kRecordEnd = 6;

// Folds the texts of a block to upper case, every letter and not only a-z (the pattern folds by the same
// rule), leaving alone the member number and end mark after each 0 byte.
void UpperCaseSearchBlock(char* b, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const auto* zero = static_cast<const char*>(std::memchr(b + i, 0, n - i));
    const std::size_t end = zero ? std::size_t(zero - b) : n;
    UpperCaseForFindInPlace(b + i, end - i);
    i = end + kRecordEnd;
  }
}

// True when the byte at m lies in the number or end mark that follow a text.
bool InsideRecordEnd(const char* b, std::size_t n, std::size_t m) {
  for (std::size_t k = 1; k < kRecordEnd && k <= m; ++k)
    if (b[m - k] == 0 && m - k + kRecordEnd - 1 < n && b[m - k + kRecordEnd - 1] == 1) return true;
  return false;
}

// The offset just after the last record end that lies wholly before limit; 0 when there is none.
std::size_t AfterLastRecordEnd(const char* b, std::size_t limit) {
  for (std::size_t e = limit; e >= kRecordEnd; --e)
    if (b[e - 1] == 1 && b[e - kRecordEnd] == 0) return e;
  return 0;
}

void PutInt32(TOutputFile& out, std::int32_t v) {
  const std::uint32_t u = static_cast<std::uint32_t>(v);
  const char bytes[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
  out.write(bytes, 4);
}

// A hit on a member's text: a member outside the searched subset, or (with whole words) one whose own
// text holds the pattern only inside longer words, is dropped; otherwise the member and its rank go to
// the hit file and the rank file.
void RecordSearchHit(TRegistry& registry, std::int32_t member, TProgressBox* box, TOutputFile& hits,
                     TOutputFile& ranks) {
  const std::int32_t index = registry.GetMemberIndex(member);
  if (index == 0) return;
  const std::int32_t rank = registry.HighestPosition - index + 1;
  if (Search.MatchWords) {
    std::string own;
    std::int32_t p = member;
    registry.GetOwnMemberText(p, own);
    if (!Search.CaseSensitive) own = UpperCaseForFind(own);
    // Separators are the bytes that make no word, so a pattern that begins or ends with one ("#todo",
    // "C++") is found where blanks or punctuation stand round it.
    static const TCharSet separators = [] {
      TCharSet set;
      for (int c = 0; c < 256; ++c)
        if (!IsSearchWordChar(static_cast<unsigned char>(c))) set.set(std::size_t(c));
      return set;
    }();
    if (!ContainsWholeWord(Search.SearchPattern, own, separators)) return;
  }
  ++Search.HitCount;
  if (box) box->ShowCount("Found:", Search.HitCount);
  PutInt32(hits, member);
  PutInt32(ranks, rank);
}

// The block-wise scan of the registry's text file for the search pattern; false when cancelled.
bool SearchTextFile(TRegistry& registry, TProgressBox* box, TOutputFile& hits, TOutputFile& ranks) {
  Search.HitCount = 0;
  const std::string& pattern = Search.SearchPattern;
  const std::size_t need = pattern.size() + kRecordEnd;
  // A file smaller than a block takes a buffer of its own size, left unfilled: zeroing and touching
  // ten megabytes for every search cost more than scanning a collection's texts.
  const std::size_t size = std::size_t(std::clamp<std::int64_t>(registry.TextFile.Size() + 1, std::int64_t(need),
                                                                std::int64_t(kScanBlock)));
  const auto block = std::make_unique_for_overwrite<char[]>(size);
  const std::span<char> buffer(block.get(), size);
  char* const b = buffer.data();
  const std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
  std::int64_t position = 0;
  try {
    for (;;) {
      const std::size_t n = registry.TextFile.ReadSomeAt(position, b, buffer.size());
      if (n < need) return true;
      if (!Search.CaseSensitive) UpperCaseSearchBlock(b, n);
      if (box) box->ShowDone(position);
      std::size_t i = 0, consumed = 0;
      bool endBeyond = false;
      while (n - i >= need) {
        if (box && box->Break()) return false;
        const char* found = std::search(b + i, b + n, searcher);
        if (found == b + n) {
          // Nothing more here: the next block starts at the last whole record before the tail that a
          // match could still begin in.
          consumed = std::max(consumed, AfterLastRecordEnd(b, n - need + 1));
          break;
        }
        const std::size_t m = std::size_t(found - b);
        if (InsideRecordEnd(b, n, m)) {
          i = m + 1;
          continue;
        }
        const auto* zero = static_cast<const char*>(std::memchr(b + m + pattern.size(), 0, n - m - pattern.size()));
        if (!zero || std::size_t(zero - b) + kRecordEnd > n) {
          endBeyond = true;  // the record is read whole with the next block
          break;
        }
        const std::size_t t = std::size_t(zero - b);
        if (b[t + kRecordEnd - 1] == 1) {
          const auto* u = reinterpret_cast<const unsigned char*>(b + t + 1);
          const std::int32_t member =
              std::int32_t(std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24);
          RecordSearchHit(registry, member, box, hits, ranks);
          if (box) box->ShowDone(position + std::int64_t(t));
        }
        i = t + kRecordEnd;
        consumed = i;
      }
      // The file's end lies in this block: what is left cannot hold a whole record with the pattern.
      if (n < buffer.size() && !(endBeyond && consumed > 0)) return true;
      if (consumed == 0) consumed = n - need + 1;  // one text longer than a block: go on regardless
      position += std::int64_t(consumed);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Search iteration error: \"" + pattern + "\"", &e);
    return true;
  }
}

// The hits shown in the registry window (its own find, find texts) stand in the searched subset's order.
void SortRegistryHits(TRegistry& registry, int hitSubset) {
  try {
    const std::string ranks = ResolveCaseInsensitive(registry.BasePath() + ".ord");
    registry.ReleaseSubset(hitSubset);
    SortSubsetFile(registry.IndexFileName(hitSubset), ranks);
    registry.ReloadSubset(hitSubset);
    std::error_code ec;
    RemovePath(ranks, ec);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying search results", &e);
  }
}

bool ShownInRegistryWindow() { return Search.SearchKind == 0 || Search.SearchKind == 2; }

// For the element searches the elements that use the found texts go to the result file, in the hits'
// order, and the registry returns to its first subset.
void CollectHitUsers(TRegistry& registry, int hitSubset, int resultFile) {
  try {
    registry.ReloadSubset(hitSubset);
    {
      TFilesScope files(registry);
      registry.CollectUserElements(SearchResultFile(resultFile), "\"" + Search.SearchPattern + "\"");
    }
    registry.SetCurrentSubset(0);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying search results", &e);
  }
}

}  // namespace

bool ScanRegistryText(TRegistry& registry, const std::string& text) {
  Search.SearchPattern = SearchTextOf(Search.CaseSensitive ? text : UpperCaseForFind(text));
  Search.HitCount = 0;
  if (text.empty()) return true;
  // The hits become the subset after the searched one.
  if (Search.SearchSubset > 4) checked::RangeError();
  const int hitSubset = Search.SearchSubset + 1;
  std::unique_ptr<TProgressBox> box;
  bool completed = true;
  {
    TFilesScope files(registry);
    files.Require();
    if (registry.TextFile.Size() > kBoxedTextFile) {
      box = std::make_unique<TProgressBox>();
      box->Start("Searching for \"" + Search.SearchPattern + "\"", registry.TextFile.Size());
      box->ShowCount("Found:", 0);
    }
    registry.SetCurrentSubset(Search.SearchSubset);
    registry.ReleaseSubset(hitSubset);
    TOutputFile hits(registry.IndexFileName(hitSubset), std::ios::binary | std::ios::trunc);
    TOutputFile ranks(ResolveCaseInsensitive(registry.BasePath() + ".ord"), std::ios::binary | std::ios::trunc);
    completed = SearchTextFile(registry, box.get(), hits, ranks);
    hits.close();
    ranks.close();
    if (!hits || !ranks) throw std::runtime_error("Cannot write the search hits");
  }
  if (box) box->Finish();
  box.reset();
  if (Search.HitCount > 0 && ShownInRegistryWindow()) SortRegistryHits(registry, hitSubset);
  return completed;
}

bool SearchRegistryText(const std::string& text, int resultFile) {
  if (text.empty()) return true;
  Search.SearchPattern = SearchTextOf(Search.CaseSensitive ? text : UpperCaseForFind(text));
  Search.HitCount = 0;
  bool completed = true;
  try {
    TDatabase& db = TheOpenCollection();
    TRegistry* registry = db.RegistryOfKind(Search.SearchRegistryKind);
    if (!registry) throw std::runtime_error("No such registry");
    const std::string file = SearchResultFile(resultFile);
    if (std::error_code ec; !CreateDirectories(fs::path(file).parent_path().string(), ec) && ec)
      throw fs::filesystem_error("Cannot create the folder", fs::path(file).parent_path(), ec);
    completed = ScanRegistryText(*registry, text);
    if (Search.HitCount > 0) {
      if (!ShownInRegistryWindow()) CollectHitUsers(*registry, Search.SearchSubset + 1, resultFile);
    } else {
      // No hit: no element either (a result of an earlier search must not stand for this one).
      registry->SetCurrentSubset(0);
      TQueue().SaveToFile(file);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error searching registry for text \"" + Search.SearchPattern + "\"", &e);
  }
  return completed;
}

bool SearchAllLists() {
  const std::string tmp = JoinPath(TheOpenCollection().SubsetsFolder(), "tmp");
  // After a refused write the last search's lists stay as they are: the search is refused (its caller tells).
  if (WriteGateRefuses(ResolveCaseInsensitive(tmp)))
    throw fs::filesystem_error("Cannot prepare the search", tmp, std::error_code(errno, std::generic_category()));
  std::error_code ec;
  RemovePathTree(ResolveCaseInsensitive(tmp), ec);
  CreateDirectories(tmp, ec);
  if (!Search.MustFind.empty()) return SearchRegistryText(Search.MustFind.front(), 0);
  const std::size_t count = std::min<std::size_t>(Search.MayFind.size(), 255);
  bool completed = true;
  std::size_t searched = 0;
  for (std::size_t i = 0; i < count; ++i) {
    completed = SearchRegistryText(Search.MayFind[i], int(i));
    searched = i + 1;
    if (!completed) break;
  }
  if (count != 1) {
    // "\searched.sub" holds the union, in order of first appearance.
    for (std::size_t n = 1; n < searched; ++n)
      AddSubsetFiles(SearchResultFile(0), SearchResultFile(int(n)), SearchResultFile(0));
  }
  return completed;
}

bool TextMeetsLists(std::string text) {
  // Text and phrases fold alike; a case-sensitive search compares the must-find phrases as they are,
  // while a must-not-find phrase excludes the element in any letter case.
  const auto fold = [](const std::string& s) { return Search.CaseSensitive ? s : UpperCaseForFind(s); };
  for (const std::string& must : Search.MustFind)
    if (fold(text).find(fold(must)) == std::string::npos) return false;
  const std::string upper = UpperCaseForFind(text);
  for (const std::string& mustNot : Search.MustNotFind)
    if (upper.find(UpperCaseForFind(mustNot)) != std::string::npos) return false;
  return true;
}

bool ElementMeetsLists(std::int32_t element) {
  TDatabase& db = TheOpenCollection();
  TComponentData set(&db);
  std::string all;
  // An element without components still has its title.
  if (set.Load(element))
    for (int n = 1; n <= set.ComponentNo; ++n) {
      if (!IsTextType(set.GetComponentType(n))) continue;
      std::string text;
      set.GetComponentText(n, text);
      all += " " + text;
    }
  std::string title;
  db.GetDisplayTitle(element, title);
  all += " " + title;
  return TextMeetsLists(all);
}

void SiftSearchResults() {
  const bool lists = !Search.MustFind.empty() || !Search.MustNotFind.empty();
  const bool needed = !Search.MayFind.empty() || !Search.MustNotFind.empty() || Search.MustFind.size() != 1;
  if (!lists || !needed) return;
  TQueue found, kept;
  const std::string file = SearchResultFile(0);
  found.LoadFromFile(file);
  std::unique_ptr<TProgressBox> box;
  if (found.Count() > 50) {
    box = std::make_unique<TProgressBox>();
    box->Start("Sifting the results", found.Count());
  }
  for (std::int32_t i = 1; i <= found.Count(); ++i) {
    const std::int32_t e = found.Get(i);
    if (box && i % 25 == 0) {
      box->ShowDone(i);
      box->ShowMessage("Sift: " + ElementCaption(e));
      box->ShowCount("Found:", kept.Count());
      if (box->Break()) break;
    }
    if (ElementMeetsLists(e)) kept.Add(e, false);
  }
  if (box) box->Finish();
  kept.SaveToFile(file);
}

namespace {
ITextSearchNeighbours standInSearchNeighbours;
ITextSearchNeighbours* installedSearchNeighbours = nullptr;

// The toolbars out of the way and the deactivation lock held for the scan, given back however it ends.
class TSearchSurroundings {
 public:
  TSearchSurroundings() {
    TextSearchNeighbours().HideUndockedToolbars();
    locked_ = TextSearchNeighbours().LockDeactivation();
  }
  ~TSearchSurroundings() {
    TextSearchNeighbours().UnlockDeactivation(locked_);
    TextSearchNeighbours().ShowToolbars();
  }
  TSearchSurroundings(const TSearchSurroundings&) = delete;
  TSearchSurroundings& operator=(const TSearchSurroundings&) = delete;

 private:
  bool locked_ = false;
};
}  // namespace

ITextSearchNeighbours& TextSearchNeighbours() {
  return installedSearchNeighbours ? *installedSearchNeighbours : standInSearchNeighbours;
}
void SetTextSearchNeighbours(ITextSearchNeighbours* neighbours) { installedSearchNeighbours = neighbours; }

bool SearchTexts() {
  try {
    const TSearchSurroundings surroundings;
    if (Search.ListSearch) {
      const bool completed = SearchAllLists();
      SiftSearchResults();
      return completed;
    }
    return SearchRegistryText(Search.SearchText, 0);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error searching for strings", &e);
    return false;
  }
}

void RestrictSearchResults(const std::string& subsetFile) {
  const std::string result = SearchResultFile(0);
  IntersectSubsetFiles(subsetFile, result, result);
}

bool ReportNoHits() {
  std::error_code ec;
  const std::string file = ResolveCaseInsensitive(SearchResultFile(0));
  // The element searches judge by the elements found (the union of a list search); a search shown in
  // the registry window by its hits.
  const bool elements = Search.SearchKind != 0 && Search.SearchKind != 2;
  const bool none =
      Search.HitCount == 0 || (elements && (!fs::exists(file, ec) || fs::file_size(file, ec) < 4));
  if (!none) return false;
  if (Search.ListSearch)
    ShowInformation("No elements containing text \"" + Search.SearchPattern + "\" found");
  else
    ShowInformation("\"" + Search.SearchText + "\" not found");
  return true;
}

// ---- search definitions ----

void LoadSearchDefinition(const std::string& name) {
  const TIniFile ini(SearchIni());
  Search.SearchText = SearchTextOf(ini.ReadString(name, "Search string", ""));
  for (const std::string& s : ReadList(ini, name, "Must find")) AddSearchPhrase(Search.MustFind, s);
  for (const std::string& s : ReadList(ini, name, "May find")) AddSearchPhrase(Search.MayFind, s);
  for (const std::string& s : ReadList(ini, name, "Must not find")) AddSearchPhrase(Search.MustNotFind, s);
  Search.CaseSensitive = ini.ReadBool(name, "Case sensitive", false);
  Search.MatchWords = ini.ReadBool(name, "Match words", false);
}

std::vector<std::string> ReadSearchDefinitionNames() {
  std::vector<std::string> names;
  try {
    const TIniFile ini(SearchIni());
    for (int i = 1;; ++i) {
      const std::string v = ini.ReadString("Search definitions", "Def " + std::to_string(i), "");
      if (v.empty()) break;
      AddSearchPhrase(names, v);
    }
  } catch (const std::exception&) {
  }
  std::sort(names.begin(), names.end());
  return names;
}

void SaveSearchDefinition(const std::string& name) {
  try {
    std::vector<std::string> names = ReadSearchDefinitionNames();
    AddSearchPhrase(names, name);
    std::sort(names.begin(), names.end());
    TIniFile ini(SearchIni());
    ini.BeginUpdate();
    ini.EraseSection("Search definitions");
    for (std::size_t i = 0; i < names.size(); ++i) ini.WriteString("Search definitions", "Def " + std::to_string(i + 1), names[i]);
    ini.EraseSection(name);
    ini.WriteString(name, "Search string", Search.SearchText);
    WriteList(ini, name, "Must find", Search.MustFind);
    WriteList(ini, name, "May find", Search.MayFind);
    WriteList(ini, name, "Must not find", Search.MustNotFind);
    ini.WriteBool(name, "Case sensitive", Search.CaseSensitive);
    ini.WriteBool(name, "Match words", Search.MatchWords);
    ini.EndUpdate();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot save the search definition \"" + name + "\"", &e);
  }
}

void DeleteSearchDefinition(const std::string& name) {
  std::vector<std::string> names = ReadSearchDefinitionNames();
  if (std::find(names.begin(), names.end(), name) == names.end()) return;
  if (AskYesNoCancel("Delete \"" + name + "\"?") != 6) return;
  std::erase(names, name);
  TIniFile ini(SearchIni());
  ini.BeginUpdate();
  ini.EraseSection("Search definitions");
  for (std::size_t i = 0; i < names.size(); ++i) ini.WriteString("Search definitions", "Def " + std::to_string(i + 1), names[i]);
  ini.EraseSection(name);
  ini.EndUpdate();
}
