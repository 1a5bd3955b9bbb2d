#pragma once
// The shared small dialogs behind free routines: a choice among keyed options, a check list of
// lettered options, an interval or a date, a multi-line text, a password. Each routine asks
// through the message sink, so core code can call it and tests answer it with a script; the
// forms live in ui/small_dialogs*.h. The window-free parts of the forms are here too.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"

// Remembered left and top of the last closed choice or check-list dialog; (0, 0) = none. The main
// window keeps them in its settings ("Windows", "ChoiceX" and "ChoiceY").
extern std::int32_t ChoiceX;
extern std::int32_t ChoiceY;

// The one-shot skip of the password prompt, set by code that re-opens a collection by itself.
// It applies only to the collection it was set for.
struct TSkipNextPasswordPrompt {
  void Set(const std::string& collection);
  void Clear();
  bool Active() const { return active_; }
  bool AppliesTo(const std::string& collection) const;

private:
  bool active_ = false;
  std::string collection_;
};
extern TSkipNextPasswordPrompt SkipNextPasswordPrompt;

// A user's text (a name, a title) inside a caption that marks its accelerator with "&": each "&" doubled,
// so that "Q&A" reads as itself and takes no letter.
std::string LiteralAmpersands(const std::string& text);

// chosen: the key of the option taken with OK; empty when cancelled or the parameters are wrong.
// preselected: the key of the option selected when the dialog opens (the first one when empty or unknown).
void ChooseOption(const std::string& message, const std::vector<std::string>& keys, std::string& chosen,
                  const std::vector<std::string>& texts, const std::string& preselected = {});
void ChooseOptionCentered(const std::string& message, const std::vector<std::string>& keys, std::string& chosen,
                          const std::vector<std::string>& texts, const std::string& preselected = {});
// result: the letters, upper case where ticked, lower case otherwise; empty when cancelled.
void ChooseCheckedLetters(const std::string& message, const std::string& letters,
                          const std::vector<std::string>& texts, std::string& result);
void ChooseCheckedLettersCentered(const std::string& message, const std::string& letters,
                                  const std::vector<std::string>& texts, std::string& result);
// Days from today, limited to [min, max] first; true when accepted.
bool GetInterval(std::int32_t& interval, std::int32_t min, std::int32_t max);
bool GetDate(TDateTime& date);
// The memo input dialog (InputText of the message layer is the same).
bool ShowInputDlg(const std::string& caption, const std::string& prompt, std::string& text);
// passwordHash: the stored hash (HashPassword); empty = no password. collection: the collection the
// password guards (the skip flag applies only to it). mrOk when entered or not asked, else mrCancel.
int AskPassword(const std::string& prompt, const std::string& passwordHash, const std::string& collection = {});
// Exclusive-or with one fixed byte; applying it twice restores the text. Only for stored formats
// that need it, never for keeping passwords.
void ScrambleString(std::string& text);

// ---- the window-free parts of the forms ----

// An option starts ticked when its letter is an upper-case letter A to Z.
bool LetterTicked(char letter);
// The letters with the ticked ones in upper case and the others in lower case (a-z folded only).
std::string CheckedLettersOf(const std::string& letters, const std::vector<bool>& ticked);
// The first option whose text begins with the typed character (a-z folded); -1 when none.
int OptionOfKey(const std::vector<std::string>& texts, const std::string& typed);

// The interval dialog's numbers; dates are the open collection's, or the calendar's without one.
struct TIntervalDialogState {
  std::int32_t Interval = 0;
  std::int32_t MinInterval = 0;
  std::int32_t MaxInterval = 0;

  // On show: the bounds within -10000..10000 and the interval within the bounds.
  void Prepare();
  void Limit();
  std::string Caption() const;
  // The date of today + interval.
  TDateTime DateOf(std::int32_t interval) const;
  // "mmm dd, yyyy" of today + Interval.
  std::string DateText() const;
  // The interval typed as a number, limited and rounded; false (nothing changed) when not a number.
  bool ReadIntervalText(const std::string& text);
  // The interval of a date chosen in the calendar.
  void SetFromDate(TDateTime date);
};

// The password dialog's closing rule: the text is the password, or it is longer than 10 characters
// and begins with the password. matches tells whether a text is the password.
bool PasswordTextAccepted(const std::string& typed, const std::function<bool(const std::string&)>& matches);

// Follows the typing in the password dialog so that the slow check of the stored hash runs at most
// once for each text: what was typed key by key has been checked already when the dialog is to close,
// and only a text that reached the box in one change (a paste) has beginnings left to check.
class TPasswordTyping {
public:
  explicit TPasswordTyping(std::function<bool(const std::string&)> matches) : matches_(std::move(matches)) {}
  // The text in the box changed (a keystroke, a paste).
  void Changed(const std::string& text);
  // The closing rule for the text in the box.
  bool Accepted(const std::string& text);

private:
  bool Matches(const std::string& text);
  std::function<bool(const std::string&)> matches_;
  bool known_ = false;
  std::string password_;         // the typed text that was the password
  std::set<std::string> wrong_;  // texts checked and found not to be it
};

// The message shown when the typed text does not open the password dialog, as the program keeps it:
// scrambled (ScrambleString gives the text).
std::string_view ScrambledWrongPasswordMessage();
