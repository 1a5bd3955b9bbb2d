/*
 * Runs a component's script one line at a time. LaunchScript reads the slot's file through
 * LoadScript, LoadLines keeps the lines, and StartScript runs the first of them. ExecuteScriptLine
 * moves LinePointer on and hands the line to Dispatch, which reads the arguments with
 * TScriptTokens and acts through the window w_. The next line is not called directly but comes
 * through the window's script timer, or through PlayEnded and GradeGiven while a PLAY or WAITGRADE
 * holds the script. Wrong arguments go to ScriptError, after which a command goes on with a
 * substitute value or skips its action.
 */
#include "element_window/script_interpreter.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "components/component_records.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "platform/paths.h"
#include "foundation/text_files.h"
#include "platform/file_streams.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal number with an optional sign.
bool ParseNumber(const std::string& token, long long& value) {
  // The first character is read below, so an empty token has to be turned away here.
  if (token.empty()) return false;
  const char* first = token.data();
  const char* last = first + token.size();
  // std::from_chars takes a minus but not a plus, so the plus is stepped over by hand: "+5" gives
  // 5.
  if (*first == '+') ++first;
  const auto r = std::from_chars(first, last, value);
  // The whole token must be a number: "12a" stops at the "a" and fails, and so does a value too
  // big for long long. After a failure value may already be changed, so callers must set their
  // own.
  return r.ec == std::errc() && r.ptr == last;
}

std::string Quoted(const std::string& token) { return "\"" + token + "\""; }

bool TypeIn(std::uint8_t type, std::initializer_list<std::uint8_t> types) {
  for (std::uint8_t t : types)
    if (t == type) return true;
  return false;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const std::string p(prefix);
  return s.size() >= p.size() && SameText(s.substr(0, p.size()), p);
}

// Upper limits for what a script may hand to the window; longer lists are cut, not refused.
constexpr std::size_t kMaxListItems = 10;
constexpr std::size_t kMaxHitPoints = 20;
// Labels are compared by their first 20 characters only, in GOTO as in LABEL, so two labels that
// differ later count as the same.
constexpr std::size_t kLabelLength = 20;

}  // namespace

// ---- tokens ----

TScriptTokens::TScriptTokens(std::string_view line) : s_(line) {
  while (!s_.empty() && (IsBlank(s_.back()) || s_.back() == '\r' || s_.back() == '\n')) s_.remove_suffix(1);
}

void TScriptTokens::SkipBlanks() {
  while (pos_ < s_.size() && IsBlank(s_[pos_])) ++pos_;
}

// Takes the next word, or a text in single quotes with the quotes removed: 'a b' c gives "a b" and
// then "c". An empty result means the end of the line or an empty pair of quotes.
std::string TScriptTokens::Next() {
  SkipBlanks();
  if (pos_ >= s_.size()) return {};
  if (s_[pos_] == '\'') {
    const std::size_t close = s_.find('\'', pos_ + 1);
    // A text whose closing quote is missing runs to the end of the line.
    const std::size_t end = close == std::string_view::npos ? s_.size() : close;
    std::string token(s_.substr(pos_ + 1, end - pos_ - 1));
    pos_ = close == std::string_view::npos ? s_.size() : close + 1;
    return token;
  }
  // A quote inside a word has no special meaning here; only a blank ends the word.
  const std::size_t start = pos_;
  while (pos_ < s_.size() && !IsBlank(s_[pos_])) ++pos_;
  return std::string(s_.substr(start, pos_ - start));
}

// Takes all that is left as it stands, with quotes and semicolons, so a command that uses it
// cannot have a comment after it.
std::string TScriptTokens::Rest() {
  SkipBlanks();
  std::string rest(s_.substr(pos_));
  pos_ = s_.size();
  return rest;
}

// Skips blanks but leaves the semicolon unread; the rest of the line is then a comment.
bool TScriptTokens::CommentOrEnd() {
  SkipBlanks();
  return pos_ >= s_.size() || s_[pos_] == ';';
}

// Joins words until one brings the closing bracket, which drops the blanks between them: "[1, 2,
// 3]" becomes "[1,2,3]". A word that does not start with a bracket comes back unchanged.
std::string TScriptTokens::NextBracketed() {
  std::string token = Next();
  if (token.empty() || token[0] != '[') return token;
  while (token.find(']') == std::string::npos) {
    SkipBlanks();
    // A list that is never closed ends with the line; without this test the loop would not end.
    if (pos_ >= s_.size()) break;
    token += Next();
  }
  return token;
}

