// TElWind: searching a string in the texts of the shown element (the find dialog, F3, the Find
// button), the element's hyperlink button and the hyperlinks of its components and pages.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>

#include "collection/database.h"
#include "components/naming.h"
#include "components/ui/web_control.h"
#include "element_window/references_text.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/menu_items.h"
#include "foundation/access_level.h"
#include "foundation/element_history.h"
#include "foundation/html_editing_rules.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/numbers.h"
#include "foundation/text_helpers.h"
#include "foundation/ui/text_search_dialog.h"
#include "navigation/contents_editing.h"
#include "navigation/text_search.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/find_dialog.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
// Texts, RTF texts and pages take part in a search; MISearchTextClick and FindBtnClick both decide
// by this test.
bool IsSearchable(std::uint8_t t) { return t == ctText || t == ctRTF || t == ctHTML; }
}  // namespace

// The dialog is made on the first request and kept, so its find callback is connected once and
// later searches get the same object. ShowSearchDialog receives it from two places, and
// TextSearchDlgFind reads its options back through this same accessor.
TTextSearchDlg& TElWind::SearchDialog() {
  if (!TextSearchDlg) {
    TextSearchDlg = new TTextSearchDlg(this);
    TextSearchDlg->OnFind = [this] { TextSearchDlgFind(); };
  }
  return *TextSearchDlg;
}

void TElWind::MISearchTextClick() {
  TComponentHost& host = *host_;
  if (!host.HasCurrentComponent()) return;
  const int n = host.CurrentComponent;
  const std::uint8_t t = host.GetType(n);
  // Without a searchable text the command ends here and no search is started.
  if (!IsSearchable(t)) {
    // Not a text: the first text that can be edited is edited instead.
    EditFirst('Q');
    return;
  }
  // The state must be read before it is set to 0 below. Marks are cleared only on a page that is
  // in another state; on a page already in state 0 they stay, because FindNextInHTML needs both
  // HighlightShown and state 0 to go on to the next hit without the dialog.
  if (t == ctHTML && host.ComponentData().GetComponentState(n) != 0)
    if (auto* web = qobject_cast<TWeb*>(host.Control(n))) web->ClearSearchHighlight();
  host.SetComponentState(n, 0);
  SetDefaultFocus();
  TextSearchRunning = true;
  StartTextSearch(n, false);
}

// True means that a further hit was found on a page without asking. False covers the rest: the
// dialog was shown, or the component holds no searchable text. With noFindNext set, a page goes to
// the dialog even if it still shows the marks of an earlier search.
bool TElWind::StartTextSearch(int compNo, bool noFindNext) {
  TextSearchRunning = true;
  TComponentHost& host = *host_;
  const std::uint8_t t = host.GetType(compNo);
  if (t == ctText || t == ctRTF) {
    host.SetComponentState(compNo, 0);
    // The dialog answers through a callback, so the component is remembered here;
    // TextSearchDlgFind searches this number and not whichever component is current by then.
    SearchedComponent = compNo;
    ShowSearchDialog(SearchDialog(), 9, Q(lastSearch_));
    return false;
  }
  if (t == ctHTML) return FindNextInHTML(compNo, noFindNext);
  return false;
}

bool TElWind::FindNextInHTML(int compNo, bool noFindNext) {
  TComponentHost& host = *host_;
  auto* web = qobject_cast<TWeb*>(host.Control(compNo));
  // The order of the conditions matters: FindText moves on to the next hit, so it comes last and
  // runs only when the page is marked, in state 0 and the caller allows going on. A miss falls
  // through to the dialog, which offers the last text again.
  if (web && web->HighlightShown && host.ComponentData().GetComponentState(compNo) == 0 && !noFindNext &&
      web->FindText(Q(lastSearch_)))
    return true;
  host.SetComponentState(compNo, 0);
  SearchedComponent = compNo;
  ShowSearchDialog(SearchDialog(), 10, Q(lastSearch_));
  return false;
}

