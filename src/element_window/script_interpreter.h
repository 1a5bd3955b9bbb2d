#pragma once
// The component script language. A Script component's button runs a small script that drives the shown
// element (show, hide, move, play, wait, jump, drag-and-match and hit tests, ...). The interpreter runs
// one line per tick of the element window's script timer, so the window stays responsive; it decides
// what a line means and asks the window (IScriptWindow) to carry it out. Scripts never start programs
// or open unknown addresses without asking, and never raise the access mode.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_lists.h"

// One script line taken apart: blank-separated tokens, a token that begins with an apostrophe runs to
// the next apostrophe (the apostrophes are dropped); trailing blanks, CR and LF are ignored.
class TScriptTokens {
 public:
  explicit TScriptTokens(std::string_view line);
  // The next token; empty at the end of the line.
  std::string Next();
  // The line from the next token on (for MESSAGE).
  std::string Rest();
  // Nothing follows but blanks or a comment (a token beginning with ";").
  bool CommentOrEnd();
  // The next token and, when it begins with "[" without closing it, the tokens up to the one that does.
  std::string NextBracketed();

 private:
  void SkipBlanks();
  std::string_view s_;
  std::size_t pos_ = 0;
};

// A drag-and-match exercise as a script sets it up.
struct TDragMatchSetup {
  int Mode = 0;                        // 0 off, 1 one picture with rectangles, 2 several pictures
  int Picture = 0;                     // mode 1: the match picture's component
  std::vector<std::int32_t> Labels;    // at most 10
  std::vector<TPoint> Rectangles;      // mode 1: two corner points per rectangle, at most 10 rectangles
  std::vector<std::int32_t> Images;    // mode 2: component numbers, at most 10
};

// What a script needs of the element window.
class IScriptWindow {
 public:
  virtual ~IScriptWindow() = default;
  // ---- the shown element ----
  virtual int ComponentCount() = 0;
  virtual std::uint8_t ComponentType(int n) = 0;
  // The first component whose member's registered name is exactly name; 0 for none.
  virtual int FindComponentByName(const std::string& name) = 0;
  virtual std::int32_t ElementCount() = 0;
  // The collection's "Block players" switch.
  virtual bool PlayersBlocked() = 0;
  // The filespace slot of the component's script member (0 when the member has none); -1 when the
  // component holds no script member.
  virtual std::int32_t ScriptSlotOfComponent(int n) = 0;
  // The slot's file with the extension "scr"; empty when there is none.
  virtual std::string ScriptSlotFile(std::int32_t slot) = 0;
  virtual int CurrentComponent() = 0;

  // ---- the timer and the window's own messages ----
  // Runs the next line after ms milliseconds (the script timer).
  virtual void ArmScriptTimer(int ms) = 0;
  virtual void PostDismiss() = 0;
  virtual void PostGoToElement(std::int32_t element) = 0;
  virtual void PostLearn() = 0;
  virtual void PostPlayComponent(int n) = 0;
  virtual void SetScriptButtonState(int n, int state) = 0;  // 0 idle, 1 running
  virtual void ClearHint() = 0;
  // The deactivation lock around a modal box; Lock tells whether it changed it.
  virtual bool LockDeactivation() = 0;
  virtual void UnlockDeactivation(bool changed) = 0;
  // Stops every running script of the element (TElWind.TerminateScripts).
  virtual void TerminateScripts() = 0;

  // ---- components ----
  virtual void HideComponent(int n) = 0;
  // Visible and in front, when it has a control.
  virtual void ShowComponent(int n) = 0;
  virtual void ToggleComponent(int n) = 0;
  // Display state, then the control moved to (x, y) keeping its size.
  virtual void MoveComponent(int n, int x, int y) = 0;
  // The text shown by a Text, Sound, RTF or HTML component, its member unchanged.
  virtual void ShowText(int n, const std::string& text) = 0;
  // The image member of that name shown in n; false when no member has that name.
  virtual bool DisplayImage(int n, const std::string& name) = 0;
  // The font member of that name shown in n; false when no member has that name.
  virtual bool ApplyFont(int n, const std::string& name) = 0;
  // The image member drawn as a frame onto n (0: the background); an error text, empty when drawn.
  virtual std::string DrawFrame(int n, const std::string& name) = 0;
  virtual bool HasTranslations() = 0;
  virtual void TranslateComponent(int n) = 0;
  virtual void StopAllPlayers() = 0;
  virtual void CloseAllPlayers() = 0;
  // The player's position; false when its device is closed.
  virtual bool PlayerPosition(int n, std::int64_t& position) = 0;
  // The learner's own recording for the shown element.
  virtual void PlayUserRecording(int n) = 0;
  // A program component: the text that names it to the user, and starting it (already confirmed).
  virtual std::string DescribeProgram(int n) = 0;
  virtual void StartProgram(int n) = 0;