// Empty lines are kept, so that positions agree with the line numbers that GOTO and the error
// messages use. A line break at the very end adds no further line.
std::vector<std::string> SplitScriptLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// ---- running ----

bool TScriptInterpreter::LoadScript(std::int32_t slot, int button) {
  // Filled by the reader with the cause of a refusal and shown under the message. The lines held
  // so far are replaced only after a successful read.
  std::string why;
  try {
    const std::string file = w_.ScriptSlotFile(slot);
    std::string text;
    // A script from elsewhere costs what it stores: one stating far more, or over the text limit, is refused.
    if (!file.empty() && ReadTextFileWithin(file, text, why)) {
      LoadLines(SplitScriptLines(text), button);
      return true;
    }
    // A slot without its file is told in the message alone.
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec)) why.clear();
  } catch (const std::exception&) {
  }
  ShowError("Cannot load script from filespace slot #" + std::to_string(slot) + (why.empty() ? "" : "\r\n" + why));
  return false;
}

// Replaces the lines and sets LinePointer, which counts from 1, to the first; nothing runs until
// StartScript. The button is the component number whose button StopScript resets, and 0 or less
// means there is none.
void TScriptInterpreter::LoadLines(std::vector<std::string> lines, int button) {
  lines_ = std::move(lines);
  LinePointer = 1;
  button_ = button;
}

void TScriptInterpreter::StartScript() {
  w_.ClearHint();
  Running = true;
  // Each run gets its own number, by which StopScript can mark a run as cancelled.
  ++RunSerial;
  ExecuteScriptLine();
}

void TScriptInterpreter::ExecuteScriptLine() {
  // A timer tick may still arrive after the script was stopped; it must do nothing then.
  if (!Running) return;
  try {
    if (LinePointer < 1 || LinePointer > int(lines_.size()) || w_.PlayersBlocked()) {
      // Running past the last line, or blocked players, counts as a regular end: ending_ keeps
      // StopScript from marking the run as cancelled.
      ending_ = true;
      StopScript();
      ending_ = false;
      return;
    }
    // LinePointer moves on before the command runs, so the line being executed is kept apart for
    // error messages and for WAITFRAME.
    currentLine_ = LinePointer;
    current_ = lines_[std::size_t(LinePointer - 1)];
    // This must come before the command: GOTO and WAITFRAME overwrite LinePointer, and a later
    // increment would skip their target.
    ++LinePointer;
    ExecuteScriptCommand(current_);
  } catch (const std::exception&) {
    ShowError("Cannot execute script line");
  }
}

// Ends the run and clears both waits, so a later PlayEnded or GradeGiven cannot wake it. The lines
// stay loaded, with LinePointer back at the first.
void TScriptInterpreter::StopScript() {
  try {
    if (Running && !ending_) cancelledRun_ = RunSerial;
    Running = false;
    PlayWait = false;
    WaitGradeComponent = 0;
    if (button_ > 0) w_.SetScriptButtonState(button_, 0);
    LinePointer = 1;
  } catch (const std::exception&) {
    ShowError("Error stopping the script");
  }
}

// Going through the timer instead of calling ExecuteScriptLine keeps calls from nesting, so a
// script that loops with GOTO does not use up the stack.
void TScriptInterpreter::ContinueScript() { w_.ArmScriptTimer(1); }

void TScriptInterpreter::PlayEnded() {
  // Only PLAY sets PlayWait; the end of something begun by START must not bring an extra tick.
  if (!PlayWait) return;
  PlayWait = false;
  if (Running) ContinueScript();
}

void TScriptInterpreter::GradeGiven() {
  // Any grade releases the wait: the component number is not compared here, only tested for being
  // set.
  if (WaitGradeComponent == 0) return;
  WaitGradeComponent = 0;
  if (Running) ContinueScript();
}

std::string TScriptInterpreter::ScriptErrorText(const std::string& message) const {
  return "Script error!\r\nCommand: " + (current_.empty() ? std::string("(unknown)") : current_) + "\r\nError: " +
         message + "\r\nScript component: #" + std::to_string(ScriptComponentNumber()) + "\r\nScript line: #" +
         std::to_string(currentLine_);
}

