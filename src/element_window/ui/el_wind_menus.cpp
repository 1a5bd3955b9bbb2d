// TElWind: the navigation bar, the element menu with its shortcuts, the user levels, and the moves
// through the history and the knowledge tree.
#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "collection/database.h"
#include "collection/settings.h"
#include "collection/ui/rep_history_form.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "element_window/box_alignment.h"
#include "element_window/component_groups.h"
#include "element_window/ui/align_dialog.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/el_wind_scripts.h"
#include "element_window/ui/format_bar.h"
#include "element_window/ui/image_download_dialog.h"
#include "element_window/ui/menu_items.h"
#include "element_window/ui/order_editor.h"
#include "exchange/file_choosers.h"
#include "foundation/access_level.h"
#include "foundation/element_history.h"
#include "foundation/messages.h"
#include "foundation/ui/text_search_dialog.h"
#include "navigation/contents_editing.h"
#include "navigation/ui/contents_window.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"

namespace {
// The panel must already have a layout, because the button is appended through panel->layout().
// Buttons therefore appear left to right in the order of the calls. The panel is the parent and
// owns the button, and the object name lets it be looked up later.
QToolButton* MakeTool(QWidget* panel, const char* name, const QString& text, const QString& hint) {
  auto* b = new QToolButton(panel);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  b->setAutoRaise(true);
  panel->layout()->addWidget(b);
  return b;
}


// The key shown beside a caption whose key another handler carries (the window's own key handling
// or the main window's shortcut menus), so that no key is taken twice.
QString WithKey(const char* caption, const char* key) { return QString(caption) + '\t' + key; }
}  // namespace

// Builds two panels on one fixed toolbar: moves through the knowledge tree on the left, history,
// contents and text commands on the right. Which buttons show and which are enabled is settled
// later by ApplyUserLevel and UpdateHistoryButtons, so this must have run before either of them.
void TElWind::CreateNavigationBar() {
  NavigationBar = new QToolBar(this);
  NavigationBar->setObjectName("NavigationBar");
  NavigationBar->setMovable(false);
  NavigationBar->setFloatable(false);
  addToolBar(Qt::TopToolBarArea, NavigationBar);

  NavPanel = new QWidget(NavigationBar);
  NavPanel->setObjectName("NavPanel");
  // Constructing the layout with the panel as its argument installs it there, which the MakeTool
  // calls below rely on. ButtonPanel follows the same order.
  new QHBoxLayout(NavPanel);
  NavPanel->layout()->setContentsMargins(0, 0, 0, 0);
  HomeB = MakeTool(NavPanel, "HomeB", "|<", "First element (Ctrl+Home)");
  PElementB = MakeTool(NavPanel, "PElementB", "<<", "Previous element (Alt+PgUp)");
  ParentB = MakeTool(NavPanel, "ParentB", "^", "One level up (Ctrl+Up)");
  NElementB = MakeTool(NavPanel, "NElementB", ">>", "Next element (Alt+PgDn)");
  EndB = MakeTool(NavPanel, "EndB", ">|", "Last element (Ctrl+End)");
  NavigationBar->addWidget(NavPanel);

  ButtonPanel = new QWidget(NavigationBar);
  ButtonPanel->setObjectName("ButtonPanel");
  new QHBoxLayout(ButtonPanel);
  ButtonPanel->layout()->setContentsMargins(0, 0, 0, 0);
  BackButton = MakeTool(ButtonPanel, "BackButton", "<", "Return to the recently visited element");
  ForwardButton = MakeTool(ButtonPanel, "ForwardButton", ">",
                           "Move forwards on the history list (i.e. list of recently visited elements)");
  HistoryButton = MakeTool(ButtonPanel, "HistoryButton", QString::fromStdString(Label(13)),
                           "List of recently visited elements");
  SynchButton = MakeTool(ButtonPanel, "SynchButton", "Synch", "Show the displayed element in the contents");
  // Synch is a switch that stays down, not a one-time command, so its handler below listens to
  // toggled instead of clicked.
  SynchButton->setCheckable(true);
  ContentsButton = MakeTool(ButtonPanel, "ContentsButton", QString::fromStdString(Label(9)),
                            "Show the element in the contents window");
  SearchButton = MakeTool(ButtonPanel, "SearchButton", QString::fromStdString(Label(10)), "Search");
  // The popup belongs to the button but is not yet attached as its menu.
  // ApplyUserLevelToNavigation attaches and detaches it by user level, and this ownership keeps it
  // alive while it is detached.
  SearchPopup = new QMenu(SearchButton);
  SearchPopup->setObjectName("SearchPopup");
  // Searching the collection connects here once it exists.
  SearchButton->setEnabled(false);
  // Buttons of the reading and text commands; those commands connect to them.
  InstantTranslation = MakeTool(ButtonPanel, "InstantTranslation", "Tr", "Instant translation");
  InstantTranscription = MakeTool(ButtonPanel, "InstantTranscription", "Ph", "Instant transcription");
  HyperlinkBtn = MakeTool(ButtonPanel, "HyperlinkBtn", "Ref", "Go to the source");
  PasteArticle = MakeTool(ButtonPanel, "PasteArticle", "Paste", "Paste an article");
  ExtractButton = MakeTool(ButtonPanel, "ExtractButton", "Extract", "Extract");
  ClozeButton = MakeTool(ButtonPanel, "ClozeButton", "Cloze", "Cloze deletion");
  MailButton = MakeTool(ButtonPanel, "MailButton", "Mail", "Mail the element");
  FindBtn = MakeTool(ButtonPanel, "FindBtn", "Find", "Find text");
  for (QToolButton* b : {HyperlinkBtn, PasteArticle, ExtractButton, ClozeButton, MailButton}) b->setEnabled(false);
  connect(FindBtn, &QToolButton::clicked, this, [this] { FindBtnClick(); });
  NavigationBar->addWidget(ButtonPanel);

  // The lambda captures the button pointer by value, so one handler serves the five buttons, and
  // NavigationButtonClick turns the pointer into a move.
  for (QToolButton* b : {HomeB, PElementB, ParentB, NElementB, EndB})
    connect(b, &QToolButton::clicked, this, [this, b] { NavigationButtonClick(b); });
  connect(BackButton, &QToolButton::clicked, this, [this] { BackButtonClick(); });
  connect(ForwardButton, &QToolButton::clicked, this, [this] { ForwardButtonClick(); });
  connect(HistoryButton, &QToolButton::clicked, this, [this] { HistoryButtonClick(); });
  connect(ContentsButton, &QToolButton::clicked, this, [this] { OpenContents(true); });
  // Pressing the button down reports the shown element at once, while releasing it does nothing
  // here. Element number 0 means that no element is shown, and core_ is tested because the bar can
  // exist before it does.
  connect(SynchButton, &QToolButton::toggled, this, [this](bool down) {
    if (down && OnElementShown && core_ && core_->ElementNo != 0) OnElementShown(core_->ElementNo);
  });
}

