// TComponentHost: loading, states, editors, saving and the rectangles of the component controls.
#include "element_window/ui/component_host.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>
#include <stdexcept>

#include "collection/database.h"
#include "collection/settings.h"
#include "collection/ui/qt_fonts.h"
#include "components/element_window_link.h"
#include "components/naming.h"
#include "components/ui/control_conversions.h"
#include "components/ui/web_control.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host_internal.h"
#include "element_window/ui/translation_dialog.h"
#include "foundation/access_level.h"
#include "foundation/html_editing_rules.h"
#include "foundation/html_text.h"
#include "foundation/text_helpers.h"
#include "foundation/messages.h"
#include "registries/registry.h"

using namespace component_host_detail;

TComponentHost::TComponentHost(TDatabase& db, QScrollArea* scrollBox, QObject* parent, bool unitOfScale)
    : QObject(parent), db_(db), scrollBox_(scrollBox), data_(std::make_unique<TComponentData>(&db)) {
  if (scrollBox_ && unitOfScale) SetElementWindowLink(&link_);
}

TViewport TComponentHost::TScrollBoxLink::ScrollBoxSize() {
  if (!host_.scrollBox_) return TViewport{800, 600};
  return TViewport{host_.scrollBox_->width(), host_.scrollBox_->height()};
}

std::uint8_t TComponentHost::TScrollBoxLink::DefaultTextAlignment() { return CollectionSettings.TextAlign; }

bool TComponentHost::TScrollBoxLink::ComputeTiling(int count, std::uint16_t& rows, std::uint16_t& columns) {
  return host_.OnComputeTiling ? host_.OnComputeTiling(count, rows, columns) : true;
}

TComponentHost::~TComponentHost() {
  if (&ElementWindowLink() == &link_) SetElementWindowLink(nullptr);
  // Editors first: one gives its controls back and takes back the text box it lent to a sound's pane.
  for (int n = 1; n <= kMaxComponents; ++n) {
    delete editors_[n].data();
    delete controls_[n].data();
  }
}

TComponentData& TComponentHost::ComponentData() { return *data_; }

QWidget* TComponentHost::Canvas() const { return scrollBox_ ? scrollBox_->widget() : nullptr; }

QWidget* TComponentHost::Control(int n) const {
  return n >= 1 && n <= kMaxComponents ? controls_[n].data() : nullptr;
}

TComponentEditor* TComponentHost::Editor(int n) const {
  return n >= 1 && n <= kMaxComponents ? static_cast<TComponentEditor*>(editors_[n].data()) : nullptr;
}

int TComponentHost::ComponentCount() const { return data_->ComponentNo; }

int TComponentHost::Mode() const { return ElementMode ? ElementMode() : emDisplay; }

bool TComponentHost::FullAccess() const { return CurrentAccessLevel() == alFullAccess; }

void TComponentHost::Modify(std::uint8_t kinds) {
  if (kinds == 0) return;
  data_->SetModified(true);
  if (OnModified) OnModified(kinds);
}

void TComponentHost::LockPainting(bool lock) {
  if (QWidget* c = Canvas()) c->setUpdatesEnabled(!lock);
}

std::uint8_t TComponentHost::GetType(int n) {
  if (n == 0) return ctNone;
  if (n > data_->ComponentNo || n < 0) {
    ShowError("CompNo>ComponentNo in ElWind.GetType\r\nCompNo=" + Num(n) + "\r\nComponentNo=" +
              Num(data_->ComponentNo));
    return ctNone;
  }
  return data_->GetComponentType(n);
}

std::string TComponentHost::DescribeComponent(int n) {
  std::string text;
  if (n >= 1 && n <= data_->ComponentNo) data_->GetComponentPlainText(n, text);
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      line += '|';
    } else {
      line += text[i];
    }
  }
  return "Component #" + Num(n) + " (" + ComponentTypeName(GetType(n)) + "): \"" + line + "\"";
}

// ---------------------------------------------------------------------------------------------
// loading and freeing

