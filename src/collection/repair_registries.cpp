// The registry side of the repair: every registry is rebuilt as a replacement beside the real one, the
// elements' components and references are registered again into the replacements, a compacted
// component file is written, the replacements are compared with the originals and, only when all of
// that completed, they take the place of the originals. The lexicon can be rebuilt from all texts.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "collection/collection_neighbours.h"
#include "collection/element_file_scope.h"
#include "collection/open_close.h"
#include "collection/repair.h"
#include "collection/templates.h"
#include "collection/learning_statistics.h"
#include "collection/settings.h"
#include "components/component_data.h"
#include "components/registry_link.h"
#include "components/kept_component_file.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/record_file.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "platform/codepage.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/category_tasklist.h"
#include "registries/registry.h"
#include "registries/user_records.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kComponentFileSignature = 54321;
const std::string kLine = "\r\n   ";
std::string Num(long long v) { return std::to_string(v); }
// Element records read together by the passes that only read them or write each one once.
constexpr std::int32_t kRecordRange = 4096;
// A registry's text file up to this size is read whole where its texts are met out of order.
constexpr std::int64_t kWholeTextFile = std::int64_t(256) << 20;
// The rebuild's new members appended in one write: at most so many, or so many bytes of text.
constexpr std::size_t kWaitingMembers = 4096, kWaitingBytes = 1 << 18;
// The element pass's new component blocks written together, about so many bytes at a time.
constexpr std::size_t kWaitingBlockBytes = 1 << 20;
bool FullAccess() { return CurrentAccessLevel() == alFullAccess; }

// Calls visit(e, record) for the elements 1..last, their records read in ranges (one read for thousands);
// a record the range read did not reach comes as null, for the caller's own single read.
template <class Visit>
void ForEachRecordInRanges(TDatabase& db, std::int32_t last, Visit&& visit) {
  std::vector<TElementInfo> records;
  for (std::int32_t first = 1; first <= last; first += kRecordRange) {
    const std::int32_t count = std::min(kRecordRange, last - first + 1);
    const std::int32_t read = db.ReadElementInfoRange(first, count, records);
    for (std::int32_t k = 0; k < count; ++k) visit(first + k, k < read ? &records[std::size_t(k)] : nullptr);
  }
}

// Calls visit(p, record) for the members 1..last of a registry, their records read in ranges; a range
// that cannot be read throws, as ReadMember does.
template <class Visit>
void ForEachMemberInRanges(TRegistry& registry, std::int32_t last, Visit&& visit) {
  std::vector<TRegistryMember> records;
  for (std::int32_t first = 1; first <= last; first += kRecordRange) {
    const std::int32_t count = std::min(kRecordRange, last - first + 1);
    registry.ReadMemberRange(first, count, records);
    for (std::int32_t k = 0; k < count; ++k) visit(first + k, records[std::size_t(k)]);
  }
}

// Member records read ahead in ranges, one read for thousands; a range that cannot be read leaves its
// members to single reads.
class TMemberRanges {
public:
  TMemberRanges(TRegistry& r, std::int32_t last) : registry_(r), last_(last) {}
  // The record of position i (ascending calls), or null when the caller reads it alone.
  const TRegistryMember* Get(std::int32_t i) {
    if (i < 1 || i > last_) return nullptr;
    if (i < first_ || i >= first_ + count_) {
      first_ = i;
      count_ = std::min(kRecordRange, last_ - i + 1);
      try {
        registry_.ReadMemberRange(first_, count_, records_);
        failed_ = false;
      } catch (const std::exception&) {
        failed_ = true;
      }
    }
    return failed_ ? nullptr : &records_[std::size_t(i - first_)];
  }
  // After a write to the registry: what was read ahead is read again.
  void Forget() { count_ = 0; }

private:
  TRegistry& registry_;
  std::int32_t last_, first_ = 0, count_ = 0;
  bool failed_ = false;
  std::vector<TRegistryMember> records_;
};

// The texts of a registry read through a window of its text file, one read for the texts of many members
// that lie one after another; texts that lie apart are read alone. A text outside the normal bounds goes
// to ExtractTextFromFile, which reports it.
class TTextWindow {
public:
  explicit TTextWindow(TRegistry& r) : registry_(r) {}
  std::string Text(std::int32_t offset, std::int32_t length) {
    const std::int64_t size = registry_.TextFile.Size();
    const std::int64_t from = std::int64_t(offset) - 1, bytes = std::int64_t(length) - std::int64_t(kTextTrailerSize);
    if (offset <= 0 || length < 7 || from + bytes > size)
      return registry_.ExtractTextFromFile(registry_.TextFile, offset, length);
    const std::int64_t end = start_ + std::int64_t(window_.size());
    if (from < start_ || from + bytes > end) {
      // A window that served a few texts, or a text right after it: the texts run on.
      const bool running = served_ >= 4 || (from >= end && from - end < kWindow / 64);
      window_.resize(std::size_t(std::min(size - from, std::max(bytes, running ? kWindow : 0))));
      start_ = from;
      served_ = 0;
      try {
        registry_.TextFile.ReadAt(from, window_.data(), window_.size());
      } catch (const std::exception&) {
        window_.clear();
        return registry_.ExtractTextFromFile(registry_.TextFile, offset, length);
      }
    }
    ++served_;
    return std::string(window_.data() + (from - start_), std::size_t(bytes));
  }
  // After a write to the registry's texts.
  void Forget() { window_.clear(); }

private:
  static constexpr std::int64_t kWindow = 1 << 18;
  TRegistry& registry_;
  std::int64_t start_ = 0;
  int served_ = 4;
  std::vector<char> window_;
};

// Slots of TRDatabase::Replacements.
enum : int {
  rrText,
  rrTranslation,
  rrFont,
  rrReference,
  rrOLE,
  rrImage,
  rrSound,
  rrVideo,
  rrStyle,
  rrScript,
  rrProgram,
  rrTemplate,
  rrTasklist,
  rrCategory,
};

using TRegistryField = std::shared_ptr<TRegistry> TDatabase::*;

TRegistryField FieldOf(int slot) {
  switch (slot) {
    case rrText: return &TDatabase::TextRegistry;
    case rrTranslation: return &TDatabase::TranslationRegistry;
    case rrFont: return &TDatabase::FontRegistry;
    case rrReference: return &TDatabase::ReferenceRegistry;
    case rrOLE: return &TDatabase::OLERegistry;
    case rrImage: return &TDatabase::ImageRegistry;
    case rrSound: return &TDatabase::SoundRegistry;
    case rrVideo: return &TDatabase::VideoRegistry;
    case rrStyle: return &TDatabase::StyleRegistry;
    case rrScript: return &TDatabase::ScriptRegistry;
    case rrProgram: return &TDatabase::BinaryRegistry;
    case rrTemplate: return &TDatabase::TemplateRegistry;
    case rrTasklist: return &TDatabase::TasklistRegistry;
    default: return &TDatabase::CategoryRegistry;
  }
}

constexpr int kRebuildOrder[] = {rrText,  rrTranslation, rrTemplate, rrFont,  rrReference, rrStyle,    rrScript,
                                 rrProgram, rrOLE,       rrVideo,    rrImage, rrSound,     rrTasklist, rrCategory};
constexpr int kCompareOrder[] = {rrText,  rrReference, rrOLE,      rrImage,    rrSound,   rrVideo,
                                 rrStyle, rrScript,    rrProgram,  rrTemplate, rrTasklist, rrCategory};
constexpr int kCopyOrder[] = {rrText,  rrTranslation, rrFont,   rrReference, rrOLE,      rrImage,   rrSound,
                              rrVideo, rrScript,      rrStyle,  rrProgram,   rrTemplate, rrTasklist, rrCategory};

const char* const kReplacementNames[] = {"RText",  "RFont",   "RReference", "RLexicon", "ROLE",
                                         "RImage", "RSound",  "RVideo",     "RStyle",   "RScript",
                                         "RProgram", "RTemplate", "RTasklist", "RCategory"};
const char* const kRegistryExtensions[] = {".ptr", ".reg", ".rtx", ".mem", ".inf", ".iti", ".lst", ".dat", ".rtf",
                                           ".ptr.~log", ".ptr.~new", ".su1", ".su2", ".su3", ".su4", ".su5"};

// The translation replacement: a plain name inside "\translat\", "R" and at most 7 more characters.
std::string TranslationReplacementStem(const std::string& translationName) {
  return PlainRegistryFileName(translationName).substr(0, 7);
}

std::string Caption(std::int32_t e) { return CollectionNeighbours().ElementCaption(e); }

bool RemoveFile(const std::string& path) {
  std::error_code ec;
  const std::string real = ResolveCaseInsensitive(path);
  if (!fs::exists(real, ec)) return true;
  return RemovePath(real, ec) && !ec;
}

// Puts a copy of source in place of destination whole: a failure leaves destination as it was.
void ReplaceFileWith(const std::string& source, const std::string& destination) {
  const std::string target = ResolveCaseInsensitive(destination);
  const std::string temporary = target + ".new";
  std::error_code ec;
  // Through the file layer: a stopped collection gets no copy, and a copy cut short is not left behind.
  if (!CopyFileOver(ResolveCaseInsensitive(source), temporary, ec)) {
    const std::string why = ec.message();
    if (!WriteGateClosed(temporary)) RemovePath(temporary, ec);
    throw std::runtime_error("Cannot copy " + source + ": " + why);
  }
  RenamePath(temporary, target, ec);
  if (ec) {
    fs::remove(temporary, ec);
    throw std::runtime_error("Cannot replace " + target);
  }
}

bool IsTextKind(const TRegistry& r) { return r.Kind == rkText; }

