#pragma once
// The Format toolbar: the element and component menus, font styles and sizes, sub- and superscript,
// alignment, lists, indentation, colours, the alignment dialog and the editing modes of the element
// window, each acting on the window's current component. Buttons whose commands are not part of this
// version are shown disabled.
#include <QToolBar>
#include <functional>

class TElWind;
class QToolButton;

class TFormatBar : public QToolBar {
  Q_OBJECT
 public:
  TFormatBar(TElWind& window, QWidget* parent);
  QToolButton* Button(const char* name) const;
  // The View button: the main window's Esc when the main window gives it, else the element window's.
  std::function<void()> OnDisplay;

 private:
  QToolButton* Add(const char* name, const QString& text, const QString& hint, std::function<void()> action);
  TElWind& window_;
};