// Shows the error and lets the user go on or end the scripts. It returns in both cases, so the
// caller's remaining statements still run and need a usable value.
void TScriptInterpreter::ScriptError(const std::string& message) {
  const std::string text = ScriptErrorText(message);
  const bool changed = w_.LockDeactivation();
  const int answer = AskErrorOkCancel(text);
  // Takes back what LockDeactivation returned, so the two calls must stay paired around the
  // message.
  w_.UnlockDeactivation(changed);
  if (answer != mrOk) w_.TerminateScripts();
}

void TScriptInterpreter::LaunchScript(int compNo, bool byScript) {
  if (w_.PlayersBlocked()) return;
  try {
    const std::int32_t slot = w_.ScriptSlotOfComponent(compNo);
    if (slot < 0) return;
    // PlayChain lists the scripts that led to this one. A start by the user begins a new chain, a
    // start by a script extends it: 3 starting 5 gives 3, 5. Play searches it for loops.
    if (!byScript) PlayChain.clear();
    PlayChain.push_back(compNo);
    w_.TerminateScripts();
    w_.CloseAllPlayers();
    // The button is set before loading and set back below if loading fails.
    w_.SetScriptButtonState(compNo, 1);
    if (LoadScript(slot, compNo))
      StartScript();
    else
      w_.SetScriptButtonState(compNo, 0);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error launching the script", &e);
  }
}

void TScriptInterpreter::PlayButtonClick(int compNo) {
  // While a script runs, a click only stops it, whichever component number is passed.
  if (Running)
    StopScript();
  else
    LaunchScript(compNo);
}

// ---- arguments ----

int TScriptInterpreter::ComponentArg(TScriptTokens& t, const std::string& word) {
  // Accepts a component's number or its name; a token that reads as a number is never looked up as
  // a name. Numbers out of range are reported and then moved to the nearest end: with 5
  // components, 9 becomes 5 and 0 becomes 1.
  const std::string token = t.Next();
  long long n = 0;
  if (ParseNumber(token, n)) {
    const int count = w_.ComponentCount();
    if (n < 1) {
      ScriptError("Wrong component in " + word + ": " + std::to_string(n));
      return 1;
    }
    if (n > count) {
      ScriptError("Component index out of range in " + word + ": " + std::to_string(n));
      return count;
    }
    return int(n);
  }
  if (const int found = token.empty() ? 0 : w_.FindComponentByName(token); found > 0) return found;
  ScriptError("Wrong " + word + " parameter: " + Quoted(token));
  return 1;
}

std::int32_t TScriptInterpreter::ElementArg(TScriptTokens& t, const std::string& word) {
  const std::string token = t.Next();
  long long n = 0;
  if (!ParseNumber(token, n)) {
    ScriptError("Wrong " + word + " parameter: " + Quoted(token));
    return 0;
  }
  if (n > w_.ElementCount()) {
    ScriptError("Too high " + word + " parameter: " + Quoted(token));
    return 0;
  }
  // Zero tells the caller that there is no element to go to; zero and negative numbers end up here
  // without a message.
  return n > 0 ? std::int32_t(n) : 0;
}

int TScriptInterpreter::CoordinateArg(TScriptTokens& t) {
  const std::string token = t.Next();
  long long n = 0;
  if (!ParseNumber(token, n)) {
    ScriptError("Wrong MOVE parameter: " + Quoted(token));
    return 1;
  }
  // Coordinates from 0 to 1500 are accepted. After the message an outside value is replaced by 10,
  // and a token that is no number by 1.
  if (n < 0 || n > 1500) {
    ScriptError("Coordinate out of range in MOVE: " + std::to_string(n));
    return 10;
  }
  return int(n);
}

// To be called after the last argument is read. Surplus words are reported, but the command is
// still carried out.
void TScriptInterpreter::CheckEnd(TScriptTokens& t, const std::string& word) {
  if (!t.CommentOrEnd()) ScriptError("Too many parameters in " + word);
}

// ---- commands ----