  // ---- tests and learning ----
  virtual void SetDragMatch(const TDragMatchSetup& setup) = 0;
  virtual void SetDragTextMode(int mode) = 0;
  virtual void SetHitTest(int n, const std::vector<TPoint>& points) = 0;

  // ---- the window and the program; false where the program has no such thing ----
  virtual void ShowNavigation(bool on) = 0;
  virtual bool ShowStatusBar(bool on) = 0;
  virtual bool SetUserLevel(int level) = 0;
  virtual bool ShowTips() = 0;
  // The access level was lowered.
  virtual void AccessLevelChanged() = 0;
  // An address handed to the desktop through the opening policy.
  virtual void OpenAddress(const std::string& address) = 0;
  // The mail program's compose window with the message.
  virtual void ComposeMail(const std::string& name, const std::string& address, const std::string& subject,
                           const std::string& body) = 0;
};

class TScriptInterpreter {
 public:
  explicit TScriptInterpreter(IScriptWindow& window) : w_(window) {}

  // Loads the script file of a filespace slot; button: the Script component whose button runs it (0 none).
  bool LoadScript(std::int32_t slot, int button);
  // The lines of a script given directly.
  void LoadLines(std::vector<std::string> lines, int button);
  void StartScript();
  // The timer's tick: the line at the line pointer, or the end of the script.
  void ExecuteScriptLine();
  void StopScript();
  // The next line at the next tick.
  void ContinueScript();
  void ExecuteScriptCommand(const std::string& line);
  // The box with OK (go on) and Cancel (terminate the element's scripts).
  void ScriptError(const std::string& message);
  int ScriptComponentNumber() const { return Running ? button_ : 0; }

  // The element window's part: a Script component's button or a PLAY of it; the button clicked.
  // byScript: started by a PLAY or START of a running script (it joins PlayChain).
  void LaunchScript(int compNo, bool byScript = false);
  void PlayButtonClick(int compNo);
  // The media player finished playing: a script waiting for it goes on.
  void PlayEnded();
  // A grade was given: a script waiting for it goes on.
  void GradeGiven();

  bool Running = false;
  bool PlayWait = false;
  // The component a grade is awaited for (WAITGRADE); 0 none.
  int WaitGradeComponent = 0;
  // The next line to run, from 1.
  int LinePointer = 1;
  // The Script components started by one another's PLAY or START since the learner started the first:
  // a script that would start one of them again forms a loop and is stopped.
  std::vector<int> PlayChain;
  // Each start of a script is a new run; a play a run asked for is dropped once that run was stopped
  // (rather than ended by itself), so that Stop ends a script even while its PLAY waits to be handled.
  int RunSerial = 0;
  bool PlayCancelled(std::intptr_t run) const { return run != 0 && run == cancelledRun_; }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  int ComponentArg(TScriptTokens& t, const std::string& word);
  std::int32_t ElementArg(TScriptTokens& t, const std::string& word);
  int CoordinateArg(TScriptTokens& t);
  void CheckEnd(TScriptTokens& t, const std::string& word);
  bool Dispatch(const std::string& word, TScriptTokens& t);
  void Goto(TScriptTokens& t);
  void Play(TScriptTokens& t, const std::string& word);
  void DragMatch(TScriptTokens& t);
  void SetMode(TScriptTokens& t);
  void OpenURLCommand(TScriptTokens& t);
  // The line of the label, 0 when no LABEL line names it.
  int FindLabel(const std::string& label) const;
  // The text of a script error box: the line, the message, the component and the line number.
  std::string ScriptErrorText(const std::string& message) const;
  int cancelledRun_ = 0;
  bool ending_ = false;

  IScriptWindow& w_;
  std::vector<std::string> lines_;
  int button_ = 0;
  int currentLine_ = 0;
  std::string current_;
};

// The lines of a script text (CR LF or LF); a final line break adds no empty line.
std::vector<std::string> SplitScriptLines(const std::string& text);
