#pragma once
// The workload window: the schedule and the learning history day by day (one column group per month),
// month by month (one block per year) and as a scrollable graph; CSV export of all days.
#include <array>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "statistics/graph.h"

class TDatabase;
class TGraphBox;
class QAction;
class QComboBox;
class QMenu;
class QScrollBar;
class QTabWidget;
class QTableWidget;
class QToolBar;

// The graph page: repetitions scheduled per day over a window of days scrolled by the bar or by
// dragging the plot.
class TWorkloadForm : public QWidget {
  Q_OBJECT
 public:
  explicit TWorkloadForm(TDatabase& db, QWidget* parent = nullptr);
  void SetupGraph();
  void UpdateGraph();
  // A drag of the plot from x0 to x1 (what the mouse does).
  void DragPlot(int x0, int x1);

  TGraph Graph;
  TGraphBox* PaintBox1 = nullptr;
  QScrollBar* ScrollBar1 = nullptr;
  std::int32_t FirstDay = 1, LastDay = 1;

 protected:
  // Left and Right move the focused scroll bar back and ahead (it moves itself by the other keys).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TDatabase& db_;
  std::vector<std::int32_t> cache_;  // day d at d - 1; 0 not read yet (or empty when read)
  bool creating_ = true;
};

class TWorkload : public QWidget {
  Q_OBJECT
 public:
  explicit TWorkload(TDatabase& db, QWidget* parent = nullptr);
  ~TWorkload() override;

  void FillDailyGrid();
  void FillMonthlyGrid();
  // Clears both caches and refills the shown page.
  void Refresh();
  void SetViewType(int type);
  void TypeComboChange();
  void ChangeTypeClick();
  void FormatComboChange();
  void MoveMonths(int months);
  void MoveYears(int years);
  void PageAhead(int direction);
  void GoToStart();
  void GoToEnd();
  // Shows the month (or year) of day d on the page in view; the monthly cursor goes to d's month, the
  // daily one to day focus when that day is shown.
  void GoToDay(std::int32_t d, std::int32_t focus);
  void FocusDay(std::int32_t d);
  void FocusMonth(int month, int year);
  void ViewDay();
  void ViewMonth();
  void ExportData();
  void SwitchPanels();
  void RecomputeLayout();
  // The collection day of the daily cursor (0 none).
  std::int32_t CursorDay() const;

  int ViewType = 0;
  int Year = 0, Month = 1;  // first month of the daily grid
  int Groups = 1;
  int MYear = 0, MMonth = 1;  // first year of the monthly grid, month of its cursor
  int BlockColumns = 1, BlockRows = 1;
  // The kept widths of a group's three columns in the daily and the monthly grid.
  std::array<int, 3> DailyWidths{60, 140, 50}, MonthlyWidths{30, 100, 70};
  int DailyKey = 0, MonthlyKey = 0;

  QToolBar* ToolBar = nullptr;
  QAction *ToolButton2 = nullptr, *ExportWorkload = nullptr, *ToolButton3 = nullptr, *ToolButton4 = nullptr,
          *ToolButton5 = nullptr, *ToolButton6 = nullptr, *ToolButton7 = nullptr, *ToolButton8 = nullptr,
          *ChangeType = nullptr, *ToolButton13 = nullptr;
  QComboBox *TypeCombo = nullptr, *FormatCombo = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction *MIDaily = nullptr, *MIMonthly = nullptr, *Workloadgraph1 = nullptr, *View1 = nullptr,
          *MISwitchPanels = nullptr, *MIExportData = nullptr, *Close1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QTableWidget *StringGrid1 = nullptr, *StringGrid2 = nullptr;
  QWidget* GraphTab = nullptr;
  TWorkloadForm* GraphForm = nullptr;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void SyncPages(int page);
  void NormalizeMonth();
  void MoveDailyCursor(int column, int row);
  // The daily cursor set by the window itself; any other selection is corrected through MoveDailyCursor.
  void SetDailyCell(int row, int column);
  void ColorTypeCombo();

  TDatabase& db_;
  int page_ = 0;
  bool shown_ = false;
  bool filling_ = false;
  bool movingCursor_ = false;
};

TWorkload* WorkloadWindow();
// The main window's Workload command: brings the open window to the front, else opens one.
TWorkload& OpenWorkloadWindow(TDatabase& db);
// After the schedule changed; nothing while no window is open.
void RefreshWorkloadWindow();
