/*
 * Turns small questions to the user into request records, hands them to the message sink and
 * copies accepted answers back to the caller. The interval and date routines work on copies, so a
 * cancelled dialog leaves the caller's value alone. AskPassword gives the sink two callbacks that
 * share one TPasswordTyping, so checks made during typing are reused at closing. The remembered
 * choice position and the one-shot password skip are global state that outlives a call.
 */
#include "foundation/small_dialogs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "foundation/collection_services.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/shell_services.h"
#include "foundation/system_info.h"
#include "platform/password_hash.h"

std::int32_t ChoiceX = 0;
std::int32_t ChoiceY = 0;
TSkipNextPasswordPrompt SkipNextPasswordPrompt;

namespace {

// Any fixed byte does; the same for every use.
constexpr unsigned char ScrambleByte = 0xA7;

// A text scrambled at compile time: the program holds only the scrambled bytes.
template <std::size_t N>
struct TScrambledText {
  consteval explicit TScrambledText(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = char(static_cast<unsigned char>(text[i]) ^ ScrambleByte);
  }
  // N counts the literal's closing zero, which is scrambled as well and so no longer ends the
  // text; the view leaves it out and must be used with its length.
  std::string_view View() const { return {bytes.data(), N - 1}; }
  std::array<char, N> bytes{};
};

constexpr TScrambledText WrongPasswordScrambled("Wrong password. Please try again.");

// Brings different spellings of one path to a comparable form. The file system resolves the part
// that exists; if that fails, the path is tidied as text alone, so the function still returns a
// usable value.
std::string NormalPath(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
  if (ec) p = std::filesystem::path(path).lexically_normal();
  return p.string();
}

// Restores the remembered choice position when a centred dialog has closed.
struct CentredScope {
  // Zeroing both values means "no remembered position" while the dialog is open. The destructor
  // also runs on an exception, and it discards any position stored in the meantime.
  CentredScope() : x(ChoiceX), y(ChoiceY) { ChoiceX = ChoiceY = 0; }
  ~CentredScope() {
    ChoiceX = x;
    ChoiceY = y;
  }
  std::int32_t x, y;
};

// Folds ASCII letters without the locale, so the bytes of multi-byte UTF-8 characters pass
// unchanged.
char FoldUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
char FoldLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Length of the UTF-8 character that starts with the byte.
std::size_t CharLength(unsigned char c) {
  // A stray continuation byte (0x80 to 0xBF) counts as 1, so a walk over malformed text still
  // moves forward.
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

std::string FirstChar(const std::string& s) {
  if (s.empty()) return {};
  // substr clips a character cut off at the end of the text. Only single-byte characters are
  // folded below, so accented letters must match in case.
  std::string c = s.substr(0, CharLength(static_cast<unsigned char>(s[0])));
  if (c.size() == 1) c[0] = FoldUpper(c[0]);
  return c;
}

bool CollectionDays() { return CollectionServices().Exists(); }

}  // namespace

void TSkipNextPasswordPrompt::Set(const std::string& collection) {
  active_ = true;
  collection_ = NormalPath(collection);
}

void TSkipNextPasswordPrompt::Clear() {
  active_ = false;
  collection_.clear();
}

bool TSkipNextPasswordPrompt::AppliesTo(const std::string& collection) const {
  // An empty name does not match even when a skip is pending, so a caller of AskPassword that
  // names no collection is still asked.
  return active_ && !collection.empty() && NormalPath(collection) == collection_;
}

void ChooseOption(const std::string& message, const std::vector<std::string>& keys, std::string& chosen,
                  const std::vector<std::string>& texts, const std::string& preselected) {
  chosen.clear();
  if (texts.size() != keys.size()) {
    ShowError("Wrong choices parameters");
    return;
  }
  TChoiceRequest r;
  r.message = message;
  r.keys = keys;
  r.texts = texts;
  // With duplicate keys the first one is preselected; without a match the request keeps its own
  // default index.
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == preselected) {
      r.defaultIndex = int(i);
      break;
    }
  const int index = MessageSink().ChooseOption(r);
  // A negative or out-of-range answer leaves chosen empty, as cleared above.
  if (index >= 0 && std::size_t(index) < keys.size()) chosen = keys[std::size_t(index)];
}

void ChooseOptionCentered(const std::string& message, const std::vector<std::string>& keys, std::string& chosen,
                          const std::vector<std::string>& texts, const std::string& preselected) {
  CentredScope centred;
  ChooseOption(message, keys, chosen, texts, preselected);
}