// Builds the element menu once; opening it later just refreshes states. The object names are
// working keys, not labels: UpdateElementMenu, the mode ticks and the closing handler find items
// through NamedMenuItem, so renaming an item here means changing those lists too. The handlers
// read core_ and host_ when they run, not while the menu is being built.
void TElWind::CreateMenus() {
  ElementMenu = new QMenu(this);
  ElementMenu->setObjectName("ElementMenu");
  // The keys work while the menu is not shown.
  auto add = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& key, const QString& hint,
                    auto handler) { return AddKeyedMenuItem(this, menu, name, text, key, hint, handler); };
  QMenu* navigate = ElementMenu->addMenu("&Navigate");
  navigate->setObjectName("MIGoTo");
  add(navigate, "MIBack", "&Back", QKeySequence(Qt::ALT | Qt::Key_Left), "Return to the recently visited element",
      [this] { BackButtonClick(); });
  add(navigate, "MIForward", "&Forward", QKeySequence(Qt::ALT | Qt::Key_Right),
      "Move forwards on the history list (i.e. list of recently visited elements)", [this] {
        // On the question page the same key shows the answer (the main window's shortcut of it).
        if (ActivePage() == PageShowAnswer)
          ShowAnswerClick();
        else
          ForwardButtonClick();
      });
  add(navigate, "Nexthierarchyelement1", "&Next element", QKeySequence(Qt::ALT | Qt::Key_PageDown),
      "Go to the next element in the knowledge tree", [this] { core_->Nexthierarchyelement1Click(); });
  add(navigate, "Previoushierarchyelement1", "&Previous element", QKeySequence(Qt::ALT | Qt::Key_PageUp),
      "Go to the previous element in the knowledge tree", [this] { core_->Previoushierarchyelement1Click(); });
  add(navigate, "MINextSibling", "Next &sibling", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_PageDown),
      "Go to the next sibling of the current element", [this] { core_->MINextSiblingClick(); });
  add(navigate, "MIPreviousSibling", "Previous s&ibling", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_PageUp),
      "Go to the previous sibling of the current element", [this] { core_->MIPreviousSiblingClick(); });
  add(navigate, "MIBrowseBranch", "Browse b&ranch", QKeySequence(Qt::CTRL | Qt::Key_Return),
      "Browse all descendants of the currently displayed element", [this] { MIBrowseBranchClick(); });
  add(navigate, "MIMoveElement", "&Move element...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
      "Move the element to a selected branch in Contents", [this] { MIMoveElementClick(); });
  add(navigate, "MIParentElement", "P&arent", QKeySequence(Qt::CTRL | Qt::Key_Up), "Go to the parent element",
      [this] { core_->MIParentElementClick(); });
  add(navigate, "FirstElement1", "Firs&t element", QKeySequence(Qt::CTRL | Qt::Key_Home), "Go to the first element",
      [this] { FirstElement1Click(); });
  add(navigate, "LastElement1", "&Last element", QKeySequence(Qt::CTRL | Qt::Key_End), "Go to the last element",
      [this] { LastElement1Click(); });

  QMenu* learning = ElementMenu->addMenu("&Learning");
  learning->setObjectName("MILearningMenu");
  add(learning, "MIRemember", "&Remember", QKeySequence(Qt::CTRL | Qt::Key_M),
      "Memorize the element and introduce it into the learning process", [this] { core_->MIRememberClick(); });
  add(learning, "MIReset", "&Forget", QKeySequence(Qt::CTRL | Qt::Key_R),
      "Remove the currently displayed element from the learning process", [this] { core_->MIResetClick(); });
  add(learning, "MIDismiss", "&Dismiss", QKeySequence(Qt::CTRL | Qt::Key_D),
      "Ignore the current element in the learning process", [this] { core_->MIDismissClick(); });
  add(learning, "MIJumpInterval", "&Schedule...", QKeySequence(Qt::CTRL | Qt::Key_J),
      "Schedule the next repetition on a given day", [this] { core_->MIJumpIntervalClick(); });
  add(learning, "MITestRepetition", "&Test repetition", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
      "Make a repetition of the element that is not recorded", [this] { StartTestRepetition(); });
  // The page is tested when the command runs, because the item is enabled again as the menu closes
  // and Alt+G can then arrive on another page, where there is no fresh grade to cancel.
  add(learning, "InvCancelgrade1", "Cancel &grade", QKeySequence(Qt::ALT | Qt::Key_G), "Cancel the just provided grade",
      [this] {
        if (ActivePage() == PageNextRepetition) core_->CancelGrade();
      });
  // These two calls come here because menu items appear in the order they are added. The closing
  // handler at the end also names items that are not added in this function, such as MIDone and
  // MIDrill, and uses the lookup result directly, so those must exist before the menu first
  // closes.
  CreateCommandMenus(learning);
  CreateReadingMenu();

  // Modes, selection and the settings of the components.
  ElementMenu->addSeparator();
  QMenu* mode = ElementMenu->addMenu("&Mode");
  mode->setObjectName("MIMode");
  add(mode, "MIEditingmode", "&Editing", QKeySequence(Qt::CTRL | Qt::Key_E), "Edit all components",
      [this] { MIEditingmodeClick(); })
      ->setCheckable(true);
  add(mode, "MIDraggingmode", "&Dragging", QKeySequence(), "Drag all components", [this] { MIDraggingmodeClick(); })
      ->setCheckable(true);
  add(mode, "MIPresentationmode", WithKey("&Presentation", "Esc"), QKeySequence(),
      "Display the components (leave editing and dragging)", [this] { ExecuteEscProcedure(); })
      ->setCheckable(true);
  // A checkable action flips its own tick when it is chosen, so the ticks are set anew from the
  // element's mode at each opening. With a result of 1, Dragging is ticked and the other two are
  // cleared; a result outside 0 to 2 clears all three.
  connect(mode, &QMenu::aboutToShow, this, [this] {
    const int checked = TComponentHost::ModeMenuChecked(core_->ElementMode);
    const char* names[] = {"MIEditingmode", "MIDraggingmode", "MIPresentationmode"};
    for (int i = 0; i < 3; ++i) NamedMenuItem(this, names[i])->setChecked(i == checked);
  });

  QMenu* selection = ElementMenu->addMenu("&Selection");
  selection->setObjectName("MISelection");
  add(selection, "SelectNextComponent1", WithKey("&Next component", "Tab"), QKeySequence(),
      "Select the next component", [this] { host_->SelectNextComponent(); });
  add(selection, "MISelectPreviousComponents", WithKey("&Previous component", "Shift+Tab"), QKeySequence(),
      "Select the previous component", [this] { host_->SelectPreviousComponent(); });
  add(selection, "MISelectionLink", "&Link to member...", QKeySequence(),
      "Link a registry member to the components being edited", [this] { MISelectionLinkClick(); });
  add(selection, "MILinkRegistryFont", "Link &font...", QKeySequence(),
      "Give the components being edited or dragged a font from the font registry", [this] { MILinkRegistryFontClick(); });

  // The component menu must exist before it can be hung in as a submenu. The same menu object is
  // also opened by itself over a component, in OpenComponentMenu and PopupPlayerMenu, so a change
  // to its items shows in both places.
  CreateComponentMenu();
  ElementMenu->addMenu(ComponentMenu);
  add(ElementMenu, "MIElColor", "Element colo&ur...", QKeySequence(), "Choose the colour of the element",
      [this] { host_->ChooseElementColor(); });
  add(ElementMenu, "MIAutoPlay", "Auto&play", QKeySequence(),
      "Play the element's sounds and videos as soon as it is shown", [this] { host_->MIAutoPlayClick(); })
      ->setCheckable(true);
  add(ElementMenu, "MIScaleable", "Scalea&ble", QKeySequence(), "Scale the components with the window", [this] {
    if (CurrentAccessLevel() == alFullAccess) host_->MIScaleableClick();
  })->setCheckable(true);
  add(ElementMenu, "MITileComponents", "&Tile components", QKeySequence(), "Tile the chosen components",
      [this] { host_->MITileComponentsClick(); });
  add(ElementMenu, "MIAlignment", "Ali&gn components...", QKeySequence(),
      "Line up the components being edited or dragged", [this] { ShowAlignDialog(); });
  add(ElementMenu, "ComponentOrder1", "Component &order...", QKeySequence(),
      "Change the order of the components: question and answer, tiling and stacking",
      [this] { ComponentOrder1Click(); });
  add(ElementMenu, "MIDeleteAll", "&Delete all components", QKeySequence(), "Delete the chosen components",
      [this] { host_->MIDeleteAllClick(); });
  // States are worked out as the menu opens, not whenever the element changes, so nothing else has
  // to keep them current. The closing handler below undoes the disabling that would otherwise
  // linger.
  connect(ElementMenu, &QMenu::aboutToShow, this, [this] { UpdateElementMenu(); });
  // Their keys stay live between menus: each command checks the state it acts on.
  connect(ElementMenu, &QMenu::aboutToHide, this, [this] {
    // Qt ignores the shortcut of a disabled action. If Remember was greyed when the menu opened,
    // Ctrl+M would stay dead after it closed, even on a later element that can be memorized. A new
    // item with a key that UpdateElementMenu may disable belongs in this list.
    for (const char* name : {"MIRemember", "MIReset", "MIDismiss", "InvCancelgrade1", "MIDone", "MIDrill",
                             "MIForceRepetition", "MIEditParamters", "MILaterToday", "MILearnBranch", "MIPostpone",
                             "MIResetRepHist", "MIModifyPriority", "MIShowRepetitionHistory", "MITitle",
                             "MIElementType", "MIDuplicate", "MISwapQA", "MIDelete", "MIPasteElement",
                             "MIElementPaste"})
      NamedMenuItem(this, name)->setEnabled(true);
  });

  // The custom policy makes Qt emit a signal instead of handling the right click itself.
  // ApplyUserLevel switches the policy off where the canvas menu is not offered, and the handler
  // tests it again so that a request raised in another way respects that too.
  ScrollBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ScrollBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (ScrollBox1->contextMenuPolicy() == Qt::CustomContextMenu) ElementMenu->popup(ScrollBox1->mapToGlobal(p));
  });
}