// Runs when the dialog reports a text. Each component type has its own search: the memo through
// FindTextInControl, the RTF view through Qt's find, the page by marking the text and then going
// to a hit. All of them set found, which decides about the message and about KeepSelection.
void TElWind::TextSearchDlgFind() {
  TTextSearchDlg& dialog = SearchDialog();
  const QString text = dialog.FindText();
  if (text.isEmpty()) {
    SetDefaultFocus();
    return;
  }
  // Stored before any searching, because the page branch calls StartTextSearch, and FindNextInHTML
  // looks for lastSearch_ rather than for the dialog's text. An empty input returned above, so it
  // leaves the previous search text in place.
  lastSearch_ = text.toStdString();
  TComponentHost& host = *host_;
  const int n = SearchedComponent;
  const std::uint8_t t = host.GetType(n);
  bool found = false;
  QTextDocument::FindFlags flags;
  if (dialog.MatchCase()) flags |= QTextDocument::FindCaseSensitively;
  if (dialog.WholeWord()) flags |= QTextDocument::FindWholeWords;
  // Qt searches forward unless told otherwise, so the flag is set for the upward direction. The
  // memo's options further down work the other way round: frDown is set for the downward
  // direction.
  if (!dialog.Down()) flags |= QTextDocument::FindBackward;
  if (t == ctText) {
    TComponentEditor* editor = host.Editor(n);
    const std::uint32_t options = (dialog.MatchCase() ? frMatchCase : 0u) | (dialog.WholeWord() ? frWholeWord : 0u) |
                                  (dialog.Down() ? frDown : 0u);
    if (editor && editor->Memo) found = FindTextInControl(editor->Memo, lastSearch_, options);
  } else if (t == ctRTF) {
    if (auto* rtf = qobject_cast<TRtfView*>(host.Control(n))) found = rtf->find(text, flags);
  } else if (t == ctHTML) {
    auto* web = qobject_cast<TWeb*>(host.Control(n));
    // When the control is no page or its document does not become ready, found stays false and the
    // search ends with the message below.
    if (web && web->WaitForDocument()) {
      const bool marked = web->HighlightSearchText(text);
      dialog.CloseSearch();
      if (marked) {
        // The text has just been marked, so this normally takes the find-next path. If there is no
        // hit after the current selection, the call returns false and has already brought the
        // dialog up again.
        found = StartTextSearch(n, false);
        if (!found) {
          // From the start once more.
          web->SetSelection(0, 0);
          found = StartTextSearch(n, false);
        }
      } else {
        // A hit the page splits over elements (a highlighted code line, a word half in bold) gets no mark,
        // but is found all the same; else the dialog stays for another text.
        found = web->FindText(text) || (web->SetSelection(0, 0) && web->FindText(text));
        // FindText has just failed from the selection and from the start, so noFindNext is true:
        // another attempt would be pointless and the dialog is shown directly.
        if (!found) StartTextSearch(n, true);
      }
      // Closed a second time because the first attempt above may have reopened the dialog before
      // the attempt from the start found the text.
      if (found) dialog.CloseSearch();
    }
  }
  // The window's next activation leaves the hit where it is instead of going back to the read-point.
  if (found) KeepSelection = true;
  // A missing editor or a control of another type also ends here, since found is set only by a
  // search that succeeded.
  if (!found)
    ShowInformation("Search string not found: \"" + lastSearch_ + "\"\r\n\r\nComponent #" + std::to_string(n) + " (" +
                    ComponentTypeName(t) + ")\r\n" + ElementCaption(ElementNo()));
  // Found or not, the keys go back to the element.
  SetDefaultFocus();
}

// Runs each time the menu is about to open, so the items follow the current component and the
// callbacks set at that moment. They are looked up by the object names given in
// CreateSearchAndLinkItems; after a renaming there, the null checks here would skip the item
// silently.
void TElWind::SearchPopupPopup() {
  SearchButton->setDown(false);
  // The menu's items belong to the window.
  if (QAction* find = findChild<QAction*>("MIFindInText")) find->setEnabled(host_->HasCurrentComponent());
  if (QAction* a = findChild<QAction*>("MISearchSubstring")) a->setEnabled(bool(OnSearchSubstring));
  if (QAction* a = findChild<QAction*>("MISearchLexicon")) a->setEnabled(bool(OnSearchLexicon));
}

// The search button calls this directly, without passing the menu that greys the item out, so the
// callback has to be tested here too.
void TElWind::MISearchSubstringClick() {
  if (OnSearchSubstring) OnSearchSubstring();
}

void TElWind::MISearchLexiconClick() {
  if (OnSearchLexicon) OnSearchLexicon();
}

