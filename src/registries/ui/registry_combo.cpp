/*
 * Rebuilds a combo box from a registry's undeleted members, sorted by name and then by number, and
 * finds the wanted one through the number stored with each item.
 */
#include "registries/ui/registry_combo.h"

#include <QComboBox>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ui/member_combo_box.h"
#include "registries/registry.h"

void FillRegistryCombo(QComboBox* combo, TRegistry* registry, std::int32_t member) {
  combo->clear();
  if (!registry) return;
  std::vector<std::pair<std::string, std::int32_t>> items;
  for (std::int32_t m = 1; m <= registry->HighestPosition; ++m) {
    if (registry->IsDeletedMember(m)) continue;
    std::int32_t position = m;
    std::string text;
    registry->GetMemberText(position, text);
    items.emplace_back(text.substr(0, text.find_first_of("\r\n")), m);
  }
  std::sort(items.begin(), items.end());
  for (const auto& [name, m] : items) combo->addItem(QString::fromStdString(name), m);
  combo->setCurrentIndex(combo->findData(member));
  // findData gives -1 for an unlisted member; then nothing is selected and the tag is 0.
  SetMemberComboTag(combo, combo->currentIndex() >= 0 ? member : 0);
}
