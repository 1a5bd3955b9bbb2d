/*
 * Lets the user pick pages open in a connected browser and import them into the open collection as
 * elements. ShowWebImport builds the dialog and FormShow fills it; an import click then turns the
 * checked rows into indexes into IEs(), the shared list of collected pages, and hands them to
 * TWebImport. The import adds its elements through the installed IWebImportWindow, which works on
 * the element window. The settings file and browser back end are shared file-wide, and the back
 * end has to be uninstalled before it is destroyed. The menu commands, and the hooks that update
 * the windows after an import, are set up here too.
 */
#include "exchange/ui/web_import_dialog.h"
#include "exchange/ui/program_state.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "collection/database.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/child_creation.h"
#include "element_window/ui/el_wind.h"
#include "exchange/encyclopedia_cleanup.h"
#include "exchange/open_pages_devtools.h"
#include "collection/bulk_add.h"
#include "exchange/ui/html_export_dialog.h"
#include "exchange/web_import.h"
#include "foundation/queue.h"
#include "registries/registry.h"
#include "shell/status_bar.h"
#include "foundation/access_level.h"
#include "foundation/formats.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/progress_box.h"
#include "foundation/small_dialogs.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"
#include "foundation/ui/window_placement_ui.h"
#include "platform/ini.h"
#include "navigation/ui/contents_window.h"
#include "registries/references.h"
#include "shell/shell_commands.h"
#include "foundation/ui/ui_helpers.h"

std::function<void(std::int32_t)> AfterWebImport;
int OpenPagePollInterval = 500;
std::function<std::int32_t()> ShownElementForImport;

namespace {

constexpr const char* Defaults = "Defaults";
constexpr const char* ConnectionSection = "Web import";
// Not owned here. Null means no settings: the connection then reads as off and changes to it are
// not saved.
TIniFile* settingsFile = nullptr;
// Owned here, while the rest of the program reaches it as a plain pointer through OpenPages().
// Whoever resets it has to call SetOpenPages first, or that pointer would dangle.
std::unique_ptr<IOpenPages> backEnd;

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Falls back to a disabled connection on port 9222 when the file or an entry is missing. A stored
// port outside 1 to 65535, such as 70000, also becomes 9222, so the callers get a port that fits
// the spin box's range.
TBrowserConnection ReadConnection() {
  TBrowserConnection c;
  if (!settingsFile) return c;
  c.Enabled = settingsFile->ReadBool(ConnectionSection, "Browser connection", false);
  c.Port = settingsFile->ReadInteger(ConnectionSection, "Browser port", 9222);
  if (c.Port < 1 || c.Port > 65535) c.Port = 9222;
  return c;
}

// Null while no collection is open, so callers test the result before they read or write.
TIniFile* CollectionSettings() { return CollectionIsOpen() ? TheCollection().Settings.get() : nullptr; }

int ReadDefault(const char* key, int def) {
  TIniFile* ini = CollectionSettings();
  return ini ? ini->ReadInteger(Defaults, key, def) : def;
}

bool ParseNumber(const QString& text, double& value) {
  bool ok = false;
  value = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(value);
}

// Turns a missing window into an exception, so the import methods below can use the reference
// without a null test of their own.
TElWind& ElementWindow() {
  if (!ElWind) throw std::runtime_error("The element window is not open");
  return *ElWind;
}

// The import's pages and topics are added by the element window, which shows each one.
class TElWindWebImport : public IWebImportWindow {
 public:
  std::int32_t AddHTMLPage(const std::string& html, std::uint8_t placement, bool commitFlag,
                           std::uint8_t layout) override {
    return ElementWindow().AddHTMLPage(html, placement, commitFlag, layout);
  }
  std::int32_t AddHTMLTopic(const std::string& html, std::uint8_t type, std::uint8_t placement) override {
    TElWind& window = ElementWindow();
    // The new topic's number is learned by comparing the shown element before and after the call.
    // If the window still shows the same element, nothing was added and the result is 0.
    const std::int32_t before = window.ElementNo();
    window.AddHTMLTopic(html, type, placement);
    // The window shows the topic it added.
    return window.ElementNo() != before ? window.ElementNo() : 0;
  }
  std::string GetArticleText() override { return ElementWindow().GetArticleText(); }
  void WriteElement(std::int32_t element, const std::function<void()>& write) override {
    TElWind& window = ElementWindow();
    // The shown state is taken before the write, and only a shown element is deactivated first and
    // then invalidated and activated again, so that the window displays the new content. An
    // element that is not on show is just written.
    const bool shown = window.ElementNo() == element;
    if (shown) window.DeactivateElement();
    write();
    if (!shown) return;
    window.InvalidateComponents(true);
    window.ActivateElement(false);
  }
  void SetElementTitle(std::int32_t element, const std::string& title) override {
    TElWind& window = ElementWindow();
    // The shown element takes its title through the window, so that the caption follows.
    if (!window.OnSetElementTitle && window.ElementNo() == element)
      window.SetElementTitle(title);
    else
      SetChildTitle(window, element, title);
  }
  std::int32_t AddChild(TDatabase& db, std::int32_t category, std::int32_t parent) override {
    // With a contents window open, the child is added through it as a topic; otherwise the base
    // class adds it directly to the database.
    if (TContentsWindow* contents = ContentsWindow()) return contents->AddChild(category, parent, ElementType::Topic);
    return IWebImportWindow::AddChild(db, category, parent);
  }
};

}  // namespace

