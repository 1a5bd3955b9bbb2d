#pragma once
// The activity options dialog: one schedule row as up to seven alternative activities with their own
// lengths, picked at random or by weekday when the day's copy is saved.
#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

class TPlanParamDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TPlanParamDlg(QWidget* parent = nullptr);

  int MaxLength = 60;
  std::string ActivityText;  // empty after Cancel
  bool Modified = false;
  // Writes the new activity text into the plan's selected row; saves the plan's schedule.
  std::function<void(const std::string&)> WriteActivity;
  std::function<void()> SaveSchedule;

  QTableWidget* StringGrid1 = nullptr;
  QLineEdit* LengthEdit = nullptr;
  QRadioButton* Random = nullptr;
  QRadioButton* ByDay = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* SaveBtn = nullptr;

  void FormShow();
  void OKClick();
  void CancelClick();
  void SaveClick();
  void DeleteOption();
  // Rows share the grid's height, each at least a line of the font high.
  void FormResize();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  void done(int result) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  bool shown_ = false;
  bool closing_ = false;
};
