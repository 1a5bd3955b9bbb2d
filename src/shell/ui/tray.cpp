/*
 * Puts the program away into the system tray and brings it back. THiddenMode drives the switch
 * through hooks its owner supplies, and uses a TTrayIcon by reference, which must stay alive while
 * Hide, Restore or InTray can be called. Hide either hides the windows or, with no tray, minimizes
 * them and watches them through eventFilter, which then asks for Restore. The hidden_ flag makes a
 * repeated Hide or Restore do nothing, and a tray click reaches the owner only through OnActivate.
 */
#include "shell/ui/tray.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "foundation/ui/ui_helpers.h"
#include "platform/single_instance.h"

// ---------------------------------------------------------------------------------------------------
// TTrayIcon

TTrayIcon::TTrayIcon(QObject* parent, bool forceFallback) : QObject(parent), menu_(std::make_unique<QMenu>()) {
  // tray_ stays null when there is no system tray, and every later use tests it, so visible_ and
  // hint_ are kept up to date either way.
  if (!forceFallback && QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(this);
    tray_->setToolTip(ToolTip());
    tray_->setIcon(QApplication::windowIcon());
    tray_->setContextMenu(menu_.get());
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Context) return;  // the menu opens by itself
      if (OnActivate) OnActivate();
    });
  }
  BuildMenu();
}

TTrayIcon::~TTrayIcon() {
  // Members are destroyed before QObject deletes its children, so menu_ goes while tray_ still
  // exists; the tray has to let go of the menu first.
  if (tray_) tray_->setContextMenu(nullptr);
}

void TTrayIcon::BuildMenu() {
  menu_->clear();
  QAction* restore = menu_->addAction(tr("&Restore Korvantis"));
  connect(restore, &QAction::triggered, this, [this] {
    if (OnActivate) OnActivate();
  });
  QAction* exit = menu_->addAction(tr("E&xit"));
  exit->setObjectName("TrayExit");
  connect(exit, &QAction::triggered, this, [this] {
    if (OnExit) OnExit();
  });
  // The menu is built once; Exit shows only when someone handles it.
  connect(menu_.get(), &QMenu::aboutToShow, exit, [this, exit] { exit->setVisible(static_cast<bool>(OnExit)); });
}

void TTrayIcon::Show() {
  visible_ = true;
  if (tray_) {
    // The icon taken in the constructor is null when the application had no window icon yet, so it
    // is fetched again here.
    if (tray_->icon().isNull()) tray_->setIcon(QApplication::windowIcon());
    tray_->show();
  }
}

void TTrayIcon::Hide() {
  visible_ = false;
  if (tray_) tray_->hide();
}

void TTrayIcon::SetHint(const QString& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  if (tray_) tray_->setToolTip(ToolTip());
}

QString TTrayIcon::ToolTip() const { return PlainTrayText(hint_); }

void TTrayIcon::SetIcon(const QIcon& icon) {
  if (tray_) tray_->setIcon(icon);
}

void TTrayIcon::ShowBalloon(const QString& title, const QString& text) {
  if (tray_ && visible_) tray_->showMessage(PlainTrayText(title), PlainTrayText(text), QSystemTrayIcon::Information);
}

// ---------------------------------------------------------------------------------------------------
// THiddenMode

THiddenMode::THiddenMode(TTrayIcon& tray, TSingleInstance* instance, THooks hooks, QObject* parent)
    : QObject(parent), tray_(tray), instance_(instance), hooks_(std::move(hooks)) {}

THiddenMode::~THiddenMode() {
  // A QPointer reads null once its window is deleted, so only windows that still exist are
  // touched.
  for (auto& w : minimized_)
    if (w) w->removeEventFilter(this);
}

void THiddenMode::Hide() {
  if (hidden_) return;
  hidden_ = true;
  // Hidden, a new start wakes this instance instead of running beside it.
  if (instance_) instance_->EnterHidden();
  if (hooks_.mainForm) hooks_.mainForm->setWindowTitle("Korvantis 2008 Hidden");
  std::vector<QWidget*> windows;
  if (hooks_.mainForm) windows.push_back(hooks_.mainForm);
  // The main form is already in the list and may be returned again here; a second entry would put
  // it into minimized_ twice.
  if (hooks_.windows)
    for (QWidget* w : hooks_.windows())
      if (w && std::find(windows.begin(), windows.end(), w) == windows.end()) windows.push_back(w);
  if (tray_.Available()) {
    for (QWidget* w : windows) w->hide();
  } else {
    // No tray to come back from: the windows stay reachable through the task bar.
    for (QWidget* w : windows) {
      if (!w->isVisible()) continue;
      w->showMinimized();
      w->installEventFilter(this);
      minimized_.push_back(w);
    }
  }
  if (hooks_.hideUndockedToolbars) hooks_.hideUndockedToolbars();
  tray_.Show();
  if (hooks_.alarmDialog)
    if (QWidget* dlg = hooks_.alarmDialog()) dlg->hide();
}

void THiddenMode::Restore() {
  if (!hidden_) return;
  // Cleared first, so that a further Restore already queued by eventFilter returns at once.
  hidden_ = false;
  for (auto& w : minimized_)
    if (w) w->removeEventFilter(this);
  minimized_.clear();
  if (instance_) instance_->LeaveHidden();
  if (hooks_.updateTitles) hooks_.updateTitles();
  if (hooks_.applyDefaultLayout) hooks_.applyDefaultLayout();
  if (hooks_.alarmDialog)
    if (QWidget* dlg = hooks_.alarmDialog()) dlg->show();
  tray_.Hide();
}

bool THiddenMode::eventFilter(QObject* watched, QEvent* event) {
  // Without a tray, the user brings a minimized window back: that ends hidden mode.
  if (hidden_ && event->type() == QEvent::WindowStateChange) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Queued, because Restore takes the filters off and rearranges the windows, which waits until
    // this event has been delivered. If several windows come back together, the first queued call
    // does the work and the others find hidden_ false.
    if (w && !(w->windowState() & Qt::WindowMinimized)) QMetaObject::invokeMethod(this, [this] { Restore(); }, Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}
