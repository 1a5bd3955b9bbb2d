#pragma once
// TTemplateElWind: the element window embedded in the template registry's window. It shows one member
// of the template registry instead of an element, with all of the element window's component handling;
// the element type, saving and the template menu refer to that member.
#include <cstdint>

#include "element_window/ui/el_wind.h"
#include "registries/ui/registry_form.h"

class TTemplateElWind : public TElWind, public ITemplateView {
  Q_OBJECT
 public:
  // Fills parent (the registry window's member pane) without a frame of its own.
  TTemplateElWind(TDatabase& db, QWidget* parent);
  // The shown template is stored back before the window goes.
  ~TTemplateElWind() override;

  // The shown member of the template registry (0: none).
  std::int32_t TemplateNo = 0;
  // Stores the template shown so far, then shows member n in display mode.
  void ShowTemplate(std::int32_t n) override;
  QWidget* Widget() override { return this; }

  // The member's format byte (0 topic, 1 item, 2 task, 3 any type).
  std::int32_t GetElementType() override;
  // The edits go into the template member, never into an element.
  void SaveElement() override;
  void KeepStoredText() override {}
  void SetElementType(std::uint8_t type, bool ask) override;
  // The commands that would make or apply templates are off: the template itself is edited here.
  void UpdateTemplateMenu() override;
};