void TScriptInterpreter::ExecuteScriptCommand(const std::string& line) {
  // The tokens only view the line, so its text must stay unchanged until the command is done.
  TScriptTokens t(line);
  const std::string word = UpperCaseAscii(t.Next());
  // These four arrange their own continuation.
  const bool continues = word != "PLAY" && word != "UPLAY" && word != "WAIT" && word != "WAITGRADE";
  try {
    // A line without a word counts as an error; a line meant as a spacer has to begin with a
    // semicolon.
    if (word.empty()) throw std::runtime_error("Empty script line");
    if (word[0] != ';' && !Dispatch(word, t)) ScriptError("Unknown command " + word);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot execute: " + line, &e);
    // Leaving here skips the continuation, so no further line is started after an exception.
    return;
  }
  // Comment lines and reported errors go on as well. If the command has stopped the script, the
  // tick finds Running false and does nothing.
  if (continues) ContinueScript();
}

// Returns false only for an unknown word; wrong arguments are reported inside and still count as
// handled.
bool TScriptInterpreter::Dispatch(const std::string& word, TScriptTokens& t) {
  if (word == "DISMISS") {
    w_.PostDismiss();
  } else if (word == "DISPLAY") {
    const int n = ComponentArg(t, word);
    const std::string name = t.Next();
    CheckEnd(t, word);
    if (w_.ComponentType(n) != ctImage)
      ScriptError("Non-image component in DISPLAY");
    else if (!w_.DisplayImage(n, name))
      ScriptError("Displayed image not in registry: " + name);
  } else if (word == "DRAGMATCH") {
    DragMatch(t);
  } else if (word == "DRAGTEXTMODE") {
    const std::string mode = UpperCaseAscii(t.Next());
    CheckEnd(t, word);
    if (mode == "OPAQUE")
      w_.SetDragTextMode(0);
    else if (mode == "TRANSPARENT")
      w_.SetDragTextMode(1);
    else
      ScriptError("Wrong argument: " + mode);
  } else if (word == "ELEMENT" || word == "TOPIC") {
    const std::int32_t element = ElementArg(t, word);
    CheckEnd(t, word);
    if (element > 0) {
      // Stopped before the move is requested, so no further line of this script runs.
      StopScript();
      w_.PostGoToElement(element);
    }
  } else if (word == "FONT") {
    const int n = ComponentArg(t, word);
    const std::string name = t.Next();
    CheckEnd(t, word);
    if (!TypeIn(w_.ComponentType(n), {ctText, ctSpell, ctSound}))
      ScriptError("Non-text component in FONT");
    else if (!w_.ApplyFont(n, name))
      ScriptError("Font not in registry in FONT");
  } else if (word == "FRAME") {
    // Looks ahead on a copy: unless the word is BACKGROUND, it is a component that ComponentArg
    // must still read from t. The background is passed on as component 0.
    TScriptTokens probe = t;
    const bool background = UpperCaseAscii(probe.Next()) == "BACKGROUND";
    int n = 0;
    if (background)
      t = probe;
    else
      n = ComponentArg(t, word);
    const std::string name = t.Next();
    CheckEnd(t, word);
    if (n > 0 && !TypeIn(w_.ComponentType(n), {ctImage, ctVideo})) {
      ScriptError("Component not of display type in FRAME");
    } else if (const std::string error = w_.DrawFrame(n, name); !error.empty()) {
      ScriptError(error);
    }
  } else if (word == "GOTO") {
    Goto(t);
  } else if (word == "HIDE" || word == "SHOW" || word == "TOGGLE") {
    const int n = ComponentArg(t, word);
    CheckEnd(t, word);
    if (word == "HIDE")
      w_.HideComponent(n);
    else if (word == "SHOW")
      w_.ShowComponent(n);
    else
      w_.ToggleComponent(n);
  } else if (word == "HIDEPROGRAM" || word == "SHOWPROGRAM") {
    // Accepted for older scripts; there is nothing to hide or show.
  } else if (word == "HITTEST") {
    const int n = ComponentArg(t, word);
    const std::string list = t.NextBracketed();
    CheckEnd(t, word);
    if (w_.ComponentType(n) != ctImage) {
      ScriptError("Component " + std::to_string(n) + " cannot be subject to hit test");
    } else {
      std::vector<TPoint> points;
      TextToPointArray(list, points);
      if (points.size() > kMaxHitPoints) points.resize(kMaxHitPoints);
      w_.SetHitTest(n, points);
    }
  } else if (word == "LABEL") {
    // Nothing to do when the line is run; the label only matters to FindLabel.
    t.Next();
    CheckEnd(t, word);
  } else if (word == "LEARN") {
    CheckEnd(t, word);
    w_.PostLearn();
  } else if (word == "LEVEL") {
    const std::string level = UpperCaseAscii(t.Next());
    CheckEnd(t, word);
    // The position in this table is the level passed on: MIDDLE gives 2. The order must therefore
    // stay as it is.
    const char* const names[] = {"BEGINNER", "BASIC", "MIDDLE", "PROFESSIONAL"};
    int value = -1;
    for (int i = 0; i < 4; ++i)
      if (level == names[i]) value = i;
    if (value < 0)
      ScriptError("Wrong LEVEL parameter: " + level);
    else if (!w_.SetUserLevel(value))
      ScriptError("LEVEL is not available in this version");
  } else if (word == "MAILTO") {
    // The script names address, subject, text and name in this order, while ComposeMail takes the
    // name first. Words left out are passed as empty.
    const std::string address = t.Next();
    const std::string subject = t.Next();
    const std::string text = t.Next();
    const std::string name = t.Next();
    if (!name.empty()) CheckEnd(t, word);
    w_.ComposeMail(name, address, subject, text);
  } else if (word == "MESSAGE") {
    // The whole rest of the line is the message, so quotes and semicolons are shown too and no end
    // check is needed.
    const std::string text = t.Rest();
    const bool changed = w_.LockDeactivation();
    ShowInformation(text);
    w_.UnlockDeactivation(changed);
  } else if (word == "MODE") {
    SetMode(t);
  } else if (word == "MOVE") {
    const int n = ComponentArg(t, word);
    const int x = CoordinateArg(t);
    const int y = CoordinateArg(t);
    CheckEnd(t, word);
    w_.MoveComponent(n, x, y);
  } else if (word == "NAVIGATION") {
    // Any word other than ON, or none, means off without an error; STATUS works the same way.
    const bool on = UpperCaseAscii(t.Next()) == "ON";
    CheckEnd(t, word);
    w_.ShowNavigation(on);
  } else if (word == "PLAY" || word == "START") {
    Play(t, word);
  } else if (word == "STATUS") {
    const bool on = UpperCaseAscii(t.Next()) == "ON";
    CheckEnd(t, word);
    if (!w_.ShowStatusBar(on)) ScriptError("STATUS is not available in this version");
  } else if (word == "STOP") {
    t.Next();
    CheckEnd(t, word);
    w_.StopAllPlayers();
  } else if (word == "TEXTOUT") {
    const int n = ComponentArg(t, word);
    std::string text = t.Next();
    CheckEnd(t, word);
    // A quoted text cannot contain a single quote, so a back quote stands for it: 'it`s' is shown
    // as "it's".
    for (char& c : text)
      if (c == '`') c = '\'';
    if (!TypeIn(w_.ComponentType(n), {ctText, ctSound, ctRTF, ctHTML}))
      ScriptError("Cannot use TEXTOUT on a non-text component");
    else
      w_.ShowText(n, text);
  } else if (word == "TIPS") {
    CheckEnd(t, word);
    if (!w_.ShowTips()) ScriptError("TIPS is not available in this version");
  } else if (word == "TRANSLATE") {
    const int n = ComponentArg(t, word);
    CheckEnd(t, word);
    if (!TypeIn(w_.ComponentType(n), {ctText, ctSpell, ctSound})) {
      ScriptError("Component does not contain text to translate");
    } else if (w_.HasTranslations()) {
      // Caught here so that the script goes on after a failed translation; the handler in
      // ExecuteScriptCommand would leave it without a continuation.
      try {
        w_.TranslateComponent(n);
      } catch (const std::exception& e) {
        ShowErrorWithException("Error translating a text component within script", &e);
      }
    }
  } else if (word == "UPLAY") {
    const int n = ComponentArg(t, word);
    CheckEnd(t, word);
    w_.PlayUserRecording(n);
    // The recording plays on its own; the script does not wait for it.
    ContinueScript();
  } else if (word == "URL") {
    OpenURLCommand(t);
  } else if (word == "WAIT") {
    const std::string token = t.Next();
    long long ms = 0;
    // A token that is no number waits 500 after its message, a number outside 1 to 60000 waits
    // 1000.
    if (!ParseNumber(token, ms)) {
      ScriptError("Wrong WAIT parameter: " + Quoted(token));
      ms = 500;
    } else if (ms < 1 || ms > 60000) {
      ScriptError("WAIT parameter out of range: " + Quoted(token));
      ms = 1000;
    }
    CheckEnd(t, word);
    w_.ArmScriptTimer(int(ms));
  } else if (word == "WAITFRAME") {
    const int n = ComponentArg(t, word);
    const std::string token = t.Next();
    long long frame = 0;
    if (!ParseNumber(token, frame)) {
      ScriptError("Wrong WAITFRAME parameter: " + Quoted(token));
      frame = 1;
    }
    CheckEnd(t, word);
    std::int64_t position = 0;
    if (!w_.PlayerPosition(n, position))
      ScriptError("Device is closed");
    else if (position < frame)
      LinePointer = currentLine_;  // the same line again at the next tick
  } else if (word == "WAITGRADE") {
    CheckEnd(t, word);
    const int n = ScriptComponentNumber();
    // No timer is armed: the script rests until GradeGiven clears this number.
    WaitGradeComponent = n > 0 ? n : w_.CurrentComponent();
  } else {
    return false;
  }
  return true;
}