// Registries made in this scope are the repair's scratch copies, named "R" + name.
struct TRepairCopyScope {
  TRepairCopyScope() { RepairCopyMode = true; }
  ~TRepairCopyScope() { RepairCopyMode = false; }
  TRepairCopyScope(const TRepairCopyScope&) = delete;
  TRepairCopyScope& operator=(const TRepairCopyScope&) = delete;
};

bool KeepsFilespaceSlot(std::uint8_t kind, std::uint8_t format) {
  switch (kind) {
    case rkText: return format == tfHTML;
    case rkImage: case rkSound: case rkVideo: case rkScript: case rkStyle: case rkBinary: case rkOLE: return true;
    default: return false;
  }
}

// The old name index when it lists members of the old registry once each, in strict name order, each
// under the very name a search would look for: the rebuilt index is then this order less what is not
// carried over, and the rebuild needs no search per member. Empty when the index cannot be trusted
// (the rebuild then searches, as a damaged index asks).
std::vector<std::int32_t> TrustedNameOrder(TRegistry& old, std::int32_t n, std::vector<char>& listed) {
  TMemberIndex* index = old.SubsetIndex[0].get();
  if (!index || index->Count() == 0) return {};
  std::vector<std::int32_t> order = index->ToVector();
  listed.assign(std::size_t(n) + 1, 0);
  // Where each member's text lies, from the records read in ranges; a forwarded or deleted member
  // has none.
  std::vector<std::pair<std::int32_t, std::int32_t>> where(std::size_t(n) + 1, {0, 0});
  ForEachMemberInRanges(old, n, [&](std::int32_t p, const TRegistryMember& r) {
    if (r.TextOffset != 0 && r.Redirected == 0) where[std::size_t(p)] = {r.TextOffset, r.TextLength};
  });
  // The texts are met in the order of the names, all over their file: a file of a size memory holds well
  // is read whole, once, instead of once for each text. In a pass its mapping serves as it is, without a
  // copy (nothing writes the old registry meanwhile).
  std::unique_ptr<char[]> copy;
  const char* whole = nullptr;
  const std::int64_t textBytes = old.TextFile.Size();
  if (textBytes > 0 && textBytes <= kWholeTextFile) {
    whole = reinterpret_cast<const char*>(old.TextFile.ViewAt(0, std::size_t(textBytes)));
    if (!whole) {
      copy = std::make_unique_for_overwrite<char[]>(std::size_t(textBytes));
      try {
        old.TextFile.ReadAt(0, copy.get(), std::size_t(textBytes));
        whole = copy.get();
      } catch (const std::exception&) {
        copy.reset();
      }
    }
  }
  std::string previous, own, key;
  bool first = true;
  for (const std::int32_t p : order) {
    if (p < 1 || p > n || listed[std::size_t(p)]) return {};
    listed[std::size_t(p)] = 1;
    const auto [offset, length] = where[std::size_t(p)];
    if (offset == 0) return {};
    // A live, unforwarded member: its text is where its record says. One outside the normal bounds goes
    // to ExtractTextFromFile, which reports it.
    const std::int64_t from = std::int64_t(offset) - 1, bytes = std::int64_t(length) - std::int64_t(kTextTrailerSize);
    if (whole && offset > 0 && length >= 7 && from + bytes <= textBytes)
      own.assign(whole + from, std::size_t(bytes));
    else
      own = old.ExtractTextFromFile(old.TextFile, offset, length);
    // The name a search looks for: a text in normal form and valid UTF-8 is that name already.
    if (!TRegistry::IsNormalText(own) || !IsValidUtf8(own)) {
      UTF8ToWideString(TRegistry::NormalizeText(own), key);
      if (key != own) return {};
    }
    if (!first && (previous == own || CompareMemberNames(previous, own) >= 0)) return {};
    first = false;
    std::swap(previous, own);
  }
  return order;
}

}  // namespace

void MoveFileOver(const std::string& source, const std::string& destination) {
  const std::string from = ResolveCaseInsensitive(source);
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) throw std::runtime_error("Cannot move " + source + ": no such file");
  RenamePath(from, ResolveCaseInsensitive(destination), ec);
  if (!ec) return;
  ReplaceFileWith(from, destination);
  RemoveFile(from);
}

std::string TRDatabase::NewComponentFile() const { return JoinPath(BasePath, "\\info\\newcomp.dat"); }

// ---- the whole registry repair ----

void TRDatabase::RecoverRegistries() {
  const bool keptIndexSaving = IndexSavingEnabled;
  LogNote(std::string("Recovering registries") + (Options.Filespace ? " and filespace references" : ""));
  RegistrationComplete = false;
  NewBlocks.clear();
  try {
    DeleteReplacementFiles();
    CreateReplacementRegistries();
    // The replacements' name indexes reach their files once, when they are copied: until then a
    // killed repair leaves only leftovers, and every save before would be written again.
    IndexSavingEnabled = false;
    RebuildRegistries();
    if (!Aborted) {
      TElementFileScope elements(*this);
      TContentsScope tree(*this);
      LogNote("Registering components");
      SetRegistriesSwapped(true);
      RegisterComponents();
      LogNote("Registering references");
      RegisterReferences();
      TransferTemplates();
      NewComponents.reset();
      SetRegistriesSwapped(false);
      CompareRegistries();
      ReplaceComponentFile();
    }
  } catch (const std::exception& e) {
    NewComponents.reset();
    SetRegistriesSwapped(false);
    ShowErrorWithException("Cannot recover registries", &e);
    Aborted = true;
    RemoveFile(NewComponentFile());
  }
  IndexSavingEnabled = keptIndexSaving;
  if (!Aborted) {
    try {
      CopyRegistries();
    } catch (const std::exception& e) {
      ShowErrorWithException("Cannot copy registries", &e);
      Aborted = true;
    }
  }
  FreeReplacementRegistries();
  DeleteReplacementFiles();
  NewBlocks.clear();
  if (EmptyElements > 0) ShowInformation(Num(EmptyElements) + " empty elements found");
}

void RemoveRepairLeftovers(const std::string& basePath) {
  // A whole repair removes them itself; only a repair that was killed leaves them behind. A new lexicon
  // that was whole takes the old one's place first.
  FinishLexiconRebuild(basePath);
  for (const char* name : kReplacementNames)
    for (const char* ext : kRegistryExtensions) RemoveFile(JoinPath(basePath, std::string("\\registry\\") + name + ext));
  RemoveFile(JoinPath(basePath, "\\info\\newcomp.dat"));
}

void TRDatabase::DeleteReplacementFiles() {
  if (Options.Translation && TranslationRegistry) {
    const std::string stem = TranslationReplacementStem(TranslationName);
    if (!stem.empty()) DeleteMatchingFiles(JoinPath(BasePath, "\\translat\\R" + stem + ".*"));
  }
  for (const char* name : kReplacementNames)
    for (const char* ext : kRegistryExtensions) RemoveFile(JoinPath(BasePath, std::string("\\registry\\") + name + ext));
}

void TRDatabase::CreateReplacementRegistries() {
  const TRepairCopyScope copyMode;
  Replacements[rrText] = std::make_shared<TTextRegistry>(rkText, nullptr, "text");
  if (Options.Translation && TranslationRegistry) {
    const std::string stem = TranslationReplacementStem(TranslationName);
    if (!stem.empty()) Replacements[rrTranslation] = std::make_shared<TTranslationRegistry>(stem);
  }
  // Fonts, references, task lists and categories keep a record per member beside their members: the
  // replacements read the same records at the same positions (a reference registry without its record
  // file would also clear every element's reference).
  for (const char* name : {"font", "reference", "tasklist", "category"}) {
    const std::string from = ResolveCaseInsensitive(JoinPath(BasePath, std::string("\\registry\\") + name + ".dat"));
    std::string to = JoinPath(BasePath, std::string("\\registry\\R") + name + ".dat");
    std::error_code ec;
    if (fs::exists(from, ec)) CopyFileOver(from, to, ec);
    else WriteFileData(to, {});
    if (ec) throw std::runtime_error("Cannot copy " + from + ": " + ec.message());
  }
  Replacements[rrFont] = std::make_shared<TFontRegistry>();
  Replacements[rrReference] = std::make_shared<TReferenceRegistry>();
  Replacements[rrOLE] = std::make_shared<TOLERegistry>();
  Replacements[rrImage] = std::make_shared<TImageRegistry>();
  Replacements[rrSound] = std::make_shared<TSoundRegistry>();
  Replacements[rrVideo] = std::make_shared<TVideoRegistry>();
  Replacements[rrScript] = std::make_shared<TScriptRegistry>();
  Replacements[rrStyle] = std::make_shared<TStyleRegistry>();
  Replacements[rrProgram] = std::make_shared<TBinaryRegistry>();
  Replacements[rrTemplate] = std::make_shared<TTemplateRegistry>();
  Replacements[rrTasklist] = std::make_shared<TTasklistRegistry>();
  Replacements[rrCategory] = std::make_shared<TCategoryRegistry>();
}

void TRDatabase::FreeReplacementRegistries() {
  SetRegistriesSwapped(false);
  // Their files go anyway; nothing of them is saved on the way out.
  const bool kept = IndexSavingEnabled;
  IndexSavingEnabled = false;
  for (auto& r : Replacements) r.reset();
  IndexSavingEnabled = kept;
}

void TRDatabase::SetRegistriesSwapped(bool wanted) {
  if (RegistriesSwapped == wanted) return;
  for (int slot = rrText; slot <= rrCategory; ++slot) {
    if (!Replacements[std::size_t(slot)]) continue;
    std::swap(this->*FieldOf(slot), Replacements[std::size_t(slot)]);
  }
  RegistriesSwapped = wanted;
}

// ---- the rebuild ----

