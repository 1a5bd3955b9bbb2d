#include "platform/posted_messages.h"

#include <QCoreApplication>

void ProcessMessagesDeferringInput() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DrainPostedMessages() {
  QCoreApplication::sendPostedEvents();
}
