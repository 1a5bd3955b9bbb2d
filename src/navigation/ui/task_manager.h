#pragma once
// TTaskManager: the modal window in which the user works through the current task list: a grid in
// priority order whose value, time, priority and description are edited in place, and the commands on
// tasks. What it needs of the element window and the main window comes through ITaskManagerNeighbours;
// a command whose window is not there is disabled.
#include <QDialog>
#include <QTableWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "registries/ui/registry_form.h"

class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class TDatabase;
class TTasklist;

class ITaskManagerNeighbours {
 public:
  virtual ~ITaskManagerNeighbours() = default;
  // TElWind.GoToElement and TElWind.AddToHistory.
  virtual void GoToElement(std::int32_t element) {}
  virtual void AddToHistory(std::int32_t element) {}
  // TElWind.AddElementWithParameters: a new task element in the current list with its parameters
  // dialog; abandoned when the user gave it up. False when the element window cannot make one.
  virtual bool CanAddTask() { return false; }
  virtual bool AddElementWithParameters(std::int32_t& element, std::int32_t& task, bool& abandoned) { return false; }
  // TElWind.ConfirmAndDeleteElement with asking off: the manager has asked "Delete task?" already.
  virtual void DeleteElement(std::int32_t element) {}
  // TElWind.DismissTask on the element shown first; true when dismissed.
  virtual bool CanDismissTask() { return false; }
  virtual bool DismissTask(std::int32_t element) { return false; }
  // Shows the element and memorizes it (rule 3); true when done.
  virtual bool MemorizeElement(std::int32_t element) { return false; }
  // Shows the element and opens its parameters dialog; true when accepted.
  virtual bool EditElementParameters(std::int32_t element) { return false; }
  // TKRMain.BrowseSubsetFile.
  virtual bool CanBrowse() { return false; }
  virtual void BrowseSubsetFile(const std::string& file) {}
  // The tasklist registry window as a chooser (transfer of a whole list); the choice comes back
  // through the manager's RegistryMemberChosen.
  virtual bool OpenTasklistChooser(QObject* caller, std::int32_t current) { return false; }
  // TKRMain.SelectTasklist: the main window's current list.
  // With go the element window also shows the list's top task.
  virtual void SelectTasklist(std::int32_t member, bool go = true) {}
};
ITaskManagerNeighbours& TaskManagerNeighbours();
void SetTaskManagerNeighbours(ITaskManagerNeighbours* neighbours);

// The grid, telling whether a cell editor is open and storing its text on demand.
class TTaskGrid : public QTableWidget {
  Q_OBJECT
 public:
  using QTableWidget::QTableWidget;
  bool Editing() const;
  void CommitEditing();
};

class TTaskManager : public QDialog, public IRegistryChooserClient {
  Q_OBJECT
 public:
  explicit TTaskManager(TDatabase& db, QWidget* parent = nullptr);
  ~TTaskManager() override;

  std::int32_t SelectOnShow = 0;
  std::string ShownList;
  std::string LastFindText;

  // Re-sorts and fills the grid, selecting the task's row, and gives the grid the focus unless told
  // otherwise; without forced nothing happens while the grid shows the current list already.
  void Refresh(std::int32_t task, bool forced, bool takeFocus = true);
  void ShowTasklist(bool forced) { Refresh(SelectedTask(), forced); }
  std::int32_t RowOfTask(std::int32_t task) const;
  std::int32_t TaskOfRow(int row) const;
  std::int32_t SelectedTask() const;
  // The task after the selected row, else the one before it, else 0.
  std::int32_t NextTask() const;
  int ColumnOf(const std::string& header) const;
  std::string CellText(int row, const std::string& header) const;
  // Stores the edited cell of the row by its column; true when the task changed.
  bool CommitCell(int row, int column);

  // Commands.
  void ViewClick();
  void GoToClick();
  void AddTaskClick();
  void DeleteClick();
  void DismissClick();
  void MemorizeClick();
  void EditParametersClick();
  void SortClick();
  void MostImportantClick();
  void LeastImportantClick();
  // Find opens the find dialog (match case, whole words; always downwards); its Find runs FindDialogFind.
  void FindClick();
  void FindDialogFind();
  void FindNextClick();
  bool FindTask(const std::string& text);
  class TTextSearchDlg& FindDialog();
  class TTextSearchDlg* FindDlg = nullptr;
  static constexpr int kTaskSearchKind = 11;
  void RandomClick();
  void GoToRowClick();
  void BrowseClick();
  void ExportClick(bool html);
  void ImportTextClick();
  void TransferTaskClick();
  void TransferTasklistClick();
  void VerifyClick();
  void TransferTasklist(std::int32_t target);
  void MergeTasklists(std::int32_t source, std::int32_t target);
  void RegistryMemberChosen(std::int32_t member, std::uint8_t linkType) override;

  QToolBar* ToolBar1 = nullptr;
  QComboBox* TaskCombo = nullptr;
  TTaskGrid* StringGrid1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction *ViewAction = nullptr, *GoToAction = nullptr, *AddTaskAction = nullptr, *DeleteAction = nullptr,
          *DismissAction = nullptr, *MemorizeAction = nullptr, *EditParametersAction = nullptr,
          *HiddenEditAction = nullptr, *SortAction = nullptr, *MostImportantAction = nullptr,
          *LeastImportantAction = nullptr, *FindAction = nullptr, *FindNextAction = nullptr,
          *SelectTasklistAction = nullptr, *RandomAction = nullptr, *GoToRowAction = nullptr,
          *BrowseAction = nullptr, *ExportAction = nullptr, *ExportHtmlAction = nullptr, *ExportTextAction = nullptr,
          *ImportTextAction = nullptr, *TransferTaskAction = nullptr, *TransferTasklistAction = nullptr,
          *VerifyAction = nullptr, *CloseAction = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  // Every way of closing (Close, Esc, Go to, the frame) ends here.
  void done(int result) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TTasklist* List() const;
  void FillRow(int row, std::int32_t task);
  void ShowPriorityCells(int row, std::int32_t task);
  void SetCell(int row, const std::string& header, const std::string& text, bool editable);
  void SelectRow(int row, int column);
  void FitDescriptionColumn();
  void FillTaskCombo();
  void UpdateActions();
  void CellChanged(int row, int column);
  void CurrentCellChanged(int row);
  void TaskComboExit();
  std::int32_t ElementOfRow(int row) const;

  TDatabase& db_;
  bool filling_ = false;
  bool empty_ = true;
};

// Opens the manager modally on the list (made current for the while when it is not), selecting the task.
void OpenTaskManager(TDatabase& db, std::int32_t tasklist, std::int32_t task, QWidget* parent);
// The open manager, null when none is open.
TTaskManager* TaskManagerWindow();
