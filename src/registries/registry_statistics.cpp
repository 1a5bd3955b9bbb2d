// Statistics of a registry's texts and files, selections that build member subsets, the elements
// that use a subset's members, and the text export.
//
// Statistics record (f = member format 0..9; the program registry counts its safe format 44 as 1):
//   0+f members, 10 texts size, 11+f texts size of f, 21+f / 32+f files in the primary / secondary
//   filespace, 43+f linked outside files, 54 (55+f) primary, 66 (67+f) secondary and 78 (79+f) linked
//   sizes, 90 / 91 object folders of primary / secondary HTML members.
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "foundation/messages.h"
#include "foundation/file_copy.h"
#include "foundation/numbers.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/record_file.h"
#include "foundation/text_files.h"
#include "foundation/text_utf8.h"
#include "platform/paths.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/registry.h"
#include "registries/registry_text_entries.h"
#include "registries/translation_export.h"

namespace fs = std::filesystem;

namespace {
// A size that cannot be read, as for a missing file, counts as 0, so the sums carry on without an
// error.
std::int64_t FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

// Walks the whole tree below the path and adds up its regular files. A path that is not a
// directory gives 0, so callers need not check that an object folder exists.
std::int64_t FolderSize(const std::string& path) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return 0;
  std::int64_t total = 0;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec)) total += static_cast<std::int64_t>(it->file_size(ec));
  return total;
}

// The test ignores case and looks at the whole name, not only at its last extension.
bool IsLink(const std::string& name) { return UpperCaseAscii(name).find(".LNK") != std::string::npos; }

// For example, "page.htm" gives "page_files", beside the HTML file.
std::string ObjectFolder(const std::string& file) { return ChangeFileExt(file, "") + "_files"; }

std::string PadRight(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Writes a selection's result as the index file of the subset: an empty result leaves no file.
void WriteSubsetIndex(TRegistry& r, int subset, const std::vector<std::int32_t>& positions) {
  // The subset is released before its index file is removed and rewritten.
  r.ReleaseSubset(subset);
  const std::string file = r.IndexFileName(subset);
  std::error_code ec;
  // The removal comes before the test for an empty result, so the index of an earlier selection
  // cannot outlive a new selection that found nothing.
  RemovePath(file, ec);
  if (positions.empty()) return;
  TMemberIndex index;
  index.Assign(positions);
  index.SaveToFile(file);
}

// How a selection's box shows what it found so far.
enum class TFoundLine { AtStep, PerHit, None };

// The common frame of the selections: the current subset walked by index, a rule per member.
void RunSelection(TRegistry& r, int subset, const std::string& title, int step, TFoundLine line,
                  const std::string& error, const std::function<bool(std::int32_t)>& rule) {
  TProgressBox box;
  try {
    TFilesScope files(r);
    const std::int32_t total = r.SubsetCount(r.CurrentSubset);
    box.Start(title, total);
    std::vector<std::int32_t> found;
    // Subset indexes count from 1. An index that yields position 0 is passed over without asking
    // the rule.
    for (std::int32_t i = 1; i <= total; ++i) {
      if (i % step == 0) {
        box.SetProgress(i);
        if (line == TFoundLine::AtStep) box.ShowCount("Found:", static_cast<std::int64_t>(found.size()));
        // Breaking off ends only the walk: the members found so far still become the subset.
        if (box.Break()) break;
      }
      const std::int32_t p = r.GetSubsetPosition(i);
      if (p != 0 && rule(p)) {
        found.push_back(p);
        if (line == TFoundLine::PerHit) box.ShowCount("Found:", static_cast<std::int64_t>(found.size()));
      }
    }
    // The target subset is touched only after the walk, so an exception from a rule leaves its
    // earlier index file as it was, and the walk may run over the same subset that it replaces.
    WriteSubsetIndex(r, subset, found);
  } catch (const std::exception&) {
    box.Finish();
    ShowError(error);
    return;
  }
  box.Finish();
}
}  // namespace

