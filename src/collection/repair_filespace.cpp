// The repair of the filespace: which slot belongs to which member, copies for members that share a slot,
// stray files of unused slots moved aside, and the empty-slot list made to agree.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include "collection/repair.h"
#include "components/naming.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/filespace.h"
#include "foundation/html_file_refs.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/text_files.h"
#include "platform/field_table.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLine = "\r\n   ";
std::string Num(std::int64_t n) { return std::to_string(n); }

bool IsHTMLPageFile(const std::string& file) {
  const std::string ext = LowerCaseAscii(ExtractExtension(file));
  return ext == "htm" || ext == "html";
}

// The object files of an unused slot: every file named like the slot, whatever its extension.
std::vector<fs::path> SlotFiles(const std::string& stem) {
  std::vector<fs::path> files;
  const fs::path p(stem);
  std::error_code ec;
  if (!fs::is_directory(p.parent_path(), ec)) return files;
  const std::string prefix = LowerCaseAscii(p.filename().string()) + ".";
  for (const auto& entry : fs::directory_iterator(p.parent_path(), ec)) {
    const std::string name = LowerCaseAscii(entry.path().filename().string());
    if (name.rfind(prefix, 0) == 0 && entry.is_regular_file(ec)) files.push_back(entry.path());
  }
  return files;
}

// A move that keeps the source until the copy is complete.
// A collection whose writing stopped is not changed, and a copy cut short is taken away again.
void MoveAside(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (WriteGateRefuses(to.string()))
    throw fs::filesystem_error("cannot move", from, to, std::error_code(errno, std::generic_category()));
  fs::create_directories(to.parent_path());
  RenamePath(from, to, ec);
  if (!ec) return;
  // A rename the system refused for want of space or rights would fare no better as a copy.
  if (IsRefusedWrite(ec.value())) throw fs::filesystem_error("cannot move", from, to, ec);
  if (fs::is_directory(from)) {
    try {
      fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    } catch (...) {
      fs::remove_all(to, ec);
      throw;
    }
    fs::remove_all(from);
  } else {
    if (!CopyFileOver(from.string(), to.string(), ec)) {
      const std::error_code why = ec;
      if (!WriteGateClosed(to.string())) RemovePath(to.string(), ec);
      throw fs::filesystem_error("cannot copy", from, to, why);
    }
    RemovePath(from.string());
  }
}

// A place in the "\recover" folder for a file (or folder) of an unused slot that takes nothing already
// there: slot numbers come back after a slot was freed, and what an earlier repair put aside stays.
// "name (2).ext", "name (3).ext" ... otherwise; a page also needs its parts folder's name free.
fs::path FreeRecoverName(const fs::path& folder, const fs::path& name, bool page) {
  const auto taken = [&](const fs::path& candidate) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(candidate, ec))) return true;
    if (!page) return false;
    const fs::path parts = candidate.parent_path() / (candidate.stem().string() + "_files");
    return fs::exists(fs::symlink_status(parts, ec));
  };
  fs::path candidate = folder / name;
  const std::string stem = name.stem().string(), ext = name.extension().string();
  for (int k = 2; taken(candidate); ++k) candidate = folder / (stem + " (" + std::to_string(k) + ")" + ext);
  return candidate;
}

// The highest slot number a file under the folder's "elements" is named by (0 when none).
std::int32_t HighestSlotFile(const std::string& basePath) {
  std::int32_t highest = 0;
  if (basePath.empty()) return highest;
  std::error_code ec;
  const fs::path root = ResolveCaseInsensitive(JoinPath(basePath, "\\elements"));
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string stem = it->path().stem().string();
    if (stem.empty() || stem.size() > 10 || stem.find_first_not_of("0123456789") != std::string::npos) continue;
    const long long slot = std::stoll(stem);
    if (slot <= 0x7FFFFFFF) highest = std::max(highest, std::int32_t(slot));
  }
  return highest;
}

}  // namespace

