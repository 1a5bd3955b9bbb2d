// The registry window: setup, placement, the paged member list, keys, status line, activation,
// closing and the chooser.
#include "registries/ui/registry_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <filesystem>

#include "collection/settings.h"
#include "components/component_records.h"
#include "foundation/formats.h"
#include "foundation/text_helpers.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "foundation/ui/ui_helpers.h"
#include "platform/media_device.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/registry.h"
#include "registries/registry_window.h"
#include "element_window/ui/web_control.h"
#include "registries/ui/category_editor.h"

std::array<QPointer<TRegistryForm>, 19> RegistryForms;
std::uint32_t OpenRegistryKinds = 0;
TRegistryForm* ActiveRegistryForm = nullptr;
TRegistryForm* SearchRegistryForm = nullptr;
std::uint8_t RegistryCascadeCount = 0;
std::int32_t RegistryLayoutX = 0, RegistryLayoutY = 0;
bool TRegistryForm::UseWebPane = true;
QWidget* RegistryWindowOwner = nullptr;

TRegistryFormLinks& RegistryFormLinks() {
  static TRegistryFormLinks links;
  return links;
}

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The name box is filled by the window itself without locating the list again.
struct TNameBoxFill {
  explicit TNameBoxFill(QComboBox* box) : box_(box), blocked_(box->blockSignals(true)) {}
  ~TNameBoxFill() { box_->blockSignals(blocked_); }
  QComboBox* box_;
  bool blocked_;
};
}  // namespace

bool OpenRegistryWindow(int kind, int subset, QWidget* owner) {
  if (kind < 1 || kind > 18) return false;
  if (RegistryKindOpen(kind) && RegistryForms[std::size_t(kind)]) {
    TRegistryForm* form = RegistryForms[std::size_t(kind)];
    form->BringToTop();
    form->SetSubset(subset);
    return true;
  }
  if (!RegistryCollection().RegistryOfKind(kind)) {
    ShowError("No " + RegistryKindName(std::uint8_t(kind)) + " registry in this collection");
    return false;
  }
  OpenRegistryKinds |= 1u << kind;
  auto* form = new TRegistryForm(owner ? owner : RegistryWindowOwner);
  RegistryForms[std::size_t(kind)] = form;
  form->SetupForKind(std::uint8_t(kind), subset);
  form->show();
  form->ComputeRows();
  return true;
}

TRegistryForm* RegistryWindow(int kind) {
  if (!RegistryKindOpen(kind)) return nullptr;
  return RegistryForms[std::size_t(kind)];
}

void CloseRegistryWindows() {
  try {
    for (int k = 1; k <= 18; ++k)
      if (TRegistryForm* form = RegistryWindow(k)) form->close();
    ActiveRegistryForm = nullptr;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error closing registry windows", &e);
  }
}

void ReloadRegistryWindows() {
  for (int k = 1; k <= 18; ++k)
    if (TRegistryForm* form = RegistryWindow(k)) form->ReloadList({});
}

TRegistryForm::TRegistryForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  BuildControls();
  BuildMenu();
}

TRegistryForm::~TRegistryForm() {
  if (!closing_) FormClose();
  if (ActiveRegistryForm == this) ActiveRegistryForm = nullptr;
  if (SearchRegistryForm == this) SearchRegistryForm = nullptr;
}

QAction* TRegistryForm::MenuItem(const char* name) const {
  return PopupMenu1 ? PopupMenu1->findChild<QAction*>(name) : nullptr;
}

