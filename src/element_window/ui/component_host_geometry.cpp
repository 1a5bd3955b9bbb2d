// TComponentHost: the rectangles of the components, the current component and the keyboard focus.
#include <QScrollArea>
#include <QWidget>
#include <algorithm>
#include <array>
#include <vector>

#include "components/element_window_link.h"
#include "components/ui/web_control.h"
#include "element_window/box_alignment.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_controls.h"
#include "collection/settings.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/component_host_internal.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"

using namespace component_host_detail;

// ---------------------------------------------------------------------------------------------
// rectangles

int TComponentHost::CanvasWidth() const { return ElementWindowLink().ScrollBoxSize().Width; }
int TComponentHost::CanvasHeight() const { return ElementWindowLink().ScrollBoxSize().Height; }

// The box comes in canvas pixels as data_ works it out. Its width and height may be negative, so
// the methods that size a widget from it clamp them to zero first.
void TComponentHost::ComponentRect(int n, int& left, int& top, int& width, int& height) const {
  data_->GetCoordinates(n, left, top, width, height);
}

// True means that the control really moved or changed size, which RefitComponent takes as its cue
// to repaint. A missing control, one hosted in its editor and one already in place all give false.
bool TComponentHost::SyncControlBounds(int n) {
  QWidget* c = Control(n);
  if (!c) return false;
  // Inside its editor the control fills the frame.
  if (TComponentEditor* e = Editor(n); e && c->parentWidget() == e) return false;
  int l, t, w, h;
  ComponentRect(n, l, t, w, h);
  const QRect r(l, t, std::max(0, w), std::max(0, h));
  if (c->geometry() == r) return false;
  c->setGeometry(r);
  return true;
}

// The frame lies outside the component's box, so that the inner area matches the box exactly. With
// a frame width of 4, for instance, a box at 10, 20 of 100 by 50 gives an editor at 6, 16 of 108
// by 58. SaveEditorCoordinates undoes the same sum, so the two must change together.
void TComponentHost::PlaceEditor(int n) {
  TComponentEditor* e = Editor(n);
  if (!e) return;
  int l, t, w, h;
  ComponentRect(n, l, t, w, h);
  const int f = TComponentEditor::kFrameWidth;
  e->setGeometry(l - f, t - f, std::max(0, w) + 2 * f, std::max(0, h) + 2 * f);
}