void TRDatabase::RebuildRegistries() {
  const bool keptLexicon = CollectionSettings.CompileLexicon;
  CollectionSettings.CompileLexicon = false;
  for (int slot : kRebuildOrder) {
    TRegistry* old = (this->*FieldOf(slot)).get();
    TRegistry* replacement = Replacements[std::size_t(slot)].get();
    if (old && replacement) RebuildRegistry(*old, *replacement);
  }
  CollectionSettings.CompileLexicon = keptLexicon;
}

void TRDatabase::RebuildRegistry(TRegistry& old, TRegistry& replacement) {
  if (Aborted) return;
  const std::string name = old.Name;
  try {
    TRegistryFilesScope oldFiles(&old);
    if (!old.FilesOpen) throw std::runtime_error("Cannot open the files of the " + name + " registry");
    const auto n = static_cast<std::int32_t>(old.MemberFile.Size() / std::int64_t(kRegistryMemberSize));
    old.HighestPosition = n;
    replacement.RepairMap.assign(std::size_t(n) + 1, 0);
    TRegistryFilesScope newFiles(&replacement);
    if (!replacement.FilesOpen) throw std::runtime_error("Cannot open the files of the new " + name + " registry");
    LogNote("Rebuilding " + name + " registry (" + Num(old.SubsetCount(0)) + " of " + Num(n) + " members)");
    const bool text = IsTextKind(old);
    const bool translation = old.Kind == rkTranslation;
    if (text) FormattedTexts.assign(std::size_t(n) + 1, 0);
    // Duplicate names are told and renamed, and translations may share names: both search.
    std::vector<char> listed;
    std::vector<std::int32_t> order = translation ? std::vector<std::int32_t>{} : TrustedNameOrder(old, n, listed);
    std::vector<char> added(std::size_t(n) + 1, 0);
    // The members added in the old index's order make the new index; the searches that follow need it.
    const auto settleOrder = [&](std::int32_t upTo) {
      std::vector<std::int32_t> kept;
      kept.reserve(order.size());
      for (const std::int32_t p : order)
        if (p <= upTo && added[std::size_t(p)]) kept.push_back(p);
      replacement.SubsetIndex[0]->Assign(kept);
      order.clear();
    };
    THeldRun held;
    TRedirectionEnds chains;
    // The old members and their texts are read in ranges, in the order of the positions.
    TMemberRanges records(old, n);
    TTextWindow texts(old);
    // Texts in the old index's order that become members just as AddItem adds them wait here and are
    // appended together; anything else done to the replacement comes after them.
    std::vector<std::string> waiting;
    std::size_t waitingBytes = 0;
    const auto appendWaiting = [&] {
      if (waiting.empty()) return;
      const auto count = static_cast<std::int32_t>(waiting.size());
      const std::int32_t first = replacement.AppendMembers(waiting);
      if (first == 0 || replacement.HighestPosition != first + count - 1)
        throw std::runtime_error("Member #" + Num(first) + " lost its position in the new " + name + " registry");
      waiting.clear();
      waitingBytes = 0;
    };
    const bool appendInRows = text && FullAccess();
    for (std::int32_t i = 1; i <= n; ++i) {
      held.Done(i - 1);
      if (i % 300 == 1) ShowProgress("Rebuilding " + name + " registry at member #" + Num(i) + " of " + Num(n));
      if (Progress(26, i % 300 == 1)) return;
      TRegistryMember record;
      if (const TRegistryMember* ahead = records.Get(i)) record = *ahead;
      else old.ReadMember(i, record);
      bool deleted = record.TextOffset == 0;
      bool ownTextGone = false;
      if (record.Redirected != 0) {
        // Forwarded members stay forwarded, to the end of their chain (also those a previous repair made).
        const TRedirectionEnd end = old.RedirectionEnd(i, chains);
        records.Forget();
        texts.Forget();
        if (end.Kind == TRedirectionEnd::Member) {
          if (end.At != i) replacement.RepairMap[std::size_t(i)] = end.At;
          deleted = true;
        } else {
          // A redirection that leads nowhere goes: the member is its own again, with its own text where
          // that is intact, else a lost one.
          ReportMessage("The redirection of member #" + Num(i) + " of the " + name + " registry led to no member");
          record.Redirected = 0;
          record.RedirectTo = 0;
          ownTextGone = record.TextOffset == 0;
          deleted = false;
        }
      }
      std::int32_t slot = record.FilespaceSlot, data = record.SlotData;
      const std::uint8_t format = record.Format;
      // Only members with files in the filespace: a template's slot is a block of the component file
      // and an RTF text's an offset in the RTF store.
      if (!deleted && Options.Filespace && KeepsFilespaceSlot(old.Kind, format)) {
        // The check may move files and write the old records.
        old.VerifyMemberSlot(i, slot);
        records.Forget();
        texts.Forget();
      }
      bool empty = deleted;
      if (!deleted) {
        // Neither deleted nor forwarded: the record read above locates the text.
        // A text no read can give (a damaged record) keeps its member under a name of its own.
        const bool lost = ownTextGone || old.IsTextRecordDamaged(record);
        std::string own = lost ? LostTextName(i) : texts.Text(record.TextOffset, record.TextLength);
        if (lost)
          ReportMessage("The text of member #" + Num(i) + " of the " + name + " registry was lost: it is named \"" +
                        own + "\"");
        if (translation && (own.empty() || own == "?")) {
          empty = true;
        } else if (!order.empty() && listed[std::size_t(i)]) {
          // Appended: the index is put in order at the end. A UTF-8 text without a slot is the member
          // as added, so it can wait for the next row of them.
          if (appendInRows && slot == 0 && data == 0 && format == tfUTF8Text &&
              replacement.HighestPosition + std::int32_t(waiting.size()) == i - 1) {
            waitingBytes += own.size();
            waiting.push_back(std::move(own));
            added[std::size_t(i)] = 1;
            if (waiting.size() >= kWaitingMembers || waitingBytes >= kWaitingBytes) appendWaiting();
            continue;
          }
          appendWaiting();
          if (replacement.AddItem(std::numeric_limits<std::int32_t>::max(), own, 0) == 0) empty = true;
          else added[std::size_t(i)] = 1;
        } else {
          // A member the old index does not list: the search takes over from here.
          appendWaiting();
          if (!order.empty()) settleOrder(i - 1);
          // One search tells whether the name is taken and where it goes.
          std::int32_t index = 0;
          if (replacement.FindMember(own, index) && !translation && !own.empty()) {
            std::string line = own;
            ToSingleLine(line);
            ReportMessage("Duplicate member name: \"" + line + "\"" + kLine + "Members #" + Num(i) + " and #" +
                          Num(replacement.GetSubsetPosition(index)));
            do own = "!" + own;
            while (replacement.FindMember(own, index));
          }
          if (replacement.AddItem(index, own, 0) == 0) empty = true;
        }
      }
      appendWaiting();
      // Member i of the replacement must be member i of the original: whatever was not added is empty.
      while (replacement.HighestPosition < i) {
        const std::int32_t before = replacement.HighestPosition;
        replacement.AddEmptyMember();
        if (replacement.HighestPosition == before) throw std::runtime_error("Cannot add an empty member");
      }
      if (replacement.HighestPosition != i)
        throw std::runtime_error("Member #" + Num(i) + " lost its position in the new " + name + " registry");
      if (const std::int32_t target = replacement.RepairMap[std::size_t(i)]; target != 0)
        replacement.SetRedirection(i, target, 2);
      if (empty) continue;
      // The slot, its data and the format go into the record the member was added with, in one write.
      // Text members keep their own format (the new member starts as UTF-8 text).
      const bool keepFormat = format != 0 || text;
      // A UTF-8 text without a slot is the record the member was added with: nothing to read back.
      const bool asAdded = text && slot == 0 && data == 0 && format == tfUTF8Text;
      if (!asAdded && (slot != 0 || data != 0 || keepFormat)) {
        TRegistryMember added;
        replacement.ReadMember(i, added);
        TRegistryMember wanted = added;
        if (slot != 0) wanted.FilespaceSlot = slot;
        if (data != 0) wanted.SlotData = data;
        if (keepFormat) wanted.Format = format;
        if (!(wanted == added)) replacement.WriteMember(i, wanted);
      }
      if (keepFormat && text && (format == tfHTML || format == tfRTF)) {
        TransferFormattedText(i, old, data, slot, replacement);
        records.Forget();
        texts.Forget();
      }
    }
    appendWaiting();
    if (!order.empty()) settleOrder(n);
    held.Finish();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot rebuild " + name + " registry", &e);
    Aborted = true;
  }
}

void TRDatabase::TransferFormattedText(std::int32_t i, TRegistry& old, std::int32_t data, std::int32_t slot,
                                       TRegistry& replacement) {
  if (!IsTextKind(old)) return;
  const std::uint8_t format = replacement.GetMemberFormat(i);
  if (format == tfHTML) {
    std::int32_t p = i;
    std::string file;
    int status = 0;
    old.GetSlotFile(p, 0, file, false, status);
    if (!file.empty() && !FilesFolderExists(file)) FormattedTexts[std::size_t(i)] = 1;
  } else if (format == tfRTF) {
    FormattedTexts[std::size_t(i)] = 1;
    const std::string scratch = JoinPath(TempFolder(), "\\temp.rtf");
    old.ExtractRTFFile(old.RTFStoreName(), slot, scratch, data);
    replacement.SetFilespaceSlot(i, 0);
    replacement.SetFilespaceSlotData(i, 0);
    replacement.IntegrateRTFFile(i, scratch, false);
    RemoveFile(scratch);
  }
}

// ---- registration ----