// Visits positions from 1 up to HighestPosition, whatever the current subset is. It returns false
// when the user breaks off, and s then holds the sums up to that point.
bool TRegistry::CollectStatistics(TStatistics& s) {
  s.fill(0);
  if (Kind == rkText) s[22] = 1;  // the RTF store
  TProgressBox box;
  TFilesScope files(*this);
  box.Start("Collecting " + Name + " registry statistics", HighestPosition);
  // Adds one file to its format's count, its format's size and the filespace's total. A primary
  // file of 1000 bytes with f = 2 raises s[23] by 1 and both s[57] and s[54] by 1000.
  const auto addFile = [&](std::size_t countAt, std::size_t sizeAt, std::size_t totalAt, int f, std::int64_t size) {
    s[countAt + static_cast<std::size_t>(f)] += 1;
    s[sizeAt + static_cast<std::size_t>(f)] += size;
    s[totalAt] += size;
  };
  // A folder adds bytes but no file count: its size goes into the format's size and the
  // filespace's total, and once more into the separate HTML figure.
  const auto addFolder = [&](std::size_t sizeAt, std::size_t totalAt, std::size_t htmlAt, int f, std::int64_t size) {
    s[sizeAt + static_cast<std::size_t>(f)] += size;
    s[totalAt] += size;
    s[htmlAt] += size;
  };
  for (std::int32_t p = 1; p <= HighestPosition; ++p) {
    if (p % 50 == 0) {
      box.SetProgress(p);
      box.ShowMessage("Files size=" + PadRight(SizeToText(static_cast<double>(s[54] + s[66] + s[78])), 12) +
                      "    Texts size=" + PadRight(SizeToText(static_cast<double>(s[10])), 12));
      // Linked files are not slots, so only the primary and secondary counts are added up here.
      std::int64_t slots = 0;
      for (std::size_t f = 0; f <= 9; ++f) slots += s[21 + f] + s[32 + f];
      box.ShowCount("Slots:", slots);
      if (box.Break()) {
        box.Finish();
        return false;
      }
    }
    TRegistryMember m;
    ReadMember(p, m);
    // A member without a text offset enters none of the figures, not even the member count.
    if (m.TextOffset == 0) continue;
    int f = Kind == rkBinary ? (m.Format == 44 ? 1 : 0) : m.Format;
    // The record has ten format columns.
    if (f > 9) continue;
    // The limit on f matters for every block of the record: a format 10 would land on s[10], the
    // size of all texts.
    s[static_cast<std::size_t>(f)] += 1;
    std::string text;
    // Each lookup gets the copy q, set back to p beforehand, so no call can move the loop's own
    // position.
    std::int32_t q = p;
    GetMemberText(q, text);
    s[10] += static_cast<std::int64_t>(text.size());
    s[11 + static_cast<std::size_t>(f)] += static_cast<std::int64_t>(text.size());
    // RTF texts share the one store counted at the start, so each member adds its SlotData to the
    // primary sizes without raising the file count.
    if (Kind == rkText && f == tfRTF) {
      s[55 + static_cast<std::size_t>(f)] += m.SlotData;
      s[54] += m.SlotData;
    }
    if (m.FilespaceSlot == 0 || SlotFileExtension(Kind, m.Format).empty()) continue;
    // Mode 0 asks for the file in the primary filespace and mode 3 for the one in the secondary.
    for (int mode : {0, 3}) {
      const bool primary = mode == 0;
      std::string name, primaryName;
      int status = 0;
      q = p;
      GetSlotFile(q, mode, name, false, status);
      if (status != sfFound) continue;
      // When the secondary lookup gives the same name as the primary one, the file has been
      // counted in the first round and must not be counted again.
      if (!primary) {
        q = p;
        GetSlotFile(q, 0, primaryName, false, status);
        if (SameText(primaryName, name)) continue;
      }
      addFile(primary ? 21 : 32, primary ? 55 : 67, primary ? 54 : 66, f, FileSize(name));
      std::string linked;
      // The link file itself has just been counted with its own size. Its target is counted
      // separately as a linked file, under 43, 79 and 78.
      if (IsLink(name)) {
        q = p;
        GetMemberFile(q, mode, linked, false, status);
        // The target counts when the lookup reports it found or when the name it gave exists on
        // disk. Otherwise the name is cleared, so that no object folder is looked up for it below.
        if (status == sfFound || (!linked.empty() && fs::exists(linked))) addFile(43, 79, 78, f, FileSize(linked));
        else linked.clear();
      }
      if (Kind == rkText && f == tfHTML) {
        addFolder(primary ? 55 : 67, primary ? 54 : 66, primary ? 90 : 91, f, FolderSize(ObjectFolder(name)));
        // The folder of a linked page goes into the linked sizes, but its HTML figure follows the
        // filespace that holds the link.
        if (!linked.empty()) addFolder(79, 78, primary ? 90 : 91, f, FolderSize(ObjectFolder(linked)));
      }
    }
  }
  box.Finish();
  return true;
}

