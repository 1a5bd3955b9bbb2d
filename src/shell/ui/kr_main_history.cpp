// The recently visited elements under the element window's History button.
#include <QMenu>
#include <QToolButton>
#include <set>
#include <string>

#include "collection/database.h"
#include "element_window/ui/el_wind.h"
#include "foundation/element_history.h"
#include "foundation/messages.h"
#include "shell/ui/kr_main.h"

namespace {
// Pops up a list of recently visited elements, at most 25, under the History button, and goes to
// the element whose title is chosen. It needs an element window, an open collection and its
// history, and returns null without them or when nothing is left to list.
constexpr int kHistoryListLength = 25;
}

QMenu* TKRMain::ShowHistoryList() {
  try {
    if (!ElWind || !CollectionIsOpen() || !TheCollection().History) return nullptr;
    const TQueue& back = TheCollection().History->Back;
    auto* menu = new QMenu(ElWind);
    menu->setObjectName("HistoryList");
    // The menu frees itself when it closes, so the returned pointer must not be kept beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    std::set<std::int32_t> listed;
    // Newest first; an element visited twice is listed once, deleted ones not at all.
    for (std::int32_t i = 1; i <= back.Count() && int(listed.size()) < kHistoryListLength; ++i) {
      const std::int32_t element = back.Get(i);
      if (element <= 0 || !listed.insert(element).second || !TheCollection().ElementExists(element)) continue;
      std::string title;
      TheCollection().GetDisplayTitle(element, title);
      // An untitled element still gets a readable entry: element 12 shows as #12.
      if (title.empty()) title = "#" + std::to_string(element);
      QAction* action = menu->addAction(QString::fromStdString(title));
      action->setData(element);
      connect(action, &QAction::triggered, this, [element] {
        // Checked again because the choice comes after this method has returned.
        if (ElWind) ElWind->GoToElement(element);
      });
    }
    if (menu->isEmpty()) {
      // A menu that was never shown never closes, so it is deleted by hand.
      delete menu;
      return nullptr;
    }
    QWidget* anchor = ElWind->HistoryButton ? static_cast<QWidget*>(ElWind->HistoryButton) : ElWind;
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    return menu;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot show the history", &e);
    return nullptr;
  }
}
