#pragma once
// Waits, handling events, until a condition holds; false when it did not within the time. Unlike
// Qt's QTRY macros, a timeout is not a silent return from a GoogleTest test. The bound is generous: the
// machine may be fully loaded, and only a failing test waits it out.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

template <class Condition>
bool Eventually(Condition condition, int timeoutMs = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}
