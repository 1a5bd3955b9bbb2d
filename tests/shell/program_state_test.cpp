// What a main window leaves registered in the shell's program-wide state is put back by the reset the
// test main runs after every test: a command of a window that is gone is never run.
#include <gtest/gtest.h>

#include "shell/program_state.h"
#include "shell/shell_commands.h"

namespace {

TEST(ShellProgramStateTest, CommandsOfAWindowThatIsGoneAreForgotten) {
  bool ran = false;
  RegisterShellCommand("MITestOnly", [&ran] { ran = true; });
  ASSERT_TRUE(HasShellCommand("MITestOnly"));
  ResetShellState();
  EXPECT_FALSE(HasShellCommand("MITestOnly"));
  EXPECT_FALSE(RunShellCommand("MITestOnly"));
  EXPECT_FALSE(ran);
}

}  // namespace
