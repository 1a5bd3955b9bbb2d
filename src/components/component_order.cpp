/*
 * Applies a new component order, where order[i - 1] is the old number of the component that
 * becomes number i, after checking that order is a permutation; references are renumbered through
 * the inverse map.
 */
#include <utility>

#include "components/component_data.h"

bool TComponentData::ReorderComponents(const std::vector<int>& order) {
  const int n = ComponentNo;
  if (int(order.size()) != n) return false;
  std::vector<bool> seen(n + 1, false);
  for (int old : order) {
    if (old < 1 || old > n || seen[old]) return false;
    seen[old] = true;
  }
  std::vector<TComponentSlot> moved(n + 1);
  for (int i = 1; i <= n; ++i) moved[i] = std::move(slots_[order[i - 1]]);
  for (int i = 1; i <= n; ++i) slots_[i] = std::move(moved[i]);
  // For order {3, 1, 2} the map holds 3→1, 1→2 and 2→3: index by old number, read the new one.
  std::vector<int> map(n + 1, 0);
  for (int i = 1; i <= n; ++i) map[order[i - 1]] = i;
  RenumberReferences(map);
  Modified = 1;
  return true;
}