void TRegistryForm::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  SpeedBar = new QToolBar(this);
  SpeedBar->setObjectName("SpeedBar");
  SpeedBar->setIconSize(QSize(16, 16));
  const auto button = [this](const char* name, const char* text, const char* hint) {
    auto* b = new QToolButton(SpeedBar);
    b->setObjectName(name);
    b->setText(tr(text));
    b->setToolTip(tr(hint));
    b->setAutoRaise(true);
    SpeedBar->addWidget(b);
    return b;
  };
  PopUpButton = button("PopUpButton", "Menu", "Registry menu");
  ListButton = button("ListButton", "List", "List all elements using the current member");
  GoToButton = button("GoToButton", "Go", "Go to the the selected element (or the first element on the list)");
  ViewButton = button("ViewButton", "View", "View the selected element in the element window");
  FindButton = button("FindButton", "Find", "Find registry members containing a given substring");
  ReplaceButton = button("ReplaceButton", "Replace", "Find text and replace it with another");
  SuperSet = button("SuperSet", "<", "Open the superset of the current registry subset");
  SubSet = button("SubSet", ">", "Move to the next registry subset in the subset hierarchy");
  SpeedButton1 = button("SpeedButton1", "Checked", "Display selected registry members in a separate subset");
  RandomButton = button("RandomButton", "Random", "Choose a new randomly selected item ");
  FontButton = button("FontButton", "Font", "Change the font of the font member");
  PathButton = button("PathButton", "Path", "Path to member object file(s)");
  TranscrButton = button("TranscrButton", "IPA", "Insert a phonetic character");
  SwitchRegistry = button("SwitchRegistry", "Switch", "Switch to the paired registry");
  BrowseBtn = button("BrowseBtn", "Browse all",
                     "Open a browser with all elements using any of the members of the entire registry");
  Import = button("Import", "Import", "Import files to registry (e.g. bitmaps, AVI files, etc.)");
  ModeButton = button("ModeButton", "Stretch", "Stretch or unstretch the image");
  ModeButton->setCheckable(true);
  ExportButton = button("ExportButton", "Export", "Export the file associated with the selected member");
  outer->addWidget(SpeedBar);

  ComboPanel = new QWidget(this);
  ComboPanel->setObjectName("ComboPanel");
  auto* comboLayout = new QHBoxLayout(ComboPanel);
  comboLayout->setContentsMargins(2, 2, 2, 2);
  ComboBox1 = new QComboBox(ComboPanel);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setCompleter(nullptr);
  ComboBox1->setMaxVisibleItems(21);
  comboLayout->addWidget(ComboBox1);
  outer->addWidget(ComboPanel);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName("Splitter1");
  MemberPanel = new QWidget(Splitter1);
  MemberPanel->setObjectName("MemberPanel");
  auto* memberLayout = new QHBoxLayout(MemberPanel);
  memberLayout->setContentsMargins(0, 0, 0, 0);
  memberLayout->setSpacing(0);
  MemberListBox = new QListWidget(MemberPanel);
  MemberListBox->setObjectName("MemberListBox");
  MemberListBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MemberListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MemberListBox->setUniformItemSizes(true);
  MemberListBox->setMouseTracking(true);
  ScrollBar1 = new QScrollBar(Qt::Vertical, MemberPanel);
  ScrollBar1->setObjectName("ScrollBar1");
  memberLayout->addWidget(MemberListBox, 1);
  memberLayout->addWidget(ScrollBar1);
  RightPanel = new QWidget(Splitter1);
  RightPanel->setObjectName("RightPanel");
  auto* rightLayout = new QVBoxLayout(RightPanel);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  Splitter2 = new QSplitter(Qt::Vertical, RightPanel);
  Splitter2->setObjectName("Splitter2");
  PanePanel = new QWidget(Splitter2);
  PanePanel->setObjectName("PanePanel");
  auto* paneLayout = new QVBoxLayout(PanePanel);
  paneLayout->setContentsMargins(0, 0, 0, 0);
  ElementListBox = new QListWidget(Splitter2);
  ElementListBox->setObjectName("ElementListBox");
  Splitter2->setStretchFactor(0, 1);
  rightLayout->addWidget(Splitter2);
  Splitter1->setStretchFactor(1, 1);
  outer->addWidget(Splitter1, 1);

  PathPanel = new QWidget(this);
  PathPanel->setObjectName("PathPanel");
  auto* pathLayout = new QHBoxLayout(PathPanel);
  pathLayout->setContentsMargins(4, 1, 4, 1);
  const auto label = [this, pathLayout](const char* name, int width) {
    auto* l = new QLabel(PathPanel);
    l->setObjectName(name);
    if (width > 0) l->setFixedWidth(width);
    l->setFrameShape(QFrame::StyledPanel);
    pathLayout->addWidget(l, width > 0 ? 0 : 1);
    return l;
  };
  IndexLabel = label("IndexLabel", 70);
  UserLabel = label("UserLabel", 70);
  PositLabel = label("PositLabel", 80);
  SlotLabel = label("SlotLabel", 80);
  PathLabel = label("PathLabel", 0);
  PathLabel->setAutoFillBackground(true);
  outer->addWidget(PathPanel);

  ButtonPanel = new QWidget(this);
  ButtonPanel->setObjectName("ButtonPanel");
  auto* buttons = new QHBoxLayout(ButtonPanel);
  buttons->setContentsMargins(4, 2, 4, 2);
  const auto push = [this, buttons](const char* name, const char* text) {
    auto* b = new QPushButton(tr(text), ButtonPanel);
    b->setObjectName(name);
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  List = push("List", "&List");
  Go = push("Go", "&Go");
  Browse = push("Browse", "&Browse");
  Accept = push("Accept", "Acc&ept");
  Add = push("Add", "&Add");
  Rename = push("Rename", "&Rename");
  Insert = push("Insert", "&Insert");
  buttons->addStretch(1);
  List->setDefault(true);
  outer->addWidget(ButtonPanel);

  connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int value) {
    if (!InLayout) ShowPage(value * ScrollScale, CurrentIndex, true);
  });
  connect(ComboBox1, &QComboBox::editTextChanged, this, [this](const QString& text) {
    LocateByName(text.toStdString());
  });
  connect(MemberListBox, &QListWidget::itemClicked, this, [this](QListWidgetItem*) {
    ShowMember(GetCurrentIndex(), true, true, true);
  });
  connect(MemberListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    ToggleCheck(MemberListBox->row(item), item->checkState() == Qt::Checked);
  });
  connect(MemberListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
    if (Accept->isEnabled())
      AcceptClick();
    else if (Kind == rkLexicon)
      BrowseCurrentMember();
    else
      ListClick();
  });
  connect(MemberListBox, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) {
    if (MemberListBox->toolTip() != item->text()) MemberListBox->setToolTip(item->text());
  });
  connect(ElementListBox, &QListWidget::itemDoubleClicked, this, [this] { ElementListBoxDblClick(); });
  connect(List, &QPushButton::clicked, this, [this] { ListClick(); });
  connect(ListButton, &QToolButton::clicked, this, [this] { ListClick(); });
  connect(Go, &QPushButton::clicked, this, [this] { ElementListBoxDblClick(); });
  connect(GoToButton, &QToolButton::clicked, this, [this] { ElementListBoxDblClick(); });
  connect(ViewButton, &QToolButton::clicked, this, [this] { ViewButtonClick(); });
  connect(Browse, &QPushButton::clicked, this, [this] { MIBrowseCurrentClick(); });
  connect(BrowseBtn, &QToolButton::clicked, this, [this] { BrowseUsersOfSubset(); });
  connect(Accept, &QPushButton::clicked, this, [this] { AcceptClick(); });
  connect(Add, &QPushButton::clicked, this, [this] { AddClick(); });
  connect(Rename, &QPushButton::clicked, this, [this] { RenameClick(); });
  connect(Insert, &QPushButton::clicked, this, [this] { InsertClick(); });
  connect(FindButton, &QToolButton::clicked, this, [this] { MIFindAllClick(); });
  connect(ReplaceButton, &QToolButton::clicked, this, [this] { MIReplaceClick(); });
  connect(SuperSet, &QToolButton::clicked, this, [this] { SuperSetClick(); });
  connect(SubSet, &QToolButton::clicked, this, [this] { SubSetClick(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { MISelectedSubsetClick(); });
  connect(RandomButton, &QToolButton::clicked, this, [this] { RandomButtonClick(); });
  connect(FontButton, &QToolButton::clicked, this, [this] { FontButtonClick(); });
  connect(PathButton, &QToolButton::clicked, this, [this] { PathButtonClick(); });
  connect(SwitchRegistry, &QToolButton::clicked, this, [this] { SwitchRegistryClick(); });
  connect(Import, &QToolButton::clicked, this, [this] { MIImportFileClick(); });
  connect(ModeButton, &QToolButton::clicked, this, [this] { ModeButtonClick(); });
  connect(ExportButton, &QToolButton::clicked, this, [this] { ExportButtonClick(); });
  connect(PopUpButton, &QToolButton::clicked, this, [this] {
    if (CurrentAccessLevel() == alFullAccess) PopupMenu1->popup(PopUpButton->mapToGlobal(QPoint(0, PopUpButton->height())));
  });
  MemberListBox->installEventFilter(this);
  MemberListBox->viewport()->installEventFilter(this);
  ComboBox1->installEventFilter(this);
  ElementListBox->installEventFilter(this);
  MemberListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(MemberListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The registry menu changes members: it opens only with full access.
    if (CurrentAccessLevel() == alFullAccess) PopupMenu1->popup(MemberListBox->mapToGlobal(at));
  });
}

