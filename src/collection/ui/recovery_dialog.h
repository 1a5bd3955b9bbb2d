#pragma once
// TRecoveryDialog: the repair options. The boxes start from RepairOptions (preset by ShowRepairOptions
// for the kind of repair) and OK copies them back.
#include <QDialog>

class QCheckBox;
class QPushButton;

inline constexpr int kRecoveryHelpContext = 9;

class TRecoveryDialog : public QDialog {
  Q_OBJECT
 public:
  // translation: the collection has a translation registry; oldFormat: the repair completes an upgrade
  // (Cancel is then disabled).
  TRecoveryDialog(bool translation, bool oldFormat, QWidget* parent = nullptr);

  void FormShow();
  void RecoverRegistriesButtonClick();
  void CheckAllClick();
  void OKBtnClick();
  void reject() override;

  QCheckBox* BasicRecoveryButton = nullptr;
  QCheckBox* RecoverRegistriesButton = nullptr;
  QCheckBox* VerifyTasklistsButton = nullptr;
  QCheckBox* CheckFilespaceButton = nullptr;
  QCheckBox* RebuildLexiconButton = nullptr;
  QCheckBox* RebuildTranslationButton = nullptr;
  QCheckBox* VerifyRepHistButton = nullptr;
  QCheckBox* Backup = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* CheckAll = nullptr;
  QPushButton* HelpBtn = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool translation_;
  bool oldFormat_;
};

// Presets RepairOptions for the kind (0 the command, 1 after an upgrade) and shows the dialog modally;
// 1 when the user chose OK. Tests answer through the hook instead of a window.
int ShowRepairOptions(int kind, QWidget* parent);
extern int (*RepairOptionsHook)(int kind);