// The object is static because SetWebImportWindow is given its bare address, which has to stay
// valid after this function returns. Calling it again installs the same object.
void InstallWebImportWindow() {
  static TElWindWebImport window;
  SetWebImportWindow(&window);
}

void SetWebImportSettingsFile(TIniFile* ini) { settingsFile = ini; }

void ResetWebImportDialogState() {
  settingsFile = nullptr;
  // Uninstalls the back end only if it is the one owned here, so an interface that other code
  // installed stays in place. This comes before the reset, while the pointer is still valid.
  if (OpenPages() == backEnd.get()) SetOpenPages(nullptr);
  backEnd.reset();
}

// Rebuilds the back end from the stored settings, so a changed setting has to be written before
// the call. The old one is uninstalled before it is destroyed. True means the setting is on and a
// back end is installed, not that a browser has answered.
bool ConnectOpenPages() {
  const TBrowserConnection c = ReadConnection();
  SetOpenPages(nullptr);
  backEnd.reset();
  if (!c.Enabled) return false;
  backEnd = std::make_unique<TDevToolsOpenPages>(c.Port);
  SetOpenPages(backEnd.get());
  return true;
}

TURLsDlg::TURLsDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("URLsDlg");
  setWindowTitle("Web import");
  TakeMainWindowFont(this);
  Build();
}

