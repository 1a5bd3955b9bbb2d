// Object files of members in the collection's filespace: slot files, link files, deleted markers,
// imports.
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "collection/slots.h"
#include "components/naming.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/folder_utils.h"
#include "foundation/html_file_refs.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/collection_link.h"
#include "registries/media_members.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

namespace {
bool HasSlotFiles(std::uint8_t kind) {
  switch (kind) {
    case rkText:
    case rkImage:
    case rkSound:
    case rkVideo:
    case rkScript:
    case rkStyle:
    case rkBinary:
    case rkOLE:
      return true;
    default:
      return false;
  }
}

bool ContainsLnk(const std::string& name) { return UpperCaseAscii(name).find(".LNK") != std::string::npos; }

// Kinds whose members may stand for files outside the collection (media and programs the user links).
bool IsExternalKind(std::uint8_t kind) {
  return kind == rkImage || kind == rkSound || kind == rkVideo || kind == rkScript || kind == rkBinary;
}

// The folder as the system finally names it, kept once found: pages are read one after another under the
// same few roots. Empty while it does not exist.
std::string CanonicalRoot(const std::string& folder) {
  static std::unordered_map<std::string, std::string> known;
  if (const auto it = known.find(folder); it != known.end()) return it->second;
  std::error_code ec;
  const fs::path real = fs::canonical(folder, ec);
  if (ec) return {};
  return known.emplace(folder, real.string()).first->second;
}

// Whether the file, its links followed, lies in the collection's folder or its secondary storage: a page
// of someone else's collection must not read the user's other files through a link planted in a slot.
bool LiesInFilespace(const std::string& file, IRegistryCollection& c) {
  std::error_code ec;
  const std::string real = fs::canonical(file, ec).string();
  if (ec) return false;
  for (const std::string& root : {c.BasePath(), c.SecondaryPath()}) {
    const std::string folder = CanonicalRoot(root);
    if (!folder.empty() && IsCanonicalPathWithin(folder, real)) return true;
  }
  return false;
}

// An HTML page of the text registry linked to an outside page (the user's own link of a page): followed only
// to an ordinary file named as a page, never to any other file a planted link could name.
bool IsLinkedPage(const std::string& target) {
  const std::string ext = UpperCaseAscii(ExtractExtension(target));
  std::error_code ec;
  return (ext == "HTM" || ext == "HTML") && fs::is_regular_file(target, ec);
}

std::int64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(ResolvePath(path), ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

// Removes the empty folders between a slot's folder and the "elements" folder.
void RemoveEmptySlotFolders(const std::string& slotPath) {
  std::error_code ec;
  fs::path folder = fs::path(ResolvePath(slotPath)).parent_path();
  while (!folder.empty() && UpperCaseAscii(folder.filename().string()) != "ELEMENTS") {
    if (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec)) break;
    RemovePath(folder.string(), ec);
    folder = folder.parent_path();
  }
}
}  // namespace

std::string SlotFileExtension(std::uint8_t kind, std::uint8_t format) {
  switch (kind) {
    case rkImage:
      switch (format) {
        case 1: return "gif";
        case 2: return "jpg";
        case 4: return "wmf";
        case 5: return "png";
        case 6: return "svg";  // members stored under this code keep their drawings' files
        default: return "bmp";
      }
    case rkSound:
    case rkVideo:
    case rkBinary:
      return "*";
    case rkScript:
      return "scr";
    case rkStyle:
      return "css";
    case rkText:
      return format == tfHTML ? "HTM" : "";
    case rkOLE:
      // The same extension the OLE import gives the files it stores.
      return "ole";
    default:
      return "";
  }
}

