// TComponentEditor: the frame with handles around a component being edited or dragged.
#include "element_window/ui/component_editor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegion>
#include <QTextEdit>
#include <exception>

#include "collection/settings.h"
#include "components/component_data.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/player_pane.h"
#include "components/ui/control_conversions.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "platform/posted_messages.h"

namespace {
// Only two roles have a palette entry of their own, and Window takes Base, the text background,
// not the palette's Window. Every other value falls to Button, so UpdateColor filters out None
// before it calls this.
QColor RoleColor(TEditorColor c, const QPalette& pal) {
  switch (c) {
    case TEditorColor::ButtonShadow:
      return pal.color(QPalette::Dark);
    case TEditorColor::Window:
      return pal.color(QPalette::Base);
    default:
      return pal.color(QPalette::Button);
  }
}

// Clearing works as widely as setting: with on false the attribute goes from every descendant,
// whoever set it. Only descendants present at the call are reached, so a child added later needs
// another call.
void SetMouseThrough(QWidget* w, bool on) {
  if (!w) return;
  w->setAttribute(Qt::WA_TransparentForMouseEvents, on);
  for (QWidget* child : w->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents, on);
}
}  // namespace

// The type is set last because SetComponentType may build the memo at once, and that needs CompNo
// for its tags and the finished frame for its inner box.
TComponentEditor::TComponentEditor(QWidget* canvas, int compNo, std::uint8_t type, TComponentHost* host)
    : QFrame(canvas), CompNo(compNo), ElWind(host) {
  // FormCreate: the canvas owns it; a plain sizeable frame without a caption.
  setFrameStyle(QFrame::Box | QFrame::Raised);
  setLineWidth(1);
  // A box frame is two lines with a middle band between them, so its width is 1 + (3 - 2) + 1 = 3
  // pixels. It must equal kFrameWidth, because contentsRect places the content by the drawn frame
  // while the hit test uses the constant.
  setMidLineWidth(kFrameWidth - 2);
  // Without tracking, moves arrive only while a button is down, and the cursor could not change
  // over the handles beforehand.
  setMouseTracking(true);
  SetComponentTag(this, compNo);
  // An explicit hide keeps the frame out of sight even when the canvas is shown; the host shows it
  // once the content is in place.
  hide();
  SetComponentType(type);
}

TComponentEditor::~TComponentEditor() {
  // The display controls belong to the canvas: they go back there rather than die with the editor.
  QWidget* canvas = parentWidget();
  // A memo lent to a player pane would stay behind in it.
  if (Memo && Memo->parentWidget() != this) delete Memo;
  // Only controls still parented here are moved. FollowingControl is not in the list because it
  // never leaves the canvas.
  for (QPointer<QWidget>* slot :
       {&RichEditControl, &ImageControl, &ShapeControl, &ButtonControl, &ObjectControl, &PlayerControl})
    if (*slot && (*slot)->parentWidget() == this) {
      (*slot)->hide();
      (*slot)->setParent(canvas);
    }
}

