#pragma once
// The heap sort that orders a sequence of values by parallel keys, largest key first. Its order of
// equal keys is part of what stored queues look like, so every sort of this kind goes through it.
#include <cstdint>
#include <functional>
#include <utility>

// Program-wide sorting state of HeapSort: one sort at a time.
extern std::function<void(std::int32_t value, std::int32_t key, std::int32_t position)> HeapSortPut;
extern std::function<std::int32_t(std::int32_t position)> HeapSortValue;
extern std::function<std::int32_t(std::int32_t position)> HeapSortKey;

// Sorts positions 1..count through the three routines above, which the caller sets first.
void HeapSort(std::int32_t count);

// The same order on two parallel arrays in memory (index 0 = position 1); both are permuted.
// Shows the busy cursor and the wait hint like HeapSort and leaves the cursor to the caller.
void HeapSortArrays(std::int32_t* values, std::int32_t* keys, std::int32_t count);

namespace heap_sort_detail {
// A heap with the smallest key on top, built from the largest power of two not above count
// downwards; equal children give the left one. keyAt(p) reads a key, exchange(a, b) swaps two
// positions (1-based).
template <class KeyAt, class Exchange>
void Sort(std::int64_t count, KeyAt&& keyAt, Exchange&& exchange) {
  constexpr std::int32_t none = 2147483647;
  auto sift = [&](std::int64_t k, std::int64_t m) {
    for (;;) {
      const std::int32_t K = keyAt(k);
      const std::int32_t L = 2 * k <= m ? keyAt(2 * k) : none;
      const std::int32_t R = 2 * k + 1 <= m ? keyAt(2 * k + 1) : none;
      if (R < K && R < L) {
        exchange(k, 2 * k + 1);
        k = 2 * k + 1;
      } else if (L < K) {
        exchange(k, 2 * k);
        k = 2 * k;
      } else {
        return;
      }
    }
  };
  std::int64_t p = 1;
  while (p * 2 <= count) p *= 2;
  for (std::int64_t k = p; k >= 1; --k) sift(k, count);
  for (std::int64_t m = count; m >= 2; --m) {
    exchange(1, m);
    sift(1, m - 1);
  }
}

// Busy cursor and wait hint; false (after telling the user) when there is nothing to sort.
bool Begin(std::int32_t count);
void End();
}  // namespace heap_sort_detail
