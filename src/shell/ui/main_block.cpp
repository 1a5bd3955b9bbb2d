#include "shell/ui/main_block.h"

#include <QApplication>
#include <QLocale>
#include <QSessionManager>
#include <exception>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "exchange/ui/file_browser.h"
#include "foundation/filespace.h"
#include "foundation/messages.h"
#include "foundation/system_info.h"
#include "foundation/ui/msg_dialog_sink.h"
#include "foundation/ui/system_ui.h"
#include "platform/single_instance.h"
#include "platform/termination_signals.h"
#include "registries/stylesheets.h"
#include "shell/desktop_integration.h"
#include "shell/startup.h"
#include "shell/ui/about_box.h"
#include "shell/ui/korvantis_application.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/tips_dialog.h"

int RunKorvantis(int argc, char** argv) {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TKorvantisApplication app(argc, argv);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

  // Before any window: a hidden instance of this user is woken and this start ends.
  auto instance = std::make_unique<TSingleInstance>();
  const std::string executable = argc > 0 ? QString::fromLocal8Bit(argv[0]).toStdString() : std::string();
  if (ExecutableHasProgramName(executable) && instance->CheckSingleInstance(arguments)) return 0;

  QApplication::setApplicationName("Korvantis");
  QApplication::setApplicationDisplayName("Korvantis 2008");
  // Only the main window ends the run: it closes the collection in order first.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallFoundationUi();
  // Month and day names and the short date format are the user's.
  FormatSettings() = LocaleFormatSettings(QLocale::system());
  // Every file and folder choice goes through the program's own browser.
  InstallFileBrowser();
  TMsgDialogSink sink;
  SetMessageSink(&sink);
  // The file store's slot tables (ready at compile time too, for code that runs before this).
  InitFilespaceTables();
  // The file module's start-up: the program's default stylesheet when it is missing.
  CreateDefaultStylesheet();
  InstallShippedTips();

  int rc = 0;
  std::unique_ptr<TSplash> splash;
  try {
    ShowHourglass();
    splash = std::make_unique<TSplash>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    auto* main = new TKRMain(instance.get());
    main->ExitProcess = [&instance](int code) {
      instance.reset();
      std::_Exit(code);
    };
    main->CreateStartUpForms();
    QApplication::setWindowIcon(main->windowIcon());
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, main, [main] {
      if (!main->isVisible()) main->close();
    });
    // The end of the desktop session: start once more at the next logon.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, main, [main](QSessionManager&) { main->LogonEnding(); });
    // The end of the session or a polite kill closes the collection in order, as Exit does.
    InstallTerminationHandler([main] { main->close(); });
    main->StartUp(arguments);
    splash->hide();
    ShowArrow();
    rc = app.exec();
    RemoveTerminationHandler();
    splash.reset();
    delete main;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error running Korvantis", &e);
    rc = 1;
  }
  SetMessageSink(nullptr);
  return rc;
}
