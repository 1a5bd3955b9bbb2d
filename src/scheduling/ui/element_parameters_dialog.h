#pragma once
// The element parameters dialog: title, next repetition, priority, ordinal, forgetting index, A-Factor,
// category, template, comment and type of one element, applied together on OK.
#include <QDialog>
#include <cstdint>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;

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
  QToolButton* IntervalBtn;
  QComboBox *CatCombo, *TemplateCombo;
  QPlainTextEdit* Comment;
  QButtonGroup* ETypeGroup;
  QToolButton *HistoryButton, *Difficulty, *ToolButton1, *CancelBtn, *HelpButton;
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

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void done(int result) override;
  // The category, template and tasklist combos drop their lists when the focus comes to them; Alt
  // closes the category and template lists, so the dialog's accelerators reach the dialog.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyChanges();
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
  // The tasklist boxes outside the dialog followed its tasklist box.
  bool tasklistShownOutside_ = false;
};

// The dialog open now (nil otherwise): the member combo routines recognise its boxes by it.
extern TElementPars* OpenElementPars;

// Opens the dialog for the element over parent; true when OK closed it.
bool EditElementParameters(QWidget* parent, std::int32_t element);
