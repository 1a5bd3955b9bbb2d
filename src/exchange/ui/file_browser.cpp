/*
 * Shows a modal window for choosing files or, in folder mode, a folder, with a preview of the
 * focused file. SetFolder and RefreshLists fill the lists, the change of the current row leads to
 * ViewCurrentFile and PreviewFile, and nothing is previewed before showEvent. OK, Enter and a
 * double click end in done(), which either stores the answer in reply_ and closes, or applies a
 * new mask or folder and stays open. The name field is written by several of these steps, so their
 * order decides what the user finds there. The functions at the end run the window and are put
 * into the program's hooks by InstallFileBrowser.
 */
#include "exchange/ui/file_browser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMediaPlayer>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVideoWidget>
#include <QScrollArea>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "components/ui/collection_preview_view.h"
#include "components/ui/control_conversions.h"
#include "collection/database.h"
#include "components/collection_preview.h"
#include "components/picture_helpers.h"
#include "element_window/ui/el_wind.h"
#include "foundation/file_browser_rules.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/open_external.h"
#include "foundation/pictures.h"
#include "foundation/rtf_reader.h"
#include "foundation/small_dialogs.h"
#include "foundation/ui/help_key.h"
#include "foundation/ui/sealed_text_edit.h"
#include "foundation/ui/window_placement_ui.h"
#include "platform/images_qt.h"
#include "platform/media_device.h"
#include "platform/paths.h"
#include "foundation/ui/ui_helpers.h"

namespace fs = std::filesystem;

// A true answer means the collection has been dealt with, and DeleteBrowsedFile then neither asks
// nor deletes. When the hook is empty or answers false, the file is deleted like others, after a
// question.
std::function<bool(const std::string& path)> TFileBrowser::DeleteCollectionHook;
// Read when a browser is constructed, so a change takes effect in the next one.
bool TFileBrowser::PreviewSounds = true;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Sizes in bytes: the first limit holds while moving through the list, the second for the Preview
// command, where the user asked for this one file.
constexpr std::int64_t kPreviewLimit = 70000;
constexpr std::int64_t kFullPreviewLimit = 3000000;

// Tries the folder itself, then its parent part (so the path of a file starts in that file's
// folder), then "systems" under the program folder, and at last the program folder, which is also
// the answer after an exception.
std::string StartFolder(const std::string& folder) {
  try {
    if (!folder.empty() && IsExistingDirectory(folder)) return RemoveTrailingBackslash(ResolvePath(folder));
    const std::string part = ExtractParentDirectory(folder);
    if (!part.empty() && IsExistingDirectory(part)) return RemoveTrailingBackslash(ResolvePath(part));
    const std::string systems = JoinPath(ProgramFolder(), "systems");
    return IsExistingDirectory(systems) ? systems : ProgramFolder();
  } catch (const std::exception&) {
    ShowError("Error setting intitial directory");
    return ProgramFolder();
  }
}

}  // namespace

