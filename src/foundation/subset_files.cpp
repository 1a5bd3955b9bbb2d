/*
 * Combines lists of 32-bit numbers held in files: the inputs are opened as queues, the work is
 * done on these, and the result is saved last, so a failure before the save leaves the result file
 * as it was. Exceptions end in an error message, and callers get no return value. Intersecting and
 * interspersing collect through TUniqueList, which drops repeats but keeps the order of first
 * arrival.
 */
#include "foundation/subset_files.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "foundation/heap_sort.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/value_table.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {
// A missing or unreadable file counts as size 0, the same as an empty one.
std::uintmax_t FileSize(const std::string& name) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(ResolveCaseInsensitive(name), ec);
  return ec ? 0 : size;
}

// Appends the values not yet in the result.
struct TUniqueList {
  TQueue list;
  TValueTable seen;
  void Add(std::int32_t value) {
    if (seen.Insert(value)) list.Add(value, true);
  }
};
}  // namespace

void SortSubsetFile(const std::string& subsetFile, const std::string& ordinalFile) {
  try {
    if (FileSize(subsetFile) != FileSize(ordinalFile))
      ShowInternalError("Ordinal and Subset filesize mismatch in SortSubsetFile");
    TQueue subset(subsetFile, false);
    TQueue ordinals(ordinalFile, false);
    std::vector<std::int32_t> keys(static_cast<std::size_t>(subset.Count()));
    // Queue positions start at 1, array indexes at 0. The keys must line up with the entries,
    // because the sort moves both arrays together.
    for (std::int32_t i = 0; i < subset.Count(); ++i) keys[i] = ordinals.Get(i + 1);
    HeapSortArrays(subset.Items.Data(), keys.data(), subset.Count());
    subset.SaveToFile(subsetFile);
  } catch (const std::exception&) {
    ShowError("Cannot sort subset");
  }
}

void AddSubsetFiles(const std::string& first, const std::string& second, const std::string& result) {
  try {
    TQueue a(first, false);
    TQueue b(second, false);
    a.AddQueue(b, false);
    a.SaveToFile(result);
  } catch (const std::exception&) {
    ShowError("Cannot add subsets");
  }
}

void SubtractSubsetFiles(const std::string& first, const std::string& second, const std::string& result) {
  try {
    TQueue a(first, false);
    TQueue b(second, false);
    a.RemoveQueue(b);
    a.SaveToFile(result);
  } catch (const std::exception&) {
    ShowError("Cannot substract subsets");
  }
}

void IntersectSubsetFiles(const std::string& first, const std::string& second, const std::string& result) {
  try {
    TQueue a(first, false);
    TQueue b(second, false);
    // The first file serves only as a lookup table; walking the second one gives the result its
    // order.
    TValueTable inFirst(static_cast<std::size_t>(a.Count()));
    for (std::int32_t i = 1; i <= a.Count(); ++i) inFirst.Insert(a.Get(i));
    TUniqueList out;
    for (std::int32_t i = 1; i <= b.Count(); ++i)
      if (inFirst.Contains(b.Get(i))) out.Add(b.Get(i));
    out.list.SaveToFile(result);
  } catch (const std::exception&) {
    ShowError("Cannot intersect subsets");
  }
}

void IntersperseSubsetFiles(const std::string& first, const std::string& second, const std::string& result,
                            double ratio) {
  try {
    // A negative ratio of -1 would divide by zero, others give no meaningful share.
    if (!(ratio >= 0) || std::isinf(ratio)) throw std::invalid_argument("ratio");
    TQueue a(first, false);
    TQueue b(second, false);
    // The share of draws that go to the second file, for random numbers spread evenly over 0 to 1:
    // a ratio of 3 gives 1 - 3/4 = 0.25, so about three draws in four take from the first file. A
    // repeated value uses up its draw although Add drops it.
    const double threshold = 1 - ratio / (ratio + 1);
    TUniqueList out;
    std::int32_t i = 1, j = 1;
    while (i <= a.Count() && j <= b.Count()) {
      if (RandomReal() > threshold) out.Add(a.Get(i++));
      else out.Add(b.Get(j++));
    }
    // At most one of these two loops has entries left; they follow in their own order, unmixed.
    for (; i <= a.Count(); ++i) out.Add(a.Get(i));
    for (; j <= b.Count(); ++j) out.Add(b.Get(j));
    out.list.SaveToFile(result);
  } catch (const std::exception&) {
    ShowError("Cannot intersperse a subset");
  }
}
