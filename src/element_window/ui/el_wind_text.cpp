// TElWind: the component menu's clipboard, case, format and conversion items for the text-bearing
// components, and the Find button.
#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "collection/settings.h"
#include "components/ui/web_control.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/menu_items.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"


// Builds the text part of the component menu and keeps it in step with the current component.
// CreateTextMenuItems adds the items under fixed object names and ties each to a handler that
// calls the component host, this window or a shared setting. The other methods find the items
// again through NamedMenuItem by those names, so creation has to come first and a renamed item
// must be renamed everywhere. PrepareTextMenuItems sets what is visible, enabled and checked from
// the component's type number, while the clipboard and alignment submenus refresh themselves each
// time they open.
void TElWind::SetUpClipboardMenu() {
  try {
    const TClipboardMenuState s = host_->ClipboardMenuState();
    // Paste has three outcomes: yes, no, or no answer. With no answer the item keeps the enabled
    // state it had from the last opening.
    if (const std::optional<bool> paste = s.PasteEnabled()) NamedMenuItem(this, "MIComponentPaste")->setEnabled(*paste);
    NamedMenuItem(this, "MICopy")->setEnabled(s.CopyEnabled());
    // Cut is Copy then Delete: a picture is copied and then unlinked.
    NamedMenuItem(this, "MICut")->setEnabled(s.CopyEnabled());
    NamedMenuItem(this, "MISelectAll")->setEnabled(s.SelectAllEnabled());
  } catch (const std::exception& e) {
    // The exception stops here because this runs from a menu signal. Items set before the failure
    // keep their new state, the later ones their old one.
    ShowErrorWithException("Cannot set up clipboard operation menu", &e);
  }
}

