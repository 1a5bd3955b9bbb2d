#pragma once
// The matching rules of the combo boxes that pick a registry member (a category, a tasklist, a
// template, a schedule) by typing its name, its beginning, or choosing from the list; the forms
// share one event filter that applies them (foundation/ui/member_combo_box.h).
#include <cstdint>
#include <string>
#include <vector>

// True while the program itself changes a member combo box: its change and click events then do
// nothing.
extern bool ComboBusy;
// On entry saves the flag and sets it; on leaving puts the saved value back, so calls may nest.
void SetComboBusy(bool enter, bool& saved);

class TComboBusyScope {
 public:
  TComboBusyScope() { SetComboBusy(true, saved_); }
  ~TComboBusyScope() { SetComboBusy(false, saved_); }
  TComboBusyScope(const TComboBusyScope&) = delete;
  TComboBusyScope& operator=(const TComboBusyScope&) = delete;

 private:
  bool saved_ = false;
};

struct TComboItem {
  std::string name;
  std::int32_t member = 0;
};

// The item a box's text picks: its exact name (a-z folded), else with allowPrefix the first item whose
// name begins with the text, else the first item. -1 when nothing is picked (and always for a box
// without items).
int MatchComboItem(const std::vector<TComboItem>& items, const std::string& text, bool allowPrefix);
