#pragma once
// The spelling dialog: the word the dictionary does not know, its suggestions and the replacement.
#include <QDialog>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

class TSpellDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSpellDlg(QWidget* parent = nullptr);
  // Fills the dialog for a word: the first suggestion selected and copied into the replacement.
  void Prepare(const std::string& word, const std::vector<std::string>& suggestions);
  QLineEdit* ErrorEdit = nullptr;
  QLineEdit* ReplaceEdit = nullptr;
  QListWidget* lbSuggestions = nullptr;
  QPushButton *Ignore = nullptr, *Change = nullptr, *Cancel = nullptr;
  // The text that replaces the word; empty: no change.
  std::string Replacement;
  // Which button closed the dialog.
  enum TResult { rsCancel, rsIgnore, rsChange } Result = rsCancel;
  void lbSuggestionsClick();
  void IgnoreClick();
  void ChangeClick();
};
