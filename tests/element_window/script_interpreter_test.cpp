// The script language against a recorded element window: arguments, fallbacks, jumps, waits and what a
// script may not do without asking.
#include "element_window/script_interpreter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "components/component_records.h"
#include "foundation/access_level.h"
#include "support/scripted_sink.h"
#include "support/temp_dir.h"

namespace {

// Records what the interpreter asks of the window, as "WORD args" lines.
class TMockWindow : public IScriptWindow {
 public:
  // Components are numbered from 1 in this order, and the tests rely on it: 1 and 4 are texts, 2
  // is an image, 3 a sound, 5 a program and 6 the script itself. Changing the order changes which
  // commands are refused.
  std::vector<std::uint8_t> types{ctText, ctImage, ctSound, ctText, ctBinary, ctScript};
  // Hello is a text and Bell a sound, so commands can be tried with a name in place of a number.
  std::map<std::string, int> names{{"Hello", 4}, {"Bell", 3}};
  std::vector<std::string> calls;
  // Nothing fires by itself: arming only stores the interval. An empty list after a line means
  // that the script waits for something other than time.
  std::vector<int> timer;  // armed intervals
  std::int64_t position = 0;
  bool playerOpen = true;
  bool blocked = false;
  std::string slotFile;
  int terminated = 0;
  // Set by the fixture after the interpreter exists, so that terminating scripts can reach back
  // into it.
  TScriptInterpreter* interpreter = nullptr;

