#pragma once
// The answer to a question that came by mail: mailed back to its sender and kept in the HTML FAQ file
// and as a wiki page, as chosen.
#include <QDialog>
#include <string>

#include "registries/references.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TFAQDlg : public QDialog {
 public:
  TFAQDlg(const std::string& question, const TReference& reference, QWidget* parent = nullptr);

  QLineEdit *NameL = nullptr, *SenderNameL = nullptr, *SubjectL = nullptr, *FAQPath = nullptr;
  QComboBox* AddrCombo = nullptr;
  QPlainTextEdit *Question = nullptr, *Answer = nullptr;
  QToolButton *ChooseFAQPath = nullptr, *AddrBook = nullptr;
  QCheckBox *HTMLFAQBox = nullptr, *WikiFAQBox = nullptr;
  QPushButton *OK = nullptr, *Cancel = nullptr;
  TReference Reference;

  void FormShow();
  void SendAnswer();
  void OKClick();
  void ChooseFAQPathClick();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  // Activation restores and deactivation saves the placement "FAQDlg".
  void changeEvent(QEvent* e) override;

 private:
  bool MayClose();
  bool asked_ = false;
};

// The element window's mail command in its answer form: the question and the mail's reference; the
// reference comes back with the final question (Comment) and the answer (Source is left as it was).
// Returns the answer text (empty when none was written).
std::string ShowFAQDialog(std::string& question, TReference& reference);
