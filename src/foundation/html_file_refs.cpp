#include "foundation/html_file_refs.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/filespace.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/shell_services.h"
#include "foundation/text_blocks.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"

namespace {

constexpr std::string_view kElementMarker = "KorvantisElementNo=(";

std::string Slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool IsSlotNumber(const std::string& s, std::int32_t& slot) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  slot = std::int32_t(std::stol(s));
  return true;
}

// Hands every tag that begins with open, up to (not including) its '>', to rewrite, which appends what
// stands in its place; the rest of the page is kept as it is.
template <class Rewrite>
void RewriteTags(std::string& html, std::string_view open, Rewrite rewrite) {
  std::string out;
  out.reserve(html.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t tag = FindNoCase(html, open, pos);
    if (tag == std::string::npos) break;
    const std::size_t end = TagEnd(html, tag);
    if (end == std::string::npos) break;
    out.append(html, pos, tag - pos);
    rewrite(std::string_view(html.data() + tag, end - tag), out);
    pos = end;
  }
  out.append(html, pos);
  html = std::move(out);
}

// "about:" that the HTML engine put before a relative address, removed after attr=" in the tags that
// begin with open (up to the tag's end).
void RemoveAboutPrefix(std::string& html, std::string_view open, std::string_view attribute) {
  const std::string find = std::string(attribute) + "\"about:";
  if (FindNoCase(html, find) == std::string::npos) return;
  RewriteTags(html, open, [&](std::string_view tag, std::string& out) {
    std::string inner(tag);
    const std::size_t at = FindNoCase(inner, find);
    if (at != std::string::npos) inner.erase(at + attribute.size() + 1, 6);
    out += inner;
  });
}

// The new source of one image, or false to leave the tag alone.
bool NewImageSource(const std::string& source, const std::string& basePath, const std::string& pageFolder,
                    std::int32_t ownSlot, bool relative, std::string& result) {
  for (const char* web : {"http://", "https://", "file:///"})
    if (StartsWithNoCase(source, web)) return false;
  const std::size_t files = FindNoCase(source, "_files");
  if (files != std::string::npos) {
    std::size_t restAt = files + 6;
    if (restAt < source.size() && (source[restAt] == '/' || source[restAt] == '\\')) ++restAt;
    const std::int32_t slot = TrailingNumber(source.substr(0, files));
    if (slot == 0) return false;
    const std::string rest = source.substr(restAt);
    result = relative ? GetRelativeSlotPath(ownSlot, slot) + "_files/" + rest
                      : JoinPath(basePath, "elements/" + GetSlotPath(slot)) + "_files/" + rest;
    result = Slashes(result);
    return true;
  }
  result = source;
  if (!pageFolder.empty()) {
    ReplaceAll(result, pageFolder, "");
    // The folder may stand in either kind of separator.
    ReplaceAll(result, Slashes(pageFolder), "");
  }
  if (!relative) result = pageFolder + result;
  return true;
}

}  // namespace