  void Call(const std::string& s) { calls.push_back(s); }
  int ComponentCount() override { return int(types.size()); }
  std::uint8_t ComponentType(int n) override {
    // Component numbers start at 1 and the vector at 0. A number outside the range gives ctNone
    // instead of reading past the end.
    return n >= 1 && n <= int(types.size()) ? types[std::size_t(n - 1)] : std::uint8_t(ctNone);
  }
  int FindComponentByName(const std::string& name) override {
    // The lookup respects letter case and answers 0 for an unknown name, a number that no
    // component has. This is why SHOW Hello works and SHOW hello falls back.
    auto it = names.find(name);
    return it == names.end() ? 0 : it->second;
  }
  // The limit for jumps to elements: 51 is the first number refused.
  std::int32_t ElementCount() override { return 50; }
  bool PlayersBlocked() override { return blocked; }
  // Only the script component has a slot, number 7, which reappears in the message about a file
  // that cannot be loaded.
  std::int32_t ScriptSlotOfComponent(int n) override { return n == 6 ? 7 : -1; }
  std::string ScriptSlotFile(std::int32_t) override { return slotFile; }
  int CurrentComponent() override { return 2; }
  void ArmScriptTimer(int ms) override { timer.push_back(ms); }
  void PostDismiss() override { Call("DISMISS"); }
  void PostGoToElement(std::int32_t e) override { Call("GOTOELEMENT " + std::to_string(e)); }
  void PostLearn() override { Call("LEARN"); }
  void PostPlayComponent(int n) override { Call("PLAYCOMPONENT " + std::to_string(n)); }
  void SetScriptButtonState(int n, int state) override {
    Call("BUTTON " + std::to_string(n) + " " + std::to_string(state));
  }
  void ClearHint() override {}
  bool LockDeactivation() override { return true; }
  void UnlockDeactivation(bool) override {}
  void TerminateScripts() override {
    ++terminated;
    // The real window would end the script here, so the mock does too. The check for Running keeps
    // a script that has already ended from being stopped again.
    if (interpreter && interpreter->Running) interpreter->StopScript();
  }
  void HideComponent(int n) override { Call("HIDE " + std::to_string(n)); }
  void ShowComponent(int n) override { Call("SHOW " + std::to_string(n)); }
  void ToggleComponent(int n) override { Call("TOGGLE " + std::to_string(n)); }
  void MoveComponent(int n, int x, int y) override {
    Call("MOVE " + std::to_string(n) + " " + std::to_string(x) + " " + std::to_string(y));
  }
  void ShowText(int n, const std::string& text) override { Call("TEXT " + std::to_string(n) + " " + text); }
  bool DisplayImage(int n, const std::string& name) override {
    Call("DISPLAY " + std::to_string(n) + " " + name);
    // Cat is the only image the mock's registry knows; other names are recorded and then refused,
    // so a test sees both the attempt and the error.
    return name == "Cat";
  }
  bool ApplyFont(int, const std::string& name) override { return name == "Arial"; }
  std::string DrawFrame(int n, const std::string& name) override {
    Call("FRAME " + std::to_string(n) + " " + name);
    // The result is the error text itself, and an empty one means success.
    return name == "Cat" ? "" : "Image not in registry in FRAME";
  }
  bool HasTranslations() override { return true; }
  void TranslateComponent(int n) override { Call("TRANSLATE " + std::to_string(n)); }
  void StopAllPlayers() override { Call("STOPPLAYERS"); }
  void CloseAllPlayers() override { Call("CLOSEPLAYERS"); }
  bool PlayerPosition(int, std::int64_t& p) override {
    p = position;
    return playerOpen;
  }
  void PlayUserRecording(int n) override { Call("UPLAY " + std::to_string(n)); }
  std::string DescribeProgram(int n) override { return "Program #" + std::to_string(n); }
  void StartProgram(int n) override { Call("RUN " + std::to_string(n)); }
  void SetDragMatch(const TDragMatchSetup& s) override {
    // Only the mode and the sizes of the lists are recorded. Two rectangles are counted as 4 here,
    // since each is stored as two corner points. A refused setup shows as four zeros.
    Call("DRAGMATCH " + std::to_string(s.Mode) + " " + std::to_string(s.Labels.size()) + " " +
         std::to_string(s.Rectangles.size()) + " " + std::to_string(s.Images.size()));
  }
  void SetDragTextMode(int mode) override { Call("DRAGTEXTMODE " + std::to_string(mode)); }
  void SetHitTest(int n, const std::vector<TPoint>& points) override {
    Call("HITTEST " + std::to_string(n) + " " + std::to_string(points.size()));
  }
  void ShowNavigation(bool on) override { Call(on ? "NAVIGATION ON" : "NAVIGATION OFF"); }
  bool ShowStatusBar(bool) override { return false; }
  bool SetUserLevel(int level) override {
    Call("LEVEL " + std::to_string(level));
    return true;
  }
  // Answering false makes the interpreter report that TIPS is not available.
  bool ShowTips() override { return false; }
  void AccessLevelChanged() override { Call("ACCESS"); }
  void OpenAddress(const std::string& a) override { Call("OPEN " + a); }
  void ComposeMail(const std::string& name, const std::string& address, const std::string& subject,
                   const std::string& body) override {
    Call("MAIL " + name + "|" + address + "|" + subject + "|" + body);
  }
};

struct ScriptTest : ::testing::Test {
  ScriptedSink sink;
  TMockWindow window;
  // The interpreter is built on the window, so the window must be declared before it.
  TScriptInterpreter script{window};
  ScriptTest() { window.interpreter = &script; }
  // The access level is global and the MODE test lowers it. Restoring it here keeps later tests
  // from starting with fewer rights.
  ~ScriptTest() override { SetAccessLevel(alFullAccess); }

