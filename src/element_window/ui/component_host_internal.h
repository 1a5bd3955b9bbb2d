#pragma once
// Small helpers shared by the topic files of TComponentHost.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "components/component_records.h"
#include "element_window/ui/component_controls.h"

namespace component_host_detail {

inline std::string Num(long long n) { return std::to_string(n); }

// The colour dialog on a colour (0x00BBGGRR); false when cancelled.
bool AskColorWithDialog(std::int32_t& color);

inline bool IsEditableText(std::uint8_t t) {
  return t == ctText || t == ctSpell || t == ctSound || t == ctRTF || t == ctHTML;
}

// The layer that paints the shadow and the marks: one per canvas.
inline TMarkLayer* MarkLayerOf(QWidget* canvas, bool create) {
  if (!canvas) return nullptr;
  auto* layer = canvas->findChild<TMarkLayer*>(QString(), Qt::FindDirectChildrenOnly);
  if (!layer && create) {
    layer = new TMarkLayer(canvas);
    layer->setGeometry(canvas->rect());
    layer->lower();
    layer->show();
  }
  return layer;
}

}  // namespace component_host_detail