void TComponentEditor::SetComponentType(std::uint8_t type) {
  try {
    CompType = type;
    // The memo is made once, on the first of these three types, and stays if the type changes
    // later. Code that uses it therefore checks the type as well as the pointer.
    if (type == ctText || type == ctSpell || type == ctSound) {
      if (!Memo) {
        Memo = new QPlainTextEdit(this);
        Memo->setFrameShape(QFrame::NoFrame);
        Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // The selection stays visible while the focus is elsewhere.
        QPalette pal = Memo->palette();
        pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     pal.color(QPalette::Active, QPalette::HighlightedText));
        if (parentWidget()) pal.setColor(QPalette::Base, parentWidget()->palette().color(QPalette::Window));
        Memo->setPalette(pal);
        SetComponentTag(Memo, CompNo);
        SetComponentTag(Memo->viewport(), CompNo);
        Memo->installEventFilter(this);
        // Both filters are needed: keys go to the memo itself, but mouse presses go to its
        // viewport.
        Memo->viewport()->installEventFilter(this);
        // The editor may already have its size, and then no resize event would come to give the
        // new memo its place.
        LayOut();
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting the component type", &e);
  }
}

// A number outside the component set, or an editor without a host, answers with the last state
// seen by UpdateState. That starts at 2, which is neither editing (0) nor dragging (1). An
// exception gives 0.
int TComponentEditor::GetState() const {
  try {
    if (ElWind && CompNo >= 1 && CompNo <= ElWind->ComponentData().ComponentNo)
      return ElWind->ComponentData().GetComponentState(CompNo);
    return state_;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error getting the component state", &e);
    return 0;
  }
}

std::int32_t TComponentEditor::ComponentColor() const { return ElWind ? ElWind->GetComponentColor(CompNo) : kNoColor; }

// Asks the component data each time instead of state_, so a hit test made right after the host
// changes the state already follows the new one.
bool TComponentEditor::Dragging() const { return GetState() == 1; }

void TComponentEditor::UpdateColor(int state) {
  try {
    const TEditorColor role = EditorColorOf(CompType, state);
    if (role == TEditorColor::None) {
      // With no role the frame is left unfilled, and the memo keeps the colours it had.
      setAutoFillBackground(false);
      return;
    }
    const QColor color = RoleColor(role, QApplication::palette());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    setAutoFillBackground(true);
    if (Memo && (CompType == ctText || CompType == ctSpell || CompType == ctSound)) {
      QPalette m = Memo->palette();
      // Texts show in their component's colour while edited.
      m.setColor(QPalette::Base, state == 1 ? color : ComponentColorToQColor(ComponentColor(), color));
      Memo->setPalette(m);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting component color", &e);
  }
}

// A component outside the set counts as not marked read-only; the type, the state, the access
// level and the click-to-edit setting still take part in the decision.
void TComponentEditor::UpdateMemoReadOnly(int state) {
  if (!Memo) return;
  bool readOnly = false;
  if (ElWind && CompNo >= 1 && CompNo <= ElWind->ComponentData().ComponentNo)
    readOnly = ElWind->ComponentData().GetReadOnly(CompNo);
  Memo->setReadOnly(EditorMemoReadOnly(CompType, state, CurrentAccessLevel() == alFullAccess, readOnly,
                                       CollectionSettings.EditOnClick));
}

void TComponentEditor::UpdateState() {
  if (CompNo == 0) {
    ShowError("State cannot be changed on an uninitialized Editor #0");
    return;
  }
  const int state = GetState();
  // Stored before anything else is applied: UpdateFrameMask below and the raising in event() read
  // this copy, not the component data.
  state_ = state;
  const bool dragging = state == 1;
  const QPalette& app = QApplication::palette();
  // The editor's own colour where a type's row sets it over the state's colour.
  const auto paintEditor = [this](const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    setAutoFillBackground(true);
  };
  try {
    // The general colour goes first because the branches below build on it: a dragged shape copies
    // it from the palette, and images and OLE objects replace it when they are not dragged.
    UpdateColor(state);
    // Set at the start of each branch so that the inner handler can name the type that failed. An
    // exception there skips the mouse loop after the switch, but the frame mask is still updated.
    std::string failure;
    try {
      switch (CompType) {
        case ctText:
        case ctSpell:
        case ctSound:
          failure = CompType == ctText    ? "Cannot set the state of the text component"
                    : CompType == ctSpell ? "Cannot set the state of the spell-pad component"
                                          : "Cannot set state of the sound component";
          // A sound's pane (its buttons and recorder) works only while the sound is not dragged.
          if (CompType == ctSound && PlayerControl) PlayerControl->setEnabled(!dragging);
          if (Memo) {
            Memo->setEnabled(!dragging);
            UpdateMemoReadOnly(state);
          }
          // A pad being edited or dragged shows no answer below it.
          if (CompType == ctSpell && state <= 1 && ElWind) ElWind->HideSpellResult();
          break;
        case ctImage:
          failure = "Cannot set the state of the image component";
          if (auto* view = qobject_cast<TImageView*>(ImageControl)) {
            bool own = false;
            if (ElWind && CompNo <= ElWind->ComponentData().ComponentNo)
              own = ElWind->ComponentData().GetTransparent(CompNo);
            // Dragging makes the picture transparent whatever its own setting; otherwise the
            // component's flag decides, and without a host it counts as off.
            view->Transparent = dragging || own;
            view->update();
          }
          if (!dragging) paintEditor(app.color(QPalette::Button));
          break;
        case ctVideo:
          failure = "Cannot set the state of the video component";
          if (auto* pane = qobject_cast<TPlayerForm*>(FollowingControl)) {
            // Dragged, the pane stays in sight over the frame, idle and without its slider; the mouse
            // passes through it to the frame.
            pane->setEnabled(!dragging);
            QPalette pal = pane->palette();
            const QColor canvas = parentWidget() ? parentWidget()->palette().color(QPalette::Window) : app.color(QPalette::Window);
            pal.setColor(QPalette::Window, dragging ? app.color(QPalette::Dark) : ComponentColorToQColor(ComponentColor(), canvas));
            pane->setPalette(pal);
            pane->setAutoFillBackground(true);
            // The slider is hidden directly, without changing the pane's Panel value, so setting
            // that same value again brings the right controls back after the drag.
            if (dragging)
              pane->SliderPanel->hide();
            else
              pane->SetPanel(pane->Panel);
            // The loop after the switch covers only the controls held inside the editor, so the
            // pane on the canvas needs its own call.
            SetMouseThrough(pane, dragging);
            if (dragging && isVisible()) pane->raise();
          }
          break;
        case ctEllipse:
        case ctRect:
        case ctRRect:
          failure = "Cannot set the state of the shape component";
          if (auto* shape = qobject_cast<TShapeControl*>(ShapeControl)) {
            if (dragging) shape->Color = palette().color(QPalette::Window);
            shape->update();
          }
          break;
        case ctRTF:
          failure = "Cannot set the state of the RTF component";
          if (auto* rich = qobject_cast<QTextEdit*>(RichEditControl)) {
            rich->setEnabled(!dragging);
            // The component's own colour was put on it just before; dragging paints over it.
            if (dragging) {
              QPalette pal = rich->palette();
              pal.setColor(QPalette::Base, app.color(QPalette::Dark));
              rich->setPalette(pal);
            }
            // Typing needs all three: state 0, full access and no read-only mark. In state 1 the
            // text is locked even at full access.
            rich->setReadOnly(state != 0 || CurrentAccessLevel() != alFullAccess ||
                              (ElWind && ElWind->ComponentData().GetReadOnly(CompNo)));
          }
          break;
        case ctHTML:
          failure = "Cannot set the state of the HTML editor";
          // The page is a sibling lying in the frame's box, so it is hidden for the drag and the
          // frame is filled in its place. UpdateFrameMask closes the hole at the same time.
          if (FollowingControl) FollowingControl->setVisible(!dragging);
          if (dragging) {
            QPalette pal = palette();
            pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::Dark));
            setPalette(pal);
            setAutoFillBackground(true);
          }
          break;
        case ctOLE:
          failure = "Cannot set the state of the OLE component";
          if (ObjectControl) ObjectControl->setVisible(!dragging);
          if (!dragging) paintEditor(app.color(QPalette::Button));
          break;
        default:
          break;
      }
      // Dragging lets every press reach the frame.
      for (QWidget* w : {static_cast<QWidget*>(Memo), RichEditControl.data(), ImageControl.data(), ShapeControl.data(),
                         ButtonControl.data(), ObjectControl.data(), PlayerControl.data()}) {
        if (!w) continue;
        SetMouseThrough(w, dragging);
        // Buttons have no branch in the switch, so this is where they are disabled for a drag and
        // enabled again after it.
        if (w == ButtonControl) w->setEnabled(!dragging);
      }
    } catch (const std::exception& e) {
      ShowErrorWithException(failure, &e);
    }
    UpdateFrameMask();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set the state of component #" + std::to_string(CompNo), &e);
  }
}

