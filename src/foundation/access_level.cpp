/*
 * Keeps one process-wide access level, set and read through plain functions, and reports refused
 * commands through ShowError.
 */
#include "foundation/access_level.h"

#include "foundation/messages.h"

namespace {
TAccessLevel accessLevel = alFullAccess;
}  // namespace

TAccessLevel CurrentAccessLevel() { return accessLevel; }
void SetAccessLevel(TAccessLevel level) { accessLevel = level; }

// Does not look at accessLevel: the caller must have decided on the refusal.
void TellCollectionReadOnly(const std::string& action, const std::string& collectionFile) {
  std::string text = "Cannot " + action + ": the collection is open read-only";
  if (!collectionFile.empty()) text += "\r\n" + collectionFile;
  ShowError(text);
}
