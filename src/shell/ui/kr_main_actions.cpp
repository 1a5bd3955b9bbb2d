// The operations behind the command surface's items that the menus' own code does not make: mostly
// thin forwards to the element window, and the element window's own actions adopted for the commands
// they already carry.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <random>

#include "collection/database.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "shell/command_tables.h"
#include "shell/ui/kr_main.h"

namespace {

// Rows whose command the element window's own action carries (row name -> that action's name).
const std::map<std::string, std::string>& ElementWindowActions() {
  static const std::map<std::string, std::string> map = {
      {"Registrymember1", "MILinkMember"},
      {"Renamemember1", "MIRenameMember"},
      {"MILinkExternal", "MILinkExternal"},
      {"MIImportFile", "MIImport"},
      {"MIHyperlink", "InvHyperlink"},
      {"Hyperlink1", "InvHyperlink"},
      {"Deletecurrentcomponent1", "MIDeleteComponent"},
      {"Componentorder1", "ComponentOrder1"},
      {"Viewsource1", "InvViewSource"},
      {"Viewsource2", "InvViewSource"},
      {"MISaveLocally", "MISaveFile"},
      {"Undo1", "Undo1"},
      {"Nextcomponent1", "SelectNextComponent1"},
      {"MINextComponent", "SelectNextComponent1"},
      {"Dragup1", "Dragup1"},
      {"Dragdown1", "Dragdown1"},
      {"Dragleft1", "Dragleft1"},
      {"Dragright1", "Dragright1"},
      {"MIShortcutAhead", "MIForward"},
      {"Back1", "MIBack"},
      {"FirstElement1", "FirstElement1"},
      {"LastElement1", "LastElement1"},
      {"Nextelement1", "Nexthierarchyelement1"},
      {"Previouselement1", "Previoushierarchyelement1"},
      {"Parentelement1", "MIParentElement"},
      {"MIPostpone1", "MIPostpone"},
      {"MILearnBranch", "MILearnBranch"},
      {"MICapitalize", "MICaseCapitalized"},
      {"MIElementParameters", "MIEditParamters"},
      {"Prioritydialog1", "MIModifyPriority"},
      {"MIDuplicate", "MIDuplicate"},
      {"Swap1", "MISwapQA"},
      {"Transliterateall1", "MITransliterate"},
      {"MIEditingMode", "MIEditingmode"},
      {"Viewfile1", "MIViewFile"},
      {"MIEditFile", "MIEditFile"},
      {"Switchimagestretch1", "MISwitchImageSize"},
      {"FilterRTF1", "InvFilter"},
      {"Plaintext1", "MIPlainText"},
      {"Memorize1", "MIRemember"},
      {"Reset1", "MIReset"},
      {"Dismiss1", "MIDismiss"},
      {"Drill1", "MIDrill"},
      {"Jumpinterval1", "MIJumpInterval"},
      {"Shifttolater1", "MILaterToday"},
      {"Forcerepetition1", "MIForceRepetition"},
      {"Done1", "MIDone"},
      {"Repetitionhistory2", "MIShowRepetitionHistory"},
      {"MINewFont", "MILinkFont"},
      {"MIBoldFont", "InvBold1"},
      {"Increasefontsize1", "InvIncreaseFont1"},
      {"Decreasefontsize1", "InvDecreaseFont1"},
      {"ElWindApplyTemplate", "MIApplyTemplate"},
      {"MISaveDefaultTemplate", "MISaveAsDefault"},
      {"Repeatautoplay1", "MIRepleatAutoPlay"},
      {"MITestRepetition", "MITestRepetition"},
      {"deHTMLize1", "MIdeHTMLize"},
      {"Downloadimages1", "MIDownloadImages"},
      {"MIProcessImageOptions", "MIZoomOptions"},
      {"Spellcheck1", "MISpellCheck"},
      {"MIFindInText", "InvFindInText"},
      {"MIAddPronunciation", "MIAddPronunciation"},
      {"Title1", "MITitle"},
      {"MIDeleteComponents", "MIDeleteAll"},
  };
  return map;
}

}  // namespace

void TKRMain::AdoptElementWindowActions() {
  if (!ElWind) return;
  for (const auto& [row, own] : ElementWindowActions()) {
    QAction* mine = CommandAction(row);
    QAction* theirs = ElWind->findChild<QAction*>(QString::fromStdString(own));
    if (!mine || !theirs || mine == theirs) continue;
    // The element window's action takes the place of ours in every menu, and our name points to it.
    for (QObject* o : mine->associatedObjects())
      if (auto* menu = qobject_cast<QMenu*>(o)) {
        menu->insertAction(mine, theirs);
        menu->removeAction(mine);
      }
    for (auto& [name, a] : commandActions_)
      if (a == mine) a = theirs;
    lentCommands_.erase(mine);
    delete mine;
  }
  AssignCommandKeys();
}

std::function<void()> TKRMain::CommandHandler(const std::string& command) {
  using F = std::function<void()>;
  const auto el = [](auto op) -> F {
    return [op] {
      if (ElWind) op(*ElWind);
    };
  };
  const auto host = [](auto op) -> F {
    return [op] {
      if (ElWind) op(ElWind->Components());
    };
  };
  const std::map<std::string, F> handlers = {
      {"MIDeleteElement", el([](TElWind& w) {
         w.ActivateWindow();
         w.DeleteCurrentElement();
       })},
      {"Italicfont1", host([](TComponentHost& h) { h.SetFontStyle(1); })},
      {"Underlinefont1", host([](TComponentHost& h) { h.SetFontStyle(2); })},
      {"MIElementMenu", [this] { PopupElementMenu(); }},
      {"Popupmenu1", [this] { PopupElementMenu(); }},
      {"MIComponentMenu", el([](TElWind& w) {
         if (w.Components().CurrentComponent != 0) w.OpenComponentMenu(w.Components().CurrentComponent, 0, 0);
         w.ActivateWindow();
       })},
  };
  auto found = handlers.find(command);
  return found == handlers.end() ? F() : found->second;
}

void TKRMain::PopupElementMenu() {
  if (!ElWind) return;
  ElWind->ActivateWindow();
  // At the window's left edge, below its caption and navigation bar.
  int y = ElWind->menuBar() && ElWind->menuBar()->isVisible() ? ElWind->menuBar()->height() : 0;
  if (ElWind->NavigationBar && ElWind->NavigationBar->isVisible()) y += ElWind->NavigationBar->height();
  ElWind->ElementMenu->popup(ElWind->mapToGlobal(QPoint(0, y)));
}
