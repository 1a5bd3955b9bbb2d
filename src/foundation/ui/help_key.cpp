/*
 * Answers a plain F1 by an event filter on the application object, which looks for help data
 * stored as dynamic properties on widgets. A context number found between the focused control and
 * its window comes first, then the window's topic name, then the windowContext callback. The
 * setters may be called before or after the filter is installed, as the properties are read at
 * each key press. Separately, the help pages held in the program's resources are copied to the
 * local help folder.
 */
#include "foundation/ui/help_key.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>
#include <filesystem>

#include "foundation/help.h"
#include "platform/paths.h"

namespace {

constexpr const char* kHelpContext = "korvantisHelpContext";
constexpr const char* kHelpTopic = "korvantisHelpTopic";

class THelpKeyFilter : public QObject {
public:
  THelpKeyFilter(std::function<void(int)> request, std::function<int(const QWidget*)> windowContext)
      : QObject(qApp), request_(std::move(request)), windowContext_(std::move(windowContext)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Qt sends a key to the native window object before the focused widget; the widget test keeps
    // one press from being answered twice.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || !watched->isWidgetType()) return false;
    // The key goes to the control that has the focus: its context, or its window's.
    const QWidget* widget = static_cast<QWidget*>(watched);
    // Only the focused window's own controls count: a dialog owned by the element window is not about it.
    int context = 0;
    // A stored 0 counts as unset here and the walk goes on to the parent, whereas HelpContextOf
    // stops at the first stored value, even 0, and also crosses from a window to its owner.
    for (const QWidget* w = widget; w && !context; w = w->isWindow() ? nullptr : w->parentWidget()) {
      const QVariant v = w->property(kHelpContext);
      if (v.isValid()) context = v.toInt();
    }
    const QVariant topic = widget->window()->property(kHelpTopic);
    if (context == 0 && topic.isValid()) {
      ShowHelpTopic(topic.toString().toStdString());
      return true;
    }
    if (context == 0 && windowContext_) context = windowContext_(widget->window());
    request_(context);
    return true;
  }

private:
  std::function<void(int)> request_;
  std::function<int(const QWidget*)> windowContext_;
};

THelpKeyFilter* installedFilter = nullptr;

}  // namespace

void SetHelpContext(QWidget* widget, int context) {
  if (widget) widget->setProperty(kHelpContext, context);
}

void SetHelpTopic(QWidget* window, const char* topic) {
  if (window) window->setProperty(kHelpTopic, QString::fromLatin1(topic));
}

int HelpContextOf(const QWidget* widget) {
  for (; widget; widget = widget->parentWidget()) {
    const QVariant v = widget->property(kHelpContext);
    if (v.isValid()) return v.toInt();
  }
  return 0;
}

void InstallHelpKey(std::function<void(int context)> helpRequest,
                    std::function<int(const QWidget* window)> windowContext) {
  // Deleting the former filter also takes it off the application, so a second call replaces the
  // callbacks and F1 is not answered twice. Deleting null on the first call does nothing.
  delete installedFilter;
  installedFilter = new THelpKeyFilter(std::move(helpRequest), std::move(windowContext));
  qApp->installEventFilter(installedFilter);
}

void InstallHelpPages() {
  const std::string folder = LocalHelpFolder();
  QDirIterator it(":/korvantis/help/help", QDir::Files);
  while (it.hasNext()) {
    const QString source = it.next();
    const std::string target = JoinPath(folder, it.fileName().toStdString());
    std::error_code ec;
    // A page already on disk is kept, even when its content differs from the shipped one.
    if (std::filesystem::exists(target, ec)) continue;
    std::filesystem::create_directories(folder, ec);
    QFile in(source);
    if (in.open(QIODevice::ReadOnly)) {
      try {
        WriteFileAtomically(target, in.readAll().toStdString());
      } catch (const std::exception&) {
        // Help falls back to its on-line sources; nothing to report at start-up.
      }
    }
  }
}
