#pragma once
// The program's own read-only viewer for reports, exports and help pages, used when the desktop has no
// program for the file's type. Local pages it links to open in it too; other links go to the desktop.
#include <QWidget>
#include <functional>
#include <string>

#include "platform/desktop_entries.h"

class QTextBrowser;

class TDocumentViewer final : public QWidget {
  Q_OBJECT
 public:
  TDocumentViewer();
  // Shows a local file ("file://" address or a path, with an optional "#anchor"); false when it is none. One
  // that cannot be read, or whose data is larger than a text may be, is refused with one message (true).
  bool Show(const std::string& address);
  QTextBrowser* Text = nullptr;
  std::string ShownFile() const { return shown_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string shown_;
};

// The one viewer window (made on first use; null when none is open).
TDocumentViewer* DocumentViewer();
// File types the viewer can show: pages, plain text, reports, XML.
bool ViewableInProgram(const std::string& path);
// Shows the address in the viewer; false when it is no viewable local file (TDocumentViewer::Show).
bool ShowDocumentInProgram(const std::string& address);
// The desktop's program that shows this local file in a window of its own: false when the desktop names
// none, or one that runs in a terminal. Tests replace it.
extern std::function<bool(const std::string& path, TDesktopHandler& handler)> DesktopHandlerFor;