// Creates the controls first and connects most of their signals at the end, so that filling in
// start values does not run the handlers. The stored port and check state, for instance, are set
// before ConnectionChanged is attached and are not written back.
void TURLsDlg::Build() {
  auto* top = new QVBoxLayout(this);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(new QLabel("Title:"));
  TitleEdit = new QLineEdit("Web import");
  TitleEdit->setObjectName("TitleEdit");
  titleRow->addWidget(TitleEdit);
  top->addLayout(titleRow);

  auto* middle = new QHBoxLayout;
  ListBox1 = new QListWidget;
  ListBox1->setObjectName("ListBox1");
  ListBox1->setMinimumWidth(380);
  middle->addWidget(ListBox1, 1);

  auto* side = new QVBoxLayout;
  // Builds a titled box of radio buttons whose ids are their positions in the list, counted from
  // 0. The rest of the dialog works with these ids. The first button starts checked, so checkedId
  // does not begin at -1.
  const auto group = [&](const char* name, const char* caption, const std::vector<const char*>& items,
                         QGroupBox*& box, QButtonGroup*& buttons) {
    box = new QGroupBox(caption);
    box->setObjectName(name);
    buttons = new QButtonGroup(box);
    auto* l = new QVBoxLayout(box);
    int i = 0;
    for (const char* item : items) {
      auto* r = new QRadioButton(item);
      buttons->addButton(r, i++);
      l->addWidget(r);
    }
    buttons->button(0)->setChecked(true);
  };
  // The order fixes the mode numbers 0 to 6: they are passed to the import, index the hints and
  // are saved as "URL List Selection". Moving a caption would change what a stored number selects.
  group("ImportMode", "Import as", {"&Links", "Link l&ist", "&Full pages", "Pages with &pictures",
                                    "Pictures &only", "Pictures on &one page", "Li&ve links"},
        ImportModeBox, ImportMode);
  // These ids are compared directly with a page record's Kind, where 0 lets every kind through.
  // ShowWebImport's filter argument uses the same numbers.
  group("Filter", "Pages", {"&All", "&Encyclopedia", "&Video"}, FilterBox, Filter);
  // Ids 1 (category) and 2 (child) have rules of their own: 1 skips the check on the number of
  // children, and 2 is not saved as a default location.
  group("Location", "New elements", {"&Node", "&Category", "C&hild"}, LocationBox, Location);
  group("Location1", "Pictures go to", {"&Displayed element", "New &child", "New element in &category"},
        Location1Box, Location1);
  // Shares its row with LocationBox; UpdateImportModeHint shows one of the two, depending on the
  // mode.
  Location1Box->hide();
  side->addWidget(ImportModeBox);
  auto* row = new QHBoxLayout;
  row->addWidget(FilterBox);
  row->addWidget(LocationBox);
  row->addWidget(Location1Box);
  side->addLayout(row);

  auto* limits = new QGridLayout;
  // Adds one labelled edit as a grid row. The label is handed back only where the caller needs it
  // later, to grey it together with its edit.
  const auto edit = [&](int r, const char* name, const char* label, const char* hint, QLabel** labelOut) {
    auto* l = new QLabel(label);
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setToolTip(hint);
    limits->addWidget(l, r, 0);
    limits->addWidget(e, r, 1);
    if (labelOut) *labelOut = l;
    return e;
  };
  MinPriorEdit = edit(0, "MinPriorEdit", "Min priority (%)", "Minimum priority of automatically imported articles (in %)",
                      nullptr);
  MaxPriorEdit = edit(1, "MaxPriorEdit", "Max priority (%)", "Maximum priority of automatically imported articles (in %)",
                      nullptr);
  MinSizeEdit = edit(2, "MinSizeEdit", "Min picture size", "Minimum size of pictures that are not to be ignored (in bytes)",
                     &MinSizeLabel);
  MaxPicsEdit = edit(3, "MaxPicsEdit", "Max pictures",
                     "Maximum number of pictures per web page that can be imported to a single element", &MaxPicsLabel);
  QLineEdit* edits[4] = {MinPriorEdit, MaxPriorEdit, MinSizeEdit, MaxPicsEdit};
  // textEdited fires when the user types but not on setText, so the flags mark just the limits
  // changed by hand. The values that FormShow fills in do not count.
  for (int i = 0; i < 4; ++i)
    connect(edits[i], &QLineEdit::textEdited, this, [this, i] { limitsEdited_[i] = true; });
  side->addLayout(limits);
  CloseBox = new QCheckBox("Close the imported pages in the browser");
  CloseBox->setObjectName("CloseBox");
  side->addWidget(CloseBox);

  auto* connection = new QHBoxLayout;
  ConnectBox = new QCheckBox("Read pages from the browser on port");
  ConnectBox->setObjectName("ConnectBox");
  ConnectBox->setToolTip(
      "Start a Chromium-family browser with --remote-debugging-port=<port> and a profile of its own "
      "(--user-data-dir=<a new folder>); only this computer (127.0.0.1) is contacted");
  PortEdit = new QSpinBox;
  PortEdit->setObjectName("PortEdit");
  PortEdit->setRange(1, 65535);
  // The controls start from the same validated settings that ConnectOpenPages uses, so they agree
  // with the back end it builds.
  const TBrowserConnection c = ReadConnection();
  ConnectBox->setChecked(c.Enabled);
  PortEdit->setValue(c.Port);
  connection->addWidget(ConnectBox);
  connection->addWidget(PortEdit);
  side->addLayout(connection);
  side->addStretch();
  middle->addLayout(side);
  top->addLayout(middle, 1);

  auto* buttons = new QHBoxLayout;
  const auto button = [&](const char* name, const char* caption, auto handler) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, handler);
    buttons->addWidget(b);
    return b;
  };
  SelectAll = button("SelectAll", "Select &all", [this] { SelectAllClick(); });
  SwapSelection = button("SwapSelection", "&Swap", [this] { SwapSelectionClick(); });
  SwapSelection->setToolTip("Reverse check in checkboxes on the article list");
  CloseSelected = button("CloseSelected", "Close s&elected", [this] { CloseSelectedClick(); });
  CloseAll = button("CloseAll", "Close a&ll", [this] { CloseAllClick(); });
  buttons->addStretch();
  ImportPages = button("ImportPages", "&Import", [this] { ImportPagesClick(); });
  ImportPages->setDefault(true);
  Cancel = button("Cancel", "Cancel", [this] { CancelClick(); });
  top->addLayout(buttons);

  // idClicked comes from a user's click and not from setChecked, so defaults selected by code do
  // not mark the settings as changed.
  connect(ImportMode, &QButtonGroup::idClicked, this, [this] {
    SettingsChanged = true;
    UpdateImportModeHint();
  });
  connect(Location, &QButtonGroup::idClicked, this, [this] { SettingsChanged = true; });
  connect(Location1, &QButtonGroup::idClicked, this, [this] { SettingsChanged = true; });
  connect(Filter, &QButtonGroup::idClicked, this, [this] { FilterClick(); });
  RefreshTimer = new QTimer(this);
  // Single shot: every start gives one reread, and starting it again while it runs begins the
  // second anew. Several closes in quick succession therefore end in one refresh.
  RefreshTimer->setSingleShot(true);
  RefreshTimer->setInterval(1000);
  connect(RefreshTimer, &QTimer::timeout, this, [this] { RefreshPageList(FilterIndex()); });
  // Copies each check into the page record, so that it survives a rebuild of the list, as when the
  // filter changes. The row's user data holds the record's index, and the range test covers rows
  // whose records are gone.
  connect(ListBox1, &QListWidget::itemChanged, this, [](QListWidgetItem* item) {
    const int i = item->data(Qt::UserRole).toInt();
    if (i >= 0 && i < int(IEs().size())) IEs()[std::size_t(i)].Selected = item->checkState() == Qt::Checked;
  });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
  ListBox1->installEventFilter(this);
  connect(ConnectBox, &QCheckBox::toggled, this, [this] { ConnectionChanged(); });
  // A new port matters at once only while the connection is on. With the box unticked it is not
  // written yet; ticking the box later saves both values.
  connect(PortEdit, &QSpinBox::editingFinished, this, [this] {
    if (ConnectBox->isChecked()) ConnectionChanged();
  });
  resize(860, 520);
}

bool TURLsDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListBox1 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
    return true;
  return QDialog::eventFilter(watched, event);
}

void TURLsDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  FollowActivationPlacement(this, event, "URL-List");
}

