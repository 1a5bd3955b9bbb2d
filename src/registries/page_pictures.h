#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TRegistry;

// A picture or a stylesheet a page uses: its source as the page writes it and a local file holding it.
struct TLocalPicture {
  std::string Source;
  std::string File;
};

// The sources of the page's <img> tags, in page order (entities such as &amp; decoded).
std::vector<std::string> PagePictureSources(const std::string& html);

// The addresses of the page's stylesheet links (<link rel="stylesheet" href>), in page order.
std::vector<std::string> PageStylesheetSources(const std::string& html);

// The stylesheets of a whole page's head as <style> blocks, its linked sheets beside the page file read into
// them, in page order; a linked sheet larger than what is left of `limit` is left out unread; empty for a
// page without a head or with more than `limit` bytes of them.
std::string PageStylesheetsText(const std::string& html, const std::string& pageFile, std::size_t limit);

// Copies each picture into the parts folder of the HTML member's page and points the page's sources at the
// copies, so the page shows them from inside the collection. Returns how many pictures the page now keeps.
int KeepPicturesWithPage(TRegistry& registry, std::int32_t position, const std::vector<TLocalPicture>& pictures);