void TElWind::FindBtnClick() {
  TComponentHost& host = *host_;
  const int count = host.ComponentCount();
  int n = 0;
  const int from = host.HasCurrentComponent() ? host.CurrentComponent : 1;
  for (int k = 0; k < count && n == 0; ++k) {
    // Walks through all components once, beginning with the current one and wrapping at the end.
    // With 4 components and number 3 current, k = 0 to 3 gives 3, 4, 1, 2. Without components the
    // loop body does not run, so there is no division by zero.
    const int c = (from - 1 + k) % count + 1;
    if (IsSearchable(host.GetType(c))) n = c;
  }
  // A video page has nothing to search: the component after it is taken.
  if (n != 0 && host.GetType(n) == ctHTML && IsYouTubeMarkup(host.GetComponentText(n))) ++n;
  // The second test catches a video page that was the last component: n was raised past the count.
  if (n == 0 || n > count) {
    ShowInformation("This element does not contain texts that can be searched");
    return;
  }
  // Changing the component and starting the search both happen under the lock. The value returned
  // here has to be handed back to UnlockDeactivation, and the return for elements without texts
  // lies before the lock.
  const bool changed = core_->LockDeactivation(true);
  host.SetCurrentComponent(n);
  // Passing true makes the button ask for a text even on a page where F3 would go on to the next
  // hit.
  StartTextSearch(n, true);
  core_->UnlockDeactivation(changed);
}

// ---------------------------------------------------------------------------------------------
// hyperlinks

void TElWind::HyperlinkBtnClick(Qt::KeyboardModifiers modifiers) {
  TComponentData& data = host_->ComponentData();
  // This link belongs to the element as a whole; the links of single components are read with
  // GetHyperlink and a component number.
  const std::int32_t target = data.Parameters.Hyperlink;
  auto clear = [&] {
    data.Parameters.Hyperlink = 0;
    core_->SetModifyStatus(msOwnData);
    HyperlinkBtn->setEnabled(false);
  };
  // Shift and Ctrl together remove the link instead of following it. The return stands outside the
  // access test, so a user without full access does not jump to the target by this click either.
  if ((modifiers & Qt::ShiftModifier) && (modifiers & Qt::ControlModifier)) {
    if (CurrentAccessLevel() == alFullAccess) clear();
    return;
  }
  if (target == 0) return;
  // The element's own reference tells where the lost source was.
  const std::string reference = ReferenceBlockAsText(CurrentReference());
  if (db_.ElementExists(target) && !db_.IsDeleted(target)) {
    GoToElement(target);
    return;
  }
  // A link whose target is gone is removed on the spot, which also disables the button. Without
  // full access the link stays and only the message appears.
  if (CurrentAccessLevel() == alFullAccess) clear();
  ShowInformation("The element #" + std::to_string(target) + " has already been deleted" +
                  (reference.empty() ? std::string() : "\r\n\r\n" + reference));
}

// All changes of a component's link go through here: choosing, typing and deleting, where target 0
// removes it. Access and the range 1 to ComponentCount are tested again because a choice from the
// contents window arrives later, when the element may have changed. A refused call returns
// silently.
void TElWind::StoreHyperlink(int compNo, std::int32_t target) {
  if (CurrentAccessLevel() != alFullAccess || compNo < 1 || compNo > host_->ComponentCount()) return;
  host_->ComponentData().SetHyperlink(compNo, target);
  core_->SetModifyStatus(msTemplateLook | msOwnData);
  host_->SetComponentCursors(compNo);
}

// Completes a choice made in the contents window. The element must be shown again first, since
// StoreHyperlink writes into the data of the element on display.
void TElWind::SetHyperlink(std::int32_t element, int compNo, std::int32_t target) {
  try {
    GoToElement(element);
    StoreHyperlink(compNo, target);
    if (host_->HasCurrentComponent()) host_->SetComponentState(host_->CurrentComponent, 2);
    ActivateWindow();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set a new hyperlink", &e);
  }
}

void TElWind::MIHyperlinkClick() {
  TComponentHost& host = *host_;
  if (CurrentAccessLevel() != alFullAccess || !host.HasCurrentComponent()) return;
  const int n = host.CurrentComponent;
  // The contents window's closing takes this name off again and brings back the arrangement below it.
  if (OnPushContentsLayout) OnPushContentsLayout();
  // The contents window's Accept hands the chosen element back to the element it was asked for.
  TContentsWindow::SetPickHandler(PickMode::Hyperlink, [](QObject* caller, const TPickState& pick, std::int32_t picked) {
    // The handler runs after MIHyperlinkClick has returned, so it captures nothing and checks that
    // the window that asked is still the present one. The element and component numbers given to
    // StartPicking come back as pick.Element and pick.Flag.
    if (ElWind && static_cast<QObject*>(ElWind) == caller) ElWind->SetHyperlink(pick.Element, pick.Flag, picked);
  });
  EnsureContentsWindow(db_).StartPicking(PickMode::Hyperlink, this, ElementNo(), n, host.ComponentData().GetHyperlink(n));
}

