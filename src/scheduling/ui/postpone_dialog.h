#pragma once
// The postpone dialog: edits, saves, deletes and lists the branch settings of postpone.ini and starts a
// postpone run or its simulation.
#include <QDialog>
#include <string>

#include "scheduling/postpone.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

// The postpone dialog's help context (its Help button and F1).
inline constexpr int kPostponeHelpContext = 26;

class TPostponeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TPostponeDlg(QWidget* parent = nullptr);

  void SetData(const TPostponeData& data);
  const TPostponeData& Data() const { return data_; }
  void ShowFields();
  // The scope group and its text for the record's scope.
  void ShowScope();
  // A scope chosen in the group becomes the record's.
  void ChooseScope(int scope);
  void ReadDialog();
  void SaveBranchSettings(const std::string& name, bool showName);
  void DeleteBranchSettings(const std::string& name);
  void Run(bool simulate);
  void FillCombo();

  QTabWidget* Pages;
  QButtonGroup *ScopeGroup, *MethodGroup, *SubBranchPostpones;
  QLineEdit* BranchScope;
  QComboBox* ComboBox1;
  QPushButton *Save, *Delete, *Default, *RestoreDefaultsBtn, *List, *Postpone, *Simulate, *CloseDlg, *HelpBtn;
  QLineEdit* RangeEdit;
  QLineEdit *ItemDelayEdit, *TopicDelayEdit, *ItemMaxIntervalEdit, *TopicMaxIntervalEdit, *ItemMinIntervalEdit,
      *TopicMinIntervalEdit, *ItemSkipIntervalEdit, *TopicSkipIntervalEdit, *ItemSkipFIEdit, *TopicSkipAFEdit,
      *ItemSkipPostponeEdit, *TopicSkipPostponeEdit, *ItemPriorityEdit, *TopicPriorityEdit;
  QLabel *ItemDelayPercent, *TopicDelayPercent;
  QCheckBox *SkipItemsBox, *SkipTopicsBox, *ItemModifyByFIBox, *TopicModifyByAFBox, *DelayAllBox;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TPostponeData data_;
  bool updating_ = false;
};

// Runs the dialog over parent with a copy of the record; the workload window is refilled afterwards.
void ShowPostponeDialog(QWidget* parent, const TPostponeData& data);
// The main window's postpone commands: 0 all, 1 topics only, 2 items only.
void PostponeFromMainWindow(QWidget* parent, int kind);
