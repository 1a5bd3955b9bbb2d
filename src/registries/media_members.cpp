/*
 * Turns member positions into files and back for the registries whose members are files. On the
 * way out, GetMemberFile gives a path and a status, and the path goes on to a picture control, a
 * media player, the desktop or the script writer. On the way in, a chosen or downloaded file is
 * checked, possibly renamed or converted, placed in a filespace slot and given a member name.
 * Position 0 stands for no member in both directions. Confirmations for running programs are kept
 * outside the collection, in the main settings, keyed by file content.
 */
#include "registries/media_members.h"

#include <filesystem>
#include <fstream>
#include <string_view>

#include "components/picture_helpers.h"
#include "foundation/dates.h"
#include "foundation/desktop_files.h"
#include "foundation/downloads.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/folder_utils.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/open_external.h"
#include "foundation/shell_services.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/file_calls.h"
#include "platform/file_hash.h"
#include "platform/ini.h"
#include "registries/collection_link.h"
#include "registries/registry.h"
#include "platform/file_streams.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

std::function<std::string(int kind, const std::string& folder)> ChooseRegistryFile;

std::string ChooseFileForRegistry(int kind, const std::string& folder) {
  // Calling an empty std::function would throw, hence the test. The plain dialog is not told the
  // registry's kind.
  return ChooseRegistryFile ? ChooseRegistryFile(kind, folder) : BrowseForFile(folder);
}

// Strips leading spaces but not tabs, and trailing CR and LF but not trailing spaces: "  a = 1
// \r\n" is kept as "a = 1 ".
std::vector<std::string> ScriptLinesToSave(const std::vector<std::string>& lines) {
  std::vector<std::string> result;
  for (const std::string& line : lines) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    std::string kept = line.substr(first);
    while (!kept.empty() && (kept.back() == '\r' || kept.back() == '\n')) kept.pop_back();
    // Needed besides the test above: a line such as "  \r\n" has a character that is no space, yet
    // nothing remains once its line end is gone.
    if (!kept.empty()) result.push_back(std::move(kept));
  }
  return result;
}

// With asNew, position first names the script whose name is proposed with "New " in front, and
// then becomes the new member's position. It has already changed if a later step fails, so a false
// result does not mean that position is the old one.
bool SaveScript(TRegistry& scripts, const std::vector<std::string>& lines, std::int32_t& position, bool asNew) {
  try {
    const std::vector<std::string> kept = ScriptLinesToSave(lines);
    if (asNew) {
      std::string text;
      // The name is looked up through a copy, so that position still holds the caller's value if
      // the naming is cancelled.
      std::int32_t p = position;
      if (p != 0) scripts.GetMemberText(p, text);
      std::string name = "New " + text;
      if (!scripts.PrepareNewName(name, true)) return false;
      // Allocated after the name is settled, so a cancelled name box uses up no slot.
      const std::int32_t slot = RegistryCollection().AllocateFilespaceSlot(true, true);
      if (slot <= 0) return false;
      position = scripts.AddObjectMember(name, slot);
      if (position == 0) return false;
    }
    std::string file;
    int status = 0;
    scripts.GetMemberFile(position, 1, file, false, status);
    // A deleted member, or a slot whose file was deleted while elements still use it (its marker).
    const std::string marker = fs::path(file).replace_extension("").string() + ".del";
    std::error_code ec;
    // This must come before the write, which would otherwise bring back a deleted script's file.
    // For a file "7.txt" the marker is "7.del" in the same folder. The test for an empty path
    // keeps a stray ".del" in the current folder from counting as a marker.
    if (status == sfDeleted || (!file.empty() && fs::exists(marker, ec))) {
      ShowError("Overwriting deleted script\r\n" + file);
      return false;
    }
    // Caught just below, so a member without a file ends in the same message as a failed write.
    if (file.empty()) throw std::runtime_error("no file");
    std::string text;
    // The last line gets its CR LF as well; when no line was kept, the file is written empty.
    for (const std::string& line : kept) text += line + "\r\n";
    WriteFileData(file, text);
    return true;
  } catch (const std::exception&) {
    ShowError("Cannot save the script");
    return false;
  }
}

