// The installed links of the element components and their stand-ins.
#include "components/collection_link.h"
#include "components/element_window_link.h"
#include "components/registry_link.h"

namespace {
TStandInCollectionLink standInCollection;
TStandInRegistryLink standInRegistry;
TStandInElementWindowLink standInElementWindow;
ICollectionLink* collectionLink = nullptr;
IRegistryLink* registryLink = nullptr;
IElementWindowLink* elementWindowLink = nullptr;
}  // namespace

// The choice is made on each call. A reference kept from before a Set call goes on naming the
// earlier object.
ICollectionLink& CollectionLink() { return collectionLink ? *collectionLink : standInCollection; }
void SetCollectionLink(ICollectionLink* link) { collectionLink = link; }
IRegistryLink& RegistryLink() { return registryLink ? *registryLink : standInRegistry; }
void SetRegistryLink(IRegistryLink* link) { registryLink = link; }
IElementWindowLink& ElementWindowLink() { return elementWindowLink ? *elementWindowLink : standInElementWindow; }
void SetElementWindowLink(IElementWindowLink* link) { elementWindowLink = link; }