  // Runs one line as the timer would; the error boxes it showed.
  std::vector<std::string> Run(const std::string& line) {
    // The records are emptied first, so what a test finds afterwards comes from this one line.
    // Queued answers have to be given before the call.
    sink.Clear();
    window.calls.clear();
    window.timer.clear();
    script.ExecuteScriptCommand(line);
    return sink.Texts();
  }
  // Runs a whole script tick by tick (at most limit ticks), as the timer drives it.
  void RunScript(std::vector<std::string> lines, int limit = 1000) {
    // The 6 names the component the script belongs to, the one whose button is reset at the end.
    script.LoadLines(std::move(lines), 6);
    window.timer.clear();
    script.StartScript();
    // The loop ends when the script stops, when no timer is armed, or at the limit, which keeps a
    // script that jumps in circles from hanging the test.
    for (int i = 0; i < limit && script.Running && !window.timer.empty(); ++i) {
      // The list is emptied before the line runs, so another tick follows only if this very line
      // arms the timer again.
      window.timer.clear();
      script.ExecuteScriptLine();
    }
  }
  static std::string ErrorOf(const std::vector<std::string>& boxes) {
    // No box means no error, which lets a table row expect an empty text.
    if (boxes.empty()) return {};
    const std::string& text = boxes.front();
    const std::size_t at = text.find("Error: ");
    if (at == std::string::npos) return text;
    // The 7 skips the marker itself, and the text ends at the next line break: a box with Error:
    // Wrong component in HIDE: 0 gives Wrong component in HIDE: 0.
    return text.substr(at + 7, text.find("\r\n", at) - at - 7);
  }
};

TEST_F(ScriptTest, TokensQuoteWithApostrophesAndIgnoreTheLineEnd) {
  // Blanks separate tokens, apostrophes keep a b c together, and a semicolon starts a comment that
  // counts as the end of the line.
  TScriptTokens t("  TEXTOUT  2 'a b c'  ;note \r\n");
  EXPECT_EQ(t.Next(), "TEXTOUT");
  EXPECT_EQ(t.Next(), "2");
  EXPECT_EQ(t.Next(), "a b c");
  EXPECT_TRUE(t.CommentOrEnd());
  TScriptTokens open("X 'not closed");
  open.Next();
  // A missing closing apostrophe is no error: the token takes the rest of the line, and the next
  // one is empty.
  EXPECT_EQ(open.Next(), "not closed");
  EXPECT_EQ(open.Next(), "");
  TScriptTokens bracket("[(1,2) (3,4)] rest");
  // A bracketed list is one token despite the blank inside it, and that blank is dropped.
  EXPECT_EQ(bracket.NextBracketed(), "[(1,2)(3,4)]");
  EXPECT_EQ(bracket.Next(), "rest");
  // Both kinds of line end are accepted. An empty line in the middle is kept so that line numbers
  // stay right, but the final line end adds no further line.
  EXPECT_EQ(SplitScriptLines("A\r\nB\n\nC\r\n"), (std::vector<std::string>{"A", "B", "", "C"}));
}

TEST_F(ScriptTest, CommandsAndTheirArgumentChecks) {
  // Many wrong arguments are reported and the command is still carried out with a fallback: TOGGLE
  // 0 acts on 1, TOGGLE 99 on the last component, 6, and MOVE 1 2000 5 moves to 10. A component of
  // the wrong type is refused instead, with no call, except in DRAGMATCH, which passes on an empty
  // setup.
  struct Case {
    const char* line;
    const char* call;   // the first thing done, "" for nothing
    const char* error;  // the error reported, "" for none
  };
  for (const Case& c : std::vector<Case>{
           {"hide 2", "HIDE 2", ""},
           {"HIDE 2 3", "HIDE 2", "Too many parameters in HIDE"},
           {"HIDE 2 ;gone", "HIDE 2", ""},
           {"SHOW Hello", "SHOW 4", ""},
           {"SHOW hello", "SHOW 1", "Wrong SHOW parameter: \"hello\""},
           {"TOGGLE 0", "TOGGLE 1", "Wrong component in TOGGLE: 0"},
           {"TOGGLE 99", "TOGGLE 6", "Component index out of range in TOGGLE: 99"},
           {"MOVE 1 2000 5", "MOVE 1 10 5", "Coordinate out of range in MOVE: 2000"},
           {"MOVE 1 x 5", "MOVE 1 1 5", "Wrong MOVE parameter: \"x\""},
           {"TEXTOUT 1 'It`s here'", "TEXT 1 It's here", ""},
           {"TEXTOUT 2 'x'", "", "Cannot use TEXTOUT on a non-text component"},
           {"DISPLAY 2 Cat", "DISPLAY 2 Cat", ""},
           {"DISPLAY 2 Dog", "DISPLAY 2 Dog", "Displayed image not in registry: Dog"},
           {"DISPLAY 1 Cat", "", "Non-image component in DISPLAY"},
           {"FONT 2 Arial", "", "Non-text component in FONT"},
           {"FONT 1 Nope", "", "Font not in registry in FONT"},
           {"FRAME BACKGROUND Cat", "FRAME 0 Cat", ""},
           {"FRAME 1 Cat", "", "Component not of display type in FRAME"},
           {"FRAME 2 Dog", "FRAME 2 Dog", "Image not in registry in FRAME"},
           {"HITTEST 2 [(1,1)(5,1)(5,5)]", "HITTEST 2 3", ""},
           {"HITTEST 1 [(1,1)]", "", "Component 1 cannot be subject to hit test"},
           {"DRAGMATCH 2 [1,2] [(0,0,5,5)(5,5,9,9)]", "DRAGMATCH 1 2 4 0", ""},
           {"DRAGMATCH 2 [1,2] [(0,0,5,5)]", "DRAGMATCH 0 0 0 0", "Label-vs-Rectangle number mismatch: 1<>2"},
           {"DRAGMATCH 1 [1] [(0,0,5,5)]", "DRAGMATCH 0 0 0 0",
            "Component 1 cannot be subject to drag-and-match test"},
           {"DRAGMATCH [1,2,3] [2,3]", "DRAGMATCH 2 3 0 2", ""},
           {"DRAGTEXTMODE transparent", "DRAGTEXTMODE 1", ""},
           {"DRAGTEXTMODE GLASS", "", "Wrong argument: GLASS"},
           {"TRANSLATE 1", "TRANSLATE 1", ""},
           {"TRANSLATE 2", "", "Component does not contain text to translate"},
           {"LEVEL Middle", "LEVEL 2", ""},
           {"LEVEL Expert", "", "Wrong LEVEL parameter: EXPERT"},
           {"NAVIGATION on", "NAVIGATION ON", ""},
           {"NAVIGATION maybe", "NAVIGATION OFF", ""},
           {"STOP all", "STOPPLAYERS", ""},
           {"LEARN", "LEARN", ""},
           {"LEARN now", "LEARN", "Too many parameters in LEARN"},
           {"DISMISS whatever you say", "DISMISS", ""},
           {"ELEMENT 12", "GOTOELEMENT 12", ""},
           {"TOPIC 51", "", "Too high TOPIC parameter: \"51\""},
           {"ELEMENT x", "", "Wrong ELEMENT parameter: \"x\""},
           {"ELEMENT 0", "", ""},
           {"MAILTO a@b.c 'Hi there' Body Ann", "MAIL Ann|a@b.c|Hi there|Body", ""},
           {"MAILTO a@b.c", "MAIL |a@b.c||", ""},
           {"TIPS", "", "TIPS is not available in this version"},
           {"LABEL Here", "", ""},
           {"LABEL Here There", "", "Too many parameters in LABEL"},
           {"; only a comment", "", ""},
           {"SHOWPROGRAM", "", ""},
           {"JUMP 3", "", "Unknown command JUMP"},
       }) {
    const std::vector<std::string> boxes = Run(c.line);
    // Only the first call is compared, so a row does not show whether others followed it.
    EXPECT_EQ(window.calls.empty() ? "" : window.calls.front(), std::string(c.call)) << c.line;
    EXPECT_EQ(ErrorOf(boxes), std::string(c.error)) << c.line;
    // One faulty line may open one box at most, even if several of its arguments are wrong.
    EXPECT_LE(boxes.size(), 1u) << c.line;
  }
}

TEST_F(ScriptTest, TheErrorBoxNamesLineAndComponentAndCancelStopsTheScript) {
  // The answer is queued before the run, because the box opens in the middle of the script.
  sink.Answer(mrCancel);
  RunScript({"HIDE 1", "HIDE 0", "SHOW 1"});
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::ErrorOkCancel);
  // The line number in the box counts from 1, and the command is quoted as written, so an author
  // can find it in the script.
  EXPECT_EQ(sink.shown[0].text,
            "Script error!\r\nCommand: HIDE 0\r\nError: Wrong component in HIDE: 0\r\n"
            "Script component: #6\r\nScript line: #2");
  EXPECT_FALSE(script.Running);
  EXPECT_EQ(window.terminated, 1);
  // Cancel ends the script: the line after it never runs.
  for (const std::string& c : window.calls) EXPECT_NE(c, "SHOW 1");
}

