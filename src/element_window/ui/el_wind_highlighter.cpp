// TElWind: choosing the highlighter. Pages highlight with the class "Highlight" of their stylesheet,
// rich texts with the collection's highlighter font.
#include "components/component_records.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/messages.h"

void TElWind::ChooseHighlighter() {
  try {
    TComponentHost& host = *host_;
    const int n = host.HasCurrentComponent() ? host.CurrentComponent : 0;
    const std::uint8_t type = n > 0 ? host.GetType(n) : 0xFF;
    if (type == ctHTML) {
      host.EditComponentStylesheet(n, "Highlight");
    } else if (type == ctRTF) {
      if (OnChooseHighlightFont) OnChooseHighlightFont();
    } else if (n == 0 && host.EditStyle) {
      // No component to go by: the default stylesheet, which new pages take. Other kinds highlight nothing.
      std::int32_t member = 0;
      host.EditStyle(member, "Highlight");
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot choose the highlighter", &e);
  }
}
