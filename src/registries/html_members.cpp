// HTML members of the text registry: the page lives in a slot file ("htm"), the member's text is the
// page's plain text, which the name index orders.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/folder_utils.h"
#include "foundation/html_file_refs.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/queue.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/page_pictures.h"
#include "registries/registry.h"

namespace {

// The whole file replaced at once: a failed write leaves the old page as it was.
void WriteReplacing(const std::string& file, const std::string& text) {
  const std::string temp = file + ".tmp";
  try {
    WriteFileData(temp, text);
  } catch (...) {
    std::remove(temp.c_str());
    throw;
  }
  if (FileRename(temp, file) != 0) {
    std::remove(temp.c_str());
    throw std::runtime_error("Cannot replace " + file);
  }
}

std::filesystem::path PicturesFolder(const std::filesystem::path& page) {
  return page.parent_path() / (page.stem().string() + "_files");
}

std::string PageFile(TRegistry& r, std::int32_t position) {
  std::string file;
  int status = 0;
  r.GetMemberFile(position, 2, file, false, status);
  return status == sfFound ? file : std::string();
}

// Whether an element other than `element` uses the member; uses beyond those listed are of elements
// not known, so they count as others.
bool UsedByOtherElements(TRegistry& r, std::int32_t position, std::int32_t element) {
  TQueue users;
  const std::int32_t total = r.GetUserList(position, users, true, false);
  if (total > users.Count()) return true;
  for (std::int32_t i = 1; i <= users.Count(); ++i)
    if (users.Get(i) != element) return true;
  return false;
}

}  // namespace

std::string TRegistry::ReadHTMLPage(std::int32_t position) {
  const std::string file = PageFile(*this, position);
  return file.empty() ? std::string() : ReadStringFromTextFile(file);
}

void TRegistry::WriteHTMLFile(const std::string& html, std::int32_t position) {
  if (CurrentAccessLevel() != alFullAccess) throw std::runtime_error("The collection is not open for writing");
  TFilesScope files(*this);
  files.Require();
  CheckRedirection(position, 0);
  TRegistryMember r;
  ReadMember(position, r);
  IRegistryCollection& c = RegistryCollection();
  // A member that was not HTML gets a slot of its own (an RTF member's slot is its place in the store).
  const bool newSlot = r.Format != tfHTML || r.FilespaceSlot <= 0;
  const std::int32_t slot = newSlot ? c.AllocateFilespaceSlot(true, true) : r.FilespaceSlot;
  if (slot <= 0) throw std::runtime_error("No free filespace slot");
  try {
    c.PrepareSlotFolder(slot);
    std::string file = c.GetSlotPath(slot, SlotFileExtension(Kind, tfHTML), 1);
    // The slot's page, whatever the case of its name (a page brought in keeps its own): a second file
    // beside it would be a slot of two files.
    if (const std::string existing = FindFirstMatchingFile(file); !existing.empty()) file = existing;
    // Sources that came in absolute (pasted, imported) become relative to the page, links to elements
    // the marker alone; then what the page shows of other pages' folders becomes its own.
    std::string page = html;
    CorrectImagePaths(file, page, true);
    CorrectFilesFolderReference(file, page, slot);
    WriteReplacing(file, page);
  } catch (...) {
    if (newSlot) c.AddEmptySlot(slot);
    throw;
  }
  if (newSlot) {
    r.FilespaceSlot = slot;
    r.SlotData = 0;
    r.Format = tfHTML;
    WriteMember(position, r);
  }
}

std::int32_t TRegistry::SaveHTMLPage(const std::string& html, const std::string& plainText, std::int32_t own,
                                     std::int32_t element) {
  return StoreHTMLPage(html, plainText, own, element, "Cannot save HTML file", "Error saving HTML file");
}

