// The main window's command surface built from the command tables: menus in table order, one action
// per command (placed in every menu that carries it), keys without clashes in either window that
// carries the main menu, and the level and access rules applied when a menu opens and when the level
// or the access changes. Items whose operation another window lends stay disabled until it is lent.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <set>

#include "collection/database.h"
#include "collection/settings.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/ui/ui_helpers.h"
#include "registries/registry.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "shell/command_tables.h"
#include "shell/shell_commands.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/main_actions.h"

namespace {

bool SelfShownItem(std::string_view name) {
  return name.size() >= 3 && name.size() <= 4 && (name.substr(0, 2) == "MI" || name.substr(0, 2) == "AL") &&
         name[2] >= '1' && name[2] <= '9' && (name.size() == 3 || name[3] == '0' || name[3] == '1');
}

// An action of the element window's own (it follows that window's rules).
bool ElementOwned(const QAction* a) {
  for (QObject* o = a->parent(); o; o = o->parent())
    if (o == ElWind) return true;
  return false;
}

// Whether a window lends an operation under one of the names.
bool Lent(const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (HasShellCommand(n)) return true;
  return false;
}

QString Q(const char* s) { return QString::fromUtf8(s); }

// The key as Qt writes it, so the table's texts and the windows' own keys compare alike.
std::string NormalKey(const QKeySequence& key) { return key.toString(QKeySequence::PortableText).toStdString(); }
std::string NormalKey(const char* text) { return NormalKey(QKeySequence::fromString(Q(text), QKeySequence::PortableText)); }

// Every menu below a menu (itself included).
void CollectMenus(QMenu* menu, std::vector<QMenu*>& menus) {
  menus.push_back(menu);
  for (QAction* a : menu->actions())
    if (a->menu()) CollectMenus(a->menu(), menus);
}

// The menus, from the top one down, that hold an item with the key; each menu once.
void MenusHoldingKey(QMenu* menu, const QKeySequence& key, std::vector<QMenu*>& path, std::vector<QMenu*>& found) {
  path.push_back(menu);
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      MenusHoldingKey(a->menu(), key, path, found);
    } else if (a->shortcuts().contains(key)) {
      for (QMenu* m : path)
        if (std::find(found.begin(), found.end(), m) == found.end()) found.push_back(m);
    }
  }
  path.pop_back();
}

// Opening a menu applies its rules (what is enabled, which item has a shared key); a key typed for one of
// its items applies them first, as the menu would if it were opened now, so that an item the menu
// disabled when last opened takes its key again once there is something for it to do.
class TMenuKeyRules : public QObject {
 public:
  TMenuKeyRules(QObject* owner, std::vector<QPointer<QMenu>> menus) : QObject(owner), menus_(std::move(menus)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::ShortcutOverride) {
      // Any other event in between ends the key's delivery; the rules' own events belong to it.
      if (!running_) applied_ = nullptr;
      return false;
    }
    // The application sees the key again at each parent it passes up to: the rules apply once per key.
    if (running_ || e == applied_) return false;
    applied_ = e;
    const auto* typed = static_cast<const QKeyEvent*>(e);
    const Qt::KeyboardModifiers mods = typed->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Typed text is no command's key: the menus are not walked at every character.
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !typed->text().isEmpty() &&
        typed->text().at(0).isPrint())
      return false;
    const QKeySequence key(QKeyCombination(mods, Qt::Key(typed->key())));
    std::vector<QMenu*> path, found;
    for (const QPointer<QMenu>& menu : menus_)
      if (menu) MenusHoldingKey(menu, key, path, found);
    running_ = true;
    for (QMenu* menu : found) emit menu->aboutToShow();
    running_ = false;
    return false;
  }

 private:
  std::vector<QPointer<QMenu>> menus_;
  bool running_ = false;
  // The key event being delivered whose rules were applied (only compared, never read).
  const QEvent* applied_ = nullptr;
};

}  // namespace

void TKRMain::ApplyMenuRulesBeforeKeys() {
  std::vector<QPointer<QMenu>> menus;
  for (QAction* a : menuBar()->actions())
    if (a->menu()) menus.emplace_back(a->menu());
  new TMenuKeyRules(this, std::move(menus));
}

QAction* FindMainAction(const QString& name) { return KRMain ? KRMain->CommandAction(name.toStdString()) : nullptr; }

