// Construction, the registry's files, opening and closing with the nesting rule, record access.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>

#include "collection/database.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/shell_services.h"
#include "foundation/text_helpers.h"
#include "platform/clock.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/registry.h"
#include "registries/user_records.h"
#include "platform/file_streams.h"

namespace fs = std::filesystem;

// Ties a registry to its files on disk. Construction checks or creates the files and loads the
// first name index; from then on, member and user records are reached by numbers that start at 1,
// and a member record leads to its text by offset and length. OpenFiles and CloseFiles nest: the
// call that found the files closed gets a flag back, and the close that is given that flag shuts
// the files and saves the name indexes. Record reads and writes throw while the files are closed,
// and the field getters and setters above them turn that into a message and a neutral result. Bulk
// adds put off the closing, and restore points take the files and the state in memory back
// together.
bool IndexSavingEnabled = true;
bool SilentRegistryChanges = false;
// Read once when a registry is constructed and kept in its RepairCopy, so a later change does not
// touch registries that already exist.
bool RepairCopyMode = false;

namespace {
// The path is matched without regard to case first; an error from the existence query lands in ec
// and reads as false instead of throwing.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(ResolveCaseInsensitive(path), ec);
}
bool FullAccess() { return CurrentAccessLevel() == alFullAccess; }
}  // namespace

// With no collection, each kind falls back to the program folder. The twin kinds live beside the
// program even when a collection exists. BasePath appends the name directly, so the result must
// end in a separator.
std::string GetRegistryFolder(std::uint8_t kind) {
  IRegistryCollection& c = RegistryCollection();
  if (!c.Exists()) return IncludeTrailingSeparator(ProgramFolder());
  if (kind == rkTranslation) return IncludeTrailingSeparator(JoinPath(c.BasePath(), "\\translat\\"));
  if (kind == rkFirstTwin || kind == rkSecondTwin)
    return IncludeTrailingSeparator(JoinPath(ProgramFolder(), "\\phonetic\\"));
  return IncludeTrailingSeparator(JoinPath(c.BasePath(), "\\registry\\"));
}

// The option is compared in upper case, so "none" and "None" both mean that there is no
// translation registry, as does an empty option.
bool HasTranslationRegistry(const std::string& translationOption) {
  return !translationOption.empty() && UpperCaseAscii(translationOption) != "NONE";
}

// ---------------------------------------------------------------------------------------------
// construction and destruction

TRegistry::TRegistry(std::uint8_t kind, const std::string& name) {
  // Member records and texts are read at random by the name searches: they are held in memory.
  MemberFile.KeepImage(true);
  TextFile.KeepImage(true);
  // Kind, FilesOpen and Name must be set before CheckFiles, which builds its paths from them and
  // may open and close the files at once.
  Kind = kind;
  FilesOpen = false;
  Name = name;
  RepairCopy = RepairCopyMode;
  // The prefix becomes part of Name, so each path built from it differs from the original's:
  // "text" keeps its files under "Rtext". DisplayName takes the letter off again.
  if (RepairCopy) Name = "R" + Name;
  // While this constructor runs, the OpenFiles and CloseFiles reached from here are TRegistry's
  // own, so a derived registry's data file is not opened at this stage.
  CheckFiles();
  // 255 lies outside the subsets 0 to 5, so no subset counts as current until the next call picks
  // one.
  CurrentSubset = 255;
  SetCurrentSubset(0);
  std::error_code ec;
  const auto size = fs::file_size(ResolveCaseInsensitive(BasePath() + ".mem"), ec);
  // The division drops an incomplete record at the end of the file, so HighestPosition counts
  // whole records. A file that cannot be measured counts as having none.
  HighestPosition = ec ? 0 : static_cast<std::int32_t>(size / kRegistryMemberSize);
  SortedSubset = false;
  NamingInProgress = false;
}

// The order matters: the files are closed, the loaded name indexes are saved, the indexes are
// released, and only then may the files of an empty registry be removed. Removing them earlier
// would let the saving write index files again.
TRegistry::~TRegistry() {
  // Only a registry without member records is empty: a name index cut short (a damaged ".ptr") must
  // not take the members with it.
  const bool empty = SubsetCount(0) == 0 && HighestPosition == 0;
  try {
    if (FilesOpen) {
      // Cleared before the closes, so a close that throws still leaves the registry marked as
      // closed.
      FilesOpen = false;
      MemberFile.Close();
      TextFile.Close();
      UserFile.Close();
    }
    if (DataOpen) {
      DataOpen = false;
      DataFile.Close();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot close registry \r\n" + BasePath(), &e);
  }
  closing_ = true;
  for (int k = 0; k <= 5; ++k)
    if (SubsetLoaded[static_cast<std::size_t>(k)]) {
      // Each subset has its own try, so one index that cannot be saved does not keep the others
      // from being saved.
      try {
        SaveMembers(k);
      } catch (const std::exception& e) {
        ShowErrorWithException("Error saving registry members", &e);
      }
    }
  for (auto& s : SubsetIndex) s.reset();
  SubsetLoaded.fill(false);
  CurrentIndex = nullptr;
  // A registry without members leaves no files behind (nor when nothing could be written). The text
  // registry's files mark a collection folder as whole, so an empty one stays.
  if (empty && CurrentAccessLevel() != alReadOnly && !(Kind == rkText && Name == "text")) {
    // A folder that cannot be listed yields an empty iteration, so nothing is removed. Failures to
    // remove a file are passed over.
    std::error_code ec;
    const std::string base = BasePath();
    const std::string folder = ExtractFileDir(base);
    const std::string stem = ExtractFileName(base);
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const std::string file = entry.path().filename().string();
      // The dot must follow the stem directly: for the stem "text", "text.mem" and "text.su1"
      // match, while "text2.mem" has a '2' at that place and stays.
      if (file.size() > stem.size() && file[stem.size()] == '.' && SameText(file.substr(0, stem.size()), stem))
        RemovePath(entry.path(), ec);
    }
  }
  RepairMap.clear();
}

// Built anew on each call, so the paths follow the collection's current base path instead of one
// remembered from construction.
std::string TRegistry::BasePath() const { return GetRegistryFolder(Kind) + Name; }

// Subset 0 is the index of all members and has its own extension; the others carry their number,
// so subset 3 is stored under ".su3".
std::string TRegistry::IndexFileName(int subset) const {
  if (subset == 0) return ResolveCaseInsensitive(BasePath() + ".ptr");
  return ResolveCaseInsensitive(BasePath() + ".su" + std::to_string(subset));
}

