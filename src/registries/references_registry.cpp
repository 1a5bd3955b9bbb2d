// The reference registry: reference.dat records, adding, sharing and changing references.
#include <algorithm>
#include <stdexcept>

#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/references.h"
#include "registries/registry.h"

namespace {
// Can give null, which the callers here allow for: without a text registry each field reads as
// empty and is stored as position 0.
TRegistry* TextRegistryOfCollection() { return RegistryCollection().RegistryOfKind(rkText); }

// Turns a field value into the position of a text member, adding the text where needed. An empty
// value gives 0, the mark for an empty field, so no member is made for it.
std::int32_t FieldPosition(TRegistry* texts, const std::string& value) {
  if (value.empty() || !texts) return 0;
  return texts->AddText(value);
}

std::string OwnText(TRegistry* texts, std::int32_t position) {
  if (!texts || position == 0) return {};
  std::string t;
  // The read takes its position by reference and may change it, so it works on a copy.
  std::int32_t p = position;
  texts->GetOwnMemberText(p, t);
  return t;
}

// The seven text fields of a record (the article is an element).
std::array<std::int32_t, 7> TextFields(const TReferenceRecord& r) {
  return {r.Title, r.Date, r.Link, r.Source, r.Author, r.EMail, r.Comment};
}
}  // namespace

// Two outcomes look alike in the record but differ in position. A position outside 1 to
// HighestPosition is set to 0: there is no such member. A member without a stored record keeps its
// position and gets a cleared record, as it does after a failed read.
void TReferenceRegistry::ReadReferenceRecord(std::int32_t& position, TReferenceRecord& record) {
  record = TReferenceRecord{};
  if (position <= 0 || position > HighestPosition) {
    position = 0;
    return;
  }
  try {
    TFilesScope files(*this);
    // No file (a read-only collection that never had one): no reference is recorded.
    if (!DataOpen) return;
    // Record numbers are member positions and start at 1: member 3 lies at bytes 64 to 95, so a
    // file of 64 bytes holds nothing for it and the record stays cleared.
    const std::int64_t at = static_cast<std::int64_t>(position - 1) * kReferenceRecordSize;
    if (at + static_cast<std::int64_t>(kReferenceRecordSize) > DataFile.Size()) return;
    std::array<std::uint8_t, kReferenceRecordSize> b{};
    DataFile.ReadAt(at, b.data(), b.size());
    record = DecodeReferenceRecord(b);
  } catch (const std::exception&) {
    ReportError("Cannot get reference");
  }
}

void TReferenceRegistry::WriteReferenceRecord(std::int32_t position, const TReferenceRecord& record) {
  // Below full access the write is skipped without a message, so callers cannot tell from here
  // that nothing was stored.
  if (position <= 0 || CurrentAccessLevel() != alFullAccess) return;
  try {
    TFilesScope files(*this);
    if (!DataOpen) throw std::runtime_error("reference.dat not open");
    // Records in between belong to other members: they start cleared, never as copies of this one.
    const std::array<std::uint8_t, kReferenceRecordSize> zero{};
    // For position 5 and a file of 64 bytes (2 records), two cleared records are appended for
    // members 3 and 4, and the record itself then goes to byte 128.
    while (DataFile.Size() / static_cast<std::int64_t>(kReferenceRecordSize) < position - 1)
      DataFile.Append(zero.data(), zero.size());
    std::array<std::uint8_t, kReferenceRecordSize> b{};
    EncodeReferenceRecord(record, b);
    DataFile.WriteAt(static_cast<std::int64_t>(position - 1) * kReferenceRecordSize, b.data(), b.size());
  } catch (const std::exception&) {
    ReportError("Cannot write reference");
  }
}

// Fills ref from the record and the text members it points at. An invalid position comes back as 0
// with ref cleared. The text registry is held open for the whole call, so that the field reads
// share one opening.
void TReferenceRegistry::GetReference(std::int32_t& position, TReference& ref) {
  ClearReference(ref);
  TRegistry* texts = TextRegistryOfCollection();
  std::unique_ptr<TFilesScope> textScope;
  if (texts) textScope = std::make_unique<TFilesScope>(*texts);
  TFilesScope files(*this);
  TReferenceRecord r;
  ReadReferenceRecord(position, r);
  if (position == 0) return;
  // The stored article may have been deleted since; it is then given as 0.
  ref.Article = RegistryCollection().ElementExists(r.Article) ? r.Article : 0;
  ref.Title = OwnText(texts, r.Title);
  ref.Date = OwnText(texts, r.Date);
  ref.Link = OwnText(texts, r.Link);
  ref.Source = OwnText(texts, r.Source);
  ref.Author = OwnText(texts, r.Author);
  ref.AuthorEMail = OwnText(texts, r.EMail);
  // The record has room for one address, so it is returned as both the author's and the sender's.
  ref.SenderEMail = ref.AuthorEMail;
  ref.Comment = OwnText(texts, r.Comment);
}

