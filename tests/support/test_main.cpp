// Runs the tests inside a Qt application on the offscreen platform, so forms can be tested.
#include <gtest/gtest.h>

#include <QApplication>

#include "element_window/ui/web_control.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!getenv("XDG_RUNTIME_DIR")) {
    // Qt wants a private runtime folder; one per user serves every test process.
    const std::string runtime = "/tmp/kvtest-runtime-" + std::to_string(getuid());
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  // The HTML control's engine wants shared contexts before the application, and no sandbox as root.
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  // A loaded machine may keep the engine busy for many seconds; a bound only matters when a test fails.
  TWeb::TimeoutMs = TWeb::LoadTimeoutMs = 60000;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