// One menu serves whichever component is current. The handlers look up the current component when
// they run and not when they are built, so whoever opens the menu must set it first, as
// OpenComponentMenu does. Items fitting only some components are added here regardless and hidden
// by PrepareComponentMenu.
void TElWind::CreateComponentMenu() {
  ComponentMenu = new QMenu("&Component", this);
  ComponentMenu->setObjectName("ComponentMenu");
  ComponentMenu->menuAction()->setObjectName("MIComponent");  // the element menu's item
  // Items only: their keys belong to the main window's shortcut menus or to the window's key handling.
  auto item = [this](auto&&... args) { return AddMenuItem(this, args...); };
  auto submenu = AddSubmenu;
  QMenu* compMode = submenu(ComponentMenu, "MICompMode", "&Mode");
  item(compMode, "MIEdit", "&Edit", "Edit the component", [this] { host_->MIEditClick(); })->setCheckable(true);
  item(compMode, "MIDrag", "D&rag", "Move and size the component", [this] { host_->MIDragClick(); })
      ->setCheckable(true);
  item(compMode, "MIDisplay", "&Display", "Display the component", [this] { host_->MIDisplayClick(); })
      ->setCheckable(true);
  // As in the element's mode menu, the ticks come from the host at each opening and override the
  // flip the action made when it was clicked.
  connect(compMode, &QMenu::aboutToShow, this, [this] {
    const int checked = host_->MICompModeChecked();
    const char* names[] = {"MIEdit", "MIDrag", "MIDisplay"};
    for (int i = 0; i < 3; ++i) NamedMenuItem(this, names[i])->setChecked(i == checked);
  });
  item(ComponentMenu, "MIDisplayAt", "Display &at...", "Determine when the component should be displayed",
       [this] { host_->MIDisplayAtClick(); });
  item(ComponentMenu, "MIAnswer", "A&nswer", "Show the component only with the answer",
       [this] { host_->MIAnswerClick(); })
      ->setCheckable(true);
  item(ComponentMenu, "MIClickPlay", "P&lay None On Click", "Choose the component to play when this one is clicked",
       [this] { host_->MIClickPlayClick(); });
  // Access and the current component are tested at the click, since a play time changes the
  // component and the menu can also be opened below full access.
  item(ComponentMenu, "MIPlayAt", "&Play at...", "Determine when a sound component should be played", [this] {
    if (CurrentAccessLevel() == alFullAccess && host_->HasCurrentComponent())
      host_->ChangePlayTime(host_->CurrentComponent);
  });
  QMenu* sound = submenu(ComponentMenu, "MISoundMenu", "&Sound");
  sound->menuAction()->setStatusTip(tr("Sound and video options and properties"));
  QMenu* test = submenu(ComponentMenu, "MITest", "MC&T (None)");
  const char* roles[] = {"MITestNone", "MITestWrong", "MITestCorrect"};
  const char* roleCaptions[] = {"&None", "&Wrong", "&Correct"};
  const char* roleHints[] = {"Not a choice of a multiple-choice test", "A wrong choice of a multiple-choice test",
                             "The correct choice of a multiple-choice test"};
  // The loop index is also the value stored for the component, so the three arrays must keep the
  // order none, wrong, correct. For v = 2 the item reads Correct and calls SetTestElement with 2.
  // Capturing v by value gives each action its own role.
  for (std::uint8_t v = 0; v <= 2; ++v)
    item(test, roles[v], roleCaptions[v], roleHints[v], [this, v] { SetTestElement(host_->CurrentComponent, v); })
        ->setCheckable(true);
  // The array of names is captured by copy, because the handler runs long after this function has
  // returned. Components are numbered from 1; with a current component of 0 the role becomes -1,
  // which matches no item and leaves all three unticked.
  connect(test, &QMenu::aboutToShow, this, [this, roles] {
    const int n = host_->CurrentComponent;
    const int role = n >= 1 && n <= host_->ComponentCount() ? host_->ComponentData().GetTestElement(n) : -1;
    for (int v = 0; v <= 2; ++v) NamedMenuItem(this, roles[v])->setChecked(v == role);
  });
  // Receives the sound submenu as well as the component menu, so it must follow the creation of
  // that submenu. This call and the text and page tool calls below also fix where their items
  // stand in the menu.
  CreateMediaMenuItems(ComponentMenu, sound);
  ComponentMenu->addSeparator();
  CreateTextMenuItems(ComponentMenu);
  CreatePageToolItems(*this, ComponentMenu);
  item(ComponentMenu, "MIWebSearch", "&Web search...", "Search the web for the selected text",
       [this] { MIWebSearchClick(); });
  ComponentMenu->addSeparator();
  item(ComponentMenu, "MICompColor", "&Colour...", "Choose the colour of the component",
       [this] { host_->ChooseComponentColor(); });
  item(ComponentMenu, "MIDefaultColor", "De&fault colour", "Use the element's colour for the component",
       [this] { host_->MIDefaultColorClick(); })
      ->setCheckable(true);
  // The hyperlink commands may have made the link submenu already: one submenu holds both.
  QMenu* links = ComponentMenu->findChild<QMenu*>("MILinksMenu");
  // The search goes by object name, so code that makes the submenu earlier must use exactly this
  // name, or two link submenus would appear. The separator keeps the two groups of commands apart
  // when the submenu is shared.
  if (links)
    links->addSeparator();
  else
    links = submenu(ComponentMenu, "MILinksMenu", "&Link");
  item(links, "MIDeleteLink", "&Delete link", "Unlink the registry member from the component",
       [this] { host_->MIDeleteLinkClick(); });
  item(links, "MILinkMember", "&Link member...", "Link a registry member to the component",
       [this] { MILinkMemberClick(); });
  item(links, "MILinkExternal", "Link &outside file...", "Show a file from outside the collection in the component",
       [this] { MILinkExternalClick(); });
  item(links, "MIRenameMember", "&Rename member", "Rename the registry member of the component",
       [this] { host_->MIRenameMemberClick(); });
  ComponentMenu->addSeparator();
  item(ComponentMenu, "MISendToBack", "Send to &back", "Place the component behind the others",
       [this] { host_->MISendToBackClick(); });
  item(ComponentMenu, "MIMoveToCompClipBox", "Move to &ClipBox", "Move the component to the component ClipBox",
       [this] { MIMoveToCompClipBoxClick(); });
  item(ComponentMenu, "MIDeleteComponent", WithKey("De&lete component", "Ctrl+Del"), "Delete the component",
       [this] { host_->MIDeleteComponentClick(); });
}

