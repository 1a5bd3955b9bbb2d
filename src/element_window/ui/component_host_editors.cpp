// TComponentHost: the editor frames of components being edited or dragged, the transfers of display
// controls into them and back, what the frames report to the window, and the loading of a
// component's object.
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QWidget>

#include "components/component_data.h"
#include "components/ui/web_control.h"
#include "element_window/editor_frame.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/component_host_internal.h"
#include "element_window/ui/player_pane.h"
#include "foundation/messages.h"
#include "registries/registry.h"

using namespace component_host_detail;

void TComponentHost::CreateComponentEditor(int n) {
  try {
    auto* editor = new TComponentEditor(Canvas(), n, data_->GetComponentType(n), this);
    editors_[n] = editor;
    data_->SetHasEditor(n, true);
    PlaceEditor(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create component #" + Num(n) + " editor", &e);
  }
}

namespace {
// One transfer: the control into the editor's slot, or back to the canvas; a failure leaves it where
// it was.
void Transfer(TComponentEditor* editor, QWidget* control, QPointer<QWidget>& slot, bool into, QWidget* canvas,
              const char* failure) {
  try {
    if (!editor || !control) return;
    if (into)
      editor->Host(control, slot);
    else
      editor->Release(slot, canvas);
  } catch (const std::exception& e) {
    ShowErrorWithException(std::string(failure) + "\r\n", &e);
  }
}
}  // namespace

void TComponentHost::TransferImageObject(int n, bool into) {
  TComponentEditor* e = Editor(n);
  if (e) Transfer(e, Control(n), e->ImageControl, into, Canvas(), "Error transferring image object");
}

void TComponentHost::TransferBinaryButton(int n, bool into) {
  TComponentEditor* e = Editor(n);
  if (e) Transfer(e, Control(n), e->ButtonControl, into, Canvas(), "Error transferring binary button object");
}

void TComponentHost::TransferScriptButton(int n, bool into) {
  TComponentEditor* e = Editor(n);
  if (!e) return;
  Transfer(e, Control(n), e->ButtonControl, into, Canvas(), "Error transferring script button object");
  if (into && Control(n)) Control(n)->show();
}

void TComponentHost::TransferShapeObject(int n, bool into) {
  TComponentEditor* e = Editor(n);
  if (e) Transfer(e, Control(n), e->ShapeControl, into, Canvas(), "Error transferring shape object");
}

void TComponentHost::TransferLineObject(int n, bool into) {
  TComponentEditor* e = Editor(n);
  if (e) Transfer(e, Control(n), e->ShapeControl, into, Canvas(), "Error transferring line object");
}

void TComponentHost::TransferSpellPadObject(int n, bool into) {
  try {
    TComponentEditor* e = Editor(n);
    auto* pad = qobject_cast<TSpellMemo*>(Control(n));
    if (!e || !e->Memo || !pad) return;
    if (into) {
      // The editor shows the stored answer in the pad's font, alignment and colour.
      e->LoadText(GetComponentText(n));
      e->Memo->setFont(pad->font());
      e->Memo->setPalette(pad->palette());
      pad->hide();
    } else {
      pad->clear();
      pad->setFont(e->Memo->font());
      pad->setPalette(e->Memo->palette());
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error transferring Spell-Pad object", &ex);
  }
}

void TComponentHost::DockSoundPlayer(int n, bool into) {
  try {
    TComponentEditor* e = Editor(n);
    auto* pane = qobject_cast<TPlayerForm*>(Control(n));
    if (!e || !pane) return;
    if (into) {
      e->Host(pane, e->PlayerControl);
      pane->SetTextBox(e->Memo);
    } else {
      pane->SetTextBox(nullptr);
      e->TakeBackMemo();
      e->Release(e->PlayerControl, Canvas());
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error transferring sound object\r\n", &ex);
  }
}

// A video pane stays on the canvas (its picture would start again in a new parent): edited, it follows the
// editor's inner box.
void TComponentHost::DockVideo(int n, bool into) {
  try {
    if (TComponentEditor* e = Editor(n)) e->Follow(into ? Control(n) : nullptr);
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error transferring video object\r\n", &ex);
  }
}

void TComponentHost::TransferComponentObject(int n, bool into) {
  TComponentEditor* e = Editor(n);
  if (!e || e->ObjectInside == into) return;
  e->ObjectInside = into;
  switch (data_->GetComponentType(n)) {
    case ctImage:
      TransferImageObject(n, into);
      break;
    case ctBinary:
      TransferBinaryButton(n, into);
      break;
    case ctScript:
      TransferScriptButton(n, into);
      break;
    case ctEllipse:
    case ctRect:
    case ctRRect:
      TransferShapeObject(n, into);
      break;
    case ctDownLine:
    case ctUpLine:
      TransferLineObject(n, into);
      break;
    case ctSpell:
      TransferSpellPadObject(n, into);
      break;
    case ctSound:
      DockSoundPlayer(n, into);
      break;
    case ctRTF:
      Transfer(e, Control(n), e->RichEditControl, into, Canvas(), "Error updating RTF editor");
      if (into && e->RichEditControl) e->RichEditControl->installEventFilter(e);
      break;
    case ctOLE:
      Transfer(e, Control(n), e->ObjectControl, into, Canvas(), "Error transferring Korvantis OLE object");
      break;
    case ctHTML:
      break;  // docked with its edit mode (DockHTML)
    case ctVideo:
      DockVideo(n, into);
      break;
    default:
      break;
  }
}

// A page engine is never moved between parents (it would load again): docked, the page follows the
// editor's inner box on the canvas.
void TComponentHost::DockHTML(int n, bool docked) {
  try {
    TWeb* web = Web(n);
    if (!web) return;
    if (TComponentEditor* e = Editor(n)) e->Follow(docked ? web : nullptr);
    if (docked) web->show();
    // Dragging hides the page behind the editor's frame, so a docked page stays editable. The page keeps
    // what it shows where it was read to.
    web->SetEditMode(docked && FullAccess() && !data_->GetReadOnly(n));
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error editing HTML", &ex);
  }
}

void TComponentHost::UpdateEditorState(int n) {
  TComponentEditor* e = Editor(n);
  if (!e) return;
  // The component's own colours first; dragging then paints over them.
  ApplyComponentColor(n);
  e->UpdateState();
}

void TComponentHost::ReloadEditor(int n, std::int32_t& member, bool force, std::uint8_t kind) {
  try {
    if (n < 1 || n > data_->ComponentNo) return;
    data_->SetTranslated(n, 0);
    if (!force && data_->GetRegistryMember(n, kind) != member) return;
    TComponentEditor* e = Editor(n);
    const std::uint8_t type = data_->GetComponentType(n);
    switch (kind) {
      case rkText:
        if (e) e->SetComponentType(type);
        if (e && e->Memo && (type == ctText || type == ctSpell || type == ctSound)) {
          e->LoadText(GetComponentText(n));
          try {
            ReloadComponentFonts(n);
          } catch (const std::exception& ex) {
            ShowErrorWithException("Cannot reload font at " + DescribeComponent(n), &ex);
          }
        }
        if (type == ctRTF || type == ctHTML) {
          data_->SetContentLoaded(n, false);
          LoadComponentContent(n);
        }
        break;
      case rkFont:
        ReloadComponentFonts(n);
        break;
      case rkImage:
      case rkVideo:
      case rkOLE:
        data_->SetContentLoaded(n, false);
        LoadComponentContent(n);
        break;
      default:
        break;
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Cannot reload editor", &ex);
  }
}

void TComponentHost::ShowComponentSize(int n) {
  try {
    if (!OnShowStatus) return;
    const int state = n >= 1 && n <= data_->ComponentNo ? data_->GetComponentState(n) : 2;
    TComponentEditor* e = Editor(n);
    if (state > 1 || !e) {
      OnShowStatus({});
      return;
    }
    const QRect r = e->InnerGeometry();
    OnShowStatus(ComponentSizeText(r.left(), r.top(), r.width(), r.height()));
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error showing component size", &ex);
  }
}

void TComponentHost::LoadComponentObject(int n) {
  try {
    if (n < 1 || n > kMaxComponents) return;
    if (testMarks_[std::size_t(n)] != 0) SetTestMark(n, 0);
    LoadComponentContent(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error loading object associated with component #" + Num(n), &e);
  }
}

// ---------------------------------------------------------------------------------------------
// what the frames report

void TComponentHost::EditorMouseDown(int n, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at) {
  if (OnEditorMouseDown) {
    OnEditorMouseDown(n, button, modifiers, at);
    return;
  }
  if (n >= 1 && n <= data_->ComponentNo && n != CurrentComponent) SetCurrentComponent(n);
  BringComponentToFront(n);
}

void TComponentHost::EditorMouseMove(int n, Qt::KeyboardModifiers modifiers, QPoint at) {
  if (OnEditorMouseMove) OnEditorMouseMove(n, modifiers, at);
}

void TComponentHost::EditorTrackingStarted(int n) {
  // The drop shadow does not follow a frame being dragged.
  if (TMarkLayer* layer = MarkLayerOf(Canvas(), false)) {
    layer->ShadowRect = QRect();
    if (n == CurrentComponent) layer->Mark = 0;
    layer->update();
  }
}

void TComponentHost::EditorBoxChanged(int n) {
  ShowComponentSize(n);
  Modify(msTemplateLook | msOwnData);
}

void TComponentHost::EditorTrackingEnded(int n) {
  // The component takes the box at once, so that alignment and saving see where it is.
  SaveEditorCoordinates(n);
  if (n == CurrentComponent) {
    CurrentComponent = 0;
    SetCurrentComponent(n);
  }
  if (TMarkLayer* layer = MarkLayerOf(Canvas(), false)) layer->Mark = ShownMark();
}
