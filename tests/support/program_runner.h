#pragma once
// Outside programs in tests: the test program fails a test that starts one through the real runner, so a
// test that means to start one puts a runner of its own in place for its scope.
#include <string>
#include <utility>
#include <vector>

#include "platform/processes.h"

class ScopedProgramRunner {
 public:
  explicit ScopedProgramRunner(TProgramRunner runner) : saved_(SetProgramRunner(std::move(runner))) {}
  ~ScopedProgramRunner() { SetProgramRunner(saved_); }
  ScopedProgramRunner(const ScopedProgramRunner&) = delete;
  ScopedProgramRunner& operator=(const ScopedProgramRunner&) = delete;

 private:
  TProgramRunner saved_;
};

// Records every start and answers with code, running nothing.
class RecordingProgramRunner {
 public:
  struct TCall {
    std::string program;
    std::vector<std::string> arguments;
    bool waited = false;
  };
  int code = 0;
  std::vector<TCall> calls;

 private:
  ScopedProgramRunner scope_{[this](const TProgramCall& call) {
    calls.push_back({call.program, call.arguments, call.timeoutMs >= 0});
    return code;
  }};
};
