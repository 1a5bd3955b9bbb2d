/*
 * Connects the rest of the program to Qt for the screen, clipboard, cursor, windows, opening of
 * documents, browser identity and locale formats. InstallFoundationUi() registers one TQtSystemUi
 * object together with the progress and font hooks. That object holds a clipboard picture between
 * KeepClipboardPicture() and RestoreClipboardPicture(). DiscardPendingInput() works apart from it:
 * it runs the event queue under a temporary filter and reports whether the dropped input asked to
 * cancel.
 */
#include "foundation/ui/system_ui.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QKeyEvent>
#include <QLocale>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWidget>

#include "foundation/desktop_files.h"
#include "foundation/pictures.h"
#include "foundation/progress_box.h"
#include "foundation/ui/document_viewer.h"
#include "foundation/ui/progress_form.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"
#include "platform/desktop_entries.h"
#include "platform/processes.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Names under which wave audio may be offered; ClipboardWave() reads the first one present.
const char* const kWaveFormats[] = {"audio/wav", "audio/x-wav", "audio/wave", "audio/vnd.wave"};

// Application-wide filter that eats keyboard, mouse button, touch, tablet press and wheel input
// while it is installed. It records whether an Escape or a left press on the cancel button was
// among it; paint, timer and other events pass through.
class InputSwallower final : public QObject {
public:
  explicit InputSwallower(const QWidget* cancelButton) : cancelButton_(cancelButton) {}
  TDiscardedInput seen;

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) seen.escape = true;
        return true;
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::InputMethod:
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && OnCancel(watched, me)) seen.cancelClick = true;
        return true;
      }
      case QEvent::MouseButtonRelease:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
      case QEvent::Close:
        // A spontaneous close comes from the window system, as from the frame's close button, and
        // is dropped; a close() made by the program goes through.
        if (event->spontaneous()) {
          event->ignore();
          return true;
        }
        break;
      default:
        break;
    }
    return false;
  }

private:
  bool OnCancel(QObject* watched, const QMouseEvent* me) const {
    if (!cancelButton_) return false;
    if (watched == cancelButton_) return true;
    // Input from the window system arrives at the window first: find the widget under the press.
    const QWidget* target = qobject_cast<QWidget*>(watched);
    if (!target || target->isWindow()) target = QApplication::widgetAt(me->globalPosition().toPoint());
    // A press on a child widget of the cancel button counts as a press on the button.
    return target && (target == cancelButton_ || cancelButton_->isAncestorOf(target));
  }

  const QWidget* cancelButton_;
};

}  // namespace

// Dispatches what is waiting in the queue with the filter in place, so input made during a long
// operation cannot act afterwards. Other pending events are delivered normally, so their handlers
// may run inside this call.
TDiscardedInput DiscardPendingInput(const QWidget* cancelButton) {
  InputSwallower swallower(cancelButton);
  qApp->installEventFilter(&swallower);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  qApp->removeEventFilter(&swallower);
  return swallower.seen;
}

void TQtSystemUi::ScreenSize(int& width, int& height) {
  width = height = 0;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    width = screen->geometry().width();
    height = screen->geometry().height();
  }
}

bool TQtSystemUi::ClipboardHasText() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasText();
}

std::string TQtSystemUi::ClipboardText() { return S(QGuiApplication::clipboard()->text()); }

void TQtSystemUi::SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(Q(text)); }

// Sets the clipboard picture aside and tells whether there is one to put back. A picture kept
// earlier is dropped first, even when the clipboard now holds none.
bool TQtSystemUi::KeepClipboardPicture() {
  keptPicture_ = QImage();
  pictureKept_ = false;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasImage()) return false;
  keptPicture_ = QGuiApplication::clipboard()->image();
  // Data that claims to hold an image may still fail to give one, and the result is then null.
  pictureKept_ = !keptPicture_.isNull();
  return pictureKept_;
}

void TQtSystemUi::RestoreClipboardPicture() {
  if (!pictureKept_) return;
  QGuiApplication::clipboard()->setImage(keptPicture_);
  keptPicture_ = QImage();
  pictureKept_ = false;
}

bool HoldsWave(const QMimeData* data) {
  if (!data) return false;
  for (const char* format : kWaveFormats)
    if (data->hasFormat(format)) return true;
  return false;
}

bool TQtSystemUi::ClipboardWave(std::string& bytes) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return false;
  for (const char* format : kWaveFormats) {
    if (!data->hasFormat(format)) continue;
    const QByteArray wave = data->data(format);
    // Copied by length, since wave data may contain zero bytes.
    bytes.assign(wave.constData(), std::size_t(wave.size()));
    return true;
  }
  return false;
}

void TQtSystemUi::SetWaitCursor(bool wait) {
  if (wait) {
    // Qt stacks override cursors. Replacing the top one instead of adding another keeps repeated
    // calls from piling up, and switching off empties the whole stack, so one call with false ends
    // several with true.
    if (QGuiApplication::overrideCursor()) QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    else QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }
}

bool TQtSystemUi::EscapePressed() { return TakeKeysUpToEscape(); }

// Brings the first visible main window found to the front, restoring it if minimized; does nothing
// when there is none.
void TQtSystemUi::ActivateMainForm() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!qobject_cast<QMainWindow*>(w) || !w->isVisible()) continue;
    if (w->isMinimized()) w->showNormal();
    w->raise();
    w->activateWindow();
    return;
  }
}