void TComponentHost::LoadComponents(std::int32_t element, bool sourceView, std::int32_t templateOverride) {
  try {
    if (element == loadedElement_ && sourceView == sourceView_ && element != 0) {
      ReloadComponents(false);
      return;
    }
    // The translation window saves its pair while the element it belongs to is still here.
    HideTranslationEditor();
    DestroyComponents();
    loadedElement_ = element;
    sourceView_ = sourceView;
    if (element == 0) return;
    templateUsed_ = templateOverride >= 0 ? templateOverride : db_.GetElementTemplate(element);
    if (sourceView) {
      data_->Load(element);
    } else {
      TComponentData own(&db_), templ(&db_);
      db_.MergeTemplateComponents(element, own, templ, *data_, templateOverride);
    }
    data_->ElementNo = element;
    data_->SetModified(false);
    TitleComponent = data_->FindTitleComponent();
    ApplyElementModeToComponents(Mode());
    UpdateBackground();
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot load components for " + ElementCaption(element), &e);
  }
}

void TComponentHost::PreviewTemplate(std::int32_t templ) {
  const std::int32_t element = loadedElement_;
  if (element == 0) return;
  loadedElement_ = 0;  // a fresh load, not a reload of what is shown
  LoadComponents(element, false, templ);
}

bool TComponentHost::ReloadComponents(bool force) {
  try {
    const int current = CurrentComponent;
    // The controls show the stored texts again: what was typed is stored first (the boxes may
    // have changed in the data and stay as they are there).
    for (int n = 1; n <= data_->ComponentNo; ++n) SaveEditorContent(n);
    if (force) {
      // Every control is made again from the component data (nothing is read from the collection).
      for (int n = 1; n <= kMaxComponents; ++n) {
        FreeComponentEditor(n);
        FreeComponentControl(n);
      }
      for (int n = 1; n <= data_->ComponentNo; ++n) {
        data_->SetHasControl(n, false);
        data_->SetHasEditor(n, false);
        data_->SetContentLoaded(n, false);
        data_->SetEditing(n, false);
      }
      ApplyElementModeToComponents(Mode());
    } else {
      for (int n = 1; n <= data_->ComponentNo; ++n) {
        if (!Control(n)) continue;
        data_->SetContentLoaded(n, false);
        LoadComponentObject(n);
        if (Editor(n) && data_->IsEditing(n)) {
          std::string text;
          data_->GetComponentText(n, text);
          Editor(n)->LoadText(text);
        }
        ShowComponent(n, true);
      }
    }
    if (current >= 1 && current <= data_->ComponentNo) SetCurrentComponent(current);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot reload components", &e);
    return false;
  }
}

void TComponentHost::ClearObjects() {
  for (int n = 1; n <= kMaxComponents; ++n) {
    delete editors_[n].data();
    editors_[n] = nullptr;
    if (QWidget* c = controls_[n].data()) {
      c->hide();
      c->deleteLater();  // a control may be inside its own event (a clicked link, a button)
    }
    controls_[n] = nullptr;
  }
}