TFileBrowser::TFileBrowser(QWidget* owner, const TFileBrowserRequest& request, bool folderMode)
    : QDialog(owner), request_(request), folderMode_(folderMode) {
  setObjectName("FileBrowser");
  SetHelpContext(this, 30);  // the File menu's page: importing and exporting
  // Standing in for a titled dialog, the window keeps that title; otherwise the kind of file names it.
  setWindowTitle(!request.Title.empty() ? Q(request.Title)
                 : folderMode           ? "Choose a folder"
                                        : Q(FileKindName(request.FileKind)));
  setSizeGripEnabled(true);
  // The window is still hidden, so Qt holds the resize event back until it is shown; resizeEvent
  // uses panels that are created further down.
  resize(820, 540);
  TakeMainWindowFont(this);

  FolderLabel = new QLabel(this);
  FolderLabel->setObjectName("FileLabel");
  DirBox = new QListWidget(this);
  DirBox->setObjectName("DirBox");
  FileBox = new QListWidget(this);
  FileBox->setObjectName("FileBox");
  // Several files can be selected in every mode: the Delete key removes them all.
  FileBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FileNameEdit = new QLineEdit(this);
  FileNameEdit->setObjectName("FileNameEdit");
  FilterBox = new QComboBox(this);
  FilterBox->setObjectName("FilterBox");
  OK = new QPushButton("OK", this);
  OK->setObjectName("OK");
  OK->setDefault(true);
  Cancel = new QPushButton("Cancel", this);
  Cancel->setObjectName("Cancel");
  PreviewBox = new QCheckBox("Preview", this);
  PreviewBox->setObjectName("PreviewBox");
  PreviewBox->setChecked(true);
  StretchChk = new QCheckBox("Stretch", this);
  StretchChk->setObjectName("StretchChk");
  StretchChk->setChecked(true);
  HiddenBox = new QCheckBox("Hidden files", this);
  HiddenBox->setObjectName("HiddenBox");
  StatusBar = new QLabel(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setTextFormat(Qt::PlainText);  // file names are text, never a page
  // Has no parent here because ScrollBox1 takes ownership of it in setWidget below.
  Image1 = new QLabel;
  Image1->setObjectName("Image1");
  Image1->setAlignment(Qt::AlignCenter);
  RichEdit1 = new TSealedTextEdit(this);
  RichEdit1->setObjectName("RichEdit1");
  RichEdit1->setReadOnly(true);
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setWidget(Image1);
  ScrollBox1->setWidgetResizable(true);

  // The filter text is pairs of a description and its masks, each joined by a bar.
  const QStringList filter =
      Q(request.Filter.empty() ? FileKindFilter(request.FileKind) : request.Filter).split('|');
  // "Text|*.txt|All|*.*" gives two entries, "Text" with the data "*.txt" and "All" with "*.*". A
  // last description without a mask serves as its own mask.
  for (int i = 0; i < filter.size(); i += 2) FilterBox->addItem(filter[i], i + 1 < filter.size() ? filter[i + 1] : filter[i]);

  MediaPlayer1 = std::make_unique<TMediaDevice>();
  MediaPlayer1->SetMuted(!PreviewSounds);
  VideoBox = new QVideoWidget(this);
  VideoBox->setObjectName("VideoBox");
  // The cast is unchecked, so Player() has to point to a QMediaPlayer.
  static_cast<QMediaPlayer*>(MediaPlayer1->Player())->setVideoOutput(VideoBox);
  MediaPanel = new QWidget(this);
  MediaPanel->setObjectName("MediaPanel");
  PlayBtn = new QPushButton("Play", MediaPanel);
  PlayBtn->setObjectName("PlayBtn");
  StopBtn = new QPushButton("Stop", MediaPanel);
  StopBtn->setObjectName("StopBtn");
  ProgressBar = new QProgressBar(MediaPanel);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setTextVisible(false);
  auto* mediaLayout = new QHBoxLayout(MediaPanel);
  mediaLayout->setContentsMargins(0, 0, 0, 0);
  mediaLayout->addWidget(PlayBtn);
  mediaLayout->addWidget(StopBtn);
  mediaLayout->addWidget(ProgressBar, 1);
  MediaTimer = new QTimer(this);
  // Runs from PreviewSound until ClosePlayer. Each tick also polls the buttons, so they follow a
  // change of the player's mode that no click caused.
  MediaTimer->setInterval(10);
  connect(MediaTimer, &QTimer::timeout, this, [this] {
    UpdatePlayerButtons();
    ProgressBar->setValue(int(MediaPlayer1->ToMilliseconds(MediaPlayer1->Position())));
  });
  connect(PlayBtn, &QPushButton::clicked, this, [this] {
    MediaPlayer1->Play();
    UpdatePlayerButtons();
  });
  connect(StopBtn, &QPushButton::clicked, this, [this] {
    MediaPlayer1->Stop();
    UpdatePlayerButtons();
  });

  auto* preview = new QWidget(this);
  try {
  auto* previewLayout = new QVBoxLayout(preview);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  previewLayout->addWidget(ScrollBox1);
  previewLayout->addWidget(RichEdit1);
  previewLayout->addWidget(VideoBox, 1);
  previewLayout->addWidget(MediaPanel);
  // Both stay hidden until a sound or video is opened; ClosePlayer hides them again.
  VideoBox->setVisible(false);
  MediaPanel->setVisible(false);
  auto* splitter = Splitter1 = new QSplitter(this);
  splitter->setObjectName("Splitter1");
  splitter->addWidget(DirBox);
  splitter->addWidget(FileBox);
  splitter->addWidget(preview);
  // The same shares that resizeEvent hands out with a preview: 31 parts for the folders, 35 for
  // the files and the remaining 34 for the preview.
  splitter->setStretchFactor(0, 31);
  splitter->setStretchFactor(1, 35);
  splitter->setStretchFactor(2, 34);

  TopPanel = new QWidget(this);
  TopPanel->setObjectName("TopPanel");
  auto* top = new QHBoxLayout(TopPanel);
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(FolderLabel);
  OptionPanel = new QWidget(this);
  OptionPanel->setObjectName("OptionPanel");
  auto* options = new QHBoxLayout(OptionPanel);
  options->setContentsMargins(0, 0, 0, 0);
  options->addWidget(PreviewBox);
  options->addWidget(StretchChk);
  options->addWidget(HiddenBox);
  options->addStretch();
  BottomPanel = new QWidget(this);
  BottomPanel->setObjectName("BottomPanel");
  LabelPanel = new QWidget(BottomPanel);
  LabelPanel->setObjectName("LabelPanel");
  auto* labels = new QVBoxLayout(LabelPanel);
  labels->setContentsMargins(0, 0, 0, 0);
  labels->addWidget(new QLabel(folderMode ? "Folder:" : "File name:", LabelPanel));
  auto* typeLabel = new QLabel("Type:", LabelPanel);
  typeLabel->setVisible(!folderMode);
  labels->addWidget(typeLabel);
  auto* fields = new QVBoxLayout;
  fields->addWidget(FileNameEdit);
  fields->addWidget(FilterBox);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);
  auto* bottom = new QHBoxLayout(BottomPanel);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(LabelPanel);
  bottom->addLayout(fields, 1);
  bottom->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  // A small window drops its panels (resizeEvent) instead of refusing to shrink.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->addWidget(TopPanel);
  layout->addWidget(splitter, 1);
  layout->addWidget(OptionPanel);
  layout->addWidget(BottomPanel);
  layout->addWidget(StatusBar);
  // The file list is disabled but stays visible, so the user sees what a folder holds without
  // being able to pick a file there.
  if (folderMode) {
    FileBox->setEnabled(false);
    FilterBox->setVisible(false);
    PreviewBox->setVisible(false);
    StretchChk->setVisible(false);
    preview->setVisible(false);
  }
  } catch (const std::exception&) {
    ShowError("Error creating file browser form");
  }

  // keyPressEvent answers the same four keys, so a shortcut changed here has to change there too.
  BrowserMenu = new QMenu(this);
  BrowserMenu->setObjectName("BrowserMenu");
  MIPreview = BrowserMenu->addAction("Preview", this, &TFileBrowser::MIPreviewClick);
  MIPreview->setObjectName("MIPreview");
  MIPreview->setShortcut(Qt::Key_F5);
  MIView = BrowserMenu->addAction("View", this, &TFileBrowser::MIViewClick);
  MIView->setObjectName("MIView");
  MIView->setShortcut(Qt::Key_F3);
  Edit1 = BrowserMenu->addAction("Edit", this, &TFileBrowser::Edit1Click);
  Edit1->setObjectName("Edit1");
  Edit1->setShortcut(Qt::Key_F9);
  MIRename = BrowserMenu->addAction("Rename", this, &TFileBrowser::RenameFocusedFile);
  MIRename->setObjectName("MIRename");
  MIRename->setShortcut(Qt::Key_F6);

  for (QPushButton* button : {OK, Cancel, PlayBtn, StopBtn}) button->installEventFilter(this);
  // An item view gets its mouse events through the viewport but its focus events itself, so the
  // filter sits on both: on the viewport here and on the list in the loop below.
  FileBox->viewport()->installEventFilter(this);
  // The lists and the edit show the window colour while they have the focus, the button face otherwise.
  for (QWidget* w : std::initializer_list<QWidget*>{DirBox, FileBox, FileNameEdit}) {
    w->installEventFilter(this);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    w->setPalette(palette);
  }
  // accept and reject both lead to the overridden done(), where the input is checked before the
  // window may close.
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(DirBox, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    SetFolder(item->text() == ".." ? ParentFolderOf(folder_) : JoinPath(folder_, S(item->text())));
  });
  // Choosing a folder: the folder the user highlights in the list is the one OK takes, as the name
  // field then says; Enter or a double click still opens it.
  const auto highlight = [this](QListWidgetItem* item) {
    if (!folderMode_ || !item) return;
    const QString name = item->text();
    FileNameEdit->setText(Q(name == ".." ? ParentFolderOf(folder_) : JoinPath(folder_, S(name))));
  };
  // A click on the row that is already current changes no current item, so the click needs its own
  // connection.
  connect(DirBox, &QListWidget::itemClicked, this, highlight);
  connect(DirBox, &QListWidget::currentItemChanged, this, [this, highlight](QListWidgetItem* item) {
    if (DirBox->hasFocus()) highlight(item);  // moved by the keys, not by a refresh of the list
  });
  // Moving in the list previews the file (in open mode the edit follows it) and selects the edit's whole
  // text, so that typing replaces it; a click takes the file's name in any mode.
  connect(FileBox, &QListWidget::currentRowChanged, this, [this] {
    ViewCurrentFile();
    FileNameEdit->selectAll();
  });
  connect(FileBox, &QListWidget::itemClicked, this, [this] {
    ViewCurrentFile();
    if (!FocusedFile().empty()) FileNameEdit->setText(Q(ExtractFileName(FocusedFile())));
  });
  // Selecting with the keys sums the selection up as a click does (a refresh of the list is no choice).
  connect(FileBox, &QListWidget::itemSelectionChanged, this, [this] {
    if (FileBox->hasFocus()) ShowSelectionSummary();
  });
  // Enter in the list reaches the default button; a double click accepts as OK does.
  connect(FileBox, &QListWidget::itemDoubleClicked, this, [this] {
    if (OK->isEnabled()) accept();
  });
  // A name typed to save under may be a new file; in open mode OK stays as the preview left it (off for a
  // collection that cannot be opened).
  connect(FileNameEdit, &QLineEdit::textEdited, this, [this] {
    if (!request_.OpenMode) OK->setEnabled(true);
  });
  // Connected after the entries are in, because adding the first one already changes the current
  // index, at a time when no folder is set.
  connect(FilterBox, &QComboBox::currentIndexChanged, this, [this] {
    // A typed mask takes precedence in Masks(), so it has to go before the newly chosen filter can
    // apply.
    mask_.clear();
    RefreshLists();
  });
  connect(HiddenBox, &QCheckBox::toggled, this, [this] { RefreshLists(); });
  connect(PreviewBox, &QCheckBox::toggled, this, [this](bool on) {
    if (on) {
      FileBox->setFocus();
      ViewCurrentFile();
    } else {
      ClearPreview();
      // PreviewFile enables the box again when it comes to a picture.
      StretchChk->setEnabled(false);
    }
  });
  connect(StretchChk, &QCheckBox::toggled, this, [this] { ViewCurrentFile(); });

  // Kept for the whole life of the window: SetFolder and showEvent put this name back into the
  // edit.
  startName_ = request.FileName;
  defaultExtension_ = request.DefaultExtension.empty() ? ExtractExtension(request.FileName) : request.DefaultExtension;
  // A name such as "*.txt" is a mask and no file. It has to be set before SetFolder below, which
  // lists the folder with it.
  if (request.FileName.find_first_of("*?") != std::string::npos) mask_ = request.FileName;
  // A mask's extension ("*.sub") is the one a saved name gets; wildcards ("*.*") name none.
  if (defaultExtension_.find_first_of("*?") != std::string::npos) defaultExtension_.clear();
  // Fills the lists without a preview, since the window is not visible yet. SetFolder writes the
  // name field as well, so the lines that set it for the start come after it.
  SetFolder(StartFolder(request.Folder));
  FileNameEdit->setText(Q(request.FileName.empty() ? std::string(folderMode ? "" : "*.*") : request.FileName));
  if (folderMode) FileNameEdit->setText(Q(folder_));
  FileNameEdit->selectAll();
}

