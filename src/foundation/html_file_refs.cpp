#include "foundation/html_file_refs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/filespace.h"
#include "foundation/folder_utils.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/record_file.h"
#include "foundation/shell_services.h"
#include "foundation/text_blocks.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/file_calls.h"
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

// Whether a relative source already names the file that its new relative form names, seen from the
// page's folder.
bool NamesTheSameFile(const std::string& pageFolder, const std::string& source, const std::string& replaced) {
  if (source.empty() || source[0] == '/' || source[0] == '\\' || source.find(':') != std::string::npos) return false;
  const std::filesystem::path folder(Slashes(pageFolder));
  return (folder / source).lexically_normal() == (folder / replaced).lexically_normal();
}

// The name a page uses for its parts folder, as written in the page and as an address writes it.
std::vector<std::string> FolderSpellings(const std::string& folderName) {
  std::vector<std::string> out{folderName};
  std::string encoded;
  for (char c : folderName) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
  if (encoded != folderName) out.push_back(encoded);
  return out;
}

bool NameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_-.%~/\\").find(c) != std::string_view::npos;
}

// Whether a folder name found at `at` starts a relative reference: not the tail of a longer name
// ("11_files" for "1_files") nor a folder elsewhere ("../x_files"); "./" before it is the page's own folder.
bool StartsReference(const std::string& html, std::size_t at) {
  if (at == 0) return true;
  if (at >= 2 && html.compare(at - 2, 2, "./") == 0) return at == 2 || !NameCharacter(html[at - 3]);
  return !NameCharacter(html[at - 1]);
}

// The next "_files" followed by a separator, from `from`.
std::size_t FindFilesFolder(const std::string& text, std::size_t from) {
  for (std::size_t at = FindNoCase(text, "_files", from); at != std::string::npos;
       at = FindNoCase(text, "_files", at + 6))
    if (at + 6 < text.size() && (text[at + 6] == '/' || text[at + 6] == '\\')) return at;
  return std::string::npos;
}

// A relative reference to a slot's parts folder inside a tag: "<prefix><slot>_files/<rest><suffix>".
struct TFolderReference {
  std::size_t Begin = 0, End = 0;  // the whole value in the tag's text
  std::string Prefix;              // the way to the folder, with "/" separators
  std::int32_t Slot = 0;
  std::string Rest;    // the path inside the folder, as the page writes it, with "/" separators
  std::string Suffix;  // a query or fragment
};

bool ParseFolderReference(const std::string& text, std::size_t at, TFolderReference& r) {
  constexpr std::string_view before = "\"'=( \t\r\n<>", after = "\"' \t\r\n<>)";
  std::size_t digits = at;
  while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
  // Only a folder named by its slot number alone: "Chapter 5_files" belongs to no slot.
  if (digits == at || at - digits > 9) return false;
  std::size_t begin = digits;
  while (begin > 0 && before.find(text[begin - 1]) == std::string_view::npos) --begin;
  if (digits > begin && text[digits - 1] != '/' && text[digits - 1] != '\\') return false;
  std::size_t end = at + 7;
  while (end < text.size() && after.find(text[end]) == std::string_view::npos) ++end;
  r.Begin = begin;
  r.End = end;
  r.Prefix = Slashes(text.substr(begin, digits - begin));
  // Addresses elsewhere and absolute paths are no page's neighbours.
  if (r.Prefix.find(':') != std::string::npos || (!r.Prefix.empty() && r.Prefix[0] == '/')) return false;
  r.Slot = std::int32_t(std::stol(text.substr(digits, at - digits)));
  if (r.Slot <= 0) return false;
  std::string rest = Slashes(text.substr(at + 7, end - at - 7));
  const std::size_t query = rest.find_first_of("?#");
  if (query != std::string::npos) {
    r.Suffix = rest.substr(query);
    rest.resize(query);
  }
  r.Rest = rest;
  return !rest.empty();
}

// Whether the two regular files hold the same bytes. One that states far more than it stores (a sparse
// file) is not read for it: it counts as another file, whose copy keeps its holes.
bool SameFileContents(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const int fa = FileOpen(a, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0, &sa);
  if (fa < 0) return false;
  const int fb = FileOpen(b, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0, &sb);
  if (fb < 0) {
    ::close(fa);
    return false;
  }
  const auto sparse = [](const struct stat& st) {
    return st.st_size > std::int64_t(st.st_blocks) * 512 + TRecordFile::kDenseSlack;
  };
  bool same = sa.st_size == sb.st_size && !sparse(sa) && !sparse(sb);
  std::vector<char> x(65536), y(65536);
  for (off_t at = 0; same && at < sa.st_size;) {
    int ea = 0, eb = 0;
    const std::size_t n = FileReadAt(fa, x.data(), x.size(), at, ea), m = FileReadAt(fb, y.data(), y.size(), at, eb);
    same = ea == 0 && eb == 0 && n == m && n > 0 && std::memcmp(x.data(), y.data(), n) == 0;
    at += off_t(n);
  }
  ::close(fa);
  ::close(fb);
  return same;
}