void TComponentHost::DestroyComponents() {
  try {
    loadedElement_ = 0;
    templateUsed_ = 0;
    // The translation window goes with the text it shows; the element already left, its pair is
    // stored with the element's stored components, never with whatever the window loads next.
    HideTranslationEditor();
    HideSpellResult();
    ClearObjects();
    data_->Clear();
    CurrentComponent = 0;
    TitleComponent = 0;
    testMarks_.fill(0);
    if (TMarkLayer* layer = MarkLayerOf(Canvas(), false)) {
      layer->ShadowRect = QRect();
      layer->Mark = 0;
      layer->TestFrames.clear();
      layer->Background = QImage();
      layer->update();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error destroying components", &e);
  }
}

void TComponentHost::FreeComponentControl(int n) {
  try {
    if (n < 1 || n > kMaxComponents) return;
    if (!controls_[n]) {
      if (n <= data_->ComponentNo && data_->HasControl(n))
        ShowError("Trying to free unallocated object for " + DescribeComponent(n));
    } else {
      QWidget* c = controls_[n].data();
      c->hide();
      c->deleteLater();
      controls_[n] = nullptr;
    }
    if (n <= data_->ComponentNo) data_->SetHasControl(n, false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error freeing component #" + Num(n), &e);
  }
}

void TComponentHost::FreeComponentEditor(int n) {
  try {
    if (n < 1 || n > kMaxComponents) return;
    if (!editors_[n]) {
      if (n <= data_->ComponentNo && data_->HasEditor(n))
        ShowError("Trying to free unallocated editor for " + DescribeComponent(n));
    } else {
      delete editors_[n].data();
      editors_[n] = nullptr;
    }
    if (n <= data_->ComponentNo) data_->SetHasEditor(n, false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot free editor for Component #" + Num(n), &e);
  }
}

// ---------------------------------------------------------------------------------------------
// states

void TComponentHost::ApplyElementModeToComponents(int mode) {
  try {
    LockPainting(true);
    HideSpellResult();  // the answer of a spell pad belongs to the page it was checked on
    // The current component survives the change of states; a new element's first is 1.
    const int current = CurrentComponent;
    CurrentComponent = 0;
    holdRaising_ = true;
    heldRaiseFrom_ = 0;
    for (int n = 1; n <= data_->ComponentNo; ++n) SetComponentState(n, mode);
    holdRaising_ = false;
    if (heldRaiseFrom_ > 0) RaiseLaterComponents(heldRaiseFrom_ - 1);
    CurrentComponent = 0;
    if (data_->ComponentNo > 0) SetCurrentComponent(current >= 1 && current <= data_->ComponentNo ? current : 1);
    UpdateCanvasExtent();
    LockPainting(false);
  } catch (const std::exception& e) {
    holdRaising_ = false;
    LockPainting(false);
    ShowErrorWithException("Cannot create components", &e);
  }
}

bool TComponentHost::HasQuestionComponents(std::uint16_t types) const {
  for (int n = 1; n <= data_->ComponentNo; ++n)
    if (!data_->IsAnswerComponent(n) && (types >> data_->GetComponentType(n) & 1u)) return true;
  return false;
}

bool TComponentHost::HasAnswerComponents(std::uint16_t types) const {
  for (int n = 1; n <= data_->ComponentNo; ++n)
    if (data_->IsAnswerComponent(n) && (types >> data_->GetComponentType(n) & 1u)) return true;
  return false;
}

void TComponentHost::SetComponentState(int n, int state) {
  if (data_->ComponentNo == 0 || n < 1 || n > data_->ComponentNo) return;
  // The wait cursor shows and the window paints once, when the component is done.
  const bool painting = OnLockWindowPainting && OnLockWindowPainting(true);
  try {
    const bool wasEditing = data_->IsEditing(n);
    data_->SetComponentState(n, std::uint8_t(state));
    if (!Control(n)) CreateComponentControl(n);
    if (!data_->IsContentLoaded(n)) LoadComponentObject(n);
    if (state >= 2) {
      if (wasEditing) {
        ShowEditor(n, false);
        SetEditing(n, false);
      }
      ShowComponent(n, true);
    } else {
      if (!Editor(n)) CreateComponentEditor(n);
      if (!data_->IsEditing(n)) SetEditing(n, true);
      ShowEditor(n, true);
    }
  } catch (const std::exception& e) {
    if (painting) OnLockWindowPainting(false);
    ShowErrorWithException("Error setting the state of component #" + Num(n), &e);
    return;
  }
  if (painting) OnLockWindowPainting(false);
}

void TComponentHost::SetEditing(int n, bool on) {
  try {
    if (on)
      ShowComponent(n, true);
    else
      SaveEditor(n);
    data_->SetEditing(n, on);
    if (data_->GetTranslated(n)) {
      data_->SetTranslated(n, 0);
      data_->SetContentLoaded(n, false);
      LoadComponentObject(n);
    }
    const std::uint8_t type = data_->GetComponentType(n);
    if (on) {
      try {
        if (TComponentEditor* editor = Editor(n); editor && editor->Memo) {
          std::string text;
          data_->GetComponentText(n, text);
          editor->LoadText(text);
          if (type == ctText || type == ctSound) AlignEditorMemo(n);
        }
      } catch (const std::exception& e) {
        ShowErrorWithException("Error updating text editor", &e);
      }
      if (type == ctRTF)
        if (auto* rtf = qobject_cast<TRtfView*>(Control(n))) rtf->setReadOnly(!FullAccess() || data_->GetReadOnly(n));
      if (type == ctHTML) DockHTML(n, true);
    } else {
      if (type == ctRTF)
        if (auto* rtf = qobject_cast<TRtfView*>(Control(n))) rtf->setReadOnly(true);
      if (type == ctHTML) DockHTML(n, false);
      // The control shows what is stored: the saved edit, or the stored text again where nothing was saved.
      if (type == ctText || type == ctSound || type == ctHTML) {
        data_->SetContentLoaded(n, false);
        LoadComponentObject(n);
      }
      SyncControlBounds(n);
      ShowObject(n);
    }
    SetComponentCursors(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot change the object display status", &e);
  }
}

void TComponentHost::ShowComponent(int n, bool show) {
  try {
    QWidget* control = Control(n);
    if (!control) return;
    const int state = data_->GetComponentState(n);
    const bool visible = show && data_->IsComponentVisible(n);
    if (control->isVisibleTo(Canvas()) != visible) {
      if (visible) ShowObject(n);
      control->setVisible(visible);
      if (TestMark(n) == 3) UpdateTestFrames();  // the crop frame goes with its picture
    }
    const std::uint8_t type = data_->GetComponentType(n);
    if (type == ctSound && show && state <= 7 && ((data_->GetPlayAt(n) >> state) & 1)) {
      PlayComponent(n);
    }
    if (type == ctRTF)
      if (auto* rtf = qobject_cast<TRtfView*>(control)) ShowRichText(n, *rtf);
    if (type == ctSpell && state == emNextRepetition)
      if (auto* memo = qobject_cast<TSpellMemo*>(control); memo && memo->toPlainText().isEmpty())
        memo->setPlainText(QString::fromStdString(StoredToShown(GetComponentText(n))));
  } catch (const std::exception& e) {
    ShowErrorWithException("Error showing component", &e);
  }
}

// A rich text box on show: an empty one types in the question or answer font. Shown for display, its
// selection goes and the focus leaves it for the page's button, so that the keys of the learning pages
// keep working; a box entering editing keeps both (a text command works on that selection).
void TComponentHost::ShowRichText(int n, TRtfView& rtf) {
  if (rtf.document()->isEmpty()) {
    const TFont& font = data_->IsAnswerComponent(n) ? db_.AnswerFont : db_.QuestionFont;
    const QFont shown = ToQFont(font, rtf.font());
    rtf.document()->setDefaultFont(shown);
    QTextCharFormat format;
    format.setFont(shown);
    if (font.Color >= 0) format.setForeground(ComponentColorToQColor(font.Color, rtf.palette().color(QPalette::Text)));
    rtf.setCurrentCharFormat(format);
  }
  if (data_->GetComponentState(n) < emDisplay) return;
  if (QTextCursor c = rtf.textCursor(); c.hasSelection()) {
    // The text stays where the user scrolled it.
    const int top = rtf.verticalScrollBar()->value(), left = rtf.horizontalScrollBar()->value();
    c.clearSelection();
    rtf.setTextCursor(c);
    rtf.verticalScrollBar()->setValue(top);
    rtf.horizontalScrollBar()->setValue(left);
  }
  if (rtf.hasFocus() && OnFocusPageButton) OnFocusPageButton();
}

void TComponentHost::ShowObject(int n) {
  try {
    ApplyComponentColor(n);
    if (QWidget* c = Control(n)) c->raise();
    // A text being edited is typed and shown in its editor, which stays over the text's own control.
    if (TComponentEditor* e = Editor(n); e && e->isVisible()) e->raise();
    RaiseLaterComponents(n);
    CurrentComponent = std::uint8_t(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error showing object #" + Num(n), &e);
  }
}

void TComponentHost::ShowEditor(int n, bool show) {
  try {
    TComponentEditor* editor = Editor(n);
    if (!editor) return;
    if (show) {
      PlaceEditor(n);
      TransferComponentObject(n, true);
      UpdateEditorState(n);
      ShowEditorWindow(n);
    } else {
      HideEditor(n);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error changing editor #" + Num(n) + " display status", &e);
  }
}

void TComponentHost::ShowEditorWindow(int n) {
  try {
    TComponentEditor* editor = Editor(n);
    if (!editor) return;
    editor->show();
    editor->raise();
    RaiseLaterComponents(n);
    if (n == CurrentComponent) {
      CurrentComponent = 0;
      SetCurrentComponent(n);
      FocusCurrentComponent();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot show the editor #" + Num(n), &e);
  }
}

void TComponentHost::HideEditor(int n) {
  TComponentEditor* editor = Editor(n);
  if (!editor) return;
  const std::uint8_t type = data_->GetComponentType(n);
  if (type == ctText || type == ctSpell || type == ctHTML) SaveEditor(n);
  TransferComponentObject(n, false);
  if (n == CurrentComponent)
    if (TMarkLayer* layer = MarkLayerOf(Canvas(), false)) {
      layer->ShadowRect = QRect();
      layer->update();
    }
  editor->hide();
  // The size shown belonged to the frame just hidden.
  if (OnShowStatus) OnShowStatus({});
}

void TComponentHost::HideComponent(int n) {
  if (n < 1 || n > data_->ComponentNo) {
    ShowInternalError("Wrong CompNo at HideComponent: " + Num(n));
    return;
  }
  if (Editor(n)) Editor(n)->hide();
  if (Control(n)) Control(n)->hide();
}

void TComponentHost::BringComponentToFront(int n) {
  RaiseComponent(n);
  RaiseLaterComponents(n);
}

// The editor lies over its own control: a text is typed and shown in the editor's memo, a page shows
// through the hole of its frame.
void TComponentHost::RaiseComponent(int n) {
  if (QWidget* c = Control(n); c && c->isVisible()) c->raise();
  if (TComponentEditor* e = Editor(n); e && e->isVisible()) e->raise();
}

// Brought up, a component still lies under the components numbered after it: a shape stays over the
// picture it hides whichever of them is picked, and the layout shown in learning is the one edited.
void TComponentHost::RaiseLaterComponents(int n) {
  if (holdRaising_) {
    heldRaiseFrom_ = heldRaiseFrom_ == 0 ? n + 1 : std::min(heldRaiseFrom_, n + 1);
    return;
  }
  for (int m = n + 1; m <= data_->ComponentNo; ++m) RaiseComponent(m);
}

bool TComponentHost::IsTextEditing(int n) {
  try {
    if (n < 1 || n > data_->ComponentNo) return false;
    const std::uint8_t t = data_->GetComponentType(n);
    return (t == ctText || t == ctRTF || t == ctHTML) && data_->GetComponentState(n) == 0;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot verify the editing status of component #" + Num(n), &e);
    return false;
  }
}

int TComponentHost::FindAnswerComponent(int except) {
  try {
    for (int n = 1; n <= data_->ComponentNo; ++n) {
      if (n == except) continue;
      const std::uint8_t t = data_->GetComponentType(n);
      if (t == ctSpell || ((t == ctText || t == ctRTF || t == ctHTML) && data_->IsAnswerComponent(n))) return n;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot locate answer component", &e);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// editors back into the data

void TComponentHost::SaveEditor(int n) {
  try {
    if (n < 1 || n > data_->ComponentNo) return;
    // A video player page never edits; what the user set on it is read whenever the editors are saved.
    if (OnSaveVideoPage && data_->GetComponentType(n) == ctHTML)
      if (auto* html = qobject_cast<TWeb*>(Control(n)); html && html->IsVideoPage()) OnSaveVideoPage(n);
    if (!data_->IsEditing(n)) return;
    // A page may take a moment to hand over its document.
    struct TWait {
      TWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
      ~TWait() { QApplication::restoreOverrideCursor(); }
    } wait;
    SaveEditorCoordinates(n);
    SaveEditorContent(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error saving editor of component #" + Num(n), &e);
  }
}

void TComponentHost::SaveEditorContent(int n) {
  try {
    if (n < 1 || n > data_->ComponentNo || !data_->IsEditing(n)) return;
    // Below full access nothing of the component is written back.
    if (!FullAccess() || data_->GetTranslated(n)) return;
    const std::uint8_t type = data_->GetComponentType(n);
    if (type == ctText || type == ctSpell || type == ctSound)
      SaveTextEditor(n);
    else if (type == ctRTF)
      SaveRTFEditor(n);
    else if (type == ctHTML)
      SaveHTMLIfModified(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error saving editor of component #" + Num(n), &e);
  }
}

void TComponentHost::SaveTextEditor(int n) {
  TComponentEditor* editor = Editor(n);
  if (!editor || !editor->TextModified()) return;
  SetComponentText(n, editor->Text());
  editor->ClearModified();
  if (OnTextStored) OnTextStored();
}

// The rich text becomes a new text member of the component.
void TComponentHost::SaveRTFEditor(int n) {
  auto* rtf = qobject_cast<TRtfView*>(Control(n));
  if (!rtf || !rtf->document()->isModified() || !db_.TextRegistry) return;
  const std::int32_t member = db_.TextRegistry->AddRTFFromEditor(*rtf);
  if (member > 0) SetComponentMember(n, member, false);
  rtf->document()->setModified(false);
  // As a plain text: the title follows it, and the element is linked to its new member at once.
  if (member > 0 && OnTextStored) OnTextStored();
}

void TComponentHost::PageTextToStore(std::string& text, std::string& block) {
  block.clear();
  // The reference block belongs to the element, not to the page.
  if (FindNoCase(text, "<KorvantisReference") != std::string::npos) SplitHTMLReference(text, block, text);
  // Stored without what the editing engine leaves around the page: its flags, wrappers and the breaks
  // and rules at its ends.
  PeelHTMLTags(text);
}

void TComponentHost::SaveHTMLIfModified(int n) {
  auto* html = qobject_cast<TWeb*>(Control(n));
  std::string text;
  // A page that has not loaded or does not answer in time saves nothing; it stays modified.
  if (!html || !html->Editable() || !html->Modified() || !html->StoredText(text)) return;
  std::string stored, block;
  data_->GetComponentHTML(n, stored);
  const bool hadBlock = FindNoCase(text, "<KorvantisReference") != std::string::npos;
  PageTextToStore(text, block);
  // The control stays as the user left it: a save while editing must not move the caret.
  if (text != stored) StoreComponentText(n, text);
  html->ClearModified();
  if (hadBlock || html->ReferenceShown) UpdateHTMLReferences(n, block);
  if (text != stored && OnTextStored) OnTextStored();
}

void TComponentHost::TypeWaitingKeys() {
  if (typingWaitingKeys_) return;
  typingWaitingKeys_ = true;
  // A page that took its keys handed at most those after a Tab on: fewer wait each round.
  for (;;) {
    QPointer<TWeb> holding;
    for (int n = 1; n <= data_->ComponentNo && !holding; ++n)
      if (auto* web = qobject_cast<TWeb*>(Control(n)); web && web->HoldsKeys()) holding = web;
    if (!holding || !holding->TypeWaitingKeys()) break;
  }
  typingWaitingKeys_ = false;
}

void TComponentHost::SaveEditors() {
  try {
    TypeWaitingKeys();
    for (int n = 1; n <= data_->ComponentNo; ++n) SaveEditor(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error saving editors", &e);
  }
}

void TComponentHost::WriteComponentData(const TSaveRoute& route) {
  // Read-only and learn-only access never write component data.
  if (!FullAccess() || route.Element == 0) return;
  TComponentData own(&db_), templ(&db_), merged(&db_);
  db_.MergeTemplateComponents(route.Element, own, templ, merged);
  if (route.WriteOwn) {
    if (route.OwnFromTemplateContent)
      own.ImportTemplateContent(*data_, 2);
    else
      own.Assign(*data_, true);
    own.ElementNo = route.Element;
    if (!own.Save(route.Element))
      throw std::runtime_error("The component block of element #" + Num(route.Element) + " was not written");
  }
  if (route.WriteTemplate && route.TemplateMember > 0) {
    if (!db_.TemplateRegistry) throw std::runtime_error("No template registry");
    // The window's data becomes the template's layout; the template's stored layout is its previous
    // look (element 0, so withdrawing its links leaves the element's members alone).
    TComponentData layout(&db_);
    layout.Assign(*data_, false);
    if (db_.TemplateRegistry->OverwriteTemplateData(route.TemplateMember, layout, route.ExtrasChanged, templ) < 0)
      throw std::runtime_error("The template #" + Num(route.TemplateMember) + " was not written");
  }
  data_->SetModified(false);
}