void TRegistry::GetSlotFile(std::int32_t& position, int mode, std::string& name, bool clear, int& status) {
  name.clear();
  status = sfNoFileExpected;
  try {
    if (position == 0 || !HasSlotFiles(Kind)) return;
    std::int32_t p = position;
    if (IsInvalidPosition(p)) {
      position = 0;
      return;
    }
    TRegistryMember r;
    {
      bool opened = false;
      OpenFiles(opened);
      if (!FilesOpen) throw std::runtime_error("Registry files not open");
      try {
        ReadMember(position, r);
      } catch (...) {
        CloseFiles(opened);
        throw;
      }
      CloseFiles(opened);
    }
    const bool deleted = r.TextOffset == 0;
    if (!deleted && Kind == rkText && r.Format != tfHTML) return;
    const std::int32_t slot = r.FilespaceSlot;
    status = deleted ? sfDeleted : sfNoSlot;
    if (slot == 0) return;
    IRegistryCollection& c = RegistryCollection();
    if (deleted) {
      name = c.GetSlotPath(slot, "", 0) + ".del";
      if (clear) {
        position = 0;
        c.AddModificationFlag(4);
      }
      return;
    }
    const std::string ext = SlotFileExtension(Kind, r.Format);
    name = c.GetSlotPath(slot, ext, mode);
    if (Kind == rkVideo) {
      std::string mpg = c.GetSlotPath(slot, "mpg", mode);
      RenameMpegToMpg(c, mpg, slot, "mpg");
    }
    const std::string match = FindFirstMatchingFile(name);
    if (!match.empty()) {
      name = match;
      status = sfFound;
    } else {
      status = sfMissing;
      if (!name.empty()) {
        const std::string link = FindFirstMatchingFile(ChangeFileExt(name, ".lnk"));
        if (!link.empty()) {
          name = link;
          status = sfFound;
        }
      }
    }
    if (mode == 1 && status == sfMissing) c.PrepareSlotFolder(slot);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot determine the file corresponding to registry member #" + std::to_string(position),
                           &e);
  }
}

