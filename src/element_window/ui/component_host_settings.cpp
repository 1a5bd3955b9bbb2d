// TComponentHost: the handlers of component states and display settings (modes, colours, autoplay,
// click-to-play, display and play times, the answer side, ordering and deleting from the menu).
#include <QColorDialog>
#include <QScrollArea>
#include <QWidget>

#include "collection/database.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/component_host_internal.h"
#include "element_window/ui/display_time_dialog.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "registries/registry.h"

namespace {

// Reads one whole number with optional spaces around it and an optional sign: " -12 " gives -12,
// while "1 2" and "12a" fail. The value is written on success alone, so a failed parse leaves the
// caller's variable as it was.
bool ParseCardinal(const std::string& text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Text that ends here was empty, blank or a bare sign.
  if (i >= text.size()) return false;
  long long v = 0;
  for (; i < text.size() && text[i] != ' '; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Checked after each digit, so v can't grow far enough to overflow however long the text is.
    // 100000 itself still passes.
    if (v > 100000) return false;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return false;
  value = int(negative ? -v : v);
  return true;
}

}  // namespace

using namespace component_host_detail;

// ---- states ----

void TComponentHost::MIEditClick() {
  if (HasCurrentComponent()) SetComponentState(CurrentComponent, 0);
}
void TComponentHost::MIDragClick() {
  if (HasCurrentComponent()) SetComponentState(CurrentComponent, 1);
}
void TComponentHost::MIDisplayClick() {
  if (HasCurrentComponent()) SetComponentState(CurrentComponent, 2);
}

// Gives the menu item to check for a mode. Modes 2 to 7 share the third item, so 5 gives 2, and a
// number outside 0 to 7 gives -1, no item.
int TComponentHost::ModeMenuChecked(int mode) {
  if (mode == 0 || mode == 1) return mode;
  return mode >= 2 && mode <= 7 ? 2 : -1;
}

int TComponentHost::MICompModeChecked() {
  if (!HasCurrentComponent()) return -1;
  return ModeMenuChecked(data_->GetComponentState(CurrentComponent));
}

// Steps from display to editing, from editing to dragging, and from dragging or whatever else back
// to display.
int TComponentHost::ToggledElementMode(int mode) {
  if (mode == emEditing) return emDragging;
  if (mode == emDisplay) return emEditing;
  return emDisplay;
}

// ---- autoplay and click-to-play ----

void TComponentHost::SetAutoPlay(bool on) {
  data_->SetAutoPlay(on);
  Modify(msTemplateLook);
}

void TComponentHost::MIAutoPlayClick() {
  if (FullAccess()) SetAutoPlay(!data_->GetAutoPlay());
}

bool TComponentHost::ClickPlayOffered(std::uint8_t type) {
  return type == ctText || type == ctImage || type == ctEllipse || type == ctRect || type == ctRRect ||
         type == ctRTF || type == ctOLE;
}

// A target of 0 means that a click plays nothing, and a component number out of range is captioned
// the same way. The ampersand marks the menu's shortcut letter.
std::string TComponentHost::ClickPlayCaption(int n) {
  try {
    const std::uint8_t target = n >= 1 && n <= data_->ComponentNo ? data_->GetClickPlay(n) : 0;
    return target > 0 ? "P&lay " + Num(target) + " On Click" : "P&lay None On Click";
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set ClickPlay menu", &e);
    return "P&lay None On Click";
  }
}

void TComponentHost::SetClickPlay(int n, std::uint8_t target) {
  data_->SetClickPlay(n, target);
  SetComponentCursors(n);
  Modify(msTemplateLook | msOwnData);
}

void TComponentHost::MIClickPlayClick() {
  if (!FullAccess() || !HasCurrentComponent()) return;
  // Taken before the box opens, so that the answer goes to the component the question was asked
  // about.
  const int current = CurrentComponent;
  std::string value = Num(data_->GetClickPlay(current));
  // Text that is no number, or a number beyond the last component, brings the question back.
  // Cancelling leaves the setting alone, and 0 is accepted and clears it. A component of a type
  // that can't be played ends the command with a message instead of asking again.
  for (;;) {
    if (!MessageSink().InputQuery("Play On Click", "Input the component to play:", value)) return;
    int n = 0;
    if (!ParseCardinal(value, n) || n < 0 || n > data_->ComponentNo) continue;
    if (n > 0) {
      const std::uint8_t t = data_->GetComponentType(n);
      if (t != ctSound && t != ctVideo && t != ctScript && t != ctBinary) {
        ShowInformation("Component " + Num(n) + " cannot be played");
        return;
      }
    }
    SetClickPlay(current, std::uint8_t(n));
    return;
  }
}

// ---- colours and transparency ----

void TComponentHost::SetComponentColor(int n, std::int32_t color, std::uint8_t kinds) {
  try {
    if (n < 1 || n > data_->ComponentNo) return;
    // A colour equal to the canvas background is stored as no colour, not as a fixed one.
    // MIDefaultColorClick relies on knowing this when it fixes a colour.
    if (QWidget* canvas = Canvas(); canvas && color == QColorToComponentColor(canvas->palette().color(QPalette::Window)))
      color = kNoColor;
    // A component has either a colour or transparency, so a real colour switches transparency off
    // first. The two setters call each other, but only one step deep: switching off doesn't call
    // back here, and switching on passes kNoColor, which skips this line.
    if (color != kNoColor && data_->GetTransparent(n)) SetComponentTransparent(n, false);
    data_->SetColor(n, color);
    // The last colour given to a text is the collection's text background.
    if (data_->GetComponentType(n) == ctText) db_.TextBackgroundColor = color;
    ApplyComponentColor(n);
    Modify(kinds);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set the colour of " + DescribeComponent(n), &e);
  }
}

void TComponentHost::SetComponentTransparent(int n, bool on) {
  // A state that is already set returns at once, so the element isn't marked modified for nothing.
  if (n < 1 || n > data_->ComponentNo || data_->GetTransparent(n) == on) return;
  // The colour goes before the flag is set, which keeps the rule that a transparent component has
  // no colour of its own.
  if (on) SetComponentColor(n, kNoColor, msTemplateLook);
  data_->SetTransparent(n, on);
  ApplyTransparency(n);
  Modify(msTemplateLook);
}

void TComponentHost::SetElementColor(std::int32_t color) {
  data_->SetElementColor(color);
  PaintElementColor();
  Modify(msTemplateLook);
}

void TComponentHost::PaintElementColor() {
  if (QWidget* canvas = Canvas()) {
    std::int32_t color = data_->Parameters.ElementColor;
    // No colour (and the old "none" value -16) means the button face, also after a coloured element.
    if (color == kNoColor || color == -16) color = clBtnFace;
    // The palette is changed as a copy and set back whole, so the canvas keeps its other colours.
    QPalette pal = canvas->palette();
    pal.setColor(QPalette::Window, ComponentColorToQColor(color, QPalette().color(QPalette::Window)));
    canvas->setPalette(pal);
    // A plain Qt widget doesn't fill itself with its palette's window colour unless this is on.
    canvas->setAutoFillBackground(true);
  }
  // The components follow the canvas, and they are coloured again even when there is no canvas to
  // paint.
  for (int n = 1; n <= data_->ComponentNo; ++n) ApplyComponentColor(n);
}

namespace component_host_detail {

// Stands in when no AskColor handler is set. The colour passed in is where the dialog starts, and
// it is overwritten only if the user accepts; cancelling returns false.
bool AskColorWithDialog(std::int32_t& color) {
  const QColor chosen = QColorDialog::getColor(ComponentColorToQColor(color, Qt::white));
  if (!chosen.isValid()) return false;
  color = QColorToComponentColor(chosen);
  return true;
}

}  // namespace

void TComponentHost::ChooseComponentColor() {
  if (!FullAccess()) return;
  // With no component current, the same command colours the element.
  if (!HasCurrentComponent()) {
    ChooseElementColor();
    return;
  }
  const int n = CurrentComponent;
  const std::uint8_t t = data_->GetComponentType(n);
  if (t == ctScript || t == ctBinary) return;  // buttons have no colour
  std::int32_t color = GetComponentColor(n);
  if ((AskColor ? AskColor : AskColorWithDialog)(color)) SetComponentColor(n, color, msTemplateLook);
}

void TComponentHost::ChooseElementColor() {
  if (!FullAccess() || data_->ElementNo == 0) return;
  // The reload at the end builds the components again, so what is being typed is saved first.
  SaveEditors();
  std::int32_t color = data_->Parameters.ElementColor;
  // An element without a colour starts the dialog from the one the canvas shows.
  if (color == kNoColor && Canvas()) color = QColorToComponentColor(Canvas()->palette().color(QPalette::Window));
  if (!(AskColor ? AskColor : AskColorWithDialog)(color)) return;
  SetElementColor(color);
  ReloadComponents(true);
}

// Fills the state from the current component and returns true when the menu can open. With no
// current component the user gets a hint and the state is left as it was.
bool TComponentHost::ComponentMenuPopup(TComponentMenuState& state) {
  try {
    if (!HasCurrentComponent()) {
      ShowInformation("To add new compontents use Edit : Component");
      return false;
    }
    const int n = CurrentComponent;
    BringComponentToFront(n);
    // The font choice depends on there being a font registry with something in it.
    const bool fonts = db_.FontRegistry && db_.FontRegistry->SubsetCount(0) > 0;
    state = ComponentMenuStateOf(data_->GetComponentType(n), data_->ElementNo != 0, fonts,
                                 data_->GetColor(n) == kNoColor, data_->IsAnswerComponent(n));
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting up component pop-up menu", &e);
    return false;
  }
}

void TComponentHost::MIDefaultColorClick() {
  if (!FullAccess() || !HasCurrentComponent()) return;
  const int n = CurrentComponent;
  // The command toggles between no colour and a fixed one. Fixing writes the data directly,
  // because SetComponentColor would turn a colour equal to the canvas back into none and the
  // toggle would have no effect.
  if (data_->GetColor(n) == kNoColor) {
    // Fixed to the colour it shows now.
    data_->SetColor(n, GetComponentColor(n));
    ApplyComponentColor(n);
  } else {
    SetComponentColor(n, kNoColor, msTemplateLook);
  }
  Modify(msTemplateLook);
}

// ---- the current component from the menu ----

void TComponentHost::MIDeleteComponentClick() {
  if (FullAccess() && HasCurrentComponent()) DeleteComponent(CurrentComponent, true);
}

void TComponentHost::MISendToBackClick() {
  if (!HasCurrentComponent()) return;
  const int n = CurrentComponent;
  // Each widget lowered goes beneath all its siblings, so the last one lowered ends at the bottom.
  // The mark layer must therefore come after the control and the editor.
  if (QWidget* c = Control(n)) c->lower();
  if (TComponentEditor* e = Editor(n)) e->lower();
  // The shadow and marks stay below every control.
  if (TMarkLayer* layer = MarkLayerOf(Canvas(), false)) layer->lower();
}

void TComponentHost::MIAnswerClick() {
  if (!FullAccess() || !HasCurrentComponent()) return;
  const int n = CurrentComponent;
  // Toggles the answer side. Leaving it sets bits 3 to 7 of the display set and keeps the lower
  // three: 0x02 becomes 0xFA.
  if (data_->IsAnswerComponent(n))
    data_->SetDisplayAt(n, std::uint8_t(data_->GetDisplayAt(n) | 0xF8));
  else
    data_->SetAnswerDisplay(n);
  if (data_->GetComponentType(n) == ctSound) db_.SoundDisplayAt = data_->GetDisplayAt(n);
  // The same state is set again so that it is applied with the new display set, as SetDisplayAt
  // does.
  SetComponentState(n, data_->GetComponentState(n));
  Modify(msTemplateLook | msOwnData);
}

// ---- display and play times ----

void TComponentHost::MIDisplayAtClick() {
  if (FullAccess() && HasCurrentComponent()) ChangeDisplayTime(CurrentComponent);
}

void TComponentHost::ChangeDisplayTime(int n) {
  if (n < 1 || n > data_->ComponentNo) return;
  // A handler, when set, answers in place of the dialog.
  const auto ask = AskDisplayTime ? AskDisplayTime : ShowDisplayTimeDialog;
  const std::uint8_t value = ask(data_->GetDisplayAt(n), "Display at");
  // The collection's settings keep it as the display set of new sounds.
  if (data_->GetComponentType(n) == ctSound) db_.SoundDisplayAt = value;
  // SetDisplayAt drops an unchanged value, but for a sound the collection's default above has been
  // stored by then.
  SetDisplayAt(n, value);
}

void TComponentHost::ChangePlayTime(int n) {
  if (n < 1 || n > data_->ComponentNo) return;
  // Play times belong to sounds alone. A call for another type is reported as an internal error
  // and changes nothing.
  if (data_->GetComponentType(n) != ctSound) {
    ShowInternalError("ChangePlayTime called on non-sound component");
    return;
  }
  const auto ask = AskDisplayTime ? AskDisplayTime : ShowDisplayTimeDialog;
  SetPlayAt(n, ask(data_->GetPlayAt(n), "Play at"));
}

void TComponentHost::SetDisplayAt(int n, std::uint8_t value) {
  try {
    if (data_->GetDisplayAt(n) == value) return;
    // The state is read before the change and set again after it, so the component keeps its state
    // while the new display set is applied. An unchanged value has returned above without marking
    // the element modified.
    const int state = data_->GetComponentState(n);
    data_->SetDisplayAt(n, value);
    SetComponentState(n, state);
    Modify(msTemplateLook | msOwnData);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set Display At status for " + DescribeComponent(n), &e);
  }
}

void TComponentHost::SetPlayAt(int n, std::uint8_t value) {
  try {
    if (data_->GetPlayAt(n) == value) return;
    // The same order as in SetDisplayAt: read the state, change the data, set the state again.
    const int state = data_->GetComponentState(n);
    data_->SetPlayAt(n, value);
    SetComponentState(n, state);
    Modify(msTemplateLook | msOwnData);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set Play At status for " + DescribeComponent(n), &e);
  }
}

// ---- the number overlay and the defaults of new components ----

void TComponentHost::ShowComponentNumbers(bool on, bool restoreStates) {
  try {
    QWidget* canvas = Canvas();
    TMarkLayer* layer = MarkLayerOf(canvas, false);
    if (!layer && canvas) {
      SetComponentMark(ComponentMark);  // makes the layer
      layer = MarkLayerOf(canvas, false);
    }
    numbersShown_ = on;
    if (on) {
      // Every component goes to display and is shown, even one hidden until now, so that each
      // number stands over something visible.
      for (int n = 1; n <= data_->ComponentNo; ++n) {
        SetComponentState(n, emDisplay);
        if (QWidget* c = Control(n)) c->show();
      }
    } else if (restoreStates) {
      ApplyElementModeToComponents(Mode());
      if (HasCurrentComponent()) {
        // Made current again: its frame and shadow come back.
        const int current = CurrentComponent;
        // Cleared first, so that SetCurrentComponent sees a change of component and not the one
        // already current.
        CurrentComponent = 0;
        SetCurrentComponent(current);
      }
    }
    // The handler is told before the check of the layer, so it hears of the change even when there
    // is no canvas to draw on.
    if (OnComponentNumbers) OnComponentNumbers(on);
    if (!layer) return;
    // The labels are built afresh each time; switching off leaves the list empty.
    layer->Numbers.clear();
    layer->ShowNumbers = on;
    if (on) {
      layer->ShadowRect = QRect();
      for (int n = 1; n <= data_->ComponentNo; ++n) {
        TMarkLayer::TNumberLabel label;
        int l, t, w, h;
        ComponentRect(n, l, t, w, h);
        label.component = QRect(l, t, w, h);
        std::string text;
        data_->GetComponentPlainText(n, text);
        // Line breaks and runs of spaces become single spaces, so the label stays on one line.
        // Text over 20 characters is cut to 20 and given two dots: 23 characters show as 22.
        QString shown = QString::fromStdString(text).simplified();
        if (shown.size() > 20) shown = shown.left(20) + "..";
        const std::uint8_t kind = data_->GetRegistryKind(n);
        // The member number follows in brackets, 0 for a component without a registry kind.
        label.text = shown + " (" + QString::number(kind ? data_->GetRegistryMember(n, kind) : 0) + ")";
        label.type = QString::fromStdString(ComponentTypeName(data_->GetComponentType(n)));
        const std::uint8_t test = data_->GetTestElement(n);
        // A test element of 1 adds W and 2 adds C, so component 3 may read " 3 W".
        label.number = " " + QString::number(n) + (test == 1 ? " W" : test == 2 ? " C" : "");
        layer->Numbers.push_back(label);
      }
      // Covers the whole canvas and lies above the controls while numbers show. When they are
      // switched off the layer goes back beneath them.
      layer->setGeometry(canvas->rect());
      layer->raise();
    } else {
      layer->lower();
    }
    layer->update();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot process label status", &e);
  }
}

void TComponentHost::ApplyNewComponentDefaults(int n, std::uint8_t type) {
  if (n < 1 || n > data_->ComponentNo) return;
  // Linked as a font is linked, so that the text shows in it from the start.
  if (type == ctText && LastFontMember > 0) SetFontMember(n, LastFontMember);
  // A new sound takes the display set last chosen for a sound, which ChangeDisplayTime and
  // MIAnswerClick keep in the database object.
  if (type == ctSound) data_->SetDisplayAt(n, db_.SoundDisplayAt);
}
