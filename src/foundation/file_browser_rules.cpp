/*
 * Holds the decisions of a file browser apart from its windows: which kind a file name belongs to,
 * what a typed name means, which entries a folder shows and what the status texts say. The kinds
 * come from one table that serves names, filters and extension lookup. ResolveTypedName takes the
 * dialog's state as input and describes the outcome in a result structure; it can show messages
 * and create a folder on the way. ListBrowserFolder can work with the masks that FilterMasks cuts
 * out of a filter.
 */
#include "foundation/file_browser_rules.h"

#include <algorithm>
#include <filesystem>

#include "foundation/dates.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/folder_utils.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "platform/paths.h"

namespace {

// A row's index is the kind number that FileKindOfName returns, so the order of the rows must
// agree with the fk constants. Extensions can hold more than Filter offers: TIF counts as a
// graphic file but is not among the masks.
struct TKindRow {
  const char* Name;
  const char* Filter;
  std::vector<std::string> Extensions;
};

const std::vector<TKindRow>& Kinds() {
  static const std::vector<TKindRow> rows = {
      {"Korvantis collection", "Collection (*.kno)|*.kno", {"KNO"}},
      {"Text files", "Text files (*.txt; *.htm; *.html; *.xml; *.rtf; *.flt)|*.txt;*.htm;*.html;*.xml;*.rtf;*.flt",
       {"TXT", "RTF", "HTM", "HTML", "XML", "SCR", "FLT"}},
      {"Graphic files",
       "Graphic files (*.bmp; *.gif; *.jpg; *.jpeg; *.wmf; *.png)|*.bmp;*.gif;*.jpg;*.jpeg;*.wmf;*.png",
       {"BMP", "GIF", "JPG", "JPEG", "WMF", "PNG", "TIF", "PCX"}},
      {"Sound files",
       "Sound files (*.wav; *.mp3; *.wma; *.m3u; *.mid; *.rmi; *.ra)|*.wav;*.mp3;*.wma;*.m3u;*.mid;*.rmi;*.ra",
       {"MID", "RMI", "MP3", "RA", "M3U", "WAV", "WMA"}},
      {"Video files", "Video files (*.avi;*.mpg;*.mpeg;*.mov;*.wmv)|*.avi;*.mpg;*.mpeg;*.mov;*.wmv",
       {"AVI", "MPG", "MPEG", "MOV", "WMV"}},
      {"Subset files", "Subset files (*.sub)|*.sub", {"SUB"}},
      {"Binary files", "Binary (*.exe; *.dll; *.hlp; *.*)|*.exe;*.dll;*.hlp;*.*", {}},
  };
  return rows;
}

std::string UpperExtension(const std::string& name) { return UpperCaseAscii(ExtractExtension(name)); }

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Splits at the last separator ('/' or '\').
void SplitTyped(const std::string& typed, std::string& folder, std::string& name) {
  // The separator stays with the folder part, so "/a.txt" gives the folder "/" and not an empty
  // one, which would mean that no folder was typed.
  const std::size_t cut = typed.find_last_of("/\\");
  if (cut == std::string::npos) {
    folder.clear();
    name = typed;
  } else {
    folder = typed.substr(0, cut + 1);
    name = typed.substr(cut + 1);
  }
}

std::string Absolute(const std::string& base, const std::string& part) {
  // A part that starts with a separator stands on its own; otherwise it is taken relative to base.
  if (!part.empty() && (part[0] == '/' || part[0] == '\\')) return RemoveTrailingBackslash(ResolvePath(part));
  return RemoveTrailingBackslash(ResolvePath(JoinPath(base, part)));
}

}  // namespace

std::uint8_t FileKindOfName(const std::string& name) {
  const std::string ext = UpperExtension(name);
  if (ext.empty()) return fkBinary;
  // Stops before the last row, the binary one, which has no extensions and takes whatever matched
  // nothing.
  for (std::size_t k = 0; k + 1 < Kinds().size(); ++k) {
    const auto& list = Kinds()[k].Extensions;
    if (std::find(list.begin(), list.end(), ext) != list.end()) return std::uint8_t(k);
  }
  return fkBinary;
}

std::string FileKindFilter(std::uint8_t kind) {
  return kind < Kinds().size() ? Kinds()[kind].Filter : "Any file (*.*)|*.*";
}

std::string FileKindName(std::uint8_t kind) { return kind < Kinds().size() ? Kinds()[kind].Name : "Unknown type"; }

// Takes the masks after the first bar, or the whole text without one: "Text|*.txt; *.htm" gives
// "*.txt" and "*.htm".
std::vector<std::string> FilterMasks(const std::string& filter) {
  std::vector<std::string> masks;
  const std::size_t bar = filter.find('|');
  const std::string list = bar == std::string::npos ? filter : filter.substr(bar + 1);
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t end = list.find(';', at);
    if (end == std::string::npos) end = list.size();
    std::string mask = list.substr(at, end - at);
    // For a mask of nothing but spaces the search gives npos, which erases it whole, and the next
    // line drops it.
    mask.erase(0, mask.find_first_not_of(' '));
    if (!mask.empty()) masks.push_back(mask);
    at = end + 1;
  }
  return masks;
}

