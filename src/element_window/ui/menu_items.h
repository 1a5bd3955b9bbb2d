// Named menu items and submenus of the element window's menus: tests and the shortcut menus find them by name.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPushButton>

template <class Owner, class Handler>
QAction* AddMenuItem(Owner* owner, QMenu* menu, const char* name, const QString& text, const QString& hint,
                     Handler handler) {
  auto* a = new QAction(text, owner);
  a->setObjectName(name);
  a->setStatusTip(hint);
  QObject::connect(a, &QAction::triggered, owner, handler);
  menu->addAction(a);
  return a;
}

// The same with a key that works while the menu is closed: the owner window carries the item too.
template <class Owner, class Handler>
QAction* AddKeyedMenuItem(Owner* owner, QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                          const QString& hint, Handler handler) {
  QAction* a = AddMenuItem(owner, menu, name, text, hint, handler);
  a->setShortcut(key);
  a->setShortcutContext(Qt::WindowShortcut);
  owner->addAction(a);
  return a;
}

// An item, or a submenu's item, of the owner's menus by its name; null when there is none.
inline QAction* NamedMenuItem(const QObject* root, const char* name) {
  if (auto* a = root->findChild<QAction*>(name)) return a;
  if (auto* m = root->findChild<QMenu*>(name)) return m->menuAction();
  return nullptr;
}

inline QMenu* AddSubmenu(QMenu* parent, const char* name, const QString& title) {
  QMenu* m = parent->addMenu(title);
  m->setObjectName(name);
  return m;
}

// A dialog's named button that Enter does not press unless it is made the default.
inline QPushButton* AddNamedButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}