void TScriptInterpreter::Goto(TScriptTokens& t) {
  const std::string token = t.Next();
  long long line = 0;
  if (ParseNumber(token, line)) {
    // At least 1, so that the range tested below is never empty.
    const long long count = std::max<long long>(1, lines_.size());
    if (line < 1 || line > count) {
      ScriptError("Wrong GOTO line: " + token);
      // A wrong line goes to the nearest end: in a script of 50 lines, GOTO 80 continues at 50.
      line = line < 1 ? 1 : count;
    }
    CheckEnd(t, "GOTO");
    LinePointer = int(line);
    return;
  }
  // Cut to the same length as in FindLabel, or a long label would never match. If it is not found,
  // the script goes on with the next line.
  const std::string label = token.substr(0, kLabelLength);
  const int found = FindLabel(label);
  CheckEnd(t, "GOTO");
  if (found == 0)
    ScriptError("Wrong GOTO label: " + label);
  else
    LinePointer = found;
}

// Returns the line number, counted from 1, of the first matching LABEL, or 0. The label itself is
// compared with regard to case, unlike the command word.
int TScriptInterpreter::FindLabel(const std::string& label) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    // Cheap test before the line is taken apart: LABEL lines only.
    std::size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    if (line.size() - p < 5 || !SameText(line.substr(p, 5), "LABEL")) continue;
    TScriptTokens t(line);
    // The test above only sees the first five letters, so a word such as LABELS passes it and is
    // sorted out here.
    if (UpperCaseAscii(t.Next()) != "LABEL") continue;
    if (t.Next().substr(0, kLabelLength) == label) return int(i + 1);
  }
  return 0;
}