// ---- the slot table file ----

namespace {

namespace fcodec = field_codec;
inline constexpr fcodec::FieldTable<fcodec::Field<&TSlotRecord::Kind, fcodec::U8>,
                                    fcodec::Field<&TSlotRecord::Member, fcodec::I32>,
                                    fcodec::Field<&TSlotRecord::Status, fcodec::U8>>
    kSlotRecordFields;
static_assert(kSlotRecordFields.kSize == kSlotRecordSize);

}  // namespace

void EncodeSlotRecord(const TSlotRecord& r, std::span<std::uint8_t, kSlotRecordSize> out) {
  kSlotRecordFields.Encode(r, out);
}

TSlotRecord DecodeSlotRecord(std::span<const std::uint8_t, kSlotRecordSize> in) {
  return kSlotRecordFields.Decode<TSlotRecord>(in);
}

TSlotTable::~TSlotTable() { Close(); }

void TSlotTable::Create(const std::string& path, std::int32_t expected) {
  Close();
  // A table left by a repair that was killed is replaced; a folder under the name stays and is named below.
  std::error_code ec;
  RemovePath(path, ec);
  const int fd = FileOpen(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, FileErrorCategory(), "Cannot create " + path);
  fd_ = fd;
  path_ = path;
  Reserve(expected);
}

void TSlotTable::Close() {
  if (map_) ::munmap(map_, mapped_);
  map_ = nullptr;
  mapped_ = 0;
  count_ = 0;
  if (fd_ < 0) return;
  FileClose(fd_);
  fd_ = -1;
  // Also after a refused write closed the gate: the scratch file only takes room.
  const TWriteGateBypass scratch;
  std::error_code ec;
  RemovePath(path_, ec);
  path_.clear();
}

void TSlotTable::Extend(std::int32_t slot) {
  if (fd_ < 0) throw std::logic_error("The slot table is not open");
  if (slot <= count_) return;
  Reserve(slot);
  count_ = slot;
}

void TSlotTable::Reserve(std::int64_t records) {
  const std::size_t needed = std::size_t(std::max<std::int64_t>(records, 0)) * kSlotRecordSize;
  if (needed <= mapped_) return;
  // Large steps, doubling: a table grown slot by slot makes a few calls in all.
  constexpr std::size_t kStep = std::size_t(1) << 16;
  std::size_t size = std::max({needed, 2 * mapped_, kStep});
  size = (size + kStep - 1) / kStep * kStep;
  const auto fail = [&](int err) {
    throw std::system_error(err ? err : ENOSPC, FileErrorCategory(), "Cannot write " + path_);
  };
  // The new bytes are written, not only sized: the disk gives their room now or refuses here.
  static const std::vector<std::uint8_t> zeros(std::size_t(1) << 20, 0);
  for (std::size_t at = mapped_; at < size;) {
    const std::size_t n = std::min(zeros.size(), size - at);
    if (!FileWriteAll(fd_, zeros.data(), n, off_t(at))) fail(errno);
    at += n;
  }
  errno = 0;
  struct stat st {};
  if (!SubmitGatheredWrites() || FileStat(fd_, &st) != 0 || st.st_size < off_t(size)) fail(errno);
  void* p = map_ ? ::mremap(map_, mapped_, size, MREMAP_MAYMOVE)
                 : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) throw std::system_error(errno, FileErrorCategory(), "Cannot map " + path_);
  map_ = static_cast<std::uint8_t*>(p);
  mapped_ = size;
}

// ---- the slot table ----