// Is -1 when no button is checked, unlike the two below, which turn that into 0. Code that indexes
// with the mode has to guard against it.
int TURLsDlg::Mode() const { return ImportMode->checkedId(); }
int TURLsDlg::FilterIndex() const { return std::max(0, Filter->checkedId()); }
int TURLsDlg::LocationIndex() const { return std::max(0, Location->checkedId()); }

// The order matters: ConnectOpenPages reads back the settings written here, and RefreshPageList
// asks the browser again only when IEs() is empty. Without the clear, the list would go on showing
// the old connection's pages.
void TURLsDlg::ConnectionChanged() {
  if (settingsFile) {
    settingsFile->WriteBool(ConnectionSection, "Browser connection", ConnectBox->isChecked());
    settingsFile->WriteInteger(ConnectionSection, "Browser port", PortEdit->value());
  }
  ConnectOpenPages();
  IEs().clear();
  RefreshPageList(FilterIndex());
}

// Expects the filter button to be set already, since the filter decides which defaults apply.
// SettingsChanged is cleared last, so that only what the user does from here on leads to the
// question about saving.
void TURLsDlg::FormShow() {
  try {
    ImportPages->setEnabled(CurrentAccessLevel() == alFullAccess);
    RefreshPageList(FilterIndex());
    // Encyclopedia and video pages start in the full-page mode; the unfiltered list uses the
    // collection's saved mode, clamped to the seven buttons. SetDefaultLocation applies the same
    // rule again below and falls back on the mode chosen here.
    if (FilterIndex() != 0)
      ImportMode->button(imPages)->setChecked(true);
    else
      ImportMode->button(std::clamp(ReadDefault("URL List Selection", 0), 0, 6))->setChecked(true);
    if (TIniFile* ini = CollectionSettings()) {
      // The current program-wide values serve as the defaults, so a missing entry leaves them as
      // they are. A priority text that does not parse does the same.
      URLMinPicSize = ini->ReadInteger(Defaults, "URL MinPicSize", URLMinPicSize);
      URLMaxPictures = ini->ReadInteger(Defaults, "URL MaxPictures", URLMaxPictures);
      double v = 0;
      if (ParseNumber(Q(ini->ReadString(Defaults, "URL MinPriority", "")), v)) URLMinPriority = v;
      if (ParseNumber(Q(ini->ReadString(Defaults, "URL MaxPriority", "")), v)) URLMaxPriority = v;
    }
    MinSizeEdit->setText(QString::number(URLMinPicSize));
    MaxPicsEdit->setText(QString::number(URLMaxPictures));
    MinPriorEdit->setText(Q(FormatFloat("0.####", URLMinPriority)));
    MaxPriorEdit->setText(Q(FormatFloat("0.####", URLMaxPriority)));
    TitleEdit->selectAll();
    SetDefaultLocation();
    UpdateImportModeHint();
    SettingsChanged = false;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying URL List", &e);
  }
}

std::string TURLsDlg::Caption() {
  const int rows = ListBox1->count();
  if (rows == 0) return "No browser documents found";
  if (rows == 1) return "One web article found";
  return std::to_string(rows) + " web articles available";
}

