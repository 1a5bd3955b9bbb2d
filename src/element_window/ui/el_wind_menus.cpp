// TElWind: the navigation bar, the element menu with its shortcuts, the user levels, and the moves
// through the history and the knowledge tree.
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

#include "collection/database.h"
#include "collection/settings.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/element_history.h"
#include "foundation/messages.h"

namespace {
QToolButton* MakeTool(QWidget* panel, const char* name, const QString& text, const QString& hint) {
  auto* b = new QToolButton(panel);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  b->setAutoRaise(true);
  panel->layout()->addWidget(b);
  return b;
}
}  // namespace

void TElWind::CreateNavigationBar() {
  NavigationBar = new QToolBar(this);
  NavigationBar->setObjectName("NavigationBar");
  NavigationBar->setMovable(false);
  NavigationBar->setFloatable(false);
  addToolBar(Qt::TopToolBarArea, NavigationBar);

  NavPanel = new QWidget(NavigationBar);
  NavPanel->setObjectName("NavPanel");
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
  SynchButton->setCheckable(true);
  ContentsButton = MakeTool(ButtonPanel, "ContentsButton", QString::fromStdString(Label(9)),
                            "Show the element in the contents window");
  SearchButton = MakeTool(ButtonPanel, "SearchButton", QString::fromStdString(Label(10)), "Search");
  SearchPopup = new QMenu(SearchButton);
  SearchPopup->setObjectName("SearchPopup");
  // Buttons of the reading and text commands; those commands connect to them.
  InstantTranslation = MakeTool(ButtonPanel, "InstantTranslation", "Tr", "Instant translation");
  InstantTranscription = MakeTool(ButtonPanel, "InstantTranscription", "Ph", "Instant transcription");
  HyperlinkBtn = MakeTool(ButtonPanel, "HyperlinkBtn", "Ref", "Go to the source");
  PasteArticle = MakeTool(ButtonPanel, "PasteArticle", "Paste", "Paste an article");
  ExtractButton = MakeTool(ButtonPanel, "ExtractButton", "Extract", "Extract");
  ClozeButton = MakeTool(ButtonPanel, "ClozeButton", "Cloze", "Cloze deletion");
  MailButton = MakeTool(ButtonPanel, "MailButton", "Mail", "Mail the element");
  FindBtn = MakeTool(ButtonPanel, "FindBtn", "Find", "Find text");
  for (QToolButton* b : {InstantTranslation, InstantTranscription, HyperlinkBtn, PasteArticle, ExtractButton,
                         ClozeButton, MailButton, FindBtn})
    b->setEnabled(false);
  NavigationBar->addWidget(ButtonPanel);

  connect(HomeB, &QToolButton::clicked, this, [this] { HomeBClick(); });
  connect(PElementB, &QToolButton::clicked, this, [this] { core_->Previoushierarchyelement1Click(); });
  connect(ParentB, &QToolButton::clicked, this, [this] { core_->MIParentElementClick(); });
  connect(NElementB, &QToolButton::clicked, this, [this] { core_->Nexthierarchyelement1Click(); });
  connect(EndB, &QToolButton::clicked, this, [this] { EndBClick(); });
  connect(BackButton, &QToolButton::clicked, this, [this] { BackButtonClick(); });
  connect(ForwardButton, &QToolButton::clicked, this, [this] { ForwardButtonClick(); });
  connect(HistoryButton, &QToolButton::clicked, this, [this] { HistoryButtonClick(); });
  connect(ContentsButton, &QToolButton::clicked, this, [this] { OpenContents(true); });
  connect(SynchButton, &QToolButton::toggled, this, [this](bool down) {
    if (down && OnElementShown && core_ && core_->ElementNo != 0) OnElementShown(core_->ElementNo);
  });
}

void TElWind::CreateMenus() {
  ElementMenu = new QMenu(this);
  ElementMenu->setObjectName("ElementMenu");
  auto add = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& key, const QString& hint,
                    auto handler) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setStatusTip(hint);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, handler);
    menu->addAction(a);
    addAction(a);  // the shortcut works while the menu is not shown
    return a;
  };
  QMenu* navigate = ElementMenu->addMenu("&Navigate");
  navigate->setObjectName("MINavigate");
  add(navigate, "MIBack", "&Back", QKeySequence(Qt::ALT | Qt::Key_Left), "Return to the recently visited element",
      [this] { BackButtonClick(); });
  add(navigate, "MIForward", "&Forward", QKeySequence(Qt::ALT | Qt::Key_Right),
      "Move forwards on the history list (i.e. list of recently visited elements)", [this] { ForwardButtonClick(); });
  add(navigate, "Nexthierarchyelement1", "&Next element", QKeySequence(Qt::ALT | Qt::Key_PageDown),
      "Go to the next element in the knowledge tree", [this] { core_->Nexthierarchyelement1Click(); });
  add(navigate, "Previoushierarchyelement1", "&Previous element", QKeySequence(Qt::ALT | Qt::Key_PageUp),
      "Go to the previous element in the knowledge tree", [this] { core_->Previoushierarchyelement1Click(); });
  add(navigate, "MINextSibling", "Next &sibling", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_PageDown),
      "Go to the next sibling of the current element", [this] { core_->MINextSiblingClick(); });
  add(navigate, "MIPreviousSibling", "Previous s&ibling", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_PageUp),
      "Go to the previous sibling of the current element", [this] { core_->MIPreviousSiblingClick(); });
  add(navigate, "MIParentElement", "P&arent", QKeySequence(Qt::CTRL | Qt::Key_Up), "Go to the parent element",
      [this] { core_->MIParentElementClick(); });
  add(navigate, "FirstElement1", "F&irst element", QKeySequence(Qt::CTRL | Qt::Key_Home), "Go to the first element",
      [this] { HomeBClick(); });
  add(navigate, "LastElement1", "&Last element", QKeySequence(Qt::CTRL | Qt::Key_End), "Go to the last element",
      [this] { EndBClick(); });

  QMenu* learning = ElementMenu->addMenu("&Learning");
  learning->setObjectName("MILearning");
  add(learning, "MIRemember", "&Remember", QKeySequence(Qt::CTRL | Qt::Key_M),
      "Memorize the element and introduce it into the learning process", [this] {
        core_->MemorizeCurrentElement(0);
        core_->ResumePreviousLearningMode();
      });
  add(learning, "MIReset", "&Forget", QKeySequence(Qt::CTRL | Qt::Key_R),
      "Remove the currently displayed element from the learning process", [this] {
        core_->ForgetElement(true, true);
        core_->ResumePreviousLearningMode();
      });
  add(learning, "MIDismiss", "&Dismiss", QKeySequence(Qt::CTRL | Qt::Key_D),
      "Ignore the current element in the learning process", [this] {
        core_->DismissCurrentElement();
        core_->ResumePreviousLearningMode();
      });
  add(learning, "MITestRepetition", "&Test repetition", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
      "Make a repetition of the element that is not recorded", [this] { StartTestRepetition(); });
  add(learning, "InvCancelgrade1", "Cancel &grade", QKeySequence(Qt::ALT | Qt::Key_G), "Cancel the just provided grade",
      [this] {
        if (ActivePage() == PageNextRepetition) core_->CancelGivenGrade();
      });

  ScrollBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ScrollBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (ScrollBox1->contextMenuPolicy() == Qt::CustomContextMenu) ElementMenu->popup(ScrollBox1->mapToGlobal(p));
  });
}

