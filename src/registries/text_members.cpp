// Text members: the RTF store of text registries, conversion back to text, titles.
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/rtf_reader.h"
#include "foundation/system_info.h"
#include "foundation/text_blocks.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"
#include "platform/codepage.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/html_replace.h"
#include "registries/member_controls.h"
#include "registries/registry.h"
#include "registries/rtf_texts.h"

namespace fs = std::filesystem;

namespace {

std::string TempRtfName() { return JoinPath(RegistryCollection().TempFolder(), "temp.rtf"); }

// An HTML member's page gets the replacement in its visible text; its markup stays. A failure is reported
// with the file's path by the replacement itself.
void ReplaceInHTMLFile(TRegistry& r, std::int32_t position, const std::string& search, const std::string& replacement,
                       unsigned options) {
  try {
    std::string file;
    int status = 0;
    std::int32_t p = position;
    r.GetMemberFile(p, 2, file, false, status);
    if (status == sfFound && !file.empty()) ReplaceTextInHTMLFile(file, search, replacement, int(options));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error at HTML replacement\r\n" + r.GetMemberCaption(position), &e);
  }
}

// The replacement in an RTF member's document, which goes back to the store through the scratch file.
void ReplaceInRTF(TRegistry& r, std::int32_t position, const std::string& search, const std::string& replacement,
                  unsigned options) {
  try {
    TRtfText editor(r.ReadRTFDocument(position));
    if (ReplaceAllInRichEdit(editor, search, replacement, options)) {
      const std::string temp = TempRtfName();
      WriteFileData(temp, editor.SaveRTF());
      r.IntegrateRTFFile(position, temp, false);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error on RTF replacement\r\n" + r.GetMemberCaption(position), &e);
  }
}

}  // namespace

void TTextRegistry::CreateFiles() {
  TRegistry::CreateFiles();
  CreateRTFStore();
}

void TTextRegistry::CreateRTFStore() {
  if (CurrentAccessLevel() == alReadOnly) return;
  try {
    WriteFileData(RTFStoreName(), {}, true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create text.rtf file", &e);
  }
}

std::int32_t TTextRegistry::ReplaceInMember(std::int32_t position, std::string text, unsigned options,
                                            const std::string& replacement, const std::string& search) {
  std::int32_t count = 0;
  try {
    count = TRegistry::ReplaceInMember(position, text, options, replacement, search);
    if (count > 0 && GetMemberFormat(position) == tfRTF) ReplaceInRTF(*this, position, search, replacement, options);
    if (count > 0 && GetMemberFormat(position) == tfHTML) ReplaceInHTMLFile(*this, position, search, replacement, options);
  } catch (const std::exception&) {
    ShowError("Error on text registry replace");
  }
  return count;
}

void TRegistry::ExtractRTFFile(const std::string& store, std::int32_t offset, const std::string& destination,
                               std::int32_t length) {
  const std::string source = store.empty() ? RTFStoreName() : store;
  try {
    std::string bytes;
    if (offset > 0 && length > 0) {
      TRegistryFile f;
      f.Open(ResolveCaseInsensitive(source), false, false);
      bytes.resize(static_cast<std::size_t>(length));
      bytes.resize(f.ReadSomeAt(offset - 1, bytes.data(), bytes.size()));
      f.Close();
    }
    const std::string target = destination.empty() ? TempRtfName() : destination;
    WriteFileData(target, bytes);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error extracting RTF file\r\n" + source, &e);
  }
}

std::string TRegistry::ReadRTFDocument(std::int32_t position, const std::function<void()>& found) {
  if (position == 0 || CurrentAccessLevel() == alReadOnly) return {};
  try {
    std::int32_t p = position;
    if (IsInvalidPosition(p)) return {};
    TRegistryMember r;
    {
      TFilesScope files(*this);
      files.Require();
      CheckRedirection(p, 0);
      ReadMember(p, r);
    }
    if (r.Format != tfRTF || r.FilespaceSlot <= 0 || r.SlotData <= 0) return {};
    if (found) found();
    TRegistryFile f;
    f.Open(ResolveCaseInsensitive(RTFStoreName()), false, false);
    std::string bytes(static_cast<std::size_t>(r.SlotData), '\0');
    bytes.resize(f.ReadSomeAt(r.FilespaceSlot - 1, bytes.data(), bytes.size()));
    return bytes;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error loading RTF file", &e);
    return {};
  }
}

namespace {

// The document becomes the member's RTF, asked first (ask) when the member is HTML. read gives the
// document; false stops. A short document is warned of only when it came from outside (warnShort):
// the program's own writer makes compact ones, a few words well under the limit.
void StoreRTFDocument(TRegistry& texts, std::int32_t position, bool ask, const std::function<bool(std::string&)>& read,
                      bool warnShort) {
  std::int32_t p = position;
  if (texts.IsInvalidPosition(p)) return;
  if (ask) {
    if (texts.GetMemberFormat(p) == tfHTML) {
      RegistryCollection().ReloadComponents();
      std::string text;
      std::int32_t q = p;
      texts.GetMemberText(q, text);
      if (AskYesNo("Do you want to change formatting from HTML to RTF?\r\nText=" + text) != mrYes) return;
      texts.ConvertMemberToText(p);
    }
    if (texts.GetMemberFormat(p) == tfRTF && texts.GetUserCount(p) > 1) RegistryCollection().ReloadComponents();
  }
  std::string bytes;
  if (!read(bytes)) return;
  TFilesScope files(texts);
  files.Require();
  texts.CheckRedirection(p, 0);
  TRegistryMember r;
  texts.ReadMember(p, r);
  const std::string store = ResolveCaseInsensitive(texts.RTFStoreName());
  TRegistryFile f;
  f.Open(store, true, true);
  const auto size = static_cast<std::int32_t>(bytes.size());
  std::int32_t offset = r.FilespaceSlot;
  if (r.Format != tfRTF || offset <= 0 || r.SlotData < size) {
    offset = static_cast<std::int32_t>(f.Size()) + 1;
  } else if (r.SlotData > size) {
    // A shorter document in the place of a longer one blanks the rest of it: no tail of the old text
    // stays in the store, and the old length, should the record not be written, still reads a whole
    // document (blanks after its last brace).
    bytes.append(static_cast<std::size_t>(r.SlotData - size), ' ');
  }
  f.WriteAt(offset - 1, bytes.data(), bytes.size());
  f.Close();
  r.FilespaceSlot = offset;
  r.SlotData = size;
  r.Format = tfRTF;
  texts.WriteMember(p, r);
  if (size < 100 && warnShort)
    ShowInformation("Warning! RTF file is only " + std::to_string(size) + " bytes long!" + "\r\n" +
                    texts.GetMemberCaption(p));
}

}  // namespace

void TRegistry::IntegrateRTFFile(std::int32_t position, const std::string& fileName, bool ask) {
  if (position == 0) {
    ShowError("Posit=0 at IntegrateRTFFile");
    return;
  }
  // Documents are member texts: they are written only with full access.
  if (CurrentAccessLevel() != alFullAccess) return;
  try {
    const auto read = [&](std::string& bytes) {
      if (const std::string refused = TextFileTooLarge(fileName); !refused.empty()) {
        ShowError("Cannot integrate RTF file:\r\n" + fileName + "\r\n" + refused);
        return false;
      }
      try {
        bytes = ReadWholeFile(fileName);
        return true;
      } catch (const std::exception&) {
        ShowError("File locked: " + fileName + "\r\n" + "Check if it is not opened in your word processor (e.g. MS Word)");
        return false;
      }
    };
    StoreRTFDocument(*this, position, ask, read, true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot integrate RTF file:\r\n" + fileName + "\r\n" + "Posit=" + std::to_string(position),
                           &e);
  }
}

std::int32_t TRegistry::ImportRTFFile(const std::string& fileName) {
  try {
    const std::string text = NormalizeText(RTFFileToText(fileName));
    if (text.empty()) return 0;
    const std::int32_t position = AddText(text);
    if (position != 0) IntegrateRTFFile(position, fileName, false);
    return position;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error importing RTF file:\r\n" + fileName, &e);
    return 0;
  }
}

std::int32_t TRegistry::ImportRTFFromStore(const std::string& text, const std::string& sourceFile, std::int32_t length,
                                          std::int32_t offset) {
  // Names of 2100 characters and more were cut by the element text's writer.
  constexpr std::size_t kCutName = 2100;
  try {
    const std::string temp = TempRtfName();
    // A document left from an earlier exchange must never pass for this one.
    std::error_code ec;
    fs::remove(temp, ec);
    ExtractRTFFile(sourceFile, offset, temp, length);
    // The extraction reported its own failure.
    if (!fs::exists(temp, ec)) return 0;
    std::string name = text;
    ReplaceAll(name, "\x02", "\r\n");
    std::string words;
    if (text_utf8::Length(name) >= kCutName || name.ends_with(" ...")) {
      words = RtfToPlainText(ReadWholeFile(temp));
      // A name shortened with " ..." stands for the document's whole words.
      std::string shortened;
      ShortenString(words, int(kCutName), shortened);
      if (text_utf8::Length(name) >= kCutName || (shortened == name && words != name)) name = words;
    }
    name = NormalizeText(name);
    std::int32_t position = 0;
    if (!name.empty()) {
      position = AddText(name);
      if (position != 0) IntegrateRTFFile(position, temp, false);
    }
    fs::remove(temp, ec);
    return position;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot import from RTF file: " + sourceFile, &e);
    return 0;
  }
}

std::string TRtfText::PlainText() { return RtfToPlainText(rtf_); }

void TRtfText::SetPlainText(const std::string& text, const TFont&) { rtf_ = PlainTextToRtf(text); }

void TRegistry::LoadRTFText(IRichEditor& editor, std::int32_t position, bool answer) {
  if (position == 0) return;
  try {
    if (GetMemberFormat(position) == tfRTF) {
      LoadRTFIntoEditor(editor, position);
    } else {
      std::string text;
      std::int32_t p = position;
      GetMemberText(p, text);
      IRegistryCollection& c = RegistryCollection();
      TFont font;
      RecordToFont(font, answer ? c.AnswerFontRecord() : c.DefaultFontRecord());
      editor.Clear();
      editor.SetPlainText(text, font);
    }
    editor.ClearModified();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting RTF component text", &e);
  }
}

void TRegistry::LoadRTFIntoEditor(IRichEditor& editor, std::int32_t position) {
  try {
    editor.Clear();
    // A stored document is read and loaded under the hourglass; the arrow comes back however that ends.
    std::optional<THourglassScope> shown;
    const auto hourglass = [&shown] { shown.emplace(); };
    // The document is read straight from the store: no scratch file is shared between two loads.
    if (const std::string rtf = ReadRTFDocument(position, hourglass); !rtf.empty()) editor.LoadRTF(rtf);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error loading RTF file", &e);
  }
}

void TRegistry::SaveRTFFromEditor(IRichEditor& editor, std::int32_t position) {
  if (position == 0) {
    ShowError("Posit=0 at IntegrateRTFFile");
    return;
  }
  if (CurrentAccessLevel() != alFullAccess) return;
  try {
    // The hourglass while the document is written out and stored; the arrow however that ends.
    THourglassScope hourglass;
    // The editor's document goes to the store as it is, with no scratch file between.
    const std::string rtf = editor.SaveRTF();
    const auto read = [&](std::string& bytes) {
      bytes = rtf;
      return true;
    };
    StoreRTFDocument(*this, position, true, read, false);
  } catch (const std::exception&) {
    ShowError("Cannot save RTF file");
  }
}

std::int32_t TRegistry::AddRTFFromEditor(IRichEditor& editor) {
  const std::int32_t position = AddText(editor.PlainText());
  if (position != 0) SaveRTFFromEditor(editor, position);
  return position;
}

void TRegistry::ConvertMemberToText(std::int32_t position) {
  std::int32_t p = position;
  if (IsInvalidPosition(p)) return;
  try {
    TFilesScope files(*this);
    files.Require();
    CheckRedirection(p, 0);
    TRegistryMember r;
    ReadMember(p, r);
    const std::int32_t users = r.UserCount;
    // A single user is not counted while the file goes, so that its slot is released.
    if (r.UserCount == 1) r.UserCount = 0;
    ConfirmDeleteSlotFile(p, r);
    // The text stays in use: the element that converts it keeps it.
    r.UserCount = users == 0 ? 1 : users;
    r.Format = tfUTF8Text;
    r.FilespaceSlot = 0;
    r.SlotData = 0;
    WriteMember(p, r);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot convert member to text #" + std::to_string(position), &e);
  }
}

std::int32_t TRegistry::StoreTitle(std::int32_t oldPosition, const std::string& title, std::int32_t element) {
  try {
    std::string normalized;
    const bool normal = IsNormalText(title);
    if (!normal) normalized = NormalizeText(title);
    const std::string& key = normal ? title : normalized;
    std::int32_t position = 0;
    if (!key.empty()) {
      // The text taken last (an imported question stored as its item's title) needs no search.
      position = RecentStoredText(key);
      if (position == 0 && NameBatchOn()) {
        // A bulk add looks its texts up in memory.
        std::string converted;
        const bool valid = IsValidUtf8(key);
        if (!valid) UTF8ToWideString(key, converted);
        position = BatchMemberOf(valid ? key : converted);
        if (position == 0) position = AddText(key);
      } else if (position == 0) {
        std::string text;
        std::int32_t found = 0;
        const int previous = CurrentSubset;
        SetCurrentSubset(0);
        FindMemberPosition(key, found);
        std::int32_t q = found;
        // The member the search ended at is mostly known to it: no read of its files.
        if (found != 0 && !KnownMemberText(found, text)) GetMemberText(q, text);
        SetCurrentSubset(previous);
        position = (found != 0 && text == key) ? q : AddText(key);
      }
    }
    if (position != oldPosition) {
      std::int32_t o = oldPosition;
      if (o > 0) RemoveUser(o, element);
      std::int32_t n = position;
      if (n > 0) AddUser(n, element);
    }
    return position;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot store title in the text registry\r\nTitle=" + title + "\r\n" + "Element=" +
                               std::to_string(element),
                           &e);
    return oldPosition;
  }
}