namespace {
// Positions count from 1 up to and including HighestPosition.
bool ValidPosition(TRegistry& r, std::int32_t position) { return position > 0 && position <= r.HighestPosition; }
const char kTrustSection[] = "Trusted programs";
}  // namespace

// The mark is the member's stored format, so it belongs to the collection and not to the user. A
// position out of range is ignored.
void SetSafe(TRegistry& programs, std::int32_t position, bool safe) {
  if (!ValidPosition(programs, position)) return;
  programs.SetMemberFormat(position, safe ? pfSafe : pfUnsafe);
}

// Any format other than pfSafe, not just pfUnsafe, gives false. RunProgram does not consult this
// mark; it goes by IsTrustedProgramFile.
bool IsSafe(TRegistry& programs, std::int32_t position) {
  return ValidPosition(programs, position) && programs.GetMemberFormat(position) == pfSafe;
}

// The confirmation hangs on the content, not on the path: a moved or renamed file keeps it, while
// a file with one changed byte is asked about again.
bool IsTrustedProgramFile(const std::string& file) {
  // Hashing reads every byte the file states: one that stores far less is no program of the user's.
  if (!FileBeyondStored(file).empty()) return false;
  const std::string hash = FileSha256Hex(file);
  if (hash.empty()) return false;
  TIniFile ini(ShellServices().MainSettingsFileName(), true);
  return ini.ReadString(kTrustSection, hash, "") == "1";
}

void TrustProgramFile(const std::string& file) {
  if (!FileBeyondStored(file).empty()) return;
  const std::string hash = FileSha256Hex(file);
  // With read-only settings the confirmation is not stored, so the user is asked again at the next
  // run.
  if (hash.empty() || ShellServices().MainSettingsReadOnly()) return;
  const std::string settings = ShellServices().MainSettingsFileName();
  std::error_code ec;
  // The settings folder may not exist yet when the first confirmation is written.
  fs::create_directories(fs::path(settings).parent_path(), ec);
  TIniFile ini(settings);
  ini.WriteString(kTrustSection, hash, "1");
}

std::int32_t TBinaryRegistry::ImportObjectFile(const std::string& file, const std::string& name, bool copy) {
  const std::int32_t position = TRegistry::ImportObjectFile(file, name, copy);
  // Position 0 has no member to mark. The mark does not spare the user the question in RunProgram,
  // which looks for the file's hash.
  if (position != 0 && IsListedFileType(file)) SetSafe(*this, position, true);
  return position;
}

// Steps in order: find the file, refuse one that stores less than it states, obtain the user's
// confirmation, then start it.
void RunProgram(TRegistry& programs, std::int32_t& position) {
  if (!ValidPosition(programs, position)) return;
  std::string file;
  int status = 0;
  programs.GetMemberFile(position, 2, file, true, status);
  if (status != sfFound || file.empty()) return;
  // IsTrustedProgramFile makes the same check but just answers false; without this one the user
  // would be asked to confirm a file instead of being told the reason.
  if (const std::string why = FileBeyondStored(file); !why.empty()) {
    ShowError("Cannot run this file\r\nFile: " + file + "\r\n" + why);
    return;
  }
  // The collection's own mark is not enough: the user confirms this very file once.
  if (!IsTrustedProgramFile(file)) {
    // No and Cancel both leave without running the file and without storing anything, so the
    // question returns next time.
    if (AskYesNoCancelDefaultNo("This binary file has not been verified as secure:\r\n" +
                                programs.GetMemberCaption(position) + "\r\nFile: " + file +
                                "\r\nRun this file only if you are sure it comes from a trusted source\r\n"
                                "Do you want to run this file?") != mrYes)
      return;
    TrustProgramFile(file);
    SetSafe(programs, position, true);
    if (CouldStartProgram(file)) {
      ProgramStarter(file, {});
      return;
    }
  } else if (CouldStartProgram(file)) {
    ProgramStarter(file, {});
    return;
  }
  // Reached, once the file is confirmed, when CouldStartProgram turns it down.
  ShellExecuteDefault(file);
}