namespace {
// A program that takes a file path would open a local page without its anchor: it is given a small page of
// ours that goes on to the page at its anchor.
std::string PageAtAnchor(const QUrl& url) {
  const QString target = url.toString(QUrl::FullyEncoded);
  // A file of a new name (never one another user left in the shared temporary folder); the one handed
  // over last goes when the next is made, since the browser may read it late.
  static QString last;
  if (!last.isEmpty()) QFile::remove(last);
  QTemporaryFile page(QDir::temp().filePath("korvantis-open-XXXXXX.htm"));
  // The file must outlive this object, because the browser reads it after the function returns.
  page.setAutoRemove(false);
  // With no page to hand over, the caller reduces this address to its path, so the document opens
  // without its anchor.
  if (!page.open()) return S(target);
  // The address stands both in attributes and in text, so characters such as & and quotes must be
  // escaped.
  const QString escaped = target.toHtmlEscaped();
  page.write(("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0; url=" +
              escaped + "\"></head><body><a href=\"" + escaped + "\">" + escaped + "</a></body></html>")
                 .toUtf8());
  last = page.fileName();
  return S(QUrl::fromLocalFile(last).toString(QUrl::FullyEncoded));
}
}  // namespace

// Opens a local file with its desktop program, falling back to the program's own viewer, and
// passes other addresses to the desktop. For a local a.htm#part whose handler does not take
// addresses, the handler gets the path of the page made by PageAtAnchor().
bool TQtSystemUi::OpenDocument(const std::string& address) {
  const QUrl url = QUrl::fromUserInput(Q(address));
  // A report, an export or a help page that the desktop has no windowed program for, or whose program
  // refuses to run, is shown by the program itself.
  if (url.isLocalFile()) {
    const std::string path = S(url.toLocalFile());
    TDesktopHandler handler;
    if (!DesktopHandlerFor(path, handler)) return ViewableInProgram(path) && ShowDocumentInProgram(address);
    // A program given a path would lose the anchor: it gets a page of ours that goes on to it.
    const std::string file =
        url.hasFragment() && !DesktopHandlerTakesAddress(handler) ? S(QUrl(Q(PageAtAnchor(url))).toLocalFile()) : path;
    if (OpenWithDesktopHandler(handler, file, S(url.toString(QUrl::FullyEncoded)))) return true;
    return ShowDocumentInProgram(address);
  }
  return OpenWithDesktop(S(url.toString(QUrl::FullyEncoded)));
}

bool TQtSystemUi::OpenInTextEditor(const std::string& file) {
  TDesktopHandler handler;
  // An editor in a terminal would take over the terminal the program was started from.
  if (!FindTextEditorHandler(handler) || handler.Terminal) return false;
  return OpenWithDesktopHandler(handler, file, S(QUrl::fromLocalFile(Q(file)).toString(QUrl::FullyEncoded)));
}

std::string TQtSystemUi::ApplicationTitle() { return S(QGuiApplication::applicationDisplayName()); }

bool TQtSystemUi::ReadBrowserIdentity(TBrowserData& data) {
  QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
  if (!profile) return false;
  const QString agent = profile->httpUserAgent();
  const QString prefix = QStringLiteral("Mozilla/");
  data.AppCodeName = "Mozilla";
  data.AppName = "Netscape";
  // "Mozilla/5.0 (X11)" becomes "5.0 (X11)"; an agent without the prefix is used whole.
  data.AppVersion = S(agent.startsWith(prefix) ? agent.mid(prefix.size()) : agent);
  data.AppMinorVersion.clear();
  data.UserAgent = S(agent);
  const QString accept = profile->httpAcceptLanguage();
  // Takes the first language and cuts off its weight: "en-US,en;q=0.9" gives "en-US", lowercased
  // below to "en-us".
  const QString browser = accept.section(',', 0, 0).section(';', 0, 0).trimmed();
  const QStringList ui = QLocale::system().uiLanguages();
  data.SystemLanguage = S(QLocale::system().bcp47Name().toLower());
  data.UserLanguage = S((ui.isEmpty() ? QLocale().bcp47Name() : ui.first()).toLower());
  // UserLanguage must be set by now, as it stands in when the profile names no language.
  data.BrowserLanguage = S((browser.isEmpty() ? QString::fromStdString(data.UserLanguage) : browser).toLower());
  return true;
}

void InstallFoundationUi() {
  // Static, because SetSystemUi() is given its address and the object must outlast this call.
  static TQtSystemUi systemUi;
  SetSystemUi(&systemUi);
  RecordScreenSize();
  SetProgressViewFactory(&CreateProgressForm);
  KeepDialogTitlesWhole();
  LoadApplicationFont = [](const std::string& path) {
    // addApplicationFont() returns -1 on failure and an id from 0 upwards on success.
    return QFontDatabase::addApplicationFont(QString::fromStdString(path)) >= 0;
  };
}

TFormatSettings LocaleFormatSettings(const QLocale& locale) {
  TFormatSettings settings;
  for (int m = 1; m <= 12; ++m) {
    settings.ShortMonthNames[std::size_t(m - 1)] = locale.monthName(m, QLocale::ShortFormat).toStdString();
    settings.LongMonthNames[std::size_t(m - 1)] = locale.monthName(m, QLocale::LongFormat).toStdString();
  }
  // The locale counts Monday 1 ... Sunday 7; the names start with Sunday.
  for (int d = 1; d <= 7; ++d) {
    // d % 7 moves Sunday from 7 to 0 and leaves Monday at 1 through Saturday at 6.
    settings.ShortDayNames[std::size_t(d % 7)] = locale.dayName(d, QLocale::ShortFormat).toStdString();
    settings.LongDayNames[std::size_t(d % 7)] = locale.dayName(d, QLocale::LongFormat).toStdString();
  }
  const std::string shortDate = DatePatternOfLocale(locale.dateFormat(QLocale::ShortFormat).toStdString());
  // An empty pattern leaves the default format of settings in place.
  if (!shortDate.empty()) settings.ShortDateFormat = shortDate;
  return settings;
}