void TRegistryForm::BuildMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  const auto item = [this](QMenu* menu, const char* name, const char* text, const char* hint, QKeySequence key,
                           std::function<void()> run) {
    QAction* a = menu->addAction(tr(text));
    a->setObjectName(name);
    a->setStatusTip(tr(hint));
    a->setToolTip(tr(hint));
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WindowShortcut);
      addAction(a);
    }
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return a;
  };
  const auto sub = [this](const char* name, const char* text, const char* hint) {
    QMenu* m = PopupMenu1->addMenu(tr(text));
    m->setObjectName(name);
    m->menuAction()->setObjectName(QString(name) + "Item");
    m->setToolTip(tr(hint));
    return m;
  };
  QMenu* view = sub("MIViewMenu", "&View", "Options for viewing elements and lists of elements ");
  item(view, "MIListUsers", "&List users", "List all elements using the current member", {}, [this] { ListClick(); });
  item(view, "MIView", "&View", "View the selected element in the element window", {}, [this] { ViewButtonClick(); });
  item(view, "MIGoTo", "&Go to", "Go to the the selected element (or the first element on the list)", {},
       [this] { ElementListBoxDblClick(); });
  item(view, "MIBrowseCurrent", "&Browse", "Open a browser with all elements using the highlighted member of the registry",
       QKeySequence(Qt::CTRL | Qt::Key_B), [this] { MIBrowseCurrentClick(); });
  item(view, "MIBrowseSelected", "Browse &selected",
       "Open a browser with all elements using any of the selected members of the registry",
       QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_B), [this] { MIBrowseSelectedClick(); });
  item(view, "MIBrowseAll", "Browse &all", "Open a browser with all elements using any of the members of the entire registry",
       {}, [this] { BrowseUsersOfSubset(); });
  item(view, "MIRandomPick", "&Random member", "Choose a new randomly selected item ", QKeySequence(Qt::Key_F11),
       [this] { RandomButtonClick(); });
  item(view, "MISelectPosition", "Member by &position...", "Select a registry member by physical position in the registry",
       QKeySequence(Qt::CTRL | Qt::Key_G), [this] { MISelectPositionClick(); });
  item(view, "Path1", "P&ath", "Path to member object file(s)", {}, [this] { PathButtonClick(); });
  item(view, "MIPlay", "Pla&y", "Play the player", QKeySequence(Qt::CTRL | Qt::Key_F10), [this] { MIPlayClick(); });
  item(view, "MIClear", "&Clear", "Clear the combo box or exit if cleared", QKeySequence(Qt::Key_Escape),
       [this] { ClearClick(); });

  QMenu* edit = sub("MIEditMenu", "&Edit", "");
  item(edit, "MIEditText", "Edit &text", "Edit the name of the registry member", QKeySequence(Qt::CTRL | Qt::Key_E), [this] {
    if (HTMLView) HTMLView->setFocus();
    if (TextEdit) TextEdit->setFocus();
  });
  item(edit, "MIEditTranslation", "Edit t&ranslation", "Edit the translation field (if translation registry exists)",
       QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
         if (TranslationMemo) TranslationMemo->setFocus();
       });
  item(edit, "MICopyPath", "&Copy path", "Copy the path to the registry member object file to the clipboard", {},
       [this] { MICopyPathClick(); });
  item(edit, "MIOverwrite", "&Overwrite file...", "Overwrite the current object file with another file", {},
       [this] { MIOverwriteClick(); });
  item(edit, "MIUTF8codes", "&UTF-8 codes", "Display UTF-8 codes of the registry member name", {},
       [this] { MIUTF8codesClick(); });
  item(edit, "MIRename", "&Rename", "Rename the currently selected member", QKeySequence(Qt::ALT | Qt::Key_R),
       [this] { RenameClick(); });
  item(edit, "MIDeleteMember", "&Delete", "Delete the current member", {}, [this] { DeleteClick(); });
  item(edit, "MIAdd", "&Add", "Add a new member", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { AddClick(); });

  QMenu* search = sub("MISearch", "&Search", "Options for search registry for substrings (and replacing strings)");
  item(search, "MIFindAll", "Find &all...", "Find registry members containing a given substring",
       QKeySequence(Qt::CTRL | Qt::Key_S), [this] { MIFindAllClick(); });
  item(search, "MIFindFirst", "&Find...", "Find the first substring occurrence after the currently selected registry member",
       QKeySequence(Qt::CTRL | Qt::Key_F), [this] { MIFindFirstClick(); });
  item(search, "MIFindNext", "Find &next", "Repeat last search", QKeySequence(Qt::Key_F3), [this] { MIFindNextClick(); });
  item(search, "MIReplace", "&Replace...", "Find text and replace it with another", QKeySequence(Qt::CTRL | Qt::Key_R),
       [this] { MIReplaceClick(); });
  SetMenuItemAvailable(item(search, "MIApplyFilter", "Apply &filter...",
                            "Replace texts in the registry by using a filter file (FLT)", {}, [] {}),
                       false);

  QMenu* selection = sub("Selection1", "Se&lection", "Set selection by checking or unchecking member boxes");
  item(selection, "MISelectAllMembers", "Check &all", "Check all members as selected", {}, [this] { SetAllMarks(true); });
  item(selection, "MIUnslectAll", "&Uncheck all", "Uncheck all members as unselected", {}, [this] { SetAllMarks(false); });

  QMenu* subset = sub("Subset1", "Su&bset", "Registry subsets");
  item(subset, "MIPreviousSubset", "&Superset", "Open the superset of the current registry subset",
       QKeySequence(Qt::ALT | Qt::Key_Left), [this] { SuperSetClick(); });
  item(subset, "MINextSubset", "&Next subset", "Move to the next registry subset in the subset hierarchy",
       QKeySequence(Qt::ALT | Qt::Key_Right), [this] { SubSetClick(); });
  item(subset, "MIDeleteSubset", "&Delete subset", "Delete the currently selected registry subset", {},
       [this] { MIDeleteSubsetClick(); });
  subset->addSeparator();
  item(subset, "MISelectedSubset", "C&hecked members", "Display selected registry members in a separate subset",
       QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Return), [this] { MISelectedSubsetClick(); });
  item(subset, "MIMatchToSubset", "&Used by element subset...", "Find registry members whose users belong to an element subset",
       {}, [this] { MIMatchToSubsetClick(); });
  struct FormatItem {
    const char* name;
    const char* text;
    const char* hint;
    std::uint8_t kind, format;
  };
  static const FormatItem formats[] = {
      {"MISelectTXT", "Plain &texts", "Select subset of texts in plain text format", 1, 0},
      {"MISelectUTF8", "UTF-&8 texts", "Select subset of texts in UTF8 format", 1, 3},
      {"MISelectRTF", "&RTF texts", "Select subset of texts in RTF format", 1, 1},
      {"MISelectHTML", "&HTML texts", "Select subset of texts in HTML format", 1, 2},
      {"MISelectBMP", "&BMP images", "Select subset of images in BMP format", 4, 0},
      {"MISelectJPG", "&JPEG images", "Select subset of images in JPEG format", 4, 2},
      {"MISelectGIF", "&GIF images", "Select subset of images in GIF format", 4, 1},
      {"PNG1", "&PNG images", "Select subset of images in PNG format", 4, 5},
  };
  for (const FormatItem& f : formats)
    item(subset, f.name, f.text, f.hint, {}, [this, k = f.kind, fmt = f.format] { SelectFormat(k, fmt); });
  item(subset, "MISelectBySizeRange", "Si&ze range...", "Select elements in a range of sizes", {},
       [this] { MISelectBySizeRangeClick(); });
  item(subset, "MISelectUntranslated", "U&ntranslated texts", "Select all text entries that have not been translated", {},
       [this] { MISelectUntranslatedClick(); });

  QMenu* tools = sub("MITools", "&Tools", "Advanced registry tools");
  item(tools, "MISort", "Sort by &use", "Sort registry for member use frequency (most often used members first)", {},
       [this] { SortRegistry(stUseFrequency); });
  item(tools, "MISortPriority", "Sort by &priority",
       "Sort registry for member priority (members with highest ordinal average first)", {},
       [this] { SortRegistry(stPriority); });
  item(tools, "MISortSize", "Sort by &size", "Sort the registry for the size of files", {},
       [this] { SortRegistry(stFileSize); });
  tools->addSeparator();
  item(tools, "MIImportFile", "&Import files...", "Import files to registry (e.g. bitmaps, AVI files, etc.)", {},
       [this] { MIImportFileClick(); });
  // The import of exported texts comes with the text import; until then the item is disabled.
  SetMenuItemAvailable(item(tools, "MIImportText", "Import te&xt...",
                            "Imports a previously exported text file (e.g. after spellchecking)", {},
                            [this] { MIImportTextClick(); }),
                       false);
  item(tools, "MIExportFile", "&Export file...", "Export the file associated with the selected member", {},
       [this] { ExportButtonClick(); });
  item(tools, "MIExportText", "Export &texts...", "Export registry members into a text file ", {},
       [this] { MIExportTextClick(); });
  item(tools, "MIInternalize", "Internali&ze files", "Integrate external files and secondary-storage files into the filespace",
       {}, [this] { MIInternalizeClick(); });
  item(tools, "MIRecover", "&Checkup", "Reindex registry or recover linked registries (e.g. transcription registry)", {},
       [this] { MIRecoverClick(); });
  item(tools, "MIDeleteUnused", "Delete &unused", "Delete registry members that are not registered in use", {},
       [this] { MIDeleteUnusedClick(); });
  item(tools, "MIComputeSize", "Si&ze statistics", "Compute the size of texts, files, linked files, HTML objects, etc.", {},
       [this] { MIComputeSizeClick(); });
  item(tools, "MIAddPredefined", "Add &predefined templates", "Add the set of predefined templates to the template registry",
       {}, [this] { MIAddPredefinedClick(); });
  item(tools, "MIGenerateCollection", "&Generate elements", "Insert all registry members into newly created elements", {},
       [this] { MIGenerateCollectionClick(); });
  QAction* all = item(tools, "MIDeleteAllMembers", "Delete all members", "Delete all members from the registry", {},
                      [this] { MIDeleteAllMembersClick(); });
  all->setVisible(false);
  all->setEnabled(false);
  PopupMenu1->addSeparator();
  item(PopupMenu1, "MIClose", "Cl&ose", "Close the window", QKeySequence(Qt::CTRL | Qt::Key_F4), [this] { close(); });
  // Alt+F10 opens the registry menu (full access only, like the right click).
  item(PopupMenu1, "InvPopup1", "Menu", "", QKeySequence(Qt::ALT | Qt::Key_F10), [this] {
    if (CurrentAccessLevel() == alFullAccess) PopupMenu1->popup(PopUpButton->mapToGlobal(QPoint(0, PopUpButton->height())));
  })->setVisible(false);
  item(PopupMenu1, "InvBrowse1", "Browse", "", QKeySequence(Qt::ALT | Qt::Key_B), [this] { MIBrowseCurrentClick(); })
      ->setVisible(false);
  item(PopupMenu1, "InvAdd1", "Add", "", QKeySequence(Qt::ALT | Qt::Key_A), [this] { AddClick(); })->setVisible(false);
  item(PopupMenu1, "MIDeleteKey", "Delete", "", QKeySequence(Qt::Key_Delete), [this] { DeleteClick(); })
      ->setVisible(false);
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
    const bool words = Kind == rkLexicon || Kind == rkFirstTwin || Kind == rkSecondTwin;
    MenuItem("MIBrowseSelected")->setEnabled(!words && RegistryFormLinks().BrowseSubsetFile != nullptr);
    MenuItem("MIBrowseAll")->setEnabled(!words && RegistryFormLinks().BrowseSubsetFile != nullptr);
    MenuItem("MIBrowseCurrent")->setEnabled(RegistryFormLinks().BrowseSubsetFile != nullptr || Kind == rkLexicon);
    const bool generate = (Kind == rkText || (Kind >= rkImage && Kind <= rkVideo) || Kind == rkOLE) &&
                          RegistryFormLinks().AskHowToAddData != nullptr;
    MenuItem("MIGenerateCollection")->setEnabled(generate);
    MenuItem("MIEditText")->setEnabled(TextEdit || HTMLView);
    MenuItem("MIEditTranslation")->setEnabled(TranslationMemo != nullptr);
    MenuItem("MICopyPath")->setEnabled(CurrentPosition() > 0);
    MenuItem("MIOverwrite")->setEnabled(Kind == rkText || (Kind >= rkImage && Kind <= rkBinary) || Kind == rkOLE);
  });
}