// The name stays as it was for other extensions, a declined question or a failed conversion. The
// JPEG has one fixed scratch name, so a caller must be done with one result before compressing the
// next bitmap.
void CompressBitmapFile(std::string& fileName, bool ask) {
  if (UpperCaseAscii(fs::path(fileName).extension().string()) != ".BMP") return;
  if (ask && AskYesNoCancel("Do you want to compress this file:\r\n" + fileName) != mrYes) return;
  // A "<name>.jpg" beside the bitmap would write, then delete, a file of the user's outside the collection.
  const std::string jpg = JoinPath(RegistryCollection().TempFolder(), "CompressedBitmap.jpg");
  if (ConvertImageFile(fileName, jpg)) fileName = jpg;
}

// The slot comes first because AddObjectMember needs its number. Both failures are thrown to the
// handler below, which gives one message and returns 0.
std::int32_t AddEmptyObjectMember(TRegistry& registry, const std::string& name) {
  try {
    const std::int32_t slot = RegistryCollection().AllocateFilespaceSlot(true, true);
    if (slot <= 0) throw std::runtime_error("no slot");
    const std::int32_t position = registry.AddObjectMember(name, slot);
    if (position == 0) throw std::runtime_error("not added");
    registry.SetFilespaceSlotData(position, 0);
    return position;
  } catch (const std::exception&) {
    ShowError("Error adding new slot: " + name);
    return 0;
  }
}

std::string MemberFileDescription(const std::string& name, const std::string& file, const std::string& sizeNote) {
  std::string quoted;
  for (char c : name)
    if (c != '|') quoted += c;
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  // After a failure file_size returns the largest value of its type, so a size of 0 is shown
  // instead.
  return "\"" + quoted + "\"\r\nSize=" + SizeToText(ec ? 0.0 : double(size)) + sizeNote + "\r\nDate=" +
         FileDateText(file) + "\r\n" + file;
}

std::string ImageMemberHint(TRegistry& images, std::int32_t position, const std::string& file, int width, int height) {
  std::string name;
  // A copy for the name lookup; the user count below is taken for the position as passed in.
  std::int32_t p = position;
  images.GetMemberText(p, name);
  return MemberFileDescription(name, file, " (" + std::to_string(width) + "x" + std::to_string(height) + ")") +
         "\r\nElements=" + std::to_string(images.GetUserCount(position));
}

bool LoadImageMember(TRegistry& images, IPictureControl& control, std::int32_t& position, const TCropEdges& crop,
                     bool clearDeleted) {
  // Cleared first, so that a path ending without a picture leaves no hint of the previous member.
  control.SetHint({});
  bool opened = false;
  // The flag is handed back to CloseFiles, so both the normal exit and the handler must call it,
  // or files opened here would stay open.
  images.OpenFiles(opened);
  try {
    if (position != 0) {
      // Redirection is resolved before the deletion test, so that the test applies to the member
      // finally shown.
      images.CheckRedirection(position, 0);
      if (images.IsDeletedMember(position)) position = 0;
    }
    // Two outcomes are kept apart: found means the member has a file, shown that the control could
    // draw it. A file that cannot be drawn gives a message and leaves the control's own state
    // alone; the image is cleared when no file was found.
    bool shown = false, found = false;
    if (position != 0) {
      std::string file;
      int status = 0;
      images.GetMemberFile(position, 2, file, clearDeleted, status);
      int width = 0, height = 0;
      found = status == sfFound && !file.empty();
      if (found && control.ShowPictureFile(file, crop, width, height)) {
        control.SetHint(ImageMemberHint(images, position, file, width, height));
        shown = true;
      } else if (found) {
        // The control keeps saying that its file gives no picture.
        ShowError("Cannot load image\r\nFile: " + file);
      }
    }
    if (!found) control.ClearImage();
    images.CloseFiles(opened);
    return shown;
  } catch (const std::exception& e) {
    images.CloseFiles(opened);
    ShowErrorWithException("Cannot load new image #" + std::to_string(position), &e);
    return false;
  }
}