// A slot count or a member's slot beyond what the collection's files can hold is damage, not a table size:
// there cannot be more slots than the highest slot file on disk, the members that may name one and the
// listed free slots together.
void TRDatabase::BoundFilespace() {
  std::int64_t members = 0;
  for (TRegistry* r : {TextRegistry.get(), OLERegistry.get(), ImageRegistry.get(), SoundRegistry.get(),
                       VideoRegistry.get(), ScriptRegistry.get(), StyleRegistry.get(), BinaryRegistry.get()})
    if (r) members += std::max(r->HighestPosition, 0);
  const std::int64_t onDisk =
      std::max(HighestSlotFile(BasePath), SecondaryPath != BasePath ? HighestSlotFile(SecondaryPath) : 0);
  const std::int64_t bound = onDisk + members + (EmptySlots ? EmptySlots->Count() : 0) + 1;
  SlotLimit = std::int32_t(std::min<std::int64_t>(bound, 0x7FFFFFFF));
  if (Header.Filespace <= SlotLimit) return;
  LogError("Filespace count beyond the collection's files" + std::string(kLine) + "Slots: " + Num(Header.Filespace) +
           kLine + "Highest slot file: " + Num(onDisk));
  Header.Filespace = std::int32_t(onDisk);
}


void TRDatabase::CreateSlotTable() {
  // Room for the slots the header counts at once: the passes go through them all.
  SlotTable.Create(ResolveCaseInsensitive(JoinPath(BasePath, "\\info")) + "/slots.dat", std::max(Header.Filespace, 0));
}

void TRDatabase::CloseSlotTable() { SlotTable.Close(); }

void TRDatabase::ExtendSlotTable(std::int32_t slot) {
  if (slot < 1 || !SlotTable.IsOpen()) return;
  try {
    SlotTable.Extend(slot);
  } catch (...) {
    // The table cannot hold what the check finds (a full disk): nothing after it can be trusted.
    Aborted = true;
    throw;
  }
}

bool TRDatabase::IsSlotUsed(std::int32_t slot) {
  if (slot == 0) {
    ShowError("IsSlotUsed called for Slot=0");
    return false;
  }
  if (slot < 0 || !SlotTable.IsOpen()) return false;
  ExtendSlotTable(slot);
  // A member whose files are missing keeps its slot: it is used, so no other member is given it.
  return SlotTable.Get(slot).Kind != 0;
}

TSlotRecord TRDatabase::MakeSlotRecord(TRegistry& registry, std::int32_t member) {
  TSlotRecord r;
  r.Kind = registry.Kind;
  r.Member = member;
  std::int32_t target = member;
  std::string primary, secondary;
  int status = 0;
  registry.GetMemberFile(target, 0, primary, false, status);
  const bool inPrimary = status == sfFound && !primary.empty() && IsExistingFile(primary);
  r.Member = target;
  std::int32_t again = member;
  registry.GetMemberFile(again, 3, secondary, false, status);
  const bool inSecondary = status == sfFound && !secondary.empty() && IsExistingFile(secondary) &&
                           !SameText(secondary, primary);
  if (inPrimary) r.Status = 1;
  if (inSecondary) {
    if (r.Status == 1) {
      LogNote("Warning! Primary storage file:\r\n   " + primary + kLine + "occludes secondary storage file:" + kLine +
              secondary + kLine + registry.GetMemberCaption(member));
      r.Status = 3;
    } else {
      r.Status = 2;
    }
  }
  return r;
}

// ---- claims ----

void TRDatabase::ClaimFreeSlot(TRegistry& registry, std::int32_t member, std::int32_t slot) {
  ExtendSlotTable(slot);
  TSlotRecord r = MakeSlotRecord(registry, member);
  if (r.Status == 0) {
    LogError("Slot files missing\r\n   Slot=" + ::GetSlotPath(slot) + kLine + registry.GetMemberCaption(member));
    if (registry.Kind == rkText) registry.SetMemberFormat(member, tfUTF8Text);
  }
  SlotTable.Put(slot, r);
}

