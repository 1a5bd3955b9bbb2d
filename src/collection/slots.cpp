// Filespace slots: numbered places for the files of registry members and elements under "\elements",
// the list of free slots ("\info\emptyslots.dat") and the paths of slot files.
#include "collection/slots.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "collection/database.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/filespace.h"
#include "foundation/folder_utils.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "platform/paths.h"
#include "registries/collection_link.h"

namespace fs = std::filesystem;

namespace {

// "\elements" below a root (the base path or the secondary storage), whatever the case of its name.
std::string ElementsFolder(const std::string& root) { return ResolveCaseInsensitive(JoinPath(root, "\\elements")); }

bool AnyFileMatches(const std::string& mask) { return !ListMatching(mask, faOrdinaryFiles).empty(); }

}  // namespace

std::string TDatabase::GetSlotPath(std::int32_t slot, const std::string& extension, int where) {
  if (slot <= 0) return {};
  try {
    const std::string rel = ::GetSlotPath(slot);
    const std::string x = extension.empty() ? std::string() : "." + extension;
    const std::string secondaryRoot = SecondaryPath.empty() ? BasePath : SecondaryPath;
    if (where == 3) return JoinPath(ElementsFolder(secondaryRoot), rel) + x;
    std::string p = JoinPath(ElementsFolder(BasePath), rel);
    if (where != 2) return p + x;
    // The collection's own file, its link, then the secondary storage's file or link.
    std::string s;
    if (IsExistingFile(p + x)) {
      p += x;
    } else if (IsExistingFile(p + ".lnk")) {
      p += ".lnk";
    } else {
      s = JoinPath(ElementsFolder(secondaryRoot), rel);
      if (IsExistingFile(s + x))
        s += x;
      else if (IsExistingFile(s + ".lnk"))
        s += ".lnk";
    }
    if (IsExistingFile(p)) return p;
    if (!s.empty() && IsExistingFile(s)) return s;
    return p;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get filespace path for slot #" + std::to_string(slot), &e);
    return {};
  }
}

std::string TDatabase::SlotFileNameOfNumber(std::int32_t slot, int where) {
  try {
    const auto search = [&](int place) -> std::string {
      const std::string mask = GetSlotPath(slot, "*", place);
      if (mask.empty()) return {};
      // A file without extension or a ".PAR" file is never the slot's file.
      for (const TFolderEntry& e : ListMatching(mask, faOrdinaryFiles)) {
        const std::string ext = ExtractExtension(e.name);
        if (!ext.empty() && UpperCaseAscii(ext) != "PAR") return e.path;
      }
      return {};
    };
    std::string name = search(where);
    if (name.empty() && where == 2) name = search(3);
    return name;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get file name from slot number", &e);
    return {};
  }
}

void TDatabase::PrepareSlotFolder(std::int32_t slot) {
  // A stale path from an earlier call must never be taken for this slot's folder.
  ScratchPath.clear();
  try {
    int level = 0;
    std::uint8_t d[4] = {0, 0, 0, 0};
    GetSlotFolders(slot, level, d[0], d[1], d[2], d[3]);
    std::string path = ElementsFolder(BasePath);
    if (!IsExistingDirectory(path)) CreateDirectoryWithPrompts(path, false, false);
    for (int i = 0; i < level; ++i) {
      path = JoinPath(path, std::to_string(d[i]));
      if (!IsExistingDirectory(path)) CreateDirectoryWithPrompts(path, false, false);
    }
    ScratchPath = IncludeTrailingSeparator(path);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get filespace path for slot #" + std::to_string(slot), &e);
  }
}