// Meant to run once per window: a second call would add another Ctrl+A action, and Qt triggers
// neither of two actions that share a shortcut in the same context.
void TElWind::CreateTextMenuItems(QMenu* componentMenu) {
  // Supplies this window as the first argument and hands back the created action, which lets calls
  // below chain setCheckable onto it.
  auto item = [this](auto&&... args) { return AddMenuItem(this, args...); };
  auto submenu = AddSubmenu;
  // Reads the component number when an item is chosen, not when the menu is built, so one menu
  // serves whichever component is current. Handlers capture this lambda by copy because it is a
  // local that ends with the method.
  auto current = [this] { return static_cast<int>(host_->CurrentComponent); };

  QMenu* clip = submenu(componentMenu, "MICopyCutPaste", tr("C&opy/Cut/Paste"));
  // Qt draws the part after the tab in the menu's shortcut column; that text alone binds no key.
  item(clip, "MIUndo", tr("&Undo\tCtrl+Z"), tr("Undo the last change of the text"), [this] { host_->MIUndoClick(); });
  item(clip, "MICut", tr("Cu&t\tCtrl+X"), tr("Cut the selection to the clipboard"), [this] { host_->MICutClick(); });
  item(clip, "MICopy", tr("&Copy\tCtrl+C"), tr("Copy the selection to the clipboard"), [this] { host_->MICopyClick(); });
  item(clip, "MIComponentPaste", tr("&Paste\tCtrl+V"), tr("Paste the clipboard into the component"),
       [this] { MIComponentPasteClick(); });
  item(clip, "MIDeleteContent", tr("&Delete\tDel"), tr("Delete the selection"),
       [this] { host_->MIDeleteContentClick(); });
  item(clip, "MISelectAll", tr("Select &all\tCtrl+A"), tr("Select the whole text"),
       [this] { host_->MISelectAllClick(); });
  clip->addSeparator();
  // The case is passed as a number: 0 upper, 1 lower, 2 capitalized.
  item(clip, "MICaseUpper", tr("Upp&er case"), tr("Change the selection to upper case"), [this] { host_->ChangeCase(0); });
  item(clip, "MICaseLower", tr("&Lower case"), tr("Change the selection to lower case"), [this] { host_->ChangeCase(1); });
  item(clip, "MICaseCapitalized", tr("Capitali&zed\tCtrl+Alt+Z"), tr("Capitalize the selection"),
       [this] { host_->ChangeCase(2); });
  // Refreshing on opening makes the items follow the clipboard and selection of that moment, not
  // those at the time the component menu was prepared.
  connect(clip, &QMenu::aboutToShow, this, [this] { SetUpClipboardMenu(); });

  // Ctrl+A: the whole text of the current component also while the focus is outside its editor.
  auto* selectAll = new QAction(this);
  selectAll->setObjectName("InvSelectAll1");
  selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  // Window context lets the key work from whichever child widget has the focus, as long as this
  // window is active.
  selectAll->setShortcutContext(Qt::WindowShortcut);
  connect(selectAll, &QAction::triggered, this, [this] { InvSelectAll1Click(); });
  // Being the parent only gives the window ownership; the shortcut starts to work when the action
  // is added to the widget.
  addAction(selectAll);

  // Alt+Backspace: undo in the current text wherever the keyboard is in the window.
  auto* undo = new QAction(this);
  undo->setObjectName("Undo1");
  undo->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Backspace));
  undo->setShortcutContext(Qt::WindowShortcut);
  connect(undo, &QAction::triggered, this, [this] {
    host_->UndoComponentEdit();
    ActivateWindow();
  });
  addAction(undo);

  QMenu* fonts = submenu(componentMenu, "MIFontMenu", tr("Fo&nt"));
  item(fonts, "MINewFont", tr("&New font..."), tr("Choose a font, add it to the font registry and link it"),
       [this] { host_->MINewFontClick(); });
  item(fonts, "MIEditFont", tr("&Edit font..."), tr("Choose the font of the component"),
       [this] { host_->MIEditFontClick(); });
  item(fonts, "MIDefaultFont", tr("&Default font"), tr("Unlink the font member: the component takes the default font"),
       [this] { host_->MIDefaultFontClick(); });
  fonts->addSeparator();
  item(fonts, "InvIncreaseFont1", tr("&Increase font\tCtrl+]"), tr("Larger font on every visible text"),
       [this] { host_->StepVisibleFontSizes(1); });
  item(fonts, "InvDecreaseFont1", tr("De&crease font\tCtrl+["), tr("Smaller font on every visible text"),
       [this] { host_->StepVisibleFontSizes(-1); });
  item(fonts, "InvBold1", tr("&Bold\tCtrl+B"), tr("Toggle bold on every visible text"),
       [this] { host_->ToggleVisibleBold(); });

  QMenu* format = submenu(componentMenu, "MIFormatMenu", tr("Fo&rmat"));
  // The new value is the opposite of the host's state, not the item's check mark, which Qt flips
  // by itself on a click. PrepareTextMenuState later sets the mark from the host again.
  item(format, "MIFullHTML", tr("&Full HTML"), tr("Keep the whole HTML document of the component"), [this, current] {
    host_->SetFullHTML(current(), !host_->IsFullHTML(current()));
  })->setCheckable(true);
  QMenu* align = submenu(format, "MITextAlignment", tr("&Alignment"));
  // Alignment codes run left 0, right 1, centre 2, so centre is not the middle value. The three
  // items form no exclusive group; the aboutToShow handler below sets all three marks.
  item(align, "MIAlignLeft", tr("&Left"), tr("Align the paragraph left"),
       [this, current] { host_->SetAlignment(current(), 0); })
      ->setCheckable(true);
  item(align, "MIAlignRight", tr("&Right"), tr("Align the paragraph right"),
       [this, current] { host_->SetAlignment(current(), 1); })
      ->setCheckable(true);
  item(align, "MIAlignCenter", tr("&Centre"), tr("Centre the paragraph"),
       [this, current] { host_->SetAlignment(current(), 2); })
      ->setCheckable(true);
  align->addSeparator();
  item(align, "MIRTL", tr("Right to left"), tr("Toggle the text direction"), [this] { host_->MIRTLClick(); })
      ->setCheckable(true);
  // Flips a setting shared by the whole program, so the handler needs neither the window nor a
  // component.
  item(align, "MIDefaultRTL", tr("Default RTL"), tr("Right alignment also sets the direction right to left"), [] {
    CollectionSettings.UseRTL = !CollectionSettings.UseRTL;
  })->setCheckable(true);
  connect(align, &QMenu::aboutToShow, this, [this, current] {
    // The check for a current component comes first, so the type is never asked for without one.
    const bool html = host_->HasCurrentComponent() && host_->GetType(current()) == 13;
    NamedMenuItem(this, "MIRTL")->setVisible(html);
    NamedMenuItem(this, "MIDefaultRTL")->setVisible(html);
    NamedMenuItem(this, "MIDefaultRTL")->setChecked(CollectionSettings.UseRTL);
    if (html) NamedMenuItem(this, "MIRTL")->setChecked(host_->IsRTL(current()));
    // A text or a sound's caption shows its stored alignment; formatted texts align by paragraph.
    const int t = host_->HasCurrentComponent() ? host_->GetType(current()) : -1;
    // The value -1 stands for no stored alignment and leaves all three marks off. A type 0
    // component stored as right-aligned gets only the Right mark; a type 13 page gets none, even
    // if Qt ticked an item on the last click.
    const int stored = t == 0 || t == 3 ? host_->ComponentData().GetAlignment(current()) : -1;
    NamedMenuItem(this, "MIAlignLeft")->setChecked(stored == taLeftJustify);
    NamedMenuItem(this, "MIAlignRight")->setChecked(stored == taRightJustify);
    NamedMenuItem(this, "MIAlignCenter")->setChecked(stored == taCenter);
  });
  item(format, "MITransparent", tr("&Transparent"), tr("Show the element's background through the text"),
       [this] { host_->MITransparentClick(); })->setCheckable(true);
  item(format, "MIReadOnly", tr("&Read-only"), tr("The text cannot be edited"), [this, current] {
    host_->SetReadOnly(current(), !host_->IsReadOnly(current()));
  })->setCheckable(true);
  item(format, "MIBullets", tr("&Bullets"), tr("Bulleted list"), [this, current] { host_->ToggleBullets(current()); });
  item(format, "MINumbering", tr("&Numbering"), tr("Numbered list"),
       [this, current] { host_->ToggleNumbering(current()); });
  item(format, "MIIndent", tr("&Indent"), tr("Indent the paragraph"), [this, current] { host_->IndentText(current(), true); });
  item(format, "MIOutdent", tr("&Outdent"), tr("Outdent the paragraph"),
       [this, current] { host_->IndentText(current(), false); });
  format->addSeparator();
  item(format, "MIdeHTMLize", tr("&deHTMLize\tShift+Ctrl+1"), tr("Replace the selected HTML by its plain text"),
       [this] { host_->MIdeHTMLizeClick(); });
  item(format, "MISplitMark", tr("&Split mark"), tr("Insert the split mark at the caret"),
       [this] { host_->MISplitMarkClick(); });
  item(format, "MIPasteHTML", tr("&Paste HTML"), tr("Paste the clipboard text as HTML source"),
       [this] { host_->MIPasteHTMLClick(); });
  item(format, "MILinkToURL", tr("&Link to URL..."), tr("Link the selection to a web address"),
       [this] { MILinkToURLClick(); });
  item(format, "MILinkToElementNo", tr("Lin&k to element..."), tr("Link the selection to an element number"),
       [this] { MILinkToElementNoClick(); });

  item(componentMenu, "MIOpenInNewWindow", tr("Open in new &window"),
       tr("Open the link clicked in the page, or the page itself, outside the program"),
       [this] { MIOpenInNewWindowClick(); });
  item(componentMenu, "MIHTMLMenu", tr("&HTML menu"), tr("A right click on the page shows the HTML engine's own menu"),
       [this] { host_->MIHTMLMenuClick(); })
      ->setCheckable(true);
  item(componentMenu, "MIKorvantisMenu", tr("Korvantis &menu"),
       tr("A right click on the page shows the component menu again"), [this] { host_->MIKorvantisMenuClick(); })
      ->setCheckable(true);

  QMenu* convert = submenu(componentMenu, "MIConvert", tr("Con&vert"));
  // Captions and the object names below are parallel lists, and the shared position is also the
  // code given to ConvertUnits. Position 3 joins "&Inches", "MIConvertInch" and ConvertUnits(3);
  // an entry inserted in the middle would shift the codes of all that follow.
  static const char* const units[] = {"&Ounces", "&Pounds:ounces", "&Stones:pounds", "&Inches", "&Feet:inches",
                                      "&Yards:feet", "&Miles:feet", "&Knots", "Pi&nts", "&Quarts", "&Gallons",
                                      "&Barrels", "B&ushels", "&Acres", "Fa&hrenheit", "Square fee&t",
                                      "Square mi&les", "G&rains", "Horsepo&wer"};
  static const char* const names[] = {"MIConvertOunce", "MIConvertPounds", "MIConvertStone", "MIConvertInch",
                                      "MIConvertFeet", "MIConvertYard", "MIConvertMile", "MIConvertKnot",
                                      "MIConvertPint", "MIConvertQuart", "MIConvertGallon", "MIConvertBarrel",
                                      "MIConvertBushel", "MIConvertAcre", "MIConvertFahrentheit", "MISquareFeet",
                                      "MISquareMiles", "Grain1", "Horsepower1"};
  // The bound must equal the length of both lists, giving codes 0 to 18. The unit is captured by
  // value because the handlers outlive the loop.
  for (int unit = 0; unit < 19; ++unit)
    item(convert, names[unit], tr(units[unit]), tr("Convert the selected quantity into metric units"),
         [this, unit] { host_->ConvertUnits(unit); });
  convert->addSeparator();
  item(convert, "MITimeToSpeed", tr("Time to spee&d..."), tr("The speed that covers a distance in the selected time"),
       [this] { host_->MITimeToSpeedClick(); });
  CreateContentMenuItems();
  CreateSearchAndLinkItems(componentMenu);
}