// The leading 'R' is taken off only when RepairCopy is set, so an ordinary registry whose name
// starts with that letter keeps it.
std::string TRegistry::DisplayName() const {
  std::string n = Name;
  if (RepairCopy && !n.empty() && n[0] == 'R') n.erase(0, 1);
  return CapitalizeText(n);
}

void TRegistry::CheckFiles() {
  try {
    const std::string base = BasePath();
    bool ok = true;
    if (!Exists(base + ".mem")) {
      ok = false;
      // Older layouts (NAME.iti, NAME.inf) are converted by the collection's upgrade code before the
      // registries are created; a registry that still lacks its member file starts afresh.
    }
    if (!Exists(base + ".mem")) ok = false;
    // The rename must come before the ".rtx" test below: otherwise a registry that still has its
    // texts under ".reg" would count as incomplete and go on to CreateFiles.
    if (!Exists(base + ".rtx") && Exists(base + ".reg")) {
      std::error_code ec;
      RenamePath(ResolveCaseInsensitive(base + ".reg"), base + ".rtx", ec);
      if (ec) {
        ShowError(
            "Cannot rename registry extensions from REG to RTX\r\nKorvantis will now abort to protect your data\r\n"
            "Contact Korvantis support urgently");
        ShellServices().HaltProgram();
        // Should HaltProgram come back, the check must end here: with ".rtx" still missing it
        // would go on to write empty files over the registry.
        return;
      }
    }
    if (!Exists(base + ".rtx")) ok = false;
    if (!ok) CreateFiles();
  } catch (const std::exception& e) {
    FatalError("Cannot create registries!", &e);
  }
}

// In read-only access this returns without writing, so a missing registry stays missing and
// OpenFiles later leaves it closed.
void TRegistry::CreateFiles() {
  if (CurrentAccessLevel() == alReadOnly) return;
  const std::string base = BasePath();
  // A missing folder is made with the usual prompts (a file in its way is offered for deletion); the
  // folder routine reports its own failure.
  const std::string folder = ExtractFileDir(base);
  if (!IsExistingDirectory(folder) && !CreateDirectoryPath(folder)) return;
  for (const char* ext : {".ptr", ".mem", ".rtx", ".lst"}) {
    try {
      WriteFileData(base + ext, {});
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot create registry file " + base + ext, &e);
      // The first file that fails ends the creation before createdFiles_ is set, and no attempt is
      // made to open an incomplete set.
      return;
    }
  }
  // Set only after all the files were written. The constructor of TTextRegistry reads it to decide
  // whether the RTF store has to be created too.
  createdFiles_ = true;
  // Marked open and closed through CloseFiles, so the loaded indexes are saved as usual.
  bool opened = false;
  OpenFiles(opened);
  CloseFiles(opened);
}

// Called mostly from catch blocks, where a second exception would leave the handler and reach the
// caller. A message that cannot be shown therefore goes to the message sink instead.
void TRegistry::ReportError(const std::string& message) const {
  const std::string text = CapitalizeText(Name) + " registry access error!\r\n   " + message;
  try {
    ShowError(text);
  } catch (...) {
    MessageSink().SystemMessage("Fatal error!", "Quit Korvantis!");
  }
}

// ---------------------------------------------------------------------------------------------
// opening and closing

void TRegistry::OpenFiles(bool& openedNow) {
  // The flag says that this call found the files closed, not that it managed to open them: it
  // stays true on the early returns and failures below. Callers must therefore test FilesOpen
  // before touching a record, and pass the flag back to CloseFiles unchanged.
  openedNow = !FilesOpen;
  if (FilesOpen) return;
  const std::string base = BasePath();
  const bool writable = CurrentAccessLevel() != alReadOnly;
  // The handles kept from the last opening serve while their files are still there.
  if (MemberFile.Reopen(writable) && TextFile.Reopen(writable) && UserFile.Reopen(writable)) {
    FilesOpen = true;
    return;
  }
  // A registry nothing was ever stored in keeps no files (the closing removes them); read-only, nothing
  // may make them, and the registry reads as empty.
  const std::string memberFile = ResolveCaseInsensitive(base + ".mem");
  if (!writable && !Exists(memberFile)) return;
  try {
    MemberFile.Open(memberFile, writable, false);
  } catch (const std::exception& e) {
    // Without its member file the registry stays closed: no record may be read or written.
    ShowErrorWithException("Error accessing file\r\n" + base + ".mem", &e);
    return;
  }
  try {
    TextFile.Open(ResolveCaseInsensitive(base + ".rtx"), writable, false);
    const std::string lst = ResolveCaseInsensitive(base + ".lst");
    // In read-only access a missing ".lst" is passed over and the registry still counts as open,
    // with its members and texts readable.
    if (writable || Exists(lst)) UserFile.Open(lst, writable, true);
    // Set only after the last file is open, so a failure with the text or user file leaves the
    // registry marked as closed.
    FilesOpen = true;
  } catch (const std::exception& e) {
    // The member file is already open at this point and must not stay so. A further failure while
    // closing is swallowed, so that FatalError reports the first one.
    try {
      MemberFile.Close();
      TextFile.Close();
      UserFile.Close();
    } catch (...) {
    }
    FatalError("Cannot open registry files\r\nRegistry=" + base, &e);
  }
}

// Expects the flag the matching OpenFiles gave back. A nested caller passes false and leaves the
// files open for the outer one, so only the outermost pair pays for the closing and the saving of
// the indexes.
void TRegistry::CloseFiles(bool openedNow) {
  if (!FilesOpen || !openedNow) return;
  // A bulk add keeps them open to its end instead of opening them again for every member; its points
  // save the name indexes.
  if (bulkAdds_ > 0) {
    // Remembers the close that was skipped. The caller's flag is gone by the time the run ends, so
    // EndBulkAdd makes up for it from this one.
    keptForBulkAdd_ = true;
    return;
  }
  // Cleared first, so that after a close that throws the next OpenFiles tries again instead of
  // taking the files for open.
  FilesOpen = false;
  try {
    MemberFile.Close();
    TextFile.Close();
    UserFile.Close();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot close registry \r\n" + BasePath(), &e);
  }
  // The name indexes on disk hold every member the files hold, in a batch too: a large index takes
  // its changes in its log, so this costs no rewrite of the whole index.
  SaveAllSubsets();
}

