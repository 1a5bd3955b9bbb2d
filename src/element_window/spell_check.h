#pragma once
// Checking the spelling of a component's text word by word: the element window's text steps from word
// to word, each word is looked up in the dictionary, and a rejected word is put to the user, who
// changes it, ignores it or stops. The window, the dictionary, the question and the progress are
// interfaces, so the stepping runs without a window.
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The text being checked (one component of the element window). Positions count characters.
class ISpellTarget {
 public:
  virtual ~ISpellTarget() = default;
  virtual int TextLength() = 0;
  // Selects length characters from start (length 0: only the caret).
  virtual void SelectText(int start, int length) = 0;
  // Selects the next word from the caret on and gives its start and length; false when the text
  // could not be stepped ("Error selecting word").
  virtual bool SelectNextWord(int& start, int& length) = 0;
  virtual std::string SelectedText() = 0;
  // Replaces the selection; the length of the new text in the target's positions.
  virtual int ReplaceSelection(const std::string& text) = 0;
};

// A spelling dictionary: whether a word is spelt right, and what may be meant instead.
class ISpellDictionary {
 public:
  virtual ~ISpellDictionary() = default;
  virtual bool Check(const std::string& word) = 0;
  virtual std::vector<std::string> Suggest(const std::string& word) = 0;
};

// A rejected word put to the user (the spelling dialog).
struct TSpellQuestion {
  std::string Word;
  std::vector<std::string> Suggestions;
};
enum class TSpellAnswer { Change, Ignore, Cancel };

struct TSpellCheckHooks {
  // The user's answer; with Change, replacement is the new text (empty: the word stays).
  std::function<TSpellAnswer(const TSpellQuestion& question, std::string& replacement)> Ask;
  // The check has come to done characters; true when the user interrupted.
  std::function<bool(int done)> Progress;
  // The word being checked (shown at most every few dozen milliseconds).
  std::function<void(const std::string& word)> ShowWord;
};

enum class TSpellCheckEnd { Complete, Cancelled, Interrupted };

// Steps through target from its start, asks about every word the dictionary rejects, replaces the
// words the user changes, and puts the caret back at the start. The position always moves on, so a
// target whose stepping does not advance still ends.
TSpellCheckEnd RunSpellCheck(ISpellTarget& target, ISpellDictionary& dictionary, const TSpellCheckHooks& hooks);

// The installed dictionary of the language (such as "en_US"; empty: the user's locale, then English,
// then any); null with the reason when none is installed.
std::unique_ptr<ISpellDictionary> OpenSpellDictionary(const std::string& language, std::string& failure);

// Where the next word starts at or after position from in text (UTF-16 units, as the text controls
// count): letters and digits, with apostrophes between letters; start -1 when there is none.
void FindNextWord(const std::u16string& text, int from, int& start, int& length);

// Where the word run from position from ends: letters and digits, and an apostrophe between two of
// them (inWord: the character before from belongs to the word); without throughApostrophes the run
// stops at the first apostrophe (a word the user selects ends there).
int WordEnd(const std::u16string& text, int from, bool inWord, bool throughApostrophes = true);
