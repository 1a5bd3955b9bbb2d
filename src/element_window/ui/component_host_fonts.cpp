// TComponentHost: the fonts of the text components (chosen, linked, stepped and made bold) and the
// Transparent attribute.
#include <QFontDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextCursor>
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "collection/database.h"
#include "collection/templates.h"
#include "collection/ui/qt_fonts.h"
#include "components/ui/control_conversions.h"
#include "components/ui/web_control.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/component_host_internal.h"
#include "foundation/messages.h"
#include "foundation/rounding.h"
#include "registries/registry.h"

namespace {
bool IsFontType(int t) { return t == ctText || t == ctSpell || t == ctSound || t == ctRTF || t == ctHTML; }
bool IsPlainFontType(int t) { return t == ctText || t == ctSpell || t == ctSound; }

// One attribute of source (kind 1 size, 2 style, 3 colour) or all of it (0) into target.
void MergeFont(TFont& target, const TFont& source, int kind) {
  switch (kind) {
    case 1: target.Height = source.Height; break;
    case 2: target.Style = source.Style; break;
    case 3: target.Color = source.Color; break;
    default: target = source; break;
  }
}

QColor FontColor(const TFont& font) { return ComponentColorToQColor(font.Color, Qt::black); }

// The caret of a rich text being typed in with nothing selected, put back after a font command has
// selected the whole text to change it.
class TTypingCaret {
 public:
  explicit TTypingCaret(TRtfView* rtf) {
    if (rtf && !rtf->textCursor().hasSelection()) rtf_ = rtf, caret_ = rtf->textCursor();
  }
  // An empty text had nothing to select: its caret, holding the format for what is typed next, stays.
  void Restore() const {
    if (!rtf_ || caret_.isNull() || !rtf_->textCursor().hasSelection()) return;
    QTextCursor back(rtf_->document());
    back.setPosition(std::min(caret_.position(), rtf_->document()->characterCount() - 1));
    rtf_->setTextCursor(back);
  }

 private:
  QPointer<TRtfView> rtf_;
  QTextCursor caret_;
};
}  // namespace

// A Text, Spell or Sound caption: its font member, else the collection's question or answer font.
void TComponentHost::GetTextFont(int n, TFont& font) {
  std::int32_t member = data_->GetFontMember(n);
  if (member <= 0 || !db_.FontRegistry || !db_.FontRegistry->LoadFont(member, font))
    AssignQuestionAnswerFont(db_, font, data_->IsAnswerComponent(n));
}

// A rich text: the font of the selection's first character.
void TComponentHost::GetRichTextFont(int n, TFont& font) {
  auto* rtf = qobject_cast<TRtfView*>(Control(n));
  if (!rtf || !data_->IsContentLoaded(n)) return;
  QTextCursor first = rtf->textCursor();
  if (first.hasSelection()) first.setPosition(std::min(first.selectionStart() + 1, first.selectionEnd()));
  const QTextCharFormat format = first.charFormat();
  FromQFont(format.font().resolve(rtf->font()), font);
  if (format.fontPointSize() > 0) font.SetSize(RoundNearest(format.fontPointSize()));
  if (format.foreground().style() != Qt::NoBrush) font.Color = QColorToComponentColor(format.foreground().color());
}

// A page: the font of its selection; what the page leaves open keeps the font given.
void TComponentHost::GetHTMLFont(int n, TFont& font) {
  TWeb* web = Web(n);
  if (!web || !data_->IsContentLoaded(n) || !web->WaitForDocument()) return;
  QFont q;
  QColor color;
  web->GetSelectionFont(q, color, ToQFont(font, web->font()), FontColor(font));
  FromQFont(q, font);
  if (color.isValid()) font.Color = QColorToComponentColor(color);
}

bool TComponentHost::GetComponentFont(int n, TFont& font) {
  try {
    font = db_.QuestionFont;
    const int t = TextType(n);
    if (IsPlainFontType(t))
      GetTextFont(n, font);
    else if (t == ctRTF)
      GetRichTextFont(n, font);
    else if (t == ctHTML)
      GetHTMLFont(n, font);
    else
      return false;
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get font for " + DescribeComponent(n), &e);
    return false;
  }
}

void TComponentHost::ApplyFont(int n, const TFont& font, int kind) {
  try {
    const int t = TextType(n);
    LockPainting(true);
    if (IsPlainFontType(t)) {
      const std::uint16_t member = data_->GetFontMember(n);
      TFontRecord record;
      if (member > 0 && db_.FontRegistry) {
        std::int32_t p = member;
        db_.FontRegistry->GetFontRecord(p, record);
      }
      if (!record.Name.empty()) {
        // The member changes for every component that uses it.
        TFontRecord changed;
        FontToRecord(font, changed);
        db_.FontRegistry->WriteFont(member, changed, kind);
      } else {
        MergeFont(data_->IsAnswerComponent(n) ? db_.AnswerFont : db_.QuestionFont, font, kind);
      }
      for (int k = 1; k <= data_->ComponentNo; ++k) ReloadComponentFonts(k);
    } else if (t == ctRTF) {
      SetRichSelectionFont(n, font, kind);
    } else if (t == ctHTML) {
      if (TWeb* web = Web(n)) {
        QFont q = ToQFont(font, web->font());
        if (font.Size() > 0) q.setPointSize(font.Size());  // the page's sizes go by points
        web->ApplyFont(q, FontColor(font), kind);
      }
    }
    LockPainting(false);
  } catch (const std::exception& e) {
    LockPainting(false);
    ShowErrorWithException("Error applying font", &e);
  }
}