// ---------------------------------------------------------------------------------------------
// setup

void TRegistryForm::SetupForKind(std::uint8_t kind, int subset) {
  Kind = kind;
  PreviousForm = QApplication::activeWindow();
  const bool objects = (kind >= rkImage && kind <= rkScript) || kind == rkBinary;
  for (QWidget* w : std::initializer_list<QWidget*>{PathButton}) w->setEnabled(objects);
  MenuItem("MIInternalize")->setEnabled(objects);
  MenuItem("MISortPriority")->setEnabled(objects);
  Registry = RegistryCollection().RegistryOfKind(kind);
  CreatePanes();
  Accept->setEnabled(LinkStatus == lsActive);
  TRegistry* translations = RegistryCollection().RegistryOfKind(rkTranslation);
  MenuItem("MISelectUntranslated")->setEnabled(kind == rkText && translations);
  ModeButton->setChecked(kind == rkImage);
  ModeButton->setEnabled(kind == rkImage);
  Add->setEnabled(kind != rkTranslation);
  Import->setEnabled(objects);
  TranscrButton->setEnabled(false);  // the phonetic character picker is not built
  const bool exports = kind == rkText || objects;
  ExportButton->setEnabled(exports);
  MenuItem("MIExportFile")->setEnabled(exports);
  MenuItem("MIImportFile")->setEnabled((kind >= rkImage && kind <= rkVideo) || kind == rkBinary);
  MenuItem("MIAddPredefined")->setVisible(kind == rkTemplate);
  const bool browse = kind != rkFirstTwin && kind != rkSecondTwin && RegistryFormLinks().BrowseSubsetFile != nullptr;
  Browse->setEnabled(browse || kind == rkLexicon);
  BrowseBtn->setEnabled(browse && kind != rkLexicon);
  SwitchRegistry->setEnabled(kind == rkText || kind == rkLexicon || kind == rkTranslation || kind == rkFirstTwin ||
                             kind == rkSecondTwin);
  MenuItem("MIPlay")->setEnabled(kind == rkSound || kind == rkVideo);
  FontButton->setEnabled(kind == rkFont && CurrentAccessLevel() == alFullAccess);
  ViewButton->setEnabled(kind != rkTemplate && kind != rkFirstTwin && kind != rkSecondTwin && kind != rkCategory &&
                         kind != rkTasklist);
  ApplyAccess();
  if (!Registry) return;
  TFilesScope files(*Registry);
  SetSubset(subset);
  Arrange();
  ComputeRows();
  MemberListBox->setCurrentRow(-1);
  Selection.SetCount(Registry->HighestPosition);
  Selection.ZeroItems();
}

