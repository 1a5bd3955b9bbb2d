/*
 * Routes notify through the static Deliver, whose try block surrounds Qt's own delivery; without
 * an application object Deliver returns false and delivers nothing.
 */
#include "shell/ui/korvantis_application.h"

#include <exception>

#include "foundation/messages.h"

bool TKorvantisApplication::notify(QObject* receiver, QEvent* event) { return Deliver(receiver, event); }

bool TKorvantisApplication::Deliver(QObject* receiver, QEvent* event) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return false;
  try {
    // The qualified name bypasses the notify override, which would call Deliver again without end.
    return app->QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error running Korvantis", &e);
  } catch (...) {
    ShowError("Error running Korvantis");
  }
  return false;
}