namespace {
// The users one registry gets in the element pass, gathered as AddUserRecord counts and chains them:
// the user records appended in the same order through a buffer, each member's count and list head kept
// in memory until they reach its record when the pass ends.
class TMemberUsers : public IUserGathering {
public:
  explicit TMemberUsers(TRegistry& r) : registry(r) {
    Load();
    registry.UserGathering = this;
  }
  ~TMemberUsers() override { registry.UserGathering = nullptr; }
  TMemberUsers(const TMemberUsers&) = delete;
  TMemberUsers& operator=(const TMemberUsers&) = delete;
  TRegistry& registry;

  TUserTally* Tally(std::int32_t position) override {
    const auto p = static_cast<std::size_t>(position);
    if (position <= 0 || p >= state_.size() || (state_[p] != kLive && state_[p] != kCounted)) return nullptr;
    state_[p] = kCounted;
    return &tally_[p];
  }
  std::int32_t AppendUser(const TRegistryUser& user) override {
    const std::int32_t number = next_++;
    appended_.push_back(user);
    if (appended_.size() == kAppended) WriteUsers();
    return number;
  }

  // The counts and heads reach the member records, rewritten in ranges.
  void Write() {
    WriteUsers();
    const std::size_t n = state_.size() - 1;
    std::vector<TRegistryMember> records;
    for (std::size_t first = 1; first <= n; first += kRecordRange) {
      const std::size_t count = std::min<std::size_t>(kRecordRange, n - first + 1);
      if (std::none_of(state_.begin() + std::ptrdiff_t(first), state_.begin() + std::ptrdiff_t(first + count),
                       [](std::uint8_t s) { return s == kCounted; }))
        continue;
      registry.ReadMemberRange(std::int32_t(first), std::int32_t(count), records);
      for (std::size_t k = 0; k < count; ++k) {
        const std::size_t p = first + k;
        if (state_[p] != kCounted) continue;
        records[k].UserCount = tally_[p].Count;
        records[k].UserListHead = tally_[p].Head;
      }
      registry.WriteMemberRange(std::int32_t(first), records);
    }
    state_.clear();
  }
  // The member records as the files hold them now: gathering goes on from there.
  void Load() {
    const std::int32_t n = registry.HighestPosition;
    state_.assign(std::size_t(n) + 1, kDeleted);
    tally_.assign(std::size_t(n) + 1, TUserTally{});
    appended_.clear();
    appended_.reserve(kAppended);
    next_ = static_cast<std::int32_t>(registry.UserFile.Size() / std::int64_t(kRegistryUserSize)) + 1;
    ForEachMemberInRanges(registry, n, [&](std::int32_t position, const TRegistryMember& r) {
      const auto p = std::size_t(position);
      state_[p] = r.Redirected != 0 ? kRedirected : r.TextOffset == 0 ? kDeleted : kLive;
      tally_[p] = {r.UserCount, r.UserListHead};
    });
  }

private:
  enum : std::uint8_t { kLive, kDeleted, kRedirected, kCounted };
  static constexpr std::size_t kAppended = 8192;
  // The user records chained since the last append, in one write.
  void WriteUsers() {
    if (appended_.empty()) return;
    registry.WriteUserRange(next_ - static_cast<std::int32_t>(appended_.size()), appended_);
    appended_.clear();
  }
  std::vector<std::uint8_t> state_;   // by position; counted: a live member that got users
  std::vector<TUserTally> tally_;     // the member's user count and newest user record
  std::vector<TRegistryUser> appended_;
  std::int32_t next_ = 1;             // the number the next user record gets
};
}  // namespace

// The registry link of the element pass: the gathered registries keep their users in memory (their
// AddUser asks the gathering); a removal, which reads a member's list, first lets what was gathered
// reach the files. Everything else goes the way of the link it stands in for.
class TGatheredUsers : public IRegistryLink {
public:
  TGatheredUsers(TDatabase& db, const std::vector<TRegistry*>& registries) : db_(db), previous_(&RegistryLink()) {
    for (TRegistry* r : registries) gathered_.push_back(std::make_unique<TMemberUsers>(*r));
    SetRegistryLink(this);
  }
  ~TGatheredUsers() override { SetRegistryLink(previous_); }
  TGatheredUsers(const TGatheredUsers&) = delete;
  TGatheredUsers& operator=(const TGatheredUsers&) = delete;

  void Write() {
    for (auto& g : gathered_) g->Write();
  }

  void AddUser(std::uint8_t kind, std::int32_t member, std::int32_t element) override {
    if (member > 0) previous_->AddUser(kind, member, element);
  }
  void RemoveUser(std::uint8_t kind, std::int32_t member, std::int32_t element) override {
    TMemberUsers* g = Of(db_.RegistryOfKind(kind));
    if (!g) return previous_->RemoveUser(kind, member, element);
    // The removal reads and writes the member's record and list (and may delete the member): it works
    // on the files with the gathering out of the way, and gathering starts again from what it left.
    g->Write();
    g->registry.UserGathering = nullptr;
    previous_->RemoveUser(kind, member, element);
    g->Load();
    g->registry.UserGathering = g;
  }
  bool GetTemplateBlock(std::int32_t member, std::int32_t& position, std::int64_t& allotted) override {
    return previous_->GetTemplateBlock(member, position, allotted);
  }
  void SetTemplateBlock(std::int32_t member, std::int32_t position, std::int64_t allotted) override {
    previous_->SetTemplateBlock(member, position, allotted);
  }

private:
  TMemberUsers* Of(TRegistry* r) {
    for (auto& g : gathered_)
      if (&g->registry == r) return g.get();
    return nullptr;
  }
  TDatabase& db_;
  IRegistryLink* previous_;
  std::vector<std::unique_ptr<TMemberUsers>> gathered_;
};

void TRDatabase::RegisterComponents() {
  std::vector<std::pair<TRegistry*, bool>> open;
  const bool keptIndexSaving = IndexSavingEnabled;
  try {
    for (TRegistry* r : {TextRegistry.get(), FontRegistry.get(), LexiconRegistry.get(), ImageRegistry.get(),
                         SoundRegistry.get(), VideoRegistry.get(), ScriptRegistry.get(), BinaryRegistry.get(),
                         TemplateRegistry.get(), CommentRegistry.get(), OLERegistry.get(), CategoryRegistry.get(),
                         TasklistRegistry.get()}) {
      if (!r) continue;
      bool opened = false;
      r->OpenFiles(opened);
      open.emplace_back(r, opened);
    }
    IndexSavingEnabled = false;
    OwnComponents = std::make_unique<TComponentData>(this);
    TemplateComponents = std::make_unique<TComponentData>(this);
    MergedComponents = std::make_unique<TComponentData>(this);
    {
      // The new component file starts with the signature of every component file.
      const char signature[4] = {char(kComponentFileSignature & 0xFF), char(kComponentFileSignature >> 8), 0, 0};
      NewComponentPath = NewComponentFile();
      WriteFileAtomically(NewComponentPath, std::string_view(signature, sizeof signature));
      NewComponents = std::make_unique<TKeptComponentFile>(NewComponentPath);
      WaitingBlocks.clear();
      WaitingBlocksAt = NewComponents->File().IsOpen() ? NewComponents->File().Size() : -1;
    }
    NewBlocks.assign(std::size_t(ElementCount) + 1, {-1, 0});
    {
      // The rebuilt registries, but the references: their users name texts too.
      std::vector<TRegistry*> gathered;
      for (int slot = rrText; slot <= rrCategory; ++slot)
        if (slot != rrReference && slot != rrTranslation && Replacements[std::size_t(slot)])
          gathered.push_back((this->*FieldOf(slot)).get());
      GatheredUsers = std::make_shared<TGatheredUsers>(*this, gathered);
    }
    // Shown texts only lose the mark of formatting to be removed: with no text marked there is nothing
    // to look for in the elements' sets.
    const bool anyMarked = Options.RemoveFormatting &&
                           std::find(FormattedTexts.begin(), FormattedTexts.end(), 1) != FormattedTexts.end();
    THeldRun held;
    // The records are read in ranges, one read for thousands; a write to the element file leaves the
    // rest of the range to single reads.
    std::vector<TElementInfo> ahead;
    std::int32_t aheadFirst = 1, aheadEnd = 1;
    std::uint64_t aheadChanges = 0;
    for (std::int32_t e = 1; e <= ElementCount; ++e) {
      held.Done(e - 1);
      if (e >= aheadEnd) {
        const std::int32_t count = std::min(kRecordRange, ElementCount - e + 1);
        ReadElementInfoRange(e, count, ahead);
        aheadFirst = e;
        aheadEnd = e + count;
        aheadChanges = ElementInfoFile.Changes();
      }
      // The element's record is read once here and goes along to every step of its registration.
      TElementInfo record;
      bool deleted = true;
      try {
        if (ElementInfoFile.Changes() == aheadChanges && e - aheadFirst < std::int32_t(ahead.size()))
          record = ahead[std::size_t(e - aheadFirst)];
        else
          ReadElementInfo(e, record);
        deleted = record.Status == ElementStatus::Deleted;
      } catch (const std::exception&) {
        ShowError("Error testing delete status");
      }
      if (!deleted) {
        // An element without a template shows its own set: no merged copy is made of it.
        const TComponentData* shown =
            LoadMergedComponents(*this, e, record, *OwnComponents, *TemplateComponents, *MergedComponents);
        if (anyMarked) MarkFormattedTexts(e, shown ? *shown : *MergedComponents);
        RegisterElement(e, record);
        OwnComponents->Clear();
        TemplateComponents->Clear();
        MergedComponents->Clear();
      }
      ProgressDone += 400;
      if (e % 80 == 0) ShowProgress("Registering components at element #" + Num(e) + " of " + Num(ElementCount));
    }
    WriteWaitingBlocks();
    WaitingBlocksAt = -1;
    GatheredUsers->Write();
    GatheredUsers.reset();
    held.Finish();
    RegistrationComplete = true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error registering components", &e);
    Aborted = true;
  }
  GatheredUsers.reset();
  WaitingBlocks.clear();
  WaitingBlocksAt = -1;
  OwnComponents.reset();
  TemplateComponents.reset();
  MergedComponents.reset();
  for (auto it = open.rbegin(); it != open.rend(); ++it) it->first->CloseFiles(it->second);
  IndexSavingEnabled = keptIndexSaving;
}

