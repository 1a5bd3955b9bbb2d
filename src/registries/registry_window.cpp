// Window-free rules of the registry window (see registry_window.h).
#include "registries/registry_window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "collection/learning_queues.h"
#include "components/naming.h"
#include "foundation/file_copy.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/progress_box.h"
#include "foundation/subset_files.h"
#include "foundation/text_blocks.h"
#include "platform/paths.h"
#include "platform/records.h"
#include "registries/files_scope.h"
#include "registries/registry.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

// Halves the range until it is at most 30000 and doubles ScrollScale each time. A registry of
// 100000 goes to 50000 and then 25000, with the scale doubled twice. An empty registry still gets
// a Maximum of 1.
TRegistryScrollRange RegistryScrollRange(std::int32_t registrySize) {
  TRegistryScrollRange r;
  std::int32_t n = std::max(registrySize, 1);
  while (n > 30000) {
    r.ScrollScale *= 2;
    n /= 2;
  }
  r.Maximum = n;
  return r;
}

// Works out where a key leads without limiting the result: top and index may fall below 1 or
// beyond the registry, and the caller has to bring them into range, as ClampPageTop does for top.
void ListKeyTarget(TListKey key, std::int32_t topIndex, std::int32_t currentIndex, std::int32_t pageRows,
                   std::int32_t registrySize, std::int32_t& top, std::int32_t& index) {
  switch (key) {
    case TListKey::PageUp:
      // A page moves by one row less than it shows, so one row stays in view. With 20 rows and top
      // 21, PageUp gives 2 and PageDown gives 40.
      top = topIndex - pageRows + 1;
      index = currentIndex - pageRows + 1;
      break;
    case TListKey::PageDown:
      top = topIndex + pageRows - 1;
      index = currentIndex + pageRows - 1;
      break;
    case TListKey::End:
      // The last member ends up two rows above the bottom of the page: 100 members and 20 rows
      // give top 83, so 83 to 100 fill 18 rows. A short registry gives a negative top, for example
      // 5 - 20 + 3 = -12.
      top = registrySize - pageRows + 3;
      index = registrySize;
      break;
    case TListKey::Home:
      top = 1;
      index = 1;
      break;
  }
}

std::int32_t ClampPageTop(std::int32_t top, std::int32_t registrySize) {
  // The upper limit is applied before the lower one, so an empty registry gives 1 and not 0.
  top = std::min(top, registrySize);
  return top < 1 ? 1 : top;
}

// Keeps the newest name in front. A name already present stays where it is and is not moved
// forward.
void AddToNameHistory(std::vector<std::string>& history, std::string text) {
  // The text is made a single line before the comparison, because the history holds names in that
  // form.
  ToSingleLine(text);
  if (text.empty() || std::find(history.begin(), history.end(), text) != history.end()) return;
  // The oldest name leaves before the new one enters, so the history does not grow past its limit.
  if (history.size() >= NameHistoryLimit) history.pop_back();
  history.insert(history.begin(), std::move(text));
}

// Grows with the length of the text to the power of 2.5, from 1 for an empty text up to 400. Four
// characters give 32 + 1 = 33, and the cap is reached from 11 characters on.
double RegistrySearchDivisor(std::size_t textLength) {
  const double x = textLength == 0 ? 0.0 : std::pow(static_cast<double>(textLength), 2.5);
  return std::min(x + 1, 400.0);
}

// The longer the text, the smaller the subset for which the registry-wide search is chosen. With
// 3300 members and four characters the limit is 3300 / 33 = 100 members; with an empty text the
// subset must be as large as the registry.
bool UseRegistryWideSearch(std::int32_t subsetSize, std::int32_t registrySize, std::size_t textLength) {
  return subsetSize >= registrySize / RegistrySearchDivisor(textLength);
}

// Dots in the member text become underscores too, so the dot before the file's extension is the
// last one. "Ver. 1:2" with a .txt file gives "Ver_ 1_2.txt".
std::string ExportProposedName(const std::string& memberText, const std::string& file) {
  std::string name = memberText;
  for (char& c : name)
    if (c == '.' || c == ':' || c == '\r' || c == '\n') c = '_';
  std::string ext = ExtractFileExt(file);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  return name + "." + ext;
}