void TRegistryForm::ApplyAccess() {
  const int access = CurrentAccessLevel();
  const bool full = access == alFullAccess;
  MenuItem("MIFindAll")->setEnabled(access != alReadOnly);
  FindButton->setEnabled(access != alReadOnly);
  for (QAction* a : {MenuItem("MIReplace"), MenuItem("MIImportFile")})
    if (!full) a->setEnabled(false);
  ReplaceButton->setEnabled(full);
  for (QPushButton* b : {Add, Rename, Accept, Insert})
    if (!full) b->setEnabled(false);
  // Internalizing and overwriting change files: full access only.
  for (const char* name : {"MIInternalize", "MIOverwrite", "MIDeleteUnused", "MIRecover",
                           "MIDeleteSubset", "MIAddPredefined", "MIRename", "MIDeleteMember", "MIAdd"})
    if (!full) MenuItem(name)->setEnabled(false);
  const int level = CollectionSettings.UserLevel;
  SpeedBar->setVisible(level > 1 && full);
  ButtonPanel->setVisible(level > 1 && full);
  PathPanel->setVisible(level > 1);
}

void TRegistryForm::Arrange() {
  TRegistryWindowSettings& p = CollectionSettings.RegistryWindow;
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1024, 768);
  if (p.X == 0 && p.Y == 0) {
    p.X = static_cast<std::int32_t>(std::nearbyint(screen.width() * 0.15));
    p.Y = static_cast<std::int32_t>(std::nearbyint(screen.height() * 0.15));
  }
  if (p.W <= 0) p.W = std::max(640, screen.width() / 2);
  if (p.H <= 0) p.H = std::max(480, screen.height() / 2);
  if (p.Maximized) {
    setWindowState(Qt::WindowMaximized);
  } else if (RegistryLayoutX != 0 && RegistryLayoutY != 0) {
    const int x = std::min<int>(RegistryLayoutX, int(std::nearbyint(screen.width() * 0.6)));
    const int y = std::min<int>(RegistryLayoutY, int(std::nearbyint(screen.height() * 0.6)));
    setGeometry(x, y, p.W, p.H);
    RegistryLayoutX = RegistryLayoutY = 0;
  } else {
    std::int32_t left = 0, top = 0;
    RegistryCascadePlace(p.X, p.Y, RegistryCascadeCount, left, top);
    setGeometry(left, top, p.W, p.H);
  }
  ++RegistryCascadeCount;
  Cascaded = true;
  Splitter1->setSizes({std::max(1, p.MembersWidth), std::max(1, p.W - p.MembersWidth)});
  Splitter2->setSizes({std::max(1, p.H - p.ElementsHeight), std::max(1, p.ElementsHeight)});
}

void TRegistryForm::ReleasePlace() {
  try {
    if (!Cascaded) return;
    if (RegistryCascadeCount > 0) --RegistryCascadeCount;
    Cascaded = false;
    if (RegistryCascadeCount != 0) return;
    TRegistryWindowSettings& p = CollectionSettings.RegistryWindow;
    p.Maximized = isMaximized();
    if (!p.Maximized) {
      p.X = x();
      p.Y = y();
      p.W = width();
      p.H = height();
    }
    p.MembersWidth = Splitter1->sizes().value(0, p.MembersWidth);
    p.ElementsHeight = ElementListBox->height();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error uncascading registries", &e);
  }
}

