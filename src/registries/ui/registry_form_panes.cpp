// The registry window's member panes: what each kind shows, and the saving of edits.
#include <QApplication>
#include <QAudioOutput>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QMediaPlayer>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string_view>

#include "collection/database.h"
#include "collection/fonts.h"
#include "foundation/ui/ui_helpers.h"
#include "collection/settings.h"
#include "collection/ui/qt_fonts.h"
#include "components/component_records.h"
#include "components/element_text.h"
#include "components/naming.h"
#include "components/ui/control_conversions.h"
#include "components/ui/web_control.h"
#include "foundation/access_level.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "foundation/ui/sealed_text_edit.h"
#include "foundation/ui/window_placement_ui.h"
#include "platform/media_device.h"
#include "registries/category_tasklist.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/html_browser.h"
#include "registries/media_members.h"
#include "registries/member_controls.h"
#include "registries/references.h"
#include "registries/registry.h"
#include "registries/rtf_texts.h"
#include "registries/ui/category_editor.h"
#include "registries/ui/registry_form.h"
#include "registries/ui/registry_form_internal.h"
#include "registries/ui/tasklist_editor.h"
#include "platform/file_streams.h"
#include "platform/images_qt.h"

using namespace registry_form;

namespace {

// What is typed or pasted into the edit beyond limit characters is cut off where it went in.
void LimitTextLength(QTextEdit& edit, int limit) {
  // The two handlers share this pair: contentsChange reports where the last change went in and how
  // much it added, and textChanged, which carries no position, reads it back. Both lambdas hold
  // the shared pointer, so the pair lives as long as the connections do.
  auto inserted = std::make_shared<std::pair<int, int>>(0, 0);
  QObject::connect(edit.document(), &QTextDocument::contentsChange, &edit,
                   [inserted](int position, int, int added) { *inserted = {position, added}; });
  QObject::connect(&edit, &QTextEdit::textChanged, &edit, [&edit, inserted, limit] {
    // A member's text loaded into the pane (undo off while it loads) stays whole.
    const int excess = edit.document()->characterCount() - 1 - limit;
    // The document counts one final paragraph mark as a character, which is why excess takes 1
    // off. At or under the limit there is nothing to cut.
    if (excess <= 0 || !edit.document()->isUndoRedoEnabled()) return;
    // The end is held inside the document so the cursor position below stays valid. Example with
    // limit 500000: 5 characters pasted at position 10 make the text 500003 long, so excess is 3,
    // end is 15, cut is 3, and positions 12 to 15 go: the tail of the paste, not the tail of the
    // document.
    const int end = std::min(inserted->first + inserted->second, edit.document()->characterCount() - 1);
    const int cut = std::min({excess, inserted->second, end});
    // A change that added nothing is left alone even when the text is over the limit, so a longer
    // member that was loaded whole can still be shortened by hand.
    if (cut <= 0) return;
    QTextCursor cursor(edit.document());
    cursor.setPosition(end - cut);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Removing text raises both signals again. The nested call ends early because the excess is
    // gone by then, or because the removal added nothing.
    cursor.removeSelectedText();
    edit.setTextCursor(cursor);
  });
}

// base under the collection's translation font name, when the collection names one.
QFont TranslationFontOf(const QFont& base) {
  if (!CollectionExists()) return base;
  TFont font;
  // Only the family name goes through the collection's font type and back. Starting from base's
  // own family keeps that family if the collection leaves the name alone, and size and weight come
  // from base in any case.
  font.Name = base.family().toStdString();
  TheCollection().ApplyTranslationFont(font);
  QFont f(base);
  f.setFamily(Q(font.Name));
  return f;
}

// base under the collection's phonetic font name: transcriptions are typed in it.
QFont PhoneticFontOf(const QFont& base) {
  QFont f(base);
  // An empty phonetic font name counts as none chosen, and base's family then stays.
  if (CollectionExists() && !TheCollection().PhoneticFontName.empty()) f.setFamily(Q(TheCollection().PhoneticFontName));
  return f;
}

// The registry window's picture pane as the image registry loads a member into it: a picture larger
// than the pane, or any picture with the fit button down, is scaled to the pane.
class TPanePicture : public IPictureControl {
 public:
  TPanePicture(QLabel& view, bool fit) : view_(view), fit_(fit) {}
  // On success width and height receive the picture's own size, not the size it is shown at. On
  // failure they are left untouched, the pane shows the file's name and the result is false.
  bool ShowPictureFile(const std::string& file, const TCropEdges&, int& width, int& height) override {
    TPictureReader reader(file);
    // Some formats cannot state their size before they are read. The size is then invalid, nothing
    // is scaled ahead of the read, and the check after the read does the scaling instead.
    const QSize own = reader.Reader().size();
    const QSize box = view_.size();
    const bool scaled = own.isValid() && (fit_ || own.width() > box.width() || own.height() > box.height());
    // A drawing is drawn at the pane's size rather than enlarged from its own.
    if (scaled && reader.Scalable() && !box.isEmpty()) reader.Reader().setScaledSize(own.scaled(box, Qt::KeepAspectRatio));
    QImage picture = reader.Reader().read();
    if (picture.isNull()) {
      view_.setText("Cannot load image\nFile: " + QString::fromStdString(file));
      return false;
    }
    // The size is taken from the header where it is known, because the picture just read may
    // already have been reduced or enlarged to the pane.
    width = own.isValid() ? own.width() : picture.width();
    height = own.isValid() ? own.height() : picture.height();
    // This also catches pictures that were not scaled while being read. Example: 800 by 600 in a
    // pane of 400 by 400 is shown at 400 by 300; in a pane of 1000 by 1000 it keeps its size
    // unless fit_ is set.
    if (fit_ || picture.width() > box.width() || picture.height() > box.height())
      picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    view_.setPixmap(QPixmap::fromImage(picture));
    return true;
  }
  void ClearImage() override { view_.clear(); }
  void SetHint(const std::string& hint) override { view_.setStatusTip(QString::fromStdString(hint)); }

