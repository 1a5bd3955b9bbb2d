// The registry window's controls and its registry menu, built once when the window is created.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "collection/learning_queues.h"
#include "components/ui/web_control.h"
#include "foundation/access_level.h"
#include "foundation/ui/ui_helpers.h"
#include "registries/registry.h"
#include "registries/registry_window.h"
#include "registries/ui/registry_form.h"

// Stacks a toolbar, a combo row, a split member and element area, a row of labels and a row of
// push buttons in one column, then wires their signals to the form's handlers. BuildMenu adds the
// popup menu, and many of its actions call the same handlers as the buttons, so a change in such a
// handler shows at every place that calls it. BuildControls has to run first, because BuildMenu
// clears the shortcuts of three push buttons. The menu in turn must exist before a click or right
// click reaches the slots that open PopupMenu1, as they read that pointer only when they run.
void TRegistryForm::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  SpeedBar = new QToolBar(this);
  SpeedBar->setObjectName("SpeedBar");
  SpeedBar->setIconSize(QSize(16, 16));
  // Each call appends one button, so the order of the calls below is the left-to-right order on
  // the bar. SpeedBar must exist by now, since it is both the parent and the bar that takes the
  // button.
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
  // Qt flips a checkable button before it emits clicked, so ModeButtonClick runs with the new
  // state already set.
  ModeButton->setCheckable(true);
  ExportButton = button("ExportButton", "Export", "Export the file associated with the selected member");
  outer->addWidget(SpeedBar);

  ComboPanel = new QWidget(this);
  ComboPanel->setObjectName("ComboPanel");
  auto* comboLayout = new QHBoxLayout(ComboPanel);
  comboLayout->setContentsMargins(0, 0, 0, 0);
  ComboBox1 = new QComboBox(ComboPanel);
  ComboBox1->setObjectName("ComboBox1");
  // This must come before the completer is removed: making the box editable creates the line edit
  // and its default completer. NoInsert then keeps Enter from adding the typed text to the
  // drop-down list.
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  // With Qt's default completer the box would fill in the rest of a name by itself, and
  // editTextChanged would hand LocateByName text the user had not typed.
  ComboBox1->setCompleter(nullptr);
  ComboBox1->setMaxVisibleItems(21);
  comboLayout->addWidget(ComboBox1);
  FitComboPanel();
  outer->addWidget(ComboPanel);

  // A widget created with a splitter as its parent becomes the splitter's next pane, so creation
  // order sets the layout: MemberPanel left and RightPanel right, and inside RightPanel the
  // PanePanel above ElementListBox.
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName("Splitter1");
  MemberPanel = new QWidget(Splitter1);
  MemberPanel->setObjectName("MemberPanel");
  auto* memberLayout = new QHBoxLayout(MemberPanel);
  memberLayout->setContentsMargins(0, 0, 0, 0);
  memberLayout->setSpacing(0);
  MemberListBox = new QListWidget(MemberPanel);
  MemberListBox->setObjectName("MemberListBox");
  // The list's own bars stay off because ScrollBar1, beside it, does the scrolling: its value
  // picks the page that ShowPage is asked for.
  MemberListBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MemberListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Qt may measure one row and take its size for the others, so a row of another height would be
  // laid out wrongly.
  MemberListBox->setUniformItemSizes(true);
  // itemEntered, which drives the tool tip below, is emitted without a pressed button only while
  // mouse tracking is on.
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
  // Stretch factors go by pane index and do nothing for a pane that does not exist yet, so they
  // are set after the children are made. Index 0 here is PanePanel, which takes the extra height;
  // index 1 of Splitter1 is RightPanel, which takes the extra width.
  Splitter2->setStretchFactor(0, 1);
  rightLayout->addWidget(Splitter2);
  Splitter1->setStretchFactor(1, 1);
  outer->addWidget(Splitter1, 1);

  PathPanel = new QWidget(this);
  PathPanel->setObjectName("PathPanel");
  auto* pathLayout = new QHBoxLayout(PathPanel);
  pathLayout->setContentsMargins(4, 1, 4, 1);
  // A positive width makes a fixed label with stretch 0, while 0 makes one that takes the space
  // left over. So IndexLabel stays 70 pixels wide however the window is sized, and PathLabel, made
  // with 0, grows and shrinks with it.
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
  // Makes the label paint its own background from its palette, so a palette colour set on it
  // shows.
  PathLabel->setAutoFillBackground(true);
  // A long path is cut at the window's edge: it never makes the window wider than its place.
  PathLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  outer->addWidget(PathPanel);

  ButtonPanel = new QWidget(this);
  ButtonPanel->setObjectName("ButtonPanel");
  auto* buttons = new QHBoxLayout(ButtonPanel);
  buttons->setContentsMargins(4, 2, 4, 2);
  // Turning auto-default off matters in a dialog, where a focused auto-default button would
  // otherwise take Enter away from List. The minimum width is four average characters of the
  // button's font: at 7 pixels a character, the button may shrink to 28.
  const auto push = [this, buttons](const char* name, const char* text) {
    auto* b = new QPushButton(tr(text), ButtonPanel);
    b->setObjectName(name);
    b->setAutoDefault(false);
    // The row narrows with the window rather than widening it past its place on a small screen.
    b->setMinimumWidth(b->fontMetrics().averageCharWidth() * 4);
    buttons->addWidget(b);
    return b;
  };
  // The ampersand in a caption gives the button an Alt shortcut, here Alt+L. BuildMenu later
  // removes those of Browse, Add and Rename, whose keys belong to actions. Setting the text of one
  // of these three again would bring its button shortcut back.
  List = push("List", "&List");
  Go = push("Go", "&Go");
  Browse = push("Browse", "&Browse");
  Accept = push("Accept", "Acc&ept");
  Add = push("Add", "&Add");
  Rename = push("Rename", "&Rename");
  Insert = push("Insert", "&Insert");
  // The stretch takes the spare width after the last button and so keeps the row together at the
  // left.
  buttons->addStretch(1);
  List->setDefault(true);
  outer->addWidget(ButtonPanel);

  // Setting the bar's value from code emits valueChanged just as dragging does, so InLayout must
  // be true while a layout adjusts the bar, or each adjustment would ask for a page again. The
  // value is scaled first: with a ScrollScale of 4, a bar at 10 calls ShowPage with 40.
  connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int value) {
    if (!InLayout) ShowPage(value * ScrollScale, CurrentIndex, true);
  });
  // editTextChanged comes for text set by code as well as for typing. Code that only wants to
  // display a name in the box has to block the signal, or LocateByName runs for it too. The name
  // is passed on as UTF-8.
  connect(ComboBox1, &QComboBox::editTextChanged, this, [this](const QString& text) {
    LocateByName(text.toStdString());
  });
  // The clicked item is ignored; the member to show comes from GetCurrentIndex.
  connect(MemberListBox, &QListWidget::itemClicked, this, [this](QListWidgetItem*) {
    ShowMember(GetCurrentIndex(), true, true, true);
  });
  // Qt emits itemChanged for a change of text or other item data too, not just for the check box.
  // Rows changed by code therefore also reach ToggleCheck, with whatever check state they have
  // then, unless the list's signals are blocked.
  connect(MemberListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    ToggleCheck(MemberListBox->row(item), item->checkState() == Qt::Checked);
  });
  // The first click of the pair has already gone through the itemClicked slot, so ShowMember has
  // been called by now. An enabled Accept wins over the kind of registry: a lexicon opens the
  // browser only when Accept is disabled, and other kinds then list their elements.
  connect(MemberListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
    if (Accept->isEnabled())
      AcceptClick();
    else if (Kind == rkLexicon)
      BrowseCurrentMember();
    else
      ListClick();
  });
  // The tip is put on the list and not on the item, since changing an item's tool tip would emit
  // itemChanged and run ToggleCheck. It is set only when it differs from the present one.
  connect(MemberListBox, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) {
    if (const QString tip = PlainToolTip(item->text()); MemberListBox->toolTip() != tip) MemberListBox->setToolTip(tip);
  });
  // Go and GoToButton below, and MIGoTo in the menu, run this same handler, so it has to work
  // without a double click having taken place.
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
  connect(TranscrButton, &QToolButton::clicked, this, [this] { TranscrButtonClick(); });
  connect(SwitchRegistry, &QToolButton::clicked, this, [this] { SwitchRegistryClick(); });
  connect(Import, &QToolButton::clicked, this, [this] { MIImportFileClick(); });
  connect(ModeButton, &QToolButton::clicked, this, [this] { ModeButtonClick(); });
  connect(ExportButton, &QToolButton::clicked, this, [this] { ExportButtonClick(); });
  // Access is tested at the click, so a change of level takes effect without rebuilding anything.
  // The menu opens at the button's lower left corner: for a button 24 pixels high, the local point
  // (0, 24) is turned into screen coordinates.
  connect(PopUpButton, &QToolButton::clicked, this, [this] {
    if (CurrentAccessLevel() == alFullAccess) PopupMenu1->popup(PopUpButton->mapToGlobal(QPoint(0, PopUpButton->height())));
  });
  // Both the list and its viewport are watched because Qt splits their events: keys go to the list
  // widget, while mouse events go to the viewport. The same holds for ElementListBox below.
  MemberListBox->installEventFilter(this);
  MemberListBox->viewport()->installEventFilter(this);
  ComboBox1->installEventFilter(this);
  ElementListBox->installEventFilter(this);
  ElementListBox->viewport()->installEventFilter(this);
  // This policy makes Qt emit customContextMenuRequested instead of calling contextMenuEvent. The
  // slot asks for one condition more than PopUpButton and Alt+F10, which open the menu on full
  // access alone.
  MemberListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(MemberListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The registry menu changes members and speaks English: full access and an untranslated interface.
    if (CurrentAccessLevel() == alFullAccess && !LearningNeighbours().InterfaceTranslated())
      PopupMenu1->popup(MemberListBox->mapToGlobal(at));
  });
}