// Copies into a page's own parts folder, as the finished file or nothing; a refusal throws.
void CopyPart(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::error_code ec;
  if (!CopyFileWhole(source.string(), target.string(), ec))
    throw std::system_error(ec, "Cannot copy " + source.string() + " to " + target.string());
}

// Copies the file `rest` of the parts folder `from` into `to` (once: the same file there is taken as it
// is; another of its name makes the copy take a numbered name, which `rest` then holds). False when the
// file is not there, is no regular file, or would lie outside either folder or, with every link on the way
// followed, outside root (the collection's folder of pages: a parts folder linked elsewhere lends nothing).
bool TakeOverPart(const std::filesystem::path& root, const std::filesystem::path& from,
                  const std::filesystem::path& to, std::string& rest) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string decoded = PercentDecoded(rest);
  const fs::path pages = fs::weakly_canonical(ResolvePath(root.string()), ec);
  if (ec) return false;
  const fs::path folder = fs::weakly_canonical(ResolvePath(from.string()), ec);
  if (ec || !IsCanonicalPathWithin(pages.string(), folder.string())) return false;
  const fs::path source = fs::weakly_canonical(ResolvePath((from / ToNativePath(decoded)).string()), ec);
  if (ec || !IsCanonicalPathWithin(folder.string(), source.string()) ||
      !fs::is_regular_file(fs::symlink_status(source, ec)))
    return false;
  fs::path target = to / ToNativePath(decoded);
  const fs::path own = fs::weakly_canonical(to, ec);
  if (ec || !IsCanonicalPathWithin(pages.string(), own.string()) ||
      !IsCanonicalPathWithin(own.string(), fs::weakly_canonical(target, ec).string()))
    return false;
  const std::string name = target.filename().string();
  const std::size_t slash = rest.rfind('/');
  for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) {
    if (SameFileContents(source.string(), target.string())) return true;
    target.replace_filename(std::to_string(n) + "-" + name);
    rest = (slash == std::string::npos ? std::string() : rest.substr(0, slash + 1)) + std::to_string(n) + "-" +
           rest.substr(slash == std::string::npos ? 0 : slash + 1);
  }
  CopyPart(source, target);
  // A stylesheet takes along what it names beside itself (its pictures and fonts); one too large to be a
  // stylesheet is not read for it.
  if (LowerCaseAscii(source.extension().string()) == ".css" && TextFileBeyondContent(source.string()).empty()) {
    const std::string css = ReadStringFromTextFile(source.string());
    const std::size_t cut = decoded.rfind('/');
    const std::string base = cut == std::string::npos ? std::string() : decoded.substr(0, cut + 1);
    for (std::size_t at = FindNoCase(css, "url("); at != std::string::npos; at = FindNoCase(css, "url(", at + 4)) {
      const std::size_t close = css.find(')', at);
      if (close == std::string::npos) break;
      std::string named = css.substr(at + 4, close - at - 4);
      TrimCharSet(named, MakeCharSet(" \t\r\n\"'"), true, true);
      named = named.substr(0, named.find_first_of("?#"));
      if (named.empty() || named.find(':') != std::string::npos || named[0] == '/' || named[0] == '\\') continue;
      const fs::path part = fs::weakly_canonical(ResolvePath((from / ToNativePath(base + named)).string()), ec);
      const fs::path copy = to / ToNativePath(base + named);
      if (ec || !IsCanonicalPathWithin(folder.string(), part.string()) ||
          !fs::is_regular_file(fs::symlink_status(part, ec)) ||
          !IsCanonicalPathWithin(own.string(), fs::weakly_canonical(copy, ec).string()) ||
          fs::exists(fs::symlink_status(copy, ec)))
        continue;
      // A part that cannot be read is left out; a write the system refuses ends the correction.
      if (!CopyFileWhole(part.string(), copy.string(), ec) && IsRefusedWrite(ec.value()))
        throw std::system_error(ec, "Cannot copy " + part.string() + " to " + copy.string());
    }
  }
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
    if (!std::filesystem::is_directory(ResolvePath(sourceFolder), ec)) return true;
    // A parts folder that is a link holds nothing of the page: it may lead anywhere, and the tree copy
    // leaves a linked folder out.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(ResolvePath(sourceFolder), ec))) return true;
    std::string text = ReadStringFromTextFile(source);
    if (!SameText(sourceRef, destRef)) RenameFilesFolderReferences(text, sourceRef, destRef);
    if (!WriteStringToTextFile(destination, text)) throw std::runtime_error("Cannot write " + destination);
    // The folder copy reports its own failure.
    return CopyDirectoryTree(ResolvePath(sourceFolder), destFolder, true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error copying an HTML file: " + source, &e);
    return false;
  }
}