 private:
  // Borrowed from the window. ShowImageMember builds this object on the stack for a single load,
  // so the label outlives it.
  QLabel& view_;
  bool fit_;
};

// The pane's text edit as a rich edit of the comment registry's RTF texts.
class TPaneRichEdit : public IRichEditor {
 public:
  explicit TPaneRichEdit(QTextEdit& edit) : edit_(edit) {}
  void Clear() override { edit_.clear(); }
  // The edit has no RTF of its own: the document is converted to HTML on the way in and written
  // back as RTF from the edit's document on the way out.
  void LoadRTF(const std::string& rtf) override { edit_.setHtml(QString::fromStdString(RtfToEditHtml(rtf))); }
  std::string SaveRTF() override { return DocumentToRtf(*edit_.document()); }
  std::string PlainText() override { return edit_.toPlainText().toStdString(); }
  void SetPlainText(const std::string& text, const TFont& font) override { ShowTextInFont(edit_, text, font); }
  void ClearModified() override { edit_.document()->setModified(false); }

 private:
  QTextEdit& edit_;
};

// A member file from elsewhere costs what it stores: one stating far more, or over the text limit, throws.
std::string FileText(const std::string& file) {
  std::string text, why;
  // The reason comes back in why and travels as the exception's text, so a caller has to catch it
  // to show it, as ShowFileTextMember does.
  if (!ReadTextFileWithin(file, text, why)) throw std::runtime_error(why);
  return text;
}

// The body of a page shown in the contents window's font: plain texts and references are read in it.
std::string ContentsFontBody() {
  // Only the opening tag is built here; each caller adds the content and closes both body and
  // page.
  const TFont& font = CollectionSettings.ContentsFont;
  const QFont qfont = ToQFont(font, QApplication::font());
  // The collection's fonts are sized in pixels.
  const std::string size = qfont.pixelSize() > 0 ? std::to_string(qfont.pixelSize()) + "px"
                                                 : std::to_string(std::max(1, qfont.pointSize())) + "pt";
  std::string style = "font-family:" + CssFontName(qfont.family().toStdString()) + ";font-size:" + size + ";";
  if (qfont.bold()) style += "font-weight:bold;";
  if (qfont.italic()) style += "font-style:italic;";
  // Room for the hash sign, six hex digits and the closing zero. The font's colour holds red in
  // its lowest byte, so 0x0000FF comes out as #ff0000.
  char color[8];
  std::snprintf(color, sizeof color, "#%02x%02x%02x", unsigned(font.Color & 0xFF), unsigned((font.Color >> 8) & 0xFF),
                unsigned((font.Color >> 16) & 0xFF));
  // A font setting equal to a default-made one writes no colour, and the page keeps the colour its
  // viewer gives it.
  if (!(font == TFont())) style += std::string("color:") + color + ";";
  return "<body style=\"" + style + "\">";
}

std::string PlainPage(const std::string& text) {
  // Escaping comes before the line breaks are turned into tags; the other way round the new tags
  // would be escaped too and show up as text. Carriage returns are dropped, so a CR LF pair gives
  // one break and not two.
  std::string html = EscapeHTML(text);
  std::string page;
  for (char c : html) {
    if (c == '\n')
      page += "<br>";
    else if (c != '\r')
      page += c;
  }
  return "<html>" + ContentsFontBody() + page + "</body></html>";
}
}  // namespace

std::string TRegistryForm::MemberFile(std::int32_t position, int& status) {
  // Set before the early returns, so a caller can test status on each path: a bad position or a
  // format without a slot file gives sfNoSlot and an empty name.
  status = sfNoSlot;
  if (!Registry || position <= 0) return {};
  if (SlotFileExtension(Kind, Registry->GetMemberFormat(position)).empty()) return {};
  std::string name;
  // The registry gets a copy of the position here and in the methods below, so the caller's own
  // value holds whatever the call does with its argument.
  std::int32_t p = position;
  Registry->GetMemberFile(p, 2, name, false, status);
  return name;
}

