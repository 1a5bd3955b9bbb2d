#pragma once
// What the imports ask of the element window, answered by the program's one element window (ElWind):
// the element it shows, showing and saving an element, and the steps of building an element there (the
// folder import builds each file's element in the window). Without an element window each step does
// nothing and no element is shown.
#include "exchange/element_text_import.h"

class TElementWindowImportNeighbours : public IImportNeighbours {
public:
  std::int32_t ShownElement() override;
  void AddToHistory(std::int32_t element) override;
  void GoToElement(std::int32_t element) override;
  void SaveShownElement() override;
  void RepaintElement(std::int32_t element) override;
  TComponentData* ShownComponents(std::int32_t element) override;
  void ApplyBuiltInLayout(std::uint8_t layout) override;
  void LinkRegistryMember(int component, std::int32_t member, std::uint8_t kind) override;
  void ClearModified() override;
  void ScheduleInDays(std::int32_t days) override;
  void AdjustTitle() override;
  void ShowElementData(std::int32_t element) override;
};