// ---------------------------------------------------------------------------------------------
// controls inside

void TComponentEditor::Host(QWidget* control, QPointer<QWidget>& slot) {
  // A null control leaves the slot as it was; Release is the way to empty it.
  if (!control) return;
  slot = control;
  control->setParent(this);
  control->setGeometry(contentsRect());
  // Changing the parent hides a widget, so it must be shown again explicitly.
  control->show();
  SetComponentTag(control, CompNo);
}

// Undoes what hosting and dragging did to a control: the slot is emptied, mouse input and the
// enabled state come back, and the control returns to the canvas at the place where it was seen.
// The change of parent leaves it hidden, so showing it is up to the caller.
void TComponentEditor::Release(QPointer<QWidget>& slot, QWidget* canvas) {
  QWidget* control = slot.data();
  slot = nullptr;
  if (!control) return;
  SetMouseThrough(control, false);
  if (control->parentWidget() == this) {
    // Taken while the editor still has its place, and in canvas coordinates, because the canvas is
    // the parent when the box is applied.
    const QRect inner = InnerGeometry();
    control->setParent(canvas);
    control->setGeometry(inner);
  }
  control->setEnabled(true);
}

void TComponentEditor::TakeBackMemo() {
  if (!Memo || Memo->parentWidget() == this) return;
  // The parent comes first: LayOut skips widgets that belong to another parent, so in the other
  // order the memo would keep the box it had in the pane.
  Memo->setParent(this);
  LayOut();
  Memo->show();
}