// Runs while the child widgets still exist, as Qt deletes them in the base class destructor, after
// this body. ClosePlayer can therefore still hide its panels.
TFileBrowser::~TFileBrowser() { ClosePlayer(); }

// A typed mask wins over the filter box and stays in force in other folders, until another filter
// is chosen.
std::vector<std::string> TFileBrowser::Masks() const {
  if (!mask_.empty()) return {mask_};
  return FilterMasks(S(FilterBox->currentData().toString()));
}

void TFileBrowser::SetFolder(const std::string& folder) {
  try {
    // Set before the refresh, which reads folder_, as do the paths built from the lists.
    folder_ = RemoveTrailingBackslash(folder);
    SetPlainText(FolderLabel, Q(folder_));
    // A name typed for saving is the caller's again in another folder, never a file found there.
    if (!folderMode_) FileNameEdit->setText(Q(startName_));
    // In open mode the refresh previews the first file, whose name then replaces the one set
    // above; in an empty folder the caller's name stays. The folder's own path is written after
    // the refresh.
    RefreshLists();
    if (folderMode_) FileNameEdit->setText(Q(folder_));
  } catch (const std::exception&) {
    ShowError("Error changing directory");
  }
}

// Reads the folder anew and loses the current row and the selection. Callers that want to keep a
// position remember it and set it again afterwards.
void TFileBrowser::RefreshLists() {
  const TBrowserListing listing = ListBrowserFolder(folder_, folderMode_ ? std::vector<std::string>{"*"} : Masks(),
                                                    HiddenBox->isChecked());
  DirBox->setUpdatesEnabled(false);
  FileBox->setUpdatesEnabled(false);
  DirBox->clear();
  // The root has no parent to go up to.
  if (ParentFolderOf(folder_) != folder_) DirBox->addItem("..");
  for (const std::string& f : listing.Folders) DirBox->addItem(Q(f));
  // Clearing drops the current row, and currentRowChanged then runs ViewCurrentFile with no
  // focused file, which empties the preview.
  FileBox->clear();
  QStringList files;
  files.reserve(int(listing.Files.size()));
  for (const std::string& f : listing.Files) files << Q(f);
  FileBox->addItems(files);
  DirBox->setUpdatesEnabled(true);
  FileBox->setUpdatesEnabled(true);
  if (FileBox->count() > 0 && !folderMode_) {
    // Either way the first file becomes the current one and is previewed through
    // currentRowChanged. It is also selected when several files may be chosen; otherwise it has
    // the focus without being selected.
    FileBox->setCurrentRow(0, request_.Multiple ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Current);
  } else {
    // With no row to make current, no signal brings the preview up to date, so it is emptied here.
    // Folder mode takes this way even when files are listed.
    currentFile_.clear();
    ClearPreview();
  }
}

