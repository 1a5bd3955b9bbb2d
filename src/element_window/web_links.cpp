/*
 * Filters the links collected from pages, words the caption for their number and sets the pause
 * after each opened link; AddWebLinks appends, so one list can gather several pages.
 */
#include "element_window/web_links.h"

void AddWebLinks(const std::vector<std::string>& hrefs, std::vector<std::string>& list) {
  for (const std::string& href : hrefs)
    if (!href.empty() && href.find("KorvantisElementNo=") == std::string::npos) list.push_back(href);
}

std::string LinkListCaption(std::size_t count) {
  if (count == 0) return "No links found";
  if (count == 1) return "One link found";
  return std::to_string(count) + " links found";
}

std::vector<int> LinkOpeningWaits(std::size_t count) {
  std::vector<int> waits;
  for (std::size_t i = 0; i < count; ++i) waits.push_back(i == 0 ? 600 : 50);
  return waits;
}