void TScriptInterpreter::Play(TScriptTokens& t, const std::string& word) {
  const int n = ComponentArg(t, word);
  CheckEnd(t, word);
  const std::uint8_t type = w_.ComponentType(n);
  // START goes on by itself; PLAY goes on here when nothing will report the end of playing.
  const bool play = word == "PLAY";
  if (!TypeIn(type, {ctSound, ctVideo, ctScript, ctBinary})) {
    ScriptError("Component cannot be played: " + std::to_string(n));
    if (play) ContinueScript();
    return;
  }
  if (type == ctScript) {
    // A script that starts itself, or one that started it, would run for ever: the loop is stopped.
    const auto from = std::find(PlayChain.begin(), PlayChain.end(), n);
    if (from != PlayChain.end()) {
      std::string loop;
      // Lists the loop from the first appearance of the component: with the chain 2, 3, 5 and 5
      // starting 3, the text is "#3 > #5 > #3".
      for (auto k = from; k != PlayChain.end(); ++k) loop += "#" + std::to_string(*k) + " > ";
      loop += "#" + std::to_string(n);
      const std::string text = ScriptErrorText("The script would start itself again without end (" + loop +
                                               "): it was stopped");
      // Stopped before the message opens, so that no tick can run another line while it is shown.
      StopScript();
      const bool changed = w_.LockDeactivation();
      ShowError(text);
      w_.UnlockDeactivation(changed);
      return;
    }
  }
  if (type == ctBinary) {
    // A script never starts a program by itself: the user agrees every time.
    if (AskYesNoCancelDefaultNo("A script wants to run this program:\r\n" + w_.DescribeProgram(n) +
                                "\r\nRun it only if you are sure it comes from a trusted source\r\n"
                                "Do you want to run this file?") == mrYes)
      w_.StartProgram(n);
    // PLAY does not wait for the program to end, and goes on in the same way when the user
    // declines.
    if (play) ContinueScript();
    return;
  }
  // Set before the request is posted, so that PlayEnded finds it. PLAY arms no timer here; START
  // is continued by ExecuteScriptCommand.
  PlayWait = play;
  w_.PostPlayComponent(n);
}

