// The main window's searches of the collection: the element-finding dialog and its dispatch, a browser's
// texts, the selected text, the Unicode find dialog and the web search tools.
#include <QMenu>
#include <exception>

#include "collection/database.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/ui/text_search_dialog.h"
#include "navigation/text_search.h"
#include "navigation/ui/browser.h"
#include "navigation/ui/contents_window.h"
#include "navigation/ui/find_dialog.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "shell/ui/kr_main.h"

namespace {

std::string SelectedText() {
  if (!ElWind) return {};
  return ElWind->Components().ReadSelection(false);
}

}  // namespace

void TKRMain::BuildSearchCommands() {
  QMenu* s = SearchMenu;
  QAction* first = s->actions().isEmpty() ? nullptr : s->actions().first();
  auto item = [&](const char* name, const char* text, QKeySequence key, std::function<void()> run) {
    auto* a = new QAction(tr(text), s);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, std::move(run));
    s->insertAction(first, a);
    return a;
  };
  item("MIFindElements", "&Find elements...", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { ActFindStringExecute(); });
  item("MIFindSubstring", "Find &texts...", {}, [this] { MIFindSubstringClick(); });
  item("MIFindSelection", "Find se&lection", {}, [this] { MIFindSelectionClick(); });
  item("MIFindUnicode", "Find &Unicode text...", {}, [this] { MIFindUnicodeClick(); });
  item("Websearch2", "&Web search...", QKeySequence(Qt::CTRL | Qt::Key_F3), [this] { Websearch2Click(); });
  s->insertSeparator(first);
  FindDlg(this).OnFind = [this] { FindAction(); };
  // Made with the main window, which owns it, before any contents window asks for it.
  FindDialog();
}

void TKRMain::ActFindStringExecute() {
  if (!CollectionIsOpen()) return;
  // Read-only access is refused when the search runs (ExecuteSearch), not as the dialog opens.
  // There is no system find dialog to take for a translated interface: the program's own serves both.
  FindDlg(this).OnFind = [this] { FindAction(); };
  ShowSearchDialog(3, this);
}

void TKRMain::FindAction() {
  CloseSearchDialog();
  ExecuteSearch();
}

void TKRMain::ExecuteSearch() {
  if (CurrentAccessLevel() == alReadOnly) {
    ShowInformation("Cannot search in Read-Only mode");
    return;
  }
  try {
    switch (Search.SearchKind) {
      case 2:
      case 3:
        SearchTexts();
        break;
      case 5:
        // Only what lies in the set the browser wrote as it opened the dialog.
        SearchTexts();
        RestrictSearchResults(JoinPath(TheCollection().SubsetsFolder(), "searched_browser.sub"));
        break;
      case 4:
        // The contents window that opened the dialog looks for the title.
        if (TContentsWindow* contents = ActiveContents() ? ActiveContents() : ContentsWindow())
          contents->FindTitle(FindDialog().FindText().toStdString());
        break;
      case 8: {
        // Only what lies in the contents window's branch, as the branch stands now.
        SearchTexts();
        const std::string branch = JoinPath(TheCollection().SubsetsFolder(), "searched_branch.sub");
        // Results not narrowed to the branch would claim to lie in it.
        if (!SaveSearchedBranch(branch)) return;
        RestrictSearchResults(branch);
        break;
      }
      default: break;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error searching for strings", &e);
  }
  ShowSearchResults();
}

void TKRMain::ShowSearchResults() {
  switch (Search.SearchKind) {
    case 0:
    case 2: ShowRegistrySearchResults(); break;
    case 3:
    case 5:
    case 8: ShowSearchBrowser(); break;
    default: break;
  }
}

void TKRMain::ShowRegistrySearchResults() {
  const bool none = ReportNoHits();
  OpenRegSubset(Search.SearchRegistryKind, none ? Search.SearchSubset : Search.SearchSubset + 1);
}

void TKRMain::ShowSearchBrowser() {
  try {
    if (ReportNoHits()) return;
    const std::int32_t shown = ElWind ? ElWind->ElementNo() : 0;
    BrowseSubsetFile(SearchResultFile(0));
    if (TBrowser* b = BrowserOfKind(ikSubset))
      b->setWindowTitle(UsersCaption(b->ElementCount(), "\"" + QString::fromStdString(Search.SearchPattern) + "\""));
    // The element is shown again so the found text can be highlighted.
    if (ElWind && ElWind->ElementNo() == shown && shown > 0) ElWind->ReloadElement();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error displaying search results", &e);
  }
}

void TKRMain::SearchCollectionText(const std::string& text) {
  if (!CollectionIsOpen() || text.empty()) return;
  // A search of its own: the options of the last find dialog do not apply to it, and a dialog still open
  // closes first (its Find would run on the fresh state).
  CloseSearchDialog();
  ResetSearch();
  Search.SearchText = SearchTextOf(text);
  SearchRegistryText(Search.SearchText, 0);
  if (Search.HitCount == 0) {
    ShowInformation("String not found: " + text);
    return;
  }
  BrowseSubsetFile(SearchResultFile(0));
}

TTextSearchDlg& TKRMain::FindDialog() {
  TTextSearchDlg& dialog = MainFindDialog(this);
  if (!dialog.OnFind) dialog.OnFind = [this] { FindAction(); };
  return dialog;
}

void TKRMain::MIFindSubstringClick() {
  if (!CollectionIsOpen()) return;
  // The texts found open a text registry window of their own. At read-only access the dialog still opens;
  // the search refuses when it runs.
  if (TRegistryForm* open = RegistryWindow(rkText)) open->close();
  ShowSearchDialog(FindDialog(), 2);
}

void TKRMain::MIFindSelectionClick() {
  const std::string text = SelectedText();
  if (text.empty()) {
    ShowInformation("Select a text first");
    return;
  }
  SearchCollectionText(text);
}

void TKRMain::MIFindUnicodeClick() {
  if (!CollectionIsOpen()) return;
  TFindUnicodeDlg dialog(SelectedText(), ElWind ? static_cast<QWidget*>(ElWind) : this);
  dialog.OnFind = [this] {
    SearchTexts();
    ShowSearchBrowser();
  };
  if (FindUnicodeHook)
    FindUnicodeHook(dialog);
  else
    dialog.exec();
}

void TKRMain::Websearch2Click() {
  if (ElWind) ElWind->MIWebSearchClick();
}
