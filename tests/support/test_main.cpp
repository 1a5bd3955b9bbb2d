// Runs the tests inside a Qt application on the offscreen platform, so forms can be tested. Between two
// tests the program-wide state goes back to its start, so that no test depends on the one before it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>

#include "collection/program_state.h"
#include "collection/ui/program_state.h"
#include "components/program_state.h"
#include "element_window/program_state.h"
#include "element_window/ui/program_state.h"
#include "exchange/program_state.h"
#include "exchange/ui/program_state.h"
#include "foundation/program_state.h"
#include "foundation/ui/program_state.h"
#include "navigation/program_state.h"
#include "navigation/ui/program_state.h"
#include "plan_sleep/program_state.h"
#include "plan_sleep/ui/program_state.h"
#include "platform/program_state.h"
#include "registries/program_state.h"
#include "registries/ui/program_state.h"
#include "scheduling/program_state.h"
#include "scheduling/ui/program_state.h"
#include "shell/program_state.h"
#include "shell/ui/program_state.h"
#include "statistics/program_state.h"
#include "statistics/ui/program_state.h"

#include "components/ui/web_control.h"
#include "foundation/shell_services.h"
#include "platform/paths.h"
#include "platform/processes.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace {

void ResetProgramState() {
  ResetPlatformState();
  ResetFoundationState();
  ResetFoundationUiState();
  ResetCollectionState();
  ResetCollectionUiState();
  ResetComponentsState();
  ResetRegistriesState();
  ResetRegistriesUiState();
  ResetSchedulingState();
  ResetSchedulingUiState();
  ResetElementWindowState();
  ResetElementWindowUiState();
  ResetNavigationState();
  ResetNavigationUiState();
  ResetStatisticsState();
  ResetStatisticsUiState();
  ResetShellState();
  ResetShellUiState();
  ResetExchangeState();
  ResetExchangeUiState();
  ResetPlanSleepState();
  ResetPlanSleepUiState();
}

// Outside programs (mail, the desktop's opener, a browser) are never started by a test that did not put a
// runner of its own in place.
int RefuseOutsideProgram(const TProgramCall& call) {
  ADD_FAILURE() << "the test started an outside program without a runner of its own: " << call.program;
  return -1;
}

void FailOnUsersProgramFolder() {
  ADD_FAILURE() << "the program folder fell back to the user's: set one of the test's own "
                   "(SetProgramFolderForTests or KORVANTIS_HOME)";
}

// HOME, the XDG folders and the temporary folder of this test program: a fresh folder of its own, removed
// at the end, so that nothing reaches the user's folders whatever a test does.
std::string MakeScratchFolders() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvantis-test-XXXXXX";
  if (!mkdtemp(pattern.data())) pattern = "/tmp/korvantis-test-" + std::to_string(getpid());
  const std::string root = pattern;
  const std::pair<const char*, const char*> folders[] = {
      {"HOME", "home"},           {"XDG_DATA_HOME", "home/.local/share"}, {"XDG_CONFIG_HOME", "home/.config"},
      {"XDG_CACHE_HOME", "home/.cache"}, {"XDG_STATE_HOME", "home/.local/state"}, {"XDG_RUNTIME_DIR", "runtime"},
      {"TMPDIR", "tmp"}};
  for (const auto& [variable, folder] : folders) {
    const std::string path = root + "/" + folder;
    std::filesystem::create_directories(path);
    setenv(variable, path.c_str(), 1);
  }
  chmod((root + "/runtime").c_str(), 0700);
  return root;
}

// Each test starts with a program folder of its own (not yet made), removed after it; after each test what
// it left posted or to be deleted is handled, then the program-wide state is put back.
class TStateReset : public ::testing::EmptyTestEventListener {
 public:
  explicit TStateReset(std::string scratch) : scratch_(std::move(scratch)) {}

 private:
  void OnTestStart(const ::testing::TestInfo&) override {
    folder_ = scratch_ + "/program-" + std::to_string(++tests_);
    SetProgramFolderForTests(folder_);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
    ResetProgramState();
    SetProgramRunner(&RefuseOutsideProgram);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string scratch_, folder_;
  int tests_ = 0;
};

// A halt that a test did not ask for fails that test: the built-in stand-in ends the test program with
// status 0, so the tests after it would never run and the run would still count as passed.
class TFailingHalt : public IShellServices {
  void HaltProgram() override { ADD_FAILURE() << "the program halted (HaltProgram) inside this test"; }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string scratch = MakeScratchFolders();
  // The HTML control's engine wants shared contexts before the application, and no sandbox as root.
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  // A loaded machine may keep the engine busy for many seconds; a bound only matters when a test fails.
  // A page of megabytes took over a minute to load and settle with every core busy. Answers get less
  // than loads: enough for the slowest answer seen, 85 s.
  TWeb::LoadTimeoutMs = 300000;
  TWeb::TimeoutMs = 120000;
  static TFailingHalt failingHalt;
  SetShellServicesStandIn(&failingHalt);
  ::testing::InitGoogleTest(&argc, argv);
  // The first reset remembers the start values.
  ResetProgramState();
  ::testing::UnitTest::GetInstance()->listeners().Append(new TStateReset(scratch));
  SetProgramRunner(&RefuseOutsideProgram);
  WatchProgramFolderFallback(&FailOnUsersProgramFolder);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return result;
}