// The click-play item: offered where a click can play another component, captioned with the one it plays.
void TElWind::UpdateClickPlayMenu(int compNo, std::uint8_t type) {
  QAction* item = NamedMenuItem(this, "MIClickPlay");
  // Whether the item shows depends on the component's type alone, but its caption depends on the
  // particular component. Both are redone for each opening because a single item serves all
  // components.
  item->setVisible(TComponentHost::ClickPlayOffered(type));
  item->setText(QString::fromStdString(host_->ClickPlayCaption(compNo)));
}

namespace {
// The component menu's commands that change the component or the element. A player pane offers its menu
// below full access too; there they are shown disabled, as they would refuse.
constexpr const char* kChangingComponentItems[] = {
    "MICompMode",   "MIDisplayAt",    "MIAnswer",     "MIPlayAt",   "MISoundMenu",  "MIImport",
    "MIDownloadFile", "MICopyCutPaste", "MIFontMenu", "MIFormatMenu", "MIConvert",  "MISpellCheck",
    "MILinksMenu",  "MICompColor",    "MIDefaultColor", "MIMoveToCompClipBox", "MIDeleteComponent"};
}  // namespace

// Fits the shared menu to the current component and tells whether it may be opened. On false the
// callers must not show it, because visibility and captions may still be those of the component
// before. The current component must be set beforehand.
bool TElWind::PrepareComponentMenu() {
  // What a pane's menu below full access held back is offered again; the items below set their own states.
  for (const char* name : kChangingComponentItems)
    if (QAction* a = NamedMenuItem(this, name)) a->setEnabled(true);
  TComponentMenuState s;
  // The host fills s with what applies to the component; the rest of the method just carries it
  // over to the items. Nothing below may run when the host refuses, as s then has no settled
  // meaning for this component.
  if (!host_->ComponentMenuPopup(s)) return false;
  auto show = [this](const char* name, bool visible) { NamedMenuItem(this, name)->setVisible(visible); };
  NamedMenuItem(this, "MIAnswer")->setChecked(s.AnswerChecked);
  UpdateClickPlayMenu(host_->CurrentComponent, host_->GetType(host_->CurrentComponent));
  show("MISoundMenu", s.SoundMenu);
  NamedMenuItem(this, "MISoundMenu")->setText(s.SoundMenuCaption);
  show("MIPlayAt", s.PlayAt);
  show("MICompColor", s.ColorItems);
  show("MIDefaultColor", s.ColorItems);
  NamedMenuItem(this, "MIDefaultColor")->setChecked(s.DefaultColorChecked);
  show("MILinksMenu", s.LinksMenu);
  show("MIDeleteLink", s.DeleteLink);
  show("MIRenameMember", s.MemberItems);
  show("MILinkMember", s.MemberItems);
  show("MILinkExternal", s.LinkExternal);
  show("MITest", s.Test);
  show("MIWebSearch", s.WebSearch);
  // This must come after the loop that enables the changing items, which includes this one.
  // Without a receiver for the ClipBox there is nowhere to move the component, so the item is
  // greyed instead of hidden.
  NamedMenuItem(this, "MIMoveToCompClipBox")->setEnabled(bool(OnMoveToClipBox));
  PrepareMediaMenuItems(s);
  UpdateTestMenuCaption(host_->CurrentComponent);
  PrepareTextMenuItems();
  PreparePageToolItems(*this, s.HTMLItems);
  return true;
}