// ---------------------------------------------------------------------------------------------
// user levels

void TElWind::ApplyUserLevel() {
  const int access = CurrentAccessLevel();
  const int level = CollectionSettings.UserLevel;
  if (CollectionSettings.HideNavigation)
    HideNavigation();
  else
    ShowNavigation();
  BottomNotebook->setVisible(access > 0);
  TopicStatus->setVisible(level > 0);
  PriorityPanel->setVisible(level > 1);
  ScrollBox1->setContextMenuPolicy(access == alFullAccess && level > 0 ? Qt::CustomContextMenu : Qt::NoContextMenu);
  Learn->setEnabled(access > 0);
  AddNew->setEnabled(access == alFullAccess);
  AddNew->setVisible(access > 1 || level > 0);
  for (QWidget* w : {static_cast<QWidget*>(Commit), static_cast<QWidget*>(ResetButton), static_cast<QWidget*>(Dismiss)})
    w->setVisible(level > 0);
  for (QToolButton* b : {HomeB, EndB, SynchButton, InstantTranslation, InstantTranscription, HyperlinkBtn, PasteArticle,
                         ExtractButton, ClozeButton, MailButton, FindBtn})
    b->setVisible(level > 0);
  if (level > 2) {
    SearchButton->setMenu(SearchPopup);
    SearchButton->setPopupMode(QToolButton::MenuButtonPopup);
  } else {
    SearchButton->setMenu(nullptr);
    SearchButton->setPopupMode(QToolButton::DelayedPopup);
  }
  if (core_) {
    core_->UpdateHistoryButtons();
    if (core_->ElementNo != 0) UpdateDisplayButtons();
  }
}

void TElWind::ShowNavigation() {
  CollectionSettings.HideNavigation = false;
  if (!NavigationBar->isHidden()) return;
  NavigationBar->setVisible(true);
  if (menuWidget()) menuWidget()->setVisible(true);
  // The caption bar comes back; changing the frame hides the window until it is shown again.
  const bool shown = isVisible();
  setWindowFlag(Qt::FramelessWindowHint, false);
  if (shown) show();
  if (OnApplyDefaultLayout) OnApplyDefaultLayout();
  SetDefaultFocus();
}

void TElWind::HideNavigation() {
  CollectionSettings.HideNavigation = true;
  const bool shown = isVisible();
  setWindowFlag(Qt::FramelessWindowHint, true);
  if (shown) show();
  if (menuWidget()) menuWidget()->setVisible(false);
  NavigationBar->setVisible(false);
  if (OnApplyDefaultLayout) OnApplyDefaultLayout();
}

void TElWind::UpdateHistoryButtons(bool back, bool forward) {
  BackButton->setEnabled(back);
  ForwardButton->setEnabled(forward);
  HistoryButton->setEnabled(back || forward);
}

// ---------------------------------------------------------------------------------------------
// moves

void TElWind::BackButtonClick() { core_->BackButtonClick(); }

void TElWind::ForwardButtonClick() { core_->ForwardButtonClick(); }

void TElWind::HistoryButtonClick() {
  if (db_.History && core_->ElementNo != 0) db_.History->Add(core_->ElementNo);
  core_->UpdateHistoryButtons();
  if (OnHistoryBrowser) OnHistoryBrowser();
}

void TElWind::HomeBClick() { core_->HomeBClick(); }

void TElWind::EndBClick() { core_->EndBClick(); }

void TElWind::OpenContents(bool select) {
  core_->ExecuteUncommittedRepetition(false);
  if (OnOpenContents) OnOpenContents(select);
}

void TElWind::ExecuteEscProcedure() {
  try {
    if (core_->ElementNo == 0) return;
    if (GoBackInWebPages()) return;
    // Editing ends first: edited texts are kept and the components go back to display.
    host_->SaveEditors();
    if (host_->TerminateEditing()) {
      if (core_->ElementMode < emDisplay) core_->SetElementMode(emDisplay);
      return;
    }
    core_->EscapeInElement();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error executing Esc procedure", &e);
  }
}
