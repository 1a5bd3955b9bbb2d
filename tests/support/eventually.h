#pragma once
// Waits, handling events, until a condition holds; false when it did not within the time. Unlike
// Qt's QTRY macros, a timeout is not a silent return from a GoogleTest test. The bound is generous: the
// machine may be fully loaded, and only a failing test waits it out.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

template <class Condition>
bool Eventually(Condition condition, int timeoutMs = 60000) {
  QElapsedTimer clock;
  clock.start();
  // Conditions outside the event loop (files, other processes) are looked at again on this tick.
  QTimer tick;
  tick.start(5);
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Handles the messages posted so far and those their handlers post, so that a check that nothing happened
// comes after whatever was pending.
inline void DrainPostedEvents() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}