TEST_F(ScriptTest, WaitsArmTheTimerWithTheirFallbacks) {
  // There are two fallbacks: a number outside the range waits 1000 ms, and a word that is no
  // number waits 500. Either way the script goes on after the report.
  struct Case { const char* line; int ms; const char* error; };
  for (const Case& c : std::vector<Case>{{"WAIT 250", 250, ""},
                                         {"WAIT 0", 1000, "WAIT parameter out of range: \"0\""},
                                         {"WAIT 60001", 1000, "WAIT parameter out of range: \"60001\""},
                                         {"WAIT soon", 500, "Wrong WAIT parameter: \"soon\""}}) {
    const auto boxes = Run(c.line);
    EXPECT_EQ(window.timer, std::vector<int>{c.ms}) << c.line;
    EXPECT_EQ(ErrorOf(boxes), c.error) << c.line;
  }
  // Other commands go on at the next tick.
  Run("HIDE 1");
  // An ordinary command arms the shortest interval instead of running the next line directly, so
  // control returns to the window between lines.
  EXPECT_EQ(window.timer, std::vector<int>{1});
}

TEST_F(ScriptTest, GotoJumpsToLinesAndLabels) {
  std::vector<std::string> lines(10, "; filler");
  lines[3] = "LABEL Far";
  script.LoadLines(lines, 6);
  // Running is set by hand, so that single GOTO lines can be tried without executing the filler.
  script.Running = true;
  auto boxes = Run("GOTO 999");
  EXPECT_EQ(ErrorOf(boxes), "Wrong GOTO line: 999");
  // A line number beyond the end is reported, and the pointer goes to the last line, 10.
  EXPECT_EQ(script.LinePointer, 10);
  Run("GOTO Far");
  EXPECT_EQ(script.LinePointer, 4);
  script.LinePointer = 7;
  boxes = Run("GOTO Nowhere");
  EXPECT_EQ(ErrorOf(boxes), "Wrong GOTO label: Nowhere");
  // Unlike a wrong number, an unknown label leaves the pointer where it was.
  EXPECT_EQ(script.LinePointer, 7);
  // A line that merely mentions the label is no target.
  script.LoadLines({"SHOW   Far", "label Far"}, 6);
  Run("GOTO Far");
  EXPECT_EQ(script.LinePointer, 2);
}

