#pragma once
// The category whose root an import adds its node under.
#include <cstdint>

#include "collection/database.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"

// The current category's position; 0 when there is none or it was deleted.
inline std::int32_t CurrentImportCategory(TDatabase& db) {
  const std::int32_t position = RecordRegistryNeighbours().CurrentCategory();
  TRegistry* categories = db.CategoryRegistry.get();
  if (!categories || position < 1 || position > categories->HighestPosition || categories->IsDeletedMember(position))
    return 0;
  return position;
}