namespace {

void LoadMediaMember(TRegistry& registry, IMediaPlayer& player, std::int32_t& position, bool sound) {
  try {
    std::string file;
    // Starting from sfMissing lets position 0, for which no file is looked up, fall through to the
    // branch that empties the player.
    int status = sfMissing;
    if (position != 0) registry.GetMemberFile(position, 2, file, true, status);
    if (status == sfFound && !file.empty()) {
      player.SetMediaFile(file);
      return;
    }
    player.SetMediaFile({});
    if (sound) player.CloseMedia();
  } catch (const std::exception&) {
    ShowError(std::string(sound ? "Cannot set new sound from member " : "Cannot set new video from member ") +
              registry.GetMemberCaption(position));
  }
}

}  // namespace

void LoadSound(TRegistry& sounds, IMediaPlayer& player, std::int32_t& position) {
  LoadMediaMember(sounds, player, position, true);
}

void LoadVideo(TRegistry& videos, IMediaPlayer& player, std::int32_t& position) {
  LoadMediaMember(videos, player, position, false);
}

// The document is converted into a scratch file, copied from there into a slot and then registered
// under its name. The scratch name is fixed, so two imports must not overlap.
std::int32_t ImportOLEFile(TRegistry& ole, const std::string& fileName, const std::string& memberName) {
  IRegistryCollection& c = RegistryCollection();
  const std::string scratch = (fs::path(c.TempFolder()) / "temp.ole").string();
  std::error_code ec;
  try {
    fs::create_directories(c.TempFolder(), ec);
    // The document's name becomes the member's without a question; a taken name gets a unique variant.
    std::string name = memberName.empty() ? fileName : memberName;
    ole.PrepareNewName(name, false);
    if (!ConvertToOLEFile(fileName, scratch)) return 0;
    const std::int32_t slot = c.CopyFileToNewSlot(scratch);
    // Removed before the slot is tested, so that a failed copy leaves no scratch file behind; the
    // handler does the same for exceptions.
    fs::remove(scratch, ec);
    if (slot <= 0) return 0;
    return ole.AddObjectMember(name, slot);
  } catch (const std::exception& e) {
    fs::remove(scratch, ec);
    ShowErrorWithException("Cannot import " + fileName, &e);
    return 0;
  }
}

// Takes the position by value, so a caller does not see it become 0 when the member's file turns
// out to be deleted.
std::string LoadOLEObject(TRegistry& ole, std::int32_t position) {
  try {
    if (position <= 0) return {};
    std::string file;
    int status = 0;
    ole.GetMemberFile(position, 2, file, true, status);
    return status == sfFound ? file : std::string();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot load OLE Object #" + std::to_string(position), &e);
    return {};
  }
}

std::string OLEDocumentLink(const std::string& memberFile, const std::string& documentName,
                            const std::string& tempFolder) {
  // The document's own name without any folder; names that are no plain file name keep the member file.
  std::string name = documentName;
  // Both separators are cut at, since a document name may carry a Windows path:
  // "C:\docs\report.doc" becomes "report.doc".
  const auto cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  if (name.empty() || name == "." || name == ".." || memberFile.empty()) return memberFile;
  std::error_code ec;
  const fs::path folder = fs::path(tempFolder) / "documents";
  fs::create_directories(folder, ec);
  // Only a documents folder that really lies in the collection is written to, and only a member file there
  // gets a link (one leading out would keep the collection from opening): the file of that name that is
  // removed below is then always the collection's own.
  const fs::path collection = fs::weakly_canonical(fs::absolute(tempFolder, ec).parent_path(), ec);
  const fs::path realFolder = fs::weakly_canonical(folder, ec);
  const fs::path realMember = fs::weakly_canonical(fs::absolute(memberFile, ec), ec);
  if (ec || !fs::is_directory(realFolder, ec) || !IsCanonicalPathWithin(collection.string(), realFolder.string()) ||
      !IsCanonicalPathWithin(collection.string(), realMember.string()))
    return memberFile;
  // Built on the resolved folder that was just checked, not on the path as given.
  const fs::path link = realFolder / name;
  // A link left from an earlier opening would make create_symlink fail. Removing a symbolic link
  // deletes the link alone, not the member file it points to.
  fs::remove(link, ec);
  // A link, so that what the desktop's program saves lands in the member's file.
  fs::create_symlink(fs::absolute(memberFile, ec), link, ec);
  if (ec) return memberFile;
  return link.string();
}

