#pragma once
// The rows of the component order editor: one per component, in the element's order.
#include <string>
#include <vector>

class TComponentData;

struct TOrderRow {
  int Number = 0;  // the component's number when the editor opened
  std::string Type, Test, Answer, TemplateMark, StaleMark, Name;
};

std::vector<TOrderRow> ComponentOrderRows(const TComponentData& data);
// True when the order needs the merged template layout saved as the element's own.
bool OrderNeedsOwnLayout(const TComponentData& data);