std::int32_t TRegistry::StoreHTMLPage(const std::string& html, const std::string& plainText, std::int32_t own,
                                      std::int32_t element, const char* writeFailure, const char* failure) {
  if (CurrentAccessLevel() != alFullAccess) return 0;
  std::int32_t position = 0;
  try {
    std::string key = NormalizeText(plainText);
    if (key.empty()) key = NormalizeText(html);
    if (key.empty() || UpperCaseAscii(key) == "<BR>" || key.rfind("The page cannot be displayed", 0) == 0) return 0;
    TFilesScope files(*this);
    files.Require();
    if (own > 0 && IsInvalidPosition(own)) own = 0;
    const bool ownShared = own > 0 && element > 0 && UsedByOtherElements(*this, own, element);
    const bool ownAlone = own > 0 && GetUserCount(own) <= 1 && !ownShared;
    std::string rename;   // new words for the own member, written only once its page is
    bool reused = false;  // another element's page that is this very page
    if (FindMemberPosition(key, position) && position > 0) {
      if (position == own) {
        // The same words in other markup: a page other elements use too is never rewritten by one of them.
        if (ownShared && (GetMemberFormat(own) != tfHTML || ReadHTMLPage(own) != html)) {
          MakeNameUnique(key);
          position = AddText(key);
        }
      } else if (GetMemberFormat(position) == tfHTML && GetUserCount(position) > 0) {
        // The same words on another element's page: that page is never overwritten.
        reused = ReadHTMLPage(position) == html;
        if (!reused) {
          MakeNameUnique(key);
          position = ownAlone ? own : AddText(key);
          if (ownAlone) rename = key;
        }
      }
    } else if (ownAlone) {
      position = own;
      rename = key;
    } else {
      position = AddText(key);
    }
    if (position <= 0) return 0;
    try {
      WriteHTMLFile(html, position);
    } catch (const std::exception& e) {
      // The page could not be written: its words are kept as a text, the member's old page as it was.
      ShowErrorWithException(writeFailure, &e);
      if (GetMemberFormat(position) == tfHTML && rename.empty()) return position;
      return GetMemberFormat(position) == tfHTML ? AddText(rename) : position;
    }
    if (!rename.empty()) RenameMember(position, rename, false);
    return position;
  } catch (const std::exception& e) {
    ShowErrorWithException(failure, &e);
    return 0;
  }
}

std::int32_t TRegistry::AddHTMLText(const std::string& html) {
  if (html.empty()) return 0;
  std::string text;
  HTMLToUTF8Text(html, text);
  return StoreHTMLPage(html, text, 0, 0, "Cannot write HTML text to a file", "Error saving HTML text");
}

std::int32_t TRegistry::ImportHTMLFile(const std::string& fileName, bool keepFiles) {
  try {
    if (CurrentAccessLevel() != alFullAccess) return 0;
    std::string text = NormalizeText(ReadTextFileLimited(fileName));
    if (text.empty()) text = NormalizeText(fileName);
    TFilesScope files(*this);
    files.Require();
    std::int32_t position = 0;
    const bool reused = FindMemberPosition(text, position) && position > 0;
    // The same page imported again is the member it became the first time.
    if (reused && GetMemberFormat(position) == tfHTML) return position;
    IRegistryCollection& c = RegistryCollection();
    const std::int32_t slot = keepFiles ? c.CopyFileToNewSlot(fileName) : c.AllocateFilespaceSlot(true, true);
    if (slot <= 0) throw std::runtime_error("No free filespace slot");
    if (reused) {
      TRegistryMember r;
      ReadMember(position, r);
      r.FilespaceSlot = slot;
      r.SlotData = 0;
      r.Format = tfHTML;
      WriteMember(position, r);
    } else {
      position = AddObjectMember(text, slot, tfHTML);
      if (position <= 0) {
        c.AddEmptySlot(slot);
        return 0;
      }
    }
    SetMemberFormat(position, tfHTML);
    std::string file;
    int status = 0;
    std::int32_t p = position;
    GetMemberFile(p, 2, file, false, status);
    if (c.FilterImportedHTML() && !file.empty() && status == sfFound) FilterTextFile(file, 2, "SI");
    if (keepFiles) IntegrateHTMLFolder(position, fileName);
    return position;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot import HTM file \r\n" + fileName, &e);
    return 0;
  }
}

namespace {

namespace fs = std::filesystem;

// A file the imported page brings along: where it really is (every link followed), where it goes, and
// whether it lies inside the imported page's folder.
struct TPagePart {
  fs::path real, target;
  bool inside = false;
};

fs::path RealPath(const fs::path& path) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(ResolveCaseInsensitive(path.string()), ec);
  return ec ? fs::path() : real;
}