std::int32_t ReferencedFilesElement(const std::string& html, std::string& reference) {
  for (std::size_t at = FindFilesFolder(html, 0); at != std::string::npos; at = FindFilesFolder(html, at + 7)) {
    TFolderReference r;
    if (!ParseFolderReference(html, at, r)) continue;
    reference = r.Prefix + std::to_string(r.Slot) + "_files/";
    return r.Slot;
  }
  return 0;
}

bool CorrectFilesFolderReference(const std::string& pageFile, std::string& html, std::int32_t ownSlot) {
  namespace fs = std::filesystem;
  try {
    std::string first;
    if (ownSlot <= 0 || ReferencedFilesElement(html, first) == 0) return false;
    const fs::path page(pageFile);
    const std::string ownName = std::to_string(ownSlot) + "_files";
    const fs::path ownFolder = page.parent_path() / ownName;
    // The folder of all pages, which the slots' folders lie under: up one level per folder of the own slot.
    int level = 0;
    std::uint8_t d[4];
    GetSlotFolders(ownSlot, level, d[0], d[1], d[2], d[3]);
    fs::path pages = page.parent_path();
    for (int i = 0; i < level; ++i) pages = pages.parent_path();
    bool changed = false;
    RewriteTags(html, "<", [&](std::string_view tag, std::string& out) {
      if (tag.substr(0, 4) == "<!--") {
        out += tag;
        return;
      }
      std::string text(tag);
      for (std::size_t at = FindFilesFolder(text, 0); at != std::string::npos; at = FindFilesFolder(text, at + 7)) {
        TFolderReference r;
        if (!ParseFolderReference(text, at, r)) continue;
        std::string rest = r.Rest;
        if (r.Slot == ownSlot) {
          // The page's own folder lies beside it, whatever way there the reference took.
          if (r.Prefix.empty() || r.Prefix == "./") continue;
        } else {
          // Another page's folder: what this page uses from it becomes its own, so that it stays when the
          // other page goes.
          const fs::path from = page.parent_path() / ToNativePath(GetRelativeSlotPath(ownSlot, r.Slot) + "_files");
          if (!TakeOverPart(pages, from, ownFolder, rest)) continue;
        }
        // "./" before the folder says the same: it is kept as the page wrote it.
        const std::string value = (r.Prefix == "./" ? "./" : "") + ownName + "/" + rest + r.Suffix;
        text.replace(r.Begin, r.End - r.Begin, value);
        at = r.Begin + value.size() - 7;
        changed = true;
      }
      out += text;
    });
    return changed;
  } catch (const std::exception& e) {
    std::string line;
    ToSingleLineWide(html.substr(0, 4000), line);
    if (line.size() > 180) line.resize(180);
    ShowErrorWithException("Error correcting references in an HTML text:" + std::string(CRLF) + line, &e);
    return false;
  }
}

std::vector<std::int32_t> ReferencedFilesSlots(const std::string& html) {
  std::vector<std::int32_t> slots;
  if (FindNoCase(html, "_files") == std::string::npos) return slots;
  std::string scratch = html;
  RewriteTags(scratch, "<", [&](std::string_view tag, std::string&) {
    if (tag.substr(0, 4) == "<!--") return;
    const std::string text(tag);
    for (std::size_t at = FindFilesFolder(text, 0); at != std::string::npos; at = FindFilesFolder(text, at + 7)) {
      TFolderReference r;
      if (ParseFolderReference(text, at, r) && std::find(slots.begin(), slots.end(), r.Slot) == slots.end())
        slots.push_back(r.Slot);
    }
  });
  return slots;
}

bool RenameFilesFolderReferences(std::string& html, const std::string& from, const std::string& to) {
  bool changed = false;
  for (const std::string& spelling : FolderSpellings(from)) {
    if (spelling == to) continue;
    const std::string find = spelling + "/";
    for (std::size_t at = FindNoCase(html, find); at != std::string::npos; at = FindNoCase(html, find, at)) {
      if (!StartsReference(html, at)) {
        at += find.size();
        continue;
      }
      html.replace(at, find.size(), to + "/");
      at += to.size() + 1;
      changed = true;
    }
  }
  return changed;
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
    const std::string_view inner(html.data() + tag + 5, end - tag - 5);
    pos = end + 1;
    const std::size_t src = FindNoCase(inner, "src=\"");
    const std::size_t close = src == std::string::npos ? src : inner.find('"', src + 5);
    std::string source, replaced;
    if (close != std::string::npos) source = std::string(inner.substr(src + 5, close - src - 5));
    // A tag whose source stays is kept as the page wrote it: a page saved as it was shown is stored as it was.
    if (close == std::string::npos || !NewImageSource(source, basePath, pageFolder, ownSlot, relative, replaced) ||
        (relative && NamesTheSameFile(pageFolder, source, replaced))) {
      out.append(html, tag, pos - tag);
      continue;
    }
    out += "<IMG src=\"" + replaced + "\" ";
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
