#pragma once
// A desktop of the test's own: the MIME database's default program per type (what "xdg-mime query default"
// answers), application entries in an applications folder of its own, and the programs they name as files on
// PATH. Nothing runs: every start is recorded and answered with the exit code the test gives that program
// (0 when none is given), so a program that refuses to run is one line of the test.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/processes.h"
#include "support/program_runner.h"
#include "support/scoped_env.h"

class TFakeDesktop {
 public:
  struct TStart {
    std::string program;  // the file name of the program started
    std::vector<std::string> arguments;
  };

  explicit TFakeDesktop(const std::string& root)
      : root_(root),
        path_("PATH", root + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "")),
        data_("XDG_DATA_HOME", root + "/data") {
    std::filesystem::create_directories(root + "/bin");
    std::filesystem::create_directories(root + "/data/applications");
    // The desktop's own tools: found on PATH, answered by the runner below.
    Program("xdg-mime");
    Program("xdg-open");
  }

  // The type's default program: the desktop file id that the MIME database names.
  void Default(const std::string& mimeType, const std::string& desktopId) { defaults_[mimeType] = desktopId; }
  // An application entry running program (installed on PATH) with the Exec line's arguments after it.
  void Entry(const std::string& desktopId, const std::string& program, const std::string& arguments,
             bool terminal = false) {
    Program(program);
    std::ofstream(root_ + "/data/applications/" + desktopId)
        << "[Desktop Entry]\nType=Application\nName=" << program << "\nExec=" << program << " " << arguments
        << "\nTerminal=" << (terminal ? "true" : "false") << "\n";
  }

  std::map<std::string, int> exitCodes;  // by program file name
  std::vector<TStart> started;           // every program but the MIME database's query

 private:
  void Program(const std::string& name) {
    const std::string file = root_ + "/bin/" + name;
    std::ofstream(file) << "#!/bin/sh\nexit 1\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }

  std::string root_;
  // The system's data folders stay: they hold the MIME database that tells a file's type.
  TEnvVar path_, data_;
  std::map<std::string, std::string> defaults_;
  ScopedProgramRunner runner_{[this](const TProgramCall& call) {
    const std::string name = std::filesystem::path(call.program).filename().string();
    if (name == "xdg-mime" && call.arguments.size() == 3 && call.arguments[0] == "query") {
      const auto found = defaults_.find(call.arguments[2]);
      if (call.output) *call.output = found == defaults_.end() ? std::string() : found->second + "\n";
      return 0;
    }
    started.push_back({name, call.arguments});
    const auto code = exitCodes.find(name);
    return code == exitCodes.end() ? 0 : code->second;
  }};
};
