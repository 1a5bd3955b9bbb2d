#pragma once
// The find dialog of the element window and the browsers: a text to find, with match case, whole words
// and the direction where the search honours them. It stays open beside its window (non-modal); its
// Find button runs that window's search.
#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TTextSearchDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TTextSearchDlg(QWidget* parent);
  // Kind 9: a Text or RTF component (every option); kind 10: an HTML component (downwards, no
  // case or whole-word choice: its search finds any case). A browser's title search is kind 6 (every
  // option), marking every title found kind 7 (no direction: all rows); the task manager's search kind 11
  // (case and whole words, always downwards from the selected row); the contents tree's title search kind 4
  // (every option, opened downwards with case and whole words off); the main window's search of the texts kind 2 (no direction); the
  // registry window's find first kind 1 (always downwards from the current member) and its find into a
  // subset kind 0 (every option).
  void ShowForKind(int kind, const QString& text);
  // CloseSearchDialog: true when the dialog was open.
  bool CloseSearch();
  QString FindText() const;
  bool MatchCase() const;
  bool WholeWord() const;
  bool Down() const;
  int Kind() const { return kind_; }
  std::function<void()> OnFind;  // TElWind.TextSearchDlgFind
  // Closes the search (the shared search state takes the dialog's settings); true when it was open.
  std::function<bool()> OnClose;

  QLineEdit* FindEdit = nullptr;
  QCheckBox *MatchCaseBox = nullptr, *WholeWordBox = nullptr;
  QRadioButton *UpButton = nullptr, *DownButton = nullptr;
  QPushButton *FindNextBtn = nullptr, *CancelBtn = nullptr;

 private:
  // Searches of a whole set (texts, titles marked, tasks) have no direction to choose; the registry
  // window's find first goes on down from the member shown.
  bool FixedDirection() const { return kind_ == 10 || kind_ == 7 || kind_ == 11 || kind_ == 2 || kind_ == 1; }
  int kind_ = 9;
};