// Acts when this call opened the registry or when a writer needs the data file, and only while the
// registry's main files are open. With DataOpen already set it returns at once, so it may be
// called repeatedly.
void TRegistry::OpenDataFile(bool openedNow, bool forWriting) {
  if (!(openedNow || forWriting) || DataOpen || !FilesOpen) return;
  const std::string path = ResolveCaseInsensitive(DataFileName());
  try {
    const bool writable = CurrentAccessLevel() != alReadOnly;
    const bool existed = Exists(path);
    // In read-only access a missing data file is no error: DataOpen simply stays false, and no
    // message is shown.
    if (!existed && !writable) return;
    if (!existed && !TOutputFile(path, std::ios::binary | std::ios::app).is_open()) {
      // Created empty first, so that a folder that cannot take it is told apart from a file that cannot open.
      const char* what = Kind == rkFont ? "font" : Kind == rkCategory ? "category" : Kind == rkTasklist ? "tasklist" : "";
      // Kinds without a word of their own here, such as the reference registry, report the failure
      // with the registry's name and the path instead.
      if (*what)
        ShowError(std::string("Cannot create ") + what + " file\r\n" + path);
      else
        ReportError(path);
      return;
    }
    DataFile.Open(path, writable, true);
    DataOpen = true;
    // Runs only when the file has just been created, and after DataOpen is set, so that an
    // OpenDataFile reached from the upgrade returns at once instead of opening the file a second
    // time.
    if (!existed && Kind == rkReference) RegistryCollection().UpgradeElementInfoReferences();
  } catch (const std::exception&) {
    ReportError("Cannot open \\registry\\" + ExtractFileName(DataFileName()));
  }
}

void TRegistry::CloseDataFile(bool openedNow) {
  if (!openedNow || !DataOpen) return;
  // Cleared before the close, so a close that fails does not leave the data file looking open.
  DataOpen = false;
  try {
    DataFile.Close();
  } catch (const std::exception&) {
    ReportError("Cannot close \\registry\\" + ExtractFileName(DataFileName()));
  }
}

// ---------------------------------------------------------------------------------------------
// record access

void TRegistry::ReadMember(std::int32_t position, TRegistryMember& record) {
  // Without this check a caller that ignored a failed OpenFiles would go on to a closed file. The
  // position itself is not checked here: the getters and setters pass it through IsInvalidPosition
  // first.
  if (!FilesOpen) throw std::runtime_error("Registry files not open");
  std::array<std::uint8_t, kRegistryMemberSize> b{};
  // Position 1 lies at offset 0 and position 5 at four record sizes. The widening to 64 bits comes
  // before the multiplication, so a high position cannot overflow it.
  MemberFile.ReadAt(static_cast<std::int64_t>(position - 1) * kRegistryMemberSize, b.data(), b.size());
  record = DecodeRegistryMember(b);
}

void TRegistry::ReadMemberRange(std::int32_t first, std::int32_t count, std::vector<TRegistryMember>& out) {
  if (!FilesOpen) throw std::runtime_error("Registry files not open");
  // A negative count is taken as 0, as it would otherwise turn into a huge unsigned size.
  const auto n = static_cast<std::size_t>(std::max(count, 0));
  const std::int64_t offset = static_cast<std::int64_t>(first - 1) * kRegistryMemberSize;
  // In a pass the records are decoded where the mapping shows them, without a copy.
  const std::uint8_t* from = MemberFile.ViewAt(offset, n * kRegistryMemberSize);
  // Filled only when the file gives no view. It is declared outside the branch because from may
  // point into it until the decoding loop is done.
  std::unique_ptr<std::uint8_t[]> bytes;
  if (!from) {
    // Not zeroed first: the read fills every byte or throws.
    bytes = std::make_unique_for_overwrite<std::uint8_t[]>(n * kRegistryMemberSize);
    MemberFile.ReadAt(offset, bytes.get(), n * kRegistryMemberSize);
    from = bytes.get();
  }
  // Sized to exactly n, so a vector reused from an earlier and longer block keeps no stale records
  // at its end.
  out.resize(n);
  for (std::size_t k = 0; k < n; ++k)
    out[k] = DecodeRegistryMember(
        std::span<const std::uint8_t, kRegistryMemberSize>(from + k * kRegistryMemberSize, kRegistryMemberSize));
}

// A position past the end makes the file grow, but HighestPosition is not raised here:
// AddEmptyMember and AppendMembers do that themselves after writing.
void TRegistry::WriteMember(std::int32_t position, const TRegistryMember& record) {
  if (!FilesOpen) throw std::runtime_error("Registry files not open");
  std::array<std::uint8_t, kRegistryMemberSize> b{};
  EncodeRegistryMember(record, b);
  // Told before the bytes go out, so it hears of the record even if the write then throws.
  // WriteMemberRange keeps the same order.
  RecordWritten(position, record);
  MemberFile.WriteAt(static_cast<std::int64_t>(position - 1) * kRegistryMemberSize, b.data(), b.size());
}

TRegistryUser TRegistry::ReadUser(std::int32_t record) {
  if (!FilesOpen) throw std::runtime_error("Registry files not open");
  std::array<std::uint8_t, kRegistryUserSize> b{};
  // User records are numbered like members, so record 1 starts at offset 0.
  UserFile.ReadAt(static_cast<std::int64_t>(record - 1) * kRegistryUserSize, b.data(), b.size());
  return DecodeRegistryUser(b);
}

// The number of records is taken once, when the object is made. User records appended later lie
// beyond count_, and Get refuses them.
TUserRecords::TUserRecords(TRegistry& r)
    : registry_(r), count_(static_cast<std::int32_t>(r.UserFile.Size() / std::int64_t(kRegistryUserSize))) {}

// A mapped view is tried first. Without one, records come from a window of the file held in
// bytes_, so following a user list does not cost one read per record. A link outside 1 to count_
// throws, which stops a walk along a damaged list.
TRegistryUser TUserRecords::Get(std::int32_t link) {
  if (link < 1 || link > count_) throw std::runtime_error("User list beyond its file");
  // Asked for each record: a view is valid only until the next read or write of the file.
  if (const std::uint8_t* viewed =
          registry_.UserFile.ViewAt(std::int64_t(link - 1) * std::int64_t(kRegistryUserSize), kRegistryUserSize))
    return DecodeRegistryUser(std::span<const std::uint8_t, kRegistryUserSize>(viewed, kRegistryUserSize));
  // The window covers held_ records from first_ on: with first_ 11 and held_ 20 it serves links 11
  // to 30, and link 31 makes it move.
  if (link < first_ || link >= first_ + held_) {
    // A list runs back to older records: the window starts a little before the link.
    first_ = std::max(1, link - kBehind);
    // Cut at the end of the file: with count_ 100 and first_ 95, at most 6 records are read.
    // kWindow must stay larger than kBehind, or the link asked for would fall outside the window
    // just read for it.
    held_ = std::min(kWindow, count_ - first_ + 1);
    bytes_.resize(std::size_t(held_) * kRegistryUserSize);
    try {
      registry_.UserFile.ReadAt(std::int64_t(first_ - 1) * std::int64_t(kRegistryUserSize), bytes_.data(),
                                bytes_.size());
    } catch (...) {
      // After a failed read the buffer's contents mean nothing. An empty window forces the next
      // Get to read again instead of decoding them.
      held_ = 0;
      throw;
    }
  }
  return DecodeRegistryUser(std::span<const std::uint8_t, kRegistryUserSize>(
      bytes_.data() + std::size_t(link - first_) * kRegistryUserSize, kRegistryUserSize));
}

