#pragma once
// The registry link of an open collection: user lists and template blocks go to the collection's own
// registries. The collection installs it when its registries exist and removes it when they go.
#include <cstdint>

#include "components/registry_link.h"

class TDatabase;

class TComponentRegistryLink : public IRegistryLink {
public:
  explicit TComponentRegistryLink(TDatabase& collection) : collection_(collection) {}
  void AddUser(std::uint8_t kind, std::int32_t member, std::int32_t element) override;
  void RemoveUser(std::uint8_t kind, std::int32_t member, std::int32_t element) override;
  // The block position lives in the template member's slot field, its allotted size in the slot data.
  bool GetTemplateBlock(std::int32_t member, std::int32_t& position, std::int64_t& allotted) override;
  void SetTemplateBlock(std::int32_t member, std::int32_t position, std::int64_t allotted) override;

private:
  TDatabase& collection_;
};

// Installs a link to this collection's registries (null: back to the stand-in).
void InstallCollectionRegistryLink(TDatabase* collection);