// The focused file is the current row, which need not be selected. The result is empty when there
// is no current row, and callers test for that.
std::string TFileBrowser::FocusedFile() const {
  const QListWidgetItem* item = FileBox->currentItem();
  return item ? JoinPath(folder_, S(item->text())) : std::string();
}

void TFileBrowser::ViewCurrentFile() {
  // The window previews when it is shown: a preview before would open (and report) the file twice.
  if (!isVisible()) return;
  try {
    currentFile_ = FocusedFile();
    if (currentFile_.empty()) {
      ClearPreview();
      return;
    }
    // Shown before the preview, which may take a while; PreviewFile shows the line again once it
    // knows the width and height.
    ShowFileStatus(currentFile_);
    UpdatePlayerButtons();
    PreviewFile(currentFile_);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error viewing current file", &e);
  }
}

void TFileBrowser::ClearPreview() {
  ClosePlayer();
  Image1->clear();
  ScrollBox1->setVisible(false);
  RichEdit1->setVisible(false);
  // The preview of a collection that cannot be opened turns OK off, so moving on to another file
  // has to turn it on again.
  OK->setEnabled(true);
}

void TFileBrowser::PreviewFile(const std::string& path) {
  try {
    ClearPreview();
    if (!IsExistingFile(path) || folderMode_) return;
    // Comes before the test of the Preview box, so in open mode the name follows the list even
    // with previews switched off.
    if (request_.OpenMode) FileNameEdit->setText(Q(ExtractFileName(path)));
    if (!PreviewBox->isChecked()) return;
    const std::uint8_t kind = FileKindOfName(path);
    StretchChk->setEnabled(kind == fkGraphic);
    if (kind != fkSound && kind != fkVideo) ClosePlayer();
    // Moving to another kind of file can take a while (a picture, a collection): the caption says so.
    if (kind != lastPreviewKind_) {
      SetPreviewCaption("Opening file...");
      Image1->clear();
      ClosePlayer();
    }
    lastPreviewKind_ = kind;
    // Stays at -1 unless a picture or a video supplies its size.
    int width = -1, height = -1;
    switch (kind) {
      case fkCollection:
        // The result of the preview decides whether OK is enabled, so a collection that fails here
        // cannot be accepted by button or double click until ClearPreview runs.
        try {
          // The same preview as the collection chooser's, in the colours of the collection's state.
          OK->setEnabled(ShowCollectionPreview(path, *RichEdit1));
          RichEdit1->setVisible(true);
        } catch (const std::exception&) {
          ShowError("Error viewing file: " + path);
        }
        break;
      case fkText:
        LoadTextPreview(path, kPreviewLimit);
        break;
      case fkGraphic:
        try {
          TPicture picture;
          // An image that does not load leaves the picture area hidden, and the status line below
          // is still written.
          if (!LoadImage(picture, path)) break;
          const QImage image = ToQImage(picture);
          QPixmap pixmap = QPixmap::fromImage(image);
          const QSize area = ScrollBox1->viewport()->size();
          // Only shrinks, and keeps the proportions: 1600 x 900 in an area of 400 x 300 becomes
          // 400 x 225, while a 100 x 100 icon keeps its size.
          if (StretchChk->isChecked() && (pixmap.width() > area.width() || pixmap.height() > area.height()))
            pixmap = pixmap.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
          Image1->setPixmap(pixmap);
          ScrollBox1->setVisible(true);
          // Taken from the image and not from the pixmap, so the status line tells the real size
          // of a picture that was scaled down to fit.
          width = image.width();
          height = image.height();
        } catch (const std::exception& e) {
          ShowErrorWithException("Could not load file:\r\n" + path, &e);
        }
        break;
      case fkSound:
        PreviewSound(path);
        break;
      case fkVideo:
        PreviewVideo(path);
        // Resets both values when the player cannot tell the size, so that no half-filled pair
        // reaches the status line.
        if (!MediaPlayer1->VideoSize(width, height)) width = height = -1;
        break;
      default:
        break;
    }
    ShowFileStatus(path, width, height);
    UpdatePlayerButtons();
    // Also replaces "Opening file...", so it has to follow the slow part.
    SetPreviewCaption(Q(path));
  } catch (const std::exception&) {
    ShowError("Error viewing file:\r\n" + path);
  }
}