void TRegistry::WriteUser(std::int32_t record, const TRegistryUser& user) {
  if (!FilesOpen) throw std::runtime_error("Registry files not open");
  std::array<std::uint8_t, kRegistryUserSize> b{};
  EncodeRegistryUser(user, b);
  UserFile.WriteAt(static_cast<std::int64_t>(record - 1) * kRegistryUserSize, b.data(), b.size());
}

void TRegistry::WriteMemberRange(std::int32_t first, const std::vector<TRegistryMember>& records) {
  if (!FilesOpen) throw std::runtime_error("Registry files not open");
  // Not zeroed first: each record's encoding fills its bytes.
  const std::size_t size = records.size() * kRegistryMemberSize;
  const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  // The whole run is encoded before anything is written, so the records go out in one write.
  for (std::size_t k = 0; k < records.size(); ++k) {
    EncodeRegistryMember(records[k], std::span<std::uint8_t, kRegistryMemberSize>(bytes.get() + k * kRegistryMemberSize,
                                                                                kRegistryMemberSize));
    RecordWritten(first + static_cast<std::int32_t>(k), records[k]);
  }
  MemberFile.WriteAt(static_cast<std::int64_t>(first - 1) * kRegistryMemberSize, bytes.get(), size);
}

// Adds one new member per text and returns the position of the first, or 0 without full access.
// Texts are not compared with each other or with existing members, so duplicates get members of
// their own. With no texts it returns the position that would come next and writes nothing.
std::int32_t TRegistry::AppendMembers(const std::vector<std::string>& texts) {
  if (!FullAccess()) return 0;
  if (!FilesOpen) throw std::runtime_error("Registry files not open");
  if (!RepairCopy) throw std::logic_error("Members are appended in a row only to a repair copy");
  // With 10 whole records in the member file, the first new position is 11.
  const auto first = static_cast<std::int32_t>(MemberFile.Size() / kRegistryMemberSize) + 1;
  const std::int64_t start = TextFile.Size();
  if (texts.empty()) return first;
  if (start + std::int64_t(texts.size()) * std::int64_t(kTextTrailerSize) > 0x7FFFFFFF)
    throw std::overflow_error("The text file of the " + Name + " registry is full");
  std::string bytes;
  std::size_t total = 0;
  // The sum only sizes the buffer. Normalising a text can shorten it but not lengthen it, so this
  // is an upper bound.
  for (const std::string& t : texts) total += t.size() + kTextTrailerSize;
  bytes.reserve(total);
  std::vector<TRegistryMember> records(texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const auto p = first + static_cast<std::int32_t>(k);
    TRegistryMember& r = records[k];
    if (Kind == rkText) r.Format = tfUTF8Text;
    const std::size_t before = bytes.size();
    // Offsets in records start at 1, because 0 marks a deleted member. With the text file at 1000
    // bytes the first text gets 1001, and if its record takes 30 bytes the second gets 1031.
    r.TextOffset = static_cast<std::int32_t>(start + std::int64_t(before)) + 1;
    if (IsNormalText(texts[k])) AppendRegistryTextRecord(bytes, texts[k], p);
    else AppendRegistryTextRecord(bytes, NormalizeText(texts[k]), p);
    // Measured from the growth of the buffer, so it covers the trailer and the effect of
    // normalising as well as the text.
    r.TextLength = static_cast<std::int32_t>(bytes.size() - before);
  }
  // The texts go out before the member records, so a write that fails here leaves no member
  // pointing at text that is not in the file.
  TextFile.WriteAt(start, bytes.data(), bytes.size());
  WriteMemberRange(first, records);
  const std::int32_t last = first + static_cast<std::int32_t>(texts.size()) - 1;
  HighestPosition = std::max(HighestPosition, last);
  // New members are entered in subset 0, so it is made current for the loop and the earlier one is
  // put back afterwards. A value above 5 means that none was current, and then subset 0 stays.
  const int previous = CurrentSubset;
  SetCurrentSubset(0);
  for (std::int32_t p = first; p <= last; ++p) CurrentIndex->Insert(std::numeric_limits<std::int32_t>::max(), p);
  if (previous <= 5) SetCurrentSubset(previous);
  // Only a text registry feeds a lexicon. The cast of a null Lexicon gives null, so a registry
  // without one skips this. The words are taken from the texts as passed in, not from their
  // normalised form.
  if (auto* self = Kind == rkText ? dynamic_cast<TTextRegistry*>(this) : nullptr)
    if (auto* lexicon = dynamic_cast<TLexiconRegistry*>(self->Lexicon))
      for (std::size_t k = 0; k < texts.size(); ++k) lexicon->AddWords(texts[k], first + static_cast<std::int32_t>(k));
  return first;
}

void TRegistry::WriteUserRange(std::int32_t first, const std::vector<TRegistryUser>& users) {
  if (!FilesOpen) throw std::runtime_error("Registry files not open");
  std::vector<std::uint8_t> bytes(users.size() * kRegistryUserSize);
  for (std::size_t k = 0; k < users.size(); ++k)
    EncodeRegistryUser(users[k], std::span<std::uint8_t, kRegistryUserSize>(bytes.data() + k * kRegistryUserSize,
                                                                            kRegistryUserSize));
  UserFile.WriteAt(static_cast<std::int64_t>(first - 1) * kRegistryUserSize, bytes.data(), bytes.size());
}

// The files must already be open. An incomplete record at the end of the file is not counted, so
// the new record is written over it.
std::int32_t TRegistry::AppendUser(const TRegistryUser& user) {
  const auto record = static_cast<std::int32_t>(UserFile.Size() / kRegistryUserSize) + 1;
  WriteUser(record, user);
  return record;
}