void ChooseCheckedLetters(const std::string& message, const std::string& letters,
                          const std::vector<std::string>& texts, std::string& result) {
  result.clear();
  // Letters are counted in bytes, so each option needs a single-byte letter.
  if (texts.size() != letters.size()) {
    ShowError("Wrong selection parameters:\r\n" + letters);
    return;
  }
  TChecksRequest r;
  r.message = message;
  r.letters = letters;
  r.texts = texts;
  result = MessageSink().ChooseCheckedLetters(r);
}

void ChooseCheckedLettersCentered(const std::string& message, const std::string& letters,
                                  const std::vector<std::string>& texts, std::string& result) {
  CentredScope centred;
  ChooseCheckedLetters(message, letters, texts, result);
}

bool GetInterval(std::int32_t& interval, std::int32_t min, std::int32_t max) {
  // However the dialog ends, the element window takes the keyboard back.
  struct TRefocus {
    // The guard stands outside the try block, so the focus moves after the error message of the
    // catch branch has been shown, not before it.
    ~TRefocus() { ShellServices().SetElementWindowDefaultFocus(); }
  } refocus;
  try {
    // The limits are applied to a copy; interval changes only on acceptance.
    std::int32_t value = interval;
    ClampInteger(value, min, max);
    TIntervalRequest r;
    r.interval = value;
    r.min = min;
    r.max = max;
    if (!MessageSink().GetInterval(r)) return false;
    interval = r.interval;
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get the interval data", &e);
    return false;
  }
}

bool GetDate(TDateTime& date) {
  struct TRefocus {
    ~TRefocus() { ShellServices().SetElementWindowDefaultFocus(); }
  } refocus;
  try {
    TIntervalDialogState state;
    state.MinInterval = -10000;
    state.MaxInterval = 10000;
    // Collection days need a collection object; without one the calendar's days count.
    if (TitleHasProgramName() && CollectionDays()) {
      state.Interval = CollectionServices().DayNumberOfDateTime(date) - CollectionServices().Today();
    } else {
      const double days = std::nearbyint(date - Date());
      // A date that is not finite counts as today. The 1e9 bounds keep the conversion to a 32-bit
      // integer defined; Limit then narrows the value to the dialog's range.
      state.Interval = std::int32_t(std::fmax(-1e9, std::fmin(1e9, std::isfinite(days) ? days : 0)));
    }
    state.Limit();
    TIntervalRequest r;
    r.interval = state.Interval;
    r.min = state.MinInterval;
    r.max = state.MaxInterval;
    r.dateActive = true;
    if (!MessageSink().GetInterval(r)) return false;
    state.Interval = r.interval;
    // The answer is limited again before it becomes a date: an answer of 20000 gives the date
    // 10000 days ahead.
    state.Limit();
    date = state.DateOf(state.Interval);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get the interval data", &e);
    return false;
  }
}

bool ShowInputDlg(const std::string& caption, const std::string& prompt, std::string& text) {
  return InputText(caption, prompt, text);
}

int AskPassword(const std::string& prompt, const std::string& passwordHash, const std::string& collection) {
  // Returns before the skip is looked at, so a pending skip is not used up by a collection without
  // a password.
  if (passwordHash.empty()) return mrOk;
  if (SkipNextPasswordPrompt.AppliesTo(collection)) {
    // Cleared on use, so the next prompt for the same collection asks again.
    SkipNextPasswordPrompt.Clear();
    return mrOk;
  }
  // The callbacks below hold references to this local object, so they are valid only until this
  // function returns.
  TPasswordTyping typing([&passwordHash](const std::string& s) { return VerifyPassword(passwordHash, s); });
  TPasswordRequest r;
  r.prompt = prompt.empty() ? "Enter password:" : prompt;
  r.changed = [&typing](const std::string& text) { typing.Changed(text); };
  r.tryClose = [&typing](const std::string& typed) {
    if (typing.Accepted(typed)) return true;
    // The text is unscrambled in a local copy; the stored bytes stay scrambled.
    std::string message(ScrambledWrongPasswordMessage());
    ScrambleString(message);
    ShowInformation(message);
    return false;
  };
  const int result = MessageSink().AskPassword(r);
  ShellServices().RepaintSplash();
  return result == mrOk ? mrOk : mrCancel;
}

std::string_view ScrambledWrongPasswordMessage() { return WrongPasswordScrambled.View(); }

void ScrambleString(std::string& text) {
  // The length stays the same, but a byte equal to ScrambleByte becomes zero, so scrambled text
  // must not be handled as zero-terminated.
  for (char& c : text) c = char(static_cast<unsigned char>(c) ^ ScrambleByte);
}

bool LetterTicked(char letter) { return letter >= 'A' && letter <= 'Z'; }

