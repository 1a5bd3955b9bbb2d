#pragma once
// TTargetDlg: the collection chooser. The remembered collections with an access letter each, their
// folders, and a summary of the selected one; "Other..." goes to the file browser.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "shell/collection_chooser.h"

class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class QTextEdit;
class TIniFile;

class TTargetDlg : public QDialog {
  Q_OBJECT
 public:
  // list: the remembered collections (not owned); ini: where the list is written back on deletion;
  // layoutIni: the open collection's settings for the pane widths (may be null).
  TTargetDlg(TRecentCollections& list, TIniFile& ini, TIniFile* layoutIni, QWidget* parent = nullptr);

  std::string ChosenPath() const { return chosen_; }
  int Selected() const;
  void Select(int index);
  // The key's access letter selects its entry.
  bool SelectByKey(char key);

  void OKClick();
  void ChooseAnotherClick();
  void DeleteTargetClick();

  QListWidget* ListBox1 = nullptr;
  QListWidget* ListBox2 = nullptr;
  QTextEdit* RichEdit1 = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;
  QPushButton* ChooseAnother = nullptr;
  QPushButton* DeleteTarget = nullptr;
  QAction* Close1 = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void Fill();
  void ShowSummary();
  bool PickByKey(const QKeyEvent* e);
  TRecentCollections& list_;
  TIniFile& ini_;
  TIniFile* layoutIni_;
  std::vector<TChooserLine> lines_;
  std::string chosen_;
};


// The dialog over the list: false when cancelled; true with the chosen entry in path, or with an empty path
// when the list is empty or the user asked for another collection.
bool ShowTargetDialog(std::string& path, TRecentCollections& list, TIniFile& ini, TIniFile* layoutIni,
                      QWidget* parent);
// ChooseCollection: the chooser over the list kept in ini; with an empty list or "Other..." the file
// browser. Returns the chosen header path, empty when nothing was chosen. chooseFile replaces the file
// browser (tests).
std::string ChooseCollection(TIniFile& ini, TIniFile* layoutIni, QWidget* parent,
                             const std::function<std::string()>& chooseFile = {});
// The file browser for collection header files; empty when cancelled.
std::string ChooseCollectionFile(QWidget* parent);