// Shows the present role in the submenu's own caption, so it can be read without opening it. The
// role is the index into captions: 1 gives the caption with Wrong. A stored role above 2 keeps the
// caption as it was, and a component number out of range does nothing.
void TElWind::UpdateTestMenuCaption(int compNo) {
  if (compNo < 1 || compNo > host_->ComponentCount()) return;
  static const char* captions[] = {"MC&T (None)", "MC&T (Wrong)", "MC&T (Correct)"};
  const std::uint8_t role = host_->ComponentData().GetTestElement(compNo);
  if (role <= 2) NamedMenuItem(this, "MITest")->setText(captions[role]);
}

// Changes the data first, then the mark on screen, the modified flags and the caption, so what is
// displayed follows what is stored. Missing access, a component out of range or a value above 2 is
// ignored without a message; an exception is reported here and goes no further.
void TElWind::SetTestElement(int compNo, std::uint8_t value) {
  try {
    if (CurrentAccessLevel() != alFullAccess || compNo < 1 || compNo > host_->ComponentCount() || value > 2) return;
    host_->ComponentData().SetTestElement(compNo, value);
    host_->SetTestMark(compNo, value);
    core_->SetModifyStatus(msTemplateLook | msOwnData);
    UpdateTestMenuCaption(compNo);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error evaluating multiple choice test", &e);
  }
}

// Opens the component menu at a point given in the coordinates of the scrolled content, not of the
// screen. The component becomes current before the menu is prepared and stays current even when
// the host refuses the menu.
void TElWind::OpenComponentMenu(int compNo, int x, int y) {
  try {
    if (CurrentAccessLevel() != alFullAccess || compNo < 1 || compNo > host_->ComponentCount()) return;
    host_->SetCurrentComponent(compNo);
    // The pair 0, 0 stands for no position given, and the component's top left corner is used
    // instead. For a component at 40, 60 the menu opens at 40, 60, while 0, 5 is taken as it is.
    // ComponentRect writes into x and y; the size is not used.
    if (x == 0 && y == 0) {
      int width = 0, height = 0;
      host_->ComponentRect(compNo, x, y, width, height);
    }
    if (!PrepareComponentMenu()) return;
    // Mapping through the inner widget takes scrolling into account. popup returns at once, and
    // the chosen command runs later on whatever component is current by then.
    ComponentMenu->popup(ScrollBox1->widget()->mapToGlobal(QPoint(x, y)));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error opening component pop-up menu", &e);
  }
}

// The menu over a player, offered from user level 2 on whatever the access level, where
// OpenComponentMenu insists on full access. Position and current component are handled as they are
// there.
void TElWind::PopupPlayerMenu(int compNo, int x, int y) {
  try {
    if (CollectionSettings.UserLevel < 2 || compNo < 1 || compNo > host_->ComponentCount()) return;
    host_->SetCurrentComponent(compNo);
    if (x == 0 && y == 0) {
      int width = 0, height = 0;
      host_->ComponentRect(compNo, x, y, width, height);
    }
    if (!PrepareComponentMenu()) return;
    // This has to follow PrepareComponentMenu, which enables the same items; in the other order
    // they would be offered to a user who may not change the element. They stay disabled until the
    // next preparation, and names without an item are skipped.
    if (CurrentAccessLevel() != alFullAccess)
      for (const char* name : kChangingComponentItems)
        if (QAction* a = NamedMenuItem(this, name)) a->setEnabled(false);
    ComponentMenu->popup(ScrollBox1->widget()->mapToGlobal(QPoint(x, y)));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error opening component pop-up menu", &e);
  }
}

