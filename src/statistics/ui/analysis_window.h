#pragma once
// The analysis window: the open collection's memory model and learning history on eight pages
// (distributions, forgetting curves, 3-D curves, fitted graphs, 3-D matrices, approximations, matrix
// grids, use statistics). At most one exists; it is freed when closed.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "statistics/analysis_pages.h"
#include "statistics/graph.h"
#include "statistics/graph3d.h"

class TDatabase;
class TGraphBox;
class QAction;
class QComboBox;
class QKeyEvent;
class QPainter;
class QLabel;
class QMenu;
class QPushButton;
class QTabBar;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QWidget;

// Which elements the distributions count (0 all, 1 items, 2 topics).
extern std::uint8_t ElementView;

class TAnalysisDlg : public QWidget {
  Q_OBJECT
 public:
  explicit TAnalysisDlg(TDatabase& db, QWidget* parent = nullptr);
  ~TAnalysisDlg() override;

  // Fills the shown page (pending grid edits are committed first).
  void RefreshAnalysis();
  // Writes the edited case grid back into the memory model.
  void CommitMatrixEdits();
  void CropLeft();
  void CropRight();
  void CropTop();
  void SmoothClick();
  void RotateClick();
  void OKClick();
  void NextTab(int delta);
  void FirstTab();
  void ViewModeClick();
  // The view button's picture of view v (0 all, 1 items, 2 topics); empty for other values.
  void ShowViewGlyph(int v);
  // Prints the window without its bottom panel, as one picture, through PrintForm.
  void BitBtn2Click();
  // Double click on grid cell (column, row), both from 1.
  void OpenCellCurve(int column, int row);
  // The tab set the pop-up commands act on.
  QTabBar* PageTabSet() const;

  // The form's print operation: the window as one picture on the default printer, with no dialog.
  std::function<void(QWidget& form)> PrintForm;

  TGraph Graph;
  TGraph3D Graph3D;
  std::uint8_t EditedMatrix = 6;
  std::uint8_t CurveRepetition = 1, CurveRow = 1, Curve3DAFactor = 1;
  std::int32_t UseDownX = 0, UseDownY = 0;

  QTabWidget* Notebook = nullptr;
  TGraphBox *DistrPaintBox = nullptr, *CurvePaintBox = nullptr, *Curve3DPaintBox = nullptr, *GraphPaintBox = nullptr,
            *PaintBox3D = nullptr, *ApxPaintBox = nullptr, *UsePaintBox = nullptr;
  QTabBar *DistrTabSet = nullptr, *RepTabSet = nullptr, *AFTabSet = nullptr, *LapsesTabSet = nullptr,
          *AF3DTabSet = nullptr, *GraphTabset = nullptr, *ThreeDTabSet = nullptr, *ApxTabSet = nullptr,
          *MatrixTabSet = nullptr, *UseSet = nullptr, *CatSet = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QWidget* Bottom = nullptr;
  QPushButton *Smooth = nullptr, *Rotate = nullptr, *BitBtn2 = nullptr, *HelpBtn = nullptr, *OK = nullptr;
  QComboBox* ViewCombo = nullptr;
  QToolButton* ViewMode = nullptr;
  QLabel* XYLabel = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction *MINext = nullptr, *MIPrevious = nullptr, *MIFirst = nullptr, *Cutoffleft1 = nullptr,
          *Cutoffright1 = nullptr, *Cutofftop1 = nullptr, *MIClose = nullptr;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TGraphBox* AddGraphPage(const QString& caption, const std::vector<QTabBar*>& tabSets,
                          void (TAnalysisDlg::*paint)(QPainter&));
  // The pages' paint handlers: the 2D pages draw the shared graph, the 3D pages the shared 3D graph.
  void DistrPaintBoxPaint(QPainter& p);
  void CurvePaintBoxPaint(QPainter& p);
  void GraphPaintBoxPaint(QPainter& p);
  void ApxPaintBoxPaint(QPainter& p);
  void UsePaintBoxPaint(QPainter& p);
  void Curve3DPaintBoxPaint(QPainter& p);
  void PaintBox3DPaint(QPainter& p);
  void InvalidateGraphs();
  void FitMatrixGrid();
  void FillMatrixHeaders();
  // The five matrices (O-Factors, R-Factors, cases, intervals, D-Factors) by the tab that shows them.
  // The grid fillers of the matrix tabs 0 to 4.
  void ShowOFMatrix() { ShowMatrix(mtOFactors); }
  void ShowRFMatrix() { ShowMatrix(mtRFactors); }
  void ShowCasesMatrix() { ShowMatrix(mtCases); }
  void ShowIntervalMatrix() { ShowMatrix(mtIntervals); }
  void ShowDFactorMatrix() { ShowMatrix(mtDFactors); }
  void ShowMatrix(int tab);
  void ShowUseStatistics();
  void CatSetClick();
  void ViewComboChange();
  void RepTabSetChange(int t);
  // The row tab sets of the forgetting curves (tab t is row t + 1).
  void LapsesTabSetChange(int t);
  void AFTabSetChange(int t) { LapsesTabSetChange(t); }
  void UsePaintBoxMouseDown(int x, int y);
  void UsePaintBoxMouseMove(int x, int y);
  void UsePaintBoxMouseUp(int x, int y);
  void ReadSettings();
  void WriteSettings();
  const TOptimizationRecord& Record() const;

  TDatabase& db_;
  bool filling_ = false;
  // The matrix tab whose values the grid shows.
  int gridMatrix_ = -1;
  bool shown_ = false;
};

TAnalysisDlg* AnalysisDlg();
// The main window's Analysis command: brings the open window to the front, else opens one.
TAnalysisDlg& OpenAnalysisWindow(TDatabase& db);
// After a committed repetition or a rescheduled element; nothing while no window is open.
void RefreshAnalysisWindow();