void TComponentEditor::Follow(QWidget* control) {
  // The control let go may have been left in its dragging condition, so its mouse input, enabled
  // state and slider panel are restored before the pointer is replaced.
  if (QWidget* old = FollowingControl.data(); old && old != control) {
    SetMouseThrough(old, false);
    old->setEnabled(true);
    if (auto* pane = qobject_cast<TPlayerForm*>(old)) pane->SetPanel(pane->Panel);
  }
  FollowingControl = control;
  if (control) control->setGeometry(InnerGeometry());
  // Whether the frame has a hole depends on having a follower, so the mask is renewed for a null
  // control too.
  UpdateFrameMask();
}

// Adds the editor's position to its local inner box. An editor at (100, 50) sized 206 by 106 has
// the local box (3, 3) sized 200 by 100, which gives (103, 53) with the same size.
QRect TComponentEditor::InnerGeometry() const { return contentsRect().translated(geometry().topLeft()); }

// Places only what is parented here, so a memo lent to a player pane keeps the layout of that
// pane. The follower is a sibling and gets canvas coordinates instead.
void TComponentEditor::LayOut() {
  const QRect inner = contentsRect();
  for (QWidget* w : {static_cast<QWidget*>(Memo), RichEditControl.data(), ImageControl.data(), ShapeControl.data(),
                     ObjectControl.data(), PlayerControl.data()})
    if (w && w->parentWidget() == this) w->setGeometry(inner);
  // Buttons keep their own size at the top left.
  if (ButtonControl && ButtonControl->parentWidget() == this) ButtonControl->move(inner.topLeft());
  if (FollowingControl) FollowingControl->setGeometry(InnerGeometry());
}

void TComponentEditor::UpdateFrameMask() {
  // A page that stays on the canvas is reached through the hole inside the frame while it is edited.
  if (FollowingControl && state_ != 1) {
    // Leaves a ring of 3 pixels. Inside it the editor neither paints nor takes the mouse, so
    // clicks reach the page below. In state 1 the mask is removed and the whole box can be
    // grabbed.
    setMask(QRegion(rect()).subtracted(QRegion(contentsRect())));
  } else {
    clearMask();
  }
}

// ---------------------------------------------------------------------------------------------
// texts

void TComponentEditor::LoadText(const std::string& text) {
  if (!Memo) return;
  Memo->setPlainText(QString::fromStdString(StoredToShown(text)));
  // Text put in by the program must not count as an edit: the host's SaveTextEditor writes back
  // only when TextModified is true.
  Memo->document()->setModified(false);
}

bool TComponentEditor::TextModified() const { return Memo && Memo->document()->isModified(); }

// Reverses the conversion made by LoadText. Without a memo the result is empty, which looks the
// same as an emptied text, so ask TextModified before storing it.
std::string TComponentEditor::Text() const {
  return Memo ? ShownToStored(Memo->toPlainText().toStdString()) : std::string();
}

void TComponentEditor::ClearModified() {
  if (Memo) Memo->document()->setModified(false);
}

// ---------------------------------------------------------------------------------------------
// keys

void TComponentEditor::PostKey(int key) {
  // Without a key target the key is dropped. Otherwise the event is queued, so the window handles
  // it after the current key event has finished, and the queue owns and deletes it.
  QObject* target = ElWind ? ElWind->KeyTarget.data() : nullptr;
  if (!target) return;
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
}