TEST_F(ScriptTest, GotoFindsALabelFarDownALongScript) {
  // The filler would leave a HIDE call for each line executed. The short list of calls expected
  // below therefore proves that the jump skipped all of it.
  std::vector<std::string> lines(10000, "HIDE 1");
  lines[9998] = "LABEL End";
  lines[9999] = "SHOW 1";
  lines[0] = "GOTO End";
  RunScript(lines);
  EXPECT_EQ(sink.shown.size(), 0u);
  EXPECT_EQ(window.calls, std::vector<std::string>({"SHOW 1", "BUTTON 6 0"}));
  EXPECT_FALSE(script.Running);
}

TEST_F(ScriptTest, AScriptOfCommentsEndsSilentlyAndResetsItsButton) {
  RunScript({"; one", ";two", "   ; three"});
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_FALSE(script.Running);
  EXPECT_EQ(script.LinePointer, 1);
  // The button is reset although no command ran, so a script made of comments does not leave it
  // pressed.
  EXPECT_EQ(window.calls, std::vector<std::string>{"BUTTON 6 0"});
}

// A slot's script that states far more than it stores (a hole, then a line) is refused by what it stores,
// before its stated bytes are read: one message, nothing run.
TEST_F(ScriptTest, AScriptStatingFarMoreThanItStoresIsRefusedUnread) {
  TempDir dir;
  window.slotFile = dir.File("7.scr");
  const int fd = ::open(window.slotFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string line = "\r\nHIDE 1\r\n";
  // Writing 10 bytes at 64 MiB leaves a hole before them: the file's length is 67108874 bytes,
  // while hardly any are stored.
  ASSERT_EQ(::pwrite(fd, line.data(), line.size(), 64 << 20), ssize_t(line.size()));
  ::close(fd);
  script.PlayButtonClick(6);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_NE(sink.shown[0].text.find("Cannot load script from filespace slot"), std::string::npos) << sink.shown[0].text;
  EXPECT_NE(sink.shown[0].text.find("The file states"), std::string::npos) << sink.shown[0].text;
  EXPECT_TRUE(script.Lines().empty());
  // Searching backwards from position 0 can match only at the start, so this says that no call
  // begins with HIDE.
  for (const std::string& call : window.calls) EXPECT_NE(call.rfind("HIDE", 0), 0u) << call;
}

TEST_F(ScriptTest, AnEmptyLineCannotBeExecutedAndHaltsTheScript) {
  RunScript({"HIDE 1", "", "SHOW 1"});
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text.rfind("Cannot execute: ", 0), 0u);
  // The script halts because the line arms no timer, not because it was stopped; its button is
  // therefore not reset either.
  EXPECT_TRUE(script.Running);  // not advanced until started again
  EXPECT_EQ(window.calls, std::vector<std::string>{"HIDE 1"});
}

