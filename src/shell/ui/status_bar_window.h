#pragma once
// TStatBar: the program's status bar, a frameless strip along the bottom of the screen's work area.
// It shows the memorized and outstanding counters, the bar of the day's outstanding work and the hint
// line (hints, status texts, download progress and, for professional users, the shown element's
// summary). Window layouts place it through geometry() / setGeometry() and StatusBarOption().
#include <QColor>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "shell/status_bar.h"

class QLabel;
class QFrame;

class TStatBar : public QWidget {
  Q_OBJECT
 public:
  explicit TStatBar(QWidget* parent = nullptr);
  ~TStatBar() override;

  QFrame* StatusPanel = nullptr;
  QLabel* MemorizedLabel = nullptr;
  QLabel* OutstandingLabel = nullptr;
  QWidget* OutstandingBar = nullptr;
  QLabel* HintBar = nullptr;

  // The strip along the bottom of the work area, as wide as the screen.
  void Arrange();
  void SetCounters(const std::string& memorized, const std::string& outstanding);
  // The text in the hint line, on yellow unless told otherwise, normalised as an idle line is.
  void ShowHintText(const std::string& text, bool yellow = true);
  void SetHintText(const QString& text);
  std::string HintText() const;
  QColor HintColor() const;
  // An idle hint line of " " or "Done" is emptied; an empty line falls back to the element summary.
  void ClearHint();
  // The element summary at Professional level on white, else an empty line in the face colour.
  void WMShowElementSummary();
  // The download component's events.
  void DownloadProgress(std::int64_t totalSize, std::int64_t received);
  void DownloadDone();
  void DownloadError(const std::string& address);
  // A double click on the hint line turns hints on or off.
  void HintBarDblClick();
  TDownloadThrottle Throttle;
  // The user level (the main window's); Beginner hides the bar.
  std::function<int()> UserLevel;
  // A double click on the hint line toggles hints.
  std::function<void()> OnToggleHints;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OutstandingBarPaint();
};

// The one status bar (null before it exists).
TStatBar* StatBar();
// Stores the user's choice and shows the bar when show and the user level is above Beginner.
void SetStatusBarVisible(bool show);
// The user's choice, as SetStatusBarVisible stored it.
bool StatusBarOption();
