// TElWind: laying out the element on its canvas with the mouse and the keyboard: drawing a new
// component after the component tool was dropped, one-pixel moves of the components being dragged,
// Alt+click on components and on the canvas, and components dropped from the component clipbox.
// The frames of the components move and resize them (component_editor.cpp).
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollArea>
#include <exception>
#include <memory>

#include "collection/settings.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "element_window/command_rules.h"
#include "element_window/component_drag.h"
#include "element_window/image_crop.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_editor.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"

namespace {

// The rubber line of a line being drawn.
class TLineBand : public QWidget {
 public:
  explicit TLineBand(QWidget* canvas) : QWidget(canvas) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }
  void SetLine(const QPoint& a, const QPoint& b) {
    from_ = a;
    to_ = b;
    setGeometry(parentWidget()->rect());
    raise();
    show();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawLine(from_, to_);
  }

 private:
  QPoint from_, to_;
};

// The component an event's widget belongs to (0: the canvas itself), -1 outside the canvas.
int ComponentUnder(QWidget* canvas, QObject* watched) {
  if (!watched->isWidgetType()) return -1;
  auto* w = static_cast<QWidget*>(watched);
  if (w == canvas) return 0;
  if (!canvas->isAncestorOf(w)) return -1;
  for (QWidget* p = w; p && p != canvas; p = p->parentWidget())
    if (const int n = ComponentTag(p); n > 0) return n;
  return 0;
}

}  // namespace

// Mouse and drag events anywhere on the canvas reach the window here first.
class TElWind::TArrangeFilter : public QObject {
 public:
  explicit TArrangeFilter(TElWind& w) : QObject(&w), w_(w) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type t = e->type();
    if ((t == QEvent::ShortcutOverride || t == QEvent::KeyPress) && watched->isWidgetType())
      return OwnAltKey(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(e));
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::DragEnter &&
        t != QEvent::DragMove && t != QEvent::Drop && t != QEvent::Enter)
      return false;
    QWidget* canvas = w_.ScrollBox1 ? w_.ScrollBox1->widget() : nullptr;
    if (!canvas) return false;
    const int n = ComponentUnder(canvas, watched);
    if (n < 0) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (t == QEvent::DragEnter || t == QEvent::DragMove || t == QEvent::Drop) {
      auto* d = static_cast<QDropEvent*>(e);
      const QPoint at = widget->mapTo(canvas, d->position().toPoint());
      const QMimeData* mime = d->mimeData();
      if (!mime || !(mime->hasFormat(kComponentToolMime) || mime->hasFormat(kComponentClipMime))) return false;
      d->acceptProposedAction();
      if (t != QEvent::Drop) {
        w_.ShowMousePosition(at.x(), at.y());
      } else if (mime->hasFormat(kComponentClipMime)) {
        // A refused drop leaves the component in the clipbox.
        if (!w_.DropFromClipbox(mime->data(kComponentClipMime).toStdString(), at)) d->ignore();
      } else {
        w_.StartDrawing(at, std::uint8_t(mime->data(kComponentToolMime).trimmed().toInt()));
      }
      return true;
    }
    if (t == QEvent::Enter) {
      if (n > 0 && !w_.DrawingMode) w_.ComponentMouseEnter(n);
      return false;
    }
    auto* m = static_cast<QMouseEvent*>(e);
    if (watched == w_.Shadow) {
      const QPoint at = m->position().toPoint();
      if (t == QEvent::MouseMove) {
        w_.ShadowMouseMove(m->modifiers(), at.x(), at.y());
        return true;
      }
      return w_.ShadowMouseDown(m->button(), m->modifiers(), at.x(), at.y());
    }
    const QPoint at = widget->mapTo(canvas, m->position().toPoint());
    if (w_.DrawingMode) {
      if (t == QEvent::MouseMove) w_.TrackDrawing(at.x(), at.y());
      // The next press ends drawing, on the canvas or on a component.
      else w_.CreateDrawnComponent(w_.DrawType, w_.DrawStart.x(), at.y(), at.x(), w_.DrawStart.y());
      return true;
    }
    if (t != QEvent::MouseButtonPress || w_.core_->ElementNo == 0) return false;
    // Plain clicks, moving and resizing belong to the components and their frames.
    if (n == 0) {
      // A press a component passed on to the canvas is not a press on the canvas.
      QWidget* hit = canvas->childAt(at);
      return widget == canvas && (!hit || ComponentUnder(canvas, hit) <= 0) &&
             w_.CanvasMouseDown(m->button(), m->modifiers());
    }
    Qt::KeyboardModifiers mods = m->modifiers();
    // A press on an editor's frame (all of it while dragging) is a handle's press: only Ctrl and Alt go
    // with it, so Shift moves the frame rather than opening the component's file.
    if (auto* editor = qobject_cast<TComponentEditor*>(widget); editor && editor->HandleAt(m->position().toPoint()))
      mods &= Qt::ControlModifier | Qt::AltModifier;
    return w_.ComponentMouseDown(n, m->button(), at.y(), at.x(), mods);
  }

 private:
  // Alt+letter keys of the window's own commands (Alt+T, Alt+P) win over the mnemonics of the main
  // menu while it is attached to this window: the key is kept from the shortcut map and runs the
  // command when it arrives.
  bool OwnAltKey(QWidget* widget, QKeyEvent* k) {
    if (widget->window() != &w_ || (k->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier) return false;
    if (k->key() < Qt::Key_A || k->key() > Qt::Key_Z) return false;
    const QKeySequence key(Qt::ALT | Qt::Key(k->key()));
    for (QAction* a : w_.actions()) {
      if (a->shortcut() != key || !a->isEnabled()) continue;
      k->accept();
      if (k->type() == QEvent::KeyPress) a->trigger();
      return true;
    }
    return false;
  }

  TElWind& w_;
};

