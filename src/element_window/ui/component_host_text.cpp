// TComponentHost: the selection, clipboard and case change of the text-bearing components, the
// formatting commands of HTML components, and the text tools that replace a selection.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <cmath>
#include <cstdio>

#include "collection/settings.h"
#include "components/ui/web_control.h"
#include "element_window/element_window_core.h"
#include "element_window/spell_check.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/component_host_internal.h"
#include "foundation/dates.h"
#include "foundation/formats.h"
#include "foundation/html_editing_rules.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/rounding.h"
#include "foundation/text_helpers.h"
#include "foundation/text_tools.h"

using namespace component_host_detail;

namespace {

// These types are edited as plain text in the memo of their editor. Callers cast the result of
// TextType, so its -1 arrives here as 255 and must match no type.
bool IsMemoType(std::uint8_t t) { return t == ctText || t == ctSpell || t == ctSound; }

// Puts the state back when the command is done, as the clipboard commands leave a component.
class TStateKeeper {
 public:
  // Remembers the state at construction, so it has to be created before the command calls
  // SetComponentState.
  TStateKeeper(TComponentHost& host, int n) : host_(host), n_(n), state_(host.ComponentData().GetComponentState(n)) {}
  ~TStateKeeper() {
    // The number is checked again because the command may have removed components in the meantime.
    // A state that hasn't changed isn't set again.
    if (n_ >= 1 && n_ <= host_.ComponentCount() && host_.ComponentData().GetComponentState(n_) != state_)
      host_.SetComponentState(n_, state_);
  }

 private:
  TComponentHost& host_;
  int n_;
  int state_;
};

}  // namespace

// Null when the component has no editor, which every caller has to check.
QPlainTextEdit* TComponentHost::Memo(int n) const {
  TComponentEditor* e = Editor(n);
  return e ? e->Memo : nullptr;
}

TWeb* TComponentHost::Web(int n) const { return qobject_cast<TWeb*>(Control(n)); }

// Gives -1 for a number that names no component, so callers can pass 0 or a stale number and fall
// through their type checks.
int TComponentHost::TextType(int n) {
  return n >= 1 && n <= data_->ComponentNo ? data_->GetComponentType(n) : -1;
}

bool TComponentHost::GetTextSelection(int n, int& start, int& length) {
  // Cleared first, so a caller that ignores a false result finds an empty selection at the start.
  start = length = 0;
  try {
    const int t = TextType(n);
    if (IsMemoType(static_cast<std::uint8_t>(t))) {
      QPlainTextEdit* memo = Memo(n);
      // A hidden memo doesn't count as having a selection, while a rich text is read whether it is
      // visible or not.
      if (!memo || !memo->isVisible()) return false;
      const QTextCursor c = memo->textCursor();
      start = c.selectionStart();
      length = c.selectionEnd() - c.selectionStart();
      return true;
    }
    if (t == ctRTF)
      if (auto* rtf = qobject_cast<TRtfView*>(Control(n))) {
        const QTextCursor c = rtf->textCursor();
        start = c.selectionStart();
        length = c.selectionEnd() - c.selectionStart();
        return true;
      }
    if (t == ctHTML)
      if (TWeb* web = Web(n)) return web->GetSelection(start, length);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error getting text selection", &e);
  }
  return false;
}