void TRegistryForm::BringToTop() {
  PreviousForm = QApplication::activeWindow();
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void TRegistryForm::SetSubset(int subset) {
  if (!Registry) return;
  try {
    const std::int32_t position = CurrentPosition();
    TFilesScope files(*Registry);
    Registry->SetCurrentSubset(subset);
    SavedSubset = subset;
    SetupScrollBar();
    UpdateCaption();
    UpdateSubsetButtons();
    ShownTop = ShownIndex = -1;
    const std::int32_t index = position > 0 ? Registry->GetMemberIndex(position) : 0;
    if (index > 0)
      ShowPage(index, index, true);
    else
      ShowPage(std::max(TopIndex, 1), std::max(CurrentIndex, 0), true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set registry subset " + std::to_string(subset), &e);
  }
}

std::int32_t TRegistryForm::RegistrySize() const {
  return Registry ? Registry->SubsetCount(Registry->CurrentSubset) : 0;
}

void TRegistryForm::SetupScrollBar() {
  const TRegistryScrollRange range = RegistryScrollRange(RegistrySize());
  InLayout = true;
  ScrollScale = range.ScrollScale;
  ScrollBar1->setMinimum(1);
  ScrollBar1->setMaximum(range.Maximum);
  ScrollBar1->setValue(TopIndex / ScrollScale);
  if (PageRows > 0) ScrollBar1->setPageStep(PageRows < range.Maximum ? PageRows : 1);
  InLayout = false;
}

void TRegistryForm::ComputeRows() {
  if (!Registry || !isVisible() || InLayout) return;
  try {
    SetupScrollBar();
    if (width() < 100 || height() < 100) return;
    InLayout = true;
    const int itemHeight = MemberListBox->fontMetrics().height() + 4;
    PageRows = std::clamp((MemberListBox->viewport()->height() - 4) / itemHeight, 1, 255);
    InLayout = false;
    SetupScrollBar();
    Redraw();
  } catch (const std::exception& e) {
    InLayout = false;
    ShowErrorWithException("Error sizing registry windows", &e);
  }
}

void TRegistryForm::Redraw() {
  ShownTop = ShownIndex = -1;
  ShowPage(TopIndex, CurrentIndex, true);
}

void TRegistryForm::ShowPage(std::int32_t top, std::int32_t index, bool fill) {
  if (!Registry) return;
  try {
    top = ClampPageTop(top, RegistrySize());
    if (top != ShownTop) {
      TopIndex = top;
      CurrentIndex = index;
      ShownTop = TopIndex;
      InLayout = true;
      ScrollBar1->setValue(TopIndex / ScrollScale);
      InLayout = false;
      const std::int32_t last = std::min(TopIndex + std::max(PageRows, 1) - 1, RegistrySize());
      TFilesScope files(*Registry);
      const QSignalBlocker block(MemberListBox);
      MemberListBox->setUpdatesEnabled(false);
      MemberListBox->clear();
      const int itemHeight = MemberListBox->fontMetrics().height() + 4;
      for (std::int32_t i = TopIndex; i <= last; ++i) {
        std::int32_t position = Registry->GetSubsetPosition(i);
        std::string text;
        Registry->GetMemberText(position, text);
        ToSingleLine(text);
        if (text.size() > 180) text.resize(180);
        auto* item = new QListWidgetItem(Q(text), MemberListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(position > 0 && position <= Selection.Count() && Selection.Get(position) == 1
                                ? Qt::Checked
                                : Qt::Unchecked);
        item->setSizeHint(QSize(0, itemHeight));
      }
      MemberListBox->setUpdatesEnabled(true);
      ShowMember(CurrentIndex, true, fill, false);
    } else if (index != ShownIndex) {
      ShowMember(index, true, fill, false);
    }
  } catch (const std::exception& e) {
    InLayout = false;
    MemberListBox->setUpdatesEnabled(true);
    ShowErrorWithException("Cannot update registry list box index", &e);
  }
}

void TRegistryForm::ShowMember(std::int32_t index, bool commitFirst, bool fill, bool addToHistory) {
  if (!Registry) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    Browse->setDefault(false);
    index = std::min(index, RegistrySize());
    CurrentIndex = index;
    if (CurrentIndex != UsersIndex) {
      ElementListBox->clear();
      UserNumbers.clear();
      UsersIndex = 0;
    }
    if (RegistrySize() == 0) {
      ClearPanes();
      MemberListBox->clearSelection();
      QApplication::restoreOverrideCursor();
      return;
    }
    if (index < TopIndex || index > TopIndex + PageRows - 1 || index < 1) {
      MemberListBox->setCurrentRow(-1);
      MemberListBox->clearSelection();
      QApplication::restoreOverrideCursor();
      return;
    }
    std::int32_t position = Registry->GetSubsetPosition(CurrentIndex);
    if (commitFirst && EditedPosition != 0) {
      const std::int32_t top = TopIndex, current = CurrentIndex;
      CommitEdits(EditedPosition);
      if (top != TopIndex || current != CurrentIndex) {
        ShowPage(top, current, fill);
        const std::int32_t now = Registry->GetMemberIndex(position);
        if (now != current && now > 0) GoToMemberIndex(position, fill);
        QApplication::restoreOverrideCursor();
        return;
      }
    }
    {
      const QSignalBlocker block(MemberListBox);
      MemberListBox->setCurrentRow(CurrentIndex - TopIndex);
    }
    std::string text;
    Registry->GetMemberText(position, text);
    if (addToHistory) AddNameHistory(text);
    if (CurrentIndex != ShownIndex) {
      QPalette palette = PathLabel->palette();
      if (Registry->IsDeletedMember(position)) {
        ClearPanes();
        ShowMemberStatus(position, "#deleted member#");
        palette.setColor(QPalette::Window, Qt::red);
      } else {
        EditedPosition = position;
        ShowKindMember(position);
        int status = sfNoSlot;
        MemberFile(position, status);
        palette.setColor(QPalette::Window, status == sfMissing || status == sfDeleted ? Qt::magenta
                                                                                       : QApplication::palette().color(QPalette::Button));
        ShownIndex = CurrentIndex;
        if (ReplaceDialog1 && ReplaceDialog1->isVisible()) ReplaceDialog1->raise();
        if (FindDialog && FindDialog->isVisible()) FindDialog->raise();
        if (TextEdit) TextEdit->document()->setModified(false);
        if (TranslationMemo) TranslationMemo->document()->setModified(false);
        // A sorted view keeps its name box empty and disabled.
        if (fill && ComboBox1->isEnabled()) {
          std::string line = text;
          ToSingleLine(line);
          TNameBoxFill guard(ComboBox1);
          ComboBox1->setEditText(Q(line));
          if (ComboBox1->lineEdit()) ComboBox1->lineEdit()->selectAll();
        }
      }
      PathLabel->setPalette(palette);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot update registry object", &e);
  }
  QApplication::restoreOverrideCursor();
}

void TRegistryForm::GoToMemberIndex(std::int32_t position, bool fill) {
  if (!Registry) return;
  const std::int32_t index = Registry->GetMemberIndex(position);
  ShowPage(index, index, fill);
}

void TRegistryForm::LocateByName(const std::string& text) {
  if (!Registry) return;
  if (RegistrySize() == 0) {
    MemberListBox->clear();
    ClearPanes();
    return;
  }
  if (Registry->SortedSubset) return;
  TFilesScope files(*Registry);
  std::int32_t index = 0;
  Registry->FindMember(text, index);
  ShowPage(index, index, false);
}

std::int32_t TRegistryForm::GetCurrentIndex() {
  try {
    if (!Registry) {
      ShowError("Registry not initialized");
      return 0;
    }
    if (Registry->CurrentSubset > MaxSubsets) {
      ShowError("Wrong registry subset: " + std::to_string(Registry->CurrentSubset));
      return 0;
    }
    if (RegistrySize() == 0) return 0;
    const int row = MemberListBox->currentRow();
    std::int32_t result = row <= 0 ? TopIndex : TopIndex + row;
    if (result > RegistrySize()) {
      result = RegistrySize();
      ShowError("GetCurrentIndex>RegistrySize");
    } else if (result < 0) {
      result = 0;
      ShowError("GetCurrentIndex<0");
    }
    return result;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get current index", &e);
    return 0;
  }
}

std::int32_t TRegistryForm::CurrentPosition() {
  if (!Registry || RegistrySize() == 0) return 0;
  const std::int32_t index = GetCurrentIndex();
  return index == 0 ? 0 : Registry->GetSubsetPosition(index);
}

bool TRegistryForm::NoMemberSelected() {
  try {
    if (RegistrySize() == 0) return true;
    if (CurrentIndex == 0 && TopIndex != 0) {
      CurrentIndex = TopIndex;
      const QSignalBlocker block(MemberListBox);
      MemberListBox->setCurrentRow(0);
    }
    if (CurrentIndex != 0) return false;
    ShowError("No item selected");
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot verify registry selection", &e);
    return true;
  }
}

void TRegistryForm::AddNameHistory(const std::string& text) {
  AddToNameHistory(NameHistory, text);
  TNameBoxFill guard(ComboBox1);
  const QString edit = ComboBox1->currentText();
  ComboBox1->clear();
  for (const std::string& t : NameHistory) ComboBox1->addItem(Q(t));
  ComboBox1->setEditText(edit);
}

void TRegistryForm::ShowMemberStatus(std::int32_t position, const std::string& path) {
  if (!Registry) return;
  TRegistry* counts = Registry;
  if (Kind == rkTranslation)
    if (TRegistry* texts = RegistryCollection().RegistryOfKind(rkText)) counts = texts;
  IndexLabel->setText(QString::number(CurrentIndex) + ".");
  UserLabel->setText("Use=" + QString::number(counts->GetUserCount(position)));
  PositLabel->setText("Pos=" + QString::number(position));
  const std::int32_t slot = counts->GetFilespaceSlot(position);
  SlotLabel->setText(slot == 0 ? QString("No file") : "Slot=" + QString::number(slot));
  std::string text = "   " + path;
  std::error_code ec;
  if (!path.empty() && path != "#deleted member#" && path.rfind("Text format: ", 0) != 0 &&
      path.rfind("Derived from: ", 0) != 0 && path != "Original reference") {
    if (std::filesystem::is_regular_file(path, ec)) {
      std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
      if (path.find("text.rtf") != std::string::npos) size = Registry->GetFilespaceSlotData(position);
      const QFileInfo info(Q(path));
      text += " (" + QLocale::c().toString(qlonglong(size)).toStdString() + " bytes)(" +
              info.lastModified().toString("dd.MM.yy hh:mm").toStdString() + ")";
    } else if (Kind != rkReference) {
      text += " (Not found)";
    }
  }
  PathLabel->setText(Q(text));
  for (QLabel* l : {IndexLabel, UserLabel, PositLabel, SlotLabel, PathLabel}) FitPanelFont(l);
}

void TRegistryForm::UpdateCaption() {
  if (!Registry) return;
  std::string caption = RegistryKindCaption(Kind);
  if (Kind == rkTranslation) {
    TRegistry* texts = RegistryCollection().RegistryOfKind(rkText);
    const double all = texts ? texts->SubsetCount(0) : 0;
    caption += " (" + FormatFloat("0.##", all > 0 ? Registry->SubsetCount(0) / all * 100 : 0) + "%)";
  }
  if (Registry->CurrentSubset > 0 && Registry->CurrentSubset <= MaxSubsets)
    caption += " Subset " + std::to_string(Registry->CurrentSubset);
  caption += " (" + std::to_string(RegistrySize()) + " members)";
  setWindowTitle(Q(caption));
}

void TRegistryForm::ListKey(int key) {
  std::int32_t top = TopIndex, index = CurrentIndex;
  switch (key) {
    case Qt::Key_PageUp: ListKeyTarget(TListKey::PageUp, TopIndex, CurrentIndex, PageRows, RegistrySize(), top, index); break;
    case Qt::Key_PageDown: ListKeyTarget(TListKey::PageDown, TopIndex, CurrentIndex, PageRows, RegistrySize(), top, index); break;
    case Qt::Key_End: ListKeyTarget(TListKey::End, TopIndex, CurrentIndex, PageRows, RegistrySize(), top, index); break;
    case Qt::Key_Home: ListKeyTarget(TListKey::Home, TopIndex, CurrentIndex, PageRows, RegistrySize(), top, index); break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int row = MemberListBox->currentRow();
      const bool edge = key == Qt::Key_Up ? row <= 0 : row >= PageRows - 2;
      if (!edge) {
        MemberListBox->setCurrentRow(key == Qt::Key_Up ? row - 1 : row + 1);
        ShowMember(GetCurrentIndex(), true, true, true);
        return;
      }
      const std::int32_t target = std::clamp(CurrentIndex + (key == Qt::Key_Up ? -1 : 1), 1, std::max(RegistrySize(), 1));
      if (target > TopIndex + PageRows - 1) TopIndex = target - PageRows + 1;
      if (target < TopIndex) TopIndex = target;
      ShowPage(TopIndex, target, true);
      return;
    }
    default: return;
  }
  index = std::clamp(index, 1, std::max(RegistrySize(), 1));
  ShowPage(top, index, false);
  if (CurrentIndex != index) ShowMember(index, true, false, false);
}

void TRegistryForm::ClearClick() {
  try {
    ComboBox1->hidePopup();
    Go->setDefault(false);
    List->setDefault(true);
    QWidget* focus = QApplication::focusWidget();
    const bool inPane = focus && (focus == ElementListBox || (TextEdit && TextEdit->isAncestorOf(focus)) ||
                                  focus == TextEdit || focus == TranslationMemo ||
                                  (HTMLView && (focus == (QWidget*)HTMLView || ((QWidget*)HTMLView)->isAncestorOf(focus))));
    if (inPane) {
      MemberListBox->setFocus();
    } else if (focus == MemberListBox) {
      if (ComboBox1->isEnabled()) {
        ComboBox1->setEditText({});
        ComboBox1->setFocus();
      } else {
        close();
      }
    } else if (focus == ComboBox1 || (ComboBox1->lineEdit() && focus == ComboBox1->lineEdit())) {
      QLineEdit* line = ComboBox1->lineEdit();
      if (line && !line->text().isEmpty() && line->selectedText() != line->text())
        ComboBox1->setEditText({});
      else
        close();
    } else {
      ComboBox1->setFocus();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing escape code\r\n" + windowTitle().toStdString(), &e);
  }
}

void TRegistryForm::ToggleCheck(int row, bool checked) {
  if (!Registry || row < 0) return;
  const std::int32_t position = Registry->GetSubsetPosition(TopIndex + row);
  try {
    if (position > Selection.Count()) Selection.SetCount(position);
    Selection.Put(position, checked ? 1 : 0);
  } catch (const std::exception&) {
    ShowError("Error selecting " + Registry->GetMemberCaption(position));
  }
}

void TRegistryForm::SetAllMarks(bool checked) {
  if (!Registry) return;
  if (Selection.Count() < Registry->HighestPosition) Selection.SetCount(Registry->HighestPosition);
  const std::int32_t size = RegistrySize();
  for (std::int32_t i = 1; i <= size; ++i) {
    const std::int32_t p = Registry->GetSubsetPosition(i);
    if (p > 0 && p <= Selection.Count()) Selection.Put(p, checked ? 1 : 0);
  }
  Redraw();
}

// ---------------------------------------------------------------------------------------------
// events

bool TRegistryForm::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    const int k = key->key();
    if (watched == MemberListBox) {
      switch (k) {
        case Qt::Key_Return:
        case Qt::Key_Enter: ListClick(); return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Up:
        case Qt::Key_Down: ListKey(k); return true;
        case Qt::Key_Space: return false;
        default:
          if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
          if (!key->text().isEmpty() && key->text()[0].isPrint() && ComboBox1->isEnabled()) {
            ComboBox1->setFocus();
            ComboBox1->setEditText(key->text());
            return true;
          }
      }
    } else if (watched == ComboBox1) {
      switch (k) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down:
          MemberListBox->setCurrentRow(0);
          MemberListBox->setFocus();
          ListKey(k);
          CurrentIndex = TopIndex;
          ShownTop = -1;
          ShowPage(TopIndex, TopIndex, false);
          return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: ListClick(); return true;
        default: break;
      }
    } else if (watched == ElementListBox && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
      ElementListBoxDblClick();
      return true;
    }
  } else if (e->type() == QEvent::Wheel && watched == MemberListBox->viewport()) {
    const int steps = static_cast<QWheelEvent*>(e)->angleDelta().y() / 40;
    if (steps != 0) ShowPage(TopIndex - steps, CurrentIndex, true);
    return true;
  } else if (e->type() == QEvent::MouseButtonRelease && watched == MemberListBox->viewport()) {
    auto* mouse = static_cast<QMouseEvent*>(e);
    if (mouse->modifiers() & Qt::ControlModifier) {
      if (QListWidgetItem* item = MemberListBox->itemAt(mouse->pos()))
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
  }
  return QWidget::eventFilter(watched, e);
}

bool TRegistryForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate)
    FormActivate();
  else if (e->type() == QEvent::WindowDeactivate)
    FormDeactivate();
  return QWidget::event(e);
}

void TRegistryForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ShownTop = ShownIndex = -1;
  ComputeRows();
}

void TRegistryForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (ComboBox1->isEnabled()) ComboBox1->setFocus();
}

void TRegistryForm::FormActivate() {
  if (Busy) return;
  Active = true;
  if (Registry) Registry->SetCurrentSubset(SavedSubset);
  if (RegistryKindOpen(Kind)) {
    SetupScrollBar();
    Redraw();
    UpdateCaption();
    ActiveRegistryForm = this;
  }
}

void TRegistryForm::FormDeactivate() {
  if (!Registry || Busy) return;
  Active = false;
  ClosePlayer();
  CommitEdits(EditedPosition);
  Registry->SetCurrentSubset(0);
  Accept->setEnabled(false);
  if (ActiveRegistryForm == this) ActiveRegistryForm = nullptr;
}

void TRegistryForm::closeEvent(QCloseEvent* e) {
  try {
    if (FindDialog) FindDialog->close();
    if (ReplaceDialog1) ReplaceDialog1->close();
    CommitEdits(EditedPosition);
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error closing registry window", &ex);
  }
  FormClose();
  QWidget::closeEvent(e);
}

void TRegistryForm::FormClose() {
  if (closing_) return;
  closing_ = true;
  ClosePlayer();
  if (Kind > 0 && Kind <= 18) OpenRegistryKinds &= ~(1u << Kind);
  ReleasePlace();
  if (Registry) {
    Registry->SetCurrentSubset(0);
    Registry->SaveAllSubsets();
    Registry->ReleaseSubsets(false);
    Registry = nullptr;
  }
  if (ActiveRegistryForm == this) ActiveRegistryForm = nullptr;
}