void TElWind::InstallArranging() {
  arrange_ = new TArrangeFilter(*this);
  QApplication::instance()->installEventFilter(arrange_);
  ScrollBox1->widget()->setAcceptDrops(true);
  Shadow = new QRubberBand(QRubberBand::Rectangle, ScrollBox1->widget());
  Shadow->setObjectName("Shadow");
  // The band takes the mouse over itself (a band lets it through by default) and draws on.
  Shadow->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  Shadow->hide();
  lineBand_ = new TLineBand(ScrollBox1->widget());
  StartDrag = [this](QMimeData* data) {
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  };
  // One-pixel moves of the components being dragged.
  const struct {
    const char* name;
    int key;
    void (TElWind::*move)();
  } moves[] = {{"Dragup1", Qt::Key_Up, &TElWind::DragUpClick},
               {"Dragdown1", Qt::Key_Down, &TElWind::DragDownClick},
               {"Dragleft1", Qt::Key_Left, &TElWind::DragLeftClick},
               {"Dragright1", Qt::Key_Right, &TElWind::DragRightClick}};
  for (const auto& m : moves) {
    auto* a = new QAction(this);
    a->setObjectName(m.name);
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | m.key));
    connect(a, &QAction::triggered, this, m.move);
    addAction(a);
  }
}

// The band lies over the canvas while a component is drawn; the mouse over it draws on.
void TElWind::ShadowMouseMove(Qt::KeyboardModifiers, int x, int y) {
  if (DrawingMode) TrackDrawing(x + Shadow->x(), y + Shadow->y());
}

// A press on the band ends the drawing there; otherwise it goes on to the canvas beneath.
bool TElWind::ShadowMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
  if (!DrawingMode) return false;
  CreateDrawnComponent(DrawType, DrawStart.x(), y + Shadow->y(), x + Shadow->x(), DrawStart.y());
  return true;
}

void TElWind::ShowMousePosition(int x, int y) {
  TopicStatus->setText(QStringLiteral("X=%1 Y=%2").arg(x).arg(y));
}

void TElWind::SetDrawingMode(bool on) {
  DrawingMode = on;
  QWidget* canvas = ScrollBox1->widget();
  // Without a button held the mouse reports moves only to widgets that track it.
  const auto track = [on](QWidget* w) { w->setMouseTracking(on); };
  track(canvas);
  for (QWidget* w : canvas->findChildren<QWidget*>()) track(w);
  if (on)
    ScrollBox1->viewport()->setCursor(Qt::SizeAllCursor);
  else
    ScrollBox1->viewport()->unsetCursor();
  if (!on) {
    Shadow->hide();
    lineBand_->hide();
  }
}

void TElWind::StartDrawing(const QPoint& at, std::uint8_t type) {
  if (CurrentAccessLevel() != alFullAccess || core_->ElementNo == 0) return;
  DrawType = CurrentComponentType ? CurrentComponentType() : type;
  SetDrawingMode(true);
  DrawStart = DrawEnd = at;
  Shadow->hide();
}

void TElWind::TrackDrawing(int x, int y) {
  try {
    ShowMousePosition(x, y);
    const QPoint at(x, y);
    if (IsLineType(DrawType)) {
      static_cast<TLineBand*>(lineBand_)->SetLine(DrawStart, at);
      DrawEnd = at;
      return;
    }
    const TRectCorners r = NormalizeRect(DrawStart.x(), DrawStart.y(), x, y);
    Shadow->setGeometry(r.Left, r.Top, r.Width(), r.Height());
    Shadow->setVisible(r.Width() > 0 && r.Height() > 0);
    if (Shadow->isVisible()) Shadow->raise();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error dragging component", &e);
  }
}