// Drops the menu below a button, for the current component. Without one there is nothing for the
// menu to act on, so a hint on adding components appears near the mouse pointer.
void TElWind::DropComponentMenu(QWidget* button) {
  if (!host_->HasCurrentComponent()) {
    const QPoint at = QCursor::pos();
    ShowInfoAt(at.x() - 20, at.y() - 20, "Use Edit : Add components to add texts, pictures, sounds, etc.");
    return;
  }
  // The button's lower left corner goes through screen coordinates into those of the scrolled
  // content, since OpenComponentMenu expects the latter and maps them back to the screen itself.
  const QPoint below = ScrollBox1->widget()->mapFromGlobal(button->mapToGlobal(button->rect().bottomLeft()));
  OpenComponentMenu(host_->CurrentComponent, below.x(), below.y());
}

// Runs just before the element menu appears and reads the present state afresh. It may disable
// items freely, because the closing handler in CreateMenus enables those whose keys must keep
// working.
void TElWind::UpdateElementMenu() {
  const bool shown = core_->ElementNo != 0;
  TComponentData& data = host_->ComponentData();
  // Deleting components is for full access only.
  NamedMenuItem(this, "MIDeleteAll")->setEnabled(data.ComponentNo > 0 && CurrentAccessLevel() == alFullAccess);
  // Tiling arranges components against one another, so a single one is not enough: with 1
  // component the item is grey, with 2 it is offered.
  NamedMenuItem(this, "MITileComponents")->setEnabled(data.ComponentNo > 1);
  NamedMenuItem(this, "MIAutoPlay")->setChecked(data.GetAutoPlay());
  NamedMenuItem(this, "MIScaleable")->setChecked(host_->IsScaled());
  // With no element shown, whole submenus are greyed along with the single items.
  // UpdateCommandMenus runs later in this method, so where it sets the same item its state is the
  // one that counts.
  for (const char* name : {"MILearningMenu", "MIEMailElement", "MIEditPopup", "MIDelete", "MIGoTo", "MISelection",
                           "MIBackground", "MIScaleable", "MIMode", "MIAutoPlay", "MIElColor", "ComponentOrder1"})
    NamedMenuItem(this, name)->setEnabled(shown);
  // The learning items show what applies to the element, as the page buttons do.
  const TDisplayButtons b = core_->DisplayButtonStates();
  // Memorize takes a memorized element again (forgotten first); Forget moves a pending one in its queue.
  NamedMenuItem(this, "MIRemember")->setEnabled(b.Commit || b.Reset);
  // Forget follows the Learn state and not Reset, since it is also offered for a pending element.
  // A memorized element enables Remember through b.Reset even when b.Commit is false.
  NamedMenuItem(this, "MIReset")->setEnabled(b.Learn);
  NamedMenuItem(this, "MIDismiss")->setEnabled(b.Dismiss);
  NamedMenuItem(this, "InvCancelgrade1")->setEnabled(ActivePage() == PageNextRepetition);
  UpdateCommandMenus();
  // The component submenu needs a component to be about.
  const bool component = shown && host_->HasCurrentComponent() && PrepareComponentMenu();
  // The conditions are tested from left to right, so the component menu is prepared only when an
  // element is shown and has a current component. If the host refuses the menu, the submenu is
  // greyed as well.
  ComponentMenu->menuAction()->setEnabled(component);
}

// ---------------------------------------------------------------------------------------------
// user levels

void TElWind::ApplyUserLevel() {
  // Two scales are used side by side: the access level says what may be changed, the user level
  // how much of the window is shown. At level 1, for instance, the topic status is visible but the
  // priority panel, which needs level 2, is not.
  const int access = CurrentAccessLevel();
  const int level = CollectionSettings.UserLevel;
  UpdateInstantButtons();
  // Both branches write back the setting they were chosen by, so it does not change here.
  // ShowNavigation returns early when the bar is not hidden, while HideNavigation goes through its
  // steps each time.
  if (CollectionSettings.HideNavigation)
    HideNavigation();
  else
    ShowNavigation();
  BottomNotebook->setVisible(access > 0);
  // Without a collection no learning page and no move in the tree has anything to act on.
  BottomNotebook->setEnabled(db_.IsOpen);
  for (QToolButton* b : {HomeB, PElementB, ParentB, NElementB, EndB}) b->setEnabled(db_.IsOpen);
  TopicStatus->setVisible(level > 0);
  PriorityPanel->setVisible(level > 1);
  // The canvas's element menu at full access from Basic on; a right click on it only from the middle user
  // level on (the component menu filter).
  ScrollBox1->setContextMenuPolicy(access == alFullAccess && level > 0 ? Qt::CustomContextMenu : Qt::NoContextMenu);
  Learn->setEnabled(access > 0);
  AddNew->setEnabled(access == alFullAccess);
  // Visible and enabled are decided separately: from level 1 on the button is shown even without
  // full access, but greyed.
  AddNew->setVisible(access > 1 || level > 0);
  // The casts give the list a single element type, which a loop over a braced list of different
  // widget classes needs.
  for (QWidget* w : {static_cast<QWidget*>(Commit), static_cast<QWidget*>(ResetButton), static_cast<QWidget*>(Dismiss)})
    w->setVisible(level > 0);
  // The Format toolbar at Basic and above (beginners see only the learning buttons).
  if (FormatBar) FormatBar->setVisible(level > 0 && access == alFullAccess);
  ApplyUserLevelToNavigation();
  // A user level can be applied before core_ exists; these steps are then skipped. They stand at
  // the end because they depend on the history and the shown element, not on the level alone.
  if (core_) {
    core_->UpdateHistoryButtons();
    if (core_->ElementNo != 0) UpdateDisplayButtons();
  }
}

// The navigation and reading buttons from Basic on; the search button's menu from the top level.
void TElWind::ApplyUserLevelToNavigation() {
  // Buttons missing from the list, such as the previous, parent and next element, Back, Forward
  // and Contents, are left visible here, so a beginner at level 0 can still move about.
  const int level = CollectionSettings.UserLevel;
  for (QToolButton* b : {HomeB, EndB, SynchButton, InstantTranslation, InstantTranscription, HyperlinkBtn, PasteArticle,
                         ExtractButton, ClozeButton, MailButton, FindBtn})
    b->setVisible(level > 0);
  // From level 3 on the button gets a separate arrow that opens the popup. Setting a null menu
  // merely detaches the popup, so it can be attached again when the level rises.
  if (level > 2) {
    SearchButton->setMenu(SearchPopup);
    SearchButton->setPopupMode(QToolButton::MenuButtonPopup);
  } else {
    SearchButton->setMenu(nullptr);
    SearchButton->setPopupMode(QToolButton::DelayedPopup);
  }
}

