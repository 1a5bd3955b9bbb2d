#pragma once
// The tray icon and hidden mode of the main window.
//
// What this offers the main window:
// - TTrayIcon (TrayIcon1): a QSystemTrayIcon where the desktop has a tray; where it has none, a plain
//   fallback that only remembers its state (Available() false). Show/Hide/Visible, SetHint (tooltip),
//   ShowBalloon (both shown as text, never as a page), a menu with "Restore Korvantis" (and "Exit" when
//   OnExit is set). A click or "Restore" calls OnActivate (TrayIcon1Click -> RestoreFromHidden).
// - THiddenMode: MIHideKorvantisClick (Hide) and RestoreFromHidden (Restore). Hide takes the hidden lock
//   of TSingleInstance (so that a new start wakes this one), sets the main form's caption to
//   "Korvantis 2008 Hidden", hides the listed windows and the undocked toolbars, shows the tray icon and
//   hides the alarm dialog. Without a tray the windows are minimized instead of hidden, so the user can
//   still reach them; activating one of them then restores too. Restore releases the hidden lock, sets the
//   titles, applies the default layout (which shows the windows), shows the alarm dialog, hides the tray
//   icon. Connect TSingleInstance::SetWakeHandler to Restore (WM_KRMAIN_WAKE).
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;
class QWidget;
class TSingleInstance;

class TTrayIcon : public QObject {
  Q_OBJECT
 public:
  // forceFallback: behave as if the desktop had no tray (tests, or a tray that is known to be broken).
  explicit TTrayIcon(QObject* parent = nullptr, bool forceFallback = false);
  ~TTrayIcon() override;

  bool Available() const { return tray_ != nullptr; }
  void Show();
  void Hide();
  bool Visible() const { return visible_; }
  void SetHint(const QString& hint);
  QString Hint() const { return hint_; }
  // The hint as the tray shows it: as it is on every desktop, never as a page.
  QString ToolTip() const;
  void SetIcon(const QIcon& icon);
  // Information balloon; without a tray nothing is shown.
  void ShowBalloon(const QString& title, const QString& text);
  QMenu* Menu() const { return menu_.get(); }

  std::function<void()> OnActivate;  // click, double click, or the menu's "Restore Korvantis"
  std::function<void()> OnExit;      // the menu's "Exit"; the item is shown only when set

 private:
  void BuildMenu();
  QSystemTrayIcon* tray_ = nullptr;
  std::unique_ptr<QMenu> menu_;
  bool visible_ = false;
  QString hint_ = "Korvantis";
};

class THiddenMode : public QObject {
  Q_OBJECT
 public:
  struct THooks {
    QWidget* mainForm = nullptr;
    // The main form, background, element, contents, statistics, element data, status bar and path
    // windows (null entries are skipped).
    std::function<std::vector<QWidget*>()> windows;
    std::function<void()> hideUndockedToolbars;  // TKRMain.HideUndockedToolbars
    std::function<void()> updateTitles;          // TDatabase.UpdateApplicationTitle
    std::function<void()> applyDefaultLayout;    // shows the windows again
    std::function<QWidget*()> alarmDialog;       // null when none is shown
  };
  THiddenMode(TTrayIcon& tray, TSingleInstance* instance, THooks hooks, QObject* parent = nullptr);
  ~THiddenMode() override;

  void Hide();     // TKRMain.MIHideKorvantisClick
  void Restore();  // TKRMain.RestoreFromHidden; nothing when not hidden
  bool Hidden() const { return hidden_; }
  // "Hidden" as the alarm asks it: the tray icon is visible. Without a tray the windows are only
  // minimized, so the alarm dialog is shown as usual.
  bool InTray() const { return tray_.Available() && tray_.Visible(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TTrayIcon& tray_;
  TSingleInstance* instance_;
  THooks hooks_;
  bool hidden_ = false;
  std::vector<QPointer<QWidget>> minimized_;
};
