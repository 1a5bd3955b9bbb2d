#pragma once
// The text import dialog: a file of question and answer lines (or, in its XML variant, XML learning
// material) becomes new pending items under the current category's hook.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TImportTXTDlg : public QDialog {
  Q_OBJECT
 public:
  TImportTXTDlg(bool xmlVariant, const std::string& fileName, QWidget* parent = nullptr);

  void ChangeFileClick();
  void DecodeUTFBoxClick();
  // Imports the file (a missing one is reported) and closes the dialog when it was read.
  void OKBtnClick();
  // The registry choices open the template registry as a chooser; the registry window then calls
  // SetImportTemplate (choice 1 question-and-answer, 2 multiple-choice).
  void QAChoiceGroupClick() { ChooseRegistryTemplate(1); }
  void MCTChoiceGroupClick() { ChooseRegistryTemplate(2); }
  void SetImportTemplate(std::int32_t member, int choice, const std::string& name);
  // The choices become the import templates (the shown element is saved as "Q&A import" or
  // "MCT import" when it is to serve as one).
  void ApplyTemplateChoice();

  QLineEdit* FileEdit = nullptr;
  // Help shows the dialog's help context: the section that explains the file format.
  QPushButton *ChangeFile = nullptr, *OKBtn = nullptr, *CancelBtn = nullptr, *HelpBtn = nullptr;
  QCheckBox* DecodeUTFBox = nullptr;
  // The templates of new items: the default ones, one from the template registry, the shown element.
  QRadioButton *QADefault = nullptr, *QARegistry = nullptr, *QACurrent = nullptr;
  QRadioButton *MCTDefault = nullptr, *MCTRegistry = nullptr, *MCTCurrent = nullptr;
  bool XMLVariant = false;
  bool DecodeUTF8 = true;
  // Items added by the last OK.
  int Added = 0;

 private:
  void ChooseRegistryTemplate(int choice);
};

// The program-wide file name of the text import (kept between uses).
std::string& ImportFileName();
// ShowTextImport: the file is chosen first (none: nothing happens), then the dialog runs modally.
void ShowTextImport(bool xmlVariant, QWidget* parent);