QAction* TKRMain::CommandAction(const std::string& name) const {
  auto found = commandActions_.find(name);
  return found == commandActions_.end() ? nullptr : found->second;
}

QMenu* TKRMain::CommandMenu(const std::string& name) const {
  auto found = commandMenus_.find(name);
  return found == commandMenus_.end() ? nullptr : found->second;
}

void TKRMain::BuildCommandSurface() {
  // What the menus' own code made, by name.
  std::map<std::string, QAction*> existing;
  std::map<std::string, QMenu*> menus;
  std::vector<QMenu*> all;
  for (QAction* top : menuBar()->actions())
    if (top->menu()) CollectMenus(top->menu(), all);
  for (QMenu* menu : all) {
    if (!menu->objectName().isEmpty()) menus[menu->objectName().toStdString()] = menu;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) {
        menu->removeAction(a);
        continue;
      }
      if (!a->menu() && !a->objectName().isEmpty()) existing.emplace(a->objectName().toStdString(), a);
    }
  }
  // Rows in order: each menu and item is taken from where it is and put at its place.
  std::set<QAction*> placed;
  const auto parentOf = [&](const TCommandRow& row) -> QMenu* {
    auto found = menus.find(row.Menu);
    return found == menus.end() ? nullptr : found->second;
  };
  const auto place = [&](QAction* a, QMenu* parent) {
    if (placed.insert(a).second)
      for (QObject* o : a->associatedObjects())
        if (auto* w = qobject_cast<QWidget*>(o)) w->removeAction(a);
    if (parent)
      parent->addAction(a);
    else
      menuBar()->addAction(a);
  };
  for (const TCommandRow& row : MainCommandRows()) {
    QMenu* parent = parentOf(row);
    const std::string name = row.Name;
    if (row.Submenu) {
      QMenu*& menu = menus[name];
      if (!menu) {
        menu = new QMenu(Q(row.Caption), parent ? static_cast<QWidget*>(parent) : this);
        menu->setObjectName(Q(row.Name));
      }
      menu->menuAction()->setObjectName(Q(row.Name));
      // The table's caption wins over the one the menu's own code gave: the letters are chosen there.
      if (*row.Caption) menu->setTitle(Q(row.Caption));
      commandMenus_[name] = menu;
      commandActions_[name] = menu->menuAction();
      place(menu->menuAction(), parent);
      continue;
    }
    if (name == "-") {
      if (parent) parent->addSeparator();
      continue;
    }
    if (row.Alias) continue;
    const std::string command = CommandOf(row);
    QAction* a = nullptr;
    if (auto found = existing.find(name); found != existing.end()) {
      a = found->second;
      if (*row.Caption) a->setText(Q(row.Caption));
    }
    // A row whose command an earlier row carries is that row's item again (Add > Article is Paste article).
    if (!a) a = CommandAction(command);
    if (!a) {
      if (auto found = existing.find(command); found != existing.end()) a = found->second;
    }
    if (!a) {
      a = new QAction(Q(row.Caption), parent ? static_cast<QObject*>(parent) : this);
      a->setObjectName(Q(row.Name));
      // An operation lent under one of the command's names comes first (the window that carries the
      // command registers it); else ours; with neither the item stays disabled.
      std::vector<std::string> names{command};
      for (const TCommandRow& other : MainCommandRows())
        if (!other.Submenu && CommandOf(other) == command && other.Name != command) names.push_back(other.Name);
      std::function<void()> own = CommandHandler(command);
      connect(a, &QAction::triggered, this, [names, own] {
        for (const std::string& n : names)
          if (RunShellCommand(n)) return;
        if (own) own();
      });
      if (!own) lentCommands_[a] = names;
      if (SelfShownItem(name)) a->setVisible(false);
    }
    commandActions_[name] = a;
    commandActions_.emplace(command, a);
    place(a, parent);
  }
  // What the menus' own code made besides the table's items repeats a command of the table: it leaves the
  // menus.
  for (const auto& [name, menu] : menus) {
    (void)name;
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && !placed.count(a)) menu->removeAction(a);
  }
  for (const TCommandRow& row : MainCommandRows())
    if (row.Alias)
      if (QAction* a = CommandAction(CommandOf(row))) commandActions_[row.Name] = a;
  FileMenu = CommandMenu("MIFile");
  LevelMenu = CommandMenu("MILevel");
  SearchMenu = CommandMenu("MISearch");
  LearnMenu = CommandMenu("MILearn");
  ViewMenu = CommandMenu("MIView");
  ToolsMenu = CommandMenu("MITools");
  WindowMenu = CommandMenu("MIWindow");
  HelpMenu = CommandMenu("MIHelpMenu");
  EditMenu = CommandMenu("MIEdit");
  // What the menus decide by the collection's state when they open; the level and the access last.
  ConnectMenuStates();
  for (const auto& [name, menu] : commandMenus_) {
    (void)name;
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { ApplyCommandStates(menu); });
  }
  // Never shown: they carry keys only.
  for (const char* name : {"MIElementShortcuts", "MIGlobalShortcuts"}) CommandMenu(name)->menuAction()->setVisible(false);
  AssignCommandKeys();
}

