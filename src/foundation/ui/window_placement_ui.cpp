#include "foundation/ui/window_placement_ui.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "foundation/messages.h"
#include "foundation/window_placement.h"

namespace {

// The element browser suspends drawing while a hidden window of it is made visible.
bool IsBrowser(const QWidget* form) { return form->inherits("TBrowser"); }

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

void SetBounds(QWidget* form, int left, int top, int width, int height) {
  form->resize(width, height);
  form->move(left, top);
}

}  // namespace

int FormWindowState(const QWidget* form) {
  const Qt::WindowStates s = form->windowState();
  if (s & Qt::WindowMinimized) return wsMinimized;
  if (s & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void SaveFormPlacement(QWidget* form, const std::string& name) {
  const QRect g = form->frameGeometry();
  const QSize size = form->size();
  SavePlacementEntries(name, {g.left(), g.top(), size.width(), size.height()}, FormWindowState(form));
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
    SetBounds(form, r.left, r.top, width, height);
    if (!(form->windowState() & Qt::WindowMinimized) && !form->isVisible()) {
      const bool browser = IsBrowser(form);
      if (browser) form->setUpdatesEnabled(false);
      form->show();
      SetBounds(form, r.left, r.top, width, height);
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

void ForceForegroundWindow(QWidget* window) {
  if (!window) return;
  window->raise();
  window->activateWindow();
  // Compositors that refuse focus stealing ask for attention instead.
  if (OnWayland() || !window->isActiveWindow()) QApplication::alert(window);
}
