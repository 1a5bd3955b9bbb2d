#include "foundation/ui/ui_helpers.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeySequence>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWidget>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/shell_services.h"
#include "platform/posted_messages.h"

void SetMenuItemAvailable(QAction* item, bool on) {
  if (!item) return;
  item->setEnabled(on);
  item->setVisible(on);
}

void CloseOnEscape(QWidget* window) {
  auto* escape = new QAction("Close", window);
  escape->setObjectName("MIClose");
  escape->setShortcut(QKeySequence(Qt::Key_Escape));
  escape->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(escape, &QAction::triggered, window, &QWidget::close);
  window->addAction(escape);
}

void SetPlainText(QLabel* label, const QString& text) {
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
}

QString PlainToolTip(const QString& text) {
  // A tooltip has no format of its own: a text Qt would take for a page is given as a page that holds it
  // escaped; any other stays as it is.
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

QString ToolTipWords(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  // Read as a page, never laid out: nothing it names is loaded.
  QString words = QTextDocumentFragment::fromHtml(tip).toPlainText();
  words.replace(QChar::Nbsp, u' ');
  words.replace(QChar::LineSeparator, u'\n');
  return words;
}

QString PlainTrayText(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  QString shown;
  shown.reserve(text.size() + 16);
  for (const QChar c : text) {
    shown += c;
    if (c == u'<' || c == u'&') shown += QChar(0x2060);
  }
  return shown;
}

QWidget* MainWindowWidget() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "KRMain") return w;
  return nullptr;
}

void TakeMainWindowFont(QWidget* form) {
  if (!form) return;
  if (QWidget* main = MainWindowWidget(); main && main != form) form->setFont(main->font());
}

namespace {

// The main window's own font (the interface font the user chose); the application's before it exists.
QFont MainWindowFont() {
  QWidget* main = MainWindowWidget();
  return main ? main->font() : QApplication::font();
}

}  // namespace

int FitFontSize(const std::string& text, int width) {
  try {
    QFont font = MainWindowFont();
    int size = font.pointSize();
    if (size <= 0) return 0;
    const QString caption = QString::fromStdString(text);
    while (QFontMetrics(font).horizontalAdvance(caption) + 3 >= width) {
      --size;
      if (size < 7) break;
      font.setPointSize(size);
    }
    return size;
  } catch (const std::exception&) {
    return 0;
  }
}

void FitPanelFont(QLabel* panel) {
  if (!panel) return;
  QFont font = panel->font();
  const int size = FitFontSize(panel->text().toStdString(), panel->width());
  // A size of 0 (measuring failed) leaves the font as it is: Qt refuses point sizes below 1.
  if (size > 0) font.setPointSize(size);
  panel->setFont(font);
}

namespace {

// WM_USER + 50 is never delivered by the pump.
constexpr int kDroppedPrivateMessage = 50;
constexpr int kLastPrivateMessage = 71;

// The flag that keeps a message of this kind; 0 for messages that are delivered, -1 for dropped ones.
int KindFlag(const QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
      return pmKeepKeyboard;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return pmKeepMouse;
    case QEvent::Close:
      return pmKeepClose;
    case QEvent::ApplicationActivate:
    case QEvent::ApplicationDeactivate:
      return pmKeepActivation;
    default:
      break;
  }
  if (TPostedMessageEvent::IsPrivate(e)) {
    const int n = static_cast<const TPostedMessageEvent*>(e)->number;
    if (n == kDroppedPrivateMessage) return -1;
    if (n >= 0 && n <= kLastPrivateMessage) return pmKeepPrivate;
  }
  return 0;
}

// An Esc press the pump took out: the key was down, whatever became of its message.
bool heldEscape = false;

class TInputHold : public QObject {
 public:
  explicit TInputHold(std::uint8_t flags) : flags_(flags) {}
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> kept;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const int flag = KindFlag(e);
    if (flag == 0) return false;
    if (e->type() == QEvent::KeyPress && static_cast<const QKeyEvent*>(e)->key() == Qt::Key_Escape) heldEscape = true;
    if (flag > 0 && (flags_ & flag)) kept.emplace_back(watched, std::unique_ptr<QEvent>(e->clone()));
    return true;
  }

 private:
  std::uint8_t flags_;
};

// Takes the keyboard input out up to and including the first Escape key-down; the keys after it, the
// mouse input and close requests are held back so that they reach their windows after the poll, not
// inside the loop that polls.
class TEscapeSearch : public QObject {
 public:
  bool found = false;
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> kept;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const int flag = e->type() == QEvent::InputMethod ? pmKeepKeyboard : KindFlag(e);
    if (flag == pmKeepKeyboard) {
      if (!found) {
        found = e->type() == QEvent::KeyPress && static_cast<const QKeyEvent*>(e)->key() == Qt::Key_Escape;
        return true;
      }
    } else if (flag == pmKeepClose ? !e->spontaneous() : flag != pmKeepMouse && !IsOtherPointerInput(e)) {
      // A close the program itself asks for goes through at once; the user's waits with the clicks.
      return false;
    }
    kept.emplace_back(watched, std::unique_ptr<QEvent>(e->clone()));
    return true;
  }

 private:
  static bool IsOtherPointerInput(const QEvent* e) {
    switch (e->type()) {
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
      default:
        return false;
    }
  }
};

void Repost(std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>>& kept) {
  for (auto& [receiver, event] : kept)
    if (receiver) QCoreApplication::postEvent(receiver, event.release());
  kept.clear();
}

}  // namespace

bool TakeKeysUpToEscape() {
  TEscapeSearch search;
  // The poll lets timers fire: what they would start waits for the end of the run that polls.
  const TRunPollMark polling;
  QCoreApplication::instance()->installEventFilter(&search);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::instance()->removeEventFilter(&search);
  Repost(search.kept);
  return search.found;
}

void ProcessMessagesDeferringInput(std::uint8_t flags) {
  IShellServices& shell = ShellServices();
  const std::int32_t before = shell.ShownElement();
  {
    TInputHold hold(flags);
    QCoreApplication::instance()->installEventFilter(&hold);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(&hold);
    Repost(hold.kept);
  }
  const std::int32_t after = shell.ShownElement();
  if (before >= 0 && after >= 0 && after != before)
    ShowError("Element changed while processing messages\r\nOld element: " + shell.ElementCaption(before) +
              "\r\nNew element: " + shell.ElementCaption(after));
}

bool TakeHeldEscape() {
  const bool was = heldEscape;
  heldEscape = false;
  return was;
}