bool IsCollectionFileName(const std::string& name) { return UpperExtension(name) == "KNO"; }

bool IsHTMLFileName(const std::string& name) {
  const std::string ext = UpperExtension(name);
  return ext == "HTM" || ext == "HTML";
}

std::string ParentFolderOf(const std::string& folder) {
  const std::string parent = ExtractParentDirectory(RemoveTrailingBackslash(folder));
  // A folder without a parent, such as the root, is its own parent here, so going up stays put.
  return parent.empty() ? folder : parent;
}

// Tests the possible meanings of the typed text in a fixed order and returns at the first that
// fits, so moving a case changes which one wins. Folder, drive and mask cases come first, then
// existing files from the exact name to looser matches, and last the name of a file to be saved.
TTypedNameOutcome ResolveTypedName(const TTypedName& in) {
  TTypedNameOutcome out;
  // The folder list has the focus: Enter opens the focused folder.
  if (in.FolderListFocused) {
    out.NewFolder = in.FocusedFolder.empty() ? in.Folder : in.FocusedFolder;
    return out;
  }
  const std::string text = MapUNCPathToDrive(in.Typed);
  if (text == "..") {
    out.NewFolder = ParentFolderOf(in.Folder);
    return out;
  }
  std::string folderPart, namePart;
  SplitTyped(text, folderPart, namePart);
  // The length test guards the look at the second character. Nothing but the message results when
  // the drive is not available.
  if (folderPart.size() > 1 && folderPart[1] == ':' && !IsDriveAvailable(folderPart)) {
    ShowError(std::string("Drive cannot be used: ") + text[0] + ":\\");
    return out;
  }
  std::string folder = in.Folder;
  if (!folderPart.empty()) {
    const std::string target = Absolute(in.Folder, folderPart);
    if (IsExistingDirectory(target)) {
      folder = target;
      out.NewFolder = target;
    } else {
      // A folder made on Yes takes the name on as an existing one would (a save goes on into it).
      if (AskYesNo("Path does not exist\r\n" + target + "\r\n\r\nCreate?") != mrYes) return out;
      CreateDirectoryPath(target);
      // The folder is looked up again after the attempt, so a failed creation ends here without a
      // new folder in the outcome.
      if (!IsExistingDirectory(target)) return out;
      folder = target;
      out.NewFolder = target;
    }
  }
  if (HasWildcard(namePart)) {
    out.NewMask = namePart;
    return out;
  }
  const std::string path = JoinPath(folder, namePart);
  out.Result = path;
  // Must precede the folder test below: with both a folder "french" and a file "french.kno",
  // typing "french" picks the collection.
  if (in.FileKind == fkCollection && !namePart.empty() && IsExistingFile(path + ".kno")) {
    out.Result = ResolvePath(path + ".kno");
    out.Close = true;
    return out;
  }
  // An empty name means that just a folder, or nothing, was typed; path is then the folder itself.
  if (namePart.empty() || IsExistingDirectory(path)) {
    out.Result.clear();
    out.NewFolder = RemoveTrailingBackslash(ResolvePath(path));
    out.SelectEdit = true;
    return out;
  }
  // With multiple selection the typed text is handed back as it stands, and the highlighted files
  // form the list. The paths are compared as plain strings, so SelectedFiles must be built like
  // path, from folder and name.
  if (in.Multiple) {
    out.Result = in.Typed;
    out.ResultList = in.SelectedFiles;
    // A file the user typed that is not among the highlighted ones is the one chosen.
    if (IsExistingFile(path) &&
        std::find(in.SelectedFiles.begin(), in.SelectedFiles.end(), path) == in.SelectedFiles.end()) {
      out.Result = ResolvePath(path);
      out.ResultList = {out.Result};
    }
    out.Close = true;
    return out;
  }
  if (IsExistingFile(path)) {
    out.Result = ResolvePath(path);
    out.Close = true;
    return out;
  }
  // A name typed without its extension: "notes" finds "notes.txt" when the default is "txt".
  if (!in.DefaultExtension.empty() && IsExistingFile(path + "." + in.DefaultExtension)) {
    out.Result = ResolvePath(path + "." + in.DefaultExtension);
    out.Close = true;
    return out;
  }
  // The last search accepts whatever extension is there; the match is joined to the folder again
  // to make a full path.
  if (const std::string match = FindMatchingFileName(path + ".*"); !match.empty()) {
    out.Result = JoinPath(folder, match);
    out.Close = true;
    return out;
  }
  // No file was found, so the edit field gets the focus; a successful save below takes this back.
  out.FocusEdit = true;
  if (text.find('[') != std::string::npos) {
    std::string bare = text;
    bare.erase(std::remove_if(bare.begin(), bare.end(), [](char c) { return c == '[' || c == ']'; }), bare.end());
    // Starts from in.Folder and not from folder, because the text still contains its folder part.
    // "[docs]" is looked up as "docs".
    const std::string target = Absolute(in.Folder, bare);
    if (!bare.empty() && IsExistingDirectory(target)) {
      out.Result.clear();
      out.NewFolder = target;
      out.ClearEdit = true;
      return out;
    }
  }
  if (in.OpenMode) {
    out.Result.clear();
    return out;
  }
  std::string save = path;
  // The default extension is added just when the name has none: "report" becomes "report.txt",
  // "report.doc" stays.
  if (ExtractExtension(namePart).empty() && !in.DefaultExtension.empty()) save += "." + in.DefaultExtension;
  // An existing file is accepted without the creation test, and no question about replacing it is
  // asked here.
  if (IsExistingFile(save) || CanCreateFile(save)) {
    out.Result = save;
    out.Close = true;
    out.FocusEdit = false;
  } else {
    out.Result.clear();
  }
  return out;
}