void TKRMain::AssignCommandKeys() {
  // One name per action; the element window's actions keep the keys they have (its own window's
  // handling comes first), and a row of the same action adds its key to them.
  std::map<QAction*, std::string> ids;
  const auto id = [&ids](QAction* a) -> const std::string& {
    std::string& name = ids[a];
    if (name.empty()) name = "#" + std::to_string(ids.size());
    return name;
  };
  std::map<std::string, std::string> taken;
  std::map<std::string, QAction*> elementOwner;
  if (ElWind)
    for (QAction* a : ElWind->findChildren<QAction*>())
      for (const QKeySequence& key : a->shortcuts()) {
        taken.emplace(NormalKey(key), id(a));
        elementOwner.emplace(NormalKey(key), a);
      }
  std::vector<TKeyRow> rows;
  std::vector<QAction*> actions;
  std::vector<bool> global;
  for (const TCommandRow& row : MainCommandRows()) {
    if (row.Submenu || *row.Name == '-' || !*row.Key || IsEventKey(row.Key)) continue;
    QAction* a = CommandAction(row.Name);
    if (!a) continue;
    rows.push_back({id(a), NormalKey(row.Key)});
    actions.push_back(a);
    global.push_back(!UnderElementShortcuts(row));
  }
  const std::vector<std::string> keys = ResolveKeys(rows, taken);
  std::map<QAction*, QList<QKeySequence>> shortcuts;
  for (QAction* a : commandActionSet())
    if (!a->menu()) shortcuts[a] = ElementOwned(a) ? a->shortcuts() : QList<QKeySequence>();
  // A command the element window carries under the same name keeps its key on the element window's
  // action, which the main window takes as well; the main menu's item shows that key.
  std::vector<std::pair<QAction*, QAction*>> keyedByElement;
  std::vector<QAction*> elementKeys;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!keys[i].empty() || rows[i].Key.empty()) continue;
    const auto owner = elementOwner.find(rows[i].Key);
    if (owner == elementOwner.end() || owner->second == actions[i]) continue;
    // The element window's command whose key a key-only action of that window carries: outside the element
    // shortcuts the key works in the main window too.
    if (ElementOwned(actions[i])) {
      if (global[i]) elementKeys.push_back(owner->second);
      continue;
    }
    if (owner->second->objectName() == actions[i]->objectName()) keyedByElement.emplace_back(actions[i], owner->second);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (keys[i].empty()) continue;
    const QKeySequence key = QKeySequence::fromString(QString::fromStdString(keys[i]), QKeySequence::PortableText);
    if (!shortcuts[actions[i]].contains(key)) shortcuts[actions[i]].push_back(key);
  }
  for (const TCommandRow& row : MainCommandRows()) {
    QAction* a = row.Submenu || row.Alias ? nullptr : CommandAction(row.Name);
    if (a && IsEventKey(row.Key) && !a->text().contains('\t')) a->setText(a->text() + '\t' + Q(row.Key));
  }
  for (auto& [a, list] : shortcuts) {
    a->setShortcuts(list);
    a->setShortcutContext(Qt::WindowShortcut);
    // Keys work in both windows that carry the main menu, whether or not a menu shows them (keys that
    // a menu gives later, such as the random test's, included).
    addAction(a);
    if (ElWind) ElWind->addAction(a);
  }
  for (QAction* key : elementKeys) addAction(key);
  for (auto [item, owner] : keyedByElement) {
    addAction(owner);
    const QString key = owner->shortcut().toString(QKeySequence::PortableText);
    if (!item->text().contains('\t')) item->setText(item->text() + '\t' + key);
  }
  // Ctrl+F4 opens the Window menu in whichever window carries the menus.
  QAction* windowKey = findChild<QAction*>("MIWindowKey");
  if (!windowKey) {
    windowKey = new QAction(this);
    windowKey->setObjectName("MIWindowKey");
    windowKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    windowKey->setShortcutContext(Qt::WindowShortcut);
    connect(windowKey, &QAction::triggered, this, [this] {
      QMenuBar* bar = menusGiven_ && ElWind ? ElWind->menuBar() : menuBar();
      if (WindowMenu && WindowMenu->menuAction()->isVisible() && bar->actions().contains(WindowMenu->menuAction()))
        bar->setActiveAction(WindowMenu->menuAction());
    });
    addAction(windowKey);
  }
  if (ElWind) ElWind->addAction(windowKey);
  // The keys above took Alt+F10 from the Edit > Menus items; it goes to the window in front again.
  UpdateContextMenuShortcuts();
}