std::int32_t TDatabase::AllocateFilespaceSlot(bool save, bool verify) {
  std::int32_t n = 0;
  try {
    bool popped = false;
    for (;;) {
      n = 0;
      if (EmptySlots && EmptySlots->Count() > 0) {
        n = EmptySlots->PopLast();
        popped = true;
        // A number never allocated has no place in the filespace: it is no free slot.
        if (n <= 0 || n > Header.Filespace) continue;
      }
      if (n <= 0) {
        if (Header.Filespace >= FilespaceTotalCapacity()) throw std::out_of_range("The filespace is full");
        ++Header.Filespace;
        n = Header.Filespace;
        if (save) WriteDataRecord(false);
      }
      if (verify) {
        const std::string found = SlotFileNameOfNumber(n, 2);
        if (!found.empty()) {
          ShowError("Non-empty filespace slot #" + std::to_string(n) + "\r\n" + "Path=" + ExtractFilePath(found) +
                    "\r\n" + "Use File : Repair collection to check your data");
          // Two members must never share a slot: the occupied one is left to the repair. A list that
          // named one used slot may name more; they all go now, so that one message tells of them all.
          DropUnusableEmptySlots(true);
          continue;
        }
      }
      break;
    }
    if (popped && save) SaveEmptySlots();
    PrepareSlotFolder(n);
    return n;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot allocate new filespace slot", &e);
    return n;
  }
}

void TDatabase::DropUnusableEmptySlots(bool occupied) {
  if (!EmptySlots) return;
  // Only numbers 1..Filespace, each once, are slots at all; the rest would give a slot no path can name,
  // or one slot to two members. With occupied, the slots that hold a file go too.
  std::unordered_set<std::int32_t> seen;
  seen.reserve(std::size_t(EmptySlots->Count()));
  std::int32_t kept = 0;
  for (std::int32_t i = 1; i <= EmptySlots->Count(); ++i) {
    const std::int32_t slot = EmptySlots->Get(i);
    if (slot <= 0 || slot > Header.Filespace || !seen.insert(slot).second) continue;
    if (occupied && !SlotFileNameOfNumber(slot, 2).empty()) continue;
    EmptySlots->Put(++kept, slot);
  }
  EmptySlots->SetCount(kept);
}

std::int32_t TDatabase::CopyFileToSlot(const std::string& file, std::int32_t slot) {
  const bool fresh = slot == 0;
  bool copyFailed = false;
  std::string target;
  try {
    if (fresh) {
      slot = AllocateFilespaceSlot(true, true);
      if (slot <= 0) throw std::runtime_error("No filespace slot");
    }
    std::string ext = ExtractExtension(file);
    const std::string upper = UpperCaseAscii(ext);
    if (upper == "JPEG")
      ext = "jpg";
    else if (upper == "MPEG")
      ext = "mpg";
    else if (upper == "HTML")
      ext = "htm";
    PrepareSlotFolder(slot);
    ScratchPath = GetSlotPath(slot, "", 0);
    if (ScratchPath.empty()) throw std::runtime_error("No slot path");
    target = ScratchPath + "." + ext;
    if (!CopyFileToFilespace(file, target)) {
      copyFailed = true;
      throw std::runtime_error("Copy failed");
    }
    return slot;
  } catch (const std::exception&) {
    // A failed copy told of itself.
    if (!copyFailed) ShowError("Cannot copy to filespace \r\n" + file);
    // A slot taken for this copy goes back to the free list, without the remains of the copy.
    if (fresh && slot > 0) {
      std::error_code ec;
      if (!target.empty()) RemovePath(target, ec);
      AddEmptySlot(slot);
    }
    return 0;
  }
}

std::int32_t TDatabase::CopyFileToNewSlot(const std::string& file) { return CopyFileToSlot(file, 0); }

void TDatabase::AddEmptySlot(std::int32_t slot) {
  if (slot <= 0) return;
  try {
    const std::string rel = ::GetSlotPath(slot);
    const std::string primary = JoinPath(ElementsFolder(BasePath), rel);
    const std::string secondary = JoinPath(ElementsFolder(SecondaryPath.empty() ? BasePath : SecondaryPath), rel);
    // A folder that cannot be listed throws: its slot is not taken for free.
    if (AnyFileMatches(primary + ".*") || AnyFileMatches(secondary + ".*") || AnyFileMatches(primary + ".del"))
      return;
    if (!EmptySlots) throw std::logic_error("No list of free slots");
    EmptySlots->Add(slot, false);
  } catch (const std::exception&) {
    ShowError("Error adding to empty filespace slots file");
  }
}