// The setting is cleared before the early return, so it is right even when the bar is already in
// place. UpdateNavigationBar reads the setting and therefore has to come after it.
void TElWind::ShowNavigation() {
  CollectionSettings.HideNavigation = false;
  // isHidden asks whether the bar itself was hidden. A test of visibility would also fail while
  // the whole window is closed, and the steps below would then run without need.
  if (!NavigationBar->isHidden()) return;
  UpdateNavigationBar();
  if (menuWidget()) menuWidget()->setVisible(true);
  // The caption bar comes back; changing the frame hides the window until it is shown again.
  const bool shown = isVisible();
  setWindowFlag(Qt::FramelessWindowHint, false);
  // The visibility was noted before the flag changed, so a window that was on screen returns, and
  // one that was not stays closed.
  if (shown) show();
  if (OnApplyDefaultLayout) OnApplyDefaultLayout();
  SetDefaultFocus();
  // Without the main window on screen its menu is the only one the user has.
  if (MainWindowVisible && !MainWindowVisible() && OnGiveMainMenu) OnGiveMainMenu();
}

// The navigation bar shows exactly while the navigation is not hidden.
void TElWind::UpdateNavigationBar() { NavigationBar->setVisible(!CollectionSettings.HideNavigation); }

// Undoes what ShowNavigation sets up: the frame, the menu and the bar go, and the default layout
// is applied last, when the window has its final parts. The setting comes first because
// UpdateNavigationBar hides the bar by it.
void TElWind::HideNavigation() {
  CollectionSettings.HideNavigation = true;
  const bool shown = isVisible();
  setWindowFlag(Qt::FramelessWindowHint, true);
  if (shown) show();
  if (menuWidget()) menuWidget()->setVisible(false);
  UpdateNavigationBar();
  if (OnApplyDefaultLayout) OnApplyDefaultLayout();
}

// The list can be opened as soon as there is a way in either direction: with nothing behind and
// something ahead, Back is grey while Forward and History are enabled.
void TElWind::UpdateHistoryButtons(bool back, bool forward) {
  BackButton->setEnabled(back);
  ForwardButton->setEnabled(forward);
  HistoryButton->setEnabled(back || forward);
}

// ---------------------------------------------------------------------------------------------
// moves

void TElWind::BackButtonClick() { core_->BackButtonClick(); }

void TElWind::ForwardButtonClick() { core_->ForwardButtonClick(); }

// The shown element enters the history before the browser opens, so the list includes it. The
// buttons are refreshed after that because the addition can change what lies behind and ahead.
// With no element shown nothing is added, but the browser is still opened.
void TElWind::HistoryButtonClick() {
  if (db_.History && core_->ElementNo != 0) db_.History->Add(core_->ElementNo);
  core_->UpdateHistoryButtons();
  if (OnHistoryBrowser) OnHistoryBrowser();
}

void TElWind::NavigationButtonClick(QToolButton* sender) {
  using B = TElWindCore::TNavigationButton;
  // The table is built anew at each call, because its pointers are fields of this window. A null
  // sender or a button that is not in the table leads to no move.
  const std::pair<QToolButton*, B> buttons[] = {{HomeB, B::nbHome},
                                                 {PElementB, B::nbPreviousElement},
                                                 {ParentB, B::nbParent},
                                                 {NElementB, B::nbNextElement},
                                                 {EndB, B::nbEnd}};
  for (const auto& [button, target] : buttons)
    if (sender && sender == button) {
      core_->NavigationButtonClick(target);
      return;
    }
}

// A repetition not yet committed is dealt with before the contents window comes up, where the user
// could move to another element. This happens even when no handler is set to open the window.
void TElWind::OpenContents(bool select) {
  core_->ExecuteUncommittedRepetition(false);
  if (OnOpenContents) OnOpenContents(select);
}

// The contents window shows the element's branch and a browser opens on the element and its descendants.
void TElWind::MIBrowseBranchClick() {
  // Ctrl+Enter reaches this with the menu closed, so the greyed submenu alone cannot rule out a
  // call with no element shown.
  if (core_->ElementNo == 0) return;
  OpenContents(true);
  TContentsWindow& contents = EnsureContentsWindow(db_);
  // BrowseBranch is given no element number, so the window must be brought to the element first;
  // in the other order it could browse another branch.
  contents.MakeVisible(core_->ElementNo, true);
  contents.BrowseBranch(false);
}

// The contents window picks the branch the shown element moves to.
void TElWind::MIMoveElementClick() {
  if (core_->ElementNo == 0) return;
  OpenContents(false);
  TContentsWindow& contents = EnsureContentsWindow(db_);
  // The element is not moved here. The window is put into picking mode with the element's number,
  // and the cursor tells the user that a target branch is awaited.
  contents.Tree->setCursor(Qt::DragMoveCursor);
  contents.StartPicking(PickMode::Move, &contents, core_->ElementNo, 0, 0);
}

