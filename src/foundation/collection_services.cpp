#include "foundation/collection_services.h"

#include <filesystem>
#include <system_error>

namespace {
ICollectionServices standIn;
ICollectionServices* current = &standIn;
}  // namespace

std::string ICollectionServices::TempFolder() {
  std::error_code ec;
  const std::filesystem::path system = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : system.string();
}

ICollectionServices& CollectionServices() { return *current; }
void SetCollectionServices(ICollectionServices* services) { current = services ? services : &standIn; }
