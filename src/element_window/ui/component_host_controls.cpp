// TComponentHost: making the display control of each component type, bringing the component's content
// into it, colours and fonts, and what a click on a control does.
#include <QStyle>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QAudioOutput>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QImageReader>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWebEnginePage>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QUrl>

#include "collection/database.h"
#include "collection/settings.h"
#include "collection/ui/qt_fonts.h"
#include "components/picture_helpers.h"
#include "components/ui/web_control.h"
#include "element_window/element_window_core.h"
#include "element_window/extracts.h"
#include "element_window/image_crop.h"
#include "element_window/media_logic.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/component_host_internal.h"
#include "element_window/ui/component_links.h"
#include "element_window/ui/player_pane.h"
#include "foundation/access_level.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/ui/screen_cursors.h"
#include "foundation/text_files.h"
#include "platform/images_qt.h"
#include "platform/paths.h"
#include "platform/posted_messages.h"
#include "registries/html_browser.h"
#include "registries/media_members.h"
#include "registries/registry.h"
#include "registries/rtf_texts.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

Qt::Alignment AlignmentOf(TAlignment a) {
  switch (a) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignTop;
    case taCenter: return Qt::AlignHCenter | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
  }
}

// An image component's view as the image registry loads a member into it. The crop arrives as the
// component's trim, which the view keeps in its own unit.
class TImageViewControl : public IPictureControl {
 public:
  TImageViewControl(TImageView& view, std::uint8_t stretch, const std::array<std::uint8_t, 4>& trim)
      : view_(view), stretch_(stretch), trim_(trim) {}
  bool ShowPictureFile(const std::string& file, const TCropEdges&, int& width, int& height) override {
    view_.SetPictureFile(file, stretch_, trim_);
    width = view_.PictureSize().width();
    height = view_.PictureSize().height();
    return !view_.Picture().isNull();
  }
  void ClearImage() override { view_.SetPictureFile({}, stretch_, trim_); }
  void SetHint(const std::string& hint) override {
    view_.Hint = hint;
    view_.setStatusTip(Q(hint));
  }

 private:
  TImageView& view_;
  std::uint8_t stretch_;
  std::array<std::uint8_t, 4> trim_;
};

}  // namespace

using namespace component_host_detail;

std::string TComponentHost::MemberFile(std::uint8_t kind, std::int32_t member) {
  if (member <= 0) return {};
  TRegistry* registry = db_.RegistryOfKind(kind);
  if (!registry) return {};
  std::string file;
  int status = sfMissing;
  std::int32_t p = member;
  registry->GetMemberFile(p, 2, file, false, status);
  return status == sfFound ? file : std::string();
}

