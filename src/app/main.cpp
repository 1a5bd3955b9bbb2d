// The main block: one application, the main window, the message loop.
#include <QApplication>
#include <QMainWindow>
#include <exception>
#include <unistd.h>

#include "foundation/messages.h"
#include "foundation/ui/msg_dialog_sink.h"
#include "foundation/ui/system_ui.h"

int main(int argc, char** argv) {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Korvantis");
  QApplication::setApplicationDisplayName("Korvantis 2008");
  InstallFoundationUi();

  TMsgDialogSink sink;
  SetMessageSink(&sink);
  int rc = 0;
  try {
    QMainWindow main;
    main.setWindowTitle("Korvantis 2008");
    main.resize(900, 640);
    main.show();
    rc = app.exec();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error running Korvantis", &e);
    rc = 1;
  }
  SetMessageSink(nullptr);
  return rc;
}
