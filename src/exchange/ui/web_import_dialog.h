#pragma once
// The web import window: the pages open in the user's browser as a check list, the way they are to be
// imported, where the new elements go and the import limits. The browser is reached over its debugging
// endpoint on 127.0.0.1, an opt-in setting of this window kept in the main settings.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimer;
class TIniFile;
class QMainWindow;

class TURLsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TURLsDlg(QWidget* parent = nullptr);

  void FormShow();
  void RefreshPageList(int filter);
  void SetDefaultLocation();
  void UpdateImportModeHint();
  void ImportPagesClick();
  bool ReadImportLimits();
  bool ConfirmPageSelection(int& count);
  void SelectAllClick();
  void SwapSelectionClick();
  void CloseSelectedClick();
  void CloseAllClick();
  void CancelClick();
  void FilterClick();
  void ListBox1DblClick();
  // The browser connection setting changed: the back end is rebuilt and the list read again.
  void ConnectionChanged();

  int Mode() const;
  int FilterIndex() const;
  int LocationIndex() const;

  QListWidget* ListBox1 = nullptr;
  QLineEdit* TitleEdit = nullptr;
  QGroupBox *ImportModeBox = nullptr, *FilterBox = nullptr, *LocationBox = nullptr, *Location1Box = nullptr;
  QButtonGroup *ImportMode = nullptr, *Filter = nullptr, *Location = nullptr, *Location1 = nullptr;
  QLineEdit *MinPriorEdit = nullptr, *MaxPriorEdit = nullptr, *MinSizeEdit = nullptr, *MaxPicsEdit = nullptr;
  QLabel *MinSizeLabel = nullptr, *MaxPicsLabel = nullptr;
  QCheckBox* CloseBox = nullptr;
  QCheckBox* ConnectBox = nullptr;
  QSpinBox* PortEdit = nullptr;
  QPushButton *ImportPages = nullptr, *Cancel = nullptr, *SelectAll = nullptr, *SwapSelection = nullptr,
              *CloseAll = nullptr, *CloseSelected = nullptr;
  bool SettingsChanged = false;
  // Reads the list again a second after Close selected, when the browser has closed the pages.
  QTimer* RefreshTimer = nullptr;
  // Elements added by the last import.
  std::vector<std::int32_t> Added;

 protected:
  // The space key does not turn a page's check over in the list; restores and saves the placement.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Build();
  std::string Caption();
  bool limitsEdited_[4] = {false, false, false, false};
};

// The main settings file that keeps the browser connection (set at start-up; tests set their own).
void SetWebImportSettingsFile(TIniFile* ini);
// Builds or drops the back end from the saved connection setting; false when it is off.
bool ConnectOpenPages();
// ShowWebImport (filter 0 all, 1 encyclopedia, 2 video pages).
void ShowWebImport(int filter, QWidget* parent);
void OpenWikipediaArticle(QWidget* parent);
void OpenYouTubeSearch(QWidget* parent);
// Makes the element window the one that adds the import's pages (done with the menu commands).
void InstallWebImportWindow();
// What happens after an import: the contents and the element window show the new elements.
extern std::function<void(std::int32_t lastAdded)> AfterWebImport;
// How long the wait for a page opened in the browser pauses between two looks at the open pages (ms).
extern int OpenPagePollInterval;
// The element the element window shows (0 without one).
extern std::function<std::int32_t()> ShownElementForImport;

// The main window's menu items of web import and HTML export, registered once at its creation; items
// the menus lack are added to its File menu.
void RegisterWebExchangeCommands(QMainWindow* main, TIniFile* mainIni);