// Builds the widgets for Kind and leaves the others null. The show, clear and save methods below
// mostly test those pointers rather than the kind, so a pane that was not created is skipped. The
// panel, its layout and the member list must exist before this runs. A failure is reported, and
// the panes not reached by then are not created.
void TRegistryForm::CreatePanes() {
  try {
    // The cast is unchecked: the panel must already carry a vertical box layout.
    auto* layout = static_cast<QVBoxLayout*>(PanePanel->layout());
    TRegistry* translations = RegistryCollection().RegistryOfKind(rkTranslation);
    // Transcriptions are reached through the first twin's registry, so its presence decides
    // whether a lexicon window gets the lower memo.
    const bool twins = RegistryCollection().RegistryOfKind(rkFirstTwin) != nullptr;
    PaneSplitter = new QSplitter(Qt::Vertical, PanePanel);
    PaneSplitter->setObjectName("PaneSplitter");
    PaneSplitter->setHandleWidth(6);
    layout->addWidget(PaneSplitter);
    switch (Kind) {
      case rkText:
      case rkLexicon:
      case rkReference:
        if (UseWebPane) {
          HTMLView = new TWeb(PaneSplitter);
          HTMLView->setObjectName("HTMLView");
        } else {
          // Tests without a web engine read the same text from a read-only rich edit.
          TextEdit = new TSealedTextEdit(PaneSplitter);
          TextEdit->setObjectName("TextEdit");
          TextEdit->setReadOnly(true);
        }
        break;
      case rkImage:
        ImageView = new QLabel(PaneSplitter);
        ImageView->setObjectName("ImageView");
        ImageView->setAlignment(Qt::AlignCenter);
        // A label showing a pixmap otherwise asks for at least the pixmap's size, which would keep
        // the splitter from making the pane smaller and so defeat scaling to the pane.
        ImageView->setMinimumSize(1, 1);
        break;
      case rkVideo:
        VideoView = new QVideoWidget(PaneSplitter);
        VideoView->setObjectName("VideoView");
        // A click on the picture plays the video again from its start.
        VideoView->installEventFilter(this);
        RightPanel->installEventFilter(this);
        break;
      case rkBinary:
        // A program member shows only its status line.
        break;
      case rkOLE: {
        OLEView = new QWidget(PaneSplitter);
        OLEView->setObjectName("OLEView");
        auto* v = new QVBoxLayout(OLEView);
        OLELabel = new QLabel(OLEView);
        OLELabel->setWordWrap(true);
        OLELabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->addWidget(OLELabel);
        auto* open = new QPushButton(tr("&Open document"), OLEView);
        open->setObjectName("OpenDocument");
        // The button is off when no opener is linked in, which is why the click handler can call
        // the opener without testing it again.
        open->setEnabled(RegistryFormLinks().OpenDocument != nullptr);
        connect(open, &QPushButton::clicked, this, [this] {
          // The position is read at the time of the click, so the button follows the member
          // selected then and not the one selected when the pane was built.
          const std::string file = LoadOLEObject(*Registry, CurrentPosition());
          if (file.empty())
            ShowError("No object associated");
          else
            RegistryFormLinks().OpenDocument(file);
        });
        v->addWidget(open);
        v->addStretch(1);
        break;
      }
      case rkCategory:
        // The window's own registry is preferred, with the collection's as the fallback. With
        // neither there is no editor, and ShowCategoryMember then writes only the status line.
        if (TRegistry* categories = Registry ? Registry : RegistryCollection().RegistryOfKind(rkCategory)) {
          CategoryEditor = new TCategoryEditor(*categories, RegistryCollection().RegistryOfKind(rkTemplate), PaneSplitter);
          CategoryEditor->setObjectName("CategoryEditor");
          CategoryEditor->ElementTitle = [](std::int32_t e) { return RegistryCollection().ElementTitle(e); };
          CategoryEditor->FocusMemberList = [this] { MemberListBox->setFocus(); };
          CategoryEditor->PickTemplate = [this](int code, std::int32_t current) {
            // The chooser is opened first and fetched afterwards; when it cannot be opened the
            // pick is dropped and the category stays as it is.
            if (!OpenRegistryWindow(rkTemplate, 0, parentWidget())) return;
            TRegistryForm* chooser = RegistryWindow(rkTemplate);
            // The chooser opens below the button that asked for it, inside the screen.
            chooser->move(CategoryEditor->ChooserPlace);
            KeepFormOnScreen(chooser);
            chooser->OpenForLink(std::uint8_t(code), CategoryEditor, current, 0, 0);
          };
          // The two branch callbacks are set only when their links exist, so the editor is never
          // given one that would call an empty function.
          if (RegistryFormLinks().PickBranch)
            CategoryEditor->PickBranch = [this](int code, std::int32_t current) {
              RegistryFormLinks().PickBranch(CategoryEditor, code, current);
            };
          if (RegistryFormLinks().EndBranchPicking)
            CategoryEditor->EndPicking = [editor = CategoryEditor] { RegistryFormLinks().EndBranchPicking(editor); };
          CategoryEditor->UpdateLinkButtons();
        }
        break;
      case rkTasklist:
        // Same choice of registry as for categories. Without an editor ShowKindMember falls back
        // to its plain text case.
        if (TRegistry* lists = Registry ? Registry : RegistryCollection().RegistryOfKind(rkTasklist)) {
          TasklistEditor = new TTasklistEditor(*lists, PaneSplitter);
          TasklistEditor->FocusMemberList = [this] { MemberListBox->setFocus(); };
          TasklistEditor->BringRegistryToFront = [this] { BringToTop(); };
          TasklistEditor->PickCategory = [this](int mode, std::int32_t current) {
            if (OpenRegistryWindow(rkCategory, 0, parentWidget()))
              RegistryWindow(rkCategory)->OpenForLink(std::uint8_t(mode), TasklistEditor, current, 0, 0);
          };
        }
        break;
      case rkTemplate:
        // Without an open collection or a linked template view the case falls through to the text
        // edit, which is then read-only for templates. The break inside the if is what keeps a
        // window with a real template view from getting both.
        if (CollectionIsOpen() && RegistryFormLinks().NewTemplateView) {
          TemplateView = RegistryFormLinks().NewTemplateView(TheCollection(), PaneSplitter);
          TemplateView->Widget()->show();
          break;
        }
        [[fallthrough]];
      default:
        // Fonts, sounds, scripts, stylesheets, translations, twins, comments and task lists show their
        // member as text.
        TextEdit = new TSealedTextEdit(PaneSplitter);
        TextEdit->setObjectName("TextEdit");
        TextEdit->setLineWrapMode(QTextEdit::WidgetWidth);
        // Pasted text arrives without its formatting. Formatted comments still show theirs,
        // because they are loaded by code and not pasted.
        TextEdit->setAcceptRichText(false);
        // Beyond the access level, some kinds are read-only for everyone: a font's text is a
        // generated sample, and templates and task lists reach this edit only when their own
        // editor is absent.
        TextEdit->setReadOnly(!Full() || Kind == rkFont || Kind == rkTemplate || Kind == rkTasklist);
        // The limit applies to what the user puts in; the handler skips text loaded while undo is
        // off.
        LimitTextLength(*TextEdit, 500000);
        if (Kind == rkFirstTwin) {
          // The family is chosen first and the size set on the result, so the 19 points hold
          // whether or not the collection names a phonetic font.
          QFont f = PhoneticFontOf(TextEdit->font());
          f.setPointSize(19);
          TextEdit->setFont(f);
          TextEdit->setTextColor(Qt::blue);
        } else if (Kind == rkTranslation) {
          TextEdit->setFont(TranslationFontOf(TextEdit->font()));
        }
        break;
    }
    // Translations are listed in the translation font; transcriptions (the second twin's members, the
    // first twin's partners) in the phonetic font, the second twin's in blue.
    if (Kind == rkTranslation) MemberListBox->setFont(TranslationFontOf(MemberListBox->font()));
    if (Kind == rkFirstTwin && ElementListBox) ElementListBox->setFont(PhoneticFontOf(ElementListBox->font()));
    if (Kind == rkSecondTwin)
      for (QWidget* w : {static_cast<QWidget*>(MemberListBox), static_cast<QWidget*>(ComboBox1)}) {
        // Either widget may be absent from the window, so each is tested before its font and
        // palette are changed.
        if (!w) continue;
        w->setFont(PhoneticFontOf(w->font()));
        QPalette palette = w->palette();
        palette.setColor(QPalette::Text, Qt::blue);
        w->setPalette(palette);
      }
    if (Kind == rkSound || Kind == rkVideo) {
      MediaPlayer1 = std::make_unique<TMediaDevice>();
      // A sound window has no video widget, so its player runs without a picture output.
      if (VideoView) static_cast<QMediaPlayer*>(MediaPlayer1->Player())->setVideoOutput(VideoView);
    }
    // The lower memo holds a translation for texts and translations and a transcription for the
    // lexicon, so each needs the registry it is read from and saved to. Without it there is no
    // memo, and the methods below skip that part.
    if (((Kind == rkText || Kind == rkTranslation) && translations) || (Kind == rkLexicon && twins)) {
      TranslationMemo = new QPlainTextEdit(PaneSplitter);
      TranslationMemo->setObjectName("TranslationMemo");
      TranslationMemo->setReadOnly(!Full());
      TranslationMemo->installEventFilter(this);
      // The kind's own pane was added first and has index 0, the memo index 1; extra height is
      // shared two to one in favour of the pane. Creating the memo earlier would swap the two.
      PaneSplitter->setStretchFactor(0, 2);
      PaneSplitter->setStretchFactor(1, 1);
      connect(TranslationMemo, &QPlainTextEdit::modificationChanged, this, [] {});
    }
    // The menu command is hidden in windows without the memo.
    MenuItem("MIEditTranslation")->setVisible(TranslationMemo != nullptr);
    if (HTMLView) HTMLView->installEventFilter(this);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error creating registry edit fields", &e);
  }
}

