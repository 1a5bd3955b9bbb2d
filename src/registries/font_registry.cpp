// Font members and their records in font.dat.
#include <array>
#include <stdexcept>

#include "collection/fonts.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/text_utf8.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/registry.h"

namespace {
void RequireData(TRegistry& r) {
  if (!r.DataOpen) throw std::runtime_error("font.dat not open");
}

// Record numbers start at 1, so record 1 sits at offset 0 and record 3 at 2 * kFontRecordSize. A
// number of 0 would give a negative offset, which is why GetFontRecord checks for a slot above 0
// first.
TFontRecord ReadFontAt(TRegistry& r, std::int32_t number) {
  std::array<std::uint8_t, kFontRecordSize> b{};
  r.DataFile.ReadAt(static_cast<std::int64_t>(number - 1) * kFontRecordSize, b.data(), b.size());
  return DecodeFontRecord(b);
}

void WriteFontAt(TRegistry& r, std::int32_t number, const TFontRecord& record) {
  std::array<std::uint8_t, kFontRecordSize> b{};
  EncodeFontRecord(record, b);
  r.DataFile.WriteAt(static_cast<std::int64_t>(number - 1) * kFontRecordSize, b.data(), b.size());
}

// The division drops an incomplete record at the end of the file. With two and a half records
// stored the count is 2, and the next append takes number 3 and starts where the partial one did.
std::int32_t RecordCount(TRegistry& r) { return static_cast<std::int32_t>(r.DataFile.Size() / kFontRecordSize); }
}  // namespace

// An invalid position comes back from GetFontRecord as 0, so the caller's variable is reset too
// and the result is false.
bool TRegistry::LoadFont(std::int32_t& position, TFont& font) {
  try {
    TFontRecord record;
    GetFontRecord(position, record);
    if (position <= 0 || record.Name.empty()) return false;
    RecordToFont(font, record);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot retrieve font from the font registry", &e);
    return false;
  }
}

void TRegistry::GetFontRecord(std::int32_t& position, TFontRecord& record) {
  IRegistryCollection& c = RegistryCollection();
  // The default goes in first, so an early return, a member with no stored record, a slot past the
  // end of font.dat or a failed read all leave the caller with a filled record.
  record = c.DefaultFontRecord();
  if (position == 0 || IsInvalidPosition(position)) {
    position = 0;
    return;
  }
  try {
    TFilesScope files(*this);
    if (!FilesOpen) throw std::runtime_error("Registry files not open");
    TRegistryMember m;
    ReadMember(position, m);
    // Without font.dat no member has a record yet.
    if (m.FilespaceSlot > 0 && DataOpen && m.FilespaceSlot <= RecordCount(*this))
      record = ReadFontAt(*this, m.FilespaceSlot);
    else if (m.FilespaceSlot == 0 && c.TextFontSetting() == position)
      c.SetTextFontSetting(0);
  } catch (const std::exception&) {
    ReportError("Cannot get registry font");
  }
}

std::int32_t TRegistry::WriteFontRecordAt(std::int32_t recordNumber, const TFontRecord& record) {
  return WriteFontRecordField(recordNumber, record, 0);
}

// Kinds 1 to 5 replace one field of an existing record; 0 or another value replaces the whole
// record. The result is the number written, or 0 after a failure, which has then already been
// shown to the user.
std::int32_t TRegistry::WriteFontRecordField(std::int32_t recordNumber, const TFontRecord& record, int kind) {
  try {
    TFilesScope files(*this);
    OpenDataFile(files.opened, true);
    RequireData(*this);
    // -1 means append: with 4 records stored the number becomes 5.
    if (recordNumber == -1) recordNumber = RecordCount(*this) + 1;
    TFontRecord r = record;
    // An appended number lies beyond the count, so the merge is skipped and the whole record is
    // written whatever the kind. WriteFont relies on this for members that have no record yet.
    if (recordNumber <= RecordCount(*this) && kind != 0) {
      // Starting from the stored record keeps the fields that this kind does not name.
      r = ReadFontAt(*this, recordNumber);
      switch (kind) {
        case 1: r.Size = record.Size; break;
        case 2: r.Style = record.Style; break;
        case 3: r.Color = record.Color; break;
        case 4: r.Name = record.Name.substr(0, kFontNameLength); break;
        case 5: r.Charset = record.Charset; break;
        default: r = record; break;
      }
    }
    WriteFontAt(*this, recordNumber, r);
    return recordNumber;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error writing font record slot", &e);
    return 0;
  }
}