void TFileBrowser::ShowFileStatus(const std::string& path, int width, int height) {
  try {
    // A collection's preview says what it holds; the status line keeps what it showed.
    if (FileKindOfName(path) == fkCollection && IsExistingFile(path)) return;
    StatusBar->setText(Q(FileStatusText(path, width, height)));
  } catch (const std::exception&) {
    ShowError("Error updating status bar");
  }
}

// A title given by the caller stays; without one the caption follows what the window is doing.
void TFileBrowser::SetPreviewCaption(const QString& caption) {
  if (request_.Title.empty()) setWindowTitle(caption);
}

// Serves video too. The length is read after Open has succeeded, since it sets the range of the
// bar, and playing starts at once. When Open fails, the timer is not started and the media panel
// stays hidden.
void TFileBrowser::PreviewSound(const std::string& path) {
  if (!MediaPlayer1->Open(path)) {
    ShowError(MediaPlayer1->ErrorText().empty() ? "Cannot play: " + path : MediaPlayer1->ErrorText());
    return;
  }
  MediaPanel->setVisible(true);
  ProgressBar->setRange(0, int(MediaPlayer1->LengthMilliseconds()));
  MediaTimer->start();
  MediaPlayer1->Play();
  UpdatePlayerButtons();
}

// Video differs from sound in the picture area alone; opening, progress and playing are shared.
void TFileBrowser::PreviewVideo(const std::string& path) {
  VideoBox->setVisible(true);
  PreviewSound(path);
}

// May be called with nothing open, as ClearPreview does for every file. The timer stops first, so
// no tick polls the player once it is closed.
void TFileBrowser::ClosePlayer() {
  try {
    if (MediaTimer) MediaTimer->stop();
    if (MediaPlayer1 && MediaPlayer1->IsOpen()) MediaPlayer1->Close();
    if (MediaPanel) MediaPanel->setVisible(false);
    if (VideoBox) VideoBox->setVisible(false);
  } catch (const std::exception&) {
    ShowError("Error closing player");
  }
}

void TFileBrowser::UpdatePlayerButtons() {
  try {
    if (!MediaPlayer1->IsOpen()) return;
    const int mode = MediaPlayer1->Mode();
    // Exactly one of the two buttons is enabled: Stop at mode 2, Play at any other mode. With
    // nothing open both keep their state.
    PlayBtn->setEnabled(mode != 2);
    StopBtn->setEnabled(mode == 2);
  } catch (const std::exception&) {
    ShowError("Error updating player buttons");
  }
}

void TFileBrowser::LoadTextPreview(const std::string& path, std::int64_t limit) {
  // A preview that cannot be read just stays empty.
  try {
    LoadTextPreviewOrThrow(path, limit);
  } catch (const std::exception&) {
  }
}

// Does the work for LoadTextPreview, which swallows what is thrown here. A size or a file that
// cannot be read ends it early, with the text box visible and empty.
void TFileBrowser::LoadTextPreviewOrThrow(const std::string& path, std::int64_t limit) {
  RichEdit1->clear();
  RichEdit1->setVisible(true);
  std::error_code ec;
  const auto size = std::int64_t(fs::file_size(path, ec));
  // On failure file_size returns no usable number, so the error is tested before the size is
  // compared.
  if (ec) return;
  // Tested before reading, so a huge file is not loaded just to be refused. A file of 80000 bytes
  // gets the notice while moving through the list (limit 70000) but is shown by F5 (limit
  // 3000000).
  if (size > limit) {
    RichEdit1->setPlainText(Q(TooLargeToPreviewText(path, size, limit)).replace("\r\n", "\n"));
    return;
  }
  std::string read;
  try {
    read = ReadWholeFile(path);
  } catch (const std::exception&) {
    return;
  }
  const QByteArray bytes = QByteArray::fromStdString(read);
  const std::string ext = UpperCaseAscii(ExtractExtension(path));
  // Pages show as text: a preview never loads what they reference. Rich text shows formatted.
  if (ext == "RTF" && IsRtfText(read)) {
    RichEdit1->setHtml(Q(RtfToEditHtml(read)));
  } else {
    RichEdit1->setPlainText(QString::fromUtf8(bytes));
  }
  RichEdit1->moveCursor(QTextCursor::Start);
}

// Mode 1 shows a highlighted hint for as long as a mouse button is down; any other mode ends it
// and puts the earlier text back, or shows the text passed in if no hint was up.
void TFileBrowser::ShowStatusMessage(const QString& text, int mode) {
  if (FileBox->count() == 0) return;
  if (mode == 1) {
    // Saved for the first hint only: a second one before the release would otherwise save the
    // first hint as the text to return to.
    if (!hinting_) statusBefore_ = StatusBar->text();
    hinting_ = true;
    QPalette palette = StatusBar->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    StatusBar->setPalette(palette);
    StatusBar->setAutoFillBackground(true);
    StatusBar->setText(" " + text);
    return;
  }
  StatusBar->setPalette(QPalette());
  StatusBar->setAutoFillBackground(false);
  StatusBar->setText(hinting_ ? statusBefore_ : text);
  hinting_ = false;
}

