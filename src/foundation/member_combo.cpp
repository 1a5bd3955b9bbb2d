/*
 * Finds the list item that typed text stands for, and keeps the busy flag whose earlier value each
 * nested caller restores.
 */
#include "foundation/member_combo.h"

#include "foundation/text_helpers.h"
#include "platform/paths.h"

bool ComboBusy = false;

void SetComboBusy(bool enter, bool& saved) {
  if (enter) {
    saved = ComboBusy;
    ComboBusy = true;
  } else {
    ComboBusy = saved;
  }
}

int MatchComboItem(const std::vector<TComboItem>& items, const std::string& text, bool allowPrefix) {
  // Exact names go first through the whole list: with "Workshop" before "Work", typing "Work"
  // gives 1, not 0.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (SameText(items[i].name, text)) return int(i);
  if (!allowPrefix || items.empty()) return -1;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (StartsWithNoCase(items[i].name, text)) return int(i);
  return 0;
}