// True when the replacement contains the sought text, as with "cat" and "Cats", so that searching
// again would hit the text just inserted. Case is ignored for ASCII letters. An empty search text
// is ruled out first, since it would be found in any string.
bool IsRecursiveReplacement(const std::string& find, const std::string& replacement) {
  return !find.empty() && UpperCaseAscii(replacement).find(UpperCaseAscii(find)) != std::string::npos;
}

std::string ReplacementReport(std::int32_t replaced, const std::string& find) {
  if (replaced <= 0) return "Text not found\r\n\"" + find + "\"";
  return std::to_string(replaced) + " substitution" + (replaced > 1 ? "s" : "") + " done";
}

// Gives each user count its own band of keys, maxInt / MaxListedUsers wide: one user starts at 0
// and two users start one band higher. Counts above the limit share the largest key.
std::int32_t RegistryPriorityBase(std::int32_t users) {
  constexpr std::int32_t maxInt = std::numeric_limits<std::int32_t>::max();
  if (users > MaxListedUsers) return maxInt;
  return (users - 1) * (maxInt / MaxListedUsers);
}

// The user count picks the band, and file size and mean ordinal place the member within it. The
// larger their product, the lower the key. An ordinal of 500000 and a size of 200000 give 0.5 *
// 0.5 = 0.25, so the key lies three quarters up the band.
std::int32_t RegistryPriorityKey(std::int32_t users, double meanOrdinal, double fileSize) {
  constexpr std::int32_t maxInt = std::numeric_limits<std::int32_t>::max();
  if (users > MaxListedUsers) return maxInt;
  const std::int32_t unit = maxInt / MaxListedUsers;
  const std::int32_t base = RegistryPriorityBase(users);
  // The floor of 0.0001 keeps the product above zero for a very low ordinal, so file size still
  // makes a difference.
  double ordinal = std::clamp(meanOrdinal / 1000000.0, 0.0001, 1.0);
  const double size = std::min(fileSize / 400000.0, 1.0);
  // The offset is at most one band for sizes from 0 up, so even MaxListedUsers users stay within
  // the 32-bit range.
  return base + static_cast<std::int32_t>(std::nearbyint((1 - size * ordinal) * unit));
}

std::string SortTypeName(int type) {
  switch (type) {
    case stPriority: return "member priority";
    case stFileSize: return "member file size";
    default: return "member use frequency";
  }
}

// Builds two parallel files, positions in .SRT and their keys in .TMP, and has the first sorted
// with the second. It returns the number of positions written. The box is optional, and a failed
// write throws to the caller.
std::int32_t WriteRegistrySort(TRegistry& registry, int type, const std::function<std::int32_t(std::int32_t)>& key,
                               TProgressBox* box) {
  const std::string base = registry.BasePath();
  const std::string srt = base + ".SRT", tmp = base + ".TMP";
  std::vector<std::uint8_t> positions, keys;
  TByteWriter positionWriter(positions), keyWriter(keys);
  std::int32_t written = 0;
  {
    TFilesScope files(registry);
    const int every = type == stPriority ? 5 : 30;
    for (std::int32_t p = 1; p <= registry.HighestPosition; ++p) {
      if (box && p % every == 0) {
        box->SetProgress(p);
        // After a break the sort covers only the positions reached so far.
        if (box->Break()) break;
      }
      if (registry.IsDeletedMember(p)) continue;
      // Position and key must be written in pairs: entry n of one file belongs to entry n of the
      // other.
      positionWriter.I32(p);
      keyWriter.I32(key(p));
      ++written;
    }
  }
  for (const auto& [name, bytes] : {std::pair{srt, &positions}, std::pair{tmp, &keys}}) {
    TOutputFile out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    if (!out) throw std::runtime_error("Cannot write " + name);
  }
  if (box) box->LogMessage("Sorting", false);
  SortSubsetFile(srt, tmp);
  std::error_code ec;
  // The keys are needed only for the sort, so their file goes once it is done.
  RemovePath(tmp, ec);
  return written;
}