void TRDatabase::MarkFormattedTexts(std::int32_t e, const TComponentData& shown) {
  try {
    for (int c = 1; c <= shown.ComponentNo; ++c) {
      const std::uint8_t type = shown.GetComponentType(c);
      if (type != 12 && type != 13) continue;
      const std::int32_t m = shown.GetTextItem(c);
      if (m > 0 && std::size_t(m) < FormattedTexts.size()) FormattedTexts[std::size_t(m)] = 0;
    }
  } catch (const std::exception&) {
    ShowError("Cannot test text formatting " + Caption(e));
  }
}

void TRDatabase::RegisterElement(std::int32_t e, TElementInfo& r) {
  try {
    // A record the registration leaves as it was is not written: the new component file's places
    // reach every record once that file is in use.
    const TElementInfo read = r;
    if (r.TitlePtr > 0 && TextRegistry) TextRegistry->AddUser(r.TitlePtr, e);
    if (r.TempPtr > 0 && TemplateRegistry) {
      const std::int32_t before = r.TempPtr;
      TemplateRegistry->AddUser(r.TempPtr, e);
      if (r.TempPtr != before) {
        LogNote("Warning: Template redirected at " + Caption(e) + kLine + "From: " + Num(before) + kLine + "To: " +
                Num(r.TempPtr));
        WriteElementInfo(e, r);
      }
    }
    if (r.MaxCompSize == 0) {
      r.ComponentPtr = -1;
      if (!(r == read)) WriteElementInfo(e, r);
      CheckEmptyElement(e, r);
      return;
    }
    TElementParameters& p = OwnComponents->Parameters;
    VerifyTaskReferences(e, r, p);
    CheckElementCategory(e, p.CategoryMember);
    if (!Options.RemoveFormatting)
      for (int c = 1; c <= OwnComponents->ComponentNo; ++c) {
        const std::uint8_t type = OwnComponents->GetComponentType(c);
        const std::int32_t m = (type == 12 || type == 13) ? OwnComponents->GetTextItem(c) : 0;
        if (m > 0 && std::size_t(m) < FormattedTexts.size()) FormattedTexts[std::size_t(m)] = 0;
      }
    if (r.ComponentPtr >= 0) {
      if (OwnComponents->ComponentNo == 0) CheckEmptyElement(e, r);
      OwnComponents->ElementNo = e;
      OwnComponents->AddUsers();
    }
    // The block goes to the new component file; the record learns its place when that file is in use.
    std::int32_t position = -1;
    std::uint16_t length = 0;
    OwnComponents->ElementNo = e;
    if (!SaveNewBlock(e, position, length)) throw std::runtime_error("Cannot write to " + NewComponentPath);
    NewBlocks[std::size_t(e)] = {position, length};
    if (!(r == read)) WriteElementInfo(e, r);
  } catch (const std::exception& ex) {
    ShowErrorWithException("Cannot register components for " + Caption(e), &ex);
    throw;
  }
}

bool TRDatabase::SaveNewBlock(std::int32_t e, std::int32_t& position, std::uint16_t& length) {
  if (WaitingBlocksAt >= 0) {
    TComponentBuffer buffer(kComponentBufferCapacity, e);
    bool encoded = true;
    try {
      OwnComponents->EncodeBlock(e, buffer);
    } catch (const std::length_error&) {
      encoded = false;  // the save below reports it
    }
    const std::int64_t at = WaitingBlocksAt + std::int64_t(WaitingBlocks.size());
    // Appended where the save would append it, within the bounds the save keeps.
    if (encoded && at <= 0x7FFFFFFF - 4 - std::int64_t(buffer.Length())) {
      const std::span<const std::uint8_t> block = buffer.Block();
      WaitingBlocks.append(reinterpret_cast<const char*>(block.data()), block.size());
      position = static_cast<std::int32_t>(at);
      length = buffer.Length();
      OwnComponents->SetModified(false);
      if (WaitingBlocks.size() >= kWaitingBlockBytes) WriteWaitingBlocks();
      return true;
    }
  }
  WriteWaitingBlocks();
  const bool saved = OwnComponents->SaveToBuffer(e, NewComponentPath, position, length);
  if (WaitingBlocksAt >= 0) WaitingBlocksAt = NewComponents->File().Size();
  return saved;
}

void TRDatabase::WriteWaitingBlocks() {
  if (WaitingBlocks.empty()) return;
  NewComponents->File().WriteAt(WaitingBlocksAt, WaitingBlocks.data(), WaitingBlocks.size());
  WaitingBlocksAt += std::int64_t(WaitingBlocks.size());
  WaitingBlocks.clear();
}

namespace {
// Dismissed after the element pass counted it: a memorized element's share leaves the header's counters
// and its workload day now (a repair's removals count nothing otherwise), so that one repair leaves the
// header right.
void DismissCounted(TDatabase& db, std::int32_t e, const TElementInfo& counted) {
  db.DismissElement(e);
  if (counted.Status != ElementStatus::Memorized) return;
  struct TCountRemoval {
    TCountRemoval() { RepairInProgress = false; }
    ~TCountRemoval() { RepairInProgress = true; }
  } removal;
  UpdateLearningParameters(db, counted, -1);
}
}  // namespace

void TRDatabase::DismissTasklessElement(std::int32_t e) {
  TElementInfo record;
  ReadElementInfo(e, record);
  record.Type = ElementType::Topic;
  WriteElementInfo(e, record);
  if (record.Status != ElementStatus::Dismissed) DismissCounted(*this, e, record);
}

void TRDatabase::CheckEmptyElement(std::int32_t e, TElementInfo& record) {
  if (record.Status == ElementStatus::Dismissed || record.Status == ElementStatus::Deleted) return;
  ++EmptyElements;
  if (record.ComPtr != 0) {
    if (EmptyElements <= 10)
      ShowInformation("Warning! Empty element #" + Num(e) + " (" + Num(EmptyElements) + ")");
    else if (EmptyElements == 11)
      ShowInformation("Warning! Only first 10 empty elements have been listed");
    return;
  }
  ShowInformation("Warning! Dismissing empty element:" + kLine + Caption(e));
  WriteElementInfo(e, record);
  DismissCounted(*this, e, record);
  ReadElementInfo(e, record);
}

void TRDatabase::VerifyTaskReferences(std::int32_t e, TElementInfo& record, TElementParameters& p) {
  try {
    auto details = [&] {
      std::string list, task;
      GetTasklistName(p.TasklistMember, list);
      GetTaskDescription(p.TasklistMember, p.TaskEntry, task);
      return kLine + Caption(e) + kLine + "Tasklist #" + Num(p.TasklistMember) + ": " + list + kLine + "TaskNo #" +
             Num(p.TaskEntry) + ": " + task;
    };
    if (record.Type == ElementType::Task && p.TaskEntry != 0) {
      if (p.TasklistMember == 0) {
        ReportMessage("No tasklist reference it task element #" + Num(e));
        record.Type = ElementType::Topic;
        p.TaskEntry = 0;
      } else if (Options.Tasklists) {
        if (!TaskExists(p.TasklistMember, p.TaskEntry)) {
          ReportMessage("Dismissing taskless element" + details());
          record.Type = ElementType::Topic;
          p.TaskEntry = 0;
          p.TasklistMember = 0;
          // Dismissed the way every element is, so that queues and counters follow.
          if (record.Status != ElementStatus::Dismissed) {
            WriteElementInfo(e, record);
            DismissCounted(*this, e, record);
            ReadElementInfo(e, record);
          }
        } else if (!EnsureTaskQueued(p.TasklistMember, p.TaskEntry)) {
          ReportMessage("Task not listed with the tasklist" + details());
        }
      }
    } else if (record.Type == ElementType::Task) {
      ReportMessage("No task reference in task element #" + Num(e));
      record.Type = ElementType::Topic;
      p.TasklistMember = 0;
    } else if (p.TaskEntry != 0 || p.TasklistMember != 0) {
      ReportMessage("Non-task element includes task references" + details());
      p.TaskEntry = 0;
      p.TasklistMember = 0;
    }
  } catch (const std::exception&) {
    ShowError("Error verifying task reference compatibility");
  }
}

void TRDatabase::CheckElementCategory(std::int32_t e, std::int32_t& category) {
  if (category == 0 || !CategoryRegistry) return;
  std::string caption;
  try {
    caption = CategoryRegistry->GetMemberCaption(category);
    if (!IsElementInCategory(*CategoryRegistry, e, category)) {
      ShowInformation("Element does not belong to the indicated category" + kLine + Caption(e) + kLine + caption);
      category = 0;
    }
  } catch (const std::exception&) {
    ShowError("Error verifying category" + kLine + Caption(e) + kLine + caption);
  }
}

void TRDatabase::RegisterReferences() {
  if (!ReferenceRegistry) return;
  const bool keptIndexSaving = IndexSavingEnabled;
  try {
    TRegistryFilesScope files(ReferenceRegistry.get());
    IndexSavingEnabled = false;
    TElementFileScope elements(*this);
    ForEachRecordInRanges(*this, ElementCount, [&](std::int32_t e, const TElementInfo* record) {
      std::int32_t r = record ? record->RefPtr : GetElementReference(e);
      ProgressDone += 5;
      if (r == 0) return;
      ReferenceRegistry->AddUser(r, e);
      if (e % 1000 == 0) ShowProgress("Registering references at element #" + Num(e) + " of " + Num(ElementCount));
    });
  } catch (const std::exception& e) {
    ShowErrorWithException("Error registering components", &e);
    Aborted = true;
    RegistrationComplete = false;
  }
  IndexSavingEnabled = keptIndexSaving;
}