void TElWind::MIHyperlinkNumberClick() {
  TComponentHost& host = *host_;
  if (CurrentAccessLevel() != alFullAccess || !host.HasCurrentComponent()) return;
  const int n = host.CurrentComponent;
  std::string selected = host.ReadSelection(false);
  std::int32_t target = 0;
  std::string digits = selected;
  TrimCharSet(digits, MakeCharSet(" #"), true, true);
  // At most nine digits are accepted, so the largest value, 999999999, fits in 32 bits and stoi
  // cannot overflow. A selected "#123 " is trimmed to "123" and proposes 123, while "12a" proposes
  // nothing and the present link is used instead.
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos && digits.size() < 10)
    target = std::stoi(digits);
  if (target == 0) target = host.ComponentData().GetHyperlink(n);
  for (;;) {
    // Zero is allowed and passes the deletion test, so typing 0 removes the link through
    // StoreHyperlink. A deleted target brings the question back; cancelling it leaves the link as
    // it was.
    if (!GetIntValue("Input hyperlink", target, 0, db_.ElementCount())) return;
    if (target > 0 && db_.IsDeleted(target)) {
      ShowInformation("Element #" + std::to_string(target) + " has been deleted");
      continue;
    }
    break;
  }
  StoreHyperlink(n, target);
  host.SetComponentState(n, 2);
}

void TElWind::MIDeleteHyperlinkClick() {
  TComponentHost& host = *host_;
  if (CurrentAccessLevel() != alFullAccess || !host.HasCurrentComponent()) return;
  const int n = host.CurrentComponent;
  const std::int32_t target = host.ComponentData().GetHyperlink(n);
  if (target == 0) return;
  std::string title;
  db_.GetDisplayTitle(target, title);
  if (AskYesNo("Delete hyperlink?\r\nComponent: " + host.DescribeComponent(n) + "\r\nHyperlink: " + title) != mrYes)
    return;
  StoreHyperlink(n, 0);
  host.SetComponentState(n, 2);
}

void TElWind::MILinkToURLClick() {
  if (!host_->HasCurrentComponent()) return;
  std::string address = "https://";
  if (!InputText("World Wide Web Address", "Input URL", address)) return;
  address = WebLinkAddress(address);
  if (address.empty()) return;
  host_->InsertLink(host_->CurrentComponent, address);
}

void TElWind::MILinkToElementNoClick() {
  if (!host_->HasCurrentComponent()) return;
  // Looks for a number to propose: first in the selection, then on the clipboard, then the first
  // entry of the back history, and finally 1. It is only the default of the question that follows.
  std::int32_t n = IntegerInText(host_->ReadSelection(false));
  if (n <= 0) n = IntegerInText(QApplication::clipboard()->text().toStdString());
  if (n <= 0 && db_.History && db_.History->Back.Count() > 0) n = db_.History->Back.First();
  if (n <= 0) n = 1;
  // The main window's question, which refuses a deleted element.
  n = OnAskElementNumber ? OnAskElementNumber(n) : 0;
  // A missing OnAskElementNumber counts as a cancelled question, so nothing is inserted.
  if (n <= 0) return;
  // The link carries the number in its text: element 57 becomes "KorvantisElementNo=(57)".
  host_->InsertLink(host_->CurrentComponent, "KorvantisElementNo=(" + std::to_string(n) + ")");
}

// ---------------------------------------------------------------------------------------------
// the items of this file in the window's menus and on its buttons

