// The items of the component pop-up menu by component type.
#include "element_window/component_menu_state.h"

#include <initializer_list>

namespace {

bool In(std::uint8_t t, std::initializer_list<int> types) {
  for (int x : types)
    if (t == x) return true;
  return false;
}

// Both ends belong to the range.
bool Between(std::uint8_t t, int low, int high) { return t >= low && t <= high; }

}  // namespace

// Most items depend on the type alone; the flags narrow a few of them. Hyperlink is not set here
// and keeps its default of true. Items written as exclusions, LinksMenu and ColorItems, also hold
// for a type outside 0 to 14, so callers should pass a real type.
TComponentMenuState ComponentMenuStateOf(std::uint8_t t, bool elementShown, bool fonts, bool defaultColor,
                                         bool answer) {
  TComponentMenuState s;
  s.Reading = elementShown && In(t, {0, 12, 13});
  s.IgnoreTextEnabled = In(t, {12, 13});
  s.LinksMenu = !In(t, {8, 9});
  s.FontItems = In(t, {0, 1, 3, 12, 13});
  // Builds on the line above: for type 2 it stays false even when fonts exist.
  s.FontItemsEnabled = s.FontItems && fonts;
  s.HTMLItems = t == 13;
  s.DeleteLink = t == 0 || Between(t, 2, 4) || Between(t, 10, 14);
  s.CopyCutPaste = Between(t, 0, 3) || In(t, {12, 13});
  s.ViewSource = In(t, {10, 12, 13});
  s.Filter = In(t, {12, 13});
  s.DeleteFile = In(t, {3, 4, 10, 11, 13, 14});
  s.Import = Between(t, 2, 4) || Between(t, 10, 13);
  s.DownloadFile = Between(t, 2, 4) || Between(t, 11, 13);
  s.WebSearch = In(t, {0, 3, 12, 13});
  s.LinkExternal = Between(t, 2, 4) || In(t, {10, 11, 13, 14});
  s.OLEItems = t == 14 && elementShown;
  s.SoundMenu = In(t, {3, 4});
  // The caption is empty for just those types whose SoundMenu is false.
  s.SoundMenuCaption = t == 3 ? "&Sound" : t == 4 ? "&Video" : "";
  s.PlayAt = t == 3;
  s.MemberItems = Between(t, 0, 4) || Between(t, 10, 14);
  s.ColorItems = !In(t, {2, 4, 10, 11, 13, 14});
  // The check mark needs the item itself, so type 2 is not checked even with the default colour.
  s.DefaultColorChecked = s.ColorItems && defaultColor;
  s.ShapeMenu = Between(t, 5, 9);
  s.BrushStyle = Between(t, 5, 7);
  s.LineItems = In(t, {8, 9});
  s.Script = t == 10;
  s.ButtonText = In(t, {10, 11});
  s.Test = In(t, {0, 2, 12, 13, 14});
  // Taken over for every type, without a test of t.
  s.AnswerChecked = answer;
  s.ClickPlay = In(t, {0, 2, 5, 6, 7, 12, 14});
  return s;
}
