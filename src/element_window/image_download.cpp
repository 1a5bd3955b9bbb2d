/*
 * Lists a page's pictures, fetches them into working files and names the copies kept beside the
 * page. ImageDownloadStem fixes a path without extension, FetchImage adds the extension, and
 * FindImageDownloadFile later finds the file from the stem alone. DeleteImageDownloads relies on
 * the same name pattern, so a change to the stem must be made in both. The kind PictureKindOfFile
 * reads from a file's first bytes has the form LocalImageName takes as its contentKind.
 */
#include "element_window/image_download.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include "components/picture_helpers.h"
#include "foundation/downloads.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/html_file_refs.h"
#include "foundation/open_external.h"
#include "platform/paths.h"
#include "registries/media_members.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

namespace {

// An extension fit for a file name: 1 to 5 letters or digits.
bool PlainExtension(const std::string& ext) {
  if (ext.empty() || ext.size() > 5) return false;
  // The cast is needed because isalnum is undefined for negative char values, which non-ASCII
  // bytes can be.
  for (char c : ext)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string FileHead(const std::string& file) {
  TInputFile in(file, std::ios::binary);
  std::string head(64, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  // A file shorter than 64 bytes gives only the bytes it has, without the zero padding.
  head.resize(std::size_t(in.gcount()));
  return head;
}

}  // namespace

std::vector<TListedImage> ListPageImages(const std::vector<TPageImage>& images, const std::string& documentAddress,
                                         const std::string& caption) {
  std::vector<TListedImage> list;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < images.size(); ++i) {
    std::string source, title, extension;
    DescribeHTMLImage(images[i].source, images[i].alt, images[i].fileName, documentAddress, int(i), source, title,
                      extension);
    // Skipped before the address is recorded, so an untitled image does not hide a later titled
    // one with the same address.
    if (title.empty()) continue;
    // "Map" on a page captioned "Atlas" becomes "Map (Atlas)"; a title equal to the caption is not
    // doubled.
    if (title != caption) title += " (" + caption + ")";
    if (!seen.insert(UpperCaseAscii(source)).second) continue;
    list.push_back({source, title});
  }
  return list;
}

std::string ImageDownloadStem(const std::string& tempFolder, std::int32_t element, int compNo, int index) {
  return (fs::path(tempFolder) /
          ("ImageDownload-" + std::to_string(element) + "-" + std::to_string(compNo) + "-" + std::to_string(index)))
      .string();
}

std::string FindImageDownloadFile(const std::string& stem) {
  const fs::path p(stem);
  std::error_code ec;
  // The dot belongs to the prefix so that the stem of item 1 does not match the file of item 12.
  const std::string prefix = p.filename().string() + ".";
  for (const auto& entry : fs::directory_iterator(p.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && entry.is_regular_file(ec))
      return entry.path().string();
  }
  return {};
}

int DeleteImageDownloads(const std::string& tempFolder, std::int32_t element) {
  // The closing dash keeps element 12 from taking the files of element 123.
  const std::string prefix = "ImageDownload-" + std::to_string(element) + "-";
  // Paths are collected first because removing entries during a directory iteration leaves it
  // unspecified what the iteration still sees.
  std::vector<fs::path> doomed;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(tempFolder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0 && entry.is_regular_file(ec)) doomed.push_back(entry.path());
  }
  int count = 0;
  // A file that cannot be removed is not counted and does not stop the rest.
  for (const fs::path& p : doomed) count += fs::remove(p, ec) ? 1 : 0;
  return count;
}

std::string LocalImageName(const std::string& address, const std::string& contentKind) {
  // The query goes first, since it may itself contain slashes. "pics/my%20map.png?s=2" leaves
  // "my%20map.png" and ends as "myPrct20map.png", or "myPrct20map.jpg" when the content kind is
  // "jpg".
  std::string last = address.substr(0, address.find('?'));
  const std::size_t slash = last.find_last_of("/\\");
  if (slash != std::string::npos) last.erase(0, slash + 1);
  std::string name;
  for (char c : last) {
    // The characters replaced by an underscore are those Windows does not allow in file names.
    if (c == '%')
      name += "Prct";
    else if (static_cast<unsigned char>(c) < 32 || std::string_view(":*?\"<>|").find(c) != std::string_view::npos)
      name += '_';
    else
      name += c;
  }
  while (!name.empty() && name.front() == '.') name.erase(0, 1);
  // Names made only of dots, such as "..", have been stripped to nothing by now and get this name
  // too.
  if (name.empty()) name = "image";
  if (!contentKind.empty()) {
    const std::string ext = ExtractExtension(name);
    // A "jpeg" extension is kept for jpg content; other mismatches are replaced, or the kind is
    // appended when there is no extension.
    if (!SameText(ext, contentKind) && !(SameText(contentKind, "jpg") && SameText(ext, "jpeg")))
      name = (ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1)) + "." + contentKind;
  }
  return name;
}

TFetchResult FetchImage(const std::string& address, const std::string& stem, const TFetchOptions& options,
                        std::string& error) {
  error.clear();
  std::string ext;
  if (!ExtensionOfURL(address, ext)) return TFetchResult::NoExtension;
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  if (ext.empty()) return TFetchResult::NoExtension;
  // The extension becomes part of a file name, so one such as "jpg_large" is replaced while the
  // fetch goes on.
  if (!PlainExtension(ext)) ext = "img";
  std::string target = stem + "." + LowerCaseAscii(ext);
  // File addresses are handled before the network and ticked flags are looked at, so they are
  // copied whatever the flags say.
  if (const std::string path = FileAddressToPath(address); !path.empty()) {
    // Copied, never moved: the page's own pictures stay where they are.
    if (!IsExistingFile(path)) {
      error = "File does not exist: " + path;
      return TFetchResult::Failed;
    }
    if (!CopyFileTo(path, target)) {
      error = "Cannot copy " + path;
      return TFetchResult::Failed;
    }
    return TFetchResult::Copied;
  }
  // Returns with error empty, unlike the refusal of a non-web address below, which gives the same
  // result with a message.
  if (!options.network || !options.ticked) return TFetchResult::NotFetched;
  if (!IsWebAddress(address)) {
    error = "Only web addresses (http, https) are downloaded";
    return TFetchResult::NotFetched;
  }
  if (!HttpDownloadToFile(address, target, options.limits, options.progress, error)) return TFetchResult::Failed;
  CorrectFileExtension(target);
  return TFetchResult::Downloaded;
}

// The picture kind a file's first bytes show ("png", "jpg", ...); empty when none.
std::string PictureKindOfFile(const std::string& file) {
  const std::string head = FileHead(file);
  std::string kind = SniffDownloadKind(head);
  // The second test runs only when the first finds nothing. A recognized kind that is no picture
  // is dropped below.
  if (kind.empty()) kind = SniffFileKind(head);
  return IsImageExtension(kind) ? kind : std::string();
}