// Each of the first two stages has its own try block, so a failure in one is reported and the next
// still runs.
void TElWind::PrepareTextMenuItems() {
  try {
    PrepareTextMenuState();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set-up text options menu", &e);
  }
  try {
    PrepareContentMenuItems();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting text menu options", &e);
  }
  PrepareSearchAndLinkItems();
}

void TElWind::PrepareTextMenuState() {
  const int n = host_->CurrentComponent;
  const std::uint8_t t = host_->GetType(n);
  // These two groups decide most of what follows. Type 1 counts as text but not rich: it gets the
  // clipboard, font and convert submenus but no Format. Type 2 is in neither group and gets only
  // the clipboard submenu of these four.
  const bool text = t == 0 || t == 1 || t == 3 || t == 12 || t == 13;
  const bool rich = t == 12 || t == 13;
  NamedMenuItem(this, "MICopyCutPaste")->setVisible(text || t == 2);
  NamedMenuItem(this, "MIFormatMenu")->setVisible(rich || t == 0 || t == 3);
  for (const char* richOnly : {"MIReadOnly", "MIBullets", "MINumbering"}) NamedMenuItem(this, richOnly)->setVisible(rich);
  if (rich) NamedMenuItem(this, "MIReadOnly")->setChecked(host_->IsReadOnly(n));
  NamedMenuItem(this, "MIFontMenu")->setVisible(text);
  // The font member is read only for text types; 0 means none is linked, so there is nothing to
  // unlink.
  NamedMenuItem(this, "MIDefaultFont")->setEnabled(text && host_->ComponentData().GetFontMember(n) != 0);
  NamedMenuItem(this, "MITransparent")->setVisible(t == 0);
  if (t == 0) NamedMenuItem(this, "MITransparent")->setChecked(host_->ComponentData().GetTransparent(n));
  NamedMenuItem(this, "MIConvert")->setVisible(text);
  // These need type 13 itself; the other rich type, 12, keeps bullets and numbering but not
  // indenting.
  for (const char* html : {"MIFullHTML", "MIIndent", "MIOutdent", "MIdeHTMLize", "MISplitMark", "MIPasteHTML",
                           "MILinkToURL", "MILinkToElementNo"})
    NamedMenuItem(this, html)->setVisible(t == 13);
  // Links go into the page being edited; the element number is asked by the main window.
  const bool shown = core_->ElementNo != 0;
  // A page that is merely displayed still shows both link items, but disabled.
  const bool editedPage = t == 13 && shown && host_->ComponentData().GetComponentState(n) == emEditing;
  NamedMenuItem(this, "MILinkToURL")->setEnabled(editedPage);
  // The callback must also be set, since without it no element number could be asked for.
  NamedMenuItem(this, "MILinkToElementNo")->setEnabled(editedPage && bool(OnAskElementNumber));
  // The reference labels and the reference of the shown element, for a page.
  if (QAction* references = NamedMenuItem(this, "MIComponentReference")) {
    // CreateTextMenuItems does not add this item itself, hence the test that the lookup found it.
    references->setVisible(t == 13);
    references->setEnabled(t == 13 && shown);
  }
  if (t == 13) NamedMenuItem(this, "MIFullHTML")->setChecked(host_->IsFullHTML(n));
  NamedMenuItem(this, "MIOpenInNewWindow")->setVisible(t == 13);
  NamedMenuItem(this, "MIHTMLMenu")->setVisible(t == 13);
  NamedMenuItem(this, "MIKorvantisMenu")->setVisible(t == 13);
  // Both marks come from one answer with opposite sign, so exactly one of the two items is
  // checked.
  NamedMenuItem(this, "MIHTMLMenu")->setChecked(!host_->UsesOwnMenu());
  NamedMenuItem(this, "MIKorvantisMenu")->setChecked(host_->UsesOwnMenu());
}

// Tries three targets in turn: with no clicked link the page itself is viewed, a link that
// ProcessInternalHyperlink accepts ends there, and the rest go to OpenURL.
void TElWind::MIOpenInNewWindowClick() {
  if (!host_->HasCurrentComponent() || host_->GetType(host_->CurrentComponent) != 13) return;
  // The last clicked link is a static member shared by all pages, so a local copy is used for the
  // whole decision.
  const std::string link = TWeb::LastClickedLink;
  if (link.empty())
    MIViewFileClick();
  else if (!ProcessInternalHyperlink(link))
    OpenURL(link);
}
