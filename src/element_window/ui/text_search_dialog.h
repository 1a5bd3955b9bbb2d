#pragma once
// The element window's find dialog: a text to find in the component being searched, with match
// case, whole words and the direction where the component's search honours them. It stays open
// beside the window (non-modal); its Find button runs the window's search.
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
  // case or whole-word choice: its search finds any case).
  void ShowForKind(int kind, const QString& text);
  // CloseSearchDialog: true when the dialog was open.
  bool CloseSearch();
  QString FindText() const;
  bool MatchCase() const;
  bool WholeWord() const;
  bool Down() const;
  int Kind() const { return kind_; }
  std::function<void()> OnFind;  // TElWind.TextSearchDlgFind

  QLineEdit* FindEdit = nullptr;
  QCheckBox *MatchCaseBox = nullptr, *WholeWordBox = nullptr;
  QRadioButton *UpButton = nullptr, *DownButton = nullptr;
  QPushButton *FindNextBtn = nullptr, *CancelBtn = nullptr;

 private:
  int kind_ = 9;
};
