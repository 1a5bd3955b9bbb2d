#pragma once
// The element parameters dialog: title, next repetition, priority, ordinal, forgetting index, A-Factor,
// category, template, comment and type of one element, applied together on OK.
#include <QDialog>
#include <cstdint>

class QAction;
class QButtonGroup;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;

// The element parameters dialog's help context (F1; its Help button opens the same topic).
inline constexpr int kElementParsHelpContext = 16;

class TElementPars : public QDialog {
  Q_OBJECT
 public:
  explicit TElementPars(QWidget* parent = nullptr);
  ~TElementPars() override;

  bool TypeChanged = false, Loading = true, CategoryChanged = false;
  std::uint8_t PreviousType = 0;
  std::int32_t Element = 0, Category = 0, InitialTemplate = 0, ChosenTemplate = 0, Task = 0, Tasklist = 0;

  QTabWidget* PageControl1;
  QWidget *ElementTab, *TaskTab;
  QLineEdit *TitleEdit, *IntervalEdit, *NextRepetition, *PriorityEdit, *Ordinal, *FI, *AFactor;
  QLabel* TitleLabel = nullptr;  // a click on it makes the dialog 500 pixels high
  QToolButton* IntervalBtn;
  QComboBox *CatCombo, *TemplateCombo;
  QPlainTextEdit* Comment;
  QButtonGroup* ETypeGroup;
  QToolButton *HistoryButton, *Difficulty, *ToolButton1, *CancelBtn, *HelpButton;
  // The dialog's pop-up menu item: Escape cancels from every control.
  QAction* Close1;
  // The task tab (element_parameters_task.cpp).
  QComboBox* TaskCombo;
  QPlainTextEdit* Description;
  QLineEdit *Value, *Time, *TaskPriorityEdit, *MaxPriority, *Position, *Introduced, *DeadlineEdit, *Halftime;
  QButtonGroup* RadioGroup1;
  QToolButton *DeadlineBtn, *HalfTimeBtn, *Revalue;
  double Deadline = 0, HalfTime = 0;

  void Fill();
  void FillTemplateCombo(std::int32_t& member);
  void ETypeGroupClick(int type);
  // The chosen date as days from today (clamped to 1..3000), shown as the interval from the last repetition.
  void ChooseNextRepetition();
  void IntervalEditEnter();
  void ApplyDays(std::int32_t daysFromToday);
  void Accept();
  void CancelClick();
  // A category picked in CatCombo brings its template for the chosen type into TemplateCombo.
  void ShowCategoryTemplate(std::int32_t category);
  // Task tab: the fields shown from a function, value, time, deadline and half-time (-1 keeps a field).
  void ShowTaskValues(int function, double value, double time, double deadline, double halfTime);
  void ReadTaskInputs(std::uint8_t& function, double& value, double& time);
  // Enter: the task's figures recomputed from what was typed; true when anything was.
  bool RecomputeTaskFields();
  void DeadlineBtnClick();
  void HalfTimeBtnClick();
  void RadioGroup1Click(int function);
  // The time becomes the reading left in the article after its read-point (the element window's estimate).
  void RevalueClick();

  // Keys of the edits, memos and member boxes; each returns true when it took the key. Tab leaves a
  // member box (its list closed) for the next control; Enter recomputes typed task figures, else
  // moves on from the tasklist box or an open category list, else accepts.
  bool ParamsKeyPress(QWidget* sender, int key);
  // Enter in the title accepts.
  bool TitleEditKeyPress(int key);
  // A click on the title label: the dialog 500 pixels high.
  void TitleClick();
  // Ctrl+Enter or Shift+Enter breaks the line in the comment or the description.
  bool DescriptionKeyDown(QPlainTextEdit* memo, const QKeyEvent& key);
  // The member boxes drop their lists when entered; Alt closes the category and template lists.
  void CatComboEnter();
  void TemplateComboEnter();
  void TaskComboEnter();
  void CatComboKeyDown(int key);
  void TemplateComboKeyDown(int key);
  void CatComboDropDown();
  // Typing or picking in the category box marks the category for the move on OK.
  void CatComboChange();

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void done(int result) override;
  // Routes the keys of the title, the memos and the member boxes (and their open lists) to their
  // handlers, and the focus coming to a member box to its Enter handler.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyChanges();
  // Enter or Tab in a box's open list takes the highlighted item as the box's choice.
  void TakeListChoice(QComboBox* combo);
  void MoveToChosenCategory();
  void BuildTaskTab();
  void FillTaskTab();
  void ApplyTaskChanges();
  void SaveTaskDescription(class TTasklist& list);
  void ChangeTasklist();
  void RecordTransferDefault(const std::string& source, const std::string& target);
  // The member of the item whose text equals the combo's text, else the first that begins with it.
  static std::int32_t FindComboMember(QComboBox* combo);
  bool titleModified_ = false, intervalModified_ = false, priorityModified_ = false, ordinalModified_ = false,
       fiModified_ = false, afModified_ = false, commentModified_ = false;
  bool valueModified_ = false, timeModified_ = false, taskPriorityModified_ = false, deadlineModified_ = false,
       halfTimeModified_ = false, descriptionModified_ = false;
  std::int32_t daysFromToday_ = 0;
  // The template the element window shows: the element's own until a pick previews another.
  std::int32_t shownTemplate_ = 0;
  void ShowTemplate(std::int32_t member);
  // The tasklist boxes outside the dialog followed its tasklist box.
  bool tasklistShownOutside_ = false;
};

// The dialog open now (nil otherwise): the member combo routines recognise its boxes by it.
extern TElementPars* OpenElementPars;

// Opens the dialog for the element over parent; true when OK closed it.
bool EditElementParameters(QWidget* parent, std::int32_t element);
