#pragma once
// The questionnaire (answers kept in "\bin\questionnaire.ini" and mailed to the program's maker) and
// the contact box with the distributor's data.
#include <QDialog>
#include <array>
#include <map>
#include <memory>
#include <string>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class TIniFile;

class TQuestions : public QDialog {
 public:
  explicit TQuestions(QWidget* parent = nullptr);
  ~TQuestions() override;

  // Single-line answers by key ("Country" ...), multi-line ones by key ("Source" ...).
  std::map<std::string, QLineEdit*> Lines;
  std::map<std::string, QPlainTextEdit*> Memos;
  std::array<QCheckBox*, 6> VersionBoxes{};
  std::array<QRadioButton*, 6> MethodButtons{};    // the five opinions, then NoMethodOpinion
  std::array<QRadioButton*, 6> ProgramButtons{};   // likewise, then NoProgramOpinion
  QPushButton *OK = nullptr, *Save = nullptr, *CloseBtn = nullptr, *Cancel = nullptr;
  QScrollArea* Scroll = nullptr;

  void FormShow();
  void SaveClick();
  void OKClick();
  void CloseBtnClick();

 private:
  std::unique_ptr<TIniFile> ini_;
};

void ShowQuestionnaire();

class TAddressDlg : public QDialog {
 public:
  explicit TAddressDlg(QWidget* parent = nullptr);
  QPlainTextEdit* Reseller = nullptr;

 protected:
  void keyPressEvent(class QKeyEvent* e) override;
};

// The distributor's lines as the contact box shows them.
std::string ContactText();
void ShowAddressDialog();