// Rebuilds the rows from IEs() and collects from the browser only when that is empty, so callers
// who want fresh pages clear it first. Changing the filter therefore costs no browser call and
// keeps the checks.
void TURLsDlg::RefreshPageList(int filter) {
  // Without the blocker, setCheckState below would fire itemChanged before the row has its index.
  // The missing user data reads as 0, so the row's check would land in the first page's record.
  const QSignalBlocker block(ListBox1);
  ListBox1->clear();
  if (IEs().empty()) {
    std::string error;
    if (!CollectIEWindows(&error)) {
      // Nothing open: the caption stays as it was; the list's hint says why when there is a reason.
      if (!OpenPages()) error = "No browser connected: tick \"Read pages from the browser on port\"";
      ListBox1->setToolTip(PlainToolTip(Q(error)));
      return;
    }
  }
  ListBox1->setToolTip({});
  for (std::size_t i = 0; i < IEs().size(); ++i) {
    const TIERecord& r = IEs()[i];
    if (filter != 0 && r.Kind != filter) continue;
    auto* item = new QListWidgetItem(Q(r.Caption), ListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(r.Selected ? Qt::Checked : Qt::Unchecked);
    // Row numbers and record numbers differ under a filter. With kinds 0, 2, 1, 2 and filter 2,
    // rows 0 and 1 stand for records 1 and 3.
    item->setData(Qt::UserRole, int(i));
  }
  setWindowTitle(Q(Caption()));
}

void TURLsDlg::FilterClick() {
  try {
    RefreshPageList(FilterIndex());
    SetDefaultLocation();
    UpdateImportModeHint();
  } catch (const std::exception&) {
    ShowError("Error changing filtering conditions");
  }
}

// Each filter has its own saved location, picked by the filter's number. Where nothing is saved,
// the current choice is passed as the default and so stays; saved numbers are clamped to the
// existing buttons.
void TURLsDlg::SetDefaultLocation() {
  try {
    const int filter = FilterIndex();
    static const char* const keys[3] = {"Web import location", "Wiki import location", "YouTube import location"};
    if (filter == 0)
      ImportMode->button(std::clamp(ReadDefault("URL List Selection", Mode()), 0, 6))->setChecked(true);
    else
      ImportMode->button(imPages)->setChecked(true);
    Location->button(std::clamp(ReadDefault(keys[std::clamp(filter, 0, 2)], LocationIndex()), 0, 2))->setChecked(true);
  } catch (const std::exception&) {
    ShowError("Cannot set default import location");
  }
}

void TURLsDlg::UpdateImportModeHint() {
  const int mode = std::max(0, Mode());
  // Putting pictures on one page has its own set of targets, so the two location boxes swap
  // places. Its target goes back to the displayed element each time this runs in that mode.
  const bool onePage = mode == imPicturesToOnePage;
  LocationBox->setVisible(!onePage);
  Location1Box->setVisible(onePage);
  if (onePage) Location1->button(0)->setChecked(true);
  const bool pictures = mode == imPagesWithPictures || mode == imPictures || onePage;
  // The two picture limits and their labels are usable only in the modes that import pictures.
  for (QWidget* w : {static_cast<QWidget*>(MinSizeEdit), static_cast<QWidget*>(MaxPicsEdit),
                     static_cast<QWidget*>(MinSizeLabel), static_cast<QWidget*>(MaxPicsLabel)})
    w->setEnabled(pictures);
  ImportModeBox->setToolTip(ImportModeHints[mode]);
}

// Takes over the edited limits, then asks whether to keep the settings. Yes saves them in the
// collection, No uses them without saving, and Cancel returns false, which stops the import with
// the dialog still open. An edited value that is invalid or out of range leaves the old limit
// standing.
bool TURLsDlg::ReadImportLimits() {
  double v = 0;
  // Without the edited flag, the text filled in by FormShow would parse as well, count as a change
  // and bring up the question at every import.
  if (limitsEdited_[0] && ParseNumber(MinPriorEdit->text(), v) && v >= 0 && v <= 100) URLMinPriority = v, SettingsChanged = true;
  if (limitsEdited_[1] && ParseNumber(MaxPriorEdit->text(), v) && v >= 0 && v <= 100) URLMaxPriority = v, SettingsChanged = true;
  // Beyond a 32-bit size no picture can be that large: such a minimum is refused like any invalid text.
  if (limitsEdited_[2] && ParseNumber(MinSizeEdit->text(), v) && v > 10 && v < 10000000000.0 && v <= 2147483647.0)
    URLMinPicSize = int(std::nearbyint(v)), SettingsChanged = true;
  // Capped at 100 pictures. The inner bound of 1e9 keeps the conversion to int in range: 1e12
  // first becomes 1e9 and then 100, and 250 becomes 100 directly.
  if (limitsEdited_[3] && ParseNumber(MaxPicsEdit->text(), v) && v > 0)
    URLMaxPictures = std::min(100, int(std::min(std::nearbyint(v), 1e9))), SettingsChanged = true;
  if (!SettingsChanged) return true;
  const int answer = AskYesNoCancelDefaultNo("Use new import settings in future imports?");
  if (answer == mrCancel) return false;
  TIniFile* ini = CollectionSettings();
  // Even after a Yes, nothing is written without an open collection and full access; the import
  // still goes ahead with the new values.
  if (answer == mrYes && ini && CurrentAccessLevel() == alFullAccess) {
    const int filter = FilterIndex();
    if (filter == 0) {
      ini->WriteInteger(Defaults, "URL List Selection", Mode());
      if (LocationIndex() != 2) ini->WriteInteger(Defaults, "Web import location", LocationIndex());
    } else if (LocationIndex() != 2) {
      ini->WriteInteger(Defaults, filter == 1 ? "Wiki import location" : "YouTube import location", LocationIndex());
    }
    ini->WriteInteger(Defaults, "URL MinPicSize", URLMinPicSize);
    ini->WriteInteger(Defaults, "URL MaxPictures", URLMaxPictures);
    ini->WriteString(Defaults, "URL MinPriority", FormatFloat("0.####", URLMinPriority));
    ini->WriteString(Defaults, "URL MaxPriority", FormatFloat("0.####", URLMaxPriority));
  }
  return true;
}

// Makes sure at least one row is checked, and sets count to match. With nothing checked it offers
// all pages, or also the highlighted one if there is one, and checks the rows the user agrees to.
// False means the import should not start, which includes the choice to select by hand.
bool TURLsDlg::ConfirmPageSelection(int& count) {
  count = 0;
  for (int i = 0; i < ListBox1->count(); ++i)
    if (ListBox1->item(i)->checkState() == Qt::Checked) ++count;
  if (count >= 1) return true;
  QListWidgetItem* focused = ListBox1->currentItem();
  if (!focused) {
    if (AskYesNoCancel("Do you want to import all documents?") != mrYes) return false;
    SelectAllClick();
    count = ListBox1->count();
    return true;
  }
  std::string row = S(focused->text());
  // The caption becomes part of an option's label, so it is shortened first and its ampersands are
  // made literal; otherwise an "&" could be taken for a shortcut mark.
  ShortenAnsiString(row, 60);
  std::string chosen;
  ChooseOption("Which documents do you want to import?", {"C", "A", "M", "Q"}, chosen,
               {"Currently highlighted document (" + LiteralAmpersands(row) + ")", "All documents", "I want to manually select documents",
                "Cancel"});
  if (chosen == "C") {
    // The check is what counts: ImportPagesClick gathers the checked rows afterwards, and the
    // change signal updates the page record.
    focused->setCheckState(Qt::Checked);
    count = 1;
    return true;
  }
  if (chosen == "A") {
    SelectAllClick();
    count = ListBox1->count();
    return true;
  }
  return false;
}

namespace {

// Holds the program's batch flags for as long as it lives. Only the outermost batch clears
// BatchOperationActive and writes the queue and registries; a nested one just restores BatchMode.
// The initialisers read both flags before the body sets them.
class TWebImportBatch {
 public:
  explicit TWebImportBatch(TDatabase& db) : db_(db), outer_(!BatchOperationActive), mode_(BatchMode) {
    BatchOperationActive = true;
    BatchMode = true;
  }
  ~TWebImportBatch() {
    BatchMode = mode_;
    if (!outer_) return;
    BatchOperationActive = false;
    // An exception leaving a destructor would end the program, so a failed save is reported here
    // instead.
    try {
      if (db_.PriorityQueue) db_.PriorityQueue->SaveNow();
      for (TRegistry* r : ImportedIntoRegistries(db_)) r->SaveAllSubsets();
    } catch (const std::exception& e) {
      ShowErrorWithException("Error writing the imported pages", &e);
    }
  }
  TWebImportBatch(const TWebImportBatch&) = delete;
  TWebImportBatch& operator=(const TWebImportBatch&) = delete;

 private:
  TDatabase& db_;
  bool outer_;
  // The pages it adds take no focus meanwhile, and the status bar keeps its hint line.
  bool mode_;
};

}  // namespace

// Runs the checks that can still call the import off, then gathers the rows and imports them
// behind a progress box. Before the dialog is hidden, each refusal returns with it still open, so
// the user can correct the choice.
void TURLsDlg::ImportPagesClick() {
  if (ListBox1->count() == 0 || !CollectionIsOpen()) return;
  if (!ReadImportLimits()) return;
  int count = 0;
  if (!ConfirmPageSelection(count)) return;
  // New elements in a category skip this test; for the other locations, the number of checked
  // pages is measured against the limit on children.
  if (LocationIndex() != 1 && ChildrenLimitExceeded(count)) return;
  std::vector<int> rows;
  // Collects indexes into IEs(), not row numbers, so the import finds the right records under a
  // filter as well.
  for (int i = 0; i < ListBox1->count(); ++i)
    if (ListBox1->item(i)->checkState() == Qt::Checked) rows.push_back(ListBox1->item(i)->data(Qt::UserRole).toInt());
  TWebImport import(TheCollection());
  import.ImportTitle = S(TitleEdit->text());
  import.CloseBrowsers = CloseBox->isChecked();
  import.DisplayedElement = ShownElementForImport ? ShownElementForImport() : 0;
  import.AppendHook = 1;
  const bool newElement = import.PrepareImportLocation(Mode(), LocationIndex(), std::max(0, Location1->checkedId()));
  hide();
  setEnabled(false);
  // Every call on the browser is bounded; the box lets the user give up a slow one.
  TProgressBox box;
  box.Start("Importing web pages", std::int64_t(rows.size()));
  // The callback refers to the local progress box, while the back end outlives this method. That
  // is why it is cleared again after the run, before the box goes away.
  if (IOpenPages* pages = OpenPages()) pages->Cancelled = [&box] { return box.Break(); };
  import.EscapePressed = [&box] { return box.Break(); };
  import.Status = [&box](const std::string& text) {
    if (!text.empty()) box.ShowMessage(text);
  };
  // The earlier value is kept and put back, so an import started within an unattended run leaves
  // that run unattended.
  const bool silent = UnattendedRun;
  UnattendedRun = true;
  {
    // A batch: element and registry operations skip their questions, and the priority queue and the
    // registries' name indexes follow at most once a second; its end writes what they held back.
    TWebImportBatch batch(TheCollection());
    import.Run(Mode(), rows, newElement);
  }
  UnattendedRun = silent;
  // A Yes to more children than the limit held for this import only.
  ChildrenLimitOverride = false;
  if (IOpenPages* pages = OpenPages()) pages->Cancelled = nullptr;
  box.Finish();
  Added = import.Added;
  // Passes the last element added, or 0 when the import added none.
  if (AfterWebImport) AfterWebImport(Added.empty() ? 0 : Added.back());
  accept();
}

void TURLsDlg::SelectAllClick() {
  // Each change fires itemChanged, which carries the check into the page's record; the signals are
  // therefore not blocked here.
  for (int i = 0; i < ListBox1->count(); ++i) ListBox1->item(i)->setCheckState(Qt::Checked);
}

void TURLsDlg::SwapSelectionClick() {
  for (int i = 0; i < ListBox1->count(); ++i) {
    QListWidgetItem* item = ListBox1->item(i);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
}

void TURLsDlg::ListBox1DblClick() {
  QListWidgetItem* item = ListBox1->currentItem();
  // Without a current row the index is -1, which the range test below rejects.
  const int i = item ? item->data(Qt::UserRole).toInt() : -1;
  std::string error;
  if (i >= 0 && i < int(IEs().size()) && OpenPages()) OpenPages()->ActivatePage(IEs()[std::size_t(i)].Page, error);
}

// Closes the checked pages, then drops the records and the rows together, because the rows hold
// indexes into the cleared list. The list stays empty until the timer reads the browser's pages
// again.
void TURLsDlg::CloseSelectedClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string error;
  for (int i = 0; i < ListBox1->count(); ++i)
    if (ListBox1->item(i)->checkState() == Qt::Checked && OpenPages())
      OpenPages()->ClosePage(IEs()[std::size_t(ListBox1->item(i)->data(Qt::UserRole).toInt())].Page, error);
  IEs().clear();
  // The rows named the pages just dropped; the list is read again once the browser has closed them.
  {
    const QSignalBlocker block(ListBox1);
    ListBox1->clear();
  }
  QApplication::restoreOverrideCursor();
  RefreshTimer->start();
}

// Goes by the rows listed, checked or not, so pages hidden by the filter stay open. The dialog
// then closes without importing.
void TURLsDlg::CloseAllClick() {
  std::string error;
  for (int i = 0; i < ListBox1->count(); ++i)
    if (OpenPages()) OpenPages()->ClosePage(IEs()[std::size_t(ListBox1->item(i)->data(Qt::UserRole).toInt())].Page, error);
  reject();
}

void TURLsDlg::CancelClick() {
  // A lone "-" does not parse as a number, so these texts could not be taken over as limits after
  // a cancel.
  for (QLineEdit* e : {MinPriorEdit, MaxPriorEdit, MinSizeEdit, MaxPicsEdit}) e->setText("-");
  reject();
}

void ShowWebImport(int filter, QWidget* parent) {
  if (!CollectionIsOpen()) {
    ShowInformation("No collection is open");
    return;
  }
  // An installed back end is kept. The result is ignored because the dialog opens without a
  // connection too, and the user can tick it on there.
  if (!OpenPages()) ConnectOpenPages();
  // Cleared so that FormShow collects the pages open now instead of showing an earlier list.
  IEs().clear();
  TURLsDlg dlg(parent);
  // The filter has to be set before FormShow, which reads it. A number outside 0 to 2 leaves "All"
  // checked.
  dlg.Filter->button(0)->setChecked(true);
  if (filter >= 0 && filter < 3) dlg.Filter->button(filter)->setChecked(true);
  dlg.FormShow();
  dlg.exec();
  IEs().clear();
  // Whichever way the window closed, the element window is the one the user works in next.
  if (ElWind) ElWind->ActivateWindow();
}

namespace {

// Opens the address in the connected browser (else the desktop's) and waits, in a progress box the user
// can cancel, until a page of the kind is open.
bool OpenAndWaitFor(const std::string& address, std::uint8_t kind, const std::string& text) {
  std::string error;
  // Without a connected browser, or when it refuses the address, the page goes to the desktop's
  // browser. Its pages cannot be watched from here, so the result is false at once, without
  // waiting.
  if (!OpenPages() || !OpenPages()->OpenAddress(address, error)) {
    OpenURL(address);
    return false;
  }
  TProgressBox box;
  box.Start(text, 0);
  // Until the page shows up or the user gives up.
  bool found = false;
  while (!found && !box.Break()) {
    // Collects again on every pass, since CountIEPages goes by the collected list. A page of the
    // kind that is open already ends the wait at the first look.
    CollectIEWindows();
    found = CountIEPages(kind) > 0;
    if (!found) {
      // The pause runs an event loop rather than sleeping, so the progress box keeps painting and
      // can take the user's cancel. With the default interval the browser is looked at about twice
      // a second.
      QEventLoop loop;
      QTimer::singleShot(OpenPagePollInterval, &loop, &QEventLoop::quit);
      loop.exec();
    }
  }
  box.Finish();
  return found;
}

}  // namespace

namespace {

// The text selected in the element window names what to look for; the window then shows the element.
std::string TitleFromSelection() {
  if (!ElWind) return {};
  std::string title = ElWind->Components().ReadSelection(false);
  // Trims spaces and line breaks at both ends. For " cat \r\n" the first kept position is 1 and
  // the last 3, so 3 - 1 + 1 = 3 characters remain. A selection of blanks alone gives an empty
  // title.
  const std::size_t first = title.find_first_not_of(" \r\n");
  if (first == std::string::npos) title.clear();
  else title = title.substr(first, title.find_last_not_of(" \r\n") - first + 1);
  ElWind->Core().SetElementMode(emDisplay);
  return title;
}

}  // namespace

// If an encyclopedia page is open already, the title is not needed and the import window opens
// straight away. Otherwise the selection or a typed title names the article, and the import window
// follows only once the page has turned up in the connected browser.
void OpenWikipediaArticle(QWidget* parent) {
  std::string title = TitleFromSelection();
  if (!OpenPages()) ConnectOpenPages();
  CollectIEWindows();
  if (CountIEPages(pkEncyclopedia) == 0) {
    if (title.empty() && (!MessageSink().InputQuery("Wikipedia article", "Title:", title) || title.empty())) return;
    std::string page = title;
    // The address uses underscores for spaces, so "Solar wind" becomes "Solar_wind" before the
    // encoding. The title itself keeps its spaces for the messages.
    ReplaceAll(page, " ", "_");
    const std::string address = std::string(EncyclopediaSite) + "/wiki/" + PercentEncode(page);
    if (!OpenAndWaitFor(address, pkEncyclopedia, "Opening Wikipedia article: \"" + title + "\"")) {
      std::string text = title;
      // Undoes underscores that came with the title, so that the search gets separate words.
      ReplaceAll(text, "_", " ");
      if (AskYesNoCancel("To import articles to Korvantis, open them in the browser connected for web import first\r\n"
                         "Article address: " + address + "\r\nDo you want to search with Google?\r\nText=" + text) ==
          mrYes)
        OpenURL("https://www.google.com/search?q=" + PercentEncode(text + " Wikipedia"));
      return;
    }
  }
  ShowWebImport(1, parent);
}

// Shows the import window if a video page is open; otherwise it opens a search and returns without
// waiting, because the user still has to pick a video from the results. Running the command again
// after that leads to the import.
void OpenYouTubeSearch(QWidget* parent) {
  std::string title = TitleFromSelection();
  if (!OpenPages()) ConnectOpenPages();
  CollectIEWindows();
  if (CountIEPages(pkVideo) > 0) {
    ShowWebImport(2, parent);
    return;
  }
  if (title.empty() && (!MessageSink().InputQuery("YouTube video", "Title:", title) || title.empty())) return;
  const std::string address = "https://www.youtube.com/results?search_query=" + PercentEncode(title);
  std::string error;
  if (!OpenPages() || !OpenPages()->OpenAddress(address, error)) OpenURL(address);
}

// The commands and hooks set here use the main window and mainIni, so mainIni has to stay valid
// until the main window is destroyed, when the handler below takes everything back.
void RegisterWebExchangeCommands(QMainWindow* main, TIniFile* mainIni) {
  SetWebImportSettingsFile(mainIni);
  InstallWebImportWindow();
  ShownElementForImport = [] { return ElWind ? ElWind->ElementNo() : 0; };
  // The new elements show in the contents tree, and the element window shows the last one, read again:
  // the import attached its reference after the window took it.
  AfterWebImport = [](std::int32_t last) {
    if (TContentsWindow* contents = ContentsWindow()) contents->ReloadTree();
    if (!ElWind) return;
    // Going to the element is enough when another one is on show. If the window shows the last one
    // already, or nothing was added, it is reloaded so that it displays the current content.
    if (last > 0 && ElWind->ElementNo() != last)
      ElWind->GoToElement(last);
    else
      ElWind->ReloadElement();
    ElWind->ExecuteEscProcedure();
  };
  RegisterShellCommand("ImportWebPages", [main] { ShowWebImport(0, main); });
  RegisterShellCommand("MIWikipedia", [main] { OpenWikipediaArticle(main); });
  RegisterShellCommand("MIYouTube", [main] { OpenYouTubeSearch(main); });
  RegisterShellCommand("MIHTMLExport", [] { ShowHTMLExport(1); });
  RegisterShellCommand("MIViewHTML", [] { ViewHTMLExport(); });
  // Passing nullptr takes back the commands, some of which hold the main window's pointer. The
  // back end is uninstalled before it is destroyed, and the settings pointer is dropped along with
  // the rest.
  QObject::connect(main, &QObject::destroyed, [] {
    for (const char* item : {"ImportWebPages", "MIWikipedia", "MIYouTube", "MIHTMLExport", "MIViewHTML"})
      RegisterShellCommand(item, nullptr);
    AfterWebImport = nullptr;
    ShownElementForImport = nullptr;
    SetOpenPages(nullptr);
    backEnd.reset();
    SetWebImportSettingsFile(nullptr);
  });
  // Items the menus do not have yet go into the File menu's import and export submenus.
  QMenuBar* bar = main->menuBar();
  // An action that already has this object name is left untouched, so no duplicates appear. If the
  // submenu does not exist, the item is skipped.
  const auto ensure = [bar](const char* menuName, const char* caption, const char* item, const QKeySequence& key) {
    if (bar->findChild<QAction*>(item)) return;
    QMenu* menu = bar->findChild<QMenu*>(menuName);
    if (!menu) return;
    QAction* action = menu->addAction(caption);
    action->setObjectName(item);
    action->setShortcut(key);
    // The action runs its command by name, so what happens depends on what is registered when it
    // is triggered. The name is copied into the lambda, which outlives this call.
    QObject::connect(action, &QAction::triggered, action, [name = std::string(item)] { RunShellCommand(name); });
  };
  ensure("MIImport", "&Web pages...", "ImportWebPages", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
  ensure("MIImport", "W&ikipedia article...", "MIWikipedia", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
  ensure("MIImport", "&YouTube video...", "MIYouTube", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Y));
  ensure("MIExport", "&HTML pages...", "MIHTMLExport", QKeySequence());
  ensure("MIExport", "&View HTML pages", "MIViewHTML", QKeySequence());
}