// Not a pure conversion: storing the fields can add members to the text registry.
// FindIdenticalReference later compares positions instead of strings, which relies on equal texts
// getting the same member.
void TReferenceRegistry::MakeReferenceRecord(std::int32_t, const TReference& ref, TReferenceRecord& record) {
  TRegistry* texts = TextRegistryOfCollection();
  record = TReferenceRecord{};
  // The linked element stands in when no article is given.
  record.Article = ref.Article != 0 ? ref.Article : ref.LinkedElement;
  record.Title = FieldPosition(texts, ref.Title);
  record.Date = FieldPosition(texts, ref.Date);
  record.Link = FieldPosition(texts, ref.Link);
  record.Source = FieldPosition(texts, ref.Source);
  record.Author = FieldPosition(texts, ref.Author);
  record.EMail = FieldPosition(texts, ref.AuthorEMail);
  // The author's address has precedence; the sender's is stored only when the first gave no
  // member.
  if (record.EMail == 0) record.EMail = FieldPosition(texts, ref.SenderEMail);
  record.Comment = FieldPosition(texts, ref.Comment);
}

// Looks up one member by name and accepts it when the titles are equal and no other field
// conflicts; a field empty on either side is no conflict. Gaps in the stored record are then
// filled from the new one. With date 12 and no source stored, a record with date 12 and source 30
// matches and adds source 30, while one with date 15 is refused. Position is set only on a match.
bool TReferenceRegistry::FindIdenticalReference(const std::string& name, const TReferenceRecord& record,
                                                std::int32_t& position) {
  try {
    std::int32_t p = 0;
    if (!FindMemberPosition(name, p) || p == 0) return false;
    TReferenceRecord stored;
    std::int32_t q = p;
    ReadReferenceRecord(q, stored);
    if (stored.Title != record.Title) return false;
    std::int32_t* mine[] = {&stored.Date, &stored.Link, &stored.Source, &stored.Author, &stored.EMail, &stored.Comment,
                            &stored.Article};
    const std::int32_t theirs[] = {record.Date,  record.Link,    record.Source, record.Author,
                                   record.EMail, record.Comment, record.Article};
    bool took = false;
    for (std::size_t i = 0; i < 7; ++i) {
      if (*mine[i] != 0 && theirs[i] != 0 && *mine[i] != theirs[i]) return false;
    }
    for (std::size_t i = 0; i < 7; ++i)
      if (*mine[i] == 0 && theirs[i] != 0) {
        *mine[i] = theirs[i];
        took = true;
      }
    // A match that filled no gap leaves the file untouched.
    if (took) WriteReferenceRecord(p, stored);
    position = p;
    return true;
  } catch (const std::exception&) {
    ShowError("Error comparing references");
    return false;
  }
}

// Gives the element a reference, sharing a compatible stored one before adding a new member.
// Returns its position, or 0 when ref holds no data or storing failed. An element that does not
// exist still gets the reference stored, only not assigned.
std::int32_t TReferenceRegistry::AddReference(std::int32_t element, const TReference& ref) {
  if (!HasReferenceData(ref)) return 0;
  std::string name = ReferenceName(ref);
  try {
    TFilesScope files(*this);
    TReferenceRecord record;
    MakeReferenceRecord(element, ref, record);
    std::int32_t position = 0;
    if (!FindIdenticalReference(name, record, position)) {
      PrepareNewName(name, false);
      position = AddText(name);
      if (position == 0) throw std::runtime_error("no member");
      // The record must be stored before the member gains a user, because AddUser finds the text
      // members to register through this record.
      WriteReferenceRecord(position, record);
    }
    if (RegistryCollection().ElementExists(element)) RegistryCollection().SetElementReference(element, position);
    return position;
  } catch (const std::exception&) {
    ShowError("Cannot add reference: " + name);
    return 0;
  }
}