bool IsWebAddress(const std::string& address) {
  const std::string a = UpperCaseAscii(address);
  return (a.rfind("HTTP://", 0) == 0 && a.size() > 7) || (a.rfind("HTTPS://", 0) == 0 && a.size() > 8);
}

// Nothing but the extension is taken from the address. A path ending in "/music/song.mp3?id=5"
// gives "FileDownload.mp3", one ending in "/music/" gives plain "FileDownload", and
// "archive.tar.gz" contributes just ".gz".
std::string DownloadTargetName(const std::string& tempFolder, const std::string& address) {
  // Query and fragment go first, as a slash or dot in them would be taken for part of the path.
  std::string path = address.substr(0, address.find_first_of("?#"));
  const auto scheme = path.find("://");
  if (scheme != std::string::npos) path = path.substr(scheme + 3);
  const auto slash = path.find('/');
  // Without a slash there is just a host name, whose last part, such as ".org", must not become an
  // extension.
  std::string last = slash == std::string::npos ? std::string() : path.substr(path.find_last_of('/') + 1);
  std::string target = (fs::path(tempFolder) / "FileDownload").string();
  const auto dot = last.find_last_of('.');
  if (dot == std::string::npos || dot + 1 == last.size()) return target;
  return target + "." + last.substr(dot + 1);
}

// Compares the start of the content with known signatures. Container formats are told by their
// container alone: an office document packed as ZIP gives "zip", and a WebM file gives "mkv".
std::string SniffDownloadKind(const std::string& head) {
  auto at = [&](std::size_t offset, std::string_view magic) {
    return head.size() >= offset + magic.size() && head.compare(offset, magic.size(), magic) == 0;
  };
  // Gives 0 past the end, so a short head can be tested without a length check.
  const auto byte = [&](std::size_t i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0u; };
  if (at(0, "\x89PNG\r\n\x1a\n")) return "png";
  // Two letters alone would match ordinary text, so the length of a bitmap file header is required
  // as well.
  if (at(0, "BM") && head.size() >= 14) return "bmp";
  // RIFF is shared with WAV and AVI; the form type at offset 8 tells WebP from them.
  if (at(0, "RIFF") && at(8, "WEBP")) return "webp";
  if (at(0, "%PDF-")) return "pdf";
  // Either an ID3 tag or a bare MPEG frame header. The mask keeps the three sync bits and the two
  // layer bits: 0xFB & 0xE6 is 0xE2, Layer III, whereas 0xF1, which starts AAC frames, gives 0xE0
  // and does not match.
  if (at(0, "ID3") || (byte(0) == 0xFF && (byte(1) & 0xE6) == 0xE2)) return "mp3";
  if (at(0, "OggS")) return "ogg";
  if (at(0, "fLaC")) return "flac";
  // The first four bytes hold the size of the box, so the signature starts at offset 4.
  if (at(4, "ftyp")) return "mp4";
  if (at(0, "\x1a\x45\xdf\xa3")) return "mkv";
  if (at(0, "{\\rtf")) return "rtf";
  if (at(0, std::string_view("PK\x03\x04", 4))) return "zip";
  return {};
}

