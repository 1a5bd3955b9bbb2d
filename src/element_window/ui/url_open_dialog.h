#pragma once
// The list of the web links in an element's pages: the links of one HTML component (or of all) as a
// check list; the checked ones open in the desktop's browser through the program's opening policy.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;
class TComponentHost;

class TURLOpenDlg : public QDialog {
  Q_OBJECT
 public:
  TURLOpenDlg(TComponentHost& host, QWidget* parent = nullptr);

  QListWidget* ListBox1 = nullptr;
  QPushButton *OpenURLs = nullptr, *Cancel = nullptr, *SelectAll = nullptr, *CloseSelected = nullptr;
  QCheckBox* CloseBox = nullptr;
  // The HTML component the links come from; 0 for all of them.
  int CompNo = 0;

  void CollectLinks();
  void SelectAllClick();
  // Opens the checked links one after another, then closes.
  void OpenURLsClick();
  std::vector<std::string> Links() const;

  // Opens one link (OpenURL); tests record it.
  std::function<void(const std::string& url)> OpenLink;
  // Runs once the dialog closed after opening: the element window's Esc procedure.
  std::function<void()> AfterOpening;
  // The pauses taken between links (ms), as they were taken.
  std::vector<int> Waits;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  TComponentHost& host_;
};

// ShowURLOpenList: the dialog on the shown element, modal.
void ShowURLOpenList(TComponentHost& host, int compNo, QWidget* parent, const std::function<void()>& afterOpening);
