/*
 * Lists the pictures of one HTML component, gets working copies of them into a temporary folder,
 * and inserts, localizes or deletes the ticked ones. The first show calls ListImages, which runs a
 * script in the page, fills the list, asks about outside files and then runs a fetch pass without
 * the network. A row number ties together the list item, its entry in Addresses and its working
 * file, and the presence of that file decides what the buttons allow. Changes to the page follow
 * one path: switch the component's state, run a script, mark the page modified, save and reload.
 * The free functions open the dialog, lay pictures out in the element and supply the menu items.
 */
#include "element_window/ui/image_download_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "collection/database.h"
#include "components/component_records.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/menu_items.h"
#include "element_window/ui/url_open_dialog.h"
#include "foundation/access_level.h"
#include "foundation/downloads.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/folder_utils.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/numeric.h"
#include "foundation/progress_box.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"
#include "platform/paths.h"
#include "registries/media_members.h"
#include "platform/images_qt.h"

namespace fs = std::filesystem;

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// [document address, [[resolved source, alternative text, last part of the source], ...]]
const char* const kReadImages =
    "[document.URL, Array.from(document.images).map(i => [i.src, i.alt || '', "
    "(i.getAttribute('src') || '').split(/[\\\\/]/).pop()])]";

// JSON escapes quotes and backslashes, so the result can be placed in a script as an array
// literal: the one value a"b becomes ["a\"b"].
QString JsArray(const std::vector<std::string>& values) {
  QJsonArray a;
  for (const std::string& v : values) a.append(Q(v));
  return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}
}  // namespace

TImgDown::TImgDown(TElWind& window, int compNo, const std::string& htmlFile, QWidget* parent)
    : QDialog(parent ? parent : &window), window_(window), compNo_(compNo), htmlFile_(htmlFile) {
  setObjectName("ImgDown");
  setWindowTitle(tr("Download images"));
  TakeMainWindowFont(this);
  resize(760, 480);
  // FormCreate: the shown element is saved first.
  window_.SaveElement();
  // The names of the working files are built from this number, so another element must not be
  // shown while the dialog is open; DownloadImagesOfElement holds a lock for that.
  element_ = window_.ElementNo();
  // Without a collection this stays empty, and LocalFile then reports no working file for any row.
  temp_ = CollectionExists() ? TheCollection().TempFolder() : std::string();

  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setMinimumSize(200, 160);
  DataPanel = new QWidget(this);
  DataPanel->setObjectName("DataPanel");
  NameLabel = new QLabel(DataPanel);
  Size = new QLabel(DataPanel);
  URLLabel = new QLabel(DataPanel);
  NewName = new QLineEdit(DataPanel);
  NewName->setObjectName("NewName");
  NewName->installEventFilter(this);
  // A long name or address does not widen the window: its font is fitted to the width instead.
  for (QLabel* label : {NameLabel, URLLabel}) label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* data = new QVBoxLayout(DataPanel);
  for (QWidget* w : {static_cast<QWidget*>(NameLabel), static_cast<QWidget*>(Size), static_cast<QWidget*>(URLLabel),
                     static_cast<QWidget*>(NewName)})
    data->addWidget(w);

  Download = AddNamedButton(this, "Download", tr("&Download"));
  InsertBtn = AddNamedButton(this, "InsertBtn", tr("&Insert"));
  LocalizeBtn = AddNamedButton(this, "LocalizeBtn", tr("&Localize"));
  SelectAll = AddNamedButton(this, "SelectAll", tr("Select &all"));
  DeleteImages = AddNamedButton(this, "DeleteImages", tr("De&lete"));
  Button1 = AddNamedButton(this, "Button1", tr("Cancel"));
  Download->setToolTip(tr("Download the ticked pictures from the net"));
  InsertBtn->setToolTip(tr("Insert the ticked pictures into the element as image components"));
  LocalizeBtn->setToolTip(tr("Copy the ticked pictures beside the page and show them from there"));
  DeleteImages->setToolTip(tr("Remove the ticked pictures from the page"));
  connect(Download, &QPushButton::clicked, this, [this] { DownloadClick(); });
  connect(InsertBtn, &QPushButton::clicked, this, [this] { InsertClick(); });
  connect(LocalizeBtn, &QPushButton::clicked, this, [this] { LocalizeClick(); });
  connect(SelectAll, &QPushButton::clicked, this, [this] { SelectAllClick(); });
  connect(DeleteImages, &QPushButton::clicked, this, [this] { DeleteImagesClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { reject(); });
  // Moving to a row refreshes the preview, while itemChanged covers both ticks and renamed items.
  // Code that blocks the list's signals has to call ShowSelected and UpdateButtons itself.
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
  connect(ListBox1, &QListWidget::itemChanged, this, [this] { UpdateButtons(); });

  auto* menu = new QMenu(this);
  QAction* edit = menu->addAction(tr("&Edit name"), this, [this] { MIEditNameClick(); });
  edit->setObjectName("MIEditName");
  edit->setShortcut(QKeySequence("Ctrl+E"));
  QAction* close = menu->addAction(tr("&Close"), this, [this] { reject(); });
  close->setObjectName("MIClose");
  QAction* rename = new QAction(this);
  rename->setObjectName("MIRename");
  rename->setShortcut(QKeySequence("Alt+R"));
  connect(rename, &QAction::triggered, this, [this] { MIEditNameClick(); });
  // The actions are added to the dialog as well, so their keys work while the menu is closed, as
  // long as the focus is inside the dialog. Alt+R is a second key for the same command and has no
  // menu entry.
  for (QAction* a : {edit, rename}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
  }
  ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListBox1, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& p) { menu->popup(ListBox1->mapToGlobal(p)); });

  auto* right = new QVBoxLayout;
  right->addWidget(Image1, 1);
  right->addWidget(DataPanel);
  auto* top = new QHBoxLayout;
  top->addWidget(ListBox1, 1);
  top->addLayout(right, 1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Download, InsertBtn, LocalizeBtn, SelectAll, DeleteImages}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(Button1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
}

