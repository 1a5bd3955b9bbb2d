#include "foundation/heap_sort.h"

#include <utility>

#include "foundation/messages.h"
#include "foundation/system_info.h"

std::function<void(std::int32_t, std::int32_t, std::int32_t)> HeapSortPut;
std::function<std::int32_t(std::int32_t)> HeapSortValue;
std::function<std::int32_t(std::int32_t)> HeapSortKey;

namespace heap_sort_detail {
bool Begin(std::int32_t count) {
  ShowHourglass();
  ShowWaitHint("Sorting");
  if (count <= 0) {
    ShowInformation("Nothing to sort");
    ShowWaitHint("");
    return false;
  }
  return true;
}

void End() { ShowWaitHint(""); }
}  // namespace heap_sort_detail

void HeapSort(std::int32_t count) {
  if (!heap_sort_detail::Begin(count)) return;
  heap_sort_detail::Sort(
      count, [](std::int64_t p) { return HeapSortKey(static_cast<std::int32_t>(p)); },
      [](std::int64_t a, std::int64_t b) {
        const auto pa = static_cast<std::int32_t>(a), pb = static_cast<std::int32_t>(b);
        const std::int32_t va = HeapSortValue(pa), ka = HeapSortKey(pa);
        const std::int32_t vb = HeapSortValue(pb), kb = HeapSortKey(pb);
        HeapSortPut(vb, kb, pa);
        HeapSortPut(va, ka, pb);
      });
  heap_sort_detail::End();
}

namespace {
// The same order as heap_sort_detail::Sort, found with fewer steps. Sift always follows the path of
// smaller children (the left one on ties) and stops before the first child whose key is not below
// the sifted key; below the top the keys along that path never decrease, so the place is the
// deepest node on the path with a smaller key. Going down to a leaf without comparing and back up
// finds it with about half the unpredictable comparisons, and a hole instead of exchanges halves the
// writes. Works in place: a large sort needs no extra memory.
void SortInPlace(std::int32_t* values, std::int32_t* keys, std::int64_t count) {
  // 1-based views of the two arrays.
  auto k = [keys](std::int64_t i) -> std::int32_t& { return keys[i - 1]; };
  auto v = [values](std::int64_t i) -> std::int32_t& { return values[i - 1]; };
  auto sift = [&](std::int64_t top, std::int64_t m, std::int32_t xk, std::int32_t xv) {
    std::int64_t j = top;
    while (2 * j <= m) {
      const std::int64_t l = 2 * j;
      if (4 * j <= m) __builtin_prefetch(&k(4 * j));
      j = l + (l + 1 <= m && k(l + 1) < k(l) ? 1 : 0);
    }
    while (j > top && k(j) >= xk) j /= 2;
    // Shift the path top..j up by one and put the sifted entry at j.
    std::int32_t ck = xk, cv = xv;
    for (;;) {
      std::swap(ck, k(j));
      std::swap(cv, v(j));
      if (j == top) break;
      j /= 2;
    }
  };
  std::int64_t p = 1;
  while (p * 2 <= count) p *= 2;
  for (std::int64_t t = p; t >= 1; --t) sift(t, count, k(t), v(t));
  for (std::int64_t m = count; m >= 2; --m) {
    const std::int32_t xk = k(m), xv = v(m);
    k(m) = k(1);
    v(m) = v(1);
    sift(1, m - 1, xk, xv);
  }
}
}  // namespace

void HeapSortArrays(std::int32_t* values, std::int32_t* keys, std::int32_t count) {
  if (!heap_sort_detail::Begin(count)) return;
  SortInPlace(values, keys, count);
  heap_sort_detail::End();
}