std::int32_t TRegistry::AddFont(const TFontRecord& record, std::string name, bool ask) {
  try {
    if (name.empty()) name = FontRecordText(record);
    if (!PrepareNewName(name, ask)) return 0;
    TFilesScope files(*this);
    // The record is written before the member, because the member has to store its number. Failure
    // arrives here as 0 rather than as an exception, hence the check that follows.
    const std::int32_t number = WriteFontRecordAt(-1, record);
    if (number <= 0) throw std::runtime_error("No font record");
    return AddObjectMember(name, number);
  } catch (const std::exception&) {
    ShowError("Cannot add font: " + name);
    return 0;
  }
}

std::int32_t TRegistry::AddFontFromTFont(const TFont& font) {
  try {
    TFontRecord record;
    FontToRecord(font, record);
    return AddFont(record, {}, true);
  } catch (const std::exception&) {
    ShowError("Error adding font " + font.Name);
    return 0;
  }
}

// The chooser works on a by-value copy. A cancelled dialog and an empty chooser both give 0, the
// same result as a failed add.
std::int32_t TRegistry::AddFontByDialog(TFont font, const std::function<bool(TFont&)>& chooseFont) {
  if (!chooseFont || !chooseFont(font)) return 0;
  return AddFontFromTFont(font);
}

void TRegistry::WriteFont(std::int32_t position, const TFontRecord& record, int kind) {
  try {
    std::int32_t p = position;
    if (IsInvalidPosition(p)) return;
    TFilesScope files(*this);
    TRegistryMember m;
    ReadMember(p, m);
    if (m.FilespaceSlot > 0) {
      WriteFontRecordField(m.FilespaceSlot, record, kind);
    } else {
      // A member without a record gets a whole one, whatever field was changed.
      const std::int32_t number = WriteFontRecordField(-1, record, kind);
      // The member is linked only once the record has been written; after a failure its slot stays
      // as it was.
      if (number > 0) SetFilespaceSlot(p, number);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error writing font record", &e);
  }
}

bool TRegistry::EditFont(std::int32_t position, int kind, const std::function<bool(TFont&)>& chooseFont) {
  try {
    // The record keeps what the dialog does not show.
    TFontRecord record;
    // GetFontRecord may reset its argument to 0. Working on a copy keeps an invalid position from
    // being taken for 0 below, which would overwrite the collection's default font.
    std::int32_t p = position;
    GetFontRecord(p, record);
    TFont font;
    RecordToFont(font, record);
    if (!chooseFont || !chooseFont(font)) return false;
    FontToRecord(font, record);
    if (position != 0)
      WriteFont(position, record, kind);
    else
      RegistryCollection().SetDefaultFontRecord(record);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot edit font #" + std::to_string(position), &e);
    return false;
  }
}

// In a text member FilespaceSlot holds the position of a font member in the font registry, not a
// record number in font.dat.
void TRegistry::ChangeAssociatedFont(std::int32_t textPosition, std::int32_t fontPosition, bool ask, bool force) {
  try {
    std::int32_t p = textPosition;
    if (IsInvalidPosition(p)) return;
    const std::uint8_t format = GetMemberFormat(p);
    if (format != tfAnsiText && format != tfUTF8Text) return;
    TFilesScope files(*this);
    if (!FilesOpen) return;
    CheckRedirection(p, 0);
    TRegistryMember m;
    ReadMember(p, m);
    const std::int32_t old = m.FilespaceSlot;
    if (old == fontPosition) return;
    // The question comes up only when a font is already set and UserCount is above 1. Otherwise
    // ask lets the change through without a prompt.
    if (ask && old != 0 && m.UserCount > 1) {
      TRegistry* fonts = RegistryCollection().RegistryOfKind(rkFont);
      std::string text, oldFont, newFont;
      std::int32_t q = p;
      GetMemberText(q, text);
      if (fonts) {
        std::int32_t a = old, b = fontPosition;
        fonts->GetMemberText(a, oldFont);
        fonts->GetMemberText(b, newFont);
      }
      // The text is cut after 80 characters, never inside one.
      std::size_t cut = 0;
      // DecodeAt moves cut past one whole character, so cut is a byte offset: 80 two-byte
      // characters give 160.
      for (int i = 0; i < 80 && cut < text.size(); ++i) text_utf8::DecodeAt(text, cut);
      if (AskYesNo("Change associated font?\r\nText=" + text.substr(0, cut) + "\r\n" + "Old font=" + oldFont + "\r\n" +
                   "New font=" + newFont) != mrYes)
        return;
    }
    // A text without a font always takes the new one, but an existing font is replaced only with
    // ask or force. With old 7 and both false, 7 stays.
    if (old == 0 || ask || force) {
      m.FilespaceSlot = fontPosition;
      // Below full access the change stays in the local m and nothing is stored.
      if (CurrentAccessLevel() == alFullAccess) WriteMember(p, m);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot change associated font", &e);
  }
}
