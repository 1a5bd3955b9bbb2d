/*
 * Runs waiting Qt events at once, either without user input or posted ones only.
 */
#include "platform/posted_messages.h"

#include <QCoreApplication>

void ProcessPendingMessages() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DrainPostedMessages() {
  QCoreApplication::sendPostedEvents();
}
