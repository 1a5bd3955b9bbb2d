#pragma once
// The web links of an element's pages: which addresses are listed, what the list's caption says and how
// long the program lets the browser start between two opened links.
#include <string>
#include <vector>

// The "href" values worth listing: not empty and not the collection's own element links; a link that
// occurs twice is listed twice.
void AddWebLinks(const std::vector<std::string>& hrefs, std::vector<std::string>& list);
// "No links found", "One link found" or "<n> links found".
std::string LinkListCaption(std::size_t count);
// The pause after each of count opened links (ms): 600 after the first, 50 after each later one.
std::vector<int> LinkOpeningWaits(std::size_t count);
