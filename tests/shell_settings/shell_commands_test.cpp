#include <gtest/gtest.h>

#include "shell/shell_commands.h"

TEST(ShellCommands, RegisterRunReplaceAndUnregister) {
  int runs = 0;
  EXPECT_FALSE(HasShellCommand("MITestItem"));
  EXPECT_FALSE(RunShellCommand("MITestItem"));
  RegisterShellCommand("MITestItem", [&] { ++runs; });
  EXPECT_TRUE(RunShellCommand("MITestItem"));
  RegisterShellCommand("MITestItem", [&] { runs += 10; });
  EXPECT_TRUE(RunShellCommand("MITestItem"));
  EXPECT_EQ(runs, 11);
  // An operation that unregisters itself while running must not pull the function from under its own feet.
  RegisterShellCommand("MITestItem", [&] { RegisterShellCommand("MITestItem", {}); ++runs; });
  EXPECT_TRUE(RunShellCommand("MITestItem"));
  EXPECT_EQ(runs, 12);
  EXPECT_FALSE(HasShellCommand("MITestItem"));
}
