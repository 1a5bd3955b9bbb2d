#pragma once
// The page control of an HTML component for the element window's commands.
#include "components/component_records.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_host.h"

// The loaded page of component n (null for other types or a page that did not load); with editing,
// the component is put into the editing state first and a page that cannot edit gives null.
inline TWeb* PageOf(TComponentHost& host, int n, bool editing) {
  if (host.GetType(n) != ctHTML) return nullptr;
  if (editing && host.ComponentData().GetComponentState(n) != 0) host.SetComponentState(n, 0);
  auto* web = qobject_cast<TWeb*>(host.Control(n));
  if (!web || !web->WaitForDocument()) return nullptr;
  return !editing || web->Editable() ? web : nullptr;
}

// The text of a component as stored: the whole page of an HTML component, the member's text of others.
inline std::string StoredTextOf(TComponentHost& host, int n) {
  std::string text;
  if (host.GetType(n) == ctHTML) host.ComponentData().GetComponentHTML(n, text);
  if (text.empty()) text = host.GetComponentText(n);
  return text;
}
