#pragma once
// TTranslationExportDlg: the options of the translation export (order, elements, texts) and the run.
#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDatabase;

class TTranslationExportDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TTranslationExportDlg(TDatabase& db, QWidget* parent = nullptr);

  // The save dialog of the main window, given by the window that opens the dialog: folder, proposed name,
  // chosen path; false when cancelled.
  std::function<bool(const std::string&, const std::string&, std::string&)> ChooseFileToSave;
  // A subset file of the collection's subsets folder; empty when cancelled.
  std::function<std::string(const std::string&)> ChooseSubsetFile;
  // Opens the written file in the desktop's program.
  std::function<void(const std::string&)> OpenOutput;

  void ByOriginalClick();
  void WholeSystemClick();
  void SubsetClick();
  void SubsetFileEditChange();
  void RangeEditChange();
  void BrowseButtonClick();
  void TranslatedClick();
  void NotDuplicatedClick();
  void ContextClick();
  // Runs the export; the dialog closes with OK when a file was chosen.
  void OKClick();

  QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr;
  QRadioButton *ByOriginal = nullptr, *ByTranslation = nullptr, *ByOccurrence = nullptr;
  QRadioButton *WholeSystem = nullptr, *Subset = nullptr, *Range = nullptr;
  QRadioButton *Translated = nullptr, *Untranslated = nullptr, *All = nullptr;
  QLabel *SubsetFileLabel = nullptr, *RangeEditLabel = nullptr;
  QLineEdit *SubsetFileEdit = nullptr, *RangeEdit = nullptr;
  QPushButton* BrowseButton = nullptr;
  QCheckBox *NotDuplicated = nullptr, *Context = nullptr;
  QPushButton *OK = nullptr, *CancelBtn = nullptr, *HelpBtn = nullptr;

 private:
  void ValidateOK();
  bool ParseRangeEdit(std::int32_t& first, std::int32_t& last) const;
  TDatabase& db_;
};
