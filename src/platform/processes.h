#pragma once
// Starting outside programs. Always an argument list, never a command line for a shell, so no text
// from a document can change what is run.
#include <functional>
#include <string>
#include <vector>

// The arguments of a parameter text: blanks separate, double quotes group, three double quotes stand for
// one literal quote.
std::vector<std::string> SplitCommandArguments(const std::string& parameters);
// Starts program detached with the arguments; true when it started.
bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder = {});
inline constexpr int ProgramStillRunning = -2;
// Runs program with the arguments and waits at most timeoutMs for it to end, serving the program's
// windows, timers and input meanwhile. Returns its exit code; -1 when it could not start or crashed;
// ProgramStillRunning when it had not ended in time (it is left running). output, when given, receives
// what the program wrote to its standard output.
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs,
                      std::string* output = nullptr);
// The full path of a program found on PATH; empty when there is none.
std::string FindProgramOnPath(const std::string& name);

// Opens a document or link in the desktop's program for it (xdg-open). True when that program took it:
// it ended well, or still ran after waitMs. False when there is no opener or it failed.
bool OpenWithDesktop(const std::string& address, int waitMs = 3000);

// One start of an outside program. timeoutMs < 0: started detached (0 returned when it started).
struct TProgramCall {
  std::string program;
  std::vector<std::string> arguments;
  std::string workingFolder;
  int timeoutMs = -1;
  std::string* output = nullptr;
};
// Every outside program (the mail program, the desktop's opener and browser, the user's tools) is
// started through this one runner, so that tests put their own in its place and nothing of the desktop
// runs. Returns the runner it replaces; an empty runner restores the real one.
using TProgramRunner = std::function<int(const TProgramCall&)>;
TProgramRunner SetProgramRunner(TProgramRunner runner);
// The real runner: starts the program.
int RunProgramForReal(const TProgramCall& call);