// Loads one member into the panes made by CreatePanes. Most kinds have a method of their own,
// which also writes the status line; the rest are handled here. Registry must be set, since
// several cases use it without a test.
void TRegistryForm::ShowKindMember(std::int32_t position) {
  switch (Kind) {
    case rkText: ShowTextMember(position); break;
    case rkFont: ShowFontMember(position); break;
    case rkLexicon: ShowLexiconMember(position); break;
    case rkImage: ShowImageMember(position); break;
    case rkSound:
    case rkVideo: ShowMediaMember(position); break;
    case rkScript:
    case rkStyle: ShowFileTextMember(position); break;
    case rkBinary:
    case rkOLE: {
      int status = sfNoSlot;
      const std::string file = MemberFile(position, status);
      std::string text;
      std::int32_t p = position;
      Registry->GetMemberText(p, text);
      // Program members share this case but have no label, so for them only the status line
      // changes.
      if (OLELabel) SetPlainText(OLELabel, Q(MemberFileDescription(text, file, "")));
      ShowMemberStatus(position, file);
      break;
    }
    case rkTranslation: ShowTranslationMember(position); break;
    case rkFirstTwin:
    case rkSecondTwin: {
      ShowMemberStatus(position, {});
      // The pane shows the partner, not the member itself: the member is already in the list, and
      // the partner is what SaveEditedText hands to RepairTwin. The owner holds both sides, so
      // without it the pane keeps its content.
      auto* twin = static_cast<TOneTwinRegistry*>(Registry);
      if (TextEdit && twin->Owner) {
        TextEdit->setPlainText(Q(Kind == rkFirstTwin ? twin->Owner->PartnerText1(position)
                                                     : twin->Owner->PartnerText2(position)));
        if (Kind == rkFirstTwin) {
          // The partner is a transcription: all of it selected, in the phonetic font.
          TextEdit->selectAll();
          TextEdit->setCurrentFont(PhoneticFontOf(TextEdit->font()));
        }
      }
      break;
    }
    case rkCategory: ShowCategoryMember(position); break;
    case rkReference: ShowReferenceMember(position); break;
    case rkTasklist:
      // Without its editor a task list falls through the template case, whose view is null for
      // this kind, and ends in the plain text case.
      if (TasklistEditor) {
        ShowTasklistMember(position);
        break;
      }
      [[fallthrough]];
    case rkTemplate:
      if (TemplateView) {
        ShowTemplateMember(position);
        break;
      }
      [[fallthrough]];
    default: {  // comments, task lists
      std::string text;
      std::int32_t p = position;
      Registry->GetMemberText(p, text);
      // Only comments are loaded as documents; a member of another kind with the same format
      // number is shown by its words.
      if (TextEdit && Kind == rkComment && Registry->GetMemberFormat(position) == tfRTF) {
        // A formatted comment is edited with its formatting; without its document, by its words.
        TPaneRichEdit editor(*TextEdit);
        Registry->LoadRTFIntoEditor(editor, position);
        if (TextEdit->document()->isEmpty()) TextEdit->setPlainText(Q(text));
        TextEdit->document()->setModified(false);
      } else if (TextEdit) {
        TextEdit->setPlainText(Q(text));
      }
      if (TextEdit && Kind == rkComment) {
        // The name box writes comments in the comment pane's font.
        QFont font = ComboBox1->font();
        // Only the family is taken over, so the name box keeps its own size and weight.
        font.setFamily(TextEdit->font().family());
        ComboBox1->setFont(font);
      }
      ShowMemberStatus(position, {});
      break;
    }
  }
  // Loading and colouring text can mark the document as changed. The mark is cleared last, since
  // SaveEditedText goes by it and would otherwise write back a member nobody edited.
  if (TextEdit) TextEdit->document()->setModified(false);
}

// A word has no page of its own: the pane shows the first text that uses it, and the memo shows
// the word's transcription. HTMLMember then names the text while EditedPosition names the word,
// and the two must not be mixed up when saving.
void TRegistryForm::ShowLexiconMember(std::int32_t position) {
  try {
    bool single = false;
    const std::int32_t text = Registry->GetFirstUser(position, single);
    if (text > 0) ShowTextMember(text);
    ShowMemberStatus(position, {});
    // Marks the word as the member being edited; SaveTranslation reads the word back from this
    // position.
    EditedPosition = position;
    if (TranslationMemo)
      if (auto* twin = static_cast<TOneTwinRegistry*>(RegistryCollection().RegistryOfKind(rkFirstTwin));
          twin && twin->Owner) {
        std::string word;
        std::int32_t p = position;
        Registry->GetMemberText(p, word);
        TranslationMemo->setFont(PhoneticFontOf(QApplication::font()));
        // Transcriptions are looked up by the word itself and not by its position, and
        // SaveTranslation stores them the same way.
        TranslationMemo->setPlainText(Q(twin->Owner->GetWordTranscription(word)));
        TranslationMemo->document()->setModified(false);
      }
  } catch (const std::exception&) {
    ShowError("Cannot update lexicon object");
  }
}

