#pragma once
// The memo input dialog (a multi-line text) and the password dialog.
#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QToolButton;

class TInputDlg final : public QDialog {
  Q_OBJECT
public:
  explicit TInputDlg(QWidget* owner = nullptr);
  void Setup(const std::string& caption, const std::string& prompt, const std::string& text);
  std::string Text() const;

  void OKClick();
  void CancelClick();

  QLabel* Label1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QToolButton* OK = nullptr;
  QToolButton* Cancel = nullptr;

public slots:
  // Closing without accepting asks "Save changes?" when the text was changed.
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TPasswordDlg final : public QDialog {
  Q_OBJECT
public:
  explicit TPasswordDlg(QWidget* owner = nullptr);
  // accepts: whether the typed text opens the dialog (it reports a wrong password itself); changed is
  // told every change of the text.
  void Setup(const std::string& prompt, std::function<bool(const std::string&)> accepts,
             std::function<void(const std::string&)> changed = {});

  void OKBtnClick();
  void CancelBtnClick();

  QLabel* PasswordCommand = nullptr;
  QLineEdit* PasswordEdit = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  bool TryClose();
  std::function<bool(const std::string&)> accepts_;
  std::function<void(const std::string&)> changed_;
};