void TRegistry::GetMemberFile(std::int32_t& position, int mode, std::string& name, bool clear, int& status) {
  status = sfMissing;
  name.clear();
  try {
    std::int32_t p = position;
    if (position == 0 || IsInvalidPosition(p)) return;
    bool opened = false;
    OpenFiles(opened);
    if (FilesOpen) {
      try {
        CheckRedirection(position, 0);
      } catch (...) {
        CloseFiles(opened);
        throw;
      }
    }
    CloseFiles(opened);
    GetSlotFile(position, mode, name, clear, status);
    if (IsExternalKind(Kind)) {
      if (ContainsLnk(name)) {
        name = ReadLinkFile(name);
        if (!IsExistingFile(name)) status = sfMissing;
      }
    } else if (status == sfFound) {
      // Other kinds show and export what their slot holds inside the collection; a link file counts only
      // for a page of the text registry, whose users link outside pages.
      if (UpperCaseAscii(ExtractExtension(name)) == "LNK") {
        if (Kind == rkText) name = ReadLinkFile(name);
        if (Kind != rkText || !IsLinkedPage(name)) status = sfMissing;
      } else if (!LiesInFilespace(name, RegistryCollection())) {
        status = sfMissing;
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot determine file from a registry member position " + name, &e);
  }
}

bool TRegistry::IsLinkMember(std::int32_t position) {
  try {
    std::string name;
    int status = 0;
    GetSlotFile(position, 2, name, false, status);
    return status == sfFound && ContainsLnk(name);
  } catch (const std::exception&) {
    ShowError("Cannot determine link status at #" + std::to_string(position));
    return false;
  }
}

bool TRegistry::IsExternalMember(std::int32_t position) {
  if (!IsExternalKind(Kind)) {
    ShowError("External status requested from a non-object registry");
    return false;
  }
  try {
    std::string name;
    int status = 0;
    GetSlotFile(position, 2, name, false, status);
    return ContainsLnk(name);
  } catch (const std::exception&) {
    ShowError("Error determining external status at " + GetMemberCaption(position));
    return false;
  }
}

void TRegistry::CreateLinkFile(std::int32_t position, const std::string& target) {
  if (position == 0) {
    ShowInternalError("Posit=0 at CreateLinkFile");
    return;
  }
  try {
    std::string name;
    int status = 0;
    GetSlotFile(position, 1, name, false, status);
    if (name.empty()) throw std::runtime_error("No slot");
    const std::string link = ChangeFileExt(name, ".lnk");
    if (std::error_code ec; !CreateDirectories(fs::path(link).parent_path().string(), ec) && ec)
      throw fs::filesystem_error("Cannot create the folder", fs::path(link).parent_path(), ec);
    WriteFileData(link, target + "\r\n");
  } catch (const std::exception&) {
    ShowError("Cannot create external link to " + target);
  }
}

bool TRegistry::ConfirmDeleteSlotFile(std::int32_t position, TRegistryMember& record) {
  if (!MayDeleteSlotFile(position, record)) return false;
  DeleteObjectFile(record.FilespaceSlot, record.UserCount);
  return true;
}

bool TRegistry::MayDeleteSlotFile(std::int32_t position, TRegistryMember& record) {
  if (!HasSlotFiles(Kind)) return true;
  if (Kind == rkText && record.Format != tfHTML) {
    record.FilespaceSlot = 0;
    return true;
  }
  std::string file;
  int status = 0;
  std::int32_t p = position;
  GetSlotFile(p, 0, file, false, status);
  if (status == sfFound && !ContainsLnk(file)) {
    if (!AllowDeleteReadOnly(file)) return false;
    if (UpperCaseAscii(ExtractFileExt(file)) == ".HTM" && FilesFolderExists(file)) {
      if (AskYesNoCancelDefaultNo("Warning! Objects used by this HTML file will be lost\r\nExtracted elements may lose "
                                  "part of their content\r\nDo you still want to delete the file?\r\nFile: " +
                                  file + "\r\n" + GetMemberCaption(position)) != mrYes)
        return false;
    }
  }
  return true;
}

void TRegistry::DeleteObjectFile(std::int32_t& slot, std::int32_t users) {
  if (!HasSlotFiles(Kind) || slot == 0) return;
  try {
    IRegistryCollection& c = RegistryCollection();
    const std::string path = c.GetSlotPath(slot, "", 1);
    // After a refused write the member's files stay with it.
    if (WriteGateRefuses(path)) return;
    std::error_code ec;
    for (const auto& par : ListMatching(path + ".par", faOrdinaryFiles)) RemovePath(par.path, ec);
    const auto files = ListMatching(path + ".*", faOrdinaryFiles);
    if (files.size() >= 2) {
      ShowError("Multiple files at filespace slot:\r\n" + path);
      return;
    }
    for (const auto& f : files) RemovePath(f.path, ec);
    for (const auto& folder : ListMatching(path + "_files", faFoldersOnly)) RemovePathTree(folder.path, ec);
    if (users <= 0) {
      c.AddEmptySlot(slot);
      slot = 0;
      RemoveEmptySlotFolders(path);
    } else {
      CreateDeletedMarker(path);
    }
  } catch (const std::exception&) {
    ReportError("Error deleting object file at #" + std::to_string(slot));
  }
}

void TRegistry::CreateDeletedMarker(const std::string& path) {
  try {
    std::error_code ec;
    CreateDirectories(fs::path(ToNativePath(path)).parent_path().string(), ec);
    if (ec) {
      ShowError("Deleted slot file cannot be created\r\n" + path);
      return;
    }
    WriteFileData(ToNativePath(path) + ".del", {});
  } catch (const std::exception&) {
    ShowError("Cannot create deleted object file:\r\n" + path + ".del");
  }
}

// ---------------------------------------------------------------------------------------------
// imports

std::uint8_t TRegistry::FormatOfFile(const std::string& file) const {
  return ExtensionToFormat(ExtractExtension(file).substr(0, 4));
}

std::string TRegistry::GetDefaultFolder() const {
  switch (Kind) {
    case rkText: case rkImage: case rkSound: case rkVideo: case rkScript: case rkBinary:
      return RegistryCollection().DefaultImportFolder(Kind);
    default:
      return {};
  }
}

void TRegistry::RememberImportFolder(const std::string& file) {
  IRegistryCollection& c = RegistryCollection();
  const std::string folder = ExtractFileDir(file);
  if (IsPathWithin(c.TempFolder(), folder, true)) return;
  c.SetDefaultImportFolder(Kind, folder);
}

bool TRegistry::ImportFile(const std::string& file) {
  if (CurrentSubset != 0) ShowError("SubsetNo<>0 at ImportFile");
  try {
    switch (Kind) {
      case rkText: case rkImage: case rkSound: case rkVideo: case rkScript: case rkBinary: case rkOLE:
        break;
      default:
        ShowInternalError("Importing file to " + Name + " registry");
        return false;
    }
    if (!IsExistingFile(file)) {
      ShowInternalError("Import file does not exist " + file);
      return false;
    }
    if (SizeOf(file) == 0) {
      ShowInformation("File is empty: " + file);
      return false;
    }
    RememberImportFolder(file);
    return true;
  } catch (const std::exception&) {
    ShowError("Error processing file: " + file);
    return false;
  }
}

bool TRegistry::FindBySource(const std::string& name, std::int32_t& position) {
  const std::size_t at = name.find(" (source=http://");
  if (at == std::string::npos) return false;
  std::string address = name.substr(at + 9);
  address = UpperCaseAscii(address.substr(0, address.find(')')));
  std::int32_t index = 0;
  FindMember(name, index);
  for (std::int32_t i : {index, index - 1}) {
    if (i < 1) continue;
    std::int32_t p = GetSubsetPosition(i);
    if (p == 0) continue;
    std::string text;
    GetMemberText(p, text);
    if (UpperCaseAscii(text).find(address) != std::string::npos) {
      position = p;
      return true;
    }
  }
  return false;
}

std::int32_t TRegistry::ImportObjectFile(const std::string& file, const std::string& memberName, bool copy) {
  try {
    std::string name = memberName.empty() ? file : memberName;
    std::int32_t found = 0;
    if (FindBySource(name, found)) return found;
    if (!PrepareNewName(name, true)) return 0;
    IRegistryCollection& c = RegistryCollection();
    const std::int32_t slot = copy ? c.CopyFileToNewSlot(file) : c.AllocateFilespaceSlot(true, true);
    if (slot <= 0) return 0;
    // The format that names the slot's file goes into the member's first record.
    const bool formatted = Kind != rkBinary && Kind != rkText && Kind != rkOLE;
    return AddObjectMember(name, slot, formatted ? FormatOfFile(file) : -1);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot import file \r\n" + file, &e);
    return 0;
  }
}

std::int32_t AddRegistryObject(TRegistry& registry, const std::string& file, const std::string& name, bool copy,
                               std::int32_t element) {
  try {
    std::int32_t position = 0;
    if (registry.Kind == rkText) {
      if (!SilentRegistryChanges && LargeFileDeclined(file, 300000)) return 0;
      switch (registry.FormatOfFile(file)) {
        case tfRTF:
          position = registry.ImportRTFFile(file);
          break;
        case tfHTML:
          position = registry.ImportHTMLFile(file, copy);
          break;
        default:
          position = registry.AddTextFile(file);
          break;
      }
    } else if (registry.Kind == rkOLE) {
      // An OLE member keeps its document as it is; the desktop opens it with its own program.
      position = ImportOLEFile(registry, file, name);
    } else {
      position = registry.ImportObjectFile(file, name, copy);
    }
    if (position != 0) {
      if (element != 0) registry.AddUser(position, element);
      if (registry.Kind != rkBinary && registry.Kind != rkText && registry.Kind != rkOLE)
        registry.SetFormatFromFile(position, file);
    }
    return position;
  } catch (const std::exception&) {
    ShowError("Error adding object: " + file);
    return 0;
  }
}

std::int32_t ImportFileAsMember(TRegistry& registry, const std::string& file, const std::string& name, bool convert,
                                bool copy, std::int32_t element) {
  if (!registry.ImportFile(file)) return 0;
  // A bitmap may come in as a JPEG; the converted scratch copy goes once the member has its own.
  std::string source = file;
  if (convert && copy && registry.Kind == rkImage) CompressBitmapFile(source, !SilentRegistryChanges);
  // A member named by its file keeps the name the JPEG would have beside the bitmap, not the scratch name.
  const std::string memberName = name.empty() && source != file ? ChangeFileExt(file, ".jpg") : name;
  const std::int32_t position = AddRegistryObject(registry, source, memberName, copy, element);
  if (source != file) {
    std::error_code ec;
    RemovePath(source, ec);
  }
  return position;
}

std::int32_t TRegistry::ImportObject(const std::string& file, const std::string& name) {
  return ImportFileAsMember(*this, file, name, false, true, 0);
}

std::int32_t TRegistry::LinkExternalFile(const std::string& file) {
  if (!ImportFile(file)) return 0;
  const std::int32_t position = AddRegistryObject(*this, file, "", false, 0);
  if (position != 0) CreateLinkFile(position, file);
  return position;
}

void TRegistry::WriteMemberFile(const std::string& text, std::int32_t position) {
  std::string name;
  int status = 0;
  GetSlotFile(position, 1, name, false, status);
  if (name.empty()) return;
  try {
    WriteFileData(name, text);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot write " + name, &e);
  }
}

void TRegistry::SetFormatFromFile(std::int32_t position, const std::string& file) {
  SetMemberFormat(position, FormatOfFile(file));
}

void TRegistry::CheckObjectFileSize(std::int32_t position, const std::string& file) {
  const std::int64_t size = SizeOf(file);
  if (size >= 1 && size <= 3)
    ShowInformation("Warning! File size is " + std::to_string(size) + " bytes" + "\r\n   " + GetMemberCaption(position) +
                    "\r\n   " + "File: " + file);
  else if (size == 0)
    ShowError("Error! Empty file in the filespace\r\n   " + GetMemberCaption(position) + "\r\n   " + "File: " + file +
              "\r\n   " + "Your hard disk's file system might be corrupted");
}

std::int32_t TRegistry::GetIndexSlot(std::int32_t index) {
  try {
    return GetFilespaceSlot(GetSubsetPosition(index));
  } catch (const std::exception&) {
    ReportError("Cannot access registry object from index");
    return 0;
  }
}

void TRegistry::OverwriteMemberFile(std::int32_t position, const std::string& file, bool confirm) {
  try {
    std::string old;
    int status = 0;
    std::int32_t p = position;
    GetSlotFile(p, 0, old, false, status);
    if (status != sfFound && status != sfMissing && status != sfNoSlot) {
      ShowError("No file can be stored for registry member #" + std::to_string(position));
      return;
    }
    if (status != sfFound) old.clear();
    if (confirm) {
      std::string name;
      p = position;
      GetMemberText(p, name);
      if (text_utf8::Length(name) > 50) name = text_utf8::Encode(text_utf8::Decode(name).substr(0, 50));
      if (!ConfirmReplaceFile(old, file, "registry file:\r\nName: \"" + name + "\"")) return;
    }
    std::error_code ec;
    if (!old.empty() && fs::equivalent(old, file, ec)) {
      // The member's own file chosen again: nothing to copy.
      SetFormatFromFile(position, file);
      return;
    }
    // The old file steps aside until the new one is in place: a failed copy leaves the member as it was,
    // and a slot never ends up holding two files.
    std::string aside;
    if (!old.empty()) {
      aside = old + ".replaced";
      RenamePath(old, aside);
    }
    IRegistryCollection& c = RegistryCollection();
    const std::int32_t slot = GetFilespaceSlot(position);
    const std::int32_t stored = c.CopyFileToSlot(file, slot);
    if (stored <= 0) {
      // Putting the old file back belongs to the failed copy, also when its refusal closed the writes.
      const TWriteGateBypass putBack;
      if (!aside.empty()) RenamePath(aside, old, ec);
      return;
    }
    if (!aside.empty()) RemovePath(aside, ec);
    if (slot == 0) SetFilespaceSlot(position, stored);
    SetFormatFromFile(position, file);
    c.ReloadComponents();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot replace the file of registry member #" + std::to_string(position), &e);
  }
}

std::int32_t TRegistry::ImportStorageFile(const std::string& file) {
  try {
    // The slot is the number that names the file.
    const std::string stem = ExtractFileName(ChangeFileExt(file, ""));
    std::int32_t slot = 0;
    if (!stem.empty() && stem.size() <= 9 && stem.find_first_not_of("0123456789") == std::string::npos)
      slot = std::stoi(stem);
    if (slot == 0) {
      const std::int32_t p = ImportObject(file, "");
      LogInformation("File absent from integrated storage:\r\n" + file);
      return p;
    }
    IRegistryCollection& c = RegistryCollection();
    bool cancelled = false;
    if (c.ClaimFilespaceSlot(slot, cancelled)) {
      // The file stays where it lies when that is the slot in this collection's own or secondary storage;
      // from anywhere else it is copied into the slot, where the member finds it.
      std::error_code ec;
      const std::string ext = ExtractExtension(file);
      const bool inPlace = fs::equivalent(file, c.GetSlotPath(slot, ext, 0), ec) ||
                           fs::equivalent(file, c.GetSlotPath(slot, ext, 3), ec);
      if (!inPlace && c.CopyFileToSlot(file, slot) <= 0) {
        c.AddEmptySlot(slot);
        return 0;
      }
      const std::int32_t p = AddObjectMember(file, slot, FormatOfFile(file));
      return p;
    }
    if (cancelled) return 0;
    LogInformation("Slot already allocated\r\nImporting file: " + file);
    return ImportObject(file, "");
  } catch (const std::exception&) {
    ShowError("Error importing storage file");
    return 0;
  }
}

namespace {

// Files of the slot path with any extension, a ".par" file not counted; par tells whether one is there.
int SlotFileCount(const std::string& path, bool& par) {
  std::vector<std::string> files;
  CountFiles(path + ".*", &files);
  par = false;
  int count = 0;
  for (const std::string& f : files) {
    if (UpperCaseAscii(ExtractExtension(f)) == "PAR")
      par = true;
    else
      ++count;
  }
  return count;
}

}  // namespace

void TRegistry::VerifyMemberSlot(std::int32_t position, std::int32_t& slot) {
  try {
    if (slot == 0 || (Kind == rkTemplate && slot < -1)) return;
    IRegistryCollection& c = RegistryCollection();
    const bool repairing = c.RepairRunning();
    const std::string caption = GetMemberCaption(position);
    bool cancelled = false;
    // The number the member's record holds; the reports name it.
    const std::int32_t recorded = slot;
    if (slot > c.HighestSlot()) {
      ShowError("Slot beyond file space\r\nExtending the filespace to " + std::to_string(slot) + " slots" + "\r\n" +
                "Filespace=" + std::to_string(c.HighestSlot()) + "\r\n" + "Slot=" + std::to_string(slot));
      // A number beyond the filespace is never kept, or it would be handed out again: with its file there
      // the filespace grows to it; without, the member takes a new slot instead.
      std::string file;
      int found = sfFound;
      std::int32_t p = position;
      GetSlotFile(p, 2, file, false, found);
      if (found == sfMissing)
        slot = c.AllocateFilespaceSlot(true, true);
      else
        c.ClaimFilespaceSlot(slot, cancelled);
    }
    std::int32_t newSlot = 0;
    bool par = false;
    const std::string primary = c.GetSlotPath(slot, "", 0);
    if (SlotFileCount(primary, par) > 1) newSlot = c.AllocateFilespaceSlot(true, true);
    if (c.SecondaryPath() != c.BasePath()) {
      const std::string secondary = c.GetSlotPath(slot, "", 3);
      if (SlotFileCount(secondary, par) > 1 && !par)
        ShowInformation("Warning! Stray files at secondary filespace\r\n   " + secondary + "\r\n   " +
                        "No change to secondary storage is made during recovery!");
    }

    std::string own, anywhere;
    int ownStatus = 0, status = 0;
    std::int32_t p = position;
    GetSlotFile(p, 0, own, false, ownStatus);
    p = position;
    GetSlotFile(p, 2, anywhere, false, status);
    if (ownStatus == sfFound) CheckObjectFileSize(position, own);
    if (status == sfFound && anywhere != own) CheckObjectFileSize(position, anywhere);
    if (status == sfFound && UpperCaseAscii(anywhere).find(".LNK") != std::string::npos) {
      const std::string target = ReadLinkFile(anywhere);
      if (!IsExistingFile(target))
        ShowInformation("Warning! Linked file not found\r\nLinked from: " + anywhere + "\r\n" + "To: " + target + "\r\n" +
                        caption);
    }

    const std::string at = " at:\r\n   " + anywhere + "\r\n   " + caption;
    const std::int32_t old = slot;
    switch (status) {
      case sfDeleted:
        if (repairing) {
          ShowInformation("Resetting filespace pointer of the deleted registry member\r\n   Position=" +
                          std::to_string(position) + "\r\n   " + "Path=" + anywhere);
          slot = 0;
        }
        break;
      case sfMissing:
        if (repairing) {
          c.ReportCollectionMessage("Resetting a missing filespace slot #" + std::to_string(recorded) + at);
          slot = 0;
        } else {
          c.ReportCollectionMessage("Missing filespace slot #" + std::to_string(recorded) + at);
        }
        break;
      case sfNoSlot:
        c.ReportCollectionMessage("Undefined filespace slot #" + std::to_string(recorded) + at);
        break;
      case sfNoFileExpected:
        ShowInformation("Warning! No object associated with registry member\r\n   " + caption);
        slot = 0;
        break;
      default:
        break;
    }
    if (status == sfFound && newSlot > 0) {
      // The member's file leaves the crowded slot; the other files stay for the user to look at.
      const bool fromPrimary = ownStatus == sfFound;
      const std::string from = fromPrimary ? own : anywhere;
      const std::string to = c.GetSlotPath(newSlot, ExtractExtension(from), 0);
      // A page goes with its parts folder, its references following the folder's new name; the old
      // folder stays for the stray files beside it, and for other pages that use it.
      bool copied = false;
      if (std::error_code ec; fs::is_directory(ResolvePath(ChangeFileExt(from, "") + "_files"), ec)) {
        c.PrepareSlotFolder(newSlot);
        const bool gateWasOpen = !WriteGateClosed(to);
        copied = CopyHTMLFileWithFolder(from, to);
        // Half a move is none: the page stays where it was, whole. Taking back the half this copy wrote
        // belongs to the refusal that stopped it, also when that refusal closed the writes.
        if (!copied) {
          std::optional<TWriteGateBypass> takeBack;
          if (gateWasOpen) takeBack.emplace();
          DeleteDirectoryTree(ChangeFileExt(to, "") + "_files", false);
          DeleteOneFile(to);
        }
      } else {
        copied = c.CopyFileToSlot(from, newSlot) > 0;
      }
      if (copied) {
        if (fromPrimary) DeleteOneFile(from);
        c.ReportCollectionMessage("Stray files at filespace slot #" + std::to_string(old) + "\r\n   " +
                                  (fromPrimary ? "Moving" : "Copying") + caption + "\r\n   " + "From: " + from +
                                  "\r\n   " + "To: " + to);
        slot = newSlot;
        newSlot = 0;
      }
    }
    // A new slot that did not receive the file goes back, as does one a reset let go.
    if (newSlot > 0) c.AddEmptySlot(newSlot);
    if (slot == 0 && old > 0 && status == sfMissing) c.AddEmptySlot(old);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot verify the filespace slot of registry member #" + std::to_string(position), &e);
  }
}
