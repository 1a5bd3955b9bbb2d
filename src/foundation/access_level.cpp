#include "foundation/access_level.h"

namespace {
TAccessLevel accessLevel = alFullAccess;
}  // namespace

TAccessLevel CurrentAccessLevel() { return accessLevel; }
void SetAccessLevel(TAccessLevel level) { accessLevel = level; }