bool CopyHTMLFileWithFolder(const std::string& source, const std::string& destination) {
  if (!CopyFileTo(source, destination)) return false;
  try {
    const std::string sourceRef = ChangeFileExt(ExtractFileName(source), "") + "_files";
    const std::string destRef = ChangeFileExt(ExtractFileName(destination), "") + "_files";
    const std::string sourceFolder = ChangeFileExt(source, "") + "_files";
    const std::string destFolder = ChangeFileExt(destination, "") + "_files";
    std::error_code ec;
    if (!std::filesystem::is_directory(sourceFolder, ec)) return true;
    std::string text = ReadStringFromTextFile(source);
    if (!SameText(sourceRef, destRef)) ReplaceAll(text, sourceRef + "/", destRef + "/");
    if (!WriteStringToTextFile(destination, text)) throw std::runtime_error("Cannot write " + destination);
    // The folder copy reports its own failure.
    return CopyDirectoryTree(sourceFolder, destFolder, true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error copying an HTML file: " + source, &e);
    return false;
  }
}

std::int32_t ReferencedFilesElement(const std::string& html, std::string& reference) {
  std::size_t at = html.find("_files/");
  if (at == std::string::npos) at = html.find("_files\\");
  if (at == std::string::npos) return 0;
  std::size_t begin = at;
  while (begin > 0 && html[begin - 1] != '"') --begin;
  std::size_t digits = at;
  while (digits > begin && html[digits - 1] >= '0' && html[digits - 1] <= '9') --digits;
  reference = Slashes(html.substr(begin, at - begin)) + "_files/";
  std::int32_t number = 0;
  const std::string text = html.substr(digits, at - digits);
  if (!text.empty() && text.size() <= 9) number = std::int32_t(std::stol(text));
  return number;
}

bool CorrectFilesFolderReference(std::string& html, std::int32_t ownSlot) {
  try {
    std::string reference;
    const std::int32_t slot = ReferencedFilesElement(html, reference);
    if (slot == 0 || slot == ownSlot) return false;
    const std::string right = Slashes(GetRelativeSlotPath(ownSlot, slot) + "_files/");
    if (reference == right) return false;
    if (ReplaceAll(html, reference, right) == 0) {
      std::string backslashed = reference;
      for (char& c : backslashed)
        if (c == '/') c = '\\';
      ReplaceAll(html, backslashed, right);
    }
    return true;
  } catch (const std::exception& e) {
    std::string line;
    ToSingleLineWide(html.substr(0, 4000), line);
    if (line.size() > 180) line.resize(180);
    ShowErrorWithException("Error correcting references in an HTML text:" + std::string(CRLF) + line, &e);
    return false;
  }
}

void CorrectElementLinks(std::string& html) {
  RemoveAboutPrefix(html, "<A href=", "href=");
  constexpr std::string_view open = "<A href=\"file:///";
  if (FindNoCase(html, open) == std::string::npos) return;
  RewriteTags(html, open, [](std::string_view tag, std::string& out) {
    const std::size_t marker = tag.find(kElementMarker);
    if (marker != std::string::npos) {
      out += "<A href=\"";
      out += tag.substr(marker);
    } else {
      out += tag;
    }
  });
}

void CorrectImagePaths(const std::string& pageFile, std::string& html, bool relative) {
  CorrectImagePathsIn(ShellServices().OpenCollectionBasePath(), pageFile, html, relative);
}

void CorrectImagePathsIn(const std::string& basePath, const std::string& pageFile, std::string& html, bool relative) {
  if (FindNoCase(html, kElementMarker) != std::string::npos) CorrectElementLinks(html);
  if (FindNoCase(html, "<IMG") == std::string::npos || FindNoCase(html, "SRC=\"") == std::string::npos) return;
  RemoveAboutPrefix(html, "<IMG", "src=");
  std::int32_t ownSlot = 0;
  if (!IsSlotNumber(ChangeFileExt(ExtractFileName(pageFile), ""), ownSlot)) {
    ShowError("Wrong file used to correct image paths" + std::string(CRLF) + pageFile);
    return;
  }
  const std::string pageFolder = ExtractFilePath(pageFile);
  std::string out;
  out.reserve(html.size() + html.size() / 8);
  std::size_t pos = 0;
  for (int n = 0; n < MaxRewrittenImageTags; ++n) {
    const std::size_t tag = FindNoCase(html, "<IMG ", pos);
    if (tag == std::string::npos) break;
    const std::size_t end = TagEnd(html, tag);
    if (end == std::string::npos) break;
    out.append(html, pos, tag - pos);
    out += "<IMG ";
    const std::string_view inner(html.data() + tag + 5, end - tag - 5);
    pos = end + 1;
    const std::size_t src = FindNoCase(inner, "src=\"");
    const std::size_t close = src == std::string::npos ? src : inner.find('"', src + 5);
    std::string source, replaced;
    if (close != std::string::npos) source = std::string(inner.substr(src + 5, close - src - 5));
    if (close == std::string::npos || !NewImageSource(source, basePath, pageFolder, ownSlot, relative, replaced)) {
      out += inner;
      out += '>';
      continue;
    }
    out += "src=\"" + replaced + "\" ";
    out += inner.substr(0, src);
    out += inner.substr(close + 1);
    out += '>';
  }
  out.append(html, pos);
  html = std::move(out);
}

std::string PercentDecoded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}
