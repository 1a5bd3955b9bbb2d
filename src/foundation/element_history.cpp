#include "foundation/element_history.h"

#include <exception>

#include "foundation/messages.h"
#include "platform/paths.h"

THistory::THistory(const std::string& basePath)
    : Back(JoinPath(basePath, "\\info\\history.sub"), true, "Error creating history queue") {}

THistory::~THistory() { Flush(); }

void THistory::Add(std::int32_t element) {
  Flush();
  // 0 means "no element": kept out, since a 0 ends every walk through the history.
  if (element == 0) return;
  Back.PushFirst(element);
  while (Back.Count() > MaxEntries) Back.PopLast();
}

std::int32_t THistory::GoBack(std::int32_t shown) {
  const std::int32_t taken = Back.PopFirst();
  if (shown != 0) Forward.PushFirst(shown);
  if (taken != 0) Forward.PushFirst(taken);
  return taken;
}

std::int32_t THistory::GoForward() {
  try {
    const std::int32_t taken = Forward.PopFirst();
    if (taken != 0) Back.PushFirst(taken);
    return taken;
  } catch (const std::exception&) {
    ShowError("Error going ahead on the history queue");
    return 0;
  }
}

void THistory::Flush() {
  if (Forward.Count() == 0) return;
  const bool autoSave = Back.AutoSave;
  try {
    // Forward's last entry goes first, so that its first one ends at Back's front. Back's file is
    // written once at the end instead of once per entry: the contents are the same.
    Back.AutoSave = false;
    while (Forward.Count() > 0) Back.PushFirst(Forward.PopLast());
    Back.AutoSave = autoSave;
    Back.Save();
  } catch (const std::exception& e) {
    Back.AutoSave = autoSave;
    ShowErrorWithException("Error ordering history queue", &e);
  }
}