// ---------------------------------------------------------------------------------------------
// the chooser

void TRegistryForm::OpenForLink(std::uint8_t type, QObject* form, std::int32_t position, std::uint8_t component,
                                std::int32_t element) {
  LinkStatus = lsActive;
  LinkType = type;
  LinkForm = form;
  LinkPosition = position;
  LinkComponent = component;
  LinkElement = element;
  Accept->setEnabled(CurrentAccessLevel() == alFullAccess);
  Accept->setDefault(true);
  List->setDefault(false);
  if (position == 0) {
    ShownTop = -1;
    ShowPage(1, 0, true);
  } else {
    GoToMemberIndex(position, true);
  }
  BringToTop();
}

void TRegistryForm::CheckLinkingElement(std::int32_t shown, std::int32_t expected) {
  if (shown == expected) return;
  ShowInformation("The linking element has changed:\r\nExpected: " + RegistryCollection().ElementCaption(expected) + "\r\n" +
                  "Found:    " + RegistryCollection().ElementCaption(shown));
  if (RegistryFormLinks().GoToElement) RegistryFormLinks().GoToElement(expected);
}

void TRegistryForm::AcceptClick() {
  if (NoMemberSelected()) return;
  const std::string registryName = CapitalizeText(RegistryKindName(Kind));
  try {
    if (LinkStatus == lsInactive) {
      ShowError("LinkStatus=lsInactive at TRegistryForm.LinkClick");
      Accept->setEnabled(false);
      return;
    }
    const std::int32_t P = Registry->GetSubsetPosition(CurrentIndex);
    TRegistryFormLinks& links = RegistryFormLinks();
    const auto shown = [&] { return links.ShownElement ? links.ShownElement() : LinkElement; };
    const auto checkElement = [&] { CheckLinkingElement(shown(), LinkElement); };
    switch (LinkType) {
      case ltApplyTemplate:
      case ltApplyTemplate1:
      case 2:
      case ltAddTemplate:
        if (links.LoadTemplate) links.LoadTemplate(LinkForm, P, LinkType);
        break;
      case ltLinkSelected:
        if (P != LinkPosition) {
          checkElement();
          if (links.LinkSelectedComponents) links.LinkSelectedComponents(Kind, P);
        }
        break;
      case ltLinkComponent:
        if (P != LinkPosition) {
          if (LinkComponent == 0) {
            ShowError("Links cannot be associated with component #0");
          } else {
            checkElement();
            if (links.SetRegistryLink) links.SetRegistryLink(LinkComponent, Kind, P);
          }
        }
        break;
      case ltBackground:
        if (P != LinkPosition) {
          checkElement();
          if (links.SetBackgroundImage) links.SetBackgroundImage(LinkPosition, P);
        }
        break;
      case ltTextLink:
        checkElement();
        if (links.InsertLink)
          links.InsertLink(LinkComponent, "KorvantisRegistryMember=(" + std::to_string(P) + "," + RegistryKindName(1) + ")");
        break;
      case ltImageLink:
        checkElement();
        if (links.InsertImageLink) links.InsertImageLink(LinkComponent, P);
        break;
      case ltScriptLink:
        checkElement();
        if (links.InsertLink)
          links.InsertLink(LinkComponent, "KorvantisSlotFile=(" + std::to_string(Registry->GetFilespaceSlot(P)) + ")");
        break;
      case ltSelectCategory:
        if (links.SelectCategory) links.SelectCategory(P);
        break;
      case ltSelectTasklist:
        if (links.SelectTasklist) links.SelectTasklist(P);
        break;
      case ltItemTemplate:
      case ltTopicTemplate:
      case ltTaskTemplate:
        if (Kind == rkTemplate) {
          if (auto* editor = qobject_cast<TCategoryEditor*>(LinkForm.data()); editor && RegistryKindOpen(rkCategory))
            editor->SetTemplate(P, LinkType);
        }
        break;
      default:  // the other requests have no caller yet: the link just ends
        break;
    }
    LinkStatus = lsInactive;
    Accept->setEnabled(false);
    QPointer<QWidget> previous = PreviousForm;
    close();
    if (previous) previous->activateWindow();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error trying to link a " + registryName + " registry member", &e);
  }
}

void TRegistryForm::InsertClick() {
  if (!(Kind == rkText || (Kind >= rkImage && Kind <= rkVideo) || Kind == rkOLE)) {
    ShowError(RegistryKindName(Kind) + " registry members cannot be used to generate new elements");
    return;
  }
  if (LinkStatus == lsActive && LinkType == ltInsertPictures) {
    AcceptClick();
    return;
  }
  if (NoMemberSelected()) return;
  const std::int32_t position = CurrentPosition();
  if (!InsertIntoElement(position, false)) return;
  TRegistryFormLinks& links = RegistryFormLinks();
  if (links.ActivateElementWindow) links.ActivateElementWindow();
  const std::int32_t shown = links.ShownElement ? links.ShownElement() : 0;
  ShowInformation("Member inserted:\r\n\r\nMember: " + Registry->GetMemberCaption(position) + "\r\n\r\n" +
                  "Element: " + RegistryCollection().ElementCaption(shown));
  BringToTop();
  ShowMemberStatus(position, PathLabel->text().trimmed().toStdString());
}

bool TRegistryForm::InsertIntoElement(std::int32_t position, bool newElement) {
  TRegistryFormLinks& links = RegistryFormLinks();
  if (!links.AskHowToAddData || !links.SetRegistryLink) return false;
  std::string text;
  std::int32_t p = position;
  Registry->GetMemberText(p, text);
  const int component = links.AskHowToAddData(RegistryKindToComponentType(Kind), text, newElement);
  if (component <= 0) return false;
  links.SetRegistryLink(component, Kind, position);
  return true;
}