std::string FileStatusDateText(const std::string& path) {
  TDateTime date = 0;
  if (!FileModifiedDate(path, date)) return "Unknown";
  return FormatDateTime("c", date);
}

std::string FileStatusText(const std::string& path, int width, int height) {
  if (!IsExistingFile(path)) return "-";
  std::string text =
      " " + ExtractFileName(path) + ", " + FileStatusDateText(path) + ", " + FileSizeDescription(path);
  // A negative width or height leaves the picture size out.
  if (width >= 0 && height >= 0) text += ", " + std::to_string(width) + "x" + std::to_string(height);
  return text;
}

std::string TooLargeToPreviewText(const std::string& path, std::int64_t size, std::int64_t limit) {
  return "Warning! File too large to preview!\r\nFile: " + path + "\r\nSize: " + SizeToText(double(size)) +
         "\r\nPreview size limit: " + SizeToText(double(limit)) + "\r\nPress F5 to preview\r\nPress F3 to open";
}

// Lists folders whatever the masks say, and regular files that match at least one mask. A folder
// that cannot be opened gives an empty listing, since the error goes into ec and the loop does not
// start.
TBrowserListing ListBrowserFolder(const std::string& folder, const std::vector<std::string>& masks, bool hidden) {
  TBrowserListing listing;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!hidden && !name.empty() && name[0] == '.') continue;
    // Kept apart from ec, which ends the loop: one entry whose type cannot be read must not cut
    // the listing short.
    std::error_code statError;
    if (it->is_directory(statError)) {
      listing.Folders.push_back(std::move(name));
      continue;
    }
    if (!it->is_regular_file(statError)) continue;
    for (const std::string& mask : masks)
      if (MatchesMask(name, mask)) {
        // The name is moved away here, so the loop over the masks has to stop; this also lists a
        // file once when two masks fit.
        listing.Files.push_back(std::move(name));
        break;
      }
  }
  const auto byName = [](const std::string& a, const std::string& b) {
    const std::string ua = UpperCaseAscii(a), ub = UpperCaseAscii(b);
    // Names that differ just in case compare equal in upper case; the plain comparison then gives
    // them a fixed order.
    return ua != ub ? ua < ub : a < b;
  };
  std::sort(listing.Folders.begin(), listing.Folders.end(), byName);
  std::sort(listing.Files.begin(), listing.Files.end(), byName);
  return listing;
}
