/*
 * Turns component data into rows of display text and tells whether the order concerns template
 * components. Both functions walk the components from 1 to ComponentNo and only read the data.
 */
#include "element_window/component_order.h"

#include "components/component_data.h"
#include "components/component_records.h"

std::vector<TOrderRow> ComponentOrderRows(const TComponentData& data) {
  std::vector<TOrderRow> rows;
  for (int i = 1; i <= data.ComponentNo; ++i) {
    TOrderRow r;
    r.Number = i;
    r.Type = ComponentTypeName(data.GetComponentType(i));
    r.Test = TestElementName(data.GetTestElement(i));
    r.Answer = data.IsAnswerComponent(i) ? "T" : "-";
    r.TemplateMark = data.GetTemplateMark(i) ? "T" : "-";
    r.StaleMark = data.GetStaleMark(i) ? "T" : "-";
    r.Name = data.GetRegisteredName(i, false);
    // A dash stands for a missing name, as it does for the marks that are not set.
    if (r.Name.empty()) r.Name = "-";
    rows.push_back(std::move(r));
  }
  return rows;
}

// One component with a template mark or a stale mark is enough; an element without components
// gives false.
bool OrderNeedsOwnLayout(const TComponentData& data) {
  for (int i = 1; i <= data.ComponentNo; ++i)
    if (data.GetTemplateMark(i) || data.GetStaleMark(i)) return true;
  return false;
}
