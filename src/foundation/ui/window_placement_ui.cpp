#include "foundation/ui/window_placement_ui.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "foundation/messages.h"
#include "foundation/window_placement.h"

namespace {

// The element browser suspends drawing while a hidden window of it is made visible.
bool IsBrowser(const QWidget* form) { return form->inherits("TBrowser"); }

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

QMargins MarginsOf(const QWidget* w) {
  const QRect f = w->frameGeometry();
  const QRect g = w->geometry();
  return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

QMargins FrameMargins(const QWidget* form) {
  if (form->isVisible()) {
    const QMargins own = MarginsOf(form);
    if (!own.isNull()) return own;
  }
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w != form && w->isVisible() && !(w->windowFlags() & Qt::FramelessWindowHint)) {
      const QMargins other = MarginsOf(w);
      if (!other.isNull()) return other;
    }
  return {};
}

// The rectangle moved inside the area as far as it goes: one larger than the area keeps its left and top
// edges on the area's.
QRect MovedInside(QRect r, const QRect& area) {
  r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() + 1 - r.width())));
  r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() + 1 - r.height())));
  return r;
}

// The rectangle no larger than the area and moved inside it.
QRect KeptInside(QRect r, const QRect& area) {
  r.setWidth(std::max(1, std::min(r.width(), area.width())));
  r.setHeight(std::max(1, std::min(r.height(), area.height())));
  return MovedInside(r, area);
}

// A form that cannot be as small as its client asks (its controls' least size) takes its own size:
// that frame is moved back inside the area, so that the form does not stand past the screen's edge.
void KeepTakenFrameInside(QWidget* form, const QRect& client, const QMargins& m) {
  const QRect taken = QRect(client.topLeft(), form->geometry().size()).marginsAdded(m);
  const QRect inside = MovedInside(taken, AvailableArea(form));
  if (inside != taken) form->setGeometry(inside.marginsRemoved(m));
}

// Clamps the frame into the available area and gives the form the client inside it.
void ApplyFrame(QWidget* form, QRect f, const QMargins& m) {
  f = KeptInside(f, AvailableArea(form));
  const QRect client = f.marginsRemoved(m);
  form->setGeometry(client.left(), client.top(), std::max(1, client.width()), std::max(1, client.height()));
  KeepTakenFrameInside(form, client, m);
}

// A window manager frames a new window after it is shown, so its frame is only known then: the
// placer puts the frame where it was asked at the first move or resize that knows it.
class TFramePlacer : public QObject {
 public:
  TFramePlacer(QWidget* form, const QRect& rect, bool clientSize)
      : QObject(form), rect_(rect), clientSize_(clientSize) {
    form->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    if (t != QEvent::Move && t != QEvent::Resize && t != QEvent::Show) return false;
    auto* form = static_cast<QWidget*>(watched);
    const QMargins m = MarginsOf(form);
    if (!form->isVisible() || m.isNull()) return false;
    form->removeEventFilter(this);
    setParent(nullptr);
    deleteLater();
    if (form->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) return false;
    ApplyFrame(form, clientSize_ ? QRect(rect_.topLeft(), rect_.size().grownBy(m)) : rect_, m);
    return false;
  }
  const QRect& Rect() const { return rect_; }

 private:
  QRect rect_;       // the frame, or the frame's corner and the client's size
  bool clientSize_;
};

const QRect* PendingFrame(const QWidget* form) {
  for (QObject* child : form->children())
    if (auto* placer = dynamic_cast<TFramePlacer*>(child)) return &placer->Rect();
  return nullptr;
}

// Gives the form its frame now when the frame's size is known, else when the window manager has framed it.
void PlaceFrame(QWidget* form, const QRect& rect, bool clientSize) {
  for (QObject* child : form->children())
    if (auto* earlier = dynamic_cast<TFramePlacer*>(child)) {
      form->removeEventFilter(earlier);
      earlier->setParent(nullptr);
      earlier->deleteLater();
    }
  const QMargins m = FrameMargins(form);
  if (!m.isNull()) {
    ApplyFrame(form, clientSize ? QRect(rect.topLeft(), rect.size().grownBy(m)) : rect, m);
    return;
  }
  // Until the frame is known the client alone is kept inside the screen, so that a stored place from a
  // larger screen or a size the window manager never corrects does not leave the window past an edge.
  const QRect client = KeptInside(rect, AvailableArea(form));
  form->resize(client.size());
  form->move(client.topLeft());
  if (form->size() != client.size()) form->move(MovedInside(QRect(client.topLeft(), form->size()), AvailableArea(form)).topLeft());
  new TFramePlacer(form, rect, clientSize);
}

}  // namespace

namespace {

class TTitleKeeper : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A dialog that gives itself its title as it shows (the interval dialog names its range) is
    // measured again then.
    const bool titled = event->type() == QEvent::WindowTitleChange && watched->isWidgetType() &&
                        static_cast<QWidget*>(watched)->isVisible();
    if ((event->type() == QEvent::Show || titled) && watched->isWidgetType()) {
      auto* dialog = qobject_cast<QDialog*>(watched);
      if (dialog && dialog->isWindow() && !dialog->windowTitle().isEmpty()) {
        const int needed = TitleWidth(dialog);
        if (dialog->width() < needed && dialog->maximumWidth() >= needed) dialog->resize(needed, dialog->height());
      }
    }
    return false;
  }
};

}  // namespace

int TitleWidth(const QWidget* window) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  // The desktop shows the program's name after the title, in its bold caption font beside the icon and
  // three buttons.
  QString title = window->windowTitle();
  const QString program = QGuiApplication::applicationDisplayName();
  if (!program.isEmpty() && !title.contains(program)) title += QString::fromUtf8(" \u2014 ") + program;
  return QFontMetrics(font).horizontalAdvance(title) + 140;
}