void TComponentHost::SetRichSelectionFont(int n, const TFont& font, int kind) {
  try {
    auto* rtf = qobject_cast<TRtfView*>(Control(n));
    if (!rtf) return;
    // With the caret in the text the attribute goes to what is typed next: no warning between two keys.
    if (!rtf->textCursor().hasSelection() && !rtf->hasFocus()) ShowInformation("Warning! No text selected");
    QTextCharFormat format;
    const QFont q = ToQFont(font, rtf->font());
    if ((kind == 0 || kind == 1) && font.Size() > 0) format.setFontPointSize(font.Size());
    if (kind == 0 || kind == 2) {
      format.setFontWeight(q.bold() ? QFont::Bold : QFont::Normal);
      format.setFontItalic(q.italic());
      format.setFontUnderline(q.underline());
      format.setFontStrikeOut(q.strikeOut());
    }
    if (kind == 0 || kind == 3) format.setForeground(FontColor(font));
    if (kind == 0) format.setFontFamilies({q.family()});
    rtf->mergeCurrentCharFormat(format);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting rich text font", &e);
  }
}

bool TComponentHost::PrepareFontTarget(int n, bool onlyIfEditing) {
  if (n == 0 || !FullAccess()) return false;
  const int t = TextType(n);
  if (!IsFontType(t)) return false;
  if (t != ctRTF && t != ctHTML) return true;
  if (onlyIfEditing && data_->GetComponentState(n) != 0) return false;
  SetComponentState(n, 0);
  int start = 0, length = 0;
  if (!GetTextSelection(n, start, length) || length == 0) SelectAllText(n);
  return true;
}

void TComponentHost::SetFontSize(int step) {
  try {
    const int n = CurrentComponent;
    // The whole of a rich text being typed in changes, and its caret stays where it was, so that the
    // next key goes on typing instead of replacing the text.
    const TTypingCaret caret(EditingRichText() ? qobject_cast<TRtfView*>(Control(n)) : nullptr);
    if (!PrepareFontTarget(n, false)) return;
    TFont font;
    if (!GetComponentFont(n, font)) return;
    if (TextType(n) == ctHTML)
      StepFontSize(font, step);
    else
      ScaleFontSize(font, static_cast<std::int8_t>(step));
    ApplyFont(n, font, 1);
    caret.Restore();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting current font", &e);
  }
}

bool TComponentHost::ChooseComponentFont(int n, TFont& font, bool* prepared) {
  if (prepared) *prepared = false;
  try {
    if (!PrepareFontTarget(n, false)) return false;
    if (prepared) *prepared = true;
    SaveEditors();
    if (!GetComponentFont(n, font)) return false;
    if (AskFont) return AskFont(font);
    bool ok = false;
    QWidget* parent = Canvas();
    const QFont chosen = QFontDialog::getFont(&ok, ToQFont(font, parent ? parent->font() : QFont()), parent,
                                              tr("Font"));
    if (ok) FromQFont(chosen, font);
    return ok;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting current font", &e);
    return false;
  }
}

void TComponentHost::SetFontMember(int n, std::uint16_t member) {
  try {
    if (TextType(n) < 0) return;
    SaveEditors();
    data_->SetFontMember(n, member);
    // A rich text or a page carries its fonts in its text: the font applied next changes it.
    if (IsPlainFontType(TextType(n))) ReloadComponentFonts(n);
    Modify(msTemplateLook | msOwnData);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting up font #" + std::to_string(member) + " at " + DescribeComponent(n), &e);
  }
}

void TComponentHost::MINewFontClick() {
  const int n = CurrentComponent;
  TFont font;
  if (!ChooseComponentFont(n, font) || !db_.FontRegistry) return;
  TFontRecord record;
  FontToRecord(font, record);
  const std::int32_t member = db_.FontRegistry->AddFont(record, "", false);
  if (member <= 0 || member > 0xFFFF) return;
  SetFontMember(n, static_cast<std::uint16_t>(member));
  LastFontMember = static_cast<std::uint16_t>(member);
  ApplyFont(n, font, 0);
}

void TComponentHost::MIEditFontClick() {
  const int n = CurrentComponent;
  TFont font;
  bool prepared = false;
  ChooseComponentFont(n, font, &prepared);
  // A cancelled dialog applies the component's own font again.
  if (prepared) ApplyFont(n, font, 0);
}

