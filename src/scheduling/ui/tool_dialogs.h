#pragma once
// The smaller scheduling dialogs: priority spreading, pending placement, mercy rescheduling with its
// criteria, and the sorting criteria of outstanding repetitions.
#include <QDialog>
#include <cstdint>

#include "scheduling/mercy.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabBar;
class QWidget;
class TQueue;

class TSpreadPrioritiesDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSpreadPrioritiesDlg(QWidget* parent = nullptr);
  QButtonGroup* RadioGroup1;  // 0 Increase, 1 Decrease, 2 Spread
  QLineEdit *ChangeEdit, *MinPercentEdit, *MaxPercentEdit, *MinPositEdit, *MaxPositEdit, *StepEdit;
  QLabel *ChangeLabel, *StepLabel, *MinLabel, *MaxLabel;
  QSlider* ChangeBar;
  QCheckBox *Limits, *Adjust;
  QPushButton *OK, *CancelBtn;
  // The set's size for the step (n).
  std::int32_t SetCount = 0;
  void SetChoice(int choice);
  void ShowStep();
  // The four range edits are enabled only while Limits is ticked.
  void LimitsClick();
  bool ReadDialog();
  // The range as the edits hold it, with the limits that reading the dialog applies.
  void ReadRange(double& minimum, double& maximum) const;

 private:
  void ShowPosition(std::int32_t position, bool withPercentage, bool minimum);
  bool updating_ = false, recomputing_ = false;
};

class TSetPendingDlg : public QDialog {
  Q_OBJECT
 public:
  TSetPendingDlg(std::int32_t size, std::int32_t position, QWidget* parent = nullptr);
  std::int32_t Size, Position;
  QLabel* PendingSizeLabel;
  QLineEdit *PlacementEdit, *PositionEdit;
  QPushButton *OK, *CancelBtn;
  void done(int result) override;

 private:
  void ShowFields();
  bool updating_ = false;
};

// The mercy dialog's help context (its Help button and F1).
inline constexpr int kMercyHelpContext = 10;

class TMercyForm : public QDialog {
  Q_OBJECT
 public:
  TMercyForm(bool subset, const TQueue* queue, QWidget* parent = nullptr);
  TMercyValues Values;
  const TQueue* Subset;
  std::int32_t Rescheduled = 0;
  QLineEdit *Items, *Resched, *Gather;
  QCheckBox* FutureCheckBox;
  QLabel *GatherLabel, *OutstandingLabel, *Affected, *TodayDate, *ReschedDate, *GatherDate, *Memo1;
  QPushButton *OK, *UpdateButton, *CriteriaBtn, *CancelBtn, *HelpBtn;
  void ReadFields();
  void FutureCheckBoxClick();
  void ShowValues();
  void OKClick();

 protected:
  // Entering one of the three edits clears their modified marks.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::uint8_t lastEdited_ = 255;
};

class TMercyOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TMercyOptions(QWidget* parent = nullptr);
  QSlider *Importance, *Lateness, *Investment, *Easiness, *Recency;
  QLabel *ImportanceP, *LatenessP, *InvestmentP, *EasinessP, *RecencyP;
  QButtonGroup* ModeCheckBox;
  QPushButton *OKBtn, *CancelBtn, *Default;
  void ShowPercentages();
  void OKBtnClick();
};

class TRepSortDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TRepSortDlg(QWidget* parent = nullptr);
  QWidget* PaintBox1;
  QLabel *XLabel, *YLabel, *RandomizedLabel;
  QSlider *TopicsBar, *RandomizationBar;
  QPushButton *SortNow, *OK, *CancelBtn;
  QTabBar* TabSet1;
  void SetTabLabels();
  void SortNowClick();
  void Paint(class QPainter& p, int width, int height);
};

// The entry points (each dialog created per use, run modally over parent, freed).
bool AskSpreadPriorities(QWidget* parent, std::int32_t setCount);
bool AskPendingPlacement(QWidget* parent, std::int32_t size, std::int32_t& position);
// The number of elements the mercy dialog rescheduled (0 when cancelled or refused).
std::int32_t ShowMercyDialog(QWidget* parent, bool subset, const TQueue* queue);
void ShowMercyOptions(QWidget* parent);
void ShowSortingCriteria(QWidget* parent);
