#pragma once
// The element window's script runner: the script timer, the interpreter, and what a script asks of the
// shown element carried out on the window's controls. One runner per element window, made when first
// needed.
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "element_window/media_logic.h"
#include "element_window/script_interpreter.h"

class TElWind;
class TPlayerForm;

class TElWindScripts : public QObject, public IScriptWindow {
  Q_OBJECT
 public:
  explicit TElWindScripts(TElWind& window);
  ~TElWindScripts() override;
  // The runner of the window (made on first use).
  static TElWindScripts& Of(TElWind& window);

  TScriptInterpreter& Interpreter() { return interpreter_; }
  QTimer ScriptTimer;
  void ScriptTimerTimer();
  // A filespace slot's ".scr" file run without a button (internal links); false when it cannot load.
  bool RunSlotScript(std::int32_t slot);
  // The hit test and drag-and-match exercise a script set up (cleared with the element).
  int HitTestComponent = 0;
  TDragMatchSetup DragMatch;
  // The exercise while it runs: its kind (0 none, 1 one picture, 2 several), pairs and the label held.
  int MatchKind = 0;
  std::vector<TDragMatchPair> MatchPairs;
  // A label dropped at (x, y) in the canvas's coordinates; grades the repetition when the drop ends it.
  void DropTestLabel(int label, int x, int y);
  // Whether n is a label of the running exercise.
  bool InDragTest(int n) const {
    if (MatchKind == 0) return false;
    for (const auto& pair : MatchPairs)
      if (pair.Label == n) return true;
    return false;
  }
  int DragTextMode = 0;
  // A new element: no test of the last one stays, and no grade is awaited.
  void ResetElementState();
  // The main window's user level (the shell installs it).
  static std::function<void(int level)> OnSetUserLevel;
  // The access level changed under a script: the main window applies it to every window (the shell
  // installs it).
  static std::function<void()> OnAccessLevelChanged;
  // The status bar window shown or hidden, and the question of the day (the shell installs them).
  static std::function<void(bool on)> OnShowStatusBar;
  static std::function<void()> OnShowTips;

  // ---- IScriptWindow ----
  int ComponentCount() override;
  std::uint8_t ComponentType(int n) override;
  int FindComponentByName(const std::string& name) override;
  std::int32_t ElementCount() override;
  bool PlayersBlocked() override;
  std::int32_t ScriptSlotOfComponent(int n) override;
  std::string ScriptSlotFile(std::int32_t slot) override;
  int CurrentComponent() override;
  void ArmScriptTimer(int ms) override;
  void PostDismiss() override;
  void PostGoToElement(std::int32_t element) override;
  void PostLearn() override;
  void PostPlayComponent(int n) override;
  void SetScriptButtonState(int n, int state) override;
  void ClearHint() override;
  bool LockDeactivation() override;
  void UnlockDeactivation(bool changed) override;
  void TerminateScripts() override;
  void HideComponent(int n) override;
  void ShowComponent(int n) override;
  void ToggleComponent(int n) override;
  void MoveComponent(int n, int x, int y) override;
  void ShowText(int n, const std::string& text) override;
  bool DisplayImage(int n, const std::string& name) override;
  bool ApplyFont(int n, const std::string& name) override;
  std::string DrawFrame(int n, const std::string& name) override;
  bool HasTranslations() override;
  void TranslateComponent(int n) override;
  void StopAllPlayers() override;
  void CloseAllPlayers() override;
  bool PlayerPosition(int n, std::int64_t& position) override;
  void PlayUserRecording(int n) override;
  std::string DescribeProgram(int n) override;
  void StartProgram(int n) override;
  void SetDragMatch(const TDragMatchSetup& setup) override;
  void SetDragTextMode(int mode) override { DragTextMode = mode; }
  void SetHitTest(int n, const std::vector<TPoint>& points) override;
  void ShowNavigation(bool on) override;
  bool ShowStatusBar(bool on) override;
  bool SetUserLevel(int level) override;
  bool ShowTips() override;
  void AccessLevelChanged() override;
  void OpenAddress(const std::string& address) override;
  void ComposeMail(const std::string& name, const std::string& address, const std::string& subject,
                   const std::string& body) override;

 protected:
  // A click on the hit-tested picture grades the repetition by its hit area.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool GradeFromHitArea(int x, int y);
  // Mouse on a label of the drag-and-match exercise: press grabs, move carries, release drops.
  bool TrackTestLabel(QWidget* control, QEvent* event);
  int heldLabel_ = 0;
  bool hitPressed_ = false;  // the press answered the hit test
  int grabX_ = 0, grabY_ = 0;
  bool Valid(int n);
  // An image or font member by its exact name; 0 when none.
  std::int32_t MemberNamed(std::uint8_t kind, const std::string& name);
  // The waited play is over: the pane's listeners are as before the wait and the script goes on.
  void ReleasePlayer(TPlayerForm& pane, std::function<void()> previous);
  TElWind& w_;
  TScriptInterpreter interpreter_{*this};
};