// Runs the full collection for one figure, so it takes as long as the statistics do. A result of
// -1 means the user broke off.
std::int64_t TRegistry::SecondaryFilesSize() {
  TStatistics s;
  return CollectStatistics(s) ? s[66] : -1;
}

void TRegistry::SelectFormatMembers(int subset, std::uint8_t format) {
  RunSelection(*this, subset, "Selecting format members", 500, TFoundLine::AtStep,
               "Error searching for format members",
               [&](std::int32_t p) { return GetMemberFormat(p) == format; });
}

void TRegistry::SelectUntranslated(int subset) {
  RunSelection(*this, subset, "Selecting untranslated members", 3, TFoundLine::AtStep,
               "Error selecting untranslated members",
               [](std::int32_t p) { return !IsTextTranslated(p); });
  const std::string file = IndexFileName(subset);
  std::error_code ec;
  // An empty selection leaves no index file, hence the test before the copy.
  if (fs::exists(file, ec)) CopyFileOver(file, ChangeFileExt(file, ".UNT"), ec);
}

// Measures a member by its file, and by its text when there is no file or the file's size is 0.
// Both bounds are inclusive: with 100 and 200, a member without a file whose text has length 150
// is selected.
void TRegistry::SelectBySize(std::int64_t minimum, std::int64_t maximum, int subset) {
  RunSelection(*this, subset, "Selecting member of the selected size", 50, TFoundLine::PerHit,
               "Cannot proceed with selecting members by size", [&](std::int32_t p) {
                 std::string name;
                 int status = 0;
                 std::int32_t q = p;
                 GetMemberFile(q, 2, name, false, status);
                 std::int64_t size = status == sfFound ? FileSize(name) : 0;
                 if (size == 0) {
                   std::string text;
                   q = p;
                   GetMemberText(q, text);
                   size = static_cast<std::int64_t>(text_utf8::Length(text));
                 }
                 return minimum <= size && size <= maximum;
               });
}

// Turns the element file into a table of flags, so that each user of a member is checked in one
// step. Elements 3 and 7 give a table of 8 entries with flags 3 and 7 set.
void TRegistry::SelectMembersUsedBySubset(const std::string& elementSubsetFile, int subset) {
  TQueue elements(elementSubsetFile, false);
  std::vector<bool> inSubset;
  for (std::int32_t i = 1; i <= elements.Count(); ++i) {
    const std::int32_t e = elements.Get(i);
    if (e <= 0) continue;
    if (static_cast<std::size_t>(e) >= inSubset.size()) inSubset.resize(static_cast<std::size_t>(e) + 1, false);
    inSubset[static_cast<std::size_t>(e)] = true;
  }
  RunSelection(*this, subset, "Selecting member users matching the subset", 50, TFoundLine::None,
               "Cannot match subset to registry",
               [&](std::int32_t p) {
                 TQueue users;
                 GetUsers(p, users, false);
                 for (std::int32_t i = 1; i <= users.Count(); ++i) {
                   const std::int32_t u = users.Get(i);
                   // A user above the largest element of the subset lies beyond the table's end,
                   // so the bound is tested before the flag is read.
                   if (u > 0 && static_cast<std::size_t>(u) < inSubset.size() && inSubset[static_cast<std::size_t>(u)])
                     return true;
                 }
                 return false;
               });
}

