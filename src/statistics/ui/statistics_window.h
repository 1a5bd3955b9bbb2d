#pragma once
// The statistics window: the open collection's counters, renewed after every repetition.
#include <QWidget>
#include <string>

class TDatabase;
class QAction;
class QMenu;
class QTableWidget;
class QToolBar;
class QToolButton;

class TStatisticsWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TStatisticsWindow(TDatabase& db, QWidget* parent = nullptr);
  ~TStatisticsWindow() override;
  // Recomputes and shows every counter.
  void RefreshStatistics();
  // The rows "Date", "Alarm" and "Time"; without force only while the window is visible (the main
  // window's one-second timer).
  void UpdateTimeRows(bool force);
  // The status bar's memorized and outstanding counters.
  void UpdateStatusBar();
  // Enter on a row: stores the typed value where the row allows it, then refreshes.
  void ApplyRowEdit(int row);

  // The value shown in the row of that name.
  std::string CellText(const std::string& name) const;
  int RowOfName(const std::string& name) const;

  QToolBar* ToolBar1 = nullptr;
  QToolButton* ToolButton4 = nullptr;
  QAction* ToolButton1 = nullptr;
  QAction* Analysis = nullptr;
  QAction* WarriorLayoutBtn = nullptr;
  QAction* ToolButton5 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* MICalendar = nullptr;
  QAction* MIReport = nullptr;
  QTableWidget* StringGrid1 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void FitGrid();
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetDefaultBounds(int left, int top);
  void StringGrid1RowMoved();
  void SetValue(int row, const std::string& value);
  void Decorate(int row);

  TDatabase& db_;
  bool filling_ = false;
};

TStatisticsWindow* StatisticsWindow();
TStatisticsWindow& EnsureStatisticsWindow(TDatabase& db, QWidget* parent = nullptr);
