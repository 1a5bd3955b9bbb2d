#pragma once
// The program's own modal window for choosing files (and, in folder mode, folders): a folder list, a
// file list with a type filter, the typed name, a preview of the focused file and its status line. It
// runs behind FileBrowserHook and FolderDialogHook (exchange/file_choosers.h).
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "exchange/file_choosers.h"

#include <memory>

class QCheckBox;
class QProgressBar;
class QTimer;
class QVideoWidget;
class TMediaDevice;
class QComboBox;
class QLabel;
class QAction;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTextEdit;

class TFileBrowser final : public QDialog {
  Q_OBJECT
public:
  // folderMode: the window picks a folder (the file list only shows what the folder holds).
  TFileBrowser(QWidget* owner, const TFileBrowserRequest& request, bool folderMode = false);
  ~TFileBrowser() override;
  TFileBrowserReply Reply() const { return reply_; }
  const std::string& Folder() const { return folder_; }

  void SetFolder(const std::string& folder);
  void RefreshLists();
  void ViewCurrentFile();
  void PreviewFile(const std::string& path);
  void ClearPreview();
  void LoadTextPreview(const std::string& path, std::int64_t limit);
  // The status line: name, date, size (and a picture's or video's dimensions when given).
  void ShowFileStatus(const std::string& path, int width = -1, int height = -1);
  void PreviewSound(const std::string& path);
  void PreviewVideo(const std::string& path);
  void ClosePlayer();
  void UpdatePlayerButtons();
  void DeleteSelectedFiles();
  void DeleteSelectedFolder();
  void RenameFocusedFile();
  bool DeleteBrowsedFile(const std::string& path, bool confirm);
  // The file list's pop-up menu and its commands (also reached by their keys).
  void BrowserMenuPopup();
  void MIPreviewClick();
  void MIViewClick();
  void Edit1Click();

  QLabel* FolderLabel = nullptr;
  QListWidget* DirBox = nullptr;
  QListWidget* FileBox = nullptr;
  QLineEdit* FileNameEdit = nullptr;
  QComboBox* FilterBox = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;
  QCheckBox* PreviewBox = nullptr;
  QCheckBox* StretchChk = nullptr;
  QCheckBox* HiddenBox = nullptr;
  QLabel* StatusBar = nullptr;
  QWidget* TopPanel = nullptr;
  QWidget* OptionPanel = nullptr;
  QWidget* BottomPanel = nullptr;
  QWidget* LabelPanel = nullptr;
  QSplitter* Splitter1 = nullptr;  // the folder list, the file list and the preview side by side
  QMenu* BrowserMenu = nullptr;
  QAction* MIPreview = nullptr;
  QAction* MIView = nullptr;
  QAction* Edit1 = nullptr;
  QAction* MIRename = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  QLabel* Image1 = nullptr;
  QTextEdit* RichEdit1 = nullptr;
  QWidget* MediaPanel = nullptr;
  QPushButton* PlayBtn = nullptr;
  QPushButton* StopBtn = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QTimer* MediaTimer = nullptr;
  QVideoWidget* VideoBox = nullptr;
  std::unique_ptr<TMediaDevice> MediaPlayer1;
  // Previews are heard (tests keep them silent).
  static bool PreviewSounds;

  // The collection deletion of the main window for ".kno" files; true when it deleted the collection.
  static std::function<bool(const std::string& path)> DeleteCollectionHook;

public slots:
  void done(int result) override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // A button pressed tells in the status line what it does; released, the line shows the file again.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // mode 1: " " + text, highlighted; mode 0: the status line as it was.
  void ShowStatusMessage(const QString& text, int mode);
  std::string FocusedFile() const;
  void LoadTextPreviewOrThrow(const std::string& path, std::int64_t limit);
  std::vector<std::string> Masks() const;
  void ShowSelectionSummary();
  // The caption follows the preview unless the browser stands in for a titled dialog.
  void SetPreviewCaption(const QString& caption);

  TFileBrowserRequest request_;
  TFileBrowserReply reply_;
  bool folderMode_ = false;
  std::string folder_;
  std::string mask_;  // a typed mask replacing the filter's
  std::string startName_;  // the caller's name or mask, put back whenever the folder changes
  std::string defaultExtension_;
  std::string currentFile_;
  QString statusBefore_;  // the status line under a button's hint
  bool hinting_ = false;
  std::uint8_t lastPreviewKind_ = 255;  // the kind of the last previewed file; none yet
};

// The modal browser; the reply is empty when cancelled.
TFileBrowserReply RunFileBrowser(const TFileBrowserRequest& request);
// The modal folder chooser starting at path; true with the choice in path.
bool RunFolderChooser(std::string& path);
// Installs the browser and the folder chooser behind the choosers' hooks and the older file hooks.
void InstallFileBrowser();