// Changes the reference the element already has, else the one of its linked element, else that of
// its article, and adds a new one when none of them has any. False means no data or an exception;
// a reference that could not be added still gives true.
bool TReferenceRegistry::UpdateReferences(std::int32_t element, const TReference& ref) {
  if (!HasReferenceData(ref)) return false;
  try {
    IRegistryCollection& c = RegistryCollection();
    std::int32_t position = c.GetElementReference(element);
    if (position == 0 && ref.LinkedElement) position = c.GetElementReference(ref.LinkedElement);
    if (position == 0 && ref.Article) position = c.GetElementReference(ref.Article);
    if (position != 0) {
      // An element that found the reference through another takes it over here, since neither an
      // unchanged reference, a change for all nor a cancelled one assigns it later.
      if (c.GetElementReference(element) == 0) c.SetElementReference(element, position);
      ChangeReference(position, element, ref);
    } else {
      position = AddReference(element, ref);
    }
    if (position == 0) return true;
    // The linked element and the article receive the reference only while they have none; one they
    // already hold is not replaced.
    if (ref.LinkedElement && ref.LinkedElement != element && c.GetElementReference(ref.LinkedElement) == 0)
      c.SetElementReference(ref.LinkedElement, position);
    if (ref.Article && ref.Article != element && ref.Article != ref.LinkedElement &&
        c.GetElementReference(ref.Article) == 0)
      c.SetElementReference(ref.Article, position);
    return true;
  } catch (const std::exception&) {
    ShowError("Error updating references");
    return false;
  }
}

bool TReferenceRegistry::UpdateReferencesFromText(std::int32_t element, const std::string& text) {
  TReference ref;
  ParseMailHeaders(element, ref, text, 0);
  return UpdateReferences(element, ref);
}

// Unlike UpdateReferencesFromText this goes straight to AddReference: the element's present
// reference is not consulted and no question about a shared one can come up.
std::int32_t TReferenceRegistry::SetTransferredReferences(std::int32_t element, const std::string& text) {
  try {
    TReference ref;
    ParseMailHeaders(element, ref, text, 0);
    return AddReference(element, ref);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting transferred references", &e);
    return 0;
  }
}

