#pragma once
// TOptions: the options dialog. Its pages are built from the option table (options_table.h) plus the
// controls that need more than a value: sounds, secondary storage, password, default element, languages
// and fonts. The handlers marked immediate in the table act at once (also when the dialog is then
// cancelled); OK applies the rest.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/options_table.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QWindow;
class TKRMain;

class TOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TOptions(TKRMain& main, QWidget* parent = nullptr);
  ~TOptions() override;

  // A control by its form name (table rows and the controls below); null when there is none.
  QWidget* Control(const std::string& name) const;

  void OKBtnClick();
  // The track bars' values in their labels ("%" after the forgetting index).
  void FIChange();
  void ChildrenLimitChange();
  // Enter in the children limit's bar is OK; true when the key was taken.
  bool ChildrenLimitKeyDown(int key);
  void AccessButtonClick(int level);
  void SetLevelClick(int level);
  void PasswordEditChange();
  // Asks the old password once; true when it is confirmed (or none is set).
  bool ConfirmOldPassword();
  void LocalizationComboClick();
  void LocalizationClick();
  void DeleteTranslationClick();
  void InterfaceFontButtonClick();
  void UpdateSoundControls();
  // The default element is picked in the contents window; its Accept answers SetDefaultElement.
  void SelectDefaultElementClick();
  void SetDefaultElement(std::int32_t element);
  void StylesheetBtnClick();
  void ChooseTransFontClick();
  void ChoosePhoneticFontClick();
  void FillPhoneticList();

  // Tests answer the dialogs here: the folder chooser and the translation table (its exec).
  std::function<std::string(const std::string& start)> ChooseFolderHook;
  std::function<int(QDialog& dialog)> RunDialog;
  // The font dialog of the language page (tests answer it); the main window's font dialog otherwise.
  std::function<bool(class QFont& font, const char* caption)> ChooseFontHook;

  QTabWidget* PageControl = nullptr;
  QSlider *FI = nullptr, *ChildrenLimit = nullptr;
  QLabel *FILabel = nullptr, *ChildrenLimitLabel = nullptr, *DefaultElement = nullptr, *TransFontName = nullptr,
         *PhoneticFontName = nullptr, *InterfaceSample = nullptr, *QuestionSample = nullptr, *AnswerSample = nullptr,
         *ContentsSample = nullptr, *HighlightSample = nullptr;
  QLineEdit *SuccessSoundEdit = nullptr, *FailureSoundEdit = nullptr, *SecondaryStorageEdit = nullptr,
            *PasswordEdit = nullptr, *BackgroundEdit = nullptr;
  QPushButton *SecondaryStorageBtn = nullptr, *SelectDefaultElement = nullptr, *DeleteTranslation = nullptr,
              *Localization = nullptr, *InterfaceFontButton = nullptr, *QuestionFontButton = nullptr,
              *AnswerFontButton = nullptr, *ContentsFontButton = nullptr, *HighlightFontButton = nullptr,
              *StylesheetBtn = nullptr, *ChooseTransFont = nullptr, *ChoosePhoneticFont = nullptr, *OKBtn = nullptr,
              *CancelBtn = nullptr;
  QRadioButton *ReadOnlyButton = nullptr, *LearnOnlyButton = nullptr, *FullAccessButton = nullptr;
  QRadioButton *BeginnerBtn = nullptr, *BasicBtn = nullptr, *MiddleBtn = nullptr, *ProfessionalBtn = nullptr;
  QComboBox *TranslationCombo = nullptr, *PhoneticCombo = nullptr, *LocalizationCombo = nullptr;

 protected:
  // Enter in the children limit's bar is OK.
  bool eventFilter(QObject* watched, QEvent* e) override;
  // Closing by OK or Cancel: the page shown is the one the dialog opens on next time.
  void done(int result) override;

 private:
  QWidget* Page(TOptionPage page);
  void BuildFromTable();
  void BuildExtras();
  void LoadControls();
  int RowValue(const TOptionSpec& row) const;
  void SetRowValue(const TOptionSpec& row, int value);
  void ConnectImmediate();
  void FillLocalizationList();
  void FillTranslationList();
  void ApplySecondaryStorage();
  void ApplyLanguageOptions();
  void ApplyPassword();
  bool VerifyNewPassword();
  void CheckAccessButton(int level);
  void CheckLevelButton(int level);
  void BringToFront();
  void ShowFontSamples();
  void ShowTransFont();
  // The contents window answers the modal dialog while it picks (a window of the dialog's own).
  void LinkPicker(bool on);
  void EndPicking();

  TKRMain& main_;
  TOptionTargets targets_;
  std::vector<TOptionSpec> rows_;
  std::map<TOptionPage, QWidget*> pages_;
  std::map<std::string, QWidget*> controls_;
  std::string storedHash_;
  bool oldPasswordConfirmed_ = false;
  bool askingOldPassword_ = false;
  bool passwordChanged_ = false;
  bool loading_ = true;
  std::string backgroundShown_;
  std::string transFont_;  // empty: translations take the component's font
  std::uint8_t transCharset_ = 1;
  bool picking_ = false;
};

// MIOptionsClick: the dialog, modal; brought to the front when it is open already.
void OpenOptionsDialog(TKRMain& main);
// The open dialog, if any (the main window's close request closes it first).
TOptions* OptionsDialog();