// A ladder in which a stage that finds something to do returns, so one key press takes one step
// back. With the text search open over a component being edited, the first Esc closes the search
// and the second reaches the editing. The order of the stages is thus what the user sees, and a
// new stage must return once it has used the press. The Presentation item runs the same ladder.
void TElWind::ExecuteEscProcedure() {
  try {
    // The windows over the element go first, one per Esc.
    if (TextSearchDlg && TextSearchDlg->isVisible()) {
      // Closing the dialog could leave the focus with another window, so this one is brought to
      // the front and made active.
      TextSearchDlg->close();
      raise();
      activateWindow();
      return;
    }
    if (TRepHistoryForm* history = RepetitionHistoryWindow(); history && history->isVisible()) {
      history->close();
      return;
    }
    if (core_->ElementNo == 0) return;
    // The spelling result and the translations are cleared without using up the press: the ladder
    // goes on to the next stage.
    host_->HideSpellResult();
    host_->UntranslateAll(true);
    if (GoBackInWebPages()) return;
    // Editing ends next, the current component first: edited texts are kept, the components go back to display.
    host_->SaveEditors();
    if (host_->SwitchEditingFocus(true, false)) {
      // Modes below emDisplay are editing and dragging, and just these are brought back to
      // display. A learning page has a mode above it and is left where it is.
      if (core_->ElementMode < emDisplay) core_->SetElementMode(emDisplay);
      return;
    }
    // Reached when no single component gave up its editing above; this ends editing for the
    // components together.
    if (host_->TerminateEditing()) {
      if (core_->ElementMode < emDisplay) core_->SetElementMode(emDisplay);
      return;
    }
    bool registryOpen = false;
    // The registry kinds run from 1 to 18. A kind whose window was not created gives null and is
    // passed over. The loop merely looks for a visible window; the closing is one call, so several
    // open registries take a single Esc.
    for (int k = 1; k <= 18; ++k)
      if (TRegistryForm* form = RegistryWindow(k); form && form->isVisible()) registryOpen = true;
    if (registryOpen) {
      CloseRegistryWindows();
      return;
    }
    // The handler returns true when it used the key press, which ends the ladder here.
    if (OnEscapeCloseWorkload && OnEscapeCloseWorkload()) return;
    // Only in display: an Esc that leaves editing or a learning page keeps the scripts and players going.
    if (core_->ElementMode == emDisplay) {
      TElWindScripts::Of(*this).TerminateScripts();
      StopAllPlayers();
    }
    // Reached in display and in the learning modes above it. Clearing a selection counts as the
    // step for this press, so a zoomed image stays until the next one.
    if (core_->ElementMode >= emDisplay && host_->RemoveTextSelections()) return;
    // The zoom ends before a pending image extract is finished, and both belong to the same press.
    if (ZoomedImage != 0) {
      EndZoom();
      if (ImageExtractPending()) FinishImageExtract();
      return;
    }
    core_->EscapeInElement();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error executing Esc procedure", &e);
  }
}

void TElWind::ComponentOrder1Click() {
  if (CurrentAccessLevel() != alFullAccess || core_->ElementNo == 0) return;
  // The components leave editing and dragging first: their editors hold what the save must see.
  core_->SetElementMode(emDisplay);
  // The rows for the editor are read from the component data after this save, so they include what
  // was typed just before. Cancelling the dialog keeps the order of the components, but the return
  // to display and the save remain done.
  SaveElement();
  TOrderEditor editor(this, ComponentOrderRows(host_->ComponentData()));
  if (ExecDialog(editor) != QDialog::Accepted) return;
  // A running script names components by number: it must not go on over the new order.
  TElWindScripts::Of(*this).TerminateScripts();
  host_->ApplyComponentOrder(editor.Order());
}

void TElWind::ShowAlignDialog() {
  if (CurrentAccessLevel() != alFullAccess) return;
  TAlignDlg dialog(this);
  // The choices are read while the dialog object still exists; it goes when this method returns.
  // Any result other than Accepted leaves the components where they are.
  if (ExecDialog(dialog) == QDialog::Accepted) host_->AlignSelectedComponents(dialog.Choices());
}

// The registry window of the kind shared by the components being edited, as a chooser for all of them.
void TElWind::MISelectionLinkClick() {
  if (CurrentAccessLevel() != alFullAccess) return;
  std::uint8_t kind = 0;
  // The kind is returned through the second argument. A group without a shared registry gives
  // false or kind 0, and the user is told why no window opens.
  if (!GetGroupPrimaryRegistry(host_->ComponentData(), kind) || kind == 0) {
    ShowInformation("All components must be of same type and in edit mode");
    return;
  }
  // The window must have been opened successfully before RegistryWindow is used, because that
  // lookup gives null for a kind without a window.
  if (!OpenRegistryWindow(kind, 0, nullptr)) return;
  // Nothing is linked yet: the registry window becomes a chooser and the link waits for the user's
  // choice. The member and component arguments are 0 because the target is the group being edited,
  // not one component as in MILinkMemberClick.
  RegistryWindow(kind)->OpenForLink(ltLinkSelected, this, 0, 0, ElementNo());
}

void TElWind::MILinkRegistryFontClick() {
  if (CurrentAccessLevel() != alFullAccess) return;
  // The condition here is the use of fonts and not a shared registry, since the kind is fixed to
  // the font registry. Otherwise this follows the same path as MISelectionLinkClick.
  if (!GroupUsesFonts(host_->ComponentData())) {
    ShowInformation("All components must use fonts and be in edit mode");
    return;
  }
  if (!OpenRegistryWindow(rkFont, 0, nullptr)) return;
  RegistryWindow(rkFont)->OpenForLink(ltLinkSelected, this, 0, 0, ElementNo());
}

void TElWind::MILinkExternalClick() {
  // The number is kept from before the file dialog, so the file goes to the component the command
  // was given for, even if another becomes current meanwhile.
  const int n = host_->CurrentComponent;
  if (CurrentAccessLevel() != alFullAccess || n < 1 || n > host_->ComponentCount()) return;
  if (!ComponentLinksOutsideFiles(host_->ComponentData().GetComponentType(n))) return;
  // A chooser set from outside takes precedence over the standard one. An empty name means that no
  // file was chosen, and the component then keeps what it shows.
  const std::string file = ChooseOpenFile ? ChooseOpenFile("Link outside file")
                                          : ChooseFileAt("", false);
  if (!file.empty()) host_->LinkExternalFile(n, file);
}

// The registry window of the component's kind as a chooser; Accept links the member to the component.
void TElWind::MILinkMemberClick() {
  if (CurrentAccessLevel() != alFullAccess || !host_->HasCurrentComponent()) return;
  const int n = host_->CurrentComponent;
  TComponentData& data = host_->ComponentData();
  // The component's type decides which registry is opened. Kind 0 means the type has none, and the
  // user gets a message in place of a window.
  const std::uint8_t kind = ComponentTypeToRegistryKind(data.GetComponentType(n));
  if (kind == 0) {
    ShowInformation("This component does not use a registry");
    return;
  }
  if (!OpenRegistryWindow(kind, 0, nullptr)) return;
  // Unlike the links for a group, this passes the member the component has now and the component's
  // number, which fits into one byte. The element number goes along so the chooser knows which
  // element it was opened for.
  RegistryWindow(kind)->OpenForLink(ltLinkComponent, this, data.GetRegistryMember(n, kind), std::uint8_t(n), ElementNo());
}