namespace {

bool IsShownBlank(char32_t c) {
  return c == ' ' || (c >= 9 && c <= 13) || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The value with its blanks as a page shows them: every blank (a tab, a line break, a no-break or another
// space of Unicode) and every run of them one space, none at the ends.
std::u32string ShownBlanks(std::string_view text) {
  std::u32string out;
  bool blank = false;
  // The loop has no step of its own: DecodeAt moves i past the character it reads.
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = text_utf8::DecodeAt(text, i);
    if (IsShownBlank(c)) {
      // A blank is only noted here and written before the next visible character, so those at the
      // end never appear; with out still empty it is not even noted. A space, "a", a tab, a space,
      // "b" and a space give "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out += U' ';
    blank = false;
    out += c;
  }
  return out;
}

}  // namespace

// Compares the stored reference with the new one and passes a real difference on to be resolved.
// Position may come back changed, as the element can end up with another reference, or 0 when
// there is none.
void TReferenceRegistry::ChangeReference(std::int32_t& position, std::int32_t element, const TReference& n) {
  TReference o;
  GetReference(position, o);
  if (position == 0) return;
  // A reference read back from a page comes with the page's blanks: a no-break space shows as a space,
  // and runs of blanks and blanks at the ends are gone. A value that reads the same is no change.
  const auto differs = [](const std::string& a, const std::string& b) { return a != b && ShownBlanks(a) != ShownBlanks(b); };
  // The article is not compared, so a different article alone changes nothing.
  if (differs(o.Title, n.Title) || differs(o.Date, n.Date) || differs(o.Link, n.Link) ||
      differs(o.Source, n.Source) || differs(o.Author, n.Author) || differs(o.AuthorEMail, n.AuthorEMail) ||
      differs(o.SenderEMail, n.SenderEMail) || differs(o.Comment, n.Comment))
    ResolveReferenceChange(position, element, n, o);
}

void TReferenceRegistry::ResolveReferenceChange(std::int32_t& position, std::int32_t element, const TReference& n,
                                                const TReference& o) {
  // With at most one user nobody else is affected, so the change is made without a question.
  const int choice = GetUserCount(position) < 2 ? rcAll : AskReferenceChange();
  std::string current;
  std::int32_t p = position;
  GetMemberText(p, current);
  const std::string newName = ReferenceName(n);
  // Tests whether the names begin with the placeholder. A placeholder name gives way to the first
  // real one, before the choice is looked at and so whatever it is.
  if (current.rfind("New Reference", 0) == 0 && newName.rfind("New Reference", 0) != 0)
    RenameMember(position, newName, true);
  switch (choice) {
    case rcAll: ReplaceReferenceForAll(position, element, n); break;
    // The other users keep the old reference; position now names the one found or added for this
    // element.
    case rcThisElement: position = AddReference(element, n); break;
    case rcCombine: position = AddReference(element, CombineReferences(o, n)); break;
    default: break;
  }
}

// Rewrites the record in place, so all users see the new fields through the position they already
// hold. The text members' user lists have to follow, hence the old record is read before it is
// overwritten.
void TReferenceRegistry::ReplaceReferenceForAll(std::int32_t position, std::int32_t element, const TReference& n) {
  TReferenceRecord fresh;
  MakeReferenceRecord(element, n, fresh);
  // The shared record names no article afterwards, whatever n carried.
  fresh.Article = 0;
  TReferenceRecord old;
  std::int32_t p = position;
  ReadReferenceRecord(p, old);
  if (p == 0) return;
  TQueue users;
  const std::int32_t total = GetUsers(position, users, false);
  if (TRegistry* texts = TextRegistryOfCollection()) {
    TFilesScope textScope(*texts);
    // New fields gain the users before old ones lose them, so a field kept by both survives.
    for (std::int32_t f : TextFields(fresh))
      if (f) texts->AddUsers(f, users, total);
    for (std::int32_t f : TextFields(old))
      if (f) texts->RemoveUsers(f, users, total);
  }
  WriteReferenceRecord(position, fresh);
}

std::string TReferenceRegistry::GetReferenceText(std::int32_t position) {
  if (position == 0) return {};
  TReference ref;
  GetReference(position, ref);
  std::string text = ReferenceToText(ref, 0);
  const std::size_t a = text.find_first_not_of("\r\n ");
  if (a == std::string::npos) return {};
  // For two line-break characters followed by "AB" and another break, the first kept index is 2
  // and the last 3, giving a length of 2.
  return text.substr(a, text.find_last_not_of("\r\n ") - a + 1);
}

std::string TReferenceRegistry::GetReferenceBlock(std::int32_t position) {
  std::string text = GetReferenceText(position);
  // No reference gives no block at all, not an empty frame.
  if (position == 0) return text;
  // A carriage return with a line feed becomes one HTML break; a line feed alone disappears.
  ReplaceAll(text, "\n", "");
  ReplaceAll(text, "\r", "<br>");
  return "<br><br><hr Korvantis><KorvantisReference><FONT size=\"1\" color=\"white\">#Korvantis Reference:</FONT>"
         "<br><FONT class=reference>" +
         text + "</FONT></KorvantisReference>";
}

std::array<std::int32_t, 7> TReferenceRegistry::FieldMembers(std::int32_t position) {
  TReferenceRecord r;
  std::int32_t p = position;
  ReadReferenceRecord(p, r);
  return TextFields(r);
}

// Keeps the text members' user lists in step with the reference's own. A member holding two
// fields, say title and source both at 40, gets one call for each, on adding and on removing
// alike.
void TReferenceRegistry::ChangeFieldUsers(std::int32_t position, std::int32_t user, bool add) {
  const std::array<std::int32_t, 7> fields = FieldMembers(position);
  TRegistry* texts = TextRegistryOfCollection();
  if (!texts || std::all_of(fields.begin(), fields.end(), [](std::int32_t f) { return f == 0; })) return;
  TFilesScope textScope(*texts);
  for (std::int32_t f : fields)
    if (f) {
      if (add)
        texts->AddUser(f, user);
      else
        texts->RemoveUser(f, user);
    }
}

void TReferenceRegistry::AddUser(std::int32_t& position, std::int32_t user) {
  if (position == 0) return;
  // The fields go first: the base operation takes position by reference and may leave it naming
  // another member.
  ChangeFieldUsers(position, user, true);
  TRegistry::AddUser(position, user);
}

void TReferenceRegistry::RemoveUser(std::int32_t& position, std::int32_t user) {
  if (position == 0) return;
  ChangeFieldUsers(position, user, false);
  TRegistry::RemoveUser(position, user);
}

// Detaches the users, clears the records they pointed at, then deletes the member.
void TReferenceRegistry::DeleteMember(std::int32_t position, bool ask) {
  if (position == 0 || CurrentAccessLevel() != alFullAccess) return;
  TQueue users;
  GetUsers(position, users, false);
  std::vector<std::int32_t> noted;
  IRegistryCollection& c = RegistryCollection();
  for (std::int32_t i = 1; i <= users.Count(); ++i) {
    const std::int32_t e = users.Get(i);
    // Read before the reset below, which would lose it; it can differ from position.
    const std::int32_t own = c.GetElementReference(e);
    if (own) noted.push_back(own);
    c.SetElementReference(e, 0);
  }
  // Cleared only after all users are detached, because RemoveUser needs the record to find the
  // text members that lose the user.
  for (std::int32_t n : noted) WriteReferenceRecord(n, TReferenceRecord{});
  // Detaching the users may already have deleted the member, so it is not deleted twice.
  if (!IsDeletedMember(position)) TRegistry::DeleteMember(position, ask);
}
