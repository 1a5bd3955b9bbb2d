// The lexicon (words of the texts, each used by the text positions that contain it) and the
// translation registry kept parallel to the text registry.
#include <filesystem>
#include <stdexcept>

#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/text_utf8.h"
#include "foundation/queue.h"
#include "platform/paths.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/registry.h"

namespace {
// Bytes from 127 up count as word bytes, so a UTF-8 letter outside ASCII, made of bytes of 128 and
// more, is not split: "naïve" stays one word. Punctuation outside ASCII joins words for the same
// reason. The parameter must stay unsigned, since as a signed char those bytes would be negative
// and fail the last test.
bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 127;
}
}  // namespace

// Cuts the next word off the front of text, together with the separators behind it: "one, two!"
// gives "one" and leaves "two!", then gives "two" and leaves nothing. An empty result means that
// no word byte was left, and text is then empty too.
std::string NextLexiconWord(std::string_view& text) {
  std::string word;
  while (word.empty() && !text.empty()) {
    std::size_t i = 0;
    while (i < text.size() && !IsWordByte(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t j = i;
    while (j < text.size() && IsWordByte(static_cast<unsigned char>(text[j]))) ++j;
    word.assign(text.substr(i, j - i));
    while (j < text.size() && !IsWordByte(static_cast<unsigned char>(text[j]))) ++j;
    text.remove_prefix(j);
  }
  return word;
}

std::string TLexiconRegistry::ExtractWord(std::string_view& rest) const {
  try {
    return NextLexiconWord(rest);
  } catch (const std::exception&) {
    ReportError("Cannot extract word from:\r\n" + std::string(rest));
    // Emptying the view ends the callers' loops, which run until rest is empty; otherwise they
    // would meet the same spot again.
    rest = {};
    return {};
  }
}

// Registers textPosition as a user of each word in turn; a word occurring twice is passed on
// twice. Words added before a break or an exception stay in the lexicon.
void TLexiconRegistry::AddWords(const std::string& text, std::int32_t textPosition) {
  if (!RegistryCollection().CompileLexicon()) return;
  std::string_view rest = text;
  try {
    TFilesScope files(*this);
    // Stays null for texts of up to 15000 characters, which is why each use below tests it.
    std::unique_ptr<TProgressBox> box;
    // Lengths in characters: a character of several bytes counts once.
    if (const std::size_t length = text_utf8::Length(text); length > 15000) {
      TRegistry* texts = RegistryCollection().RegistryOfKind(rkText);
      std::size_t cut = 0;
      // The caption shows at most the first 50 characters; stepping with DecodeAt keeps the cut
      // from falling inside a character of several bytes.
      for (int i = 0; i < 50 && cut < text.size(); ++i) text_utf8::DecodeAt(text, cut);
      box = std::make_unique<TProgressBox>();
      box->Start("Lexicon (" + std::to_string(textPosition) + " of " +
                     std::to_string(texts ? texts->HighestPosition : 0) + ")=" + text.substr(0, cut),
                 static_cast<std::int64_t>(length));
    }
    std::int64_t done = 0;
    while (!rest.empty()) {
      const std::string word = ExtractWord(rest);
      if (word.empty()) break;
      if (box) {
        done += static_cast<std::int64_t>(text_utf8::Length(word));
        if (done % 150 == 0) {
          box->SetProgress(done);
          if (box->Break()) break;
        }
      }
      AddWideItem(word, textPosition);
    }
    if (box) box->Finish();
  } catch (const std::exception&) {
    ReportError("Cannot add to lexicon\r\n" + std::string(rest));
  }
}

// Splits the text just as AddWords does, so it has to be given the text as it was when added; with
// an edited text, words that have since vanished would keep this user. Words not found are
// skipped.
void TLexiconRegistry::RemoveWords(const std::string& text, std::int32_t textPosition) {
  if (!RegistryCollection().CompileLexicon()) return;
  std::string_view rest = text;
  try {
    TFilesScope files(*this);
    while (!rest.empty()) {
      const std::string word = ExtractWord(rest);
      if (word.empty()) break;
      std::int32_t p = 0;
      if (FindMemberPosition(word, p) && p != 0) RemoveUser(p, textPosition);
    }
  } catch (const std::exception&) {
    ReportError("Cannot remove from lexicon\r\n" + std::string(rest));
  }
}

// Writes the word's users as the index file of a spare subset of the text registry, makes that
// subset current while its elements are collected into a file, then returns to subset 0 and
// browses that file.
bool TLexiconRegistry::BrowseWordUsers(std::int32_t position) {
  IRegistryCollection& c = RegistryCollection();
  TRegistry* texts = c.RegistryOfKind(rkText);
  if (!texts) return false;
  int k = 0;
  if (!texts->NextSubsetNumber(k)) return false;
  std::string file;
  {
    TProgressBox box;
    box.Start("Browsing text users", MaxListedUsers);
    TQueue users;
    GetUsers(position, users, false);
    texts->ReleaseSubset(k);
    users.SaveToFile(texts->IndexFileName(k));
    box.Finish();
  }
  texts->ReleaseSubset(k);
  texts->SetCurrentSubset(k);
  file = JoinPath(c.BasePath(), "\\subsets\\lexicon.sub");
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  texts->CollectUserElements(file, "Lexicon");
  texts->SetCurrentSubset(0);
  return c.BrowseFoundElements(file);
}

void TRegistry::DeleteLexiconEntries(const std::string& text, std::int32_t textPosition) {
  if (Kind != rkText) {
    ShowError("Deleting lexicon entries from non-text registry");
    return;
  }
  auto* self = dynamic_cast<TTextRegistry*>(this);
  // A null Lexicon passes through dynamic_cast as null, so a text registry without a lexicon is
  // left alone silently.
  auto* lexicon = self ? dynamic_cast<TLexiconRegistry*>(self->Lexicon) : nullptr;
  if (lexicon) lexicon->RemoveWords(text, textPosition);
}

// A translation lives at the same position as its text, so the text is added first and its
// position then addresses the other registry. The old position serves just as the fallback result
// when the text cannot be added or an exception occurs; the old entry itself is not touched here.
std::int32_t TRegistry::ReplaceTranslation(std::int32_t oldPosition, const std::string& text,
                                           const std::string& translation) {
  TRegistry* translations = RegistryCollection().RegistryOfKind(rkTranslation);
  if (!translations) {
    ShowInternalError("ReplaceTranslation called on TranslationRegistry=nil");
    return oldPosition;
  }
  try {
    const std::int32_t position = AddText(text);
    if (position == 0) return oldPosition;
    // The translation registry must reach this position before the entry can be renamed or
    // deleted. If it cannot, the text's new position is still returned, without a stored
    // translation.
    if (!translations->FillOutUpTo(position)) return position;
    if (!translation.empty() && translation != "?")
      translations->RenameMember(position, translation, false);
    else
      translations->DeleteMember(position, false);
    return position;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot replace translation:\r\n" + text + "\r\n" + translation, &e);
    return oldPosition;
  }
}
