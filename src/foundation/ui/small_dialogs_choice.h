#pragma once
// The choice dialog (one option among keyed options) and the check-list dialog (lettered options
// ticked or not). Both open at the remembered choice position, or centred when there is none.
#include <QDialog>
#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

class TChoicesDlg final : public QDialog {
  Q_OBJECT
public:
  explicit TChoicesDlg(QWidget* owner = nullptr);
  // preselected: the index of the option selected (and focused) when the dialog opens.
  void Setup(const std::string& message, const std::vector<std::string>& keys,
             const std::vector<std::string>& texts, int preselected = 0);
  // Index of the selected option; -1 when none.
  int ItemIndex() const;

  void OKClick();
  void CancelClick();

  QLabel* MessageLabel = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;
  std::vector<std::string> Keys;
  std::vector<std::string> Texts;
  std::string Chosen;

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void FormShow();
  QButtonGroup* radios_ = nullptr;
  int preselected_ = 0;
};

class TChecksDlg final : public QDialog {
  Q_OBJECT
public:
  explicit TChecksDlg(QWidget* owner = nullptr);
  void Setup(const std::string& message, const std::string& letters, const std::vector<std::string>& texts);
  bool Ticked(int index) const;

  void OKClick();
  void CancelClick();

  QLabel* MessageLabel = nullptr;
  QListWidget* CheckListBox1 = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;
  std::string Letters;
  std::vector<std::string> Texts;
  std::string Chosen;

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void FormShow();
  // Key preview: the first option whose text begins with the typed letter is toggled.
  bool FormKeyPress(QKeyEvent* event);
};

// Places a choice or check-list dialog of the given client height (FormShow) and remembers it when it closes.
void PlaceChoiceDialog(QDialog* dialog);
void RememberChoicePosition(const QDialog* dialog);
