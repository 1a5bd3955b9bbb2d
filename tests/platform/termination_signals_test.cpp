// A termination signal reaches the program on its event loop instead of ending it on the spot.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/termination_signals.h"

TEST(TerminationSignals, EachSignalRunsTheCallbackFromTheEventLoop) {
  for (int s : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(s);
    int calls = 0;
    ASSERT_TRUE(InstallTerminationHandler([&calls] { ++calls; }));
    ASSERT_EQ(::raise(s), 0);
    EXPECT_EQ(calls, 0) << "nothing runs inside the signal handler";
    QElapsedTimer timer;
    timer.start();
    while (calls == 0 && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(calls, 1);
    RemoveTerminationHandler();
  }
}