void TComponentHost::RestoreTextSelection(int n, int start, bool oneBefore, int length) {
  try {
    const int t = TextType(n);
    if (t != ctText && t != ctRTF && t != ctHTML) return;
    // With nothing selected, the caller can ask for the character before the caret: start 5 and
    // length 0 become 4 and 1. At the start of the text there is none, and the caret stays.
    if (oneBefore && length == 0 && start > 0) --start, length = 1;
    if (data_->GetComponentState(n) != 0) SetComponentState(n, 0);
    auto select = [&](auto* edit) {
      QTextCursor c = edit->textCursor();
      // Qt counts the closing paragraph mark as a character, so the last valid position is one
      // less: "abc" counts 4 and ends at 3. Qt refuses a position outside the document, hence the
      // clamping. There, start 2 with length 9 selects from 2 to 3.
      const int end = static_cast<int>(edit->document()->characterCount()) - 1;
      c.setPosition(std::clamp(start, 0, end));
      c.setPosition(std::clamp(start + length, 0, end), QTextCursor::KeepAnchor);
      edit->setTextCursor(c);
    };
    if (t == ctText) {
      if (QPlainTextEdit* memo = Memo(n)) select(memo);
    } else if (t == ctRTF) {
      if (auto* rtf = qobject_cast<TRtfView*>(Control(n))) select(rtf);
    } else if (TWeb* web = Web(n)) {
      // A page still loading has no text to select in.
      web->WaitForDocument();
      web->SetSelection(start, length);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot restore text selection", &e);
  }
}

// Tries the current component first, then all of them in order, and stops at the first that can be
// read. An open editor counts even when nothing is selected in it, so the text may be empty while
// the number names a component. Number 0 means that none could be read.
std::string TComponentHost::ReadSelection(bool asHTML, int* from) {
  auto read = [&](int n, std::string& out) {
    const int t = TextType(n);
    if (IsMemoType(static_cast<std::uint8_t>(t))) {
      QPlainTextEdit* memo = Memo(n);
      if (data_->GetComponentState(n) != 0 || !memo) return false;
      // Qt puts U+2029 between the paragraphs of a selected text; callers get ordinary line ends.
      out = memo->textCursor().selectedText().replace(QChar(0x2029), "\r\n").toStdString();
      return true;
    }
    if (t == ctRTF) {
      auto* rtf = qobject_cast<TRtfView*>(Control(n));
      if (data_->GetComponentState(n) != 0 || !rtf) return false;
      out = rtf->textCursor().selectedText().replace(QChar(0x2029), "\r\n").toStdString();
      return true;
    }
    if (t == ctHTML)
      if (TWeb* web = Web(n)) {
        // A page is read in whatever state it is, unlike the two kinds above. The markup is for a
        // caller that writes markup back, as ChangeCase does.
        out = asHTML ? web->GetSelHTML() : web->SelectedText();
        return true;
      }
    return false;
  };
  std::string text;
  if (HasCurrentComponent() && read(CurrentComponent, text)) {
    if (from) *from = CurrentComponent;
    return text;
  }
  for (int n = 1; n <= data_->ComponentNo; ++n)
    if (read(n, text)) {
      if (from) *from = n;
      return text;
    }
  if (from) *from = 0;
  return {};
}

// Puts text in place of the selection, switching the component to editing if needed. A page takes
// the text as HTML and the others as plain text, so a caller with plain text for a page must
// escape it first, as ReplaceSelection does.
bool TComponentHost::PutSelectedText(int n, const std::string& text) {
  const int t = TextType(n);
  if (!FullAccess() || (!IsMemoType(static_cast<std::uint8_t>(t)) && t != ctRTF && t != ctHTML)) return false;
  if (data_->GetComponentState(n) != 0) SetComponentState(n, 0);
  if (IsMemoType(static_cast<std::uint8_t>(t))) {
    QPlainTextEdit* memo = Memo(n);
    if (!memo) return false;
    memo->textCursor().insertText(QString::fromStdString(text));
    return true;
  }
  if (t == ctRTF) {
    auto* rtf = qobject_cast<TRtfView*>(Control(n));
    if (!rtf) return false;
    // Inserting leaves the caret after the text. The start is noted beforehand so that the
    // inserted part can be selected again.
    QTextCursor c = rtf->textCursor();
    const int start = c.selectionStart();
    c.insertText(QString::fromStdString(text));
    c.setPosition(start);
    // The length is that of the QString, since positions count UTF-16 units and not the bytes of
    // the UTF-8 text: "é" is two bytes but one position.
    c.setPosition(start + static_cast<int>(QString::fromStdString(text).size()), QTextCursor::KeepAnchor);
    rtf->setTextCursor(c);
    rtf->document()->setModified(true);
    return true;
  }
  TWeb* web = Web(n);
  if (!web || !web->WaitForDocument()) return false;
  int start = 0, length = 0;
  // Read before pasting, which moves the selection.
  web->GetSelection(start, length);
  if (!web->PasteHTML(text)) return false;
  // The inserted text stays selected.
  std::string joined = text, plain;
  // Page offsets count text without markup, so the length to select is taken from the plain form:
  // "<b>ab</b>" selects 2 characters. Line breaks in the markup are dropped first so that they
  // don't add to the count.
  ReplaceAll(joined, "\r", "");
  ReplaceAll(joined, "\n", "");
  HTMLToAnsiText(joined, plain);
  web->SetSelection(start, static_cast<int>(QString::fromStdString(plain).size()));
  return true;
}

bool TComponentHost::ReplaceSelection(int n, const std::string& text, int style) {
  // A handler takes the whole job over, style included. Without one the style has no effect, and
  // for a page the text is escaped: "a<b" goes in as "a&lt;b" and shows as typed.
  if (OnReplaceSelection) return OnReplaceSelection(n, text, style);
  return PutSelectedText(n, TextType(n) == ctHTML ? EscapeHTML(text) : text);
}

void TComponentHost::SelectAllText(int n) {
  const int t = TextType(n);
  // Limited to rich texts and pages, while the menu command goes straight to SelectWholeText and
  // takes the memo types too.
  if (HasCurrentComponent() && (t == ctRTF || t == ctHTML)) SelectWholeText(n);
}

void TComponentHost::MISelectAllClick() {
  if (HasCurrentComponent()) SelectWholeText(CurrentComponent);
}

void TComponentHost::SelectWholeText(int n) {
  try {
    const int t = TextType(n);
    if (t != ctRTF && t != ctHTML && !IsMemoType(static_cast<std::uint8_t>(t))) return;
    if (data_->GetComponentState(n) != 0) SetComponentState(n, 0);
    if (IsMemoType(static_cast<std::uint8_t>(t))) {
      if (QPlainTextEdit* memo = Memo(n)) memo->selectAll();
    } else if (t == ctRTF) {
      if (auto* rtf = qobject_cast<TRtfView*>(Control(n))) rtf->selectAll();
    } else if (TWeb* web = Web(n)) {
      web->WaitForDocument();
      web->SelectAll();
    }
    // Focus comes last, when the state is set and the text selected.
    FocusComponent(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot select text", &e);
  }
}

// Stretches the selection from its present end to the end of the word there, leaving its start
// alone. With a bare caret the selection starts at the caret. Returns false when there is no text
// control to work on or the page fails.
bool TComponentHost::SelectWord(int n) {
  try {
    const int t = TextType(n);
    // Enough of the text after the selection for any word.
    constexpr int kLook = 1000;
    // A selected word ends at the first character that is no word character: an apostrophe or a hyphen too.
    auto extend = [](auto* edit) {
      QTextCursor c = edit->textCursor();
      // Both ends are read before the first setPosition, which would drop the selection.
      const int start = c.selectionStart(), end = c.selectionEnd();
      const std::u16string after = edit->document()->toPlainText().mid(end, kLook).toStdU16String();
      c.setPosition(start);
      // WordEnd counts from the start of the text that follows the selection, so its result is
      // added to the old end. It is also told whether something was selected already.
      c.setPosition(end + WordEnd(after, 0, end > start, false), QTextCursor::KeepAnchor);
      edit->setTextCursor(c);
      return true;
    };
    if (IsMemoType(static_cast<std::uint8_t>(t))) {
      QPlainTextEdit* memo = Memo(n);
      return memo && extend(memo);
    }
    if (t == ctRTF) {
      auto* rtf = qobject_cast<TRtfView*>(Control(n));
      return rtf && extend(rtf);
    }
    if (t == ctHTML) {
      TWeb* web = Web(n);
      int start = 0, length = 0;
      if (!web || !web->WaitForDocument() || !web->GetSelection(start, length)) return false;
      // The page hands over only the text after its selection, and WordEnd works on that as it
      // does for the other kinds.
      const std::u16string after = QString::fromStdString(web->TextAfterSelection(kLook)).toStdU16String();
      return web->SetSelection(start, length + WordEnd(after, 0, length > 0, false));
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error selecting word", &e);
  }
  return false;
}

bool TComponentHost::GetHTMLSelection(int n, int& start, int& scrollTop, int& length) {
  start = scrollTop = length = 0;
  TWeb* web = TextType(n) == ctHTML ? Web(n) : nullptr;
  if (!web || !web->WaitForDocument() || !web->GetSelection(start, length)) return false;
  scrollTop = web->GetScrollTop();
  return true;
}

// Returns whether the page stood differently before the call, not whether restoring worked.
// RemoveTextSelections uses this to learn if there was anything to remove.
bool TComponentHost::RestoreHTMLSelection(int n, int start, int scrollTop, int length) {
  try {
    TWeb* web = TextType(n) == ctHTML ? Web(n) : nullptr;
    int nowStart = 0, nowLength = 0;
    if (!web || !web->WaitForDocument() || !web->GetSelection(nowStart, nowLength)) return false;
    // The scroll position counts as a difference only while something is selected; scrolling alone
    // is not one.
    const bool differs = nowLength != length || nowStart != start || (nowLength > 0 && web->GetScrollTop() != scrollTop);
    web->ScrollTo(scrollTop);
    web->SetSelection(start, length);
    return differs;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error restoring HTML selection", &e);
    return false;
  }
}

// Clears the selections of rich texts and pages and tells whether it found any. The memo types are
// left as they are.
bool TComponentHost::RemoveTextSelections() {
  bool found = false;
  try {
    for (int n = 1; n <= data_->ComponentNo; ++n) {
      const int t = TextType(n);
      if (t == ctRTF) {
        auto* rtf = qobject_cast<TRtfView*>(Control(n));
        if (!rtf) continue;
        QTextCursor c = rtf->textCursor();
        if (c.hasSelection()) found = true;
        // A hidden rich text is reported if it has a selection, but its caret isn't moved.
        if (rtf->isVisible()) {
          c.setPosition(0);
          rtf->setTextCursor(c);
        }
      } else if (t == ctHTML && Control(n)) {
        // Asks for an empty selection at the very start, so a page whose caret merely stands
        // elsewhere is reported as well.
        if (RestoreHTMLSelection(n, 0, 0, 0)) found = true;
      }
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error removing text selections", &e);
  }
  return found;
}

// The current component wins over a lower-numbered one that is also being edited. Zero means that
// no text is being edited.
int TComponentHost::LocateEditedText() {
  try {
    if (HasCurrentComponent() && IsTextEditing(CurrentComponent)) return CurrentComponent;
    for (int n = 1; n <= data_->ComponentNo; ++n)
      if (IsTextEditing(n)) return n;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot locate edited text", &e);
  }
  return 0;
}

// Undoes in place: no state is changed and nothing is saved, unlike MIUndoClick. A plain text is
// undone only while it is in the editing state.
void TComponentHost::UndoComponentEdit() {
  if (!HasCurrentComponent() || !FullAccess()) return;
  const int n = CurrentComponent;
  const int t = TextType(n);
  if (t == ctRTF) {
    if (auto* rtf = qobject_cast<TRtfView*>(Control(n))) rtf->undo();
  } else if (t == ctHTML) {
    TWeb* web = Web(n);
    // The page gets the focus only if there was something to undo.
    if (web && web->WaitForDocument() && web->Undo()) web->SetFocus();
  } else if (t == ctText && data_->GetComponentState(n) == 0) {
    if (QPlainTextEdit* memo = Memo(n)) memo->undo();
  }
}

// ---------------------------------------------------------------------------------------------
// the clipboard submenu

TClipboardMenuState TComponentHost::ClipboardMenuState() {
  TClipboardMenuState s;
  // Without a current component the menu gets the default state, and the clipboard isn't looked
  // at.
  if (!HasCurrentComponent()) return s;
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  s.Type = data_->GetComponentType(CurrentComponent);
  s.HasText = mime && mime->hasText();
  s.HasImage = mime && mime->hasImage();
  return s;
}

void TComponentHost::MIUndoClick() {
  if (!HasCurrentComponent() || !FullAccess()) return;
  const int n = CurrentComponent;
  const int t = TextType(n);
  if (t != ctText && t != ctSpell && t != ctSound && t != ctRTF && t != ctHTML) return;
  // Made before the state changes, since it is the old state that has to come back.
  TStateKeeper keep(*this, n);
  SetComponentState(n, 0);
  if (QPlainTextEdit* memo = Memo(n); memo && IsMemoType(static_cast<std::uint8_t>(t))) memo->undo();
  if (t == ctRTF)
    if (auto* rtf = qobject_cast<TRtfView*>(Control(n))) rtf->undo();
  if (t == ctHTML)
    if (TWeb* web = Web(n)) web->Undo();
  // Saved while the component is still in editing; the keeper puts the old state back only when
  // the method returns.
  SaveEditor(n);
}

bool TComponentHost::MICopyClick() {
  if (!HasCurrentComponent()) return false;
  const int n = CurrentComponent;
  const int t = TextType(n);
  QClipboard* clipboard = QApplication::clipboard();
  // Types that can't be copied leave before the clipboard is cleared, so the user keeps what was
  // there.
  if (t != ctImage && !IsMemoType(static_cast<std::uint8_t>(t)) && t != ctRTF && t != ctHTML) return false;
  // What was copied before never passes for this copy's result.
  clipboard->clear();
  if (t == ctImage) {
    auto* image = qobject_cast<TImageView*>(Control(n));
    if (!image || image->Picture().isNull()) return false;
    // A zoomed picture gives the part it shows.
    clipboard->setImage(image->WholeShownPart());
    return true;
  }
  TStateKeeper keep(*this, n);
  // Without full access the state stays as it is. A memo is then copied only if it was in editing
  // already, and otherwise the whole text is taken below.
  if (FullAccess()) SetComponentState(n, 0);
  if (t == ctHTML) {
    TWeb* web = Web(n);
    // A page answers for its own selection, with no fallback to the whole text.
    return web && web->WaitForDocument() && web->CopySelection();
  }
  // The box copies its own selection, so that a rich text keeps its formatting.
  if (t == ctRTF) {
    if (auto* rtf = qobject_cast<TRtfView*>(Control(n)); rtf && rtf->textCursor().hasSelection()) rtf->copy();
  } else if (QPlainTextEdit* memo = Memo(n); memo && data_->GetComponentState(n) == 0 && memo->textCursor().hasSelection()) {
    memo->copy();
  }
  // The clipboard was emptied at the start, so text found now comes from this copy.
  if (!clipboard->text().isEmpty()) return true;
  // Nothing selected: the component's whole text.
  const std::string text = GetComponentText(n);
  if (text.empty()) return false;
  clipboard->setText(QString::fromStdString(text));
  return true;
}

// For an image the link is deleted; for a text, the selected part. MICutClick calls this after a
// copy.
void TComponentHost::MIDeleteContentClick() {
  if (!HasCurrentComponent() || !FullAccess()) return;
  const int n = CurrentComponent;
  const int t = TextType(n);
  if (t == ctImage) {
    MIDeleteLinkClick();
    return;
  }
  if (!IsMemoType(static_cast<std::uint8_t>(t)) && t != ctRTF && t != ctHTML) return;
  TStateKeeper keep(*this, n);
  SetComponentState(n, 0);
  if (IsMemoType(static_cast<std::uint8_t>(t))) {
    if (QPlainTextEdit* memo = Memo(n)) memo->textCursor().removeSelectedText();
  } else if (t == ctRTF) {
    if (auto* rtf = qobject_cast<TRtfView*>(Control(n))) rtf->textCursor().removeSelectedText();
  } else if (TWeb* web = Web(n)) {
    if (web->WaitForDocument()) web->DeleteSelection();
  }
  SaveEditor(n);
}

void TComponentHost::MICutClick() {
  // Deletes only after a successful copy, so a failed one costs no content.
  if (MICopyClick()) MIDeleteContentClick();
}

void TComponentHost::PasteIntoComponent() {
  if (!FullAccess()) return;
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (HasCurrentComponent()) {
    const int n = CurrentComponent;
    const int t = TextType(n);
    if (t == ctText || t == ctRTF || t == ctHTML) {
      // Plain and rich texts need text on the clipboard. A page is left to look at the clipboard
      // itself, as it may take other content.
      if (t != ctHTML && !(mime && mime->hasText())) return;
      if (t == ctText) {
        // A plain text is saved and returns to its former state, while a rich text or a page stays
        // in editing after the paste.
        TStateKeeper keep(*this, n);
        SetComponentState(n, 0);
        if (QPlainTextEdit* memo = Memo(n)) memo->paste();
        SaveEditor(n);
        return;
      }
      SetComponentState(n, 0);
      if (t == ctRTF) {
        if (auto* rtf = qobject_cast<TRtfView*>(Control(n))) {
          rtf->paste();
          // The text is shown from its beginning after the paste, not from where the paste ended.
          rtf->moveCursor(QTextCursor::Start);
        }
      } else if (TWeb* web = Web(n); web && web->WaitForDocument()) {
        // The call does the pasting, and the loop has no body: it is repeated for as long as the
        // page returns true.
        while (web->PasteFromClipboardAsk()) {
      }
      }
      return;
    }
  }
  // Reached when the current component takes no pasted text, or when none is current. The text can
  // then go into a new HTML component, if the user agrees.
  if (!(mime && mime->hasText())) return;
  if (AskYesNoCancel("Create new text component?") != 6) return;
  if (!AddNewComponent(ctHTML, 0, 0.6)) return;
  // A component just added has the last number.
  const int n = data_->ComponentNo;
  SetCurrentComponent(n);
  if (TWeb* web = Web(n); web && web->WaitForDocument()) {
    SetComponentState(n, 0);
    while (web->PasteFromClipboardAsk()) {
      }
  }
}

// ---------------------------------------------------------------------------------------------
// case change and the text tools

namespace {
// The processed-text style of what the text tools write in place of a selection.
constexpr int kConvertedTextStyle = 8;
}  // namespace

void TComponentHost::ChangeCase(int mode) {
  if (!FullAccess()) return;
  int n = 0;
  // Reads a page's selection as markup, because PutSelectedText puts it back as markup.
  // ReplaceSelection would escape it, and the tags would show as text.
  const std::string text = ReadSelection(true, &n);
  if (text.empty()) {
    ShowInformation("Selection is empty");
    return;
  }
  // Plain texts change as they are; a page's selection only in its text, never in its markup.
  std::string changed;
  if (TextType(n) == ctHTML) {
    changed = ChangeCaseOfHTML(text, mode);
  } else {
    // Mode 0 gives upper case, 1 lower case, and other modes capitalize.
    changed = mode == 0 ? UpperCaseAscii(text) : mode == 1 ? LowerCaseAscii(text) : CapitalizeText(text);
  }
  PutSelectedText(n, changed);
}

void TComponentHost::ConvertUnits(int unit) {
  if (!FullAccess()) return;
  int n = 0;
  // Read as plain text even from a page, since the quantity is parsed. ReplaceSelection does the
  // escaping on the way back.
  const std::string text = ReadSelection(false, &n);
  if (text.empty()) {
    ShowInformation("Selection is empty");
    return;
  }
  std::string result, error;
  // A text that can't be converted is reported and stays as it was.
  if (!ConvertUnitText(unit, text, result, error)) {
    ShowError(error);
    return;
  }
  // The converted quantity shows as processed text.
  ReplaceSelection(n, result, kConvertedTextStyle);
}

void TComponentHost::MITimeToSpeedClick() {
  if (!FullAccess()) return;
  int n = 0;
  const std::string text = ReadSelection(false, &n);
  double hours = 0;
  if (text.empty() || !ParseDurationText(text, hours)) {
    ShowError("Wrong time: \"+" + text + "\"\r\nUse the following format: h:min:sec.ms");
    return;
  }
  // A time of no length has no speed: said at once, before a distance is asked.
  if (!(hours > 0)) {
    ShowError("Wrong time: \"+" + text + "\"\r\nThe time must be longer than zero");
    return;
  }
  double km = 1;
  // Rounded to whole seconds for the prompt alone: 1.5 hours is 5400 seconds and shows as
  // 01:30:00. The speed is worked out from the exact hours.
  const long long seconds = RoundNearest<long long>(hours * 3600);
  char clock[32];
  std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  if (!GetValue("Kilometers covered in " + std::string(clock) + " hours", km, 5, 0, 1000000)) return;
  std::string note;
  SpeedNote(hours, km, note);
  // The note is added after the selected time, which stays in the text.
  const std::string replaced = text + note;
  if (TextType(n) != ctHTML) {
    ReplaceSelection(n, replaced, kConvertedTextStyle);
    return;
  }
  // The caret goes after the inserted text, the page where it was.
  int start = 0, top = 0, length = 0;
  // Read before the replacement, which moves the selection. The caret then goes to the old start
  // plus the length of the new text: start 10 and 25 characters put it at 35. A page that gives no
  // selection leaves all three at 0.
  GetHTMLSelection(n, start, top, length);
  if (ReplaceSelection(n, replaced, kConvertedTextStyle))
    RestoreHTMLSelection(n, start + static_cast<int>(QString::fromStdString(replaced).size()), top, 0);
}