namespace {
// Built on first use, so it can be reached safely from other files' static initialisers whatever
// their order.
std::vector<std::string>& DamagedTextsToldList() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

// The names must come in lower case: the lookup lowers only the name it is asked for, not the ones
// in this list.
void SetDamagedTextsTold(std::vector<std::string> names) { DamagedTextsToldList() = std::move(names); }

bool DamagedTextsTold(const std::string& name) {
  const auto& names = DamagedTextsToldList();
  return std::find(names.begin(), names.end(), LowerCaseAscii(name)) != names.end();
}

std::string LostTextName(std::int32_t position) { return "Lost text #" + std::to_string(position); }

bool TRegistry::IsTextRecordDamaged(const TRegistryMember& r) { return TextRecordDamaged(r, TextFile.Size()); }

// Returns the highest position that the name index gives beyond the member file, or 0 for none.
// With HighestPosition 90 and 100 index entries the bound is 100: entries for 95 and 100 count and
// the result is 100, while an entry for 5000000 only raises namedFar_.
std::int32_t TRegistry::NamedBeyondMembers() {
  if (namedBeyond_ >= 0) return namedBeyond_;
  // A negative value means not worked out yet. Setting 0 before the index is read makes a failure
  // count as nothing beyond, and this method does not try again.
  namedBeyond_ = 0;
  try {
    const auto& index = SubsetIndex[0];
    if (!SubsetLoaded[0] || !index) return namedBeyond_;
    const std::vector<std::int32_t> named = index->ToVector();
    // Members lost from a cut file lie within the entries the index really holds: a number past those
    // would make the repair keep millions of places for one wrong byte.
    const std::int64_t bound = std::max<std::int64_t>(HighestPosition, std::int64_t(named.size()));
    std::int32_t highest = 0;
    for (const std::int32_t p : named) {
      namedFar_ = std::max(namedFar_, p);
      if (p <= bound) highest = std::max(highest, p);
    }
    if (highest > HighestPosition) namedBeyond_ = highest;
  } catch (const std::exception&) {
    // Unread, the index names nothing beyond.
  }
  return namedBeyond_;
}

bool TRegistry::IndexNamesBeyondMembers() {
  // Called for its side effect of filling namedFar_, which has no bound. The answer can therefore
  // be true even when NamedBeyondMembers gives 0.
  NamedBeyondMembers();
  return namedFar_ > HighestPosition;
}

bool TRegistry::IsNamedBeyondMembers(std::int32_t position) {
  // With HighestPosition 90 and namedFar_ 100, position 95 is named beyond the members, while 90
  // and 101 are not.
  return position > HighestPosition && IndexNamesBeyondMembers() && position <= namedFar_;
}

// Also changes the caller's variable: an invalid position becomes 0. A position of 0 is the
// ordinary "no member" and is refused silently, while one outside the file is reported unless the
// index explains it. With HighestPosition 90, position 90 passes and 91 does not.
bool TRegistry::IsInvalidPosition(std::int32_t& position) {
  if (position == 0) return true;
  if (position < 0 || position > HighestPosition) {
    // A member the index names beyond a cut member file: the opening told of it once.
    if (position > 0 && IndexNamesBeyondMembers() && position <= namedFar_) {
      position = 0;
      return true;
    }
    ReportError("Accessing registry member that does not exist\r\n   Position=" + std::to_string(position) +
                "\r\n   " + "Highest position=" + std::to_string(HighestPosition));
    // Cleared only after the message has quoted the bad value.
    position = 0;
    RegistryCollection().AddModificationFlag(4);
    return true;
  }
  return false;
}

namespace {
// Reads one record inside its own open/close pair; false (nothing read) when the files are closed.
bool ReadBracketed(TRegistry& r, std::int32_t position, TRegistryMember& record) {
  bool opened = false;
  r.OpenFiles(opened);
  // Closing in a destructor keeps the open and close paired when the check or ReadMember throws.
  struct Closer {
    TRegistry& r;
    bool opened;
    ~Closer() { r.CloseFiles(opened); }
  } closer{r, opened};
  // Files that could not be opened end in an exception here, which each getter turns into its
  // message and fallback value.
  if (!r.FilesOpen) throw std::runtime_error("Registry files not open");
  r.ReadMember(position, record);
  return true;
}
}  // namespace

// An invalid position and a record that cannot be read both count as deleted, so callers leave
// such members alone. Otherwise a TextOffset of 0 is the mark of deletion.
bool TRegistry::IsDeletedMember(std::int32_t position) {
  if (IsInvalidPosition(position)) return true;
  try {
    TRegistryMember r;
    ReadBracketed(*this, position, r);
    return r.TextOffset == 0;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot verify registry member status at position " + std::to_string(position), &e);
    return true;
  }
}

std::int32_t TRegistry::GetUserCount(std::int32_t position) {
  if (IsInvalidPosition(position)) return 0;
  try {
    TRegistryMember r;
    ReadBracketed(*this, position, r);
    // A deleted member may still hold a user count in its record, since its elements can go on
    // referring to it; here it is given as 0.
    return r.TextOffset == 0 ? 0 : r.UserCount;
  } catch (const std::exception&) {
    ReportError("Cannot detect reference count for item " + std::to_string(position));
    return 0;
  }
}

// An invalid position and a failed read both give 0, which the caller cannot tell from a stored
// format of 0.
std::uint8_t TRegistry::GetMemberFormat(std::int32_t position) {
  if (IsInvalidPosition(position)) return 0;
  try {
    TRegistryMember r;
    ReadBracketed(*this, position, r);
    return r.Format;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot determine format for position " + std::to_string(position), &e);
    return 0;
  }
}

namespace {
// Reads the whole record, lets change alter it and writes it back, so the fields change leaves
// alone keep their values. The files are closed on both ways out, and a failure is passed on for
// the setter to report.
template <typename Change>
void ChangeRecord(TRegistry& r, std::int32_t position, Change change) {
  bool opened = false;
  r.OpenFiles(opened);
  try {
    if (!r.FilesOpen) throw std::runtime_error("Registry files not open");
    TRegistryMember m;
    r.ReadMember(position, m);
    change(m);
    r.WriteMember(position, m);
  } catch (...) {
    r.CloseFiles(opened);
    throw;
  }
  r.CloseFiles(opened);
}
}  // namespace

void TRegistry::SetMemberFormat(std::int32_t position, std::uint8_t format) {
  if (position == 0 || IsInvalidPosition(position)) return;
  try {
    ChangeRecord(*this, position, [&](TRegistryMember& m) { m.Format = format; });
  } catch (const std::exception&) {
    ReportError("Cannot set registry position format at " + std::to_string(position));
  }
}

void TRegistry::SetRedirection(std::int32_t position, std::int32_t target, std::uint8_t flag) {
  if (position == 0 || IsInvalidPosition(position)) return;
  try {
    // Flag and target go out in one record write. As long as either is not 0, IsFreePlace keeps
    // the position from being given to a new member.
    ChangeRecord(*this, position, [&](TRegistryMember& m) {
      m.Redirected = flag;
      m.RedirectTo = target;
    });
  } catch (const std::exception&) {
    ReportError("Cannot set registry position format at " + std::to_string(position));
  }
}

// The offset starts at 1 and counts from the start of the text file. 0 stands for a deleted
// member, an invalid position or a failed read alike.
std::int32_t TRegistry::GetTextOffset(std::int32_t position) {
  if (IsInvalidPosition(position)) return 0;
  try {
    TRegistryMember r;
    ReadBracketed(*this, position, r);
    return r.TextOffset;
  } catch (const std::exception&) {
    ReportError("Cannot access registry text pointer");
    return 0;
  }
}

std::int32_t TRegistry::GetTextLength(std::int32_t position) {
  if (IsInvalidPosition(position)) return 0;
  try {
    TRegistryMember r;
    ReadBracketed(*this, position, r);
    // This is the stored length with the trailer included, so the text itself is kTextTrailerSize
    // bytes shorter.
    return r.TextLength;
  } catch (const std::exception&) {
    ReportError("Cannot access registry text length");
    return 0;
  }
}

std::int32_t TRegistry::GetFilespaceSlot(std::int32_t position) {
  if (IsInvalidPosition(position)) return 0;
  try {
    TRegistryMember r;
    ReadBracketed(*this, position, r);
    // In a template registry a deleted member gives -1, so it can be told from a living one that
    // holds slot 0.
    if (r.TextOffset == 0) return Kind == rkTemplate ? -1 : 0;
    return r.FilespaceSlot;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot access registry object slot", &e);
    return 0;
  }
}

void TRegistry::SetFilespaceSlot(std::int32_t position, std::int32_t slot) {
  // Without full access the call does nothing and shows no message, so callers get no sign that
  // the slot was not stored.
  if (!FullAccess() || position == 0 || IsInvalidPosition(position)) return;
  try {
    ChangeRecord(*this, position, [&](TRegistryMember& m) { m.FilespaceSlot = slot; });
  } catch (const std::exception&) {
    ReportError("Cannot set registry filespace slot " + std::to_string(slot) + " at " + std::to_string(position));
  }
}

std::int32_t TRegistry::GetFilespaceSlotData(std::int32_t position) {
  if (IsInvalidPosition(position)) return 0;
  try {
    TRegistryMember r;
    ReadBracketed(*this, position, r);
    // Unlike GetFilespaceSlot, this does not look at whether the member is deleted: the stored
    // value is returned as it stands.
    return r.SlotData;
  } catch (const std::exception&) {
    ReportError("Cannot access slot data");
    return 0;
  }
}

void TRegistry::SetFilespaceSlotData(std::int32_t position, std::int32_t data) {
  if (!FullAccess() || position == 0 || IsInvalidPosition(position)) return;
  try {
    ChangeRecord(*this, position, [&](TRegistryMember& m) { m.SlotData = data; });
  } catch (const std::exception&) {
    ReportError("Cannot set registry filespace slot data at " + std::to_string(position));
  }
}

// A failure is reported but not thrown. Callers find out by seeing that HighestPosition has not
// moved.
void TRegistry::AddEmptyMember() {
  bool opened = false;
  OpenFiles(opened);
  try {
    if (!FilesOpen) throw std::runtime_error("Registry files not open");
    const auto next = static_cast<std::int32_t>(MemberFile.Size() / kRegistryMemberSize) + 1;
    WriteMember(next, TRegistryMember{});
    // Raised only after the write succeeded, so it does not name a record that is missing from the
    // file.
    HighestPosition = next;
  } catch (const std::exception&) {
    ReportError("Cannot add empty registry member");
  }
  CloseFiles(opened);
}

bool TRegistry::FillOutUpTo(std::int32_t position) {
  if (HighestPosition >= position) return true;
  try {
    // Holding the files open here makes each AddEmptyMember a nested user, so the files are not
    // closed and the indexes not saved once for every member added.
    TFilesScope files(*this);
    files.Require();
    const std::int32_t missing = position - HighestPosition;
    TProgressBox box;
    // With HighestPosition 60 and position 120, 60 members are missing and the progress box
    // appears; up to 50 are added without one.
    if (missing > 50) box.Start("Filling out the registry", missing);
    for (std::int32_t added = 1; HighestPosition < position; ++added) {
      const std::int32_t before = HighestPosition;
      AddEmptyMember();
      // AddEmptyMember swallows its errors, so without this test a write that keeps failing would
      // loop forever.
      if (HighestPosition == before) break;
      if (missing > 50 && added % 10 == 0) box.SetProgress(added);
    }
    if (missing > 50) box.Finish();
  } catch (const std::exception&) {
  }
  // An exception above is dropped on purpose of this test: success is judged by the position
  // reached, whatever stopped the loop.
  if (HighestPosition == position) return true;
  ShowError("Cannot fill out translation registry up to position " + std::to_string(position));
  return false;
}

// ---------------------------------------------------------------------------------------------
// texts

std::string TRegistry::NormalizeText(std::string text) {
  // Bytes 0, 1 and 26 become 3, then spaces and line ends are cut from the end, so "ab", byte 1
  // and a trailing space become "ab" and byte 3. IsNormalText tests for the same bytes, and the
  // two must change together.
  for (char& c : text)
    if (c == 0 || c == 1 || c == 26) c = 3;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

void TRegistry::WriteTextAt(std::int32_t offset, const std::string& bytes) {
  if (!FullAccess()) return;
  // Offsets start at 1, so offset 1 is byte 0 of the file.
  TextFile.WriteAt(static_cast<std::int64_t>(offset) - 1, bytes.data(), bytes.size());
}

// True exactly when NormalizeText would hand the text back unchanged, which lets callers skip the
// copy. An empty text is normal.
bool TRegistry::IsNormalText(std::string_view text) {
  if (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) return false;
  // The comparison with 26 comes first, so ordinary characters are passed after a single test.
  for (const char c : text)
    if (static_cast<unsigned char>(c) <= 26 && (c == 0 || c == 1 || c == 26)) return false;
  return true;
}

// The caller must have set record.TextOffset to a place with enough room, because nothing here
// compares the new length with the old one. Only the record in memory gets the new TextLength: the
// caller still has to write it with WriteMember.
void TRegistry::WriteMemberText(std::int32_t position, TRegistryMember& record, const std::string& text) {
  if (!FullAccess()) return;
  // Most texts come in normal form: they are encoded without a normalised copy.
  const std::string bytes =
      IsNormalText(text) ? EncodeRegistryTextRecord(text, position) : EncodeRegistryTextRecord(NormalizeText(text), position);
  // The text may change in place: what a search knew of it goes.
  ForgetCachedText(position);
  WriteTextAt(record.TextOffset, bytes);
  record.TextLength = static_cast<std::int32_t>(bytes.size());
}

void TRegistry::BlankText(std::int32_t offset, std::int32_t length) {
  // Offsets and lengths of 0 or less are ignored. In the size check below, offset 1001 with length
  // 30 ends at 1030, so it is blanked in a file of 1030 bytes and left alone in one of 1029.
  if (!FullAccess() || offset <= 0 || length <= 0) return;
  // A damaged record must not make the blank run past the texts into gigabytes of new file.
  if (std::int64_t(offset) - 1 + std::int64_t(length) > TextFile.Size()) return;
  WriteTextAt(offset, std::string(static_cast<std::size_t>(length), '\x02'));
}

std::string TRegistry::ExtractTextFromFile(TRegistryFile& file, std::int32_t offset, std::int32_t length) {
  std::string text;
  ExtractTextFromFile(file, offset, length, text);
  return text;
}

void TRegistry::ExtractTextFromFile(TRegistryFile& file, std::int32_t offset, std::int32_t length, std::string& text) {
  // Emptied first, so each early return and each failure leaves the caller with an empty text
  // rather than the previous one.
  text.clear();
  if (offset == 0 || length == 0 || length == static_cast<std::int32_t>(kTextTrailerSize)) return;
  if (length < 7) {
    // A damaged record is met by every read of it: told once, like a text beyond the file's end.
    if (!damagedTextReported_ && !DamagedTextsTold(Name))
      ShowError("TextLen<7 in ExtractTextFromFile: " + std::to_string(length) + "\r\nUse File : Repair collection");
    // Set even when the message was held back, and shared by both kinds of damage, so at most one
    // such message appears for the registry.
    damagedTextReported_ = true;
    return;
  }
  try {
    // A damaged record must not make every read allocate what its length claims: the text lies in the file.
    if (offset < 0 || length < 0 || std::int64_t(offset) - 1 + std::int64_t(length) - std::int64_t(kTextTrailerSize) >
                                        file.Size()) {
      if (!damagedTextReported_ && !DamagedTextsTold(Name))
        ShowError(CapitalizeText(Name) + " registry: a member's text lies beyond the end of " +
                  ExtractFileName(file.Path()) + " (offset " + std::to_string(offset) + ", length " +
                  std::to_string(length) + ")\r\nUse File : Repair collection");
      damagedTextReported_ = true;
      return;
    }
    // Only the text is read, not its trailer. The check above leaves the trailer out too, so a
    // text whose trailer alone is cut off can still be read.
    text.resize(static_cast<std::size_t>(length) - kTextTrailerSize);
    file.ReadAt(static_cast<std::int64_t>(offset) - 1, text.data(), text.size());
  } catch (const std::exception& e) {
    // The string may already have been resized to its full length, and those bytes must not pass
    // for a text.
    text.clear();
    ShowErrorWithException("Error reading from a text file", &e);
  }
}

namespace {
// A deleted member that still has users keeps its place: its elements still refer to it.
bool IsFreePlace(const TRegistryMember& r) {
  // A TextOffset of 0 alone is not enough: a new member takes over the whole record, so any
  // remaining redirection, slot or user would be lost.
  return r.TextOffset == 0 && r.RedirectTo == 0 && r.FilespaceSlot == 0 && r.Redirected == 0 && r.UserCount == 0 &&
         r.UserListHead == 0;
}
}  // namespace

// Runs may nest: the count makes only the last EndBulkAdd settle the names and close the files.
void TRegistry::BeginBulkAdd() { ++bulkAdds_; }

void TRegistry::EndBulkAdd() {
  // An EndBulkAdd without its BeginBulkAdd does nothing, so the count cannot go below 0.
  if (bulkAdds_ > 0 && --bulkAdds_ == 0) {
    // The names kept back for one merge go into the index: its readers after the run read it directly.
    SettleNames(true);
    freeScanned_ = false;
    // The swap gives the list's memory back, which clear would not do.
    std::vector<std::int32_t>().swap(freePlaces_);
    // The close comes after the names are settled, because closing saves the indexes. The count is
    // already 0 here; otherwise CloseFiles would put the close off again.
    if (keptForBulkAdd_) {
      keptForBulkAdd_ = false;
      CloseFiles(true);
    }
  }
}

void TRegistry::KeepPoint() {
  for (TRegistryFile* f : {&MemberFile, &TextFile, &UserFile, &DataFile}) f->KeepPoint();
}

void TRegistry::DropPoint() {
  for (TRegistryFile* f : {&MemberFile, &TextFile, &UserFile, &DataFile}) f->DropPoint();
}

// Puts the files back first and then rebuilds what is held in memory from them. A failure with one
// file does not stop the others: the first message is kept and thrown at the end, when files and
// memory agree again as far as they can.
void TRegistry::RestorePoint() {
  std::string failure;
  bool changed = false;
  const bool members = MemberFile.HasPoint();
  for (TRegistryFile* f : {&MemberFile, &TextFile, &UserFile, &DataFile}) {
    try {
      if (f->RestorePoint()) changed = true;
    } catch (const std::exception& e) {
      // After a failed restore the file's state is unknown, so it counts as changed and everything
      // in memory is read again.
      changed = true;
      if (failure.empty()) failure = e.what();
    }
  }
  // An index changed only in memory also has to go back, even if no file was touched.
  for (const auto& index : SubsetIndex)
    if (index && index->Modified) changed = true;
  if (!changed) return;
  if (members) HighestPosition = static_cast<std::int32_t>(MemberFile.Size() / kRegistryMemberSize);
  // Nothing known of the members taken back may stay: the free places, the texts, the name indexes
  // (read again as the last point saved them).
  freeScanned_ = false;
  std::vector<std::int32_t>().swap(freePlaces_);
  std::vector<TCachedName>().swap(nameCache_);
  namePrefix_.clear();
  ++textStamp_;
  std::vector<TRecentSearch>().swap(recentSearches_);
  recentHead_ = recentCursor_ = 0;
  const int current = CurrentSubset;
  // Noted before the release, so that the same subsets are loaded again afterwards.
  const std::array<bool, 6> loaded = SubsetLoaded;
  ReleaseSubsets(true);
  CurrentSubset = 255;
  for (int k = 0; k <= 5; ++k)
    if (loaded[static_cast<std::size_t>(k)]) LoadSubset(k);
  SetCurrentSubset(current <= 5 ? current : 0);
  if (!failure.empty()) throw std::runtime_error(failure);
}

// Chooses a position for a new member without writing anything or raising HighestPosition. It
// prefers a free place, otherwise takes the one after the last record, and gives 0 when it fails.
std::int32_t TRegistry::AllocatePosition() {
  try {
    if (!FilesOpen) throw std::runtime_error("Registry files not open");
    const auto size = static_cast<std::int32_t>(MemberFile.Size() / kRegistryMemberSize);
    // Positions the index names beyond a cut member file are still named by elements: never given again.
    const std::int32_t named = RepairCopy ? 0 : NamedBeyondMembers();
    // With 90 records in the file and 100 as the highest position named, the new member gets 101.
    // An empty file with nothing named gives 1.
    if (size <= named) return named + 1;
    if (size == 0) return 1;
    // A repair copy only grows at its end and does not reuse the places of deleted members.
    if (RepairCopy) return size + 1;
    TRegistryMember r;
    if (bulkAdds_ > 0) {
      if (!freeScanned_) {
        // One pass in large reads instead of ten random ones per member.
        freeScanned_ = true;
        std::vector<TRegistryMember> members;
        // With 5000 records the first block reads 4096 and the second, from 4097, the remaining
        // 904.
        for (std::int32_t first = 1; first <= size; first += 4096) {
          const std::int32_t n = std::min<std::int32_t>(4096, size - first + 1);
          ReadMemberRange(first, n, members);
          for (std::int32_t k = 0; k < n; ++k)
            if (IsFreePlace(members[static_cast<std::size_t>(k)])) freePlaces_.push_back(first + k);
        }
        // Places are taken from the back of the list, so reversing it hands out the lowest
        // positions first without moving the rest.
        std::reverse(freePlaces_.begin(), freePlaces_.end());
      }
      while (!freePlaces_.empty()) {
        const std::int32_t p = freePlaces_.back();
        freePlaces_.pop_back();
        if (p > size || p <= named) continue;
        // Read again because the list was made at the start of the run, and the place may have
        // been filled since.
        ReadMember(p, r);
        if (IsFreePlace(r)) return p;
      }
      return size + 1;
    }
    // Outside a bulk add, ten random tries stand in for a scan of the whole file, so a free place
    // may be missed and the file grow instead.
    for (int probe = 0; probe < 10; ++probe) {
      // With 5 records and a random value of 0.5, 0.5 times 4 gives 2 and p becomes 3. A value
      // from 0 to 1 keeps p within 1 to 5.
      const auto p = static_cast<std::int32_t>(std::nearbyint(RandomReal() * (size - 1))) + 1;
      if (p <= named) continue;
      ReadMember(p, r);
      if (IsFreePlace(r)) return p;
    }
    return size + 1;
  } catch (const std::exception&) {
    ReportError("Cannot allocate new registry position");
    return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// the kinds with a record file of their own

TFontRegistry::TFontRegistry() : TRegistry(rkFont, "font") {
  dataRecordSize_ = kFontRecordSize;
  DataOpen = false;
}
TCategoryRegistry::TCategoryRegistry() : TRegistry(rkCategory, "category") { dataRecordSize_ = 43; }
TTasklistRegistry::TTasklistRegistry() : TRegistry(rkTasklist, "tasklist") { dataRecordSize_ = 29; }
TReferenceRegistry::TReferenceRegistry() : TRegistry(rkReference, "reference") {
  dataRecordSize_ = 32;
  DataOpen = false;
}

// The main files open first, because OpenDataFile does nothing while FilesOpen is false. On
// closing, FilesOpen is compared before and after: when a nested call or a bulk add keeps the main
// files open, the data file stays open with them.
#define KV_DATA_FILE_OVERRIDES(Class)          \
  void Class::OpenFiles(bool& openedNow) {     \
    TRegistry::OpenFiles(openedNow);           \
    OpenDataFile(openedNow);                   \
  }                                            \
  void Class::CloseFiles(bool openedNow) {     \
    const bool wasOpen = FilesOpen;            \
    TRegistry::CloseFiles(openedNow);          \
    if (wasOpen && !FilesOpen) CloseDataFile(openedNow); \
  }
KV_DATA_FILE_OVERRIDES(TFontRegistry)
KV_DATA_FILE_OVERRIDES(TCategoryRegistry)
KV_DATA_FILE_OVERRIDES(TTasklistRegistry)
KV_DATA_FILE_OVERRIDES(TReferenceRegistry)
#undef KV_DATA_FILE_OVERRIDES

TTextRegistry::TTextRegistry(std::uint8_t kind, TRegistry* lexicon, const std::string& name)
    : TRegistry(kind, name.empty() ? std::string("text") : name) {
  // An empty name is reported, but the registry is still built, under the name "text".
  if (name.empty()) ShowError("Filename is empty at TextRegistry.Create");
  Lexicon = lexicon;
  if (createdFiles_) CreateRTFStore();
}

std::string PlainRegistryFileName(const std::string& name) {
  // Only the last path element counts, and nothing that could name another folder or a device.
  std::string plain = name;
  const std::size_t slash = plain.find_last_of("/\\");
  if (slash != std::string::npos) plain.erase(0, slash + 1);
  // For "dir\a:b?.x" the last element is "a:b?.x" and the result is "ab.x". The unsigned
  // comparison keeps bytes of 128 and above, so UTF-8 names survive. Nothing may be left, so the
  // result can be empty.
  std::string out;
  for (char c : plain)
    if (static_cast<unsigned char>(c) >= 32 && std::string_view(":*?\"<>|").find(c) == std::string_view::npos) out += c;
  while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(0, 1);
  return out;
}

std::string TwinRegistryStem(const std::string& name) {
  const std::string plain = PlainRegistryFileName(name);
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut falls
  // between characters. "dictionary" becomes "diction"; names that agree in their first seven
  // characters get the same stem.
  int characters = 0;
  for (std::size_t i = 0; i < plain.size(); ++i)
    if ((static_cast<unsigned char>(plain[i]) & 0xC0) != 0x80 && ++characters > 7) return plain.substr(0, i);
  return plain;
}

TTwinRegistries::TTwinRegistries(const std::string& name) {
  // The stem gets a digit for each side, so "dictionary" gives the registries "diction1" and
  // "diction2".
  const std::string cut = TwinRegistryStem(name);
  First = std::make_unique<TOneTwinRegistry>(rkFirstTwin, cut + "1");
  Second = std::make_unique<TOneTwinRegistry>(rkSecondTwin, cut + "2");
  // Linked only after both exist, so neither constructor may use Twin or Owner. The links are
  // plain pointers: the pair owns both registries, and they do not own each other.
  First->Twin = Second.get();
  Second->Twin = First.get();
  First->Owner = this;
  Second->Owner = this;
}