// Handles three things for the watched widgets: the background colour that follows the focus, the
// pop-up menu of the file list, and the hints shown while a mouse button is held.
bool TFileBrowser::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    // The pop-up menu borrows the focus only for a moment.
    if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return QDialog::eventFilter(watched, event);
    if (watched == DirBox || watched == FileBox || watched == FileNameEdit) {
      auto* w = static_cast<QWidget*>(watched);
      QPalette palette = w->palette();
      const QPalette standard = QApplication::palette(w);
      palette.setColor(QPalette::Base, event->type() == QEvent::FocusIn ? standard.color(QPalette::Base)
                                                                         : standard.color(QPalette::Button));
      w->setPalette(palette);
    }
    return QDialog::eventFilter(watched, event);
  }
  const bool press = event->type() == QEvent::MouseButtonPress;
  // Past this point the event is a press or a release, which makes the cast to QMouseEvent below
  // valid.
  if (!press && event->type() != QEvent::MouseButtonRelease) return QDialog::eventFilter(watched, event);
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const bool left = mouse->button() == Qt::LeftButton;
  QString hint;
  const bool list = watched == FileBox->viewport();
  if (list && press && mouse->button() == Qt::RightButton) {
    // The row under the mouse becomes the focused one first: the menu's commands act on it.
    QListWidgetItem* item = FileBox->itemAt(mouse->position().toPoint());
    if (item) FileBox->setCurrentItem(item);
    BrowserMenuPopup();
    BrowserMenu->popup(FileBox->viewport()->mapToGlobal(mouse->position().toPoint()));
    // Taken from the list, which would otherwise handle the same press itself after the row and
    // the menu have been dealt with.
    return true;
  }
  if (list && left)
    hint = "Right mouse button opens a popup menu...";
  else if (watched == OK && left)
    hint = "Accept file(s) and exit.";
  else if (watched == Cancel && left)
    hint = "Exit";
  else if (watched == PlayBtn)
    hint = "Play file...";
  else if (watched == StopBtn)
    hint = "Stop file...";
  if (hint.isEmpty()) return QDialog::eventFilter(watched, event);
  if (press) {
    ShowStatusMessage(hint, 1);
  } else {
    ShowStatusMessage({}, 0);
    // Follows the restored text, because the summary is meant to replace it.
    if (watched == OK || watched == Cancel || list) ShowSelectionSummary();
  }
  // The event still goes to the widget: the hint merely accompanies the press, and the button
  // clicks as usual.
  return QDialog::eventFilter(watched, event);
}

// With the focus in the list and fewer than two files selected, the line describes the focused
// file; otherwise it gives the number and total size of the selection. Where a single file is
// wanted, nothing is shown.
void TFileBrowser::ShowSelectionSummary() {
  if (!request_.Multiple) return;
  const auto selected = FileBox->selectedItems();
  const bool focused = FileBox->hasFocus();
  if (focused && selected.size() < 2) {
    if (!FocusedFile().empty()) ShowFileStatus(FocusedFile());
    return;
  }
  // The size is that of the selected files wherever the focus is: the line never says 0 bytes for them.
  std::int64_t total = 0;
  for (const QListWidgetItem* item : selected) {
    std::error_code ec;
    const auto size = fs::file_size(JoinPath(folder_, S(item->text())), ec);
    // A file whose size cannot be read still counts in the number of files but adds nothing to the
    // total.
    if (!ec) total += std::int64_t(size);
  }
  if (focused) SetPreviewCaption("Import " + QString::number(selected.size()) + " selected files");
  StatusBar->setText(" Selected: " + QString::number(selected.size()) + " files, " + Q(SizeToText(double(total))));
}

// The one way out of the window. Cancelling empties the reply; accepting may return without
// calling QDialog::done, and the window then stays open for another try.
void TFileBrowser::done(int result) {
  if (result != QDialog::Accepted) {
    reply_ = {};
    QDialog::done(result);
    return;
  }
  try {
    if (folderMode_) {
      std::string typed = S(FileNameEdit->text());
      // With the focus in the folder list, accepting opens the current folder, just as activating
      // its row does, and the window stays open.
      if (DirBox->hasFocus() && DirBox->currentItem()) {
        DirBox->itemActivated(DirBox->currentItem());
        return;
      }
      // In folder "/data", "new/pics" means "/data/new/pics", "/tmp/x" is taken as it stands, and
      // an empty field means "/data".
      const std::string target = typed.empty() ? folder_ : (typed[0] == '/' ? typed : JoinPath(folder_, typed));
      if (!IsExistingDirectory(target)) {
        if (AskYesNo("Path does not exist\r\n" + target + "\r\n\r\nCreate?") != mrYes) return;
        CreateDirectoryPath(target);
        // If the folder still does not exist after the attempt to create it, the window stays open
        // with the typed text.
        if (!IsExistingDirectory(target)) return;
      }
      reply_.Result = RemoveTrailingBackslash(target);
      QDialog::done(result);
      return;
    }
    // Collects everything the decision depends on, so that ResolveTypedName can work without the
    // widgets and answer with the steps to carry out here.
    TTypedName in;
    in.Typed = S(FileNameEdit->text());
    in.Folder = folder_;
    in.FileKind = request_.FileKind;
    in.OpenMode = request_.OpenMode;
    in.Multiple = request_.Multiple;
    in.DefaultExtension = defaultExtension_;
    in.FolderListFocused = DirBox->hasFocus() && DirBox->currentItem();
    if (in.FolderListFocused)
      in.FocusedFolder = DirBox->currentItem()->text() == ".." ? ParentFolderOf(folder_)
                                                               : JoinPath(folder_, S(DirBox->currentItem()->text()));
    try {
      for (int i = 0; i < FileBox->count(); ++i)
        if (FileBox->item(i)->isSelected()) in.SelectedFiles.push_back(JoinPath(folder_, S(FileBox->item(i)->text())));
    } catch (const std::exception&) {
      ShowError("Cannot collect file");
      return;
    }
    const TTypedNameOutcome out = ResolveTypedName(in);
    // The order matters: the mask is set before a folder change, which lists with it, and both may
    // write the name field, so the changes to the edit come after them.
    if (!out.NewMask.empty()) {
      mask_ = out.NewMask;
      RefreshLists();
    }
    if (!out.NewFolder.empty()) SetFolder(out.NewFolder);
    if (out.ClearEdit) FileNameEdit->clear();
    if (out.SelectEdit) FileNameEdit->selectAll();
    if (out.FocusEdit) FileNameEdit->setFocus();
    if (!out.Close) return;
    // Filled before QDialog::done, as the caller reads the reply once exec returns.
    reply_.Result = out.Result;
    reply_.List = out.ResultList;
    QDialog::done(result);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing filename", &e);
  }
}

