#pragma once
// The plan window: the schedule grid of TPlanModel with its tool bar, menu and colours. One window at a
// time (PlanDlg); the main window's plan command opens it with OpenPlanWindow.
#include <QAbstractTableModel>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "plan_sleep/plan_model.h"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QTableView;
class TPlanDlg;

// The grid's rows 1 .. as table rows 0 ..; the header row is the horizontal header.
class TPlanTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TPlanTableModel(TPlanModel& plan, TPlanDlg& window) : plan_(plan), window_(window) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  void Repaint();

 private:
  TPlanModel& plan_;
  TPlanDlg& window_;
};

class TPlanDlg : public QMainWindow, public IPlanView {
  Q_OBJECT
 public:
  explicit TPlanDlg(QWidget* parent = nullptr);
  ~TPlanDlg() override;

  TPlanModel Plan;
  QComboBox* ScheduleCombo = nullptr;
  QLineEdit* LengthEdit = nullptr;
  QTableView* StringGrid1 = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction* MIAutoAlarm = nullptr;
  QAction* MIStopAlarm = nullptr;
  QAction* SaveBtn = nullptr;
  QTimer Timer1;
  bool DrawingEnabled = true;
  bool RowDragged = false;
  // Called once the window has closed (the element window takes the focus back).
  std::function<void()> OnClosed;

  // FormShow: the list, the layout and the last schedule.
  void FormShow();
  // FormActivate: the window comes to the front, or the program comes back while it is open: the main
  // window's undocked toolbars go, and the grid is drawn again (the current activity's colour follows the clock).
  void FormActivate();
  // Selected grid cell as plan row and column.
  void SelectCell(int row, int col);
  void SyncSelection();
  // The first time after a schedule opened that the clock is inside an activity, that row is selected.
  bool SelectCurrentRowOnce();
  // Tab or an arrow after an accepted cell: the cell the grid's own key leads to.
  void MoveAfterKey(int row, int col);
  // Enter after an accepted cell: Start -> Activity -> Length -> Activity of the next row.
  void MoveAfterEnter(int row, int col);
  // The cell's colour by the rules of the plan (invalid when the grid draws it itself).
  QVariant CellBackground(int row, int col) const;
  bool ConfirmClose() { return Plan.ConfirmSaveChanges(); }
  void SaveWindowLayout();
  void LoadWindowLayout();

  // IPlanView
  void ModifiedChanged(bool modified) override;
  void PostRecompute() override;
  void ScheduleNameShown(const std::string& name) override;
  void ScheduleListChanged() override;
  void LengthTextChanged(const std::string& text) override;
  void GridChanged() override;
  void FocusGrid() override;
  std::string ChooseFileToSave(const std::string& folder, const std::string& proposed) override;

  // Commands (each syncs the selection first, then refreshes).
  void Run(const std::function<void()>& command);
  void EditActivityOptions();
  void OpenClick();
  void ChooseAlarmSound();
  void PasteFromDiaryClick();
  void FitActivityColumn();

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildMenu();
  void BuildToolBar();
  TPlanTableModel* table_ = nullptr;
  bool refreshPosted_ = false;
  bool settingLength_ = false;
  // A schedule opened by a name being typed: the keys stay in the schedule box.
  bool typingScheduleName_ = false;
  // Where the open dialog starts: the plans folder for each new window, then where the last schedule came from.
  QString openFolder_;
};

// The open plan window, null while none is open.
extern QPointer<TPlanDlg> PlanDlg;
// Creates the window on first use and shows it, or brings the open one to the front.
TPlanDlg* OpenPlanWindow(QWidget* parent = nullptr);