void TRDatabase::TransferTemplates() {
  if (!TemplateRegistry) return;
  LogNote("Transferring templates");
  try {
    TRegistry& templates = *TemplateRegistry;
    TRegistryFilesScope files(&templates);
    TComponentData layout(this);
    for (std::int32_t t = 1; t <= templates.HighestPosition; ++t) {
      if (templates.IsDeletedMember(t)) continue;
      std::int32_t s = templates.GetFilespaceSlot(t);
      if (s <= 0) {
        templates.SetFilespaceSlotData(t, 0);
        continue;
      }
      layout.Clear();
      layout.LoadComponentData(0, "", s);
      const std::string caption = templates.GetMemberCaption(t);
      if (s < 0) {
        ReportMessage("Cannot load template layout" + kLine + caption);
        templates.SetFilespaceSlot(t, -1);
        templates.SetFilespaceSlotData(t, 0);
        continue;
      }
      TElementParameters& p = layout.Parameters;
      if (p.CategoryMember != 0) {
        const std::string category = CategoryRegistry ? CategoryRegistry->GetMemberCaption(p.CategoryMember) : "";
        ReportMessage("Non-zero category number in a template" + kLine + category + kLine + caption);
        p.CategoryMember = 0;
      }
      const std::string list = TasklistRegistry && p.TasklistMember > 0 ? TasklistRegistry->GetMemberCaption(p.TasklistMember) : "";
      if (p.TaskEntry != 0) {
        ReportMessage("Non-zero task reference in a template" + kLine + list + kLine + "Task #" + Num(p.TaskEntry));
        p.TaskEntry = 0;
      }
      if (p.TasklistMember != 0) {
        ReportMessage("Non-zero tasklist reference in a template" + kLine + list);
        p.TasklistMember = 0;
      }
      std::int32_t position = -1;
      std::uint16_t length = 0;
      layout.ElementNo = 0;
      if (!layout.SaveToBuffer(0, NewComponentFile(), position, length))
        throw std::runtime_error("Cannot write to " + NewComponentFile());
      templates.SetFilespaceSlot(t, position);
      templates.SetFilespaceSlotData(t, length);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot transfer templates", &e);
    Aborted = true;
    RegistrationComplete = false;
  }
}

// ---- comparison ----

namespace {
// The users a member's list holds, each once and sorted: those the registry's user list gives, within
// the same bounds. Throws when the list leads beyond its file.
void ListedUsers(TUserRecords& records, std::int32_t head, std::vector<std::int32_t>& users) {
  users.clear();
  std::int32_t link = head, walked = 0, listed = 0;
  while (link >= 1 && listed < MaxListedUsers) {
    const TRegistryUser u = records.Get(link);
    if (std::find(users.begin(), users.end(), u.Element) == users.end()) ++listed;
    users.push_back(u.Element);
    link = u.Previous;
    if (++walked > MaxListedUsers) break;
  }
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
}

// Whether two lists name the same users in the same order within the bounds of ListedUsers: then both
// hold the same users. Lists built in the same order, nearly all of them, are told so without a copy.
// False as soon as they part; throws when a list leads beyond its file.
bool SameUserSequence(TUserRecords& a, std::int32_t headA, TUserRecords& b, std::int32_t headB) {
  std::int32_t x = headA, y = headB;
  for (std::int32_t walked = 0; walked <= MaxListedUsers; ++walked) {
    if ((x >= 1) != (y >= 1)) return false;
    if (x < 1) return true;
    const TRegistryUser u = a.Get(x), v = b.Get(y);
    if (u.Element != v.Element) return false;
    x = u.Previous;
    y = v.Previous;
  }
  return true;
}
}  // namespace

void TRDatabase::CompareRegistries() {
  for (int slot : kCompareOrder) {
    TRegistry* old = (this->*FieldOf(slot)).get();
    TRegistry* replacement = Replacements[std::size_t(slot)].get();
    if (old && replacement) CompareRegistry(*replacement, *old);
  }
  if (FontRegistry) ProgressDone += 2 * std::int64_t(FontRegistry->HighestPosition);
}

void TRDatabase::CompareRegistry(TRegistry& replacement, TRegistry& old) {
  try {
    TRegistryFilesScope oldFiles(&old), newFiles(&replacement);
    LogNote("Verifying " + old.Name + " registry");
    TQueue reported, found;
    std::vector<std::int32_t> reportedUsers, foundUsers;
    std::int32_t missing = 0;
    const std::string kind = RegistryKindName(old.Kind);
    const bool noteOnly = old.Kind == rkFont || old.Kind == rkComment || old.Kind == rkCategory;
    TRegistry* translations = old.Kind == rkText && Options.Translation ? TranslationRegistry.get() : nullptr;
    // Both files of members and of users are read in one pass each, not a record at a time.
    TMemberRanges fresh(replacement, replacement.HighestPosition), original(old, old.HighestPosition);
    TUserRecords freshUsers(replacement), originalUsers(old);
    for (std::int32_t i = 1; i <= replacement.HighestPosition; ++i) {
      ProgressDone += 2;
      if (ProgressDone % 350 == 0) ShowProgress("");
      TRegistryMember record;
      if (const TRegistryMember* ahead = fresh.Get(i)) record = *ahead;
      else replacement.ReadMember(i, record);
      if (record.TextOffset == 0) continue;
      const std::int32_t foundCount = record.UserCount;
      // The original's record serves its count and its list.
      TRegistryMember oldRecord;
      bool oldRead = false;
      std::int32_t reportedCount = 0;
      if (i <= old.HighestPosition) {
        try {
          if (const TRegistryMember* ahead = original.Get(i)) oldRecord = *ahead;
          else old.ReadMember(i, oldRecord);
          oldRead = true;
          reportedCount = oldRecord.TextOffset == 0 ? 0 : oldRecord.UserCount;
        } catch (const std::exception&) {
          reportedCount = old.GetUserCount(i);
        }
      }
      // Only a report names the member: the caption is made for the first one.
      std::optional<std::string> named;
      auto caption = [&]() -> const std::string& {
        if (!named) named = replacement.GetMemberCaption(i);
        return *named;
      };
      if (foundCount != reportedCount) {
        const std::string text = "Wrong reference count for " + caption() + kLine + "Count: reported=" +
                                 Num(reportedCount) + " found=" + Num(foundCount) + kLine + "Registry: " + kind;
        if (noteOnly) LogNote(text);
        else LogError(text);
      }
      if (foundCount > MaxListedUsers || reportedCount > MaxListedUsers)
        ShowInformation("Warning! " + CapitalizeText(LowerCaseAscii(kind)) + " registry reference list cut to " +
                        Num(MaxListedUsers) + " members" + kLine + caption() + kLine + "Members listed: " +
                        Num(reportedCount));
      if (reportedCount == 0 && old.Kind != rkTemplate)
        ShowInformation("Warning! Registry member not used" + kLine + caption());
      if (translations) {
        std::string translation;
        std::int32_t p = i;
        if (i <= translations->HighestPosition) translations->GetOwnMemberText(p, translation);
        if (translation.empty() || translation == "?") {
          ++missing;
          if (missing <= 50) LogNote("Warning! Missing translation for " + caption());
          else if (missing == 51) LogNote("Warning! Only first 50 missing translation have been reported");
        }
      }
      if (foundCount < MaxListedUsers && reportedCount < MaxListedUsers) {
        // Lists that hold the same users, nearly all of them, are told apart without queues; any other
        // goes the way that reports the difference.
        bool agree = false;
        if (old.Kind != rkTranslation && oldRead) {
          try {
            agree = SameUserSequence(freshUsers, record.UserListHead, originalUsers, oldRecord.UserListHead);
          } catch (const std::exception&) {
            agree = false;
          }
        }
        if (!agree && old.Kind != rkTranslation && (oldRead || i > old.HighestPosition)) {
          try {
            ListedUsers(freshUsers, record.UserListHead, foundUsers);
            if (oldRead) ListedUsers(originalUsers, oldRecord.UserListHead, reportedUsers);
            else reportedUsers.clear();
            agree = foundUsers == reportedUsers;
          } catch (const std::exception&) {
            agree = false;
          }
        }
        if (agree) continue;
        found.SetCount(0);
        reported.SetCount(0);
        replacement.GetUserList(i, found, false, false);
        if (i <= old.HighestPosition) old.GetUserList(i, reported, false, false);
        CompareUserLists(replacement, i, reported, found);
      }
    }
    if (missing > 1) LogNote("Warning! " + Num(missing) + " translations are missing");
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot compare " + old.Name + " registry", &e);
  }
}

void TRDatabase::CompareUserLists(TRegistry& replacement, std::int32_t i, TQueue& reported, TQueue& found) {
  try {
    const bool noteOnly = replacement.Kind == rkFont || replacement.Kind == rkLexicon || replacement.Kind == rkCategory;
    // Lists that agree, nearly all of them, need no caption and no kind name.
    auto log = [&](const std::string& text) {
      const std::string line = text + kLine + "Registry: " + RegistryKindName(replacement.Kind);
      if (noteOnly) LogNote(line);
      else LogError(line);
    };
    if (reported.Count() != found.Count())
      log("Wrong length of registry reference list for " + replacement.GetMemberCaption(i) + kLine +
          "Count: reported=" + Num(reported.Count()) + " found=" + Num(found.Count()));
    for (std::int32_t k = 1; k <= found.Count(); ++k) {
      const std::int32_t x = found.Get(k);
      if (!reported.Contains(x))
        log("Missing reference to " + Caption(x) + kLine + "on registry list for " + replacement.GetMemberCaption(i));
    }
  } catch (const std::exception&) {
    ShowError("Cannot compare item reference lists");
  }
}

// ---- the users after an end without an orderly close ----

namespace {
// The registry link of a pass that only counts: every use an element's components register is noted for
// the registries looked at, in the order the elements come; nothing reaches a file.
class TNotedUses : public IRegistryLink {
public:
  TNotedUses(TDatabase& db, const std::vector<TRegistry*>& registries)
      : db_(db), registries_(registries), uses_(registries.size()), previous_(&RegistryLink()) {
    SetRegistryLink(this);
  }
  ~TNotedUses() override { SetRegistryLink(previous_); }
  TNotedUses(const TNotedUses&) = delete;
  TNotedUses& operator=(const TNotedUses&) = delete;

  void Note(TRegistry* r, std::int32_t member, std::int32_t element) {
    if (!r || member <= 0) return;
    for (std::size_t k = 0; k < registries_.size(); ++k)
      if (registries_[k] == r) uses_[k].emplace_back(member, element);
  }
  // The uses of registry k: (member, element), elements ascending.
  std::vector<std::pair<std::int32_t, std::int32_t>>& Uses(std::size_t k) { return uses_[k]; }

  void AddUser(std::uint8_t kind, std::int32_t member, std::int32_t element) override {
    Note(db_.RegistryOfKind(kind), member, element);
  }
  void RemoveUser(std::uint8_t, std::int32_t, std::int32_t) override {}
  bool GetTemplateBlock(std::int32_t member, std::int32_t& position, std::int64_t& allotted) override {
    return previous_->GetTemplateBlock(member, position, allotted);
  }
  void SetTemplateBlock(std::int32_t, std::int32_t, std::int64_t) override {}

private:
  TDatabase& db_;
  std::vector<TRegistry*> registries_;
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> uses_;
  IRegistryLink* previous_;
};
}  // namespace

void TRDatabase::MendUserLists() {
  std::vector<TRegistry*> registries;
  for (TRegistry* r : {TextRegistry.get(), FontRegistry.get(), ReferenceRegistry.get(), OLERegistry.get(),
                       ImageRegistry.get(), SoundRegistry.get(), VideoRegistry.get(), StyleRegistry.get(),
                       ScriptRegistry.get(), BinaryRegistry.get(), TemplateRegistry.get(), CategoryRegistry.get(),
                       TasklistRegistry.get()})
    if (r) registries.push_back(r);
  LogNote("Listing the users of every registry member as the elements show them");
  try {
    // The uses as the registry rebuild's element pass registers them: the title, the template, the
    // reference with the texts of its fields, and what the element's own components show.
    TNotedUses uses(*this, registries);
    {
      TElementFileScope elements(*this);
      TComponentData own(this);
      ForEachRecordInRanges(*this, ElementCount, [&](std::int32_t e, const TElementInfo* ahead) {
        TElementInfo r;
        if (ahead) r = *ahead;
        else ReadElementInfo(e, r);
        if (r.Status == ElementStatus::Deleted) return;
        uses.Note(TextRegistry.get(), r.TitlePtr, e);
        uses.Note(TemplateRegistry.get(), r.TempPtr, e);
        uses.Note(ReferenceRegistry.get(), r.RefPtr, e);
        // A reference's user uses the texts of its fields too.
        if (auto* references = dynamic_cast<TReferenceRegistry*>(ReferenceRegistry.get()); references && r.RefPtr > 0)
          for (std::int32_t f : references->FieldMembers(r.RefPtr)) uses.Note(TextRegistry.get(), f, e);
        if (r.MaxCompSize == 0 || r.ComponentPtr < 0) return;
        try {
          own.Clear();
          std::int32_t position = r.ComponentPtr;
          own.LoadComponentData(e, "", position);
          if (position == -1) return;
          own.ElementNo = e;
          own.AddUsers();
        } catch (const std::exception& ex) {
          ReportMessage("Cannot read the components of " + Caption(e) + ": " + ex.what());
        }
      });
    }
    for (std::size_t k = 0; k < registries.size(); ++k) {
      TRegistry& registry = *registries[k];
      std::int32_t wrong = 0;
      try {
        TRegistryFilesScope files(&registry);
        if (!registry.FilesOpen) continue;
        const std::int32_t last = registry.HighestPosition;
        std::vector<TRegistryMember> members(std::size_t(last) + 1);
        ForEachMemberInRanges(registry, last, [&](std::int32_t p, const TRegistryMember& m) {
          members[std::size_t(p)] = m;
        });
        // A use of a merged member counts at the end of its redirections, as adding the user finds it; a
        // use of a deleted member counts nowhere.
        auto& found = uses.Uses(k);
        for (auto& [member, element] : found) {
          std::int32_t p = member;
          for (int hops = 0; p >= 1 && p <= last && members[std::size_t(p)].Redirected != 0 && hops <= last; ++hops)
            p = members[std::size_t(p)].RedirectTo;
          member = p >= 1 && p <= last && members[std::size_t(p)].TextOffset != 0 &&
                           members[std::size_t(p)].Redirected == 0
                       ? p
                       : 0;
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        TUserRecords records(registry);
        std::vector<std::int32_t> want, listed;
        auto next = found.begin();
        while (next != found.end() && next->first == 0) ++next;
        for (std::int32_t p = 1; p <= last; ++p) {
          want.clear();
          for (; next != found.end() && next->first == p; ++next) want.push_back(next->second);
          TRegistryMember& m = members[std::size_t(p)];
          if (m.TextOffset == 0 || m.Redirected != 0) continue;
          const std::int32_t count = std::int32_t(want.size());
          // The list as the chain holds it, every record within the file and no more than it may hold.
          bool agree = m.UserCount == count;
          if (agree) {
            listed.clear();
            try {
              for (std::int32_t link = m.UserListHead; link >= 1; ) {
                if (std::int32_t(listed.size()) >= MaxListedUsers - 1) {
                  agree = false;
                  break;
                }
                const TRegistryUser u = records.Get(link);
                listed.push_back(u.Element);
                link = u.Previous;
              }
            } catch (const std::exception&) {
              agree = false;
            }
          }
          if (agree) {
            std::vector<std::int32_t> expected(want.begin(), want.begin() + std::min<std::ptrdiff_t>(
                                                                                   count, MaxListedUsers - 1));
            std::sort(expected.begin(), expected.end());
            std::sort(listed.begin(), listed.end());
            if (count < MaxListedUsers) {
              agree = expected == listed;
            } else {
              // Beyond the limit the list holds some of the users: each one it holds must use the member.
              std::vector<std::int32_t> all(want);
              std::sort(all.begin(), all.end());
              agree = listed.size() == std::size_t(MaxListedUsers - 1) &&
                      std::all_of(listed.begin(), listed.end(), [&](std::int32_t u) {
                        return std::binary_search(all.begin(), all.end(), u);
                      });
            }
          }
          if (agree) continue;
          if (++wrong <= 20)
            ReportMessage("User list mended for " + registry.GetMemberCaption(p) + kLine + "Count: reported=" +
                          Num(m.UserCount) + " found=" + Num(count) + kLine + "Registry: " +
                          RegistryKindName(registry.Kind));
          // Listed anew as adding each user lists it; the old records stay in the file unused.
          std::int32_t tally = 0, head = 0;
          for (std::int32_t u : want)
            if (++tally < MaxListedUsers) head = registry.AppendUser({u, head});
          m.UserCount = count;
          m.UserListHead = head;
          registry.WriteMember(p, m);
        }
      } catch (const std::exception& e) {
        ReportMessage("Cannot list the users of the " + LowerCaseAscii(registry.Name) + " registry again: " +
                      e.what());
      }
      if (wrong > 20)
        ReportMessage(Num(wrong) + " user lists of the " + LowerCaseAscii(registry.Name) + " registry were mended");
    }
  } catch (const std::exception& e) {
    ReportMessage(std::string("Cannot list the users of the registries again: ") + e.what());
  }
}

// ---- putting the new files in place ----

void TRDatabase::ReplaceComponentFile() {
  const std::string fresh = NewComponentFile();
  try {
    // Only a complete registration may replace the component file: the records of elements not
    // registered would point into the wrong file.
    if (Aborted || !RegistrationComplete) {
      RemoveFile(fresh);
      return;
    }
    if (!fs::exists(ResolveCaseInsensitive(fresh))) return;
    ComponentFile.Close();
    // The scratch file is complete and nothing writes it any more: it becomes the component file.
    MoveFileOver(fresh, JoinPath(BasePath, "\\info\\compon.dat"));
    TElementFileScope elements(*this);
    THeldRun held;
    const auto last = std::int32_t(NewBlocks.size()) - 1;
    // Each written record is held, and they go out together; neighbours written are encoded into one
    // run and written with one call.
    std::vector<std::uint8_t> run;
    std::int32_t runFirst = 0;
    const auto writeRun = [&] {
      if (run.empty()) return;
      ElementInfoFile.WriteRange(runFirst - 1, std::int64_t(run.size() / kElementInfoSize), run.data());
      run.clear();
    };
    ForEachRecordInRanges(*this, last, [&](std::int32_t e, const TElementInfo* record) {
      if ((e - 1) % kRecordRange == 0) writeRun();
      held.Done(e - 1);
      const auto [position, length] = NewBlocks[std::size_t(e)];
      TElementInfo r;
      if (record) r = *record;
      else ReadElementInfo(e, r);
      if (r.Status == ElementStatus::Deleted) return writeRun();
      r.ComponentPtr = position;
      r.MaxCompSize = length;
      // A record the range read reached is in the file: WriteElementInfo would write it as it is.
      if (!record) {
        writeRun();
        WriteElementInfo(e, r);
        return;
      }
      if (run.empty()) runFirst = e;
      run.resize(run.size() + kElementInfoSize);
      EncodeElementInfo(r, std::span<std::uint8_t, kElementInfoSize>(run.data() + run.size() - kElementInfoSize,
                                                                     kElementInfoSize));
    });
    writeRun();
    held.Finish();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot replace compon.dat", &e);
    Aborted = true;
  }
}

void TRDatabase::ReportSizeChange(const std::string& name, std::int64_t reported, std::int64_t found, bool asError) {
  if (reported == found) return;
  const std::string text = "Changed registry size\r\n   Registry:      " + name + kLine + "Size reported:    " +
                           Num(reported) + kLine + "Size found:  " + Num(found);
  if (asError) ReportMessage(text);
  else ShowInformation("Warning!" + kLine + text);
}

void TRDatabase::CopyRegistries() {
  // The replacements' name indexes reach their files; the real registries write nothing more, since
  // their files are replaced under them and they are made anew from those files.
  IndexSavingEnabled = true;
  for (auto& r : Replacements)
    if (r) {
      // The name index as one whole file: no change log goes with the copy.
      if (r->SubsetLoaded[0] && r->SubsetIndex[0]) {
        r->SubsetIndex[0]->SaveToFile(r->IndexFileName(0));
        r->SubsetIndex[0]->Modified = false;
      }
      r->SaveAllSubsets();
    }
  for (TRegistry* r : {LexiconRegistry.get(), CommentRegistry.get()})
    if (r) r->SaveAllSubsets();
  struct TCopy {
    std::string fresh, original;
    std::int64_t freshCount, originalCount;  // the name indexes' lengths (a file may have a change log)
  };
  std::vector<TCopy> copies;
  for (int slot : kCopyOrder) {
    TRegistry* old = (this->*FieldOf(slot)).get();
    TRegistry* replacement = Replacements[std::size_t(slot)].get();
    if (old && replacement)
      copies.push_back({replacement->BasePath(), old->BasePath(), replacement->SubsetCount(0), old->SubsetCount(0)});
  }
  IndexSavingEnabled = false;
  struct TRestore {
    TRDatabase& db;
    ~TRestore() {
      IndexSavingEnabled = true;
      db.CreateRegistries();
    }
  } restore{*this};
  FreeCollectionRegistries(*this);
  for (const auto& [fresh, original, freshCount, originalCount] : copies) {
    ShowProgress("Copying registry: " + original);
    // A change log of the old name index belongs to the old file.
    RemoveFile(original + ".ptr.~log");
    // The replacements' files are whole (their registries write nothing more): each is renamed into place.
    for (const char* ext : {".rtx", ".mem", ".lst"}) MoveFileOver(fresh + ext, original + ext);
    ReportSizeChange(original, freshCount, originalCount, true);
    MoveFileOver(fresh + ".ptr", original + ".ptr");
    if (fs::exists(ResolveCaseInsensitive(fresh + ".rtf"))) MoveFileOver(fresh + ".rtf", original + ".rtf");
  }
}

// ---- the lexicon ----

namespace {
// The lexicon is built anew as "RLexicon" files beside the old one. Once they are whole, a marker names
// them and they are renamed over the old lexicon's files: a kill before the marker leaves the old lexicon
// (the next opening removes the scratch files), a kill after it leaves renames the next opening finishes.
constexpr const char* kLexiconMarker = "\\registry\\RLexicon.done";
constexpr const char* kLexiconMarkerEnd = "end";
// The marker names a few extensions: a larger one is damaged and is not read.
constexpr std::size_t kLexiconMarkerBound = 1024;

std::string LexiconFile(const std::string& basePath, const char* name, const std::string& ext) {
  return JoinPath(basePath, std::string("\\registry\\") + name + ext);
}

// The extensions the marker names; nullopt when there is no marker or it is damaged (cut short, too
// large or unreadable), then with damaged set.
std::optional<std::set<std::string>> ReadLexiconMarker(const std::string& basePath, bool* damaged = nullptr) {
  if (damaged) *damaged = false;
  const std::string marker = JoinPath(basePath, kLexiconMarker);
  if (!IsExistingFile(marker)) return std::nullopt;
  if (damaged) *damaged = true;
  std::istringstream lines(ReadSmallFile(ResolveCaseInsensitive(marker), kLexiconMarkerBound).value_or(""));
  std::set<std::string> fresh;
  for (std::string line; std::getline(lines, line);) {
    if (line == kLexiconMarkerEnd) {
      if (damaged) *damaged = false;
      return fresh;
    }
    fresh.insert(line);
  }
  return std::nullopt;
}

// The new lexicon's files take the old ones' places; an old file the new lexicon has not goes. Each
// step can be made again, so a finish that was cut short is finished from the marker.
void FinishLexiconReplacement(const std::string& basePath, const std::set<std::string>& fresh) {
  for (const char* ext : kRegistryExtensions) {
    if (!fresh.count(ext)) RemoveFile(LexiconFile(basePath, "lexicon", ext));
    else if (IsExistingFile(LexiconFile(basePath, "RLexicon", ext)))
      MoveFileOver(LexiconFile(basePath, "RLexicon", ext), LexiconFile(basePath, "lexicon", ext));
  }
  RemoveFile(JoinPath(basePath, kLexiconMarker));
}

void RemoveLexiconScratch(const std::string& basePath) {
  RemoveFile(JoinPath(basePath, kLexiconMarker));
  for (const char* ext : kRegistryExtensions) RemoveFile(LexiconFile(basePath, "RLexicon", ext));
}
}  // namespace

void FinishLexiconRebuild(const std::string& basePath) {
  try {
    bool damaged = false;
    if (const auto fresh = ReadLexiconMarker(basePath, &damaged)) {
      FinishLexiconReplacement(basePath, *fresh);
    } else {
      // Told once: the marker goes with the words, and the new lexicon's files with the other leftovers.
      RemoveFile(JoinPath(basePath, kLexiconMarker));
      if (damaged)
        ShowInformation("The marker of a new lexicon was damaged: the old lexicon is kept; run the repair with "
                        "Lexicon to build it anew");
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot put the new lexicon in place: run the repair with Lexicon", &e);
  }
}

void TRDatabase::RebuildLexicon() {
  const bool keptLexicon = CollectionSettings.CompileLexicon;
  const bool keptIndexSaving = IndexSavingEnabled;
  CollectionSettings.CompileLexicon = true;
  auto* text = dynamic_cast<TTextRegistry*>(TextRegistry.get());
  try {
    const std::int32_t old = LexiconRegistry ? LexiconRegistry->SubsetCount(0) : 0;
    RemoveLexiconScratch(BasePath);
    std::int32_t found = 0;
    std::set<std::string> fresh;
    {
      std::unique_ptr<TLexiconRegistry> lexicon;
      {
        const TRepairCopyScope copyMode;
        lexicon = std::make_unique<TLexiconRegistry>();
      }
      const std::int32_t count = text ? text->HighestPosition : 0;
      LogNote("Building new lexicon: " + Num(count) + " texts");
      {
        TRegistryFilesScope textFiles(text), lexiconFiles(lexicon.get());
        for (std::int32_t i = 1; i <= count; ++i) {
          if (i % 50 == 0) ShowProgress("Building new lexicon: " + Num(i) + " of " + Num(count) + " texts");
          if (Progress(3000, i % 50 == 0)) break;
          if (text->IsDeletedMember(i)) continue;
          std::string words;
          std::int32_t p = i;
          text->GetOwnMemberText(p, words);
          if (p == i) lexicon->AddWords(words, i);
        }
      }
      if (Aborted) {
        // Cut short: the old lexicon stays as it was.
        lexicon.reset();
        RemoveLexiconScratch(BasePath);
        CollectionSettings.CompileLexicon = keptLexicon;
        return;
      }
      found = lexicon->SubsetCount(0);
      IndexSavingEnabled = true;
      lexicon->SaveAllSubsets();
      IndexSavingEnabled = false;
      lexicon.reset();
      IndexSavingEnabled = keptIndexSaving;
    }
    for (const char* ext : kRegistryExtensions)
      if (IsExistingFile(LexiconFile(BasePath, "RLexicon", ext))) fresh.insert(ext);
    // The new files reach the device before the marker lets them replace the old ones.
    FlushWrittenFiles(true);
    std::string marker;
    for (const std::string& ext : fresh) marker += ext + "\n";
    WriteFileAtomically(JoinPath(BasePath, kLexiconMarker), marker + kLexiconMarkerEnd + "\n");
    // The old lexicon writes nothing more: its files are replaced under it.
    IndexSavingEnabled = false;
    if (text) text->Lexicon = nullptr;
    LexiconRegistry.reset();
    IndexSavingEnabled = keptIndexSaving;
    FinishLexiconReplacement(BasePath, fresh);
    ReportSizeChange("Lexicon", old, found, false);
  } catch (const std::exception& e) {
    IndexSavingEnabled = keptIndexSaving;
    ShowErrorWithException("Cannot rebuild lexicon registry", &e);
    // Without a whole marker the old lexicon is untouched; with one, the next opening finishes.
    if (!ReadLexiconMarker(BasePath)) RemoveLexiconScratch(BasePath);
  }
  if (!LexiconRegistry) {
    LexiconRegistry = std::make_shared<TLexiconRegistry>();
    if (text) text->Lexicon = LexiconRegistry.get();
  }
  CollectionSettings.CompileLexicon = keptLexicon;
}