TEST_F(ScriptTest, PlayWaitsForTheEndOfPlayingAndUplayGoesOn) {
  RunScript({"PLAY Bell", "SHOW 1"});
  EXPECT_EQ(window.calls, std::vector<std::string>{"PLAYCOMPONENT 3"});
  EXPECT_TRUE(script.Running);
  // PLAY arms no timer. The script stays running and depends on PlayEnded to arm it, so a player
  // that never reports its end would hold it here.
  EXPECT_TRUE(script.PlayWait);
  EXPECT_TRUE(window.timer.empty());
  script.PlayEnded();
  EXPECT_EQ(window.timer, std::vector<int>{1});
  script.ExecuteScriptLine();
  EXPECT_EQ(window.calls.back(), "SHOW 1");

  Run("UPLAY 3");
  EXPECT_EQ(window.calls, std::vector<std::string>{"UPLAY 3"});
  EXPECT_EQ(window.timer, std::vector<int>{1});
  // START asks the window for the same playing as PLAY but arms the timer at once, so the script
  // does not wait for the sound.
  Run("START 3");
  EXPECT_EQ(window.calls, std::vector<std::string>{"PLAYCOMPONENT 3"});
  EXPECT_EQ(window.timer, std::vector<int>{1});
  EXPECT_EQ(ErrorOf(Run("PLAY 1")), "Component cannot be played: 1");
}

TEST_F(ScriptTest, AProgramRunsOnlyWhenTheUserAgreesEachTime) {
  // Component 5 is the program. Both commands lead to the same question, whose default is No.
  for (const char* line : {"PLAY 5", "START 5"}) {
    sink.Answer(mrNo);
    Run(line);
    ASSERT_EQ(sink.shown.size(), 1u) << line;
    EXPECT_EQ(sink.shown[0].kind, TMsgDlgKind::QuestionDefaultNo);
    EXPECT_NE(sink.shown[0].text.find("Program #5"), std::string::npos);
    EXPECT_TRUE(window.calls.empty()) << line;
    // Refusing skips the program but not the rest of the script, which goes on at the next tick.
    EXPECT_EQ(window.timer, std::vector<int>{1}) << line;
    sink.Answer(mrYes);
    // The same line asks again, and the answer given before is not remembered.
    Run(line);
    EXPECT_EQ(window.calls, std::vector<std::string>{"RUN 5"}) << line;
  }
}

TEST_F(ScriptTest, WaitgradeWaitsForAGrade) {
  RunScript({"WAITGRADE", "SHOW 1"});
  // The waiting script is remembered by its component number, 6; 0 means that none is waiting.
  EXPECT_EQ(script.WaitGradeComponent, 6);
  EXPECT_TRUE(window.timer.empty());
  script.GradeGiven();
  EXPECT_EQ(script.WaitGradeComponent, 0);
  EXPECT_EQ(window.timer, std::vector<int>{1});
}

TEST_F(ScriptTest, WaitframeRepeatsItsLineUntilTheFrameIsReached) {
  script.LoadLines({"WAITFRAME 3 500", "SHOW 1"}, 6);
  script.StartScript();
  EXPECT_EQ(script.LinePointer, 1);
  // 800 lies beyond 500. A position that has been passed counts as reached, so a tick that comes
  // late does not miss the frame.
  window.position = 800;
  script.ExecuteScriptLine();
  EXPECT_EQ(script.LinePointer, 2);
  window.playerOpen = false;
  EXPECT_EQ(ErrorOf(Run("WAITFRAME 3 5")), "Device is closed");
  window.playerOpen = true;
  EXPECT_EQ(ErrorOf(Run("WAITFRAME 3 x")), "Wrong WAITFRAME parameter: \"x\"");
}

