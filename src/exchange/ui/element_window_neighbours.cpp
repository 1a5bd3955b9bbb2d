/*
 * Passes the requests of the imports on to the element window through the global ElWind. The
 * pointer is tested anew on each call and not kept, so the window may come and go between calls.
 * Steps that name an element to repaint or read act only while the window shows that very element.
 */
#include "exchange/ui/element_window_neighbours.h"

#include "element_window/element_window_core.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"

// Answers 1 without a window, so the number alone does not prove that an element is shown.
std::int32_t TElementWindowImportNeighbours::ShownElement() { return ElWind ? ElWind->ElementNo() : 1; }

void TElementWindowImportNeighbours::AddToHistory(std::int32_t element) {
  if (ElWind) ElWind->Core().AddToHistory(element);
}

void TElementWindowImportNeighbours::GoToElement(std::int32_t element) {
  if (ElWind) ElWind->GoToElement(element);
}

void TElementWindowImportNeighbours::SaveShownElement() {
  if (ElWind) ElWind->SaveElement();
}

void TElementWindowImportNeighbours::RepaintElement(std::int32_t element) {
  if (!ElWind || ElWind->ElementNo() != element) return;
  ElWind->InvalidateComponents(true);
  ElWind->ActivateElement(false);
}

// Points into the window's own data, not to a copy; null for element 0 or one not shown.
TComponentData* TElementWindowImportNeighbours::ShownComponents(std::int32_t element) {
  return ElWind && element != 0 && ElWind->ElementNo() == element ? &ElWind->Components().ComponentData() : nullptr;
}

void TElementWindowImportNeighbours::ApplyBuiltInLayout(std::uint8_t layout) {
  if (ElWind) ElWind->ApplyBuiltInLayout(layout);
}

void TElementWindowImportNeighbours::LinkRegistryMember(int component, std::int32_t member, std::uint8_t kind) {
  if (ElWind) ElWind->Components().LinkRegistryMember(component, member, kind);
}

void TElementWindowImportNeighbours::ClearModified() {
  if (ElWind) ElWind->Core().SetModifyStatus(0);
}

void TElementWindowImportNeighbours::ScheduleInDays(std::int32_t days) {
  if (ElWind) ElWind->Core().ScheduleInDays(days);
}

void TElementWindowImportNeighbours::AdjustTitle() {
  if (ElWind) ElWind->AdjustTitle();
}

void TElementWindowImportNeighbours::ShowElementData(std::int32_t element) {
  if (ElWind && ElWind->OnShowElementData) ElWind->OnShowElementData(element);
}