void TRDatabase::ClaimUsedSlot(TRegistry& registry, std::int32_t member, std::int32_t slot) {
  const TSlotRecord r = MakeSlotRecord(registry, member);
  const TSlotRecord o = SlotTable.Get(slot);
  if (o.Kind == r.Kind && o.Member == r.Member) return;  // the same target reached through a redirection
  if (o.Status < r.Status) {
    CloneSlot(slot, o, r.Member);
    SlotTable.Put(slot, r);
  } else {
    CloneSlot(slot, r, o.Member);
  }
}

void TRDatabase::CopyToClone(const std::string& file, std::int32_t slot) {
  // A page goes with its parts folder, its references following the folder's new name.
  std::error_code ec;
  if (!fs::is_directory(ResolvePath(ChangeFileExt(file, "") + "_files"), ec)) {
    CopyFileToSlot(file, slot);
    return;
  }
  PrepareSlotFolder(slot);
  CopyHTMLFileWithFolder(file, GetSlotPath(slot, ExtractExtension(file), 0));
}

void TRDatabase::CloneSlot(std::int32_t slot, TSlotRecord loser, std::int32_t other) {
  TRegistry* g = RegistryOfKind(loser.Kind);
  if (!g) return;
  const std::int32_t t = AllocateFilespaceSlot(true, true);
  if (t <= 0) return;
  // The table holds the new slot before any file goes there.
  ExtendSlotTable(t);
  std::string p, q;
  int status = 0;
  std::int32_t m = loser.Member;
  g->GetMemberFile(m, 0, p, false, status);
  if (status != sfFound || !IsExistingFile(p)) p.clear();
  m = loser.Member;
  g->GetMemberFile(m, 3, q, false, status);
  if (status != sfFound || !IsExistingFile(q) || SameText(p, q)) q.clear();
  TRegistry* owner = RegistryOfKind(SlotTable.Get(slot).Kind);
  const std::string otherCaption = owner ? owner->GetMemberCaption(other) : Num(other);
  if (!p.empty()) {
    CopyToClone(p, t);
    ReportMessage("Duplicating file: " + p + kLine + "Clone slot: #" + Num(t) + kLine + "Original member: " +
                  otherCaption + kLine + "Cloned member: " + g->GetMemberCaption(loser.Member));
  } else if (!q.empty()) {
    CopyToClone(q, t);
    ReportMessage("Copying file " + q + kLine + " to slot #" + Num(t) + kLine + g->GetMemberCaption(loser.Member));
  }
  if (!q.empty())
    ReportMessage("File " + q + kLine + " remains at duplicated filespace slot" + kLine +
                  g->GetMemberCaption(loser.Member));
  loser.Status = (!p.empty() || !q.empty()) ? 1 : 0;
  SlotTable.Put(t, loser);
  g->SetFilespaceSlot(loser.Member, t);
}

// ---- the check ----

void TRDatabase::VerifyFilespaceSlots() {
  RTFUnformatted = HTMLUnformatted = 0;
  BoundFilespace();
  // The scratch table goes however the check ends.
  struct TCloseTable {
    TRDatabase& db;
    ~TCloseTable() { db.CloseSlotTable(); }
  } closeTable{*this};
  try {
    CreateSlotTable();
  } catch (const std::exception& e) {
    Aborted = true;
    ShowErrorWithException("Error verifying slots", &e);
    return;
  }
  VerifyFilespace();
  // Slots the members keep beyond a count that was cut stay theirs.
  if (SlotTable.Count() > Header.Filespace) Header.Filespace = SlotTable.Count();
  if (!Aborted) {
    InspectSlots();
    VerifyEmptySlotList();
  }
  CloseSlotTable();
  if (RTFUnformatted + HTMLUnformatted > 0)
    LogNote("Formatting removed from " + Num(RTFUnformatted + HTMLUnformatted) + " texts" + kLine + "Including " +
            Num(RTFUnformatted) + " RTF text(s) and " + Num(HTMLUnformatted) + " HTML text(s)");
}

