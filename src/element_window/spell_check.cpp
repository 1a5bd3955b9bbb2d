/*
 * Walks a text word by word and puts the words the dictionary rejects to the user. RunSpellCheck
 * keeps a position and a length, sets the caret just past them, lets the target select the next
 * word, then asks the dictionary and, on a rejection, the Ask hook. WordEnd and FindNextWord hold
 * the word rules for plain UTF-16 text. OpenSpellDictionary wraps an opened dictionary so that the
 * loop can use it.
 */
#include "element_window/spell_check.h"

#include <algorithm>

#include "platform/spell_dictionary.h"

TSpellCheckEnd RunSpellCheck(ISpellTarget& target, ISpellDictionary& dictionary, const TSpellCheckHooks& hooks) {
  int total = target.TextLength();
  target.SelectText(0, 0);
  // Starting at -1 lets a word at position 0 count as progress; the first caret is still clamped
  // to 0.
  int p = -1, l = 0;
  TSpellCheckEnd end = TSpellCheckEnd::Complete;
  for (;;) {
    if (hooks.Progress && hooks.Progress(std::max(p, 0))) {
      end = TSpellCheckEnd::Interrupted;
      break;
    }
    const int s = p;
    target.SelectText(std::max(0, s + l), 0);
    int start = s, length = 0;
    // A failed step gives back the old position, which the check below turns into one character
    // further on.
    if (!target.SelectNextWord(start, length)) start = s, length = 0;
    p = start;
    l = length;
    // The position always moves on, whatever the stepping reported.
    if (p <= s) p = s + 1;
    if (p >= total) break;
    const std::string word = target.SelectedText();
    if (word.empty()) continue;
    if (hooks.ShowWord) hooks.ShowWord(word);
    if (dictionary.Check(word)) continue;
    TSpellQuestion question{word, dictionary.Suggest(word)};
    std::string replacement;
    // With no Ask hook the first rejected word ends the check as Cancelled.
    const TSpellAnswer answer = hooks.Ask ? hooks.Ask(question, replacement) : TSpellAnswer::Cancel;
    if (answer == TSpellAnswer::Cancel) {
      end = TSpellCheckEnd::Cancelled;
      break;
    }
    // The next word is looked for after the new text, not inside it.
    if (answer == TSpellAnswer::Change && !replacement.empty()) {
      // A word at 10 replaced by five characters leaves p = 10 and l = 5, so the next search
      // starts at 15.
      l = target.ReplaceSelection(replacement);
      // A longer text must not push its last words out of the check.
      total = target.TextLength();
    }
  }
  target.SelectText(0, 0);
  return end;
}

namespace {
bool IsWordChar(char16_t c) {
  if (c < 128) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == 127;
  // Both halves of a surrogate pair count as word characters, so a pair is never split.
  if (c >= 0xD800 && c <= 0xDFFF) return true;  // a character beyond the first plane
  // Letters of the Latin, Greek, Cyrillic and other alphabets, and of the syllabic scripts.
  if (c == 0xD7 || c == 0xF7) return false;
  return (c >= 0xC0 && c <= 0x24F) || (c >= 0x370 && c <= 0x1FFF) || (c >= 0x3040 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF);
}
bool IsApostrophe(char16_t c) { return c == u'\'' || c == u'\u2019'; }

class THunspellAdapter : public ISpellDictionary {
 public:
  explicit THunspellAdapter(std::unique_ptr<THunspellDictionary> d) : d_(std::move(d)) {}
  bool Check(const std::string& word) override { return d_->Check(word); }
  std::vector<std::string> Suggest(const std::string& word) override { return d_->Suggest(word); }

 private:
  std::unique_ptr<THunspellDictionary> d_;
};
}  // namespace

int WordEnd(const std::u16string& text, int from, bool inWord, bool throughApostrophes) {
  const int n = int(text.size());
  int i = std::max(0, from);
  while (i < n) {
    if (IsWordChar(text[std::size_t(i)])) {
      ++i;
    } else if (throughApostrophes && IsApostrophe(text[std::size_t(i)]) && (i > from || inWord) && i + 1 < n &&
               IsWordChar(text[std::size_t(i + 1)])) {
      // Skips the apostrophe and the character just tested: "don't" from 0 stops at 3, jumps to 5
      // and ends there, while "dogs'" ends at 4.
      i += 2;
    } else {
      break;
    }
  }
  return i;
}

void FindNextWord(const std::u16string& text, int from, int& start, int& length) {
  const int n = int(text.size());
  int i = std::max(0, from);
  while (i < n && !IsWordChar(text[std::size_t(i)])) ++i;
  if (i >= n) {
    start = -1;
    length = 0;
    return;
  }
  start = i;
  // The character at start is a word character, so inWord can be false; a leading apostrophe has
  // already been passed over.
  length = WordEnd(text, start, false) - start;
}

std::unique_ptr<ISpellDictionary> OpenSpellDictionary(const std::string& language, std::string& failure) {
  auto d = THunspellDictionary::Open(language, failure);
  if (!d) return nullptr;
  return std::make_unique<THunspellAdapter>(std::move(d));
}