// A true result makes eventFilter swallow the key, so the text control never sees it.
bool TComponentEditor::TextKey(QObject* watched, QKeyEvent* e) {
  const int key = e->key();
  // The keypad flag is removed so that the exact comparisons with Alt and with no modifier also
  // hold for keypad keys.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (watched == Memo) {
    if (key == Qt::Key_Backspace && mods == Qt::AltModifier) {
      Memo->undo();
      return true;
    }
    // Enter over a selection runs the window's Enter instead of replacing the selected text.
    if (enter && Memo->textCursor().hasSelection()) {
      PostKey(Qt::Key_Return);
      return true;
    }
  } else if (watched == RichEditControl) {
    auto* rich = qobject_cast<QTextEdit*>(RichEditControl);
    // A control that is not a QTextEdit has no selection to ask about, so there Enter always goes
    // to the window, and Space below acts as Enter.
    if (enter && (!rich || rich->textCursor().hasSelection())) {
      PostKey(Qt::Key_Return);
      return true;
    }
    if (key == Qt::Key_Space && !rich) {
      PostKey(Qt::Key_Return);
      return true;
    }
  }
  // Only the bare key matches; Shift+Tab arrives as a different key and passes through. A bare Tab
  // is used up even when there is neither a target nor a host, so it types no tab character.
  if (key == Qt::Key_Tab && mods == Qt::NoModifier) {
    if (QObject* target = ElWind ? ElWind->KeyTarget.data() : nullptr)
      PostPrivateMessage(target, TPrivateMessage::ElNextComponent);
    else if (ElWind)
      ElWind->SelectComponent(1);
    return true;
  }
  return false;
}

bool TComponentEditor::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && (watched == Memo || watched == RichEditControl))
    if (TextKey(watched, static_cast<QKeyEvent*>(e))) return true;
  // A press in the text goes to the window as well (it makes the component current); the text keeps it.
  if (e->type() == QEvent::MouseButtonPress && Memo && watched == Memo->viewport() && ElWind) {
    const auto* m = static_cast<QMouseEvent*>(e);
    if (m->button() == Qt::LeftButton || m->button() == Qt::RightButton) {
      // The host's handler may delete this editor. The guard tells, and then neither a member nor
      // the base class may be touched.
      QPointer<TComponentEditor> self(this);
      ElWind->EditorMouseDown(CompNo, m->button(), m->modifiers(), Memo->viewport()->mapTo(this, m->position().toPoint()));
      if (!self) return true;
    }
  }
  return QFrame::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------------
// mouse

void TComponentEditor::SetCursorFor(TFrameHit hit) {
  switch (hit) {
    case TFrameHit::Left:
    case TFrameHit::Right:
      setCursor(Qt::SizeHorCursor);
      break;
    case TFrameHit::Top:
    case TFrameHit::Bottom:
      setCursor(Qt::SizeVerCursor);
      break;
    case TFrameHit::TopLeft:
    case TFrameHit::BottomRight:
      setCursor(Qt::SizeFDiagCursor);
      break;
    case TFrameHit::TopRight:
    case TFrameHit::BottomLeft:
      setCursor(Qt::SizeBDiagCursor);
      break;
    case TFrameHit::Caption:
      setCursor(Qt::SizeAllCursor);
      break;
    default:
      // Client and Outside end here, and the cursor falls back to the one inherited from the
      // parent.
      unsetCursor();
      break;
  }
}

bool TComponentEditor::HandleAt(QPoint at) const {
  const TFrameHit hit = EditorHitTest(width(), height(), kFrameWidth, at.x(), at.y(), Dragging());
  return hit != TFrameHit::Client && hit != TFrameHit::Outside;
}

// A press is tested twice. The first hit chooses the modifiers and rules out presses on the
// content; the second, after the host has reacted, decides which part is really dragged.
void TComponentEditor::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  const TFrameHit hit = EditorHitTest(width(), height(), kFrameWidth, at.x(), at.y(), Dragging());
  const Qt::MouseButton button = e->button();
  if (button != Qt::LeftButton && button != Qt::RightButton) {
    QFrame::mousePressEvent(e);
    return;
  }
  // The window's mouse-down handling runs first (it may make the component current or change its
  // state); only Ctrl and Alt go with a press on the frame.
  const Qt::KeyboardModifiers mods =
      hit == TFrameHit::Client ? e->modifiers()
                               : QGuiApplication::queryKeyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier);
  QPointer<TComponentEditor> self(this);
  if (ElWind) ElWind->EditorMouseDown(CompNo, button, mods, at);
  if (!self) return;
  e->accept();
  // The host may have hidden the editor while handling the press, and a hidden frame must not
  // start a drag.
  if (button != Qt::LeftButton || !isVisible() || hit == TFrameHit::Client) return;
  // The press may have switched between editing and dragging, which changes what the same point
  // means, so the earlier result is not reused.
  const TFrameHit now = EditorHitTest(width(), height(), kFrameWidth, at.x(), at.y(), Dragging());
  if (now == TFrameHit::Client || now == TFrameHit::Outside) return;
  StartTracking(now, e->globalPosition().toPoint());
}

