#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TRegistry;

// A picture a page uses: its source as the page writes it and a local file holding it.
struct TLocalPicture {
  std::string Source;
  std::string File;
};

// The sources of the page's <img> tags, in page order (entities such as &amp; decoded).
std::vector<std::string> PagePictureSources(const std::string& html);

// The folder of a page's parts: "page_files" beside "page.htm".
std::filesystem::path PicturesFolder(const std::filesystem::path& page);

// The pictures of the page at pageFile (its text html) that lie beside it: the relative sources that name
// an existing file from the page's folder, except those inside its parts folder ownFolder (when given).
std::vector<TLocalPicture> PicturesBesidePage(const std::string& pageFile, const std::string& html,
                                              const std::string& ownFolder = {});

// Copies each picture into the parts folder of the HTML member's page and points the page's sources at the
// copies, so the page shows them from inside the collection. Returns how many pictures the page now keeps.
int KeepPicturesWithPage(TRegistry& registry, std::int32_t position, const std::vector<TLocalPicture>& pictures);