void TComponentHost::MIDefaultFontClick() {
  const int n = CurrentComponent;
  if (!HasCurrentComponent() || data_->GetFontMember(n) == 0) return;
  SetRegistryLink(n, rkFont, 0);
  ReloadComponentFonts(n);
}

void TComponentHost::ForEachVisibleFontTarget(const std::function<void(int n)>& change) {
  // A plain text being typed in changes its own font and stays in editing: the keys typed next are its.
  if (const int n = CurrentComponent; n >= 1 && n <= data_->ComponentNo && IsPlainFontType(TextType(n)) &&
                                      data_->GetComponentState(n) == 0) {
    if (FullAccess()) change(n);
    return;
  }
  // Components sharing one font (a member, or the question or answer font) change it once.
  std::set<std::pair<int, int>> done;
  for (int n = 1; n <= data_->ComponentNo; ++n) {
    const int t = TextType(n);
    if (!FullAccess() || !IsFontType(t) || !data_->IsComponentVisible(n)) continue;
    if (IsPlainFontType(t)) {
      const int member = data_->GetFontMember(n);
      if (!done.insert({member, member ? 0 : int(data_->IsAnswerComponent(n))}).second) continue;
    }
    SetCurrentComponent(n);
    if (!IsPlainFontType(t)) SelectAllText(n);
    change(n);
    SetComponentState(n, 2);
  }
}

bool TComponentHost::EditingRichText() {
  const int n = CurrentComponent;
  return n >= 1 && n <= data_->ComponentNo && TextType(n) == ctRTF && data_->GetComponentState(n) == 0;
}

void TComponentHost::StepVisibleFontSizes(int step) {
  if (EditingRichText()) return SetFontSize(step);
  ForEachVisibleFontTarget([this, step](int) { SetFontSize(step); });
}

void TComponentHost::ToggleVisibleBold() {
  if (EditingRichText()) return SetFontStyle(0);
  ForEachVisibleFontTarget([this](int n) {
    TFont font;
    if (!GetComponentFont(n, font)) return;
    ToggleFontStyle(font, 0);
    ApplyFont(n, font, 2);
  });
}

bool TComponentHost::RichTextFormatKey(QObject* watched, QKeyEvent* event) {
  auto* rtf = qobject_cast<TRtfView*>(watched);
  if (!rtf || rtf->isReadOnly() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
  const int n = ComponentTag(rtf);
  if (n < 1 || n > data_->ComponentNo || data_->GetComponentState(n) != 0) return false;
  int style = -1, step = 0;
  switch (event->key()) {
    case Qt::Key_B: style = 0; break;
    case Qt::Key_I: style = 1; break;
    case Qt::Key_U: style = 2; break;
    case Qt::Key_BracketRight: step = 1; break;
    case Qt::Key_BracketLeft: step = -1; break;
    default: return false;
  }
  // The text takes the key before any window's shortcut for it.
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();
    return true;
  }
  if (n != CurrentComponent) SetCurrentComponent(n);
  if (style >= 0)
    SetFontStyle(style);
  else
    SetFontSize(step);
  return true;
}

void TComponentHost::MITransparentClick() {
  const int n = CurrentComponent;
  if (!FullAccess() || !HasCurrentComponent()) return;
  const int t = TextType(n);
  if (t != ctText && t != ctImage) return;
  SetComponentTransparent(n, !data_->GetTransparent(n));
}

void TComponentHost::SetFontStyle(int style) {
  try {
    const int n = CurrentComponent;
    // A rich text or a page takes a style only while it is edited; with nothing selected the whole text
    // takes it. A rich text being typed in then gets its caret back, so that the next key goes on typing
    // instead of replacing the text.
    if (style < 0 || style > 2) return;
    const TTypingCaret caret(EditingRichText() ? qobject_cast<TRtfView*>(Control(n)) : nullptr);
    if (!PrepareFontTarget(n, true)) return;
    TFont font;
    if (!GetComponentFont(n, font)) return;
    ToggleFontStyle(font, style);
    ApplyFont(n, font, 2);
    caret.Restore();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error changing font style", &e);
  }
}

void TComponentHost::ChooseFontColor() {
  try {
    const int n = CurrentComponent;
    if (!PrepareFontTarget(n, false)) return;
    TFont font;
    if (!GetComponentFont(n, font)) return;
    std::int32_t color = font.Color;
    if (!(AskColor ? AskColor : component_host_detail::AskColorWithDialog)(color)) return;
    font.Color = color;
    ApplyFont(n, font, 3);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting font color", &e);
  }
}

void TComponentHost::SubscriptHTML(int n, bool superscript) {
  if (TextType(n) != ctHTML) return;
  if (TWeb* web = EditedWeb(n)) superscript ? web->Superscript() : web->Subscript();
}