// TemplateView must exist; ShowKindMember tests it before coming here.
void TRegistryForm::ShowTemplateMember(std::int32_t position) {
  try {
    TemplateView->ShowTemplate(position);
    ShowMemberStatus(position, JoinPath(RegistryCollection().BasePath(), "\\info\\compon.dat"));
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot view a template", &e);
  }
}

// Shows a member of the text registry, whatever kind of window asks: the text window passes its
// own member, the lexicon window the text that uses a word. That is why the registry is looked up
// here rather than taken from Registry.
void TRegistryForm::ShowTextMember(std::int32_t position) {
  try {
    TRegistry* texts = RegistryCollection().RegistryOfKind(rkText);
    if (!texts) return;
    // The format decides the font, the status text, how the page is loaded and whether it may be
    // edited. In a text window the font call below returns at once, as ApplyFontMember serves only
    // font, lexicon and translation windows.
    const std::uint8_t format = texts->GetMemberFormat(position);
    // A plain text's font member sits in its slot field; other texts carry their own fonts.
    ApplyFontMember(format == tfAnsiText || format == tfUTF8Text ? texts->GetFilespaceSlot(position) : 0);
    std::string text;
    std::int32_t p = position;
    texts->GetMemberText(p, text);
    std::string path;
    if (format == tfRTF)
      path = RegistryCollection().BasePath() + "/registry/text.rtf";
    else if (format == tfHTML) {
      // HTML texts have a file each, whose path goes to the status line; RTF texts share one file,
      // and other formats show the name of their format.
      int status = sfNoSlot;
      std::int32_t q = position;
      texts->GetMemberFile(q, 2, path, false, status);
    } else
      path = "Text format: " + MemberFormatName(rkText, format);
    // For a lexicon window the status line belongs to the word, and ShowLexiconMember writes it
    // after this method returns.
    if (Kind == rkText) ShowMemberStatus(position, path);
    // The page stays empty both for other formats and for an RTF text without a document. The two
    // are told apart below by the format, so an RTF text with no document is shown by its words.
    const std::string rtf = format == tfRTF ? texts->ReadRTFDocument(position) : std::string();
    const std::string rtfPage = rtf.empty() ? std::string() : RtfTextToHtml(rtf);
    // The lexicon's memo holds a transcription, which a translation written here would replace.
    if (TranslationMemo && Kind != rkLexicon) {
      TRegistry* translations = RegistryCollection().RegistryOfKind(rkTranslation);
      if (translations) {
        // A translation sits at the same position as its text. A registry that ends earlier is
        // filled out first: with 40 as the highest translation and text 45 shown, it is extended
        // to 45 before the read.
        if (translations->HighestPosition < position) translations->FillOutUpTo(position);
        std::string translation;
        std::int32_t t = position;
        translations->GetMemberText(t, translation);
        TranslationMemo->setFont(TranslationFontOf(QApplication::font()));
        TranslationMemo->setPlainText(Q(translation));
        TranslationMemo->document()->setModified(false);
      }
    }
    if (HTMLView) {
      // The pane as the text registry shows members in it.
      struct TPanePage : IHTMLBrowser {
        // The adapter holds only a reference to the web pane and ends with this block.
        explicit TPanePage(TWeb& w) : web(w) {}
        void ClearDocument() override { web.SetStoredText("<html><body></body></html>"); }
        // The page's own folder is where its relative sources (its parts folder) are found.
        void ShowPage(const std::string& page, const std::string& file) override {
          std::error_code ec;
          // The error code form keeps a file name that cannot be made absolute from throwing and
          // losing the page.
          web.SetStoredText(page, std::filesystem::absolute(file, ec).parent_path().string());
        }
        void ShowPlainText(const std::string& text) override { web.SetStoredText(PlainPage(text)); }
        void ShowVideoPage(const std::string& file) override { web.ShowVideoPage(ReadStringFromTextFile(file)); }
        bool PageText(std::string&, std::string&) override { return false; }
        TWeb& web;
      } pane(*HTMLView);
      // Editing is switched off while the new page replaces the old one and switched on again only
      // once it is known whether this text may be edited.
      HTMLView->SetEditMode(false);
      std::int32_t shown = position;
      // An RTF text is shown as the page of its document (its words when it has none); saved edits make
      // it an HTML text.
      if (!rtfPage.empty())
        HTMLView->SetStoredText(rtfPage);
      else if (format == tfRTF)
        pane.ShowPlainText(text);
      else
        LoadHTMLIntoBrowser(*texts, pane, shown);
      // A plain text is shown, not edited: its words are its name (renamed by the Rename command).
      HTMLEditable = Full() && (Kind == rkText || Kind == rkLexicon) && !pane.NavigatedPage && format != tfAnsiText &&
                     format != tfUTF8Text;
      // Needs the result of the load, as a navigated page is not edited. Clearing the modified
      // mark afterwards keeps the load itself from looking like an edit to CommitEdits.
      HTMLView->SetEditMode(HTMLEditable);
      HTMLView->ClearModified();
      // Records whose page the pane holds. SaveHTMLEdit writes to this member and compares it with
      // EditedPosition first.
      HTMLMember = position;
    } else if (TextEdit) {
      if (!rtfPage.empty())
        TextEdit->setHtml(Q(rtfPage));
      else
        TextEdit->setPlainText(Q(text));
      HTMLMember = position;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating text object", &e);
  }
}

// Puts a font member on the pane, or the collection's default font when member is 0. The text pane
// also takes the colour, which InvertPaneColours reads back, so this has to run before it.
void TRegistryForm::ApplyFontMember(std::int32_t member) {
  if (Kind != rkFont && Kind != rkLexicon && Kind != rkTranslation) return;
  try {
    // Starting from the default record means a member of 0, or a collection without a font
    // registry, still gives a usable font.
    TFontRecord record = RegistryCollection().DefaultFontRecord();
    if (member > 0)
      if (TRegistry* fonts = RegistryCollection().RegistryOfKind(rkFont)) fonts->GetFontRecord(member, record);
    TFont font;
    RecordToFont(font, record);
    const QFont qfont = ToQFont(font, QApplication::font());
    if (TextEdit && Kind != rkLexicon) {
      // Red is the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
      const QColor color(int(font.Color & 0xFF), int((font.Color >> 8) & 0xFF), int((font.Color >> 16) & 0xFF));
      TextEdit->setFont(qfont);
      // The text shown already takes the font's colour too, not only the text typed next.
      QTextCursor all(TextEdit->document());
      all.select(QTextCursor::Document);
      QTextCharFormat colour;
      colour.setForeground(color);
      all.mergeCharFormat(colour);
      // Sets the colour for text still to come, including the sample that ShowFontSample puts in
      // afterwards, and for textColor, which InvertPaneColours asks for.
      TextEdit->setTextColor(color);
    }
    // In a lexicon window the text pane shows somebody else's page, so only the memo takes the
    // font.
    if (TranslationMemo && Kind == rkLexicon) TranslationMemo->setFont(qfont);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot load font", &e);
  }
}

void TRegistryForm::ShowFontSample(std::int32_t member) {
  if (!TextEdit) return;
  // The member as an element's text describes it, then its characters.
  TElementTextLines description;
  TElementTextWriter out(description);
  WriteFontMemberText(Registry, out, member);
  QString shown;
  for (const std::string& line : description) shown += Q(line) + "\n";
  // The codes run from 33, the first after the space, up to 255, which makes 223 characters in one
  // line.
  for (int c = 33; c <= 255; ++c) shown += QChar(c);
  TextEdit->setPlainText(shown);
  // Brings the description at the top into view rather than the end of the sample.
  TextEdit->moveCursor(QTextCursor::Start);
}

// Sets the pane's background from its current text colour, so it must follow whatever sets that
// colour. The memo takes the same palette to match.
void TRegistryForm::InvertPaneColours() {
  try {
    if (!TextEdit) return;
    const QColor inverted = ComponentColorToQColor(InvertColor(QColorToComponentColor(TextEdit->textColor())), Qt::white);
    QPalette palette = TextEdit->palette();
    palette.setColor(QPalette::Base, inverted);
    TextEdit->setPalette(palette);
    if (TranslationMemo) TranslationMemo->setPalette(palette);
  } catch (const std::exception&) {
    ShowError("Error converting colors");
  }
}

void TRegistryForm::ShowFontMember(std::int32_t position) {
  TFilesScope files(*Registry);
  // The order matters: the font sets the text colour, the background is worked out from that
  // colour, and the sample is then inserted in the font already chosen.
  ApplyFontMember(position);
  InvertPaneColours();
  ShowFontSample(position);
  ShowMemberStatus(position, {});
}

void TRegistryForm::ShowImageMember(std::int32_t position) {
  try {
    int status = sfNoSlot;
    const std::string file = MemberFile(position, status);
    ShowMemberStatus(position, file);
    if (!ImageView) return;
    // Without a file the pane is emptied, so the picture of the member shown before does not stay
    // under the new name.
    if (status != sfFound) {
      ImageView->clear();
      return;
    }
    // The stretch button decides for bitmaps; other pictures always fit the pane.
    const std::uint8_t format = Registry->GetMemberFormat(position);
    // Formats 0 and 3 follow the button, the others are always fitted. Example: with the button
    // up, a small picture of format 0 keeps its size, while one of format 5 is enlarged to the
    // pane.
    TPanePicture pane(*ImageView, ModeButton->isChecked() || (format != 0 && format != 3));
    std::int32_t p = position;
    // The mode button is enabled only after a picture has really loaded.
    if (LoadImageMember(*Registry, pane, p, {}, false)) ModeButton->setEnabled(true);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot update image object", &e);
  }
}

// The registry finds the member's file and hands it to the adapter below, which opens it through
// OpenPlayer; playing is a separate step. The old file is closed first, so a member without a file
// leaves silence rather than the previous sound.
void TRegistryForm::ShowMediaMember(std::int32_t position) {
  try {
    ClosePlayer();
    // The pane's player opens what the registry points it at.
    struct TPanePlayer : IMediaPlayer {
      explicit TPanePlayer(TRegistryForm& f) : form(f) {}
      void SetMediaFile(const std::string& file) override {
        // An empty name opens nothing. The player then stays closed, and PlayMedia returns without
        // a message.
        if (!file.empty()) form.OpenPlayer(file);
      }
      void CloseMedia() override { form.ClosePlayer(); }
      TRegistryForm& form;
    } player(*this);
    // Sounds and videos differ only in the registry function that loads them.
    std::int32_t p = position;
    (Kind == rkSound ? LoadSound : LoadVideo)(*Registry, player, p);
    PlayMedia();
    int status = sfNoSlot;
    ShowMemberStatus(position, MemberFile(position, status));
    // Sound windows have a text edit for the member's words; video windows have none.
    if (TextEdit) {
      std::string text;
      std::int32_t p = position;
      Registry->GetMemberText(p, text);
      TextEdit->setPlainText(Q(text));
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating the video member", &e);
  }
}

void TRegistryForm::OpenPlayer(const std::string& file) {
  // A hidden window opens nothing, and neither does one whose players are blocked in the settings.
  // The refusal is silent, so callers find out through IsOpen.
  if (CollectionSettings.BlockPlayers || !isVisible() || !MediaPlayer1) return;
  try {
    MediaPlayer1->Close();
    MediaPlayer1->Open(file);
  } catch (const std::exception&) {
    ShowError("Cannot open registry player");
  }
}

void TRegistryForm::PlayMedia() {
  // IsOpen covers the cases where OpenPlayer refused or failed, so this may be called after any
  // load.
  if (CollectionSettings.BlockPlayers || !MediaPlayer1 || !MediaPlayer1->IsOpen()) return;
  try {
    MediaPlayer1->Play();
  } catch (const std::exception&) {
    ShowError("Cannot play the selected object");
  }
}

void TRegistryForm::ClosePlayer() {
  if (MediaPlayer1 && MediaPlayer1->IsOpen()) MediaPlayer1->Close();
}

void TRegistryForm::ShowFileTextMember(std::int32_t position) {
  try {
    int status = sfNoSlot;
    const std::string file = MemberFile(position, status);
    ShowMemberStatus(position, file);
    if (!TextEdit) return;
    // Emptied before the file is read: if FileText throws, the pane is blank and does not show
    // another member's text under this one's name.
    TextEdit->clear();
    if (status == sfFound) TextEdit->setPlainText(Q(FileText(file)));
  } catch (const std::exception& e) {
    ShowErrorWithException(Kind == rkStyle ? "Error updating stylesheet object" : "Error updating script object", &e);
  }
}

// The main edit holds the original text and the memo its translation, both under the same
// position. SaveEditedText later renames the text from the first, and SaveTranslation stores the
// second.
void TRegistryForm::ShowTranslationMember(std::int32_t position) {
  ShowMemberStatus(position, {});
  TRegistry* texts = RegistryCollection().RegistryOfKind(rkText);
  if (!texts || !TextEdit) return;
  std::string original, translation;
  std::int32_t p = position, q = position;
  texts->GetMemberText(p, original);
  Registry->GetMemberText(q, translation);
  TextEdit->setPlainText(Q(original));
  const std::uint8_t format = texts->GetMemberFormat(position);
  // Comes after the text is in place, because the font's colour is merged into the characters
  // already there. Other formats carry their own fonts and leave the pane as it was.
  if (format == tfAnsiText || format == tfUTF8Text) ApplyFontMember(texts->GetFilespaceSlot(position));
  if (TranslationMemo) {
    TranslationMemo->setPlainText(Q(translation));
    // Built on the pane's font, so it has to follow the font call above; only the family is
    // replaced by the translation font.
    TranslationMemo->setFont(TranslationFontOf(TextEdit->font()));
    TranslationMemo->document()->setModified(false);
  }
  InvertPaneColours();
}

void TRegistryForm::ShowTasklistMember(std::int32_t position) {
  try {
    ShowMemberStatus(position, {});
    // The editor is told the member first, then given its record, and draws from that record last.
    TasklistEditor->Member = position;
    std::int32_t p = position;
    GetTasklist(*Registry, p, TasklistEditor->EditedTasklist);
    TasklistEditor->ShowTasklist();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating tasklist fields", &e);
  }
}

void TRegistryForm::ShowCategoryMember(std::int32_t position) {
  try {
    ShowMemberStatus(position, {});
    if (!CategoryEditor) return;
    CategoryEditor->Member = position;
    std::int32_t p = position;
    GetCategory(*Registry, p, CategoryEditor->Record);
    // A root, hook or template that is gone is mended and the mended record kept.
    if (CollectionExists() && !TheCollection().VerifyCategory(CategoryEditor->Record, true, position))
      WriteCategory(*Registry, position, CategoryEditor->Record);
    CategoryEditor->ShowCategoryData();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating category fields", &e);
  }
}

void TRegistryForm::ShowReferenceMember(std::int32_t position) {
  auto* references = static_cast<TReferenceRegistry*>(Registry);
  std::string block = references->GetReferenceBlock(position);
  std::string after;
  // The part after the last separator is shown. When there is no such part the whole block is
  // shown instead.
  TakeAfterLast(block, "<hr Korvantis>", false, after);
  const std::string page = "<html>" + ContentsFontBody() + (after.empty() ? block : after) + "</body></html>";
  if (HTMLView) {
    // References are read-only, so the edit flag is cleared along with the pane's edit mode.
    HTMLEditable = false;
    HTMLView->SetEditMode(false);
    HTMLView->SetStoredText(page);
  } else if (TextEdit) {
    TextEdit->setHtml(Q(page));
  }
  // The page belongs to no text member, so the number of an earlier one must not stay behind.
  HTMLMember = 0;
  TReferenceRecord record;
  std::int32_t p = position;
  references->ReadReferenceRecord(p, record);
  ShowMemberStatus(position, record.Article > 0 ? "Derived from: " + RegistryCollection().ElementCaption(record.Article)
                                                : std::string("Original reference"));
}

void TRegistryForm::ClearPanes() {
  // Zero means no member is being edited: SaveEditedText, SaveHTMLEdit and SaveTranslation all
  // return on it without writing. Unsaved changes are dropped here, so CommitEdits has to run
  // first if they are to be kept.
  EditedPosition = 0;
  HTMLEditable = false;
  if (HTMLView) {
    HTMLView->SetEditMode(false);
    HTMLView->SetStoredText("<html><body></body></html>");
    HTMLView->ClearModified();
  }
  if (TextEdit) {
    TextEdit->clear();
    TextEdit->document()->setModified(false);
  }
  if (TranslationMemo) {
    TranslationMemo->clear();
    TranslationMemo->document()->setModified(false);
  }
  if (ImageView) ImageView->clear();
  if (OLELabel) OLELabel->clear();
  // Stops a sound or video still playing, since its member is no longer shown.
  ClosePlayer();
  ShownTop = ShownIndex = -1;
  PathLabel->clear();
}

// ---------------------------------------------------------------------------------------------
// saving edits

void TRegistryForm::CommitEdits(std::int32_t position) {
  // The template pane stores its template itself (into the member it shows).
  if (TemplateView) TemplateView->SaveElement();
  // A read-only access level, no registry or no member ends it here; the template view above
  // decides for itself.
  if (!Registry || position <= 0 || !Full()) return;
  std::string old;
  std::int32_t p = position;
  // The member's own text is read before and after the saves, and the list is rebuilt only when it
  // differs. The saves themselves write to EditedPosition or HTMLMember; position serves just this
  // comparison.
  Registry->GetOwnMemberText(p, old);
  // Each save tests its own modified mark, so calling this with nothing edited writes nothing.
  SaveEditedText();
  // A page that has not finished loading is not read back, as its content is not yet the member's.
  // Editing stops before the save so the page cannot change while it is read.
  if (HTMLView && HTMLView->Loaded() && HTMLView->Modified()) {
    HTMLView->SetEditMode(false);
    SaveHTMLEdit();
  }
  SaveTranslation();
  std::string now;
  p = position;
  Registry->GetOwnMemberText(p, now);
  if (now != old) {
    std::string text;
    p = position;
    Registry->GetMemberText(p, text);
    ReloadList(text);
  }
}

void TRegistryForm::SaveEditedText() {
  if (!TextEdit || !TextEdit->document()->isModified() || EditedPosition == 0 || TextEdit->isReadOnly()) return;
  // Cleared before the save is tried, so an edit that fails is reported once and not tried again
  // by the next commit.
  TextEdit->document()->setModified(false);
  try {
    const std::string text = TextEdit->toPlainText().toStdString();
    switch (Kind) {
      case rkSound:
      case rkComment: SaveRichText(EditedPosition); break;
      case rkScript: {
        std::vector<std::string> lines;
        // The script is stored as lines, and a line break at the very end adds no empty line: a
        // text of a, break, b, break gives two lines.
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::int32_t p = EditedPosition;
        SaveScript(*Registry, lines, p, false);
        break;
      }
      case rkStyle: Registry->WriteMemberFile(text, EditedPosition); break;
      case rkTranslation:
        // The original takes the name typed, also when another text already has it.
        if (TRegistry* texts = RegistryCollection().RegistryOfKind(rkText)) texts->RenameMember(EditedPosition, text, false);
        break;
      case rkFirstTwin:
      case rkSecondTwin: {
        // The edited member keeps its place; only its partner changes, in either direction.
        static_cast<TOneTwinRegistry*>(Registry)->RepairTwin(EditedPosition, text);
        break;
      }
      // Texts, words and references are shown read-only in this edit and have nothing to save from
      // it.
      default: break;
    }
  } catch (const std::exception&) {
    ShowError("Cannot modify registry member");
  }
}

void TRegistryForm::SaveRichText(std::int32_t position) {
  try {
    const std::string text = TextEdit->toPlainText().toStdString();
    // A sound member's format is its file's; only comments keep documents.
    const std::uint8_t format = Registry->GetMemberFormat(position);
    // The condition covers the whole choice: a comment keeps its format number, another kind keeps
    // it only if it is one of the two plain ones. Otherwise 255 leads to the default, so a sound
    // whose number equals that of RTF is not saved as a document.
    switch (Kind == rkComment || format == tfAnsiText || format == tfUTF8Text ? format : 255) {
      case tfAnsiText:
      case tfUTF8Text: Registry->RenameMember(position, text, true); break;
      case tfRTF: {
        // The formatted document is stored first and the member then named by its plain words, so
        // list and document agree.
        TPaneRichEdit editor(*TextEdit);
        Registry->SaveRTFFromEditor(editor, position);
        Registry->RenameMember(position, text, true);
        break;
      }
      case tfHTML:
        // Only the name would change while the stored page stays as it is, hence the question. Any
        // answer but yes leaves the member as it was.
        if (AskYesNo("Lose synchronization between name and HTML?") == mrYes) Registry->RenameMember(position, text, true);
        break;
      default:
        // RTF and HTML members keep their names: the edit of their plain text would lose the document.
        ShowInformation("This member keeps its formatted text; edit it in the element window");
        break;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot save changes to text", &e);
  }
}

void TRegistryForm::SaveHTMLEdit() {
  if (!HTMLView) return;
  // Cleared before anything can fail, so the same edit is not offered for saving a second time.
  HTMLView->ClearModified();
  if (EditedPosition == 0) return;
  try {
    TRegistry* texts = RegistryCollection().RegistryOfKind(rkText);
    if (!texts) return;
    // The page must belong to the member being edited, or the text would land in another one. The
    // lexicon is exempt because its positions differ by design: one is a word, the other the text
    // showing it.
    if (Kind == rkLexicon || EditedPosition == HTMLMember) {
      std::string html, plain;
      // Both the page and its words are read before anything is written, so file and name come
      // from the same state of the pane.
      HTMLView->StoredText(html);
      HTMLView->ExtractText(plain);
      // The page goes into the member's file, which makes an RTF text an HTML one.
      texts->WriteHTMLFile(html, HTMLMember);
      // The words of the page name the member as they stand, as the element window saves them.
      texts->RenameMember(HTMLMember, plain, false);
      // Tells the rest of the program that element contents built from this text may be out of
      // date; the link is optional.
      if (RegistryFormLinks().InvalidateComponents) RegistryFormLinks().InvalidateComponents(false);
    } else {
      // Nothing is written on a mismatch; both members are named so the user can tell which edit
      // was dropped.
      ShowError("Position mismatch while saving texts in registry\r\nEdits aborted\r\nMember expected: " +
                texts->GetMemberCaption(EditedPosition) + "\r\n" + "Member found: " + texts->GetMemberCaption(HTMLMember));
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot modify registry member text", &e);
  }
}

void TRegistryForm::SaveTranslation() {
  if (!TranslationMemo || !TranslationMemo->document()->isModified() || EditedPosition == 0) return;
  // As with the main edit, the mark goes first, so a failed save is reported once and not
  // repeated.
  TranslationMemo->document()->setModified(false);
  try {
    const std::string text = TranslationMemo->toPlainText().toStdString();
    if (Kind == rkText || Kind == rkTranslation) {
      TRegistry* translations = RegistryCollection().RegistryOfKind(rkTranslation);
      if (translations) {
        // The same filling out as when a text is shown: position EditedPosition must exist in the
        // translation registry before it can be renamed.
        if (translations->HighestPosition < EditedPosition) translations->FillOutUpTo(EditedPosition);
        translations->RenameMember(EditedPosition, text, false);
      }
    } else if (Kind == rkLexicon) {
      if (auto* twin = static_cast<TOneTwinRegistry*>(RegistryCollection().RegistryOfKind(rkFirstTwin)); twin && twin->Owner) {
        std::string word;
        std::int32_t p = EditedPosition;
        Registry->GetMemberText(p, word);
        // Stored under the word, which is read from the lexicon at the edited position; this is
        // the counterpart of the lookup in ShowLexiconMember.
        twin->Owner->SetTranscription(word, text);
      }
    }
  } catch (const std::exception&) {
    ShowError("Cannot modify translation");
  }
}
