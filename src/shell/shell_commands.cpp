/*
 * Keeps callbacks in one map that registering fills, running reads and a reset empties.
 */
#include "shell/shell_commands.h"
#include "shell/program_state.h"

#include <map>

namespace {
// A function-local static is built on first use, so registering works even from another source
// file's static initialisation.
std::map<std::string, TShellCommand, std::less<>>& Commands() {
  static std::map<std::string, TShellCommand, std::less<>> commands;
  return commands;
}
}  // namespace

void RegisterShellCommand(const std::string& item, TShellCommand run) {
  if (run)
    Commands()[item] = std::move(run);
  else
    Commands().erase(item);
}

bool HasShellCommand(const std::string& item) { return Commands().count(item) != 0; }

bool RunShellCommand(const std::string& item) {
  auto found = Commands().find(item);
  if (found == Commands().end()) return false;
  // A copy: the operation may register or unregister commands while it runs.
  TShellCommand run = found->second;
  run();
  return true;
}

void ResetShellCommandsState() { Commands().clear(); }
