#pragma once
// The pictures of an HTML component fetched for the image download window: which images a page lists,
// the working files they are fetched into (the collection's temporary folder), the names their copies
// take beside the page, and the fetch itself. Only web addresses (http, https) are downloaded, within
// the download limits; "file:///" pictures are copied. Nothing here deletes or moves a source file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/open_external.h"
#include "platform/http_download.h"

// An image of a page as the page gives it.
struct TPageImage {
  std::string source;    // the resolved address
  std::string alt;       // the alternative text
  std::string fileName;  // the last part of the address
};

// An item of the window's list: its address (no query) and its registry name.
struct TListedImage {
  std::string address;
  std::string title;
};

// The items of a page: in page order, an image without title passed over, an address listed once
// (compared without case); a title other than the window's caption names the caption too.
std::vector<TListedImage> ListPageImages(const std::vector<TPageImage>& images, const std::string& documentAddress,
                                         const std::string& caption);

// "<temp>/ImageDownload-<element>-<component>-<index>": the working file of item index (from 1),
// without its extension.
std::string ImageDownloadStem(const std::string& tempFolder, std::int32_t element, int compNo, int index);
// The working file of a stem with any extension; empty when there is none.
std::string FindImageDownloadFile(const std::string& stem);
// Deletes the working files of the element's downloads (and nothing else); how many went.
int DeleteImageDownloads(const std::string& tempFolder, std::int32_t element);

// The name a localized copy takes in the page's "_files" folder: the address's last part with "%" as
// "Prct", a plain name (no folders, no "..", never empty), its extension from the file's content when
// that shows a picture kind.
std::string LocalImageName(const std::string& address, const std::string& contentKind);

enum class TFetchResult { NoExtension, Copied, Downloaded, NotFetched, Failed };

struct TFetchOptions {
  bool network = false;  // the Download button: web addresses of ticked items
  bool ticked = false;
  TDownloadLimits limits;
  TDownloadProgress progress;
};
// Fetches an item's picture into stem + its extension; error tells why a fetch failed.
TFetchResult FetchImage(const std::string& address, const std::string& stem, const TFetchOptions& options,
                        std::string& error);
// The picture kind a file's first bytes show ("png", "jpg", "gif", "bmp"); empty when none.
std::string PictureKindOfFile(const std::string& file);