std::string CheckedLettersOf(const std::string& letters, const std::vector<bool>& ticked) {
  std::string out = letters;
  // Options beyond the end of ticked count as not ticked: "aBc" with {true, false} gives "Abc".
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = i < ticked.size() && ticked[i] ? FoldUpper(out[i]) : FoldLower(out[i]);
  return out;
}

int OptionOfKey(const std::vector<std::string>& texts, const std::string& typed) {
  // Only the first character typed counts. Since key is not empty, an option with an empty text
  // cannot match.
  const std::string key = FirstChar(typed);
  if (key.empty()) return -1;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (FirstChar(texts[i]) == key) return int(i);
  return -1;
}

void TIntervalDialogState::Prepare() {
  // The bounds come first, because Limit uses them.
  if (MinInterval < -10000) MinInterval = -10000;
  if (MaxInterval > 10000) MaxInterval = 10000;
  Limit();
}

void TIntervalDialogState::Limit() { ClampInteger(Interval, MinInterval, MaxInterval); }

std::string TIntervalDialogState::Caption() const {
  return "Interval [" + std::to_string(MinInterval) + ".." + std::to_string(MaxInterval) + "]";
}

TDateTime TIntervalDialogState::DateOf(std::int32_t interval) const {
  if (CollectionDays()) return CollectionServices().DayNumberToDate(CollectionServices().Today() + interval);
  return Date() + interval;
}

std::string TIntervalDialogState::DateText() const { return FormatDateTime("mmm dd, yyyy", DateOf(Interval)); }

bool TIntervalDialogState::ReadIntervalText(const std::string& text) {
  double v = 0;
  int code = 0;
  if (!TextToReal(text, v, code) || !std::isfinite(v)) return false;
  // Limited while still a double, so that a huge number such as 1e12 cannot overflow the
  // conversion; with a maximum of 10000 it becomes 10000. Halves then round to the even number in
  // the default rounding mode: 2.5 gives 2, 3.5 gives 4.
  v = std::fmax(MinInterval, std::fmin(MaxInterval, v));
  Interval = std::int32_t(std::nearbyint(v));
  Limit();
  return true;
}

void TIntervalDialogState::SetFromDate(TDateTime date) {
  if (CollectionDays()) {
    Interval = CollectionServices().WordDate(date) - CollectionServices().Today();
  } else {
    // Truncating drops the time of day: 45000.75 with today at 44998 gives 2.
    Interval = std::int32_t(std::trunc(date) - std::nearbyint(Date()));
  }
  Limit();
}

bool PasswordTextAccepted(const std::string& typed, const std::function<bool(const std::string&)>& matches) {
  if (matches(typed)) return true;
  // Character boundaries of the typed text (UTF-8).
  std::vector<std::size_t> ends;
  // Collects the byte offset after each character, so the limit of 10 counts characters and no
  // beginning splits one. A character cut off at the end is clipped to the text's size.
  for (std::size_t i = 0; i < typed.size(); i += CharLength(static_cast<unsigned char>(typed[i])))
    ends.push_back(std::min(typed.size(), i + CharLength(static_cast<unsigned char>(typed[i]))));
  // Up to 10 characters, only the whole text counts. With 12 characters, the loop below starts at
  // k = 10, and k-- makes ends[9] the first offset used: beginnings of 10, 9, down to 1 character.
  // The empty beginning is not tried.
  if (ends.size() <= 10) return false;
  // The stored form is a hash, so each beginning a password can be (at most 10 characters) is tried,
  // the longest first.
  for (std::size_t k = std::min<std::size_t>(10, ends.size() - 1); k-- > 0;)
    if (matches(typed.substr(0, ends[k]))) return true;
  return false;
}

// Remembers each outcome so that the hash check is not repeated for a text. Once the password is
// known, plain comparison replaces the hash and the wrong texts are no longer needed.
bool TPasswordTyping::Matches(const std::string& text) {
  if (known_) return text == password_;
  if (wrong_.contains(text)) return false;
  if (!matches_(text)) {
    wrong_.insert(text);
    return false;
  }
  known_ = true;
  password_ = text;
  wrong_.clear();
  return true;
}

// The result is dropped; the call is made for what Matches remembers. If "abc" is the password and
// typing goes on to twelve characters, the match found at "abc" lets Accepted find that beginning
// by comparing strings.
void TPasswordTyping::Changed(const std::string& text) { Matches(text); }

bool TPasswordTyping::Accepted(const std::string& text) {
  return PasswordTextAccepted(text, [this](const std::string& s) { return Matches(s); });
}

std::string LiteralAmpersands(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Working byte by byte is enough, since "&" does not occur inside a multi-byte UTF-8 character.
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}