void TElWind::CreateDrawnComponent(std::uint8_t type, int x1, int y2, int x2, int y1) {
  SetDrawingMode(false);
  if (host_->ComponentCount() >= kMaxComponents) {
    ShowError("Too many components");
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (IsLineType(type)) type = DrawnLineType(x1, y1, x2, y2);
  const TRectCorners r = NormalizeRect(x1, y1, x2, y2);
  if (host_->AddComponentRecord(r.Left, r.Top, r.Width(), r.Height(), type)) {
    const int added = host_->ComponentCount();
    host_->SetComponentState(added, emEditing);
    host_->ApplyNewComponentDefaults(added, type);
    host_->SetCurrentComponent(added);
    core_->SetModifyStatus(host_->LayoutChangeKind(false, true) | msOwnData);
  }
  QApplication::restoreOverrideCursor();
}

bool TElWind::DropFromClipbox(const std::string& payload, const QPoint& at) {
  if (CurrentAccessLevel() != alFullAccess || core_->ElementNo == 0) return false;
  TComponentDragData data;
  if (!DecodeComponentDrag(payload, data)) {
    ShowError("Invalid component data allocation");
    return false;
  }
  const int n = host_->DropComponent(data.Type, data.Record, at.x(), at.y(), data.Width, data.Height);
  if (n > 0) host_->SetCurrentComponent(n);
  return n > 0;
}

void TElWind::NudgeDraggedComponents(int dx, int dy) {
  if (CurrentAccessLevel() != alFullAccess || core_->ElementNo == 0) return;
  // The bounds are the window's client area as the user sees it: a component stops once its top (left)
  // leaves the window, however far the canvas reaches, and what is scrolled away counts as outside.
  const QPoint view = ScrollBox1->widget()->pos();
  const QWidget* menu = menuWidget();
  const int clientHeight = height() - (menu && menu->isVisible() ? menu->height() : 0);
  const int clientWidth = width();
  TComponentData& data = host_->ComponentData();
  for (int n = 1; n <= data.ComponentNo; ++n) {
    QWidget* editor = host_->Editor(n);
    if (!editor || data.GetComponentState(n) != emDragging) continue;
    const QRect g = editor->geometry();
    const QRect seen = g.translated(view);
    const bool can = (dy < 0 && seen.top() > 0) || (dy > 0 && seen.top() < clientHeight) ||
                     (dx < 0 && seen.left() > 0) || (dx > 0 && seen.left() < clientWidth);
    if (!can) continue;
    editor->move(g.left() + dx, g.top() + dy);
    // The component takes its new place at once, so the shadow and the stored box stay in step.
    host_->SaveEditorCoordinates(n);
    host_->RefitComponent(n);
  }
}

// With "Activate on mouse move" the component being edited or dragged under the mouse becomes current.
void TElWind::ComponentMouseEnter(int compNo) {
  if (!CollectionSettings.ActivateOnMouseMove || compNo < 1 || compNo > host_->ComponentCount()) return;
  if (host_->ComponentData().GetComponentState(compNo) <= emDragging) host_->SetCurrentComponent(compNo);
}

bool TElWind::AltClickComponent(int compNo) {
  if (CurrentAccessLevel() != alFullAccess || compNo < 1 || compNo > host_->ComponentCount()) return false;
  host_->BringComponentToFront(compNo);
  const int state = host_->ComponentData().GetComponentState(compNo);
  if (host_->GetType(compNo) == ctImage) {
    if (ZoomedImage == compNo) {
      // Zoom mode ends and the picture can be dragged; its crop window stays as zoomed.
      if (TImageView* view = ImageView(compNo)) view->unsetCursor();
      ResetZoomPoints();
      SetComponentMarker(compNo, HasCrop(CropFromBytes(host_->ComponentData().GetImageScaling(compNo))) ? 3 : 0);
      host_->SetComponentState(compNo, emDragging);
      return true;
    }
    if (state != emDragging) {
      host_->SetCurrentComponent(compNo);
      StartZoom();
      return true;
    }
  }
  host_->SetComponentState(compNo, state == emDisplay ? emEditing : state == emEditing ? emDragging : emDisplay);
  host_->SetCurrentComponent(compNo);
  return true;
}

bool TElWind::ComponentMouseDown(int compNo, Qt::MouseButton button, int y, int x, Qt::KeyboardModifiers shift) {
  (void)y;
  (void)x;
  if (compNo < 1 || compNo > host_->ComponentCount()) return false;
  const int state = host_->ComponentData().GetComponentState(compNo);
  // Whatever the button, the pressed component is the one the commands work on.
  host_->SetCurrentComponent(compNo);
  // The right button opens the component menu and the middle one translates (the controls' own events).
  if (button != Qt::LeftButton) return false;
  const bool full = CurrentAccessLevel() == alFullAccess;
  const bool ctrl = shift & Qt::ControlModifier, withShift = shift & Qt::ShiftModifier;
  if (full && ctrl && withShift) {
    BeginComponentDrag(compNo);
    return true;
  }
  if (shift & Qt::AltModifier) return AltClickComponent(compNo);
  // The zoomed picture takes its own presses (pan, trim, zoom rectangle).
  if (compNo == ZoomedImage) return false;
  const std::uint8_t type = host_->GetType(compNo);
  if (full && withShift && !ctrl && (type == ctImage || type == ctSound || type == ctVideo)) {
    host_->SetCurrentComponent(compNo);
    MIEditFileClick();
    return true;
  }
  if (state <= emDragging) host_->BringComponentToFront(compNo);
  if (ctrl && !withShift) {
    // The control keeps its own click unless the command took it.
    return ComponentCtrlClick(compNo);
  }
  // A shown rich text is edited where it was clicked (pages start editing when the click ends, so a
  // drag can select first); one carrying an element hyperlink follows it when the click ends.
  if (state >= emDisplay && type == ctRTF && host_->EditsOnClick(compNo) &&
      host_->ComponentData().GetHyperlink(compNo) == 0) {
    host_->SetCurrentComponent(compNo);
    host_->StartEditing(compNo);
  }
  return false;
}

void TElWind::MIEditingmodeClick() {
  if (CurrentAccessLevel() == alFullAccess && core_->ElementNo != 0) core_->SetElementMode(emEditing);
}

void TElWind::MIDraggingmodeClick() {
  if (CurrentAccessLevel() == alFullAccess && core_->ElementNo != 0) core_->SetElementMode(emDragging);
}

// The component goes to the component clipbox (or wherever a drop takes it).
void TElWind::BeginComponentDrag(int compNo) {
  host_->SetCurrentComponent(compNo);
  StartDrag(ComponentDragData(compNo));
}

void TElWind::MIMoveToCompClipBoxClick() {
  if (!OnMoveToClipBox || CurrentAccessLevel() != alFullAccess || !host_->HasCurrentComponent()) return;
  const std::unique_ptr<QMimeData> data(ComponentDragData(host_->CurrentComponent));
  OnMoveToClipBox(*data);
}

QMimeData* TElWind::ComponentDragData(int compNo) {
  TComponentDragData d;
  d.Type = host_->GetType(compNo);
  int l, t;
  host_->ComponentRect(compNo, l, t, d.Width, d.Height);
  const auto record = host_->ComponentData().ComponentRecord(compNo);
  d.Record.assign(record.begin(), record.end());
  auto* mime = new QMimeData;
  mime->setData(kComponentClipMime, QByteArray::fromStdString(EncodeComponentDrag(d)));
  mime->setData(kElementMime, QByteArray::number(core_->ElementNo));
  return mime;
}

// The element goes wherever a drop of an element is taken.
void TElWind::BeginElementDrag() {
  auto* mime = new QMimeData;
  mime->setData(kElementMime, QByteArray::number(core_->ElementNo));
  StartDrag(mime);
}

// Alt with a click cycles the whole element between editing, dragging and display (full access only).
bool TElWind::ToggleElementMode(Qt::KeyboardModifiers shift) {
  if (CurrentAccessLevel() != alFullAccess || !(shift & Qt::AltModifier)) return false;
  core_->SetElementMode(TComponentHost::ToggledElementMode(core_->ElementMode));
  return true;
}

bool TElWind::ComponentCtrlClick(int compNo) {
  try {
    switch (host_->GetType(compNo)) {
      case ctImage:
      case ctSound:
      case ctVideo:
        MIViewFileClick();
        return true;
      case ctScript:
        MIEditFileClick();
        return true;
      case ctText:
      case ctSpell:
      case ctRTF:
        return OpenTranslationDialog(compNo);
      case ctHTML:
        // The page's file opens once the click has been handled and the editors are stored; a page
        // browsed away from shows its own document again.
        SaveElement();
        host_->ReloadComponentMembers(compNo);
        QTimer::singleShot(0, this, [this, compNo] {
          if (compNo > host_->ComponentCount()) return;
          host_->SetCurrentComponent(compNo);
          MIViewFileClick();
        });
        return true;
      default:
        return false;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error executing component Ctrl+click", &e);
  }
  return false;
}

bool TElWind::CanvasMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift) {
  if (button != Qt::LeftButton || core_->ElementNo == 0) return false;
  const bool full = CurrentAccessLevel() == alFullAccess;
  if (full && (shift & Qt::ControlModifier)) {
    BeginElementDrag();
    return true;
  }
  if (ToggleElementMode(shift)) return true;
  if (core_->ElementMode == emQuestion || core_->ElementMode == emResumedQuestion) {
    ShowAnswerClick();
    return true;
  }
  return false;
}
