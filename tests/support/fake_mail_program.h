#pragma once
// A recording fake "xdg-email" first on the PATH: it writes its arguments, one a line, and exits with
// the code set. The saved-message folder (TMPDIR) is the same temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/program_runner.h"

// Only the fake itself runs: any other program started meanwhile fails the test.
class FakeMailProgram {
 public:
  explicit FakeMailProgram(const std::string& folder) : folder_(folder) {
    oldPath_ = getenv("PATH") ? getenv("PATH") : "";
    oldTemp_ = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    std::filesystem::create_directories(folder_ + "/bin");
    SetExitCode(0);
    setenv("PATH", (folder_ + "/bin:" + oldPath_).c_str(), 1);
    setenv("TMPDIR", folder_.c_str(), 1);
  }
  ~FakeMailProgram() {
    setenv("PATH", oldPath_.c_str(), 1);
    if (oldTemp_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", oldTemp_.c_str(), 1);
  }
  // The fake ends with the code after sleeping the seconds given.
  void SetExitCode(int code, int sleepSeconds = 0) {
    const std::string script = folder_ + "/bin/xdg-email";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << folder_
                          << "/args'\nsleep " << sleepSeconds << "\nexit " << code << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  // No mail program at all on the PATH.
  void Remove() {
    std::filesystem::remove(folder_ + "/bin/xdg-email");
    setenv("PATH", (folder_ + "/bin").c_str(), 1);
  }
  std::string Arguments() const {
    std::ifstream in(folder_ + "/args", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string folder_, oldPath_, oldTemp_;
  ScopedProgramRunner runner_{[this](const TProgramCall& call) {
    if (call.program.rfind(folder_ + "/bin/", 0) == 0) return RunProgramForReal(call);
    ADD_FAILURE() << "a program other than the fake mail program was started: " << call.program;
    return -1;
  }};
};