void TComponentHost::SaveEditorCoordinates(int n) {
  try {
    TComponentEditor* e = Editor(n);
    if (!e) return;
    const int f = TComponentEditor::kFrameWidth;
    const QRect g = e->geometry();
    int l, t, w, h;
    ComponentRect(n, l, t, w, h);
    // Scaled numbers do not survive a round trip through pixels: an editor that did not move keeps them.
    if (QRect(l, t, w, h) == QRect(g.left() + f, g.top() + f, g.width() - 2 * f, g.height() - 2 * f)) return;
    // Modify is called just when the data reports that it took the new box.
    if (data_->SetCoordinates(n, g.left() + f, g.top() + f, g.width() - 2 * f, g.height() - 2 * f)) {
      std::uint8_t kinds = msTemplateLook;
      const std::uint8_t type = data_->GetComponentType(n);
      // The range test relies on the numeric order of the type constants: the shapes and lines
      // must stay together between ctEllipse and ctUpLine.
      if (data_->GetStaleMark(n) && type >= ctEllipse && type <= ctUpLine) kinds |= msBreaksTemplate;
      Modify(kinds);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error saving editor coordinates", &e);
  }
}

// The refit runs whether or not the data took the box, so a refused change puts the control and
// frame back at the stored place. Reporting the change through Modify is left to the caller, as
// AlignSelectedComponents does once for a whole group.
bool TComponentHost::SetComponentBounds(int n, int left, int top, int width, int height) {
  const bool stored = data_->SetCoordinates(n, left, top, width, height);
  // The canvas scrolls under the controls and the editor frame lies around its control: placing both
  // at the stored box is all the scroll positions and frame margins ask.
  if (Control(n)) RefitComponent(n);
  return stored;
}

// Brings the control, the frame and the marks back to the stored box. The editor has to be placed
// before the component is made current again: SetCurrentComponent saves the editor's coordinates,
// and a frame still at its old place would overwrite the new box.
void TComponentHost::RefitComponent(int n) {
  if (QWidget* c = Control(n)) {
    if (SyncControlBounds(n)) c->update();
  }
  if (Editor(n)) PlaceEditor(n);
  if (n == CurrentComponent && data_->GetComponentState(n) <= 1) {
    // SetCurrentComponent ignores the number that is already current, so it is cleared first to
    // have the mark, shadow and size display worked out again.
    CurrentComponent = 0;
    SetCurrentComponent(n);
  }
}

void TComponentHost::RefitComponents() {
  if (TMarkLayer* layer = MarkLayerOf(Canvas(), false)) layer->setGeometry(Canvas()->rect());
  for (int n = 1; n <= data_->ComponentNo; ++n) RefitComponent(n);
  UpdateCanvasExtent();
}

// The canvas must reach the furthest right and bottom edges for the scroll box to get at every
// control. Boxes ending at 300 and 450 ask for a minimum width of 450; components without a
// control do not count.
void TComponentHost::UpdateCanvasExtent() {
  QWidget* canvas = Canvas();
  if (!canvas) return;
  int right = 0, bottom = 0;
  for (int n = 1; n <= data_->ComponentNo; ++n) {
    if (!Control(n)) continue;
    int l, t, w, h;
    ComponentRect(n, l, t, w, h);
    right = std::max(right, l + std::max(0, w));
    bottom = std::max(bottom, t + std::max(0, h));
  }
  // Scaled components fit the scroll box they are measured against; pixel ones, and a template pane's
  // components measured against the element window, may lie beyond the visible part.
  if (IsScaled() && &ElementWindowLink() == &link_) right = bottom = 0;
  // Zero sets no minimum, and a component placed very far out can ask for no more than 30000
  // pixels.
  canvas->setMinimumSize(std::min(right, 30000), std::min(bottom, 30000));
}

bool TComponentHost::IsScaled() const { return data_->Parameters.Scaled != 0; }

// Switches between scaled and pixel coordinates while the components keep their places on screen.
// All boxes are read under the old setting before the flag changes and written back under the new
// one; doing both in one loop would read or write some of them in the wrong units.
void TComponentHost::SetScaled(bool on) {
  if (on == IsScaled()) return;
  try {
    // One slot more than there are components, so that the component number is the index; slot 0
    // stays unused.
    std::vector<std::array<int, 4>> pixels(std::size_t(data_->ComponentNo) + 1);
    for (int n = 1; n <= data_->ComponentNo; ++n)
      data_->GetCoordinates(n, pixels[n][0], pixels[n][1], pixels[n][2], pixels[n][3]);
    data_->Parameters.Scaled = on ? 1 : 0;
    for (int n = 1; n <= data_->ComponentNo; ++n)
      data_->SetCoordinates(n, pixels[n][0], pixels[n][1], pixels[n][2], pixels[n][3]);
    Modify(msTemplateLook | msOwnData);
    RefitComponents();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot change scaling", &e);
  }
}

// ---------------------------------------------------------------------------------------------
// current component and focus

bool TComponentHost::HasCurrentComponent() {
  // This is more than a query: a number left beyond the last component, as after a deletion, is
  // reset to 0 here.
  if (CurrentComponent == 0 || CurrentComponent > data_->ComponentNo) {
    CurrentComponent = 0;
    return false;
  }
  return true;
}

// Steps past either end land on the opposite end, not on a remainder. Of 5 components, 5 with step
// 1 gives 1, and 1 with step 255, which is -1, gives 5.
int TComponentHost::StepComponentNo(int n, int step, int count) {
  const int s = step > 127 ? step - 256 : step;  // a signed byte
  int r = n + s;
  if (r > count) r = 1;
  if (r < 1) r = count;
  return r;
}

// Makes n current, wrapping a number above the count to 1 and one below 1 to the last. Asking for
// the component that is already current does nothing, so callers that need a refresh set
// CurrentComponent to 0 first.
void TComponentHost::SetCurrentComponent(int n) {
  try {
    const int count = data_->ComponentNo;
    if (count == 0 || n == CurrentComponent) return;
    if (n > count) n = 1;
    if (n <= 0) n = count;
    CurrentComponent = std::uint8_t(n);
    TMarkLayer* layer = MarkLayerOf(Canvas(), true);
    const int state = data_->GetComponentState(n);
    int l, t, w, h;
    ComponentRect(n, l, t, w, h);
    if (layer) {
      layer->setGeometry(Canvas()->rect());
      layer->MarkRect = QRect(l, t, w, h);
      layer->Mark = ShownMark();
    }
    // States 0 and 1 are editing and dragging. Such a component also gets the shadow, the focus
    // and the size display; for others the old shadow is cleared.
    if (state <= 1) {
      if (TComponentEditor* e = Editor(n)) {
        SaveEditorCoordinates(n);
        e->raise();
        RaiseLaterComponents(n);
        // Saving the editor's coordinates may have changed the stored box, so it is read again for
        // the shadow.
        ComponentRect(n, l, t, w, h);
      }
      // The shadow has the size of the box and is shifted by 7 pixels: a box at 10, 20 casts it at
      // 17, 27.
      if (layer) layer->ShadowRect = QRect(l + 7, t + 7, w, h);
      FocusCurrentComponent();
      ShowComponentSize(n);
    } else if (layer) {
      layer->ShadowRect = QRect();
    }
    if (layer) {
      // The layer is a sibling of the controls and must stay beneath them, or it would paint over
      // them.
      layer->lower();
      layer->update();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting current component: " + DescribeComponent(n), &e);
  }
}

// The limit is the size of the mark table, not the present number of components. A mark beyond
// ComponentNo is kept, but UpdateTestFrames draws no frame for it.
void TComponentHost::SetTestMark(int n, int mark) {
  if (n < 1 || n > kMaxComponents) return;
  testMarks_[std::size_t(n)] = std::uint8_t(mark);
  UpdateTestFrames();
}

int TComponentHost::TestMark(int n) const { return n >= 1 && n <= kMaxComponents ? testMarks_[std::size_t(n)] : 0; }

void TComponentHost::ClearTestMarks() {
  testMarks_.fill(0);
  UpdateTestFrames();
}

// Builds the list of frames anew from the marks, so a mark set to 0 loses its frame without being
// looked for.
void TComponentHost::UpdateTestFrames() {
  TMarkLayer* layer = MarkLayerOf(Canvas(), true);
  if (!layer) return;
  layer->TestFrames.clear();
  for (int n = 1; n <= data_->ComponentNo; ++n) {
    const int mark = testMarks_[std::size_t(n)];
    if (mark == 0) continue;
    // The crop frame shows only with the option, on a shown picture, and gives way to the zoom frame.
    if (mark == 3 && (!CollectionSettings.MarkStatusBorders || !Control(n) || !Control(n)->isVisibleTo(Canvas()) ||
                      (n == CurrentComponent && ShownMark() != 0)))
      continue;
    int l, t, w, h;
    ComponentRect(n, l, t, w, h);
    layer->TestFrames.emplace_back(QRect(l, t, w, h), testMarks_[std::size_t(n)]);
  }
  layer->setGeometry(Canvas()->rect());
  layer->update();
}

// With the option off, mark 3 is hidden but ComponentMark keeps it, so it can show again once the
// option is on.
int TComponentHost::ShownMark() const {
  return ComponentMark == 3 && !CollectionSettings.MarkStatusBorders ? 0 : ComponentMark;
}

void TComponentHost::SetComponentMark(int mark) {
  // Must be set before the test frames are rebuilt, since they read it through ShownMark to decide
  // whether a crop frame gives way.
  ComponentMark = mark;
  UpdateTestFrames();
  if (TMarkLayer* layer = MarkLayerOf(Canvas(), true)) {
    layer->Mark = ShownMark();
    if (HasCurrentComponent()) {
      int l, t, w, h;
      ComponentRect(CurrentComponent, l, t, w, h);
      layer->MarkRect = QRect(l, t, w, h);
    }
    layer->update();
  }
}

// A current component that is merely displayed is opened itself; one already being edited or
// dragged is closed and its neighbour opened. With 2 of 3 current and displayed, step 1 opens 2,
// the next call opens 3 and the one after that opens 1.
void TComponentHost::SelectComponent(int step) {
  try {
    if (!FullAccess() || data_->ComponentNo == 0 || !HasCurrentComponent()) return;
    if (numbersShown_) ShowComponentNumbers(false);
    int n = CurrentComponent;
    if (data_->GetComponentState(n) <= 1) {
      SetComponentState(n, emDisplay);
      n = StepComponentNo(n, step, data_->ComponentNo);
    }
    CurrentComponent = 0;
    SetCurrentComponent(n);
    // Text components open for typing, the others for dragging.
    SetComponentState(n, IsEditableText(data_->GetComponentType(n)) ? 0 : 1);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error selecting component", &e);
  }
}

// Returns whether a widget was given the focus, which lets SetDefaultFocus go on to the next
// candidate.
bool TComponentHost::FocusComponent(int n) {
  try {
    if (n < 1 || n > data_->ComponentNo) return false;
    const std::uint8_t t = data_->GetComponentType(n);
    const int state = data_->GetComponentState(n);
    QWidget* target = nullptr;
    TComponentEditor* e = Editor(n);
    // A rich text or page being edited takes the keys in its own control, the other texts in the
    // editor's Memo. A spell pad that is not being dragged can also be typed in directly on the
    // canvas.
    if (IsEditableText(t) && state == 0 && e && e->isVisible())
      target = (t == ctRTF || t == ctHTML) ? Control(n) : static_cast<QWidget*>(e->Memo);
    else if (t == ctSpell && state != 1 && Control(n) && Control(n)->isVisible())
      target = Control(n);
    if (!target || !target->isEnabled() || target->focusPolicy() == Qt::NoFocus) return false;
    if (auto* web = qobject_cast<TWeb*>(target))
      web->SetFocus();
    else
      target->setFocus();
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot focus on " + DescribeComponent(n), &e);
    return false;
  }
}

void TComponentHost::FocusCurrentComponent() {
  try {
    // An inactive window must not pull the focus away from the one in use. With no callback set,
    // the window counts as active.
    if (IsActiveForm && !IsActiveForm()) return;
    if (!HasCurrentComponent()) return;
    FocusComponent(CurrentComponent);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot focus on the current component", &e);
  }
}

void TComponentHost::SetDefaultFocus() {
  try {
    if (IsActiveForm && !IsActiveForm()) return;
    if (HasCurrentComponent() && FocusComponent(CurrentComponent)) return;
    // When the current component cannot take the focus, the lowest number that can gets it.
    for (int n = 1; n <= data_->ComponentNo; ++n)
      if (FocusComponent(n)) return;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set default focus", &e);
  }
}

void TComponentHost::EditComponent(int n) {
  try {
    if (n < 1 || n > data_->ComponentNo || !IsEditableText(data_->GetComponentType(n))) return;
    // The state has to change first, because FocusComponent looks for a visible editor in state 0.
    SetComponentState(n, 0);
    FocusComponent(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting focus on " + DescribeComponent(n), &e);
  }
}

// Closes the current editor and, with move set, goes to the next plain text that is also in
// editing. The result tells whether editing was left, and stays true if a later step fails.
bool TComponentHost::SwitchEditingFocus(bool forward, bool move) {
  bool left = false;
  try {
    if (!HasCurrentComponent() || data_->GetComponentState(CurrentComponent) != emEditing) return false;
    const int n = CurrentComponent;
    LockPainting(true);
    int start = 0, scrollTop = 0, length = 0;
    // The selection and scroll position are read while the page is still being edited, before the
    // change of state can disturb them.
    const bool page = data_->GetComponentType(n) == ctHTML && GetHTMLSelection(n, start, scrollTop, length);
    SetComponentState(n, emDisplay);
    left = true;
    // The page shown again is where the user left it.
    if (page && (length > 2 || scrollTop > 0)) RestoreHTMLSelection(n, start, scrollTop, length);
    LockPainting(false);
    if (!move) {
      SetDefaultFocus();
      return true;
    }
    // The search goes round once and ends on coming back to n: from 2 of 4 forward it tries 3, 4
    // and 1. If none is in editing, the current component stays as it was.
    for (int k = StepComponentNo(n, forward ? 1 : 255, data_->ComponentNo); k != n;
         k = StepComponentNo(k, forward ? 1 : 255, data_->ComponentNo)) {
      const std::uint8_t t = data_->GetComponentType(k);
      if ((t == ctText || t == ctSpell || t == ctSound) && data_->GetComponentState(k) == emEditing) {
        SetCurrentComponent(k);
        break;
      }
    }
  } catch (const std::exception& e) {
    LockPainting(false);
    ShowErrorWithException("Error switching editing focus", &e);
  }
  return left;
}

bool TComponentHost::TerminateEditing() {
  bool any = false;
  try {
    for (int n = 1; n <= data_->ComponentNo; ++n)
      if (data_->GetComponentState(n) <= 1) {
        SetComponentState(n, emDisplay);
        any = true;
      }
    if (any) {
      // Making a component current raises its editor above the others. Raising all of them in
      // number order restores the stacking, with higher numbers on top.
      for (int n = 1; n <= data_->ComponentNo; ++n) {
        if (Editor(n)) Editor(n)->raise();
        if (Control(n)) Control(n)->raise();
      }
      SetDefaultFocus();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error terminating editing mode", &e);
  }
  return any;
}

// Works on the components being edited or dragged, whichever of them is current.
void TComponentHost::AlignSelectedComponents(const TAlignChoices& choices) {
  if (!FullAccess()) return;
  std::vector<TComponentBox> boxes;
  for (int n = 1; n <= data_->ComponentNo; ++n) {
    const std::uint8_t state = data_->GetComponentState(n);
    if (state != emEditing && state != emDragging) continue;
    TComponentBox b;
    b.Number = n;
    ComponentRect(n, b.Left, b.Top, b.Width, b.Height);
    boxes.push_back(b);
  }
  if (boxes.empty()) return;
  // AlignBoxes changes the boxes in place. The copy shows which ones moved, so the others are not
  // written back and keep their stored numbers.
  const std::vector<TComponentBox> before = boxes;
  QWidget* canvas = Canvas();
  const QSize window = scrollBox_ ? scrollBox_->size() : QSize(0, 0);
  AlignBoxes(boxes, choices, window.width(), window.height(), canvas ? canvas->height() : window.height());
  bool moved = false;
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    const TComponentBox& b = boxes[k];
    const TComponentBox& a = before[k];
    if (b.Left == a.Left && b.Top == a.Top && b.Width == a.Width && b.Height == a.Height) continue;
    if (SetComponentBounds(b.Number, b.Left, b.Top, b.Width, b.Height)) moved = true;
  }
  if (moved) Modify(msTemplateLook);
  if (HasCurrentComponent()) SetCurrentComponent(CurrentComponent);
}