TEST_F(ScriptTest, ModeLowersTheAccessButNeverRaisesIt) {
  // Starting from the middle level leaves room to try both directions.
  SetAccessLevel(alLearnOnly);
  EXPECT_EQ(ErrorOf(Run("MODE FULL")), "A script cannot raise the access mode: FULL");
  EXPECT_EQ(CurrentAccessLevel(), alLearnOnly);
  EXPECT_TRUE(Run("MODE read").empty());
  EXPECT_EQ(CurrentAccessLevel(), alReadOnly);
  // The window is told once that the level changed, so that it can adapt what it offers.
  EXPECT_EQ(window.calls, std::vector<std::string>{"ACCESS"});
  // The comparison is with the current level: LEARN was in force at the start, but after read it
  // would be a raise.
  EXPECT_EQ(ErrorOf(Run("MODE LEARN")), "A script cannot raise the access mode: LEARN");
  EXPECT_EQ(ErrorOf(Run("MODE WRITE")), "Wrong MODE parameter: WRITE");
}

TEST_F(ScriptTest, UrlOpensWebAndMailAddressesAndAsksForAnythingElse) {
  EXPECT_TRUE(Run("URL https://example.org/a").empty());
  EXPECT_EQ(window.calls, std::vector<std::string>{"OPEN https://example.org/a"});
  Run("URL mailto:a@b.c");
  EXPECT_EQ(window.calls, std::vector<std::string>{"OPEN mailto:a@b.c"});
  sink.Answer(mrNo);
  // A file address and a plain path both lead to a question; refusing it leaves the window without
  // any request to open.
  const auto boxes = Run("URL file:///usr/bin/xterm");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(window.calls.empty());
  sink.Answer(mrYes);
  Run("URL /home/me/notes.txt");
  EXPECT_EQ(window.calls, std::vector<std::string>{"OPEN /home/me/notes.txt"});
}

TEST_F(ScriptTest, ElementStopsTheScript) {
  RunScript({"ELEMENT 7", "SHOW 1"});
  EXPECT_FALSE(script.Running);
  // The button is reset before the jump is posted, so the script has ended by the time the window
  // moves to another element.
  EXPECT_EQ(window.calls, std::vector<std::string>({"BUTTON 6 0", "GOTOELEMENT 7"}));
}

TEST_F(ScriptTest, LaunchingLoadsTheSlotFileAndTheButtonToggles) {
  TempDir dir;
  window.slotFile = dir.File("7.scr");
  // The stream is destroyed with the statement, so the file is complete before the click loads it.
  std::ofstream(window.slotFile) << "HIDE 1\r\nWAIT 100\r\nSHOW 1\r\n";
  script.PlayButtonClick(6);
  // The order matters: players are closed, the button is shown as pressed, and only then does the
  // first line run.
  EXPECT_EQ(window.calls, std::vector<std::string>({"CLOSEPLAYERS", "BUTTON 6 1", "HIDE 1"}));
  EXPECT_TRUE(script.Running);
  EXPECT_EQ(script.ScriptComponentNumber(), 6);
  EXPECT_EQ(script.Lines().size(), 3u);
  script.PlayButtonClick(6);  // a click while it runs stops it
  EXPECT_FALSE(script.Running);
  EXPECT_EQ(window.calls.back(), "BUTTON 6 0");

  window.calls.clear();
  window.slotFile = dir.File("missing.scr");
  script.LaunchScript(6);
  EXPECT_EQ(sink.Last(), "Cannot load script from filespace slot #7");
  // A failed load must also release the button, or it would look as if a script were running.
  EXPECT_EQ(window.calls.back(), "BUTTON 6 0");
  EXPECT_FALSE(script.Running);

  window.calls.clear();
  window.blocked = true;
  script.LaunchScript(6);
  // Blocked players prevent the launch before anything is touched, so not even the button changes.
  EXPECT_TRUE(window.calls.empty());
}

TEST_F(ScriptTest, BlockedPlayersStopARunningScriptAtTheNextLine) {
  // The limit of one tick leaves the script unfinished, with SHOW 1 still to come.
  RunScript({"HIDE 1", "WAIT 10", "SHOW 1"}, 1);
  window.blocked = true;
  script.ExecuteScriptLine();
  EXPECT_FALSE(script.Running);
}

}  // namespace
