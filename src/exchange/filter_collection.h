#pragma once
// The loaded replace filter applied to the titles and texts of every element of the collection, or to
// the members of one registry.
#include <cstdint>
#include <string>

class TRegistry;

// "Nothing changed", "1 registry member has been modified", "n registry members have been modified".
std::string FilterResultText(std::int32_t n);
void ReportFilterResult(std::int32_t n, bool asInformation);
// The element's title and the text members of its components; count grows by the members changed.
void FilterElement(std::int32_t element, std::int32_t& count);
// The main window's command: the filter chosen (it becomes the default), then every element.
void FilterCollection();
// The registry window's command over the members of the registry's current subset (name order).
void FilterRegistry(TRegistry& registry);
// What FilterCollection asks of the windows: the browsers and registry windows close (they would show
// the texts from before), the element window lets go of its element and takes it back, the contents tree
// is reloaded. Without them nothing is asked.
struct TFilterWindowHooks {
  void (*CloseWindows)() = nullptr;
  void (*ReleaseElement)() = nullptr;
  void (*ReactivateElement)() = nullptr;
  void (*ReloadTree)() = nullptr;
};
TFilterWindowHooks& FilterWindowHooks();