std::set<QAction*> TKRMain::commandActionSet() const {
  std::set<QAction*> set;
  for (const auto& [name, a] : commandActions_) {
    (void)name;
    set.insert(a);
  }
  return set;
}

void TKRMain::ApplyCommandStates(QMenu* shownMenu) {
  const int level = UserLevel();
  const int access = CurrentAccessLevel();
  const bool shown = shownMenu != nullptr;
  for (const TCommandRow& row : MainCommandRows()) {
    if (row.Alias || *row.Name == '-') continue;
    if (shown && CommandMenu(row.Menu) != shownMenu) continue;
    QAction* a = CommandAction(row.Name);
    if (!a) continue;
    auto lent = lentCommands_.find(a);
    // The pick list and the layout items show what their own code fills in.
    if (SelfShownItem(row.Name)) {
      if (lent != lentCommands_.end()) a->setEnabled(Lent(lent->second));
      continue;
    }
    // The Help menu decides the localized help again when it opens.
    if (shown && std::string_view(row.Name) == "MILocalizedHelp") continue;
    // An action of the element window's own follows that window's rules.
    if (ElementOwned(a)) continue;
    const TItemAccess state = ItemAccess(row.Name, level, access, shown);
    if (lent != lentCommands_.end()) {
      a->setVisible(state.Visible);
      a->setEnabled(state.Enabled && Lent(lent->second));
    } else if (shown) {
      // The menu's own rules ran first; the level and the access only take away.
      a->setVisible(a->isVisible() && state.Visible);
      a->setEnabled(a->isEnabled() && state.Enabled);
    } else if (state.Visible == state.Enabled) {
      // Available or not as a whole.
      SetMenuItemAvailable(a, state.Visible);
    } else {
      a->setVisible(state.Visible);
      a->setEnabled(state.Enabled);
    }
  }
}

