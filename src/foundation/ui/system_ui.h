#pragma once
// The window-system side of the foundation: screen, clipboard, cursors, the main window, the
// desktop's programs, and the polling of user input during long runs on the GUI thread.
#include <QImage>
#include <QObject>

#include "foundation/formats.h"
#include "foundation/system_info.h"

class QLocale;
class QMimeData;
class QWidget;

// Whether the data hold a wave sound under one of the names the desktop gives it.
bool HoldsWave(const QMimeData* data);

class TQtSystemUi final : public ISystemUi {
public:
  void ScreenSize(int& width, int& height) override;
  bool ClipboardHasText() override;
  std::string ClipboardText() override;
  void SetClipboardText(const std::string& text) override;
  bool KeepClipboardPicture() override;
  void RestoreClipboardPicture() override;
  bool ClipboardWave(std::string& bytes) override;
  void SetWaitCursor(bool wait) override;
  bool EscapePressed() override;
  void ActivateMainForm() override;
  bool OpenDocument(const std::string& address) override;
  bool OpenInTextEditor(const std::string& file) override;
  std::string ApplicationTitle() override;
  bool ReadBrowserIdentity(TBrowserData& data) override;

private:
  QImage keptPicture_;
  bool pictureKept_ = false;
};

// What the input waiting for the program held when it was discarded.
struct TDiscardedInput {
  bool escape = false;       // an Escape key-down
  bool cancelClick = false;  // a left-button press on the cancel button
};

// Lets waiting paints, timers and posted messages run while the keyboard and mouse input waiting
// for the program is thrown away, so that keystrokes and clicks made during a long run do not reach
// other windows afterwards (nor start commands inside the run). A close request from the window
// system is declined meanwhile. cancelButton may be null.
TDiscardedInput DiscardPendingInput(const QWidget* cancelButton);

// The program's formats with the month and day names and the short date format of the locale; the rest
// (separators, the other patterns) as the defaults have them. The program's start-up puts the system
// locale's into FormatSettings().
TFormatSettings LocaleFormatSettings(const QLocale& locale);

// Installs the foundation's window-system services: the progress form, the system services above,
// and the screen size that placement uses. Called once after the application object exists.
void InstallFoundationUi();