void KeepDialogTitlesWhole() {
  static TTitleKeeper keeper;
  qApp->removeEventFilter(&keeper);
  qApp->installEventFilter(&keeper);
}

int FormWindowState(const QWidget* form) {
  const Qt::WindowStates s = form->windowState();
  if (s & Qt::WindowMinimized) return wsMinimized;
  if (s & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void SaveFormPlacement(QWidget* form, const std::string& name) {
  // Until the window manager has framed the form, its frame's corner is the one asked for.
  QPoint corner = form->windowHandle() ? form->windowHandle()->frameGeometry().topLeft() : form->frameGeometry().topLeft();
  if (const QRect* asked = PendingFrame(form)) corner = asked->topLeft();
  const QSize size = form->size();
  SavePlacementEntries(name, {corner.x(), corner.y(), size.width(), size.height()}, FormWindowState(form));
}

void RestoreFormPlacement(QWidget* form, const std::string& name) { RestoreFormBounds(form, name, true, true); }

void FollowActivationPlacement(QWidget* form, const QEvent* event, const std::string& name) {
  if (event->type() != QEvent::ActivationChange) return;
  if (form->isActiveWindow())
    RestoreFormPlacement(form, name);
  else
    SaveFormPlacement(form, name);
}

void RestoreFormBounds(QWidget* form, const std::string& name, bool restoreWidth, bool restoreHeight) {
  try {
    const TRestorePlan plan = PlanRestore(name, FormWindowState(form));
    if (plan.action == TRestorePlan::Keep) return;
    if (plan.action == TRestorePlan::Center) {
      CenterForm(form);
      return;
    }
    const TWindowRect& r = plan.rect;
    const int width = restoreWidth ? r.width : form->width();
    const int height = restoreHeight ? r.height : form->height();
    if (form->windowState() & Qt::WindowMaximized) form->setWindowState(form->windowState() & ~Qt::WindowMaximized);
    SetFormBounds(form, r.left, r.top, width, height);
    if (!(form->windowState() & Qt::WindowMinimized) && !form->isVisible()) {
      const bool browser = IsBrowser(form);
      if (browser) form->setUpdatesEnabled(false);
      form->show();
      SetFormBounds(form, r.left, r.top, width, height);
      if (browser) form->setUpdatesEnabled(true);
    }
    Qt::WindowStates s = form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (plan.state == wsMinimized) s |= Qt::WindowMinimized;
    if (plan.state == wsMaximized) s |= Qt::WindowMaximized;
    form->setWindowState(s);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error restoring window", &e);
  }
}

QRect AvailableArea(const QWidget* form) {
  const QScreen* screen = form && form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
}


// A stored rectangle holds the frame's corner and the client's size.
void SetFormBounds(QWidget* form, int left, int top, int width, int height) {
  PlaceFrame(form, QRect(left, top, width, height), true);
}

void SetFrameBounds(QWidget* form, const QRect& frame) { PlaceFrame(form, frame, false); }

void KeepFormOnScreen(QWidget* form) {
  if (!form || !form->isWindow() || (form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
  const QMargins m = FrameMargins(form);
  const QRect frame = form->geometry().marginsAdded(m);
  const QRect inside = KeptInside(frame, AvailableArea(form));
  if (inside == frame) return;
  const QRect client = inside.marginsRemoved(m);
  form->setGeometry(client);
  KeepTakenFrameInside(form, client, m);
}

void PopupOnScreen(QMenu* menu, const QPoint& at) {
  menu->popup(at);
  const QRect shown = menu->geometry();
  const QRect inside = MovedInside(shown, AvailableArea(menu));
  if (inside != shown) menu->move(inside.topLeft());
}

void CenterForm(QWidget* form) {
  try {
    std::int32_t left = 0, top = 0;
    CenteredOnScreen(form->frameGeometry().width(), form->frameGeometry().height(), left, top);
    form->move(left, top);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error centering form", &e);
  }
}

void CenterOverForm(QWidget* form, QWidget* parent) {
  try {
    const QRect p = parent->frameGeometry();
    std::int32_t left = 0, top = 0;
    CenteredOver({p.left(), p.top(), p.width(), p.height()}, form->frameGeometry().width(),
                 form->frameGeometry().height(), left, top);
    form->move(left, top);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error centering child form", &e);
  }
}

void SetWindowZOrder(QWidget* form, TZOrder where) {
  if (!form) return;
  switch (where) {
    case TZOrder::Topmost:
    case TZOrder::NotTopmost: {
      const bool on = where == TZOrder::Topmost;
      if (form->testAttribute(Qt::WA_WState_Created) && form->windowHandle()) {
        // Changing the hint on a shown window must not hide, move or activate it.
        QWindow* w = form->windowHandle();
        w->setFlag(Qt::WindowStaysOnTopHint, on);
        form->overrideWindowFlags(w->flags());
      } else {
        form->setWindowFlag(Qt::WindowStaysOnTopHint, on);
      }
      break;
    }
    case TZOrder::Top:
      if (form->isVisible()) form->raise();
      break;
    case TZOrder::Bottom:
      if (form->isVisible()) form->lower();
      break;
  }
}

void SetStayOnTop(QWidget* form, bool on) {
  if (StayOnTopDisabled) return;
  SetWindowZOrder(form, on ? TZOrder::Topmost : TZOrder::NotTopmost);
}

void BringWindowToFront(QWidget* window) {
  if (!window) return;
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

void ForceForegroundWindow(QWidget* window) {
  if (!window) return;
  window->raise();
  window->activateWindow();
  // Compositors that refuse focus stealing ask for attention instead.
  if (OnWayland() || !window->isActiveWindow()) QApplication::alert(window);
}
