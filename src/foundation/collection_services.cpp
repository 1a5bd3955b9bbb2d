#include "foundation/collection_services.h"

namespace {
ICollectionServices standIn;
ICollectionServices* current = &standIn;
}  // namespace

ICollectionServices& CollectionServices() { return *current; }
void SetCollectionServices(ICollectionServices* services) { current = services ? services : &standIn; }
