// Adding, reading, renaming and deleting members.
#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_blocks.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/file_calls.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/registry.h"
#include "registries/member_rename.h"
#include "platform/file_streams.h"

std::function<void(TRegistry&, std::int32_t, const std::string&, const std::string&)> OnMemberRenamed;

namespace {
bool FullAccess() { return CurrentAccessLevel() == alFullAccess; }
// A rename asked on a read-only collection is told, before any prompt; after a refused write it would only
// echo that refusal.
bool RenameRefused() {
  if (FullAccess()) return false;
  if (CurrentAccessLevel() == alReadOnly && !WriteGateClosed())
    TellCollectionReadOnly("rename the registry member", RegistryCollection().BasePath() + ".Kno");
  return true;
}

// Selects subset 0 for a scope and the previous subset again at its end.
struct TSubsetZeroScope {
  TRegistry& r;
  int previous;
  explicit TSubsetZeroScope(TRegistry& reg) : r(reg), previous(reg.CurrentSubset) { r.SetCurrentSubset(0); }
  ~TSubsetZeroScope() {
    if (previous <= 5) r.SetCurrentSubset(previous);
  }
};

// Characters that may be appended to make a name unique: printable, and allowed in file names (a task
// list's name is the name of its task files; a separator there would point them at another list's files).
char RandomNameCharacter() {
  static const std::string allowed = [] {
    std::string s;
    for (char c = '!'; c <= '~'; ++c)
      if (std::string("\\/:*?\"<>|").find(c) == std::string::npos) s += c;
    return s;
  }();
  return allowed[static_cast<std::size_t>(Random(static_cast<int>(allowed.size())))];
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// adding

std::int32_t TRegistry::AddItem(std::int32_t index, const std::string& text, std::int32_t element) {
  // A member added past the run's lookups: they no longer know every text.
  SettleNames(true);
  return AddMemberAt(index, text, element, nullptr);
}

std::int32_t TRegistry::AddMemberAt(std::int32_t index, const std::string& text, std::int32_t element,
                                    const std::string* batchKey) {
  // Below full access no text can be written, and the name index of all members is not saved:
  // a member added now would be nameless and out of step with the index.
  if (!FullAccess()) return 0;
  if (CurrentSubset != 0) ShowInternalError("SubsetNo<>0 at AddItem");
  TSubsetZeroScope zero(*this);
  try {
    TFilesScope files(*this);
    files.Require();
    const std::int32_t p = AllocatePosition();
    if (p <= 0) return 0;
    HighestPosition = std::max(HighestPosition, p);
    TRegistryMember r;
    if (Kind == rkText) r.Format = tfUTF8Text;
    if (newMemberSlot_ > 0) r.FilespaceSlot = newMemberSlot_;
    if (newMemberFormat_ >= 0) r.Format = std::uint8_t(newMemberFormat_);
    r.TextOffset = static_cast<std::int32_t>(TextFile.Size()) + 1;
    WriteMemberText(p, r, text);
    WriteMember(p, r);
    // A repair's copy appended to is put in order whole later, and searched only then.
    const bool appendedToCopy = RepairCopy && index > CurrentIndex->Count();
    if (batchKey && nameBatch_) {
      // Into the index with the others of the run, in one merge.
      if (nameBatch_->pending.empty()) nameBatch_->indexStamp = CurrentIndex->Stamp();
      nameBatch_->Add(TNameBatch::HashOf(*batchKey), p);
      nameBatch_->pending.emplace_back(*batchKey, p);
    } else {
      CurrentIndex->Insert(index, p);
    }
    // The searches that follow meet the new name: it is known from the start.
    bool openedHere = false, openedNow = false;
    if (!appendedToCopy && !batchKey) CachedMemberText(p, openedHere, openedNow);
    if (element != 0) {
      std::int32_t q = p;
      AddUser(q, element);
    }
    if (auto* self = Kind == rkText ? dynamic_cast<TTextRegistry*>(this) : nullptr)
      if (auto* lexicon = dynamic_cast<TLexiconRegistry*>(self->Lexicon)) lexicon->AddWords(text, p);
    return p;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot add new registry member", &e);
    return 0;
  }
}

std::int32_t TRegistry::AddIndexUser(std::int32_t index, std::int32_t element) {
  if (CurrentSubset != 0) ShowInternalError("SubsetNo<>0 at AddIndexUser");
  std::int32_t p = GetSubsetPosition(index);
  if (element != 0 && p != 0) AddUser(p, element);
  return p;
}

void TRegistry::RememberStoredText(const std::string& key, std::int32_t position) {
  if (position <= 0) return;
  // Assigned in place: the slot's string keeps its room for the next text.
  TRecentText& slot = recentTexts_[recentTextNext_];
  slot.key.assign(key);
  slot.position = position;
  recentTextNext_ = (recentTextNext_ + 1) % recentTexts_.size();
}

std::int32_t TRegistry::RecentStoredText(const std::string& key) {
  // The newest first: an older entry of the same text may name a member since deleted.
  for (std::size_t k = 1; k <= recentTexts_.size(); ++k) {
    const TRecentText& recent = recentTexts_[(recentTextNext_ + recentTexts_.size() - k) % recentTexts_.size()];
    if (recent.position <= 0 || recent.key != key) continue;
    const std::int32_t p = recent.position;
    // The files may have been rebuilt or taken back since: a member out of range or deleted is no hint,
    // and asking for it must not report the registry damaged.
    if (p > HighestPosition) return 0;
    std::string text;
    if (KnownMemberText(p, text) || FastMemberText(p, text, nullptr)) return text == key ? p : 0;
    // A live, unforwarded member's text is read where its record points: no general read is needed.
    TRegistryMember record;
    bool plain = false;
    {
      const TFilesScope files(*this);
      plain = PlainMemberText(p, text, record);
    }
    if (plain) return text == key ? p : 0;
    if (IsDeletedMember(p)) return 0;
    std::int32_t q = p;
    GetMemberText(q, text);
    return q == p && text == key ? p : 0;
  }
  return 0;
}

std::int32_t TRegistry::AddWideItem(const std::string& text, std::int32_t element) {
  // Most texts come in normal form: they are used as they are, not copied.
  std::string normalized;
  const bool normal = IsNormalText(text);
  if (!normal) normalized = NormalizeText(text);
  const std::string& w = normal ? text : normalized;
  if (w.empty()) return 0;
  if (CurrentSubset != 0) ShowInternalError("SubsetNo<>0 at AddItem");
  // The entry must go into the name index of all members whatever subset is on show.
  TSubsetZeroScope zero(*this);
  try {
    TFilesScope files(*this);
    std::int32_t index = 0;
    std::int32_t position = 0;
    if (NameBatchOn()) {
      // The searched form is the text itself when it is valid UTF-8, as nearly every text is.
      std::string converted;
      const bool valid = IsValidUtf8(w);
      if (!valid) UTF8ToWideString(w, converted);
      const std::string& key = valid ? w : converted;
      position = BatchMemberOf(key);
      if (position > 0) {
        if (element != 0) AddUser(position, element);
      } else {
        position = AddMemberAt(0, w, element, &key);
      }
    } else {
      position = FindMember(w, index) ? AddIndexUser(index, element) : AddItem(index, w, element);
    }
    RememberStoredText(w, position);
    return position;
  } catch (const std::exception&) {
    ReportError("Cannot add item " + w);
    return 0;
  }
}

std::int32_t TRegistry::AddObjectMember(const std::string& name, std::int32_t slot, int format) {
  try {
    // A new member is written once, slot and format in it: an end after that write leaves the member
    // with its file, one before it the file alone.
    struct TNewMemberFields {
      TRegistry& r;
      TNewMemberFields(TRegistry& r, std::int32_t slot, int format) : r(r) {
        r.newMemberSlot_ = slot;
        r.newMemberFormat_ = format;
      }
      ~TNewMemberFields() {
        r.newMemberSlot_ = 0;
        r.newMemberFormat_ = -1;
      }
    };
    std::int32_t p = 0;
    {
      const TNewMemberFields fields(*this, slot, format);
      p = AddText(name);
    }
    if (p == 0) return 0;
    TFilesScope files(*this);
    files.Require();
    TRegistryMember r;
    ReadMember(p, r);
    // A member of that name already there takes the slot now.
    if (r.FilespaceSlot != slot || (format >= 0 && r.Format != format)) {
      r.FilespaceSlot = slot;
      if (format >= 0) r.Format = std::uint8_t(format);
      WriteMember(p, r);
    }
    return p;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot add new item object", &e);
    return 0;
  }
}

std::int32_t TRegistry::AddTextFile(const std::string& file) {
  // A file that states far more than it stores, or is over the text limit, is refused before it is read.
  std::string text, why;
  if (!ReadTextFileWithin(file, text, why)) {
    ShowError("Error reading text file\r\n" + why + "\r\nFile: " + file);
    return 0;
  }
  return AddText(text);
}

std::int32_t TRegistry::ImportTextFile(const std::string& file, std::int32_t offset, std::int32_t length) {
  try {
    TRegistryFile f;
    f.Open(file, false, false);
    const std::string text = ExtractTextFromFile(f, offset, length);
    f.Close();
    return AddText(text);
  } catch (const std::exception&) {
    ShowError("Cannot import from text file: " + file);
    return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// reading

bool TRegistry::IsMemberTextLost(std::int32_t position) {
  if (IsInvalidPosition(position)) return false;
  bool opened = false;
  OpenFiles(opened);
  bool lost = false;
  try {
    if (FilesOpen) {
      TRegistryMember r;
      ReadMember(position, r);
      // Also a length no text record has: no read can give that text either.
      lost = IsTextRecordDamaged(r);
    }
  } catch (const std::exception&) {
    lost = false;  // the reads that follow tell what is wrong
  }
  CloseFiles(opened);
  return lost;
}

void TRegistry::ReadMemberText(std::int32_t& position, bool decode, std::string& text) {
  TRegistryMember r;
  ReadTextAndRecord(position, decode, text, r);
}

bool TRegistry::ReadTextAndRecord(std::int32_t& position, bool decode, std::string& text, TRegistryMember& r) {
  text.clear();
  if ((Kind == rkTranslation || Kind == rkComment) && position > HighestPosition) return false;
  if (IsInvalidPosition(position)) return false;
  bool opened = false;
  OpenFiles(opened);
  try {
    if (!FilesOpen) throw std::runtime_error("Registry files not open");
    // The redirection check reads the record: it is not read twice.
    std::optional<TRegistryMember> found;
    CheckRedirection(position, 0, &found);
    if (found) r = *found;
    else ReadMember(position, r);
    if (r.TextOffset > 0)
      ExtractTextFromFile(TextFile, r.TextOffset, r.TextLength, text);
    else if (Kind == rkTranslation)
      text = "?";
    // The system code page is UTF-8 here: decoding only repairs bytes that are not valid UTF-8.
    // Valid UTF-8, nearly every text, stays as it is: no copy.
    if (decode && !(Kind == rkText && r.Format == tfAnsiText) && !IsValidUtf8(text)) {
      std::string wide;
      UTF8ToWideString(text, wide);
      text = std::move(wide);
    }
  } catch (const std::exception& e) {
    // The next open starts afresh.
    FilesOpen = false;
    MemberFile.DropImage();
    TextFile.DropImage();
    try {
      MemberFile.Close();
      TextFile.Close();
      UserFile.Close();
    } catch (...) {
    }
    ShowErrorWithException("Cannot read item from registry position " + std::to_string(position) + "\r\n" +
                               "Shutting down current registry files",
                           &e);
    return false;
  }
  CloseFiles(opened);
  return true;
}

void TLexiconRegistry::ReadMemberText(std::int32_t& position, bool decode, std::string& text) {
  TRegistry::ReadMemberText(position, decode, text);
}

void TRegistry::GetMemberAnsiText(std::int32_t& position, std::string& text) {
  GetMemberText(position, text);
  ToSingleLine(text);
}

std::string TRegistry::GetMemberCaption(std::int32_t position) {
  std::string text;
  std::int32_t p = position;
  GetMemberAnsiText(p, text);
  return DisplayName() + " #" + std::to_string(position) + ": \"" + text + "\"";
}

// ---------------------------------------------------------------------------------------------
// renaming

std::int32_t TRegistry::RenameMember(std::int32_t position, const std::string& newText, bool makeUnique) {
  if (RenameRefused()) return 0;
  // After a refused write nothing more is renamed: the refusal was told, and this one is its echo.
  if (WriteGateRefuses(BasePath() + ".mem")) return 0;
  if ((Kind == rkTranslation || Kind == rkComment) && position > HighestPosition) FillOutUpTo(position);
  if (IsInvalidPosition(position)) return 0;
  std::string t = NormalizeText(newText);
  std::string old;
  std::int32_t result = 0;
  // A name that changes is no longer what the run's lookups hold.
  SettleNames(true);
  TSubsetZeroScope zero(*this);
  try {
    TFilesScope files(*this);
    files.Require();
    // A forwarded member is renamed where its chain ends, so the survivor is listed once.
    CheckRedirection(position, 0);
    TRegistryMember r;
    ReadMember(position, r);
    const std::int32_t oldIndex = r.TextOffset == 0 ? 0 : GetMemberIndex(position);
    result = oldIndex;
    std::int32_t p = position;
    GetOwnMemberText(p, old);
    if (old == t) return result;
    if (makeUnique) MakeNameUnique(t);
    ReadMember(position, r);
    // The new text goes after the others and the record points at it before the old text is blanked: a
    // run killed at any write leaves the member its old text or its new one.
    const std::int32_t oldOffset = r.TextOffset, oldLength = r.TextLength;
    const std::int64_t textsBefore = TextFile.Size();
    r.TextOffset = static_cast<std::int32_t>(textsBefore) + 1;
    WriteMemberText(position, r, t);
    WriteMember(position, r);
    // An old text that lay beyond the end of a cut text file would overlap the new one: only a text
    // wholly before it is blanked.
    if (oldOffset > 0 && std::int64_t(oldOffset) - 1 + std::int64_t(oldLength) <= textsBefore)
      BlankText(oldOffset, oldLength);
    if (oldIndex != 0) CurrentIndex->Delete(oldIndex);
    std::int32_t index = 0;
    FindMember(t, index);
    CurrentIndex->Insert(index, position);
    result = index;
  } catch (const std::exception&) {
    ShowError("Cannot rename registry member\r\nFrom: \"" + old + "\"\r\nTo: \"" + t + "\"");
    return 0;
  }
  return result;
}

std::string TRegistry::AskNameConflict(const std::string& oldName, const std::string& conflict) {
  std::string a, b;
  ShortenString(oldName, 500, a);
  ShortenString(conflict, 500, b);
  std::string chosen;
  ChooseOption("Chosen name already exists!\r\n\r\nOld name:\r\n" + a + "\r\n" + "\r\n" + "Conflict name:" + "\r\n" + b,
               {"N", "M", "C", "Q"}, chosen,
               {"Let me choose another &name", "&Merge two members into one", "&Choose a unique name automatically",
                "&Quit rename operation"});
  return chosen.empty() ? "Q" : chosen;
}

std::string TRegistry::AskMergeObject(const std::string& newName, const std::string& previous) {
  std::string chosen;
  ChooseOption("Which object should be used after merger?\r\nNew member name: " + previous, {"N", "O", "C"}, chosen,
               {"Use &new \"" + LiteralAmpersands(newName) + "\" object", "Use &previous \"" + LiteralAmpersands(previous) + "\" object", "&Cancel merger"});
  return chosen.empty() ? "C" : chosen;
}

bool TRegistry::AskRenameMember(std::int32_t position, bool simplePrompt) {
  bool result = false;
  if (RenameRefused()) return false;
  try {
    std::int32_t p = position;
    std::string old;
    GetMemberText(p, old);
    std::string answer = old;
    for (;;) {
      bool accepted;
      if (simplePrompt)
        accepted = MessageSink().InputQuery(DisplayName() + " registry", "New name:", answer);
      else
        accepted = InputText("Name " + DisplayName() + " registry member", "New member name:", answer);
      if (!accepted) return false;
      answer = NormalizeText(answer);
      if (answer == old) return false;
      std::string choice = "C";
      std::int32_t q = 0;
      if (Kind != rkTranslation) {
        NamingInProgress = true;
        const bool exists = FindMemberPosition(answer, q) && q != p;
        NamingInProgress = false;
        if (exists) {
          choice = AskNameConflict(old, answer);
          if (choice == "Q") return false;
        }
      }
      if (choice == "N") continue;
      if (choice == "M") {
        const std::string merge = AskMergeObject(old, answer);
        if (merge == "O") {
          result = Redirect(p, q) != 0;
          break;
        }
        if (merge == "N") {
          result = Redirect(q, p) != 0;
          RenameMember(p, answer, false);
          break;
        }
      }
      MakeNameUnique(answer);
      result = RenameMember(p, answer, false) != 0;
      break;
    }
    if (result) {
      std::int32_t q = position;
      std::string now;
      GetMemberText(q, now);
      if (OnMemberRenamed && now != old) OnMemberRenamed(*this, position, old, now);
      RegistryCollection().ReloadComponents();
    }
  } catch (const std::exception&) {
    NamingInProgress = false;
    ShowError("Cannot rename registry member");
    return false;
  }
  return result;
}

bool TRegistry::PrepareNewName(std::string& name, bool ask) {
  name = NormalizeText(name);
  if (ask && !SilentRegistryChanges) {
    if (!MessageSink().InputQuery("New registry member name", "Unique name:", name)) return false;
    name = NormalizeText(name);
  }
  MakeNameUnique(name);
  return true;
}

void TRegistry::MakeNameUnique(std::string& name) {
  NamingInProgress = true;
  name = NormalizeText(name);
  std::int32_t index = 0;
  // Texts are UTF-8 throughout, so the pass over the UTF-8 form of the name is this same pass.
  while (FindMember(name, index)) name += RandomNameCharacter();
  NamingInProgress = false;
}

std::int32_t TRegistry::UpdateUserText(std::int32_t oldPosition, const std::string& text, std::int32_t element) {
  const std::string w = NormalizeText(text);
  if (oldPosition == 0 && w.empty()) return 0;
  TSubsetZeroScope zero(*this);
  TFilesScope files(*this);
  std::int32_t o = oldPosition;
  if (o > 0 && w.empty()) {
    RemoveUser(o, element);
    return 0;
  }
  if (o > 0) {
    std::int32_t p = o;
    std::string current;
    GetMemberText(p, current);
    if (current == w) return o;
    RemoveUser(o, element);
  }
  return AddWideItem(w, element);
}

// ---------------------------------------------------------------------------------------------
// deleting

void TRegistry::DeleteMember(std::int32_t position, bool ask) {
  if (!FullAccess() || IsInvalidPosition(position)) return;
  // After a refused write nothing more is deleted: the refusal was told, and this one is its echo.
  if (WriteGateRefuses(BasePath() + ".mem")) return;
  TSubsetZeroScope zero(*this);
  RemoveMember(position, ask);
}

bool TRegistry::ConfirmUsedMemberDeletion(std::int32_t position, const TRegistryMember& record) {
  if (Kind == rkLexicon || record.UserCount <= 0) return true;
  std::string line;
  std::int32_t q = position;
  GetMemberAnsiText(q, line);
  return AskYesNo("Deleted member has " + std::to_string(record.UserCount) + " user(s)" + "\r\n" + "Member=" + line +
                  "\r\n" + "Delete anyway?") == mrYes;
}

bool TRegistry::ConfirmMemberDeletion(std::int32_t position) {
  // No question for a deletion the closed write gate would refuse anyway.
  if (WriteGateRefuses(BasePath() + ".mem")) return false;
  try {
    TFilesScope files(*this);
    files.Require();
    std::int32_t p = position;
    CheckRedirection(p, 0);
    TRegistryMember r;
    ReadMember(p, r);
    return r.TextOffset != 0 && ConfirmUsedMemberDeletion(p, r);
  } catch (const std::exception&) {
    ReportError("Cannot delete registry member #" + std::to_string(position));
    return false;
  }
}

void TRegistry::RemoveMember(std::int32_t position, bool ask) {
  const std::int32_t requested = position;
  SettleNames(true);
  try {
    TFilesScope files(*this);
    files.Require();
    std::int32_t p = position;
    CheckRedirection(p, 0);
    TRegistryMember r;
    ReadMember(p, r);
    if (r.TextOffset == 0) return;  // already deleted
    if (ask && !ConfirmUsedMemberDeletion(p, r)) return;
    if (!MayDeleteSlotFile(p, r)) return;
    std::string deletedText;
    if (Kind == rkText && RegistryCollection().CompileLexicon())
      deletedText = ExtractTextFromFile(TextFile, r.TextOffset, r.TextLength);
    const std::int32_t index = CurrentIndex ? CurrentIndex->IndexOf(p) : 0;
    if (index == 0) ShowError("Cannot find deleted member in the registry index: " + GetMemberCaption(p));
    if (p != requested)
      ShowError("Deleted member position mismatch:\r\n   Original position: " + std::to_string(requested) + "\r\n   " +
                "Deleted position: " + std::to_string(p));
    // The record says deleted before anything else changes: a run killed at any write leaves the member
    // whole or deleted. What follows (old text, name, slot file) is what a deleted member no longer uses,
    // and a repair finishes it.
    const std::int32_t offset = r.TextOffset, length = r.TextLength, users = r.UserCount;
    std::int32_t slot = r.FilespaceSlot;
    // A slot without users goes to the empty slots below: the record must not keep it.
    if (users <= 0) r.FilespaceSlot = 0;
    r.TextOffset = 0;
    r.Format = 0;
    r.SlotData = 0;
    WriteMember(p, r);
    BlankText(offset, length);
    if (index != 0) CurrentIndex->Delete(index);
    DeleteObjectFile(slot, users);
    if (Kind == rkText) {
      DeleteTranslation(p);
      if (!deletedText.empty()) DeleteLexiconEntries(deletedText, p);
    }
  } catch (const std::exception&) {
    ReportError("Cannot delete registry member #" + std::to_string(requested));
  }
}

void TRegistry::DeleteTranslation(std::int32_t position) {
  TRegistry* translation = RegistryCollection().RegistryOfKind(rkTranslation);
  if (!translation || translation == this || position > translation->HighestPosition) return;
  if (!translation->IsDeletedMember(position)) translation->DeleteMember(position, false);
}

// ---------------------------------------------------------------------------------------------
// replacing

std::int32_t TRegistry::ReplaceInMember(std::int32_t position, std::string text, unsigned options,
                                        const std::string& replacement, const std::string& search) {
  try {
    const int count = ReplaceAllEx(text, search, replacement, options);
    if (count > 0) {
      RenameMember(position, text, true);
      RegistryCollection().ReloadComponents();
    }
    return count;
  } catch (const std::exception&) {
    ShowError("Error replacing member text");
    return 0;
  }
}