namespace {

// A chosen or downloaded file (address: where it came from, empty for the user's own file) imported, or
// linked, into the registry; the new member's position, 0 when nothing was imported.
std::int32_t ImportFileOfUser(TRegistry& registry, std::string file, bool asLink, const std::string& address) {
  const bool fromInternet = !address.empty();
  std::error_code ec;
  // The error code is tested too, because a file that cannot be read reports a huge size and not
  // 0.
  if (fs::file_size(file, ec) == 0 || ec) {
    ShowError("Cannot import empty files");
    return 0;
  }
  // Leaves before the questions and removals below: a linked member goes on using this very file.
  if (asLink) return registry.LinkExternalFile(file);
  if (fromInternet) {
    CorrectFileExtension(file);
    // A download still without an extension gets one from its content, so that it opens as what it is.
    if (fs::path(file).extension().empty()) {
      TInputFile in(file, std::ios::binary);
      std::string head(16, '\0');
      in.read(head.data(), std::streamsize(head.size()));
      // A file shorter than 16 bytes leaves zero bytes at the end, which are cut off before
      // sniffing.
      head.resize(std::size_t(in.gcount()));
      // Closed before the rename, since Windows may refuse to rename an open file.
      in.close();
      const std::string kind = SniffDownloadKind(head);
      const std::string named = file + "." + kind;
      // The comma runs the rename and then tests its error code. The new name is taken over just
      // on success, so the import and the removal below work on the file that really exists.
      if (!kind.empty() && (fs::rename(file, named, ec), !ec)) file = named;
    }
  }
  // The name box proposes the chosen file's name, not its folder.
  const std::string name = fromInternet ? address : fs::path(file).filename().string();
  const std::int32_t position = ImportFileAsMember(registry, file, name, true, true, 0);
  // Only the user's own file that reached the collection may go.
  if (position != 0 && !fromInternet &&
      AskYesNoCancel("Leave the imported file in its original location?") == mrNo &&
      AskYesNo("Do you want to delete this file:\r\n" + file) == mrYes) {
    // Deletion takes two answers: No to leaving the file and Yes to deleting it. Cancel at the
    // first question keeps it.
    fs::remove(file, ec);
    // A saved web page keeps its pictures in a companion folder, so "page.htm" takes "page_files"
    // with it. The extension ".html" does not match here.
    if (UpperCaseAscii(fs::path(file).extension().string()) == ".HTM")
      DeleteDirectoryTree(fs::path(file).replace_extension("").string() + "_files", false);
  }
  // A download is a scratch file, removed whether or not the import succeeded.
  if (fromInternet) fs::remove(file, ec);
  return position;
}

}  // namespace

std::int32_t ImportChosenFile(TRegistry& registry, const std::string& file, bool asLink) {
  // The empty address marks the file as the user's own, which brings the questions about the
  // original and rules out automatic removal.
  return ImportFileOfUser(registry, file, asLink, {});
}

// Both ways end in ImportFileOfUser: a disk file through ImportChosenFile, a download with its
// address, which becomes the proposed member name. Cancelling a dialog gives 0 without a message.
std::int32_t DownloadFile(TRegistry& registry, bool asLink, bool fromInternet) {
  if (!fromInternet) {
    const std::string file = ChooseFileForRegistry(registry.Kind, registry.GetDefaultFolder());
    return file.empty() ? 0 : ImportChosenFile(registry, file, asLink);
  }
  std::string address = "http://";
  if (!MessageSink().InputQuery("Provide the Internet address", "Address:", address)) return 0;
  if (!IsWebAddress(address)) {
    ShowError("Cannot download " + address);
    return 0;
  }
  const std::string temp = RegistryCollection().TempFolder();
  std::error_code ec;
  // A closed write gate makes nothing; the download then refuses and tells why.
  if (!WriteGateClosed(temp)) fs::create_directories(temp, ec);
  const std::string file = DownloadTargetName(temp, address);
  // The download told its failure ("Download error" with the reason): a second box would only repeat it.
  if (!DownloadToFile(address, file)) return 0;
  return ImportFileOfUser(registry, file, asLink, address);
}