// The page is read on showing, not in the constructor. A page that gave no pictures leaves the
// list empty, so it is read again at the next show.
void TImgDown::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (ListBox1->count() == 0) ListImages();
}

void TImgDown::changeEvent(QEvent* event) {
  FollowActivationPlacement(this, event, "ImgDownload");
  QDialog::changeEvent(event);
}

void TImgDown::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // A bound from above only: a fixed width would keep the panel from ever becoming narrower.
  NewName->setMinimumWidth(60);
  // A panel 300 wide gives a bound of 295; for panels narrower than 65 the bound stays at 60, so
  // the maximum cannot drop below the minimum.
  NewName->setMaximumWidth(std::max(60, DataPanel->width() - 5));
  FitDetailFonts();
}

// Enter is consumed because QDialog would otherwise take it as a press of its default button.
// Leaving the box also accepts the name, but that event is passed on, since the line edit needs it
// to update its own focus state.
bool TImgDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == NewName) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        AcceptNewName();
        return true;  // the key is used here
      }
    } else if (event->type() == QEvent::FocusOut) {
      AcceptNewName();
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Looked up at each use instead of being stored; null when the component has no web control, which
// callers have to check.
TWeb* TImgDown::Web() const { return qobject_cast<TWeb*>(window_.Components().Control(compNo_)); }

// Rows count from 0 and file numbers from 1, so row 0 uses number 1. The name depends on the
// position in the list and not on the address, so old files must go before the list changes its
// order or length.
std::string TImgDown::Stem(int i) const { return ImageDownloadStem(temp_, element_, compNo_, i + 1); }

std::string TImgDown::LocalFile(int i) const { return temp_.empty() ? std::string() : FindImageDownloadFile(Stem(i)); }

bool TImgDown::Ticked(int i) const {
  QListWidgetItem* item = ListBox1->item(i);
  return item && item->checkState() == Qt::Checked;
}

std::vector<int> TImgDown::TickedItems() const {
  std::vector<int> ticked;
  for (int i = 0; i < ListBox1->count(); ++i)
    if (Ticked(i)) ticked.push_back(i);
  return ticked;
}

// Appends to images and returns false, with both outputs untouched, when there is no web control,
// the document does not become ready or the script fails. Missing parts of an answer become empty
// strings.
bool TImgDown::ReadPageImages(std::vector<TPageImage>& images, std::string& documentAddress) {
  TWeb* web = Web();
  if (!web || !web->WaitForDocument()) return false;
  QVariant result;
  if (!web->Run(QString::fromLatin1(kReadImages), result)) return false;
  const QVariantList answer = result.toList();
  documentAddress = answer.value(0).toString().toStdString();
  for (const QVariant& v : answer.value(1).toList()) {
    const QVariantList image = v.toList();
    images.push_back({image.value(0).toString().toStdString(), image.value(1).toString().toStdString(),
                      image.value(2).toString().toStdString()});
  }
  return true;
}

void TImgDown::ListImages() {
  ListBox1->setUpdatesEnabled(false);
  // Blocked until the function returns, FetchPass included, so no handler sees a list that is
  // longer than Addresses. FetchPass makes the needed updates by direct calls.
  const QSignalBlocker block(ListBox1);
  ListBox1->clear();
  Addresses.clear();
  std::vector<TPageImage> images;
  std::string document;
  if (ReadPageImages(images, document)) {
    for (const TListedImage& listed : ListPageImages(images, document, window_.windowTitle().toStdString())) {
      auto* item = new QListWidgetItem(Q(listed.title), ListBox1);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
      // Added in the same step as the item, which keeps Addresses[i] and row i about the same
      // picture.
      Addresses.push_back(listed.address);
    }
  }
  ListBox1->setUpdatesEnabled(true);
  // Has to come before the fetch pass, which skips the addresses the user refused.
  CheckOutsidePictures();
  FetchPass(false);
}

void TImgDown::CheckOutsidePictures() {
  if (!CollectionExists()) return;
  // The page's pictures inside the collection are its own; a file elsewhere (a page saved from the web
  // or received from someone else may name any) is copied only when the user agrees, as an import asks.
  std::error_code ec;
  // Both sides are resolved to real locations, so links and ".." parts do not hide where a file
  // lies.
  const std::string inside = fs::weakly_canonical(TheCollection().BasePath, ec).string();
  std::vector<TNamedFile> files;
  for (const std::string& address : Addresses) {
    const std::string path = FileAddressToPath(address);
    // Addresses that are not files give an empty path and need no question; those answered earlier
    // are not asked about again.
    if (path.empty() || outsideAgreed_.count(address)) continue;
    const std::string real = fs::weakly_canonical(path, ec).string();
    // If the path cannot be resolved, the unresolved one is passed on with the flag false.
    files.push_back({address, ec ? path : real, !ec});
  }
  const TOutsideFiles outside = AskAboutOutsideFiles("The page", files, {inside}, "the other pictures");
  for (const std::string& address : outside.Keys) outsideAgreed_[address] = outside.Agreed;
}

// An address that was never asked about, such as a web picture, counts as not refused.
bool TImgDown::Refused(int i) const {
  const auto it = outsideAgreed_.find(Addresses[std::size_t(i)]);
  return it != outsideAgreed_.end() && !it->second;
}

void TImgDown::FetchPass(bool network) {
  const int previous = ListBox1->currentRow();
  // Pressing Download with nothing ticked gives a pass without the network, the same as the one
  // after listing.
  const bool anyTicked = !TickedItems().empty();
  TProgressBox box;
  for (int i = 0; i < int(Addresses.size()); ++i) {
    // Rows that already have a file are skipped, so pressing Download again tries just the missing
    // ones.
    if (!LocalFile(i).empty() || Refused(i)) continue;
    TFetchOptions options;
    options.network = network && anyTicked;
    options.ticked = Ticked(i);
    options.limits = DownloadLimits;
    // The progress box over the window; Esc stops the download under way.
    if (options.network && options.ticked && IsWebAddress(Addresses[i])) {
      box.Start("Downloading " + Addresses[i], 0);
      options.progress = [&box](std::int64_t received, std::int64_t total) {
        if (total > 0) box.SetTotal(total);
        // With an unknown total the received bytes are still shown. A count above the stated
        // total, such as 1200 of 1000, is not shown.
        if (total <= 0 || total >= received) box.ShowDone(received);
      };
      options.limits.cancelled = [&box] { return box.Break(); };
    }
    std::string error;
    const TFetchResult result = FetchImage(Addresses[i], Stem(i), options, error);
    if (options.progress) box.Finish();
    // These two results leave the selection alone. A fetched or failed picture becomes the current
    // row, so the user sees which one a following error message is about.
    if (result == TFetchResult::NoExtension || result == TFetchResult::NotFetched) continue;
    {
      // The signal fires only when the row really changes. Blocking it and calling ShowSelected
      // directly refreshes the preview exactly once, even if the row was already current.
      const QSignalBlocker block(ListBox1);
      ListBox1->setCurrentRow(i);
    }
    ShowSelected();
    // Failures are reported just for ticked pictures in a network pass; the pass made on listing
    // stays silent.
    if (result == TFetchResult::Failed && !error.empty() && options.ticked && options.network)
      ShowError("Cannot download " + Addresses[i] + "\r\n" + error);
  }
  const QSignalBlocker block(ListBox1);
  // Goes back to the row selected before the pass. After a fresh listing there was none (-1), so
  // the first row is taken, or none if the list is empty.
  ListBox1->setCurrentRow(previous >= 0 ? previous : (ListBox1->count() > 0 ? 0 : -1));
  ListBox1->setFocus();
  UpdateButtons();
  ShowSelected();
}

void TImgDown::ShowSelected() {
  const int i = ListBox1->currentRow();
  QListWidgetItem* item = i >= 0 ? ListBox1->item(i) : nullptr;
  Image1->clear();
  // A disabled item was already found to be no picture, so its file is not read again.
  if (item && (item->flags() & Qt::ItemIsEnabled)) {
    const std::string file = LocalFile(i);
    if (!file.empty()) {
      const QImage picture = ReadPictureFile(file);
      if (picture.isNull()) {
        // A file that is no picture: its item cannot be inserted.
        item->setCheckState(Qt::Unchecked);
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
      } else {
        // The picture is fitted inside the label with its proportions kept: 400 by 200 in a label
        // of 200 by 160 is drawn 200 by 100.
        Image1->setPixmap(QPixmap::fromImage(picture.scaled(Image1->size(), Qt::KeepAspectRatio,
                                                            Qt::SmoothTransformation)));
      }
    }
  }
  const std::string text = item ? item->text().toStdString() : std::string();
  const std::string address = i >= 0 && i < int(Addresses.size()) ? Addresses[std::size_t(i)] : std::string();
  const std::string file = i >= 0 ? LocalFile(i) : std::string();
  std::error_code ec;
  SetPlainText(NameLabel, Q(text));
  NameLabel->setToolTip(PlainToolTip(Q(text)));
  SetPlainText(URLLabel, Q(address));
  URLLabel->setToolTip(PlainToolTip(Q(address)));
  NewName->setText(Q(text));
  NewName->setToolTip(PlainToolTip(Q(text)));
  // A question mark stands for a picture that has no working file yet.
  Size->setText(file.empty() ? "?" : Q(SizeToText(double(fs::file_size(file, ec)))));
  FitDetailFonts();
}

void TImgDown::FitDetailFonts() {
  auto fit = [](QWidget* w, const QString& text) {
    QFont f = w->font();
    // The fitted size is held between 6 and 12 points: 20 becomes 12 and 4 becomes 6. A text too
    // long even at 6 points is cut off, and its tooltip still shows it in full.
    f.setPointSize(std::max(6, std::min(12, FitFontSize(text.toStdString(), std::max(1, w->width())))));
    w->setFont(f);
  };
  fit(NameLabel, NameLabel->text());
  fit(URLLabel, URLLabel->text());
  fit(NewName, NewName->text());
}

void TImgDown::UpdateButtons() {
  const std::vector<int> ticked = TickedItems();
  // With nothing ticked, Insert keeps its state, because InsertClick can fall back on the selected
  // row; Localize has no such fallback and is disabled.
  if (ticked.empty()) {
    LocalizeBtn->setEnabled(false);
    return;
  }
  // A single ticked picture without a working file disables both buttons, since both work from the
  // files.
  bool allLocal = true;
  for (int i : ticked) allLocal = allLocal && !LocalFile(i).empty();
  InsertBtn->setEnabled(allLocal);
  LocalizeBtn->setEnabled(allLocal);
}

// Disabled items, whose files turned out to be no pictures, stay unticked.
void TImgDown::SelectAllClick() {
  for (int i = 0; i < ListBox1->count(); ++i)
    if (ListBox1->item(i)->flags() & Qt::ItemIsEnabled) ListBox1->item(i)->setCheckState(Qt::Checked);
  UpdateButtons();
}

// The item's text doubles as the registry name: InsertClick reads it back from the list when it
// gathers the files.
void TImgDown::AcceptNewName() {
  QListWidgetItem* item = ListBox1->currentItem();
  // The focus moving to the list leaves the name box again: that second call has nothing to do.
  if (!item || acceptingName_) return;
  acceptingName_ = true;
  if (item->text() != NewName->text()) item->setText(NewName->text());
  if (item->checkState() != Qt::Checked) item->setCheckState(Qt::Checked);
  ListBox1->setFocus();
  UpdateButtons();
  acceptingName_ = false;
}

// The answer goes through the name box, so it is accepted in the same way as a name typed there.
// Cancelling changes nothing.
void TImgDown::MIEditNameClick() {
  std::string name = NewName->text().toStdString();
  if (!InputText("Image registry name", "Picture name:", name)) return;
  NewName->setText(Q(name));
  AcceptNewName();
}

void TImgDown::InsertClick() {
  if (TickedItems().empty()) {
    if (ListBox1->currentRow() < 0) {
      ShowInformation("No image selected");
      return;
    }
    ListBox1->currentItem()->setCheckState(Qt::Checked);
  }
  std::vector<std::pair<std::string, std::string>> files;
  for (int i : TickedItems())
    if (const std::string file = LocalFile(i); !file.empty()) files.push_back({file, ListBox1->item(i)->text().toStdString()});
  // This hides the dialog, but exec returns only after the click handler has finished. The
  // insertion therefore still runs while the element is locked in place.
  accept();
  InsertImageFiles(window_, files);
}

// The two lists pair by index, and addresses must be in lower case because the script lowers the
// page's side before comparing. Every picture with a listed address is changed, not just the
// first. The script walks a copy made by Array.from, as removing pictures from the live collection
// during the walk would skip some. Both arrays are filled in by one arg call, which replaces in a
// single pass; chained calls could mistake a %20 inside an address for a placeholder.
bool TImgDown::ChangePageImages(const std::vector<std::string>& addresses, const std::vector<std::string>& newSources) {
  TWeb* web = Web();
  if (!web || !web->WaitForDocument()) return false;
  // Sources compared without their query and without case; an empty new source removes the picture.
  const QString script = QString(
                             "(function(a, s) { let n = 0; for (const i of Array.from(document.images)) {"
                             " const k = a.indexOf(i.src.split('?')[0].toLowerCase()); if (k < 0) continue;"
                             " if (s[k] === '') i.outerHTML = ''; else i.setAttribute('src', s[k]); ++n; }"
                             " return n; })(%1, %2)")
                             .arg(JsArray(addresses), JsArray(newSources));
  QVariant result;
  // The script returns how many pictures it changed, so a run that matched none counts as false.
  return web->Run(script, result) && result.toInt() > 0;
}

// Ends the sequence that the callers begin with state 0: the editors are saved before the
// component leaves that state, and the element is saved last.
void TImgDown::SavePage() {
  TComponentHost& host = window_.Components();
  host.SaveEditors();
  host.SetComponentState(compNo_, 2);
  window_.SaveElement();
}

void TImgDown::LocalizeClick() {
  if (!SameText(fs::path(htmlFile_).extension().string(), ".htm") &&
      !SameText(fs::path(htmlFile_).extension().string(), ".html")) {
    // A page kept as a text becomes an HTML file first, so that its pictures have a folder beside it.
    window_.Components().SetComponentState(compNo_, 0);
    if (TWeb* web = Web(); web && web->WaitForDocument()) web->MarkModified();
    SavePage();
    // Read again because saving may have given the component a different file; the check below
    // stops if it is still not HTML.
    htmlFile_ = window_.GetComponentFile(compNo_);
    const std::string ext = fs::path(htmlFile_).extension().string();
    if (!SameText(ext, ".htm") && !SameText(ext, ".html")) {
      ShowError("Cannot localize images: the page is not kept in an HTML file");
      return;
    }
  }
  const fs::path page(htmlFile_);
  // For a page named 12.htm the copies go into the folder 12_files beside it, and the page refers
  // to them as 12_files/name. The full path is for copying; the relative one lets the page and its
  // folder move together.
  const std::string folder = (page.parent_path() / (page.stem().string() + "_files")).string();
  const std::string prefix = page.stem().string() + "_files/";
  // Asks about a file in the folder's way and reports its own failure.
  if (!CreateDirectoryWithPrompts(folder, false, false)) return;
  std::vector<std::string> addresses, sources;
  for (int i : TickedItems()) {
    const std::string file = LocalFile(i);
    if (file.empty()) continue;
    const std::string name = LocalImageName(Addresses[std::size_t(i)], PictureKindOfFile(file));
    // A picture that has no file or cannot be copied is left out of both lists, so the page keeps
    // its old source for it.
    if (!CopyFileTo(file, (fs::path(folder) / name).string())) continue;
    addresses.push_back(LowerCaseAscii(Addresses[std::size_t(i)]));
    sources.push_back(prefix + name);
  }
  accept();
  if (addresses.empty()) return;
  TComponentHost& host = window_.Components();
  host.SetComponentState(compNo_, 0);
  // The page is marked, saved and reloaded only if at least one source was changed.
  if (ChangePageImages(addresses, sources)) {
    if (TWeb* web = Web()) web->MarkModified();
    SavePage();
    window_.ReloadElement();
  }
}

void TImgDown::DeleteImagesClick() {
  std::vector<std::string> addresses;
  for (int i : TickedItems()) addresses.push_back(LowerCaseAscii(Addresses[std::size_t(i)]));
  if (addresses.empty()) return;
  window_.Components().SetComponentState(compNo_, 0);
  // The second list holds one empty string for each address, which the script takes as removal.
  const bool removed = ChangePageImages(addresses, std::vector<std::string>(addresses.size()));
  if (TWeb* web = Web()) web->MarkModified();
  SavePage();
  if (!removed) return;
  // Working files are numbered by position, so they go before the list is read again. If the first
  // of three pictures was removed, the old second one is now row 0 and would otherwise pick up the
  // removed picture's file.
  if (!temp_.empty()) DeleteImageDownloads(temp_, element_);
  window_.ReloadElement();
  ListImages();
}

void InsertImageFiles(TElWind& window, const std::vector<std::pair<std::string, std::string>>& filesAndTitles) {
  if (filesAndTitles.empty()) return;
  TComponentHost& host = window.Components();
  // Checked before anything is changed, so a full element is left as it was.
  if (host.ComponentCount() >= kMaxComponents) {
    ShowError("Too many components");
    return;
  }
  try {
    window.Core().SetElementMode(emDisplay);
    // The element's template, if any, is imposed without questions.
    window.ImposeTemplate(false, false);
    TComponentData& data = host.ComponentData();
    bool hadImages = false;
    // Counted after the template is imposed, so the decision rests on the components the element
    // has by then.
    for (int n = 1; n <= host.ComponentCount(); ++n) hadImages = hadImages || host.GetType(n) == ctImage;
    int left = 0, top = 0, width = 0, height = 0;
    if (hadImages) {
      data.GetTypedComponentArea({ctImage}, left, top, width, height);
    } else {
      // The existing components are halved, saved and reloaded before the free half is measured.
      // On a canvas of 800 by 600 the pictures get left 410 and width 380, ending at 790, and top
      // 5 and height 585, ending at 590.
      data.DownScaleHalf();
      window.Core().SetModifyStatus(msTemplateLook);
      window.SaveElement();
      window.ReloadElement();
      left = host.CanvasWidth() / 2 + 10;
      top = 5;
      width = host.CanvasWidth() / 2 - 20;
      height = host.CanvasHeight() - 15;
    }
    std::uint16_t columns = 1, rows = 1;
    GridForCount(std::uint16_t(filesAndTitles.size()), columns, rows);
    int index = 0;
    for (const auto& [file, title] : filesAndTitles) {
      // Tested again for each file, as every import adds a component. Files beyond the limit are
      // left out, although the grid was sized for all of them.
      if (host.ComponentCount() >= kMaxComponents) break;
      int cellHeight = 0, cellWidth = 0, cellTop = 0, cellLeft = 0;
      // Cells are numbered from 1, hence the increment before the call.
      TileCellPosition(++index, columns, rows, cellHeight, cellWidth, cellTop, cellLeft, height, width, top, left);
      // The working copy is imported and deleted; the page's own picture was never touched.
      if (window.AddImageFromFile(file, title, cellLeft, cellTop, cellWidth, cellHeight) == 0) break;
    }
    window.SaveElement();
    window.ReloadElement();
    // The new pictures were placed over the area the old ones occupy. Tiling all image components
    // together separates them, and the component data is fetched anew because the element was just
    // reloaded.
    if (hadImages) {
      window.Core().SetElementMode(emDisplay);
      host.ComponentData().TileTypedComponents(ctImage, false);
      window.Core().SetModifyStatus(msTemplateLook);
      window.SaveElement();
      window.ReloadElement();
    }
  } catch (const std::exception& e) {
    // Nothing is rolled back here: pictures added before the failure are not removed.
    ShowErrorWithException("Error inserting images", &e);
  }
}

void DownloadImagesOfElement(TElWind& window) {
  if (CurrentAccessLevel() != alFullAccess) return;
  TComponentHost& host = window.Components();
  int n = host.CurrentComponent;
  // If the current component is not HTML, the first HTML one is taken and made current; an element
  // without any ends the command silently.
  if (host.GetType(n) != ctHTML) {
    n = 0;
    for (int i = 1; i <= host.ComponentCount() && n == 0; ++i)
      if (host.GetType(i) == ctHTML) n = i;
    if (n == 0) return;
    host.SetCurrentComponent(n);
  }
  // The window works on the element's download copies, which leaving the element deletes: the element
  // stays in place while it is open.
  const bool changed = window.Core().LockDeactivation(true);
  {
    TImgDown dialog(window, n, window.GetComponentFile(n));
    dialog.exec();
  }
  // The block above has already destroyed the dialog, so nothing of it still relies on the element
  // when the lock is released.
  window.Core().UnlockDeactivation(changed);
  window.SetDefaultFocus();
}

void CreatePageToolItems(TElWind& window, QMenu* componentMenu) {
  TElWind* w = &window;
  AddMenuItem(w, componentMenu, "MIOpenHyperlinks", QObject::tr("Open &hyperlinks..."),
              QObject::tr("Open the web links of the page in the browser"), [w] {
                TComponentHost& host = w->Components();
                // Zero tells the link list that the current component is not an HTML one.
                const int n = host.GetType(host.CurrentComponent) == ctHTML ? host.CurrentComponent : 0;
                ShowURLOpenList(host, n, w, [w] { w->ExecuteEscProcedure(); });
              });
  // Qt shows the text after the tab as a key hint without registering it. The real shortcut
  // belongs to the separate action below; setting it on both would make the key ambiguous.
  QAction* download = AddMenuItem(w, componentMenu, "MIDownloadImages", QObject::tr("Download &images...\tCtrl+F8"),
                                  QObject::tr("Download the pictures of the page, insert them or keep them with it"),
                                  [w] { DownloadImagesOfElement(*w); });
  // The key works whether or not the menu is open, and for whatever component the menu was last about; the
  // main window's item is this action too.
  auto* key = new QAction(w);
  key->setObjectName("InvDownloadImages");
  key->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F8));
  QObject::connect(key, &QAction::triggered, w, [w] { DownloadImagesOfElement(*w); });
  w->addAction(key);
  download->setShortcutVisibleInContextMenu(true);
}

// Finds the items by the names given when they were created and skips any that do not exist. The
// Ctrl+F8 action is not touched here, so DownloadImagesOfElement makes its own checks of access
// and component type.
void PreparePageToolItems(TElWind& window, bool html) {
  if (QAction* a = window.findChild<QAction*>("MIOpenHyperlinks")) a->setVisible(html);
  if (QAction* a = window.findChild<QAction*>("MIDownloadImages")) {
    a->setVisible(html);
    a->setEnabled(html && window.ElementNo() != 0 && CurrentAccessLevel() == alFullAccess);
  }
}
