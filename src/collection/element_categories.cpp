// The category of one element: read from and written to its component data, and kept right when the
// element moves in the tree.
#include <string>

#include "collection/collection_neighbours.h"
#include "collection/database.h"
#include "collection/organising.h"
#include "collection/settings.h"
#include "collection/templates.h"
#include "components/component_data.h"
#include "foundation/messages.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

void TDatabase::GetElementCategory(std::int32_t n, std::int32_t& m) {
  m = 0;
  try {
    TComponentData data(this);
    if (data.Load(n)) m = data.Parameters.CategoryMember;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error getting category data\r\n" + CollectionNeighbours().ElementCaption(n), &e);
  }
}

void TDatabase::SetElementCategory(std::int32_t n, std::int32_t m) {
  try {
    TComponentData data(this);
    if (!data.Load(n)) return;
    // The shown copy is saved by the element window later: it must carry the same category.
    if (ElementNeighbours().DisplayedElement() == n) OrganisingNeighbours().SetShownCategory(m);
    if (data.Parameters.CategoryMember == m) return;
    data.SetCategory(m, true);
    data.Save(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting category data\r\n" + CollectionNeighbours().ElementCaption(n), &e);
  }
}

void TDatabase::UpdateMovedElementCategory(std::int32_t n, std::int32_t m) {
  std::int32_t c = 0;
  GetElementCategory(n, c);
  if (c == 0 || !CategoryRegistry) return;
  TCategoryRecord record;
  std::int32_t position = c;
  GetCategory(*CategoryRegistry, position, record);
  if (n == record.Root || IsDescendant(n, record.Root)) return;
  if (m == 0) {
    TCategoryRecord current;
    std::int32_t cur = CollectionSettings.CurrentCategory;
    if (cur > 0 && cur <= CategoryRegistry->HighestPosition && !CategoryRegistry->IsDeletedMember(cur)) {
      GetCategory(*CategoryRegistry, cur, current);
      if (n == current.Root || IsDescendant(n, current.Root)) m = cur;
    }
  }
  SetElementCategory(n, m);
}
