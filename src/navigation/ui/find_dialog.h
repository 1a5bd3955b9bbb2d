#pragma once
// The element-finding dialog: a search text, the Must find / May find / Must not find lists, case and
// whole-word options and saved search definitions; and the Unicode find dialog. They only collect the
// search; the window that opened them runs it.
#include <QDialog>
#include <functional>
#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFindDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TFindDlg(QWidget* parent = nullptr);

  QLineEdit* FindText;
  QPlainTextEdit *MustFindList, *MayFindList, *MustNotFindList;
  QCheckBox *Matchcase, *Matchwords;
  QComboBox* SearchDefinitions;
  QPushButton *FindNextBtn, *Cancel, *Details, *Save, *Delete, *LastUsed, *Google;

  // Opens on the search state, short or long as it was left.
  void Prepare();
  void ShowDetails();
  void HideDetails();
  // True when the window is tall enough to show the lists (its long form).
  bool DetailsShown() const;
  void LoadDefinitionNames();
  // The text and lists into the search state.
  void ReadDialogLists();
  void ShowDefinition();
  void FindNextClick();
  void SaveClick();
  void DeleteClick();
  void LastUsedClick();
  void DefinitionChosen();
  void GoogleClick();

  // Runs the search (the main window's find action).
  std::function<void()> OnFind;
  // Opens an address (tests watch it).
  std::function<void(const std::string&)> OpenAddress;

 protected:
  // Activation restores the placement kept under "Find", deactivation keeps it.
  void changeEvent(QEvent* event) override;

 private:
  void ClearLists();
  bool details_ = false;
  class QLayout* head_ = nullptr;
  class QLabel* listsLabel_ = nullptr;
};

// The Unicode find dialog: any text, searched case-sensitively in the texts.
class TFindUnicodeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TFindUnicodeDlg(const std::string& selected, QWidget* parent = nullptr);
  QLineEdit* FindText1;
  QPushButton *GoFind, *Button1;
  // Runs the text search and shows its browser.
  std::function<void()> OnFind;
  void GoFindClick();

 protected:
  // The placement is kept under "SearchUnicode".
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::string selected_;
};

// Finds text in an edit after its selection (before it, searching up); the hit becomes the selection.
bool FindTextInControl(class QLineEdit* edit, const std::string& text, std::uint32_t options);
bool FindTextInControl(class QPlainTextEdit* memo, const std::string& text, std::uint32_t options);

// The one element-finding dialog of the run, and the search dialog open at the moment.
TFindDlg& FindDlg(QWidget* parent = nullptr);
// The main window's find dialog, one for the run: the main window's searches of the texts and the contents
// window's title search share it, so the contents window's Find next reads what it was last given.
class TTextSearchDlg& MainFindDialog(QWidget* parent = nullptr);
// Opens the element-finding dialog for a search kind (3 elements, 5 a browser, 8 a branch).
void ShowSearchDialog(int kind, QWidget* parent);
// Opens a window's find dialog for its kind, on the last search's text (the suggested text when there is
// none yet) and options; any other search dialog closes first.
void ShowSearchDialog(class TTextSearchDlg& dialog, int kind, const QString& suggested = QString());
// Closes the open search dialog, taking its settings; true when one was open.
bool CloseSearchDialog();