void TComponentEditor::StartTracking(TFrameHit hit, QPoint pressGlobal) {
  hit_ = hit;
  pressGlobal_ = pressGlobal;
  const QRect g = geometry();
  // Kept in canvas coordinates for the whole drag. Each move is worked out from this box and the
  // total distance, so limits and rounding do not add up from step to step.
  startBox_ = {g.left(), g.top(), g.width(), g.height()};
  if (ElWind) ElWind->EditorTrackingStarted(CompNo);
}

void TComponentEditor::BeginMove(QPoint pressGlobal) {
  if (!isVisible()) return;
  // The press went to another widget, which would also receive the moves and the release. The grab
  // brings them here until mouseReleaseEvent gives it up.
  grabMouse();
  StartTracking(TFrameHit::Caption, pressGlobal);
}

void TComponentEditor::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // Outside doubles as the mark for no drag under way, so a plain hover only updates the cursor.
  if (hit_ == TFrameHit::Outside) {
    SetCursorFor(EditorHitTest(width(), height(), kFrameWidth, at.x(), at.y(), Dragging()));
  } else {
    // Measured in global coordinates because the widget moves under the mouse; a local distance
    // would shift with every step.
    const QPoint d = e->globalPosition().toPoint() - pressGlobal_;
    // The last argument is 2 * 3 + 4 = 10 pixels: both frame sides and 4 pixels of content.
    const TFrameBox b = DragFrameBox(hit_, startBox_, d.x(), d.y(), 2 * kFrameWidth + 4);
    SetBoxByUser(QRect(b.Left, b.Top, b.Width, b.Height));
  }
  if (ElWind) ElWind->EditorMouseMove(CompNo, e->modifiers(), at + pos());
  e->accept();
}

void TComponentEditor::mouseReleaseEvent(QMouseEvent* e) {
  if (mouseGrabber() == this) releaseMouse();
  if (hit_ != TFrameHit::Outside) {
    // Reset before the host is told, so Tracking() already answers false inside its handler.
    hit_ = TFrameHit::Outside;
    if (ElWind) ElWind->EditorTrackingEnded(CompNo);
  }
  e->accept();
}

void TComponentEditor::SetBoxByUser(const QRect& box) {
  if (box == geometry()) return;
  // Only changes made under this flag are reported to the host; its own placing of the editor is
  // not. On a visible widget the move and resize events arrive within setGeometry, so the flag is
  // still up when they are handled.
  userChange_ = true;
  setGeometry(box);
  userChange_ = false;
}

bool TComponentEditor::event(QEvent* e) {
  // The base class finishes first, then the pane is lifted over the result. Raising the pane sends
  // the order change to the pane and not to this frame, so it does not loop.
  const bool done = QFrame::event(e);
  // A dragged video's pane stays above the frame it follows, wherever the frame is raised to.
  if ((e->type() == QEvent::ZOrderChange || e->type() == QEvent::Show) && state_ == 1 &&
      qobject_cast<TPlayerForm*>(FollowingControl) && FollowingControl->isVisible())
    FollowingControl->raise();
  return done;
}

void TComponentEditor::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  LayOut();
  // The mask is a fixed region and does not grow with the widget, so it is cut again for each
  // size.
  UpdateFrameMask();
  // Comes last so that the host finds the content already laid out. Dragging the left edge changes
  // both position and size, so the host is told from here and from moveEvent.
  if (userChange_ && isVisible() && ElWind) ElWind->EditorBoxChanged(CompNo);
}

void TComponentEditor::moveEvent(QMoveEvent* e) {
  QFrame::moveEvent(e);
  // Hosted children move along with their parent, but the follower is a sibling and must be placed
  // again. The mask is in local coordinates and needs no change here.
  if (FollowingControl) FollowingControl->setGeometry(InnerGeometry());
  if (userChange_ && isVisible() && ElWind) ElWind->EditorBoxChanged(CompNo);
}