// Formats the record that CollectStatistics fills; the index blocks must match its layout. Pass
// complete as false for a collection that was broken off, and the report says so at the top.
std::string RegistrySizeReport(std::uint8_t kind, const std::vector<std::int64_t>& s, bool complete) {
  // Reading past the end gives 0, so a shorter record still yields a report.
  const auto at = [&](std::size_t i) { return i < s.size() ? s[i] : 0; };
  const auto size = [](std::int64_t v) { return SizeToText(static_cast<double>(v)); };
  const auto avg = [&](std::int64_t total, std::int64_t n) {
    // A count of 0 gives an average of 0 instead of a division by zero.
    return size(n > 0 ? static_cast<std::int64_t>(std::nearbyint(double(total) / double(n))) : 0);
  };
  std::string r;
  if (!complete) r += "INCOMPLETE STATISTICS\r\n\r\n";
  std::int64_t P = 0, S = 0, L = 0, PS = 0, SS = 0, LS = 0, texts = 0;
  for (std::size_t f = 0; f <= 9; ++f) {
    const std::int64_t n = at(f), len = at(11 + f);
    // A format without members or without any text gets no section and adds nothing to the sums
    // below.
    if (n == 0 || len == 0) continue;
    std::string name = MemberFormatName(kind, static_cast<std::uint8_t>(f));
    if (name == "-" || name == "none") name = std::to_string(f);
    const std::int64_t p = at(21 + f), sc = at(32 + f), l = at(43 + f);
    const std::int64_t ps = at(55 + f), ss = at(67 + f), ls = at(79 + f);
    const std::string nl = "\r\n   ";
    r += "FORMAT " + name + ":" + nl;
    r += "Member count=" + std::to_string(n) + nl;
    r += "Total texts size=" + size(len) + " (avg. " + avg(len, n) + ")" + nl;
    r += "Primary storage files count=" + std::to_string(p) + nl;
    if (p > 0) r += "Primary storage files size=" + size(ps) + " (avg. " + avg(ps, n) + ")" + nl;
    r += "Secondary storage files count=" + std::to_string(sc) + nl;
    if (sc > 0) r += "Secondary storage files size=" + size(ss) + " (avg. " + avg(ss, sc) + ")" + nl;
    r += "Linked files count=" + std::to_string(l) + nl;
    if (l > 0) r += "Linked files size=" + size(ls) + " (avg. " + avg(ls, l) + ")" + nl;
    if (p + sc + l > 0) {
      r += "Total files count=" + std::to_string(p + sc + l) + nl;
      r += "Total files size=" + size(ps + ss + ls) + " (avg. " + avg(ps + ss + ls, n) + ")" + nl;
    }
    r += "\r\n";
    P += p, S += sc, L += l, PS += ps, SS += ss, LS += ls, texts += len;
  }
  const std::string nl = "\r\n   ";
  r += "\r\nTOTALS:" + nl;
  r += "Primary file count: " + std::to_string(P) + nl;
  if (P > 1) r += "Primary file size: " + size(PS) + nl;
  r += "Secondary file count: " + std::to_string(S) + nl;
  if (S > 0) r += "Secondary file size: " + size(SS) + nl;
  r += "Linked file count: " + std::to_string(L) + nl;
  if (L > 0) r += "Linked file size: " + size(LS) + nl;
  if (kind == 1) {
    // The HTML folders are already part of the file sizes, so they are shown here but not added to
    // the totals again.
    const std::int64_t html = at(90) + at(91);
    r += "HTML objects size=" + size(html) + "\r\n";
    if (html != 0) {
      r += "Primary HTML objects size=" + size(at(90)) + "\r\n";
      r += "Secondary HTML objects size=" + size(at(91)) + "\r\n";
    }
  }
  // These are the record's own totals for the three filespaces, not the sums gathered in the loop.
  const std::int64_t files = at(54) + at(66) + at(78);
  r += "\r\n";
  r += "TOTAL TEXTS SIZE: " + size(texts) + "\r\n";
  r += "TOTAL FILES: " + std::to_string(P + S + L) + "\r\n";
  r += "TOTAL FILES SIZE: " + size(files) + "\r\n";
  r += "TOTAL SIZE: " + size(files + texts);
  return r;
}

namespace {
// One stored byte as its own 8-bit character, so a byte of a multi-byte sequence shows as a
// readable character instead of breaking the message's text.
std::string ByteAsCharacter(unsigned char c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  // Values from 128 up become a two-byte UTF-8 sequence: 0xE9 gives 0xC3 0xA9.
  return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
}
}  // namespace