void TRDatabase::VerifyFilespace() {
  const struct {
    TRegistry* registry;
    const char* note;
  } order[] = {{OLERegistry.get(), "Verifying OLE filespace"},       {ImageRegistry.get(), "Verifying image filespace"},
               {SoundRegistry.get(), "Verifying sound filespace"},   {VideoRegistry.get(), "Verifying video filespace"},
               {StyleRegistry.get(), "Verifying stylesheet filespace"},
               {ScriptRegistry.get(), "Verifying script filespace"}, {BinaryRegistry.get(), "Verifying binary filespace"},
               {TextRegistry.get(), "Verifying text filespace"}};
  try {
    for (const auto& step : order) {
      if (Aborted) break;
      if (!step.registry) continue;
      LogNote(step.note);
      VerifyRegistryFilespace(*step.registry);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error verifying slots", &e);
  }
}

void TRDatabase::VerifyRegistryFilespace(TRegistry& registry) {
  bool opened = false;
  registry.OpenFiles(opened);
  // The member records come a run at a time; a member whose slot or formatting is worked on may change
  // others, so the run is read again after it.
  constexpr std::int32_t kRun = 4096;
  std::vector<TRegistryMember> run;
  std::int32_t runFirst = 0, runCount = 0;
  const auto readMember = [&](std::int32_t i, TRegistryMember& m) {
    if (i < runFirst || i >= runFirst + runCount) {
      runFirst = i;
      runCount = 0;
      // Only what the file holds: a member beyond a cut file is read alone, and its error reported as such.
      const std::int64_t held = registry.MemberFile.Size() / std::int64_t(kRegistryMemberSize) - (i - 1);
      const std::int32_t n = std::int32_t(std::min<std::int64_t>({kRun, registry.HighestPosition - i + 1, held}));
      if (n < 1) {
        registry.ReadMember(i, m);
        return;
      }
      registry.ReadMemberRange(i, n, run);
      runCount = n;
    }
    m = run[std::size_t(i - runFirst)];
  };
  try {
    for (std::int32_t i = 1; i <= registry.HighestPosition; ++i) {
      if (Progress(10, i % 10 == 0)) break;
      if (registry.Kind == rkText && std::size_t(i) < FormattedTexts.size() && FormattedTexts[std::size_t(i)]) {
        RemoveHiddenFormatting(registry, i);
        runCount = 0;
      }
      // One read of the member tells its format, its slot and whether it is deleted.
      TRegistryMember m;
      try {
        readMember(i, m);
      } catch (const std::exception& e) {
        ShowErrorWithException(registry.Kind == rkText ? "Cannot determine format for position " + Num(i)
                                                       : std::string("Cannot access registry object slot"),
                               &e);
        continue;
      }
      if (registry.Kind == rkText && m.Format != tfHTML) continue;
      const std::int32_t s = m.FilespaceSlot;
      if (s <= 0 || m.TextOffset == 0) continue;
      runCount = 0;
      if (s > SlotLimit) {
        // No file can be there: the member keeps no slot.
        LogError("Slot beyond the filespace #" + Num(s) + kLine + registry.GetMemberCaption(i));
        registry.SetFilespaceSlot(i, 0);
        if (registry.Kind == rkText) registry.SetMemberFormat(i, tfUTF8Text);
        continue;
      }
      if (IsSlotUsed(s))
        ClaimUsedSlot(registry, i, s);
      else
        ClaimFreeSlot(registry, i, s);
      if (EmptySlots && IsSlotUsed(s) && EmptySlots->Contains(s)) {
        LogError("Used slot placed on empty slot list #" + Num(s) + kLine + registry.GetMemberCaption(i));
        EmptySlots->Remove(s);
      }
    }
  } catch (...) {
    registry.CloseFiles(opened);
    throw;
  }
  registry.CloseFiles(opened);
}

// A text the registry rebuild marked (formatted, yet shown by no RTF or HTML component) becomes plain
// text, when the user keeps the setting "Remove formatting" on and the registries were rebuilt.
void TRDatabase::RemoveHiddenFormatting(TRegistry& registry, std::int32_t i) {
  if (!Options.Registries || !Options.RemoveFormatting || std::size_t(i) >= FormattedTexts.size() ||
      !FormattedTexts[std::size_t(i)] || registry.IsDeletedMember(i))
    return;
  const std::uint8_t format = registry.GetMemberFormat(i);
  if (format == tfRTF)
    ++RTFUnformatted;
  else if (format == tfHTML)
    ++HTMLUnformatted;
  else
    return;
  std::string text;
  std::int32_t p = i;
  registry.GetMemberText(p, text);
  LogNote("Warning! Removing formatting from member #" + Num(i) + ":" + kLine + "Text: " + text + kLine +
          "Format: " + MemberFormatName(registry.Kind, format));
  registry.ConvertMemberToText(i);
}

void TRDatabase::InspectSlots() {
  LogNote("Inspecting filespace slots\r\n   ");
  std::int32_t unused = 0;
  std::optional<TFolderUsers> referrers;
  const std::int32_t s = Header.Filespace;
  for (std::int32_t slot = 1; slot <= s; ++slot) {
    if (Progress(5, slot % 50 == 0)) return;
    if (IsSlotUsed(slot)) continue;
    const std::string p = GetSlotPath(slot, "", 0);
    // The program's own deletion marks of a slot no member uses are not data: they go.
    DeleteMatchingFiles(p + ".del");
    ++unused;
    if (EmptySlots && !EmptySlots->Contains(slot)) EmptySlots->Add(slot, false);
    const auto files = SlotFiles(p);
    std::error_code ec;
    const bool folder = fs::is_directory(p + "_files", ec);
    // Pages that still show files of this folder keep copies of their own before it goes.
    if (folder) KeepFilesOfFolder(slot, referrers);
    if (!files.empty() || folder) TransferStrayFiles(p);
  }
  if (unused > 0) ShowInformation("Unused filespace slot count: " + Num(unused));
  if (EmptySlots && EmptySlots->Count() != unused)
    LogError("Original empty slots file reports " + Num(EmptySlots->Count()) + " slots");
}

void TRDatabase::KeepFilesOfFolder(std::int32_t slot, std::optional<TFolderUsers>& referrers) {
  try {
    if (!referrers) {
      // Which used pages name which other slots' folders: read once, when a folder is first to go.
      referrers.emplace();
      for (std::int32_t s = 1; s <= SlotTable.Count(); ++s) {
        if (SlotTable.Get(s).Kind != rkText) continue;
        const std::string page = SlotFileNameOfNumber(s, 0);
        if (page.empty() || !IsHTMLPageFile(page)) continue;
        // A page past what a page can be is neither read whole nor rewritten: it keeps what it names.
        if (const std::string beyond = TextFileBeyondContent(page); !beyond.empty()) {
          LogNote("Page left as it is: " + beyond + kLine + "Page: " + page);
          continue;
        }
        for (std::int32_t r : ReferencedFilesSlots(ReadStringFromTextFile(page)))
          if (r != s) (*referrers)[r].push_back(s);
      }
    }
    const auto found = referrers->find(slot);
    if (found == referrers->end()) return;
    const std::string folder = GetSlotPath(slot, "", 0) + "_files";
    for (std::int32_t s : found->second) {
      const std::string page = SlotFileNameOfNumber(s, 0);
      if (page.empty()) continue;
      bool read = false;
      std::string html = ReadStringFromTextFile(page, read);
      // What a failed read left out would be lost with the rewrite.
      if (!read || !CorrectFilesFolderReference(page, html, s)) continue;
      WriteFileAtomically(page, html);
      LogNote("Keeping the files a page uses" + std::string(kLine) + "Page: " + page + kLine + "From: " + folder);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error keeping the files pages use", &e);
  }
}

void TRDatabase::TransferStrayFiles(const std::string& p, bool asNote) {
  // Nothing of an unused slot is deleted: its files and page folders go to the collection's "\recover"
  // folder, where the report names them.
  const fs::path target = ResolveCaseInsensitive(JoinPath(BasePath, "\\recover"));
  try {
    std::error_code ec;
    fs::create_directories(target);
    const fs::path folder = p + "_files";
    bool folderCopied = false;
    for (const fs::path& file : SlotFiles(p)) {
      const bool page = IsHTMLPageFile(file.filename().string()) && fs::is_directory(folder, ec);
      const fs::path to = FreeRecoverName(target, file.filename(), page);
      const std::string told = "Transferring stray file " + file.filename().string() + kLine + "From: " + file.string() +
                               kLine + "To: " + to.string();
      if (asNote)
        LogNote(told);
      else
        ReportMessage(told);
      if (page) {
        // A page goes together with its parts folder.
        if (!CopyHTMLFileWithFolder(file.string(), to.string()))
          throw std::runtime_error("Cannot copy " + file.string());
        DeleteOneFile(file.string());
        folderCopied = true;
      } else {
        MoveAside(file, to);
      }
    }
    if (fs::is_directory(folder, ec)) {
      if (folderCopied)
        DeleteDirectoryTree(folder.string(), false);
      else
        MoveAside(folder, FreeRecoverName(target, folder.filename(), false));
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error transferring files\r\n   From: " + p + kLine + "To: " + target.string(), &e);
  }
}

namespace {

// "<digits>.<ext>.tmp": the name a page replacement is written under before its rename; never a slot's own
// file, which has one extension.
bool IsUnfinishedSlotFile(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string::npos || name.find_first_not_of("0123456789") != dot) return false;
  const std::size_t last = name.rfind('.');
  return last > dot + 1 && LowerCaseAscii(name.substr(last)) == ".tmp";
}

// The slot a file directly in a slot folder is named by (0 when its name is no slot's).
std::int32_t SlotOfFileName(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string::npos || dot > 10 || name.find_first_not_of("0123456789") != dot) return 0;
  const long long slot = std::stoll(name.substr(0, dot));
  return slot > 0 && slot <= 0x7FFFFFFF ? std::int32_t(slot) : 0;
}

}  // namespace

void TRDatabase::SweepSlotsAfterCrash() {
  try {
    const std::string root = ResolveCaseInsensitive(JoinPath(BasePath, "\\elements"));
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return;
    // The slots the members name, read as the repair's slot check reads them: a file of any other slot
    // is one the repair would move aside. A registry that cannot be read leaves everything where it is.
    std::set<std::int32_t> used;
    for (TRegistry* registry : {OLERegistry.get(), ImageRegistry.get(), SoundRegistry.get(), VideoRegistry.get(),
                                StyleRegistry.get(), ScriptRegistry.get(), BinaryRegistry.get(), TextRegistry.get()}) {
      if (!registry) continue;
      bool opened = false;
      registry->OpenFiles(opened);
      try {
        const std::int64_t held = registry->MemberFile.Size() / std::int64_t(kRegistryMemberSize);
        const std::int32_t last = std::int32_t(std::min<std::int64_t>(registry->HighestPosition, held));
        std::vector<TRegistryMember> run;
        for (std::int32_t first = 1; first <= last; first += 4096) {
          registry->ReadMemberRange(first, std::min(4096, last - first + 1), run);
          for (const TRegistryMember& m : run) {
            if (registry->Kind == rkText && m.Format != tfHTML) continue;
            if (m.FilespaceSlot > 0 && m.TextOffset != 0) used.insert(m.FilespaceSlot);
          }
        }
      } catch (...) {
        registry->CloseFiles(opened);
        throw;
      }
      registry->CloseFiles(opened);
    }
    std::set<std::int32_t> stray;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code kind;
      if (it->is_directory(kind)) {
        // Only the numbered slot folders hold slot files; a page's parts folder holds the page's own names.
        if (name.find_first_not_of("0123456789") != std::string::npos) it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file(kind)) continue;
      if (IsUnfinishedSlotFile(name)) {
        std::error_code gone;
        if (RemovePath(it->path().string(), gone))
          LogNote("Deleting an unfinished file" + std::string(kLine) + it->path().string());
        continue;
      }
      const std::int32_t slot = SlotOfFileName(name);
      if (slot <= 0 || slot > Header.Filespace || used.count(slot)) continue;
      // Only a file at the slot's own place: a number elsewhere is no slot's file.
      if (LowerCaseAscii(fs::path(GetSlotPath(slot, "", 0)).parent_path().string()) !=
          LowerCaseAscii(it->path().parent_path().string()))
        continue;
      const std::string ext = UpperCaseAscii(ExtractExtension(name));
      if (ext == "DEL" || ext == "PAR") continue;
      stray.insert(slot);
    }
    for (const std::int32_t slot : stray) {
      const std::string p = GetSlotPath(slot, "", 0);
      // A page's parts folder may hold files other pages show: that is left to the repair, which keeps them.
      if (fs::is_directory(p + "_files", ec)) continue;
      TransferStrayFiles(p, true);
      if (SlotFiles(p).empty() && EmptySlots && !EmptySlots->Contains(slot)) EmptySlots->Add(slot, false);
    }
    if (!stray.empty()) SaveEmptySlots();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error checking the filespace", &e);
  }
}