// The files of the page's parts folder, walked without recursion. Nothing is copied as a link: a link
// to a file is resolved once and stands for the file it leads to. Only the tree's own folders are
// walked, each once; a folder reached through a link ("up -> ..", "all -> /") is left out, as are pipes
// and devices: following such a link could bring the whole disk or never end. Files outside the
// boundary are marked so: they come only when the user agrees.
std::vector<TPagePart> PartsFolderFiles(const fs::path& folder, const fs::path& target, const fs::path& boundary) {
  std::vector<TPagePart> parts;
  std::vector<std::pair<fs::path, fs::path>> open{{folder, target}};
  std::vector<fs::path> seen;
  while (!open.empty()) {
    const auto [from, to] = open.back();
    open.pop_back();
    const fs::path real = RealPath(from);
    if (real.empty() || std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
    seen.push_back(real);
    std::error_code ec;
    for (fs::directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code ignored;
      const fs::file_status own = it->symlink_status(ignored);
      if (fs::is_directory(own)) {
        open.push_back({it->path(), to / it->path().filename()});
        continue;
      }
      if (!fs::is_regular_file(own) && !fs::is_symlink(own)) continue;
      const fs::path entry = RealPath(it->path());
      if (entry.empty() || !fs::is_regular_file(entry, ignored)) continue;
      parts.push_back({entry, to / it->path().filename(), IsCanonicalPathWithin(boundary.string(), entry.string())});
    }
  }
  return parts;
}

}  // namespace

void TRegistry::IntegrateHTMLFolder(std::int32_t position, const std::string& sourceFile) {
  try {
    const fs::path sourceFolder = PicturesFolder(sourceFile);
    std::error_code ec;
    std::string file;
    int status = 0;
    std::int32_t p = position;
    GetMemberFile(p, 2, file, false, status);
    // A parts folder that is itself a link is not walked: it may lead anywhere.
    const bool folder = fs::is_directory(fs::symlink_status(sourceFolder, ec));
    if (file.empty() || status != sfFound || !fs::exists(file, ec)) {
      // Without a page there are no references to pictures beside it.
      if (!folder) return;
      throw std::runtime_error("File not found\r\n" + file + "\r\n" + "Posit=" + std::to_string(position));
    }
    const fs::path targetFolder = PicturesFolder(file);
    // What lies inside the page's own folder comes in; each file is resolved once, and that path is both
    // what is checked and what is copied.
    const fs::path boundary = RealPath(fs::absolute(sourceFile, ec).parent_path());
    std::vector<TPagePart> parts;
    std::string html = ReadStringFromTextFile(file);
    bool renamed = false;
    if (folder) {
      const fs::path realTarget = RealPath(targetFolder), realSource = RealPath(sourceFolder);
      if (IsCanonicalPathWithin(realSource.string(), realTarget.string()) ||
          IsCanonicalPathWithin(realTarget.string(), realSource.string()))
        throw std::runtime_error("Cannot copy " + sourceFolder.string());
      parts = PartsFolderFiles(sourceFolder, targetFolder, boundary);
      // The page finds its pictures under the folder's new name.
      renamed = RenameFilesFolderReferences(html, sourceFolder.filename().string(), targetFolder.filename().string());
    }
    // Pictures and stylesheets the page takes from beside it come along into its parts folder.
    std::vector<TLocalPicture> beside;
    std::vector<bool> besideInside;
    const std::string own = targetFolder.filename().string() + "/";
    std::vector<std::string> sources = PagePictureSources(html);
    for (std::string& sheet : PageStylesheetSources(html)) sources.push_back(std::move(sheet));
    for (const std::string& source : sources) {
      if (source.empty() || source.find(':') != std::string::npos || source[0] == '/' || source[0] == '\\' ||
          source[0] == '#' || source.rfind(own, 0) == 0)
        continue;
      // A version query (style.css?v=3) names the same file.
      const fs::path picture =
          RealPath(fs::path(sourceFile).parent_path() / PercentDecoded(source.substr(0, source.find_first_of("?#"))));
      if (picture.empty() || !fs::is_regular_file(picture, ec)) continue;
      beside.push_back({source, picture.string()});
      besideInside.push_back(IsCanonicalPathWithin(boundary.string(), picture.string()));
    }
    // Exactly the files the question names come in on Yes, as resolved here.
    std::vector<std::string> outside;
    for (const TPagePart& part : parts)
      if (!part.inside) outside.push_back(part.real.string());
    for (std::size_t i = 0; i < beside.size(); ++i)
      if (!besideInside[i]) outside.push_back(beside[i].File);
    if (!OutsideFilesAgreed("The page to import", outside, "the page")) {
      std::erase_if(parts, [](const TPagePart& part) { return !part.inside; });
      for (std::size_t i = beside.size(); i-- > 0;)
        if (!besideInside[i]) beside.erase(beside.begin() + std::ptrdiff_t(i));
    }
    if (folder) {
      DeleteDirectoryTree(targetFolder.string(), false);
      fs::create_directories(targetFolder, ec);
      for (const TPagePart& part : parts) {
        fs::create_directories(part.target.parent_path(), ec);
        if (!CopyFileTo(part.real.string(), part.target.string()))
          throw std::runtime_error("Cannot copy " + sourceFolder.string());
      }
      if (renamed) WriteReplacing(file, html);
    }
    KeepPicturesWithPage(*this, position, beside);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot integrate HTML directory\r\n" + sourceFile, &e);
  }
}