// Writes the elements that use the current subset's members, each once and in the order first met.
// Members with too many users go to a new registry subset instead. Without a number for that
// subset nothing is done, and the element file is not written.
void TRegistry::CollectUserElements(const std::string& elementSubsetFile, const std::string& label) {
  int k = 0;
  if (!NextSubsetNumber(k)) return;
  ReleaseSubset(k);
  TProgressBox box;
  TQueue out, full;
  std::vector<bool> marked;
  const std::int32_t total = SubsetCount(CurrentSubset);
  if (total > 300) box.Start("Collecting elements using members (" + label + ")", total);
  {
    TFilesScope files(*this);
    // The user lists of every member are one pass over the registry: their records come from the files'
    // mappings instead of a read each.
    const TBulkReadScope pass;
    for (std::int32_t i = 1; i <= total; ++i) {
      if (total > 300 && i % 100 == 0) {
        box.SetProgress(i);
        // The elements gathered before a break are still saved below.
        if (box.Break()) break;
      }
      const std::int32_t p = GetSubsetPosition(i);
      TQueue users;
      // Beyond the listing limit the users cannot all be told: the member is listed instead.
      if (GetUserCount(p) >= MaxListedUsers) {
        full.Add(p, true);
        continue;
      }
      GetUsers(p, users, false);
      for (std::int32_t u = 1; u <= users.Count(); ++u) {
        const std::int32_t e = users.Get(u);
        if (e <= 0) continue;
        if (static_cast<std::size_t>(e) >= marked.size()) marked.resize(static_cast<std::size_t>(e) + 1, false);
        // Elements often use several members of the subset; the flag keeps the second and later
        // meetings out of the output.
        if (marked[static_cast<std::size_t>(e)]) continue;
        marked[static_cast<std::size_t>(e)] = true;
        out.Add(e, true);
      }
    }
  }
  if (total > 300) box.Finish();
  out.SaveToFile(elementSubsetFile);
  std::vector<std::int32_t> fullPositions;
  for (std::int32_t i = 1; i <= full.Count(); ++i) fullPositions.push_back(full.Get(i));
  if (!fullPositions.empty()) {
    ShowInformation("Some of members have more than " + std::to_string(MaxListedUsers) + " users" + "\r\n" +
                    "These members are listed in the new registry subset");
    // Subset k gets an index file only when some member reached the limit.
    WriteSubsetIndex(*this, k, fullPositions);
  }
}

// Writes one entry and raises the caller's counter first, so numbering starts at 1 when the
// counter starts at 0. The member at position 12 then opens with "***** #1 Text (Pos=12)".
void TRegistry::ExportMemberText(std::string& out, std::int32_t position, std::int32_t& counter) {
  std::string text;
  std::int32_t p = position;
  GetMemberText(p, text);
  ++counter;
  out += "***** #" + std::to_string(counter) + " Text (Pos=" + std::to_string(position) + ")\r\n";
  AppendEntryText(out, text);
  // The line of 21 asterisks is above the ten that IsEntryEndLine asks for, so the import reads it
  // as the entry's end.
  out += std::string(21, '*') + "\r\n\r\n";
}

bool TRegistry::ExportTexts(const std::string& file, bool dump, std::uint8_t mode) {
  TProgressBox box;
  try {
    TFilesScope files(*this);
    const std::int32_t total = SubsetCount(0);
    box.Start("Writing to: " + file, total);
    // The whole export is built in memory and written in one go after the loop. A break therefore
    // still writes the entries finished so far, and the result is true.
    std::string out;
    std::int32_t n = 0;
    for (std::int32_t i = 1; i <= total; ++i) {
      if (i % 8 == 0) {
        box.SetProgress(i);
        box.ShowCount("Exported", n);
        if (box.Break()) break;
      }
      // The loop is bounded by the count of subset 0 while positions come from the current subset,
      // so it ends at the smaller of the two counts.
      if (i > SubsetCount(CurrentSubset)) break;
      const std::int32_t p = GetSubsetPosition(i);
      TRegistryMember m;
      ReadMember(p, m);
      if (p == 0 || m.TextOffset == 0) continue;
      // Without dump each member gives a plain text entry and mode is not used. With dump the
      // registry's kind chooses the entry writer, and kinds outside the two groups write nothing.
      if (!dump)
        ExportMemberText(out, p, n);
      else if (Kind == rkText || Kind == rkTranslation)
        WriteTranslationEntry(out, p, 0, n, mode);
      else if (Kind == rkLexicon || Kind == rkFirstTwin)
        WriteTranscriptionEntry(out, Kind, p, n, mode);
    }
    // A failed write is thrown so that it ends in the same message and false result as any other
    // error here.
    if (!WriteStringToTextFile(file, out)) throw std::runtime_error("write failed");
  } catch (const std::exception&) {
    box.Finish();
    ShowError("Cannot output " + Name + " registry text file");
    return false;
  }
  box.Finish();
  return true;
}