void TRDatabase::VerifyEmptySlotList() {
  if (!EmptySlots) return;
  const std::int32_t s = Header.Filespace;
  for (std::int32_t slot = 1; slot <= s; ++slot)
    if (!IsSlotUsed(slot) && !EmptySlots->Contains(slot)) {
      LogError("Vacant slot #" + Num(slot) + " reported as used" + kLine + "Path=" + ::GetSlotPath(slot));
      EmptySlots->Add(slot, false);
    }
  for (std::int32_t i = 1; i <= EmptySlots->Count();) {
    const std::int32_t slot = EmptySlots->Get(i);
    if (slot < 1 || slot > s) {
      LogError("Slot #" + Num(slot) + " reported as unused" + kLine + "Path=" + ::GetSlotPath(std::max(slot, 1)));
      EmptySlots->DeleteAt(i);
    } else if (IsSlotUsed(slot)) {
      LogError("Slot #" + Num(slot) + " reported as unused" + kLine + "Path=" + ::GetSlotPath(slot));
      EmptySlots->DeleteAt(i);
    } else if (!SlotFileNameOfNumber(slot, 2).empty() && IsExistingFile(SlotFileNameOfNumber(slot, 2))) {
      LogNote("Warning! Files found at the unused Slot #" + Num(slot) + kLine + "File=" + SlotFileNameOfNumber(slot, 2));
      EmptySlots->DeleteAt(i);
    } else {
      ++i;
    }
  }
  SaveEmptySlots();
}

void TRDatabase::ReportFilespaceChange() {
  if (Header.Filespace != SlotCountAtStart)
    LogNote("Changing filespace from " + Num(SlotCountAtStart) + " to " + Num(Header.Filespace) + " slots");
}

void TRDatabase::RemoveEmptyFolders() {
  try {
    ShowInformation("Removing empty directories");
    std::error_code ec;
    std::vector<fs::path> folders;
    for (auto it = fs::recursive_directory_iterator(BasePath, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
    }
    // Deepest first, so that a folder emptied by its children goes too.
    for (auto f = folders.rbegin(); f != folders.rend(); ++f) DeleteIfEmpty(f->string());
    const std::int64_t size = WorkingFoldersSize();
    if (size > 100000)
      ShowInformation("Warning! The size of temporary files is " + SizeToText(double(size)) + kLine +
                      "These files can be deleted with File : Tools : Garbage");
  } catch (const std::exception& e) {
    ShowErrorWithException("Error deleting empty directories", &e);
  }
}