void TElWind::CreateSearchAndLinkItems(QMenu* componentMenu) {
  // The names passed to these items are their object names, by which SearchPopupPopup and
  // PrepareSearchAndLinkItems find them again. The part of a label after the tab is only
  // displayed; it registers no key.
  auto item = [this](auto&&... args) { return AddMenuItem(this, args...); };
  // Ctrl+F is the main window's key of the same search.
  item(SearchPopup, "MISearchSubstring", tr("&Find elements...\tCtrl+F"), tr("Search the texts of the collection"),
       [this] { MISearchSubstringClick(); });
  item(SearchPopup, "MISearchLexicon", tr("&Lexicon"), tr("Search the words of the lexicon"),
       [this] { MISearchLexiconClick(); });
  connect(SearchButton, &QToolButton::clicked, this, [this] { MISearchSubstringClick(); });
  // F3 from anywhere in the window; the search button's menu names it.
  item(SearchPopup, "MIFindInText", tr("Find in &text\tF3"), tr("Search a string in the current component"),
       [this] { MISearchTextClick(); });
  connect(SearchPopup, &QMenu::aboutToShow, this, [this] { SearchPopupPopup(); });
  // The component menu offers the same search for the text it is about.
  item(componentMenu, "MISearchText", tr("Search &text\tF3"), tr("Search a string in the current component"),
       [this] { MISearchTextClick(); });
  connect(HyperlinkBtn, &QToolButton::clicked, this, [this] { HyperlinkBtnClick(QApplication::keyboardModifiers()); });

  QMenu* links = componentMenu->findChild<QMenu*>("MILinksMenu");
  if (!links) links = AddSubmenu(componentMenu, "MILinksMenu", tr("&Link"));
  links->addSeparator();
  item(links, "MIFontLink", tr("&Font..."), tr("Link a font of the font registry to the component"),
       [this] { host_->MILinkFontClick(); });
  item(links, "MIHyperlink", tr("&Hyperlink...\tCtrl+K"), tr("Choose the element the component links to"),
       [this] { MIHyperlinkClick(); });
  item(links, "MIHyperlinkNumber", tr("Hyperlink &number..."), tr("Type the element the component links to"),
       [this] { MIHyperlinkNumberClick(); });
  item(links, "MIDeleteHyperlink", tr("Delete h&yperlink"), tr("Remove the component's hyperlink"),
       [this] { MIDeleteHyperlinkClick(); });

  // The last item of the component's File menu.
  QMenu* files = componentMenu->findChild<QMenu*>("MIEditMenu");
  item(files ? files : componentMenu, "MIViewSource", tr("View so&urce...\tCtrl+Shift+F6"),
       tr("View or edit the source file in notepad"), [this] { MIViewSourceClick(); });
  item(componentMenu, "MIFilter", tr("&Filter\tF6"), tr("Filter the codes of the formatted text"),
       [this] { MIFilterClick(); });
  // The keys work whatever the menu last showed; the commands check the component themselves.
  const struct {
    const char* name;
    QKeySequence key;
    void (TElWind::*command)();
  } keys[] = {{"InvFindInText", QKeySequence(Qt::Key_F3), &TElWind::MISearchTextClick},
              {"InvHyperlink", QKeySequence(Qt::CTRL | Qt::Key_K), &TElWind::MIHyperlinkClick},
              {"InvViewSource", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), &TElWind::MIViewSourceClick},
              {"InvFilter", QKeySequence(Qt::Key_F6), &TElWind::InvFilterClick}};
  // The keys get actions of their own on the window, because Qt does not fire the shortcut of a
  // disabled action and the menu items are disabled for some components.
  for (const auto& k : keys) {
    auto* a = new QAction(this);
    a->setObjectName(k.name);
    a->setShortcut(k.key);
    a->setShortcutContext(Qt::WindowShortcut);
    // The member pointer is copied into the lambda, since the table is local and gone once this
    // method returns.
    connect(a, &QAction::triggered, this, [this, command = k.command] { (this->*command)(); });
    addAction(a);
  }
}

void TElWind::PrepareSearchAndLinkItems() {
  const int n = host_->CurrentComponent;
  const std::uint8_t t = host_->GetType(n);
  const bool full = CurrentAccessLevel() == alFullAccess;
  for (const char* name : {"MIHyperlink", "MIHyperlinkNumber", "MIDeleteHyperlink"})
    if (QAction* a = findChild<QAction*>(name)) a->setEnabled(full);
  // Narrows the access rule set in the loop above: deleting also needs a current component that
  // has a link. GetHyperlink is reached only after the component test.
  if (QAction* a = findChild<QAction*>("MIDeleteHyperlink"))
    a->setEnabled(full && host_->HasCurrentComponent() && host_->ComponentData().GetHyperlink(n) != 0);
  if (QAction* a = findChild<QAction*>("MIViewSource")) {
    a->setVisible(t == ctText || t == ctRTF || t == ctHTML || t == ctScript);
    // Scripts open in the script editor.
    a->setEnabled(CanViewSource());
  }
  if (QAction* a = findChild<QAction*>("MISearchText")) {
    const bool searchable = t == ctText || t == ctRTF || t == ctHTML;
    a->setVisible(searchable);
    a->setEnabled(searchable && ElementNo() != 0);
  }
  // A reader without full access still sees the filter item on RTF texts and pages, but greyed
  // out.
  if (QAction* a = findChild<QAction*>("MIFilter")) {
    a->setVisible(t == ctRTF || t == ctHTML);
    a->setEnabled(full && (t == ctRTF || t == ctHTML));
  }
}