void TKRMain::ConnectMenuStates() {
  // Search: the registry items by their member counts; the count shows at Professional.
  connect(SearchMenu, &QMenu::aboutToShow, this, [this] {
    static const std::pair<const char*, int> kinds[] = {
        {"MIText", 1},      {"MICategories", 16}, {"MITasklists", 17}, {"MIComment", 14}, {"MIFont", 2},
        {"MIReference", 18}, {"MILexicon", 3},    {"MIOLE", 15},       {"MIImage", 4},    {"MISound", 5},
        {"MIVideo", 6},     {"MIStyle", 8},       {"MIScript", 7},     {"MIBinary", 9},   {"MITemplate", 10}};
    const bool open = CollectionIsOpen();
    const bool professional = UserLevel() == 3;
    for (const auto& [name, kind] : kinds) {
      QAction* item = CommandAction(name);
      if (!item) continue;
      QString caption = item->text();
      if (const int blank = caption.indexOf(' '); blank >= 0) caption.truncate(blank);
      TRegistry* registry = open ? TheCollection().RegistryOfKind(kind) : nullptr;
      const std::int32_t count = registry ? registry->SubsetCount(0) : 0;
      if (professional) {
        item->setText(caption + QString(" (%1)").arg(count));
        item->setEnabled(registry != nullptr);
        item->setVisible(true);
      } else {
        item->setText(caption);
        SetMenuItemAvailable(item, count > 0);
      }
    }
    if (QAction* translation = CommandAction("MITranslation")) {
      TRegistry* registry = open ? TheCollection().RegistryOfKind(11) : nullptr;
      translation->setEnabled(registry && registry->SubsetCount(0) > 0);
      translation->setText(registry
                               ? QString::fromStdString(CapitalizeLanguage(TheCollection().TranslationName)) + " tra&nslation"
                               : QString("Translation"));
    }
    const bool phonetic = open && TheCollection().PhoneticRegistries;
    for (const char* name : {"MIPronunciation", "MIPronunciationBySound"})
      if (QAction* item = CommandAction(name)) item->setEnabled(phonetic);
  });
  // Learn: what there is to learn.
  connect(LearnMenu, &QMenu::aboutToShow, this, [this] {
    try {
      const bool open = CollectionIsOpen();
      const bool readOnly = CurrentAccessLevel() == alReadOnly;
      const std::int32_t pending = open && TheCollection().PendingQueue ? TheCollection().PendingQueue->Count() : 0;
      const std::int32_t drill = open && TheCollection().DrillQueue ? TheCollection().DrillQueue->Count() : 0;
      const bool outstanding = open && TheCollection().GetOutstandingCount(false) > 0;
      const auto set = [this, readOnly](const char* name, bool on) {
        if (QAction* item = CommandAction(name)) item->setEnabled(!readOnly && on);
      };
      set("MILearnOutstanding", outstanding);
      set("MILearnNew", pending > 0);
      set("MILearnDrill", drill > 0);
      set("MICutDrills", drill > 0);
      set("MILearnAll", outstanding || pending > 0 || drill > 0);
      set("MIRandomLearning", pending > 1);
      set("MIRandomizeRepetitions", open);
      for (const char* name : {"MIAutoSort", "MIAutoPostpone"})
        if (QAction* item = CommandAction(name)) {
          item->setCheckable(true);
          item->setChecked(std::string_view(name) == "MIAutoSort" ? CollectionSettings.AutoSort : CollectionSettings.AutoPostpone);
          item->setEnabled(open && !readOnly);
        }
    } catch (const std::exception&) {
      ShowError("Error enabling Learn menu items");
    }
  });
  // Edit text: what the shown element has to edit.
  connect(CommandMenu("MIEditText"), &QMenu::aboutToShow, this, [this] {
    const bool shown = ElWind && ElWind->ElementNo() > 0;
    TComponentHost* host = shown ? &ElWind->Components() : nullptr;
    bool text = false;
    if (host) {
      const TComponentData& data = host->ComponentData();
      for (int n = 1; n <= data.ComponentNo && !text; ++n) text = IsTextType(data.GetComponentType(n));
    }
    const auto set = [this](const char* name, bool on) {
      if (QAction* item = CommandAction(name)) item->setEnabled(on);
    };
    set("MIAddPronunciation", CollectionIsOpen() && TheCollection().PhoneticRegistries);
    set("MIEditFirstQ", host && host->HasQuestionComponents());
    set("MIEditFirstA", host && host->HasAnswerComponents());
    set("MIEditTexts", text);
  });
  // Randomizing needs more than one element.
  connect(CommandMenu("MIRandomize"), &QMenu::aboutToShow, this, [this] {
    const bool open = CollectionIsOpen();
    if (QAction* item = CommandAction("MIRandomizeDrill"))
      item->setEnabled(open && TheCollection().DrillQueue && TheCollection().DrillQueue->Count() > 1);
    if (QAction* item = CommandAction("MIRandomizePending"))
      item->setEnabled(open && TheCollection().PendingQueue && TheCollection().PendingQueue->Count() > 1);
  });
  // Window: the dock's check.
  connect(WindowMenu, &QMenu::aboutToShow, this, [this] {
    // The layout items follow the stored layouts (the layouts' own code fills them).
    RunShellCommand("UpdateLayoutMenu");
    if (QAction* item = CommandAction("MIToolbars")) {
      item->setCheckable(true);
      item->setChecked(isVisible());
    }
  });
  // Edit > Menus: the browser and registry items by the windows open now (one may have closed since
  // the last activation).
  if (QMenu* menus = CommandMenu("MIMenus"))
    connect(menus, &QMenu::aboutToShow, this, [this] { UpdateContextMenuShortcuts(); });
}
