#pragma once
// The window-free rules of the registry window: paging numbers, the name history, the search rule,
// the sort cache files, the reports and the batch loops. The window (registries/ui/registry_form.h)
// calls these; tests check them without a display.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TRegistry;
class TProgressBox;

inline constexpr int MaxSubsets = 5;
inline constexpr int NameHistoryLimit = 30;

// The scroll bar covers the whole subset: above 30000 members each unit stands for ScrollScale indexes.
struct TRegistryScrollRange {
  std::int32_t ScrollScale = 1;
  std::int32_t Maximum = 1;
};
TRegistryScrollRange RegistryScrollRange(std::int32_t registrySize);

// Where the list keys move: the page's new top and the new current index (before clamping).
enum class TListKey { PageUp, PageDown, End, Home };
void ListKeyTarget(TListKey key, std::int32_t topIndex, std::int32_t currentIndex, std::int32_t pageRows,
                   std::int32_t registrySize, std::int32_t& top, std::int32_t& index);
// The top that ShowPage draws from: within 1..size.
std::int32_t ClampPageTop(std::int32_t top, std::int32_t registrySize);

// The name history of the name box: newest first, no text twice, at most 30 texts.
void AddToNameHistory(std::vector<std::string>& history, std::string text);

// Find into a subset: the divisor by the search text's length, and whether the registry-wide text search
// serves it (a large subset, or a long text) rather than the member-by-member scan.
double RegistrySearchDivisor(std::size_t textLength);
bool UseRegistryWideSearch(std::int32_t subsetSize, std::int32_t registrySize, std::size_t textLength);

// The file name proposed when a member's file is exported: ".", ":" and line breaks become "_".
std::string ExportProposedName(const std::string& memberText, const std::string& file);

// Replace All would never end when the find text occurs in its own replacement (case folded).
bool IsRecursiveReplacement(const std::string& find, const std::string& replacement);
// "1 substitution done", "2 substitutions done", or the not-found text.
std::string ReplacementReport(std::int32_t replaced, const std::string& find);

// The priority sort's key: more users first; among equal counts smaller files and younger users.
// The key's part given by the user count alone (MaxInt beyond the listed users).
std::int32_t RegistryPriorityBase(std::int32_t users);
std::int32_t RegistryPriorityKey(std::int32_t users, double meanOrdinal, double fileSize);

// Sort types of the registry window.
enum : int { stUseFrequency = 0, stPriority = 1, stFileSize = 2 };
std::string SortTypeName(int type);
// Writes base + ".SRT" (live positions) and base + ".TMP" (their keys), sorts the .SRT file by
// descending key and deletes the .TMP file. The box (may be null) shows progress; a cancel sorts what
// was written. Returns the number of positions written.
std::int32_t WriteRegistrySort(TRegistry& registry, int type, const std::function<std::int32_t(std::int32_t)>& key,
                               TProgressBox* box);

// The size report of CollectStatistics' record; name of each format by kind.
std::string RegistrySizeReport(std::uint8_t kind, const std::vector<std::int64_t>& statistics, bool complete);

// The UTF-8 codes message of a member: stored bytes and their decoded text.
std::string MemberCodesText(const std::string& stored, const std::string& decoded);

// Status of an object file as the Path command tells it.
std::string DescribeObjectFile(int status, const std::string& path, std::int64_t size);

// Deletes the unused members of the registry after asking (Yes, No, Cancel, All) per member; deleteAt
// does one deletion. Logs to the report; returns the number deleted.
std::int32_t DeleteUnusedMembers(TRegistry& registry, const std::function<void(std::int32_t)>& deleteAt);

// The registry window's caption words for a kind ("Text Registry", "Image registry" ...).
std::string RegistryKindCaption(std::uint8_t kind);

// Cascade place of the n-th registry window (n = windows already placed).
void RegistryCascadePlace(std::int32_t x, std::int32_t y, int placed, std::int32_t& left, std::int32_t& top);
