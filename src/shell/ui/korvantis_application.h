#pragma once
// The program's application object: an exception that escapes an event handler is reported through
// the message layer and the event counts as not handled, instead of ending the program.
#include <QApplication>

class TKorvantisApplication : public QApplication {
public:
  TKorvantisApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
  // Delivers one event as the application does, reporting what escapes its handlers.
  static bool Deliver(QObject* receiver, QEvent* event);
};