// Lists every stored byte with its value, so "A b" gives "A=65 Space=32 b=98". The two names are
// shortened for display, but the codes cover the whole stored name.
std::string MemberCodesText(const std::string& stored, const std::string& decoded) {
  std::string codes;
  // Reading the bytes as unsigned makes those above 127 print as 128 to 255 and keeps them out of
  // the branch for values below 32.
  for (unsigned char c : stored) {
    if (c == 32)
      codes += "Space";
    else if (c < 32)
      codes += "Special";
    else
      codes += ByteAsCharacter(c);
    codes += "=" + std::to_string(c) + " ";
  }
  while (!codes.empty() && codes.back() == ' ') codes.pop_back();
  std::string shortStored, shortDecoded, storedBytes;
  ShortenString(stored, 180, shortStored);
  ShortenString(decoded, 180, shortDecoded);
  for (unsigned char c : shortStored) storedBytes += ByteAsCharacter(c);
  return "Name: \"" + shortDecoded + "\"\r\nUTF-8 Name: \"" + storedBytes + "\"\r\n\r\nUTF-8 Codes:\r\n" + codes;
}

std::string DescribeObjectFile(int status, const std::string& path, std::int64_t size) {
  switch (status) {
    case sfFound: return "Object file: \r\n" + path + "\r\nSize: " + std::to_string(size) + " bytes";
    case sfDeleted: return "File deleted: \r\n" + path;
    case sfMissing: return "File not found: \r\n" + path;
    case sfNoFileExpected: return "File undefined: \r\n" + path;
    default: return "Object not associated";
  }
}

// Offers every member without users for deletion and leaves the deletion itself to deleteAt. The
// result counts the members deleted, also after a break or a cancel.
std::int32_t DeleteUnusedMembers(TRegistry& registry, const std::function<void(std::int32_t)>& deleteAt) {
  TProgressBox box;
  std::int32_t deleted = 0;
  box.StartReport("Deleting unused members from " + registry.Name + " registry", registry.HighestPosition);
  int answer = mrNo;
  for (std::int32_t p = 1; p <= registry.HighestPosition; ++p) {
    if (p % 100 == 0) {
      box.SetProgress(p);
      if (box.Break()) break;
    }
    if (registry.GetUserCount(p) > 0 || registry.IsDeletedMember(p)) continue;
    // The caption is fetched before the deletion because the log line below still needs it.
    const std::string caption = registry.GetMemberCaption(p);
    // Once the answer is "all" it is kept, and the remaining members are deleted without asking.
    if (answer != mrAll) answer = AskYesNoCancelAll("Delete?\r\n" + caption);
    if (answer == mrCancel) break;
    if (answer != mrYes && answer != mrAll) continue;
    deleteAt(p);
    ++deleted;
    box.LogMessage("Deleting: " + caption, false);
    box.ShowCount("Deleted", deleted);
  }
  box.LogMessage("\r\nMEMBERS DELETED: " + std::to_string(deleted), false);
  box.Finish();
  return deleted;
}

std::string RegistryKindCaption(std::uint8_t kind) {
  switch (kind) {
    case rkText: return "Text Registry";
    case rkFont: return "Font Registry";
    case rkLexicon: {
      // The lexicon is the word search: it bears the interface's search label.
      std::string caption = LearningNeighbours().InterfaceText(10);
      // The label may carry an ampersand that marks a shortcut key, which has no place in a
      // caption.
      std::erase(caption, '&');
      return caption;
    }
    case rkImage: return "Image registry";
    case rkSound: return "Sound registry";
    case rkVideo: return "Video registry";
    case rkScript: return "Script registry";
    case rkStyle: return "Stylesheet registry";
    case rkBinary: return "Binary registry";
    case rkTemplate: return "Template registry";
    case rkTranslation: return "Translation registry";
    case rkFirstTwin:
    case rkSecondTwin: return "Phonetic Transcription";
    case rkComment: return "Comments registry";
    case rkOLE: return "OLE Registry";
    case rkCategory: return "Category registry";
    case rkTasklist: return "Tasklist registry";
    case rkReference: return "Reference Registry";
    default: return "Registry";
  }
}

// Each window already placed shifts the next by 30 across and 60 down: with two placed, a start of
// (100, 50) gives (160, 170).
void RegistryCascadePlace(std::int32_t x, std::int32_t y, int placed, std::int32_t& left, std::int32_t& top) {
  left = x + 30 * placed;
  top = y + 60 * placed;
}
