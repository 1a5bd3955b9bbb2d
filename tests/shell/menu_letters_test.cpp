// One meaning per key: no two items of one menu share an underlined letter, in the menu bar, its menus
// and the element window's own menus, at the level that shows the most items.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QTest>
#include <QMenu>
#include <QMenuBar>
#include <map>
#include <set>

#include "element_window/ui/el_wind.h"
#include "foundation/ui/window_placement_ui.h"
#include "platform/ini.h"
#include "shell/main_settings.h"
#include "main_window_fixture.h"

namespace {

using MenuLettersTest = MainWindowTest;

// The letter Qt underlines in a caption (lower case), empty when none.
std::string Letter(const QString& text) {
  const QString key = QKeySequence::mnemonic(text).toString(QKeySequence::PortableText);
  return key.isEmpty() ? std::string() : key.mid(key.lastIndexOf('+') + 1).toLower().toStdString();
}

std::string Name(const QAction* a) {
  return (a->objectName().isEmpty() ? std::string("?") : a->objectName().toStdString()) + "(" + a->text().toStdString() + ")";
}

std::string MenuName(const QMenu* menu) {
  return menu->objectName().isEmpty() ? menu->title().toStdString() : menu->objectName().toStdString();
}

// Every menu once: the menu bar's and their submenus, and the menus the windows own.
void Collect(QMenu* menu, std::set<QMenu*>& menus) {
  if (!menus.insert(menu).second) return;
  for (QAction* a : menu->actions())
    if (a->menu()) Collect(a->menu(), menus);
}

// The clashes of one list of items: "letter: item item" per letter two items share.
std::vector<std::string> Clashes(const QList<QAction*>& actions) {
  std::map<std::string, std::vector<const QAction*>> byLetter;
  for (QAction* a : actions) {
    if (a->isSeparator() || a->text().isEmpty()) continue;
    const std::string letter = Letter(a->text());
    if (!letter.empty()) byLetter[letter].push_back(a);
  }
  std::vector<std::string> clashes;
  for (const auto& [letter, items] : byLetter) {
    if (items.size() < 2) continue;
    std::string line = letter + ":";
    for (const QAction* a : items) line += " " + Name(a);
    clashes.push_back(line);
  }
  return clashes;
}

TEST_F(MenuLettersTest, NoTwoItemsOfAMenuShareAnUnderlinedLetter) {
  main->SetLevel(3);
  Drain();
  // The menus decide their items when they open: each is opened once, as the user would.
  std::set<QMenu*> menus;
  for (QMainWindow* window : {static_cast<QMainWindow*>(main.get()), static_cast<QMainWindow*>(ElWind)}) {
    for (QAction* top : window->menuBar()->actions())
      if (top->menu()) Collect(top->menu(), menus);
    for (QMenu* menu : window->findChildren<QMenu*>()) Collect(menu, menus);
  }
  // The shortcut menus are never shown: their items only carry keys.
  for (const char* name : {"MIElementShortcuts", "MIGlobalShortcuts"})
    if (QMenu* hidden = main->CommandMenu(name)) {
      std::set<QMenu*> below;
      Collect(hidden, below);
      for (QMenu* m : below) menus.erase(m);
    }
  // The component menu gathers more commands than there are letters; its submenus count.
  if (QMenu* component = ElWind->findChild<QMenu*>("ComponentMenu")) menus.erase(component);
  ASSERT_GT(menus.size(), 40u);
  for (QMenu* menu : menus) emit menu->aboutToShow();
  Drain();
  std::size_t lettered = 0;
  for (QMenu* menu : menus) {
    for (QAction* a : menu->actions()) lettered += !Letter(a->text()).empty();
    const std::vector<std::string> clashes = Clashes(menu->actions());
    std::string items;
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && !a->text().isEmpty()) items += " " + Name(a);
    for (const std::string& clash : clashes) ADD_FAILURE() << MenuName(menu) << " " << clash << "\n  items:" << items;
  }
  EXPECT_GT(lettered, 300u);
  for (QMainWindow* window : {static_cast<QMainWindow*>(main.get()), static_cast<QMainWindow*>(ElWind)})
    for (const std::string& clash : Clashes(window->menuBar()->actions()))
      ADD_FAILURE() << window->metaObject()->className() << " menu bar " << clash;
}

// Alt with a menu's underlined letter opens that menu of the element window's bar; T is no menu's letter
// (Alt+T gives the element its title). In the open File menu a letter acts in that menu only: i is
// Process collection's, whose menu opens on the screen wherever the pointer rests.
TEST_F(MenuLettersTest, AMenusLetterActsInThatMenu) {
  main->SetLevel(3);
  Drain();
  ASSERT_TRUE(ElementWindowInFront());
  const auto closePopups = [] {
    while (QWidget* popup = QApplication::activePopupWidget()) {
      popup->close();
      Drain();
    }
  };
  for (QAction* top : ElWind->menuBar()->actions()) {
    if (!top->isVisible() || !top->menu()) continue;
    const QKeySequence key = QKeySequence::mnemonic(top->text());
    ASSERT_FALSE(key.isEmpty()) << top->text().toStdString();
    EXPECT_NE(Letter(top->text()), "t") << top->text().toStdString();
    QTest::keyClick(ElWind->windowHandle(), key[0].key(), key[0].keyboardModifiers());
    Drain();
    EXPECT_EQ(QApplication::activePopupWidget(), top->menu()) << top->text().toStdString();
    closePopups();
    ASSERT_TRUE(ElementWindowInFront());
  }
  std::vector<std::string> ran;
  for (QAction* a : main->findChildren<QAction*>())
    QObject::connect(a, &QAction::triggered, a, [a, &ran] { ran.push_back(a->objectName().toStdString()); });
  const QRect area = AvailableArea(ElWind);
  QCursor::setPos(area.bottomRight());
  QTest::keyClick(ElWind->windowHandle(), Qt::Key_F, Qt::AltModifier);
  Drain();
  QMenu* file = main->CommandMenu("MIFile");
  ASSERT_EQ(QApplication::activePopupWidget(), file);
  QTest::keyClick(file, Qt::Key_I);
  Drain();
  EXPECT_EQ(ran, std::vector<std::string>{"MIProcessCollection"});
  QWidget* process = QApplication::activePopupWidget();
  ASSERT_TRUE(process);
  EXPECT_TRUE(area.contains(process->frameGeometry()));
  closePopups();
}

// A user's collection named with "&" keeps it in the File menu's list of recent collections, where the
// item's own letter is its number.
TEST_F(MenuLettersTest, TheRecentCollectionsShowTheirNamesWhole) {
  main->SetLevel(3);
  AddToPickList(*main->MainIni, dir.File("Git course Q&A"), false);
  main->UpdatePickListMenu();
  QAction* first = main->SystemMenuItem(1);
  ASSERT_TRUE(first && first->isVisible());
  EXPECT_TRUE(first->text().contains("Git course Q&&A \t")) << first->text().toStdString();
  EXPECT_EQ(Letter(first->text()), "1");
}

}  // namespace