// Builds the submenus in the order they appear, then the actions that exist for their keys alone,
// and last the slot that enables or disables lines when the menu opens. That slot finds its
// actions by object name, so a name changed here must be changed there as well.
void TRegistryForm::BuildMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // Makes one action, names it and connects it to run. An empty key, passed as {}, leaves it
  // without a shortcut. The action belongs to the menu it is created in, which matters for the
  // key-only actions at the end.
  const auto item = [this](QMenu* menu, const char* name, const char* text, const char* hint, QKeySequence key,
                           std::function<void()> run) {
    QAction* a = menu->addAction(tr(text));
    a->setObjectName(name);
    a->setStatusTip(tr(hint));
    a->setToolTip(tr(hint));
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WindowShortcut);
      // The popup menu hangs on no menu bar, so an action known to the menu alone would not answer
      // its key while the menu is closed. Adding it to the form as well makes the shortcut work
      // anywhere in the window.
      addAction(a);
    }
    // The function is moved into the slot's closure, so it lives as long as the connection and not
    // just for the duration of this call.
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return a;
  };
  // The submenu and the action that opens it get different names, such as MIViewMenu and
  // MIViewMenuItem, so a search by name can tell them apart.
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
  // As a window shortcut, Esc is offered to this action before ordinary key handling, so
  // ClearClick decides what it does unless the focused widget claims the key for itself.
  item(view, "MIClear", "&Clear", "Clear the combo box or exit if cleared", QKeySequence(Qt::Key_Escape),
       [this] { ClearClick(); });

  QMenu* edit = sub("MIEditMenu", "&Edit", "");
  // Both views are tested here because the key can fire before the menu has ever been opened and
  // its lines updated. If both exist, TextEdit ends up with the focus, as it is asked last.
  item(edit, "MIEditText", "Edit &text", "Edit the name of the registry member", QKeySequence(Qt::CTRL | Qt::Key_E), [this] {
    // A page that Esc took out of editing is edited again.
    if (HTMLView) {
      if (HTMLEditable) HTMLView->SetEditMode(true);
      HTMLView->setFocus();
    }
    if (TextEdit) TextEdit->setFocus();
  });
  item(edit, "MIEditTranslation", "Edit t&ranslation", "Edit the translation field (if translation registry exists)",
       QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
         // Ctrl+T can arrive in a registry with no translation field; the test makes it do nothing
         // then.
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
  // An editable Qt text field claims Ctrl+A for selecting its text, so with the focus in one the
  // key does not add a member.
  item(edit, "MIAdd", "&Add", "Add a new member", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { AddClick(); });

  QMenu* search = sub("MISearch", "&Search", "Options for search registry for substrings (and replacing strings)");
  item(search, "MIFindAll", "Find &all...", "Find registry members containing a given substring",
       QKeySequence(Qt::CTRL | Qt::Key_S), [this] { MIFindAllClick(); });
  item(search, "MIFindFirst", "&Find...", "Find the first substring occurrence after the currently selected registry member",
       QKeySequence(Qt::CTRL | Qt::Key_F), [this] { MIFindFirstClick(); });
  item(search, "MIFindNext", "Find &next", "Repeat last search", QKeySequence(Qt::Key_F3), [this] { MIFindNextClick(); });
  item(search, "MIReplace", "&Replace...", "Find text and replace it with another", QKeySequence(Qt::CTRL | Qt::Key_R),
       [this] { MIReplaceClick(); });
  item(search, "MIApplyFilter", "Apply &filter...", "Replace texts in the registry by using a filter file (FLT)", {},
       [this] { MIApplyFilterClick(); });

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
  // One row for each format line of the menu. The format number has meaning only together with
  // kind: 2 goes with HTML under kind 1 but with JPEG under kind 4, so the two must be passed on
  // as a pair.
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
  // Each closure keeps its own copy of the row's two numbers, so the PNG line calls
  // SelectFormat(4, 5) long after the loop has ended.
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
  item(tools, "MIImportText", "Import te&xt...", "Imports a previously exported text file (e.g. after spellchecking)", {},
       [this] { MIImportTextClick(); });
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
  // The returned action is hidden and disabled at once, so the menu does not offer it, and Qt does
  // not trigger a disabled action. It keeps its name and its handler.
  QAction* all = item(tools, "MIDeleteAllMembers", "Delete all members", "Delete all members from the registry", {},
                      [this] { MIDeleteAllMembersClick(); });
  all->setVisible(false);
  all->setEnabled(false);
  PopupMenu1->addSeparator();
  item(PopupMenu1, "MIClose", "Cl&ose", "Close the window", QKeySequence(Qt::CTRL | Qt::Key_F4), [this] { close(); });
  // The keys below have no line of their own in the menu. A hidden action is a disabled one, so they
  // leave the menu instead and stay with the window.
  const auto keyOnly = [this](QAction* a) { PopupMenu1->removeAction(a); };
  // Alt+F10 opens the registry menu (full access only, like the right click).
  keyOnly(item(PopupMenu1, "InvPopup1", "Menu", "", QKeySequence(Qt::ALT | Qt::Key_F10), [this] {
    // The access test is repeated here because the key reaches this action without passing through
    // PopUpButton's slot. The menu still opens beneath that button.
    if (CurrentAccessLevel() == alFullAccess) PopupMenu1->popup(PopUpButton->mapToGlobal(QPoint(0, PopUpButton->height())));
  }));
  // removeAction takes the action out of the menu's list without deleting it. The menu remains its
  // owner and the form still has it from item, so the key goes on working.
  keyOnly(item(PopupMenu1, "InvBrowse1", "Browse", "", QKeySequence(Qt::ALT | Qt::Key_B), [this] { MIBrowseCurrentClick(); }));
  keyOnly(item(PopupMenu1, "InvAdd1", "Add", "", QKeySequence(Qt::ALT | Qt::Key_A), [this] { AddClick(); }));
  // A focused, editable text field takes Delete for its own text first; the member is deleted only
  // when the key is left to the window.
  keyOnly(item(PopupMenu1, "MIDeleteKey", "Delete", "", QKeySequence(Qt::Key_Delete), [this] { DeleteClick(); }));
  // The buttons show these keys, the actions take them: with two owners a key only moves the focus.
  for (QPushButton* b : {Browse, Add, Rename}) b->setShortcut(QKeySequence());
  // Runs before each opening of PopupMenu1, by whichever route, so the lines follow the present
  // member and kind. A disabled action also ignores its shortcut, and the states set here last
  // until the next opening.
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
    // These three kinds never get the two subset browsing lines. For other kinds the lines also
    // need BrowseSubsetFile to be set, since it may be null.
    const bool words = Kind == rkLexicon || Kind == rkFirstTwin || Kind == rkSecondTwin;
    MenuItem("MIBrowseSelected")->setEnabled(!words && RegistryFormLinks().BrowseSubsetFile != nullptr);
    MenuItem("MIBrowseAll")->setEnabled(!words && RegistryFormLinks().BrowseSubsetFile != nullptr);
    // A lexicon can browse its current member even when BrowseSubsetFile is null; the twin kinds,
    // like the rest, need the link.
    MenuItem("MIBrowseCurrent")->setEnabled(RegistryFormLinks().BrowseSubsetFile != nullptr || Kind == rkLexicon);
    // The range tests here and for MIOverwrite rely on the order in which the kinds are declared.
    // A new kind placed between the two ends is let in without a change here, and moving an end
    // changes which kinds pass.
    const bool generate = (Kind == rkText || (Kind >= rkImage && Kind <= rkVideo) || Kind == rkOLE) &&
                          RegistryFormLinks().AskHowToAddData != nullptr;
    MenuItem("MIGenerateCollection")->setEnabled(generate);
    MenuItem("MIEditText")->setEnabled(TextEdit || HTMLView);
    MenuItem("MIEditTranslation")->setEnabled(TranslationMemo != nullptr);
    // Positions count from 1 here: at 0 or below there is no path to copy and the line is
    // disabled, while position 1 enables it.
    MenuItem("MICopyPath")->setEnabled(CurrentPosition() > 0);
    MenuItem("MIOverwrite")->setEnabled(Kind == rkText || (Kind >= rkImage && Kind <= rkBinary) || Kind == rkOLE);
  });
}

