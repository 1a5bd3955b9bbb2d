#pragma once
// The learning simulation dialog: fifteen years of workload simulated one day per posted step, the
// graph growing column by column.
#include <QDialog>
#include <QTimer>

#include "scheduling/simulation.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

class TSimDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSimDlg(QWidget* parent = nullptr);

  TLearningSimulation Simulation;
  QSlider* FIBar;
  QLabel *FILabel, *ChartType, *DayLabel, *DateLabel, *AvgRepetitions, *AvgNewRepetitions, *AvgTime, *MemorizedItems,
      *Memory, *HundredPercent, *LastDate;
  QLineEdit* RepsPerDayEdit;
  QRadioButton *OnlyRepeat, *LearnNew;
  QCheckBox* OriginalFI;
  QWidget* PaintBox1;
  QPushButton *Start, *Stop, *Resume, *Close;
  QTimer UpdateTimer;

  void StartClick();
  void StopClick();
  void ResumeClick();
  void UpdateLabels();
  // The update timer's tick: the labels follow the run.
  void UpdateTimerTimer();
  // The forgetting index of the run is the bar's position.
  void FIBarChange(int position);
  void Paint(class QPainter& p);
  bool Running() const { return UpdateTimer.isActive(); }

 private:
  void PostStep();
  void SimulateDay();
  void UpdateScaleLabel();
};

void ShowSimulation(QWidget* parent);