// True means the file is gone; false covers a refusal by the user as well as a failure, and
// DeleteSelectedFiles then asks whether to go on.
bool TFileBrowser::DeleteBrowsedFile(const std::string& path, bool confirm) {
  try {
    bool mustAsk = confirm;
    if (IsCollectionFileName(path)) {
      if (DeleteCollectionHook && DeleteCollectionHook(path)) {
        RefreshLists();
        return true;
      }
      // A collection is asked about even within a group of files that was already confirmed as a
      // whole.
      mustAsk = true;
    }
    if (IsHTMLFileName(path) && FilesFolderExists(path)) {
      DeleteDirectoryTree(FilesFolderName(path), true);
      RefreshLists();
    }
    if (IsFileReadOnly(path) && !AllowDeleteReadOnly(path)) return false;
    if (mustAsk && AskYesNo("Delete file:\r\n" + path) != mrYes) return false;
    if (!DeleteOneFile(path)) {
      ShowError("Cannot delete browsed file:\r\n" + path);
      return false;
    }
    return true;
  } catch (const std::exception&) {
    ShowError("Error deleting file: " + path);
    return false;
  }
}

void TFileBrowser::DeleteSelectedFiles() {
  const int row = FileBox->currentRow();
  // All paths are collected before the first deletion, because DeleteBrowsedFile may refill the
  // list, and rows and selection are lost then.
  std::vector<std::string> selected;
  for (int i = 0; i < FileBox->count(); ++i)
    if (FileBox->item(i)->isSelected()) selected.push_back(JoinPath(folder_, S(FileBox->item(i)->text())));
  // With fewer than two files selected the focused file is meant, whether it is selected or not.
  if (selected.size() < 2) {
    const std::string path = FocusedFile();
    try {
      if (path.empty() || !DeleteBrowsedFile(path, true)) return;
    } catch (const std::exception& e) {
      ShowErrorWithException("Error deleting " + path, &e);
      return;
    }
  } else {
    // One question covers the group, so the files are deleted without asking again, except for
    // collections and read-only files. The loop runs from the last file to the first.
    if (AskYesNoCancelDefaultNo("Delete " + std::to_string(selected.size()) + " selected files?") != mrYes) return;
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
      if (!DeleteBrowsedFile(*it, false) && AskYesNo("Continue deleting?") != mrYes) break;
  }
  RefreshLists();
  // Keeps the position near the deleted file: after removing row 4, the last of five, four files
  // remain and min(4, 3) makes row 3 current.
  if (FileBox->count() > 0) FileBox->setCurrentRow(std::min(row, FileBox->count() - 1));
}

void TFileBrowser::DeleteSelectedFolder() {
  QListWidgetItem* item = DirBox->currentItem();
  if (!item) return;
  // ".." names the folder the list stands in: the list moves up out of it before it goes.
  const bool up = item->text() == "..";
  const std::string target = up ? RemoveTrailingBackslash(folder_) : JoinPath(folder_, S(item->text()));
  const int row = up ? 0 : DirBox->currentRow();
  try {
    // Comes before the deletion, so the lists do not stand in a folder that no longer exists. The
    // target was worked out above, while folder_ still named it.
    if (up) SetFolder(fs::path(target).parent_path().string());
    // The open collection's files are in use, so a folder that overlaps its path is refused before
    // anything is deleted.
    if (CollectionIsOpen() && PathsOverlap(target, TheCollection().BasePath)) {
      ShowInformation("Cannot delete directories of the current collection\r\n   Collection=" +
                      TheCollection().BasePath + ".Kno\r\n   Directory=" + target);
      return;
    }
    DeleteDirectoryTree(target, true);
    RefreshLists();
    if (DirBox->count() > 0) DirBox->setCurrentRow(std::min(row, DirBox->count() - 1));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error deleting " + target, &e);
  }
}

void TFileBrowser::RenameFocusedFile() {
  const std::string path = FocusedFile();
  if (path.empty()) return;
  std::string name = ExtractFileName(path);
  if (!InputText("Change filename", "New name:", name) || name.empty()) return;
  const std::string target = JoinPath(folder_, ExtractFileName(name));
  std::error_code ec;
  // A name with a folder part is refused, so renaming cannot move the file elsewhere. An existing
  // target is refused as well, since fs::rename can replace a file without asking; an unchanged
  // name falls under this too.
  if (ExtractFileName(name) != name || fs::exists(target, ec)) {
    ShowError("Cannot rename to: " + target);
    return;
  }
  fs::rename(path, target, ec);
  if (ec) {
    ShowError("Cannot rename to: " + target);
    return;
  }
  RefreshLists();
  // The new name may not fit the current mask: "a.txt" renamed to "a.bak" under "*.txt" is not in
  // the list, and the first row stays current.
  const auto found = FileBox->findItems(Q(ExtractFileName(target)), Qt::MatchExactly);
  if (!found.isEmpty()) FileBox->setCurrentItem(found.front());
}

void TFileBrowser::BrowserMenuPopup() {
  // View and Edit act only while the file list has the focus, so it gets the focus before the menu
  // opens.
  FileBox->setFocus();
  Edit1->setEnabled(true);
}

