#pragma once
// The window of a progress box: counts, bar, times, memory, the count line, the message line and
// Cancel. Shown without being modal and kept on top; Esc or Cancel asks the run to stop.
#include <QDialog>
#include <memory>

#include "foundation/progress_box.h"

class QFrame;
class QLabel;
class QPushButton;

// The bar with its percentage.
class TProgressPaintBox final : public QWidget {
public:
  explicit TProgressPaintBox(QWidget* parent);
  void SetFraction(double fraction);
  double Fraction() const { return fraction_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void PaintProgress();

private:
  double fraction_ = 0;
};

class TProgressForm final : public QDialog, public IProgressView {
  Q_OBJECT
public:
  explicit TProgressForm(QWidget* parent = nullptr);
  ~TProgressForm() override;

  void ShowBox(const std::string& caption) override;
  void Refresh(const TProgressBox& box) override;
  bool PollCancel() override;
  void HideBox() override;
  void KeepCancelDisabled(bool keep) override;
  void ProcessPaint() override;

  void CancelClick();
  bool CancelRequested() const { return cancelRequested_; }

  QLabel* TotalLabel;
  QLabel* Total;
  QLabel* PassedLabel;
  QLabel* Passed;
  QLabel* ToDoLabel;
  QLabel* ToDo;
  TProgressPaintBox* PaintBox1;
  QFrame* TimePanel;
  QLabel* TimePassedLabel;
  QLabel* TimePassed;
  QLabel* TimeExpectedLabel;
  QLabel* TimeExpected;
  QLabel* TimeLeftLabel;
  QLabel* TimeLeft;
  QLabel* MemoryLabel;
  QLabel* Memory;
  QLabel* CountLabel;
  QLabel* CountValue;
  QLabel* ReportLabel;
  QPushButton* Cancel;

protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

private:
  bool cancelRequested_ = false;
  bool cancelKeptDisabled_ = false;
};

std::unique_ptr<IProgressView> CreateProgressForm();
