#pragma once
// The interface language of the main window: the labels applied to the menus, the element window's
// learning controls and the contents window, and the translation table dialog that edits them.
#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QTableWidget;
class TInterfaceTranslation;
class TKRMain;

// The labels of the run.
TInterfaceTranslation& InterfaceTranslation();
// SetLanguage: the language name (a file name reduced to its name); with apply the labels are loaded
// (creating the file when create is set) and applied.
void SetLanguage(TKRMain& main, const std::string& name, bool apply, bool create);
// TranslateInterface: the labels and the interface font on the translated controls.
void TranslateInterface(TKRMain& main);
// Below Middle, with a language set.
bool InterfaceTranslated(TKRMain& main);
// The font dialog on a font (the main window's hook answers in tests); false when cancelled.
struct TFont;
bool ChooseFontFor(TKRMain& main, TFont& font, const char* caption);

// TTranslationTable: the English labels beside their translations, for the current language.
class TTranslationTable : public QDialog {
  Q_OBJECT
 public:
  explicit TTranslationTable(TKRMain& main, QWidget* parent = nullptr);

  void FillGrids();
  void OKClick();
  void ExportClick();
  void ImportClick();
  void DeleteClick();
  void FontButtonClick();

  // After a deletion: the options dialog refreshes its language list.
  std::function<void()> OnDeleted;

  // Row n holds label n: the English text (read-only) beside its translation.
  QTableWidget* StringGrid = nullptr;
  QLabel* FontName = nullptr;
  QPushButton *FontButton = nullptr, *Export = nullptr, *Import = nullptr, *Delete = nullptr, *OK = nullptr,
              *Cancel = nullptr;

 protected:
  // FormActivate: each activation puts the focus on the translations.
  void changeEvent(QEvent* e) override;

 private:
  void TakeGrid();
  bool SaveTo(const std::string& path);
  TKRMain& main_;
};