// Reads the focused file as text whatever its kind, up to the larger limit.
void TFileBrowser::MIPreviewClick() {
  if (!FocusedFile().empty()) LoadTextPreview(FocusedFile(), kFullPreviewLimit);
}

void TFileBrowser::MIViewClick() {
  // Without the focus test, F3 pressed in the name field would open the focused file of the list.
  if (FileBox->hasFocus() && !FocusedFile().empty()) ShellOpenFile(FocusedFile());
}

void TFileBrowser::Edit1Click() {
  if (FileBox->hasFocus() && !FocusedFile().empty()) ShellEditFile(FocusedFile());
}

// Drops panels one by one as the height shrinks: the status line, the options, the folder line,
// and last the name field with the buttons. At a height of 320 the first two are gone.
void TFileBrowser::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int h = height(), w = width();
  StatusBar->setVisible(h > 400);
  OptionPanel->setVisible(h > 350);
  TopPanel->setVisible(h > 300);
  BottomPanel->setVisible(h > 220);
  LabelPanel->setVisible(w > 400);
  // Shares of the room the lists and the preview have; without the preview the lists take its room.
  const bool preview = PreviewBox->isChecked() && !folderMode_;
  // Three panes have two handles between them, which take their share of the width first.
  const int room = Splitter1->width() - 2 * Splitter1->handleWidth();
  // A room of 1000 with a preview gives 350 to the files, 310 to the folders and 340 to the
  // preview. At 500 the files keep their minimum of 240, the folders get 155 and the preview 105.
  const int files = std::max(240, int(std::nearbyint(room * (preview ? 0.35 : 0.6))));
  const int folders = int(std::nearbyint(room * (preview ? 0.31 : 0.4)));
  // In a very narrow window the minimum for the files can exceed the room, and the preview then
  // gets 0 instead of a negative size.
  Splitter1->setSizes({folders, files, std::max(0, room - folders - files)});
}

void TFileBrowser::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Delete:
      // Delete acts on the list that has the focus; with the focus elsewhere the key goes on to
      // the dialog.
      if (FileBox->hasFocus()) DeleteSelectedFiles();
      else if (DirBox->hasFocus()) DeleteSelectedFolder();
      else break;
      return;
    case Qt::Key_F5:
      MIPreviewClick();
      return;
    case Qt::Key_F3:
      MIViewClick();
      return;
    case Qt::Key_F9:
      Edit1Click();
      return;
    case Qt::Key_F6:
      // Renames the focused file of the list, not whatever the name in the edit is.
      if (!FileBox->hasFocus()) break;
      RenameFocusedFile();
      return;
    default:
      break;
  }
  // Keys not handled above, such as Enter and Escape, get their usual meaning from QDialog.
  QDialog::keyPressEvent(event);
}

void TFileBrowser::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  try {
    RestoreFormPlacement(this, "FBrowser");
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying file browser", &e);
  }
  // The first preview, possible now that the window counts as visible. It writes the caption and
  // the name field, so the lines that set them for the start have to follow it.
  ViewCurrentFile();
  // The window opens under the name of its kind of file; the previews that follow name their files.
  if (!folderMode_) SetPreviewCaption(Q(FileKindName(request_.FileKind)));
  // The caller's name stands in the edit even where the preview put the focused file's there.
  if (!startName_.empty() && !folderMode_) FileNameEdit->setText(Q(startName_));
  // Opening starts in the list of files to open; saving starts in the name to save under.
  if (request_.OpenMode && !folderMode_)
    FileBox->setFocus();
  else
    FileNameEdit->setFocus();
  FileNameEdit->selectAll();
}

void TFileBrowser::hideEvent(QHideEvent* event) {
  // Nothing may leave an event handler by exception.
  try {
    // Accepting and cancelling both hide the window, so its placement is saved either way.
    SaveFormPlacement(this, "FBrowser");
  } catch (const std::exception& e) {
    ShowInternalError(std::string("Error closing the file browser\r\n") + e.what());
  }
  QDialog::hideEvent(event);
}

// The reply stays empty when the user cancels or when building or running the window fails; the
// failures are reported here and not passed on to the caller.
TFileBrowserReply RunFileBrowser(const TFileBrowserRequest& request) {
  // The browser belongs to the element window and comes up over it; without one shown, over the
  // window the user works in.
  QWidget* owner = ElWind && ElWind->isVisible() ? static_cast<QWidget*>(ElWind) : QApplication::activeWindow();
  std::unique_ptr<TFileBrowser> browser;
  try {
    browser = std::make_unique<TFileBrowser>(owner, request);
    if (owner) CenterOverForm(browser.get(), owner);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error at GetFileFromBrowser", &e);
    return {};
  }
  // A caller may have set a waiting cursor. Override cursors form a stack, so this one is taken
  // off again below, which also happens after an exception because it is caught in between.
  QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  TFileBrowserReply reply;
  try {
    if (browser->exec() == QDialog::Accepted) reply = browser->Reply();
  } catch (const std::exception& e) {
    ShowErrorWithException("File Browser error", &e);
  }
  QGuiApplication::restoreOverrideCursor();
  return reply;
}

// The path is the starting folder on the way in and the chosen folder on the way out; it is left
// unchanged when the result is false.
bool RunFolderChooser(std::string& path) {
  TFileBrowserRequest request;
  request.Folder = path;
  TFileBrowser chooser(QApplication::activeWindow(), request, true);
  if (chooser.exec() != QDialog::Accepted || chooser.Reply().Result.empty()) return false;
  path = chooser.Reply().Result;
  return true;
}

// Has to run before the hooks are used, as code that asks for a file or folder through them
// reaches this window by way of these pointers.
void InstallFileBrowser() {
  FileBrowserHook = &RunFileBrowser;
  FolderDialogHook = &RunFolderChooser;
  InstallFileChooserHooks();
}