void TScriptInterpreter::DragMatch(TScriptTokens& t) {
  TDragMatchSetup setup;
  // The first word decides the form: a bracket means a list of labels and a list of images (mode
  // 2), anything else a picture component with labels and rectangles (mode 1). It is read on a
  // copy because both forms read it again.
  TScriptTokens probe = t;
  const std::string first = probe.Next();
  if (!first.empty() && first[0] == '[') {
    setup.Mode = 2;
    TextToIntArray(t.NextBracketed(), setup.Labels);
    TextToIntArray(t.NextBracketed(), setup.Images);
    CheckEnd(t, "DRAGMATCH");
    if (setup.Labels.size() > kMaxListItems) setup.Labels.resize(kMaxListItems);
    if (setup.Images.size() > kMaxListItems) setup.Images.resize(kMaxListItems);
    w_.SetDragMatch(setup);
    return;
  }
  const int n = ComponentArg(t, "DRAGMATCH");
  const std::string labels = t.NextBracketed();
  const std::string rectangles = t.NextBracketed();
  CheckEnd(t, "DRAGMATCH");
  if (w_.ComponentType(n) != ctImage) {
    ScriptError("Component " + std::to_string(n) + " cannot be subject to drag-and-match test");
    w_.SetDragMatch({});
    return;
  }
  setup.Mode = 1;
  setup.Picture = n;
  TextToIntArray(labels, setup.Labels);
  TextToRectArray(rectangles, setup.Rectangles);
  if (setup.Labels.size() > kMaxListItems) setup.Labels.resize(kMaxListItems);
  // Two entries make one rectangle, so 20 are kept for 10 labels. Cutting both lists before the
  // comparison lets 12 labels with 12 rectangles pass as 10 and 10.
  if (setup.Rectangles.size() > 2 * kMaxListItems) setup.Rectangles.resize(2 * kMaxListItems);
  const std::size_t count = setup.Rectangles.size() / 2;
  if (count != setup.Labels.size()) {
    ScriptError("Label-vs-Rectangle number mismatch: " + std::to_string(count) + "<>" +
                std::to_string(setup.Labels.size()));
    // An empty setup is handed over in place of the mismatched one.
    w_.SetDragMatch({});
    return;
  }
  w_.SetDragMatch(setup);
}

void TScriptInterpreter::SetMode(TScriptTokens& t) {
  const std::string mode = UpperCaseAscii(t.Next());
  CheckEnd(t, "MODE");
  // Each branch below sets the level or leaves the method. The comparison with the current level
  // relies on the levels being ordered from fewer rights to more.
  TAccessLevel level;
  if (mode == "READ")
    level = alReadOnly;
  else if (mode == "LEARN")
    level = alLearnOnly;
  else if (mode == "FULL")
    level = alFullAccess;
  else {
    ScriptError("Wrong MODE parameter: " + mode);
    return;
  }
  // A script may take rights away, never give them: the user raises the mode himself.
  if (level > CurrentAccessLevel()) {
    ScriptError("A script cannot raise the access mode: " + mode);
    return;
  }
  // With the level unchanged, the window is not notified.
  if (level == CurrentAccessLevel()) return;
  SetAccessLevel(level);
  w_.AccessLevelChanged();
}

void TScriptInterpreter::OpenURLCommand(TScriptTokens& t) {
  const std::string address = t.Next();
  CheckEnd(t, "URL");
  if (address.empty()) return;
  // Web and mail addresses open without a question, in upper or lower case; anything else, such as
  // a file path or an address without one of these beginnings, needs the user's yes.
  const bool web = StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://") ||
                   StartsWithNoCase(address, "mailto:");
  if (!web && AskYesNoCancelDefaultNo("A script wants to open:\r\n" + address +
                                      "\r\nOpen it only if you trust this script\r\nDo you want to open it?") != mrYes)
    return;
  w_.OpenAddress(address);
}