namespace {

struct TSourceSpan {
  std::size_t At = 0, Length = 0;
  std::string Value;  // entities decoded
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The value of the attribute `name` inside the tag that runs from `tag` to `end` (`lower` is the page in lower
// case); false when the tag has none.
bool AttributeSpan(const std::string& html, const std::string& lower, std::size_t tag, std::size_t end,
                   const std::string& name, TSourceSpan& span) {
  for (std::size_t at = lower.find(name, tag + 1); at != std::string::npos && at < end;
       at = lower.find(name, at + name.size())) {
    if (!IsBlank(lower[at - 1])) continue;
    std::size_t v = at + name.size();
    while (v < end && IsBlank(lower[v])) ++v;
    if (v >= end || lower[v] != '=') continue;
    ++v;
    while (v < end && IsBlank(lower[v])) ++v;
    if (v >= end) return false;
    std::size_t first = v, last;
    if (html[v] == '"' || html[v] == '\'') {
      first = v + 1;
      last = html.find(html[v], first);
      if (last == std::string::npos || last > end) return false;
    } else {
      last = first;
      while (last < end && !IsBlank(html[last])) ++last;
    }
    span.At = first;
    span.Length = last - first;
    span.Value = html.substr(first, last - first);
    DecodeHTMLEntities(span.Value, false, true);
    return true;
  }
  return false;
}

// Where each tag `open` (such as "<img") names its file in the attribute `name`, in page order; `keep`
// chooses among the tags (given the tag's text in lower case).
template <class Keep>
std::vector<TSourceSpan> FileSpans(const std::string& html, const std::string& open, const std::string& name, Keep keep) {
  std::vector<TSourceSpan> spans;
  const std::string lower = LowerCaseAscii(html);
  for (std::size_t tag = lower.find(open); tag != std::string::npos; tag = lower.find(open, tag + open.size())) {
    const std::size_t after = tag + open.size();
    if (after < lower.size() && !IsBlank(lower[after]) && lower[after] != '/') continue;
    const std::size_t end = TagEnd(lower, tag);
    if (end == std::string::npos) break;
    TSourceSpan span;
    if (keep(lower.substr(tag, end - tag)) && AttributeSpan(html, lower, tag, end, name, span))
      spans.push_back(std::move(span));
  }
  return spans;
}

// Where each <img> tag's src value stands in the page.
std::vector<TSourceSpan> PictureSpans(const std::string& html) {
  return FileSpans(html, "<img", "src", [](const std::string&) { return true; });
}

// Where each stylesheet link's href stands in the page.
std::vector<TSourceSpan> StylesheetSpans(const std::string& html) {
  return FileSpans(html, "<link", "href", [](const std::string& tag) {
    TSourceSpan rel;
    return AttributeSpan(tag, tag, 0, tag.size(), "rel", rel) && rel.Value.find("stylesheet") != std::string::npos &&
           rel.Value.find("alternate") == std::string::npos;
  });
}

// The files the page shows from elsewhere, pictures and stylesheets, in page order.
std::vector<TSourceSpan> PartSpans(const std::string& html) {
  std::vector<TSourceSpan> spans = PictureSpans(html), sheets = StylesheetSpans(html);
  spans.insert(spans.end(), sheets.begin(), sheets.end());
  std::sort(spans.begin(), spans.end(), [](const TSourceSpan& a, const TSourceSpan& b) { return a.At < b.At; });
  return spans;
}

// A file name that needs no escaping in a page.
std::string PlainPartName(const std::string& file) {
  std::string name = ExtractFileName(file), out;
  for (char c : name) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_';
  while (!out.empty() && out.front() == '.') out.erase(0, 1);
  return out.empty() ? std::string("picture") : out;
}

}  // namespace

std::vector<std::string> PagePictureSources(const std::string& html) {
  std::vector<std::string> sources;
  for (TSourceSpan& span : PictureSpans(html)) sources.push_back(std::move(span.Value));
  return sources;
}

std::string PageStylesheetsText(const std::string& html, const std::string& pageFile, std::size_t limit) {
  namespace fs = std::filesystem;
  const std::string lower = LowerCaseAscii(html);
  const std::size_t body = lower.find("<body");
  if (body == std::string::npos) return {};
  const std::string head = html.substr(0, body), headLower = lower.substr(0, body);
  std::vector<std::pair<std::size_t, std::string>> sheets;  // where each stands, and its markup
  std::size_t size = 0;
  for (std::size_t at = headLower.find("<style"); at != std::string::npos; at = headLower.find("<style", at + 6)) {
    const std::size_t end = headLower.find("</style>", at);
    if (end == std::string::npos) break;
    sheets.push_back({at, head.substr(at, end + 8 - at)});
    size += end + 8 - at;
  }
  // Only sheets in the page's own folder tree are read: a decoded name may climb out ("../", "%2F") or be
  // a link that leads elsewhere, so the resolved file is what is checked and what is read.
  const fs::path folder = RealPath(fs::path(pageFile).parent_path());
  for (const TSourceSpan& span : StylesheetSpans(head)) {
    const std::string& href = span.Value;
    if (folder.empty() || href.empty() || href.find(':') != std::string::npos || href[0] == '/' || href[0] == '\\')
      continue;
    std::error_code ec;
    const fs::path file = RealPath(folder / PercentDecoded(href.substr(0, href.find_first_of("?#"))));
    if (file.empty() || !IsCanonicalPathWithin(folder.string(), file.string()) || !fs::is_regular_file(file, ec))
      continue;
    // Opened as a regular file only: a pipe or a device is passed over, never waited on. A sheet larger
    // than what is left of the limit is passed over unread (it may state gigabytes and hold nothing).
    const std::optional<std::string> read = ReadSmallFile(file.string(), size < limit ? limit - size : 0);
    if (!read && errno == EFBIG) continue;
    const std::string css = read.value_or("");
    if (FindNoCase(css, "</style") != std::string::npos) continue;
    sheets.push_back({span.At, "<style>" + css + "</style>"});
    size += css.size();
  }
  if (size > limit) return {};
  std::sort(sheets.begin(), sheets.end());
  std::string out;
  for (const auto& sheet : sheets) out += sheet.second;
  return out;
}

std::vector<std::string> PageStylesheetSources(const std::string& html) {
  std::vector<std::string> sources;
  for (TSourceSpan& span : StylesheetSpans(html)) sources.push_back(std::move(span.Value));
  return sources;
}

int KeepPicturesWithPage(TRegistry& registry, std::int32_t position, const std::vector<TLocalPicture>& pictures) {
  namespace fs = std::filesystem;
  if (pictures.empty()) return 0;
  try {
    const std::string page = PageFile(registry, position);
    if (page.empty()) return 0;
    std::string html = ReadStringFromTextFile(page);
    const std::vector<TSourceSpan> spans = PartSpans(html);
    const fs::path folder = PicturesFolder(page);
    const std::string reference = folder.filename().string() + "/";
    std::vector<std::string> copies(pictures.size());  // the reference of each picture once copied
    int kept = 0;
    std::string out;
    std::size_t done = 0;
    for (const TSourceSpan& span : spans) {
      std::size_t k = 0;
      while (k < pictures.size() && pictures[k].Source != span.Value) ++k;
      if (k == pictures.size()) continue;
      if (copies[k].empty()) {
        std::error_code ec;
        if (!fs::is_regular_file(pictures[k].File, ec)) continue;
        std::string name = PlainPartName(pictures[k].File);
        for (int n = 2; fs::exists(folder / name, ec); ++n) name = std::to_string(n) + "-" + PlainPartName(pictures[k].File);
        // Through the write gate: after a refused write the page and its folder stay as they are.
        if (WriteGateRefuses((folder / name).string()))
          throw std::system_error(errno, FileErrorCategory(), "Cannot copy " + pictures[k].File);
        fs::create_directories(folder, ec);
        CopyFileOver(pictures[k].File, (folder / name).string(), ec);
        if (ec) throw std::runtime_error("Cannot copy " + pictures[k].File + ": " + ec.message());
        copies[k] = reference + name;
        ++kept;
      }
      out.append(html, done, span.At - done);
      out += copies[k];
      done = span.At + span.Length;
    }
    if (kept == 0) return 0;
    out.append(html, done, std::string::npos);
    WriteReplacing(page, out);
    return kept;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot keep the pictures of the page", &e);
    return 0;
  }
}
