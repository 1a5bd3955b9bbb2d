/*
 * Builds the Format toolbar as a row of text buttons whose click handlers forward to the element
 * window or to its component host. The constructor creates each button through Add, which gives it
 * an object name, and Button finds it again by that name. The handlers hold references to the
 * window and the host, so both have to outlive the bar. Font, paragraph and fill commands pass
 * through a wrapper that activates the window afterwards; the clipboard, template and mode
 * commands call the window directly.
 */
#include "element_window/ui/format_bar.h"

#include <QMenu>
#include <QScrollArea>
#include <QToolButton>

#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"

TFormatBar::TFormatBar(TElWind& window, QWidget* parent) : QToolBar(tr("Format"), parent), window_(window) {
  setObjectName("FormatBar");
  setMovable(false);
  setFloatable(false);
  TComponentHost& host = window.Components();
  // Read at each click, not when the bar is built, so a command goes to the component that is
  // current at that moment.
  auto current = [&host] { return static_cast<int>(host.CurrentComponent); };
  // Every command ends with the window active again, as the toolbar took the click.
  auto then = [&window](std::function<void()> f) {
    return [&window, f] {
      f();
      window.ActivateWindow();
    };
  };

  // A null action leaves the click unconnected, and InstantPopup makes the press open the menu.
  // The menu pointer is read here once, so the window must have created ElementMenu before it
  // builds this bar.
  QToolButton* element = Add("ElMenu1", tr("Element"), tr("The element menu"), nullptr);
  element->setMenu(window.ElementMenu);
  element->setPopupMode(QToolButton::InstantPopup);
  // The handler looks its own button up by name because the pointer Add returns does not exist yet
  // when the lambda is made.
  Add("CompMenu1", tr("Component"), tr("The component menu"),
      [this, &window] { window.DropComponentMenu(Button("CompMenu1")); });
  addSeparator();
  Add("CopyElementButton", tr("Copy"), tr("Copy the element to the clipboard"),
      [&window] { window.CopyElementTextToClipboard(); });
  Add("PasteButton", tr("Paste"), tr("Create a new element pasted from the clipboard"),
      [&window] { window.PasteAsNewItem(); });
  Add("DeleteButton", tr("Delete"), tr("Delete the element"), [&window] { window.DeleteCurrentElement(); });
  addSeparator();
  Add("BoldButton", tr("B"), tr("Bold"), then([&host] { host.SetFontStyle(0); }));
  Add("ItalicButton", tr("I"), tr("Italic"), then([&host] { host.SetFontStyle(1); }));
  Add("UnderlineButton", tr("U"), tr("Underline"), then([&host] { host.SetFontStyle(2); }));
  Add("FontButton", tr("Font"), tr("Choose the font of the component"), then([&host] { host.MIEditFontClick(); }));
  Add("FontColorButton", tr("Colour"), tr("Choose the colour of the font"), then([&host] { host.ChooseFontColor(); }));
  Add("FontUpButton", tr("A+"), tr("Larger font"), then([&host] { host.SetFontSize(1); }));
  Add("FontDownButton", tr("A-"), tr("Smaller font"), then([&host] { host.SetFontSize(-1); }));
  Add("Subscript", tr("x₂"), tr("Subscript"), then([&host, current] { host.SubscriptHTML(current(), false); }));
  Add("SuperScript", tr("x²"), tr("Superscript"), then([&host, current] { host.SubscriptHTML(current(), true); }));
  addSeparator();
  // The alignment codes do not follow the order of the buttons: left is 0, centre is 2 and right
  // is 1.
  Add("AlignLeft", tr("Left"), tr("Align left"), then([&host, current] { host.SetAlignment(current(), 0); }));
  Add("AlignCenter", tr("Centre"), tr("Centre"), then([&host, current] { host.SetAlignment(current(), 2); }));
  Add("AlignRight", tr("Right"), tr("Align right"), then([&host, current] { host.SetAlignment(current(), 1); }));
  Add("Bullets", tr("Bullets"), tr("Bulleted list"), then([&host, current] { host.ToggleBullets(current()); }));
  Add("Numbers", tr("Numbers"), tr("Numbered list"), then([&host, current] { host.ToggleNumbering(current()); }));
  Add("Outdent", tr("Outdent"), tr("Decrease the indent"), then([&host, current] { host.IndentText(current(), false); }));
  Add("Indent", tr("Indent"), tr("Increase the indent"), then([&host, current] { host.IndentText(current(), true); }));
  Add("ColorButton", tr("Fill"), tr("Choose the colour of the component"),
      then([&host] { host.ChooseComponentColor(); }));
  Add("AlignmentButton1", tr("Align..."), tr("Line up the components being edited or dragged"),
      [&window] { window.ShowAlignDialog(); });
  addSeparator();
  Add("ToolButton47", tr("Save template"), tr("Save the look of the element as the default template"),
      [&window] { window.UseTemplateAsDefault(); });
  Add("ToolButton48", tr("Load template"), tr("Apply a template to the element"),
      [&window] { window.ChooseTemplate(); });
  addSeparator();
  // Without full access, or with no element shown (number 0), the click does nothing; the button
  // itself stays enabled.
  auto mode = [&window](int m) {
    if (CurrentAccessLevel() == alFullAccess && window.ElementNo() != 0) window.Core().SetElementMode(m);
  };
  Add("EditButtonB", tr("Edit"), tr("Edit all components"), [mode] { mode(0); });
  Add("Drag1Button", tr("Drag"), tr("Drag all components"), [mode] { mode(1); });
  // OnDisplay is tested at each click, so it may be assigned or cleared long after the bar is
  // built.
  Add("View1Button", tr("View"), tr("Display the components"), [this, &window] {
    if (OnDisplay)
      OnDisplay();
    else
      window.ExecuteEscProcedure();
  });
  Add("EditFile", tr("Edit file"), tr("Edit the component's file"), [&window] { window.MIEditFileClick(); });
}

// The bar owns the button as its parent, and addWidget appends it, so the order of the Add calls
// is the order on screen.
QToolButton* TFormatBar::Add(const char* name, const QString& text, const QString& hint, std::function<void()> action) {
  auto* b = new QToolButton(this);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  b->setAutoRaise(true);
  addWidget(b);
  // An empty std::function throws when called, so a button without an action gets no connection.
  if (action) connect(b, &QToolButton::clicked, this, [action] { action(); });
  return b;
}

// Gives null for an unknown name. The match is exact, so renaming a button in the constructor also
// means changing the places that look it up.
QToolButton* TFormatBar::Button(const char* name) const { return findChild<QToolButton*>(name); }