void TDatabase::LoadEmptySlots() {
  try {
    EmptySlots.reset();
    std::error_code ec;
    if (!fs::exists(CollectionFile("\\info\\emptyslots.dat"), ec)) RebuildEmptySlots();
    EmptySlots = std::make_unique<TQueue>(CollectionFile("\\info\\emptyslots.dat"), true);
    DropUnusableEmptySlots(false);
  } catch (const std::exception&) {
    ShowError("Error reading empty slots file");
  }
}

void TDatabase::SaveEmptySlots() {
  // Read-only access writes neither the header nor the list: a list that named a slot above the
  // header's count would hand that slot out twice later.
  if (CurrentAccessLevel() == alReadOnly || RecordFilesReadOnly) return;
  try {
    if (!EmptySlots) throw std::logic_error("No list of free slots");
    if (EmptySlots->Count() == 0) {
      if (Header.Filespace >= FilespaceTotalCapacity()) throw std::out_of_range("The filespace is full");
      ++Header.Filespace;
      WriteDataRecord(false);
      EmptySlots->Add(Header.Filespace, false);
    }
    EmptySlots->SaveToFile(EmptySlots->FileName.empty() ? CollectionFile("\\info\\emptyslots.dat")
                                                        : EmptySlots->FileName);
  } catch (const std::exception&) {
    ShowError("Error saving emptyslots.dat");
  }
}

void TDatabase::RebuildEmptySlots() {
  const std::string path = CollectionFile("\\info\\emptyslots.dat");
  if (CurrentAccessLevel() != alReadOnly) {
    std::error_code ec;
    RemovePath(path, ec);
  }
  EmptySlots = std::make_unique<TQueue>();
  EmptySlots->FileName = path;
  std::unique_ptr<TProgressBox> box;
  const std::int32_t total = Header.Filespace;
  if (total > 1000) {
    box = std::make_unique<TProgressBox>();
    box->Start("Creating empty filespace slot collection", total);
  }
  for (std::int32_t n = 1; n <= total; ++n) {
    if (box && n % 100 == 0) {
      box->ShowDone(n);
      if (box->Break()) break;
    }
    AddEmptySlot(n);
  }
  SaveEmptySlots();
  EmptySlots.reset();
  if (box) box->Finish();
}

bool VerifySlotAllocation(TDatabase& collection, std::int32_t slot) {
  try {
    return slot > collection.Header.Filespace || (collection.EmptySlots && collection.EmptySlots->Contains(slot));
  } catch (const std::exception&) {
    ShowError("Error verifying slot allocation at Slot=" + std::to_string(slot));
    return true;
  }
}

void RenameMpegToMpg(IRegistryCollection& collection, std::string& path, std::int32_t slot,
                     const std::string& extension) {
  if (extension != "mpg" || IsExistingFile(path)) return;
  const auto renameTwin = [](const std::string& target) {
    const std::string twin = ChangeFileExt(target, ".mpeg");
    if (!IsExistingFile(twin)) return false;
    std::error_code ec;
    RenamePath(ResolvePath(twin), target, ec);
    return true;
  };
  if (renameTwin(path)) return;
  path = collection.GetSlotPath(slot, extension, 0);
  if (!IsExistingFile(path)) renameTwin(path);
}

bool TDatabase::ClaimFilespaceSlot(std::int32_t slot, bool& cancelled) {
  cancelled = false;
  try {
    if (slot <= 0 || slot > FilespaceTotalCapacity() || !EmptySlots || !VerifySlotAllocation(*this, slot))
      return false;
    // The numbers up to the slot become free slots first, so none is lost.
    std::int64_t raised = 0;
    while (Header.Filespace < slot) {
      ++Header.Filespace;
      EmptySlots->Add(Header.Filespace, true);
      if (++raised % 200 == 0 && CurrentProgressBox) {
        CurrentProgressBox->ShowMessage("Allocating filespace: " + std::to_string(Header.Filespace) + " of " +
                                        std::to_string(slot));
        if (CurrentProgressBox->Break()) {
          cancelled = true;
          break;
        }
      }
    }
    if (!cancelled) EmptySlots->Remove(slot);
    WriteDataRecord(false);
    SaveEmptySlots();
    return !cancelled;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot allocate filespace slot #" + std::to_string(slot), &e);
    return false;
  }
}
