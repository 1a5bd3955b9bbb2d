#pragma once
// Starting outside programs. Always an argument list, never a command line for a shell, so no text
// from a document can change what is run.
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
// ProgramStillRunning when it had not ended in time (it is left running).
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs);
// The full path of a program found on PATH; empty when there is none.
std::string FindProgramOnPath(const std::string& name);