void TComponentHost::TagComponent(int n) {
  try {
    if (QWidget* control = Control(n)) SetComponentTag(control, n);
    if (QWidget* editor = Editor(n)) SetComponentTag(editor, n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting component tag #" + Num(n), &e);
  }
}

void TComponentHost::CreateComponentControl(int n) {
  try {
    QWidget* canvas = Canvas();
    const std::uint8_t type = data_->GetComponentType(n);
    QWidget* control = nullptr;
    switch (type) {
      case ctText:
        control = new TTextLabel(canvas);
        break;
      case ctSpell:
        control = new TSpellMemo(canvas);
        if (canvas) control->setFont(canvas->font());
        break;
      case ctImage:
        control = CreateImageControl(n);
        break;
      case ctSound:
        control = CreateSoundControl(n);
        break;
      case ctVideo:
        control = CreateVideoComponent(n);
        break;
      case ctDownLine:
      case ctUpLine:
        control = CreateLinePaintBox(n);
        break;
      case ctScript:
      case ctBinary:
        control = CreateScriptButton(n);
        break;
      case ctRTF: {
        auto* rtf = new TRtfView(canvas);
        rtf->setReadOnly(true);
        control = rtf;
        break;
      }
      case ctHTML: {
        auto* html = new TWeb(canvas);
        html->LinkClicked = [this](const std::string& url) { FollowLink(url); };
        html->KeyHook = [this, html](int key, Qt::KeyboardModifiers modifiers) {
          if (ControlKey(html, key, modifiers)) return true;
          if (html->Editable() && OnPageKey && OnPageKey(html->GetComponentNo(), key, modifiers)) return true;
          // Enter over a selection of an edited page ends the editing and runs the window's Enter,
          // instead of replacing the selected text (keys still waiting for the page come first).
          const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) &&
                             (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier;
          if (!enter || !html->Editable() || html->HoldsKeys() || !html->page()->hasSelection()) return false;
          const int k = html->GetComponentNo();
          if (k >= 1 && k <= data_->ComponentNo) SetComponentState(k, emDisplay);
          if (KeyTarget) QCoreApplication::postEvent(KeyTarget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
          return true;
        };
        html->ShortcutHook = [this, html](int key, Qt::KeyboardModifiers modifiers) {
          if (OnPageShortcut) OnPageShortcut(html->GetComponentNo(), key, modifiers);
        };
        // Tab in an edited page goes to the next component, as from every other text.
        html->MoveFocusHook = [this](bool back) {
          if (back)
            SelectPreviousComponent();
          else
            SelectNextComponent();
          return true;
        };
        connect(html, &TWeb::Clicked, this, [this, html](QPoint at) {
          const int k = html->GetComponentNo();
          if (k < 1 || k > data_->ComponentNo || data_->GetComponentState(k) < 2) return;
          const QPointer<TWeb> alive(html);
          if (ClickComponent(k)) return;
          // A click that did nothing else edits the page, keeping what the press and drag selected;
          // without a selection the caret goes where the click was.
          if (alive && Control(k) == html && data_->GetComponentState(k) >= 2 && EditsOnClick(k)) {
            SetCurrentComponent(k);
            StartEditing(k);
            int start = 0, length = 0;
            if (alive && Control(k) == html && (!html->GetSelection(start, length) || length == 0))
              html->PlaceCaretAt(at.x(), at.y());
          }
        });
        control = html;
        break;
      }
      case ctOLE: {
        auto* ole = new TOleView(canvas);
        connect(ole, &TOleView::OpenRequested, this, [this, ole] { ClickComponent(ComponentTag(ole)); });
        control = ole;
        break;
      }
      default:
        control = CreateShapeControl(n);
        break;
    }
    if (!control) return;  // its failure is reported
    control->hide();
    controls_[n] = control;
    data_->SetHasControl(n, true);
    TagComponent(n);
    control->installEventFilter(this);
    // A text box takes its mouse in its viewport: clicks there are the component's too.
    if (auto* box = qobject_cast<QAbstractScrollArea*>(control)) box->viewport()->installEventFilter(this);
    SyncControlBounds(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error creating object associated with component #" + Num(n), &e);
  }
}

QWidget* TComponentHost::CreateImageControl(int) {
  auto* view = new TImageView(Canvas());
  view->setMouseTracking(true);  // the picture hint follows the mouse
  return view;
}

// The player pane of a sound or video component; its play button plays the component.
QWidget* TComponentHost::CreateSoundControl(int) {
  try {
    return CreatePlayerPane(false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create sound component", &e);
    return nullptr;
  }
}

// A video's pane shows the picture above its bar, which steps by frames and has no pause, record or eject.
QWidget* TComponentHost::CreateVideoComponent(int) {
  try {
    return CreatePlayerPane(true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot create video component", &e);
    return nullptr;
  }
}

QWidget* TComponentHost::CreatePlayerPane(bool video) {
  auto* panel = new TPlayerForm(Canvas(), video);
  connect(panel, &TMediaPanel::PlayRequested, this, [this, panel] { ClickComponent(ComponentTag(panel)); });
  panel->OnPrepare = [this, panel](bool rewind) { return PreparePlayer(ComponentTag(panel), rewind); };
  panel->OnPlayerNotify = [this] { NotifyPlayerPanes(); };
  return panel;
}

// The button of a script or program component; both run the component when clicked.
QWidget* TComponentHost::CreateScriptButton(int n) {
  auto* button = new TProgramButton(Canvas(), data_->GetComponentType(n) == ctScript);
  connect(button, &QPushButton::clicked, this, [this, button] {
    const int n = ComponentTag(button);
    if (button->Script && !button->ByMouse && OnScriptButton && n >= 1 && n <= data_->ComponentNo)
      OnScriptButton(n);
    else
      ClickComponent(n);
  });
  return button;
}

QWidget* TComponentHost::CreateShapeControl(int n) { return new TShapeControl(Canvas(), data_->GetComponentType(n)); }

// A line is drawn corner to corner over its box by the same painter as the shapes.
QWidget* TComponentHost::CreateLinePaintBox(int n) { return CreateShapeControl(n); }

void TComponentHost::ReloadComponentFonts(int n) {
  QWidget* control = Control(n);
  if (!control) return;
  const int t = TextType(n);
  TFont font;
  if (t == ctText || t == ctSpell || t == ctSound) {
    // Without a member the text shows the collection's question or answer font.
    if (!GetComponentFont(n, font)) return;
  } else {
    std::int32_t member = data_->GetFontMember(n);
    const bool linked = member != 0;
    const bool read = linked && db_.FontRegistry && db_.FontRegistry->LoadFont(member, font);
    // A page types in its font member's font, or, without one and with the option to use them, in the
    // collection's question or answer font; a member that cannot be read changes nothing.
    if (auto* web = qobject_cast<TWeb*>(control)) {
      if (read)
        web->AssignFont(font);
      else if (!linked && CollectionSettings.UseHTMLFont)
        web->AssignFont(data_->IsAnswerComponent(n) ? db_.AnswerFont : db_.QuestionFont);
    }
    if (!read) return;
  }
  QWidget* target = control;
  if (auto* panel = qobject_cast<TMediaPanel*>(control)) target = panel->Caption;
  std::vector<QWidget*> targets{target};
  if (QPlainTextEdit* memo = Memo(n)) targets.push_back(memo);
  for (QWidget* w : targets) {
    w->setFont(ToQFont(font, w->font()));
    if (font.Color >= 0) {
      QPalette pal = w->palette();
      pal.setColor(QPalette::WindowText, ComponentColorToQColor(font.Color, pal.color(QPalette::WindowText)));
      pal.setColor(QPalette::Text, ComponentColorToQColor(font.Color, pal.color(QPalette::Text)));
      w->setPalette(pal);
    }
  }
}

// The editor's memo shows a text as its label or caption does.
void TComponentHost::AlignEditorMemo(int n) {
  QPlainTextEdit* memo = Memo(n);
  if (!memo) return;
  QTextOption option = memo->document()->defaultTextOption();
  option.setAlignment(AlignmentOf(data_->GetAlignment(n)) & Qt::AlignHorizontal_Mask);
  memo->document()->setDefaultTextOption(option);
}

void TComponentHost::LoadComponentContent(int n) {
  try {
    QWidget* control = Control(n);
    if (!control) return;
    const std::uint8_t type = data_->GetComponentType(n);
    switch (type) {
      case ctText:
        if (auto* label = qobject_cast<TTextLabel*>(control)) {
          label->SetComponentText(GetComponentText(n));
          label->setAlignment(AlignmentOf(data_->GetAlignment(n)));
        }
        AlignEditorMemo(n);
        break;
      case ctSpell:
        UpdateSpellPadObject(n);  // the learner types the answer; the text shows on the page of the next repetition
        break;
      case ctImage:
        UpdateImage(n);
        break;
      case ctSound:
        LoadSoundObject(n);
        break;
      case ctVideo:
        LoadVideoComponent(n);
        break;
      case ctScript:
      case ctBinary:
        UpdateScriptButton(n);
        break;
      case ctRTF:
        UpdateRichText(n);
        break;
      case ctHTML:
        UpdateHTML(n);
        break;
      case ctOLE:
        LoadOLEComponent(n);
        break;
      default:
        UpdateShapeObject(n);
        break;
    }
    ReloadComponentFonts(n);
    ApplyComponentColor(n);
    SetComponentCursors(n);
    data_->SetContentLoaded(n, true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error loading object associated with component #" + Num(n), &e);
  }
}

void TComponentHost::UpdateRichText(int n) {
  try {
    auto* rtf = qobject_cast<TRtfView*>(Control(n));
    if (!rtf) return;
    const std::int32_t member = data_->GetTextItem(n);
    if (member > 0 && db_.TextRegistry) db_.TextRegistry->LoadRTFText(*rtf, member, data_->IsAnswerComponent(n));
    if (rtf->document()->isEmpty()) {
      // Read-only access reads no documents: the words are shown without a complaint.
      if (member > 0 && db_.TextRegistry && CurrentAccessLevel() != alReadOnly)
        ShowError("Empty RTF text found\r\n" + db_.TextRegistry->GetMemberCaption(member));
      rtf->SetRtf(GetComponentText(n));
    }
    rtf->document()->setModified(false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating RTF object", &e);
  }
}

void TComponentHost::UpdateImage(int n) {
  try {
    auto* view = qobject_cast<TImageView*>(Control(n));
    if (!view) return;
    ApplyTransparency(n);
    const std::array<std::uint8_t, 4> trim = data_->GetImageScaling(n);
    TImageViewControl shown(*view, data_->GetStretch(n), trim);
    const std::int32_t member = data_->GetImageMember(n);
    std::int32_t position = member;
    if (TRegistry* images = db_.RegistryOfKind(rkImage))
      LoadImageMember(*images, shown, position, CropFromBytes(trim), true);
    else
      shown.ClearImage();
    // A merged or deleted member: the component refers to what the registry gave back.
    if (position != member) {
      data_->SetImageMember(n, position);
      Modify(msOwnData);
    }
    // A picture shown through a crop window is framed (while the option "Mark status borders" is on).
    if (HasCrop(CropFromBytes(trim)))
      SetTestMark(n, 3);
    else if (TestMark(n) == 3)
      SetTestMark(n, 0);
    // The hint of the picture shown before is not the new picture's.
    if (OnResetPictureHint) OnResetPictureHint();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating text object", &e);
  }
}

void TComponentHost::LoadVideoComponent(int n) {
  try {
    FillPlayerPane(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading from video component buffer", &e);
  }
}

// The document of an OLE component, shown under its member's name.
void TComponentHost::LoadOLEComponent(int n) {
  try {
    auto* ole = qobject_cast<TOleView*>(Control(n));
    if (!ole) return;
    std::int32_t member = data_->GetOLEMember(n);
    std::string name;
    if (TRegistry* registry = db_.RegistryOfKind(rkOLE); registry && member > 0) registry->GetMemberText(member, name);
    ole->SetFile(MemberFile(rkOLE, data_->GetOLEMember(n)), name);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating OLE object", &e);
  }
}

void TComponentHost::LoadSoundObject(int n) {
  try {
    FillPlayerPane(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error loading sound object at component #" + Num(n), &e);
  }
}

// The pane of a sound or video component (a video has no caption).
void TComponentHost::FillPlayerPane(int n) {
  auto* panel = qobject_cast<TMediaPanel*>(Control(n));
  if (!panel) return;
  const bool sound = data_->GetComponentType(n) == ctSound;
  if (sound) {
    panel->SetCaption(GetComponentText(n));
    panel->Caption->setAlignment(AlignmentOf(data_->GetAlignment(n)));
    AlignEditorMemo(n);
  }
  // The panel plays what the registry points it at.
  struct TPanelPlayer : IMediaPlayer {
    explicit TPanelPlayer(TMediaPanel& p) : panel(p) {}
    void SetMediaFile(const std::string& file) override { panel.SetMediaFile(file); }
    TMediaPanel& panel;
  } player(*panel);
  const std::int32_t member = sound ? data_->GetSoundMember(n) : data_->GetVideoMember(n);
  std::int32_t position = member;
  if (TRegistry* registry = db_.RegistryOfKind(sound ? rkSound : rkVideo))
    (sound ? LoadSound : LoadVideo)(*registry, player, position);
  else
    panel->SetMediaFile({});
  // A member whose file was deleted: the component lets go of it.
  if (position != member) {
    if (sound)
      data_->SetSoundMember(n, position);
    else
      data_->SetVideoMember(n, position);
    Modify(msOwnData);
  }
  if (auto* pane = qobject_cast<TPlayerForm*>(panel)) {
    pane->FileNotFound->setVisible(position != 0 && panel->MediaFile().empty());
    LoadPlayerPane(n, *pane);
  }
}

void TComponentHost::UpdateScriptButton(int n) {
  auto* button = qobject_cast<TProgramButton*>(Control(n));
  if (!button) return;
  const bool script = data_->GetComponentType(n) == ctScript;
  button->File = script ? MemberFile(rkScript, data_->GetScriptMember(n)) : MemberFile(rkBinary, data_->GetProgramMember(n));
  // An emptied text leaves the glyph alone on the button.
  button->setText(Q(data_->GetPlayButtonText(n)));
  // Scripts and programs wear the same glyph.
  button->setIcon(button->style()->standardIcon(QStyle::SP_MediaPlay));
}

void TComponentHost::UpdateHTML(int n) {
  try {
    FillHTMLControl(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating HTM object", &e);
  }
}

void TComponentHost::FillHTMLControl(int n) {
  auto* html = qobject_cast<TWeb*>(Control(n));
  if (!html) return;
  // Filled again, the page gives the component menu unless it is read-only.
  html->OwnMenu = data_->GetReadOnly(n) == 0;
  html->FullHTML = data_->GetHTMLOptions(n) != 0;
  html->BorderMode = html->FullHTML ? 0 : 1;
  // The component's page control as the text registry shows members in it: the element's reference
  // block and the component's stylesheet go with every page.
  struct TComponentPage : IHTMLBrowser {
    TComponentPage(TComponentHost& h, int c, TWeb& w) : host(h), n(c), web(w) {}
    void ClearDocument() override { Show({}, {}); }
    void ShowPage(const std::string& page, const std::string& file) override {
      Show(page, QFileInfo(QString::fromStdString(file)).absolutePath().toStdString());
    }
    void ShowPlainText(const std::string& text) override { Show(text, {}); }
    // Shown from its content under a web origin, so the player's scripts reach no local file.
    void ShowVideoPage(const std::string& file) override { web.ShowVideoPage(ReadStringFromTextFile(file)); }
    std::int32_t UpgradeRTF(std::int32_t) override {
      host.UpgradeRTFToHTML(n);
      return host.data_->GetTextItem(n);
    }
    bool PageText(std::string&, std::string&) override { return false; }
    void Show(std::string document, const std::string& folder) {
      host.AddReferenceBlock(n, document);
      host.ApplyStylesheet(n);
      // An item's question shows its cloze marker.
      const bool question = host.db_.GetElementType(host.loadedElement_) == ElementType::Item &&
                            !host.data_->IsAnswerComponent(n);
      web.RevealOnLoad = question ? kClozeMarkerSelector : "";
      web.SetStoredText(document, folder);
    }
    TComponentHost& host;
    int n;
    TWeb& web;
  } page(*this, n, *html);
  const std::int32_t member = data_->GetTextItem(n);
  std::int32_t position = member;
  if (db_.TextRegistry)
    LoadHTMLIntoBrowser(*db_.TextRegistry, page, position);
  else
    page.ClearDocument();
  // A merged member: the component follows it, as when its text is read.
  if (position > 0 && position != data_->GetTextItem(n)) data_->SetTextItem(n, position, false);
}

void TComponentHost::UpdateShapeObject(int n) {
  auto* shape = qobject_cast<TShapeControl*>(Control(n));
  if (!shape) return;
  const std::uint8_t type = data_->GetComponentType(n);
  const bool line = type == ctDownLine || type == ctUpLine;
  shape->LineWidth = line ? std::max<int>(1, data_->GetLineWidth(n)) : 1;
  shape->PenStyle = line ? data_->GetLineStyle(n) : 0;
  shape->BrushStyle = line ? 0 : data_->GetShapeStyle(n);
  shape->update();
}

void TComponentHost::SetComponentCursors(int n) {
  try {
    QWidget* control = Control(n);
    if (!control) return;
    const std::uint8_t type = data_->GetComponentType(n);
    QCursor cursor(Qt::ArrowCursor);
    // A click that starts something shows the rocket.
    if (type == ctScript || type == ctBinary || data_->GetClickPlay(n) > 0) cursor = ScreenCursor(crRocket);
    if (auto* panel = qobject_cast<TMediaPanel*>(control); panel && type == ctSound) {
      // The play parts show the sound when there is one to play; the caption keeps the arrow while edited.
      cursor = data_->GetSoundMember(n) > 0 ? ScreenCursor(crSound) : QCursor(Qt::ArrowCursor);
      panel->PlayButton->setCursor(cursor);
      if (data_->GetComponentState(n) == emEditing)
        panel->Caption->setCursor(Qt::ArrowCursor);
      else
        panel->Caption->unsetCursor();
    }
    if (data_->GetHyperlink(n) > 0) cursor = QCursor(Qt::PointingHandCursor);
    control->setCursor(cursor);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting the cursor", &e);
  }
}

// ---------------------------------------------------------------------------------------------
// colours

std::int32_t TComponentHost::GetComponentColor(int n) {
  const std::int32_t c = data_->GetColor(n);
  if (c != kNoColor) return c;
  const std::int32_t element = data_->Parameters.ElementColor;
  if (element != kNoColor) return element;
  QWidget* canvas = Canvas();
  return canvas ? QColorToComponentColor(canvas->palette().color(QPalette::Window)) : kNoColor;
}

// Labels and images only, and only when the control exists.
void TComponentHost::ApplyTransparency(int n) {
  QWidget* control = Control(n);
  if (!control) return;
  const bool transparent = data_->GetTransparent(n);
  if (data_->GetComponentType(n) == ctText) {
    control->setAutoFillBackground(!transparent);
    control->update();
  } else if (auto* view = qobject_cast<TImageView*>(control)) {
    view->Transparent = transparent;
    view->update();
  }
}

void TComponentHost::ApplyComponentColor(int n) {
  QWidget* control = Control(n);
  if (!control) return;
  const std::uint8_t type = data_->GetComponentType(n);
  const QColor fallback = Canvas() ? Canvas()->palette().color(QPalette::Window) : QColor(Qt::white);
  const QColor color = ComponentColorToQColor(GetComponentColor(n), fallback);
  const auto paint = [&](QWidget* w, QPalette::ColorRole role) {
    QPalette pal = w->palette();
    pal.setColor(role, color);
    w->setPalette(pal);
  };
  switch (type) {
    case ctText:
      paint(control, QPalette::Window);
      ApplyTransparency(n);
      if (TComponentEditor* e = Editor(n); e && e->Memo) paint(e->Memo, QPalette::Base);
      break;
    case ctSpell:
    case ctRTF:
    case ctHTML:
      paint(control, QPalette::Base);
      break;
    case ctSound:
      if (auto* panel = qobject_cast<TMediaPanel*>(control)) {
        paint(panel, QPalette::Window);
        panel->setAutoFillBackground(true);
      }
      break;
    case ctImage:
      if (auto* view = qobject_cast<TImageView*>(control)) {
        paint(view, QPalette::Window);
        ApplyTransparency(n);
      }
      break;
    case ctEllipse:
    case ctRect:
    case ctRRect:
    case ctDownLine:
    case ctUpLine:
      if (auto* shape = qobject_cast<TShapeControl*>(control)) {
        const std::int32_t own = data_->GetColor(n);
        shape->Color = own == kNoColor && type >= ctDownLine ? QColor() : color;
        shape->Filled = own != kNoColor;
        shape->update();
      }
      break;
    default:
      break;  // scripts, programs, videos and OLE keep their colours
  }
}

// ---------------------------------------------------------------------------------------------
// clicks

bool TComponentHost::TakesTyping(const QObject* box) {
  // What is typed into a spell pad is the learner's answer.
  if (qobject_cast<const TSpellMemo*>(box)) return true;
  if (const auto* web = qobject_cast<const TWeb*>(box)) return web->Editable();
  if (const auto* rich = qobject_cast<const QTextEdit*>(box)) return !rich->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(box)) return !plain->isReadOnly();
  return false;
}

bool TComponentHost::ControlKey(const QObject* box, int key, Qt::KeyboardModifiers modifiers) {
  const bool esc = key == Qt::Key_Escape && (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (!esc && TakesTyping(box)) return false;
  return OnControlKey && OnControlKey(key, modifiers);
}

bool TComponentHost::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
      RichTextFormatKey(watched, static_cast<QKeyEvent*>(event)))
    return true;
  if (event->type() == QEvent::KeyPress) {
    const auto* ke = static_cast<QKeyEvent*>(event);
    if (Memo1KeyDown(watched, ke->key())) return true;
    if (ControlKey(watched, ke->key(), ke->modifiers())) return true;
  }
  const QEvent::Type et = event->type();
  if (et == QEvent::FocusIn && OnRichEditEnter && qobject_cast<TRtfView*>(watched))
    OnRichEditEnter(ComponentTag(watched));
  if (et == QEvent::KeyRelease) Memo1KeyUp(watched, static_cast<QKeyEvent*>(event)->key());
  if (OnImageMouse && (et == QEvent::MouseButtonPress || et == QEvent::MouseMove || et == QEvent::MouseButtonRelease) &&
      qobject_cast<TImageView*>(watched)) {
    const int n = ComponentTag(watched);
    if (n >= 1 && n <= data_->ComponentNo && OnImageMouse(n, event)) return true;
  }
  if (et == QEvent::MouseButtonPress || et == QEvent::MouseMove) {
    // A shown or edited picture or shape that a click would put into dragging is moved by a drag that starts on it.
    const auto* me = static_cast<QMouseEvent*>(event);
    const int n = ComponentTag(watched);
    if (et == QEvent::MouseButtonPress) {
      pressedComponent_ = me->button() == Qt::LeftButton && me->modifiers() == Qt::NoModifier && DragsOnPress(n) ? n : 0;
      pressedAt_ = me->globalPosition().toPoint();
    } else if (pressedComponent_ == n && n != 0 && (me->buttons() & Qt::LeftButton) &&
               (me->globalPosition().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
      pressedComponent_ = 0;
      if (DragsOnPress(n)) {
        SetCurrentComponent(n);
        SetComponentState(n, emDragging);
        if (TComponentEditor* editor = Editor(n)) editor->BeginMove(pressedAt_);
        return true;
      }
    }
  }
  if (et == QEvent::Enter || et == QEvent::MouseButtonPress) {
    const int n = ComponentTag(watched);
    if (n >= 1 && n <= data_->ComponentNo && data_->GetComponentState(n) >= 2) {
      if (et == QEvent::Enter)
        SubstituteOnHover(n);
      else if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton && !qobject_cast<TImageView*>(watched))
        MiddleButtonClick(n);
    }
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(event);
    const int n = ComponentTag(watched);
    if (me->button() == Qt::LeftButton && n >= 1 && n <= data_->ComponentNo && data_->GetComponentState(n) >= 2) {
      const std::uint8_t type = data_->GetComponentType(n);
      // Buttons and panels report their own clicks.
      if (type != ctScript && type != ctBinary && type != ctSound && type != ctVideo && type != ctOLE)
        ClickComponent(n);
    }
  }
  return QObject::eventFilter(watched, event);
}

void TComponentHost::PlaySound(const std::string& file) {
  if (file.empty()) return;
  if (!player_) {
    player_ = new QMediaPlayer(this);
    player_->setAudioOutput(new QAudioOutput(player_));
  }
  SetMediaSource(*player_, file);
  player_->play();
}

void TComponentHost::LoadPlayerPane(int n, TPlayerForm& pane) {
  data_->GetPlayRange(n, pane.StartPosition, pane.EndPosition);
  pane.Continuous = data_->GetContinuous(n);
  pane.RecordingFile = UserRecordingFileName(db_.TempFolder(), loadedElement_);
  pane.OnRangeCut = [this, n](std::int32_t start, std::int32_t end) { SetExtract(n, start, end); };
  pane.OnBeforePlay = [this, n] { StopOtherPlayers(n); };
  pane.SetPanel(data_->GetPanel(n));
}

void TComponentHost::SetExtract(int n, std::int32_t start, std::int32_t end) {
  if (n < 1 || n > data_->ComponentNo) return;
  std::int32_t oldStart = 0, oldEnd = 0;
  data_->GetPlayRange(n, oldStart, oldEnd);
  if (auto* pane = qobject_cast<TPlayerForm*>(Control(n))) pane->StartPosition = start, pane->EndPosition = end;
  if (oldStart == start && oldEnd == end) return;
  data_->SetPlayRange(n, start, end);
  Modify(msTemplateLook | msOwnData);
}

void TComponentHost::CloseAllPlayers(QWidget* except) {
  for (int i = data_->ComponentNo; i >= 1; --i)
    if (auto* pane = qobject_cast<TPlayerForm*>(Control(i)); pane && pane != except) pane->ClosePlayer();
  if (player_) player_->stop();
}

void TComponentHost::StopOtherPlayers(int except) {
  try {
    for (int i = 1; i <= data_->ComponentNo; ++i)
      if (auto* pane = qobject_cast<TPlayerForm*>(Control(i)); pane && i != except) pane->StopComponent();
    if (player_) player_->stop();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error closing player devices", &e);
  }
}

bool TComponentHost::PreparePlayer(int n, bool rewind) {
  if (CollectionSettings.BlockPlayers) return false;
  try {
    if (n < 1 || n > data_->ComponentNo) return false;
    const std::uint8_t type = data_->GetComponentType(n);
    auto* pane = qobject_cast<TPlayerForm*>(Control(n));
    if ((type != ctSound && type != ctVideo) || !pane || !pane->PrepareToPlay(rewind)) return false;
    // One component plays at a time, and the main window's player falls silent.
    StopOtherPlayers(n);
    if (OnCloseMainPlayer) OnCloseMainPlayer();
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error preparing player #" + Num(n), &e);
    return false;
  }
}

void TComponentHost::NotifyPlayerPanes() {
  for (int n = 1; n <= data_->ComponentNo; ++n)
    if (auto* pane = qobject_cast<TPlayerForm*>(Control(n))) PostPrivateMessage(pane, WM_ELWIND_PLAYERREFRESH);
}

bool TComponentHost::EditsOnClick(int n) {
  if (!CollectionSettings.EditOnClick || !FullAccess() || n < 1 || n > data_->ComponentNo || data_->GetReadOnly(n))
    return false;
  const std::uint8_t type = data_->GetComponentType(n);
  if (type == ctHTML) {
    const auto* html = qobject_cast<TWeb*>(Control(n));
    return html && !html->IsVideoPage();
  }
  return type == ctText || type == ctRTF;
}

bool TComponentHost::ClickDrags(int n) {
  const std::uint8_t type = data_->GetComponentType(n);
  return (type == ctImage || (type >= ctEllipse && type <= ctRRect)) && CollectionSettings.EditOnClick && FullAccess();
}

bool TComponentHost::DragsOnPress(int n) {
  if (n < 1 || n > data_->ComponentNo) return false;
  // Edited, a picture or shape has nothing to type into: a drag inside it moves it as when shown.
  const std::uint8_t state = data_->GetComponentState(n);
  if (state != emDisplay && state != emEditing) return false;
  const std::uint8_t target = data_->GetClickPlay(n);
  return ClickDrags(n) && data_->GetHyperlink(n) <= 0 && (target < 1 || target > data_->ComponentNo || target == n);
}

bool TComponentHost::ClickComponent(int n) {
  try {
    if (n < 1 || n > data_->ComponentNo) return false;
    const std::uint8_t type = data_->GetComponentType(n);
    // An element hyperlink wins over playing (lines, scripts and programs carry none).
    if (const std::int32_t target = data_->GetHyperlink(n); target > 0) {
      if (OnHyperlink) OnHyperlink(target);
      return true;
    }
    if ((type == ctText || type == ctSound) && IsTextSubstituted(n)) RestoreMemberText(n);
    if (OnTestClick && OnTestClick(n)) return true;
    // A text goes into editing; a rich text did so at the press, a page does once its click is handled.
    if (!EditsOnClick(n)) {
      if (OnDefaultFocus)
        OnDefaultFocus();
      else
        SetDefaultFocus();
    } else if (type == ctText) {
      StartEditing(n);
    }
    if (type == ctScript && OnToggleScript) {
      OnToggleScript(n);
      return true;
    }
    if (type == ctSound || type == ctVideo || type == ctScript || type == ctBinary || type == ctOLE) {
      PlayComponent(n);
      return true;
    }
    const std::uint8_t target = data_->GetClickPlay(n);
    if (target >= 1 && target <= data_->ComponentNo && target != n) {
      const std::uint8_t t = data_->GetComponentType(target);
      // Playing another component leaves the click to start editing as well; the other component is
      // only started, its own hyperlink is not followed.
      if (t == ctSound || t == ctVideo || t == ctScript || t == ctBinary) {
        PlayComponent(target);
        return false;
      }
    }
    // A picture or a shape goes into dragging, to be moved or resized.
    if (ClickDrags(n) && data_->GetComponentState(n) >= emDisplay) SetComponentState(n, emDragging);
    return false;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error clicking " + DescribeComponent(n), &e);
  }
  return true;
}

void TComponentHost::PlayComponent(int n) {
  try {
    if (n < 1 || n > data_->ComponentNo) return;
    const std::uint8_t type = data_->GetComponentType(n);
    if (OnPlayComponent && (type == ctSound || type == ctVideo || type == ctScript)) {
      OnPlayComponent(n);
      return;
    }
    QWidget* control = Control(n);
    if (auto* pane = qobject_cast<TPlayerForm*>(control)) {
      pane->PlayComponent(true);
    } else if (auto* panel = qobject_cast<TMediaPanel*>(control)) {
      if (type == ctSound)
        PlaySound(panel->MediaFile());
      else
        OpenExternalLink(panel->MediaFile());  // a video opens in the desktop's player
    } else if (type == ctBinary) {
      OpenProgramMember(n);
    } else if (auto* ole = qobject_cast<TOleView*>(control)) {
      // Handed over under the document's own name, so that the desktop picks its program.
      if (!ole->File().empty()) OpenExternalLink(OLEDocumentLink(ole->File(), ole->DocumentName(), db_.TempFolder()));
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot play " + DescribeComponent(n), &e);
  }
}

void TComponentHost::OpenProgramMember(int n) {
  const std::int32_t member = data_->GetProgramMember(n);
  TRegistry* programs = db_.RegistryOfKind(rkBinary);
  if (member <= 0 || !programs) return;
  std::int32_t position = member;
  // The program registry asks before a file this user has not confirmed.
  RunProgram(*programs, position);
}

void TComponentHost::FollowLink(const std::string& url) {
  if (IsCollectionLink(url)) {
    if (OnLinkClicked) OnLinkClicked(url);
    return;
  }
  OpenExternalLink(url);
}

void TComponentHost::UpdateBackground() {
  PaintElementColor();
  TMarkLayer* layer = MarkLayerOf(Canvas(), true);
  if (!layer) return;
  // Without a background of its own the element shows the collection's default one.
  const std::int32_t own = data_->Parameters.BackgroundImage;
  const std::int32_t member = own > 0 ? own : CollectionSettings.Background;
  const std::string file = member > 0 ? MemberFile(rkImage, member) : std::string();
  // The program's picture loader: a file that is no picture is reported once, not at every element.
  if (file != backgroundPath_) {
    backgroundPath_ = file;
    backgroundPicture_ = QImage();
    TPicture picture;
    if (!file.empty() && LoadImage(picture, file)) backgroundPicture_ = ToQImage(picture);
  }
  layer->Background = backgroundPicture_;
  layer->BackgroundStyle = data_->Parameters.BackgroundStyle;
  layer->setGeometry(Canvas()->rect());
  layer->update();
}

bool TComponentHost::RepaintCentredBackground() {
  TMarkLayer* layer = MarkLayerOf(Canvas(), false);
  if (!layer || layer->Background.isNull() || layer->BackgroundStyle != 1) return false;
  layer->update();
  return true;
}

// An RTF text shown in an HTML component becomes an HTML member through our RTF reader.
void TComponentHost::UpgradeRTFToHTML(int n) {
  const std::int32_t member = data_->GetTextItem(n);
  if (!FullAccess() || member <= 0 || !db_.TextRegistry || db_.TextRegistry->GetMemberFormat(member) != tfRTF) return;
  try {
    const std::string rtf = db_.TextRegistry->ReadRTFDocument(member);
    if (rtf.empty()) return;
    std::string words;
    data_->GetComponentText(n, words);
    const std::int32_t upgraded = db_.TextRegistry->SaveHTMLPage(RtfTextToHtml(rtf), words, member, data_->ElementNo);
    if (upgraded > 0 && upgraded != data_->GetTextItem(n)) SetComponentMember(n, upgraded, false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error upgrading RTF to HTML", &e);
  }
}
