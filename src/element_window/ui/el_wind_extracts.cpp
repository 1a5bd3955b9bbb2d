// TElWind: extracts and cloze deletions of the edited text, the answer component a cloze adds and the
// marks processed texts keep.
#include <optional>
#include <QColor>

#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocument>
#include <QVariant>

#include "collection/algorithm_services.h"
#include "collection/database.h"
#include "collection/settings.h"
#include "collection/learning_queues.h"
#include "collection/priority_queue.h"
#include "collection/templates.h"
#include "collection/timeline_services.h"
#include "components/collection_link.h"
#include "components/component_data.h"
#include "components/component_records.h"
#include "components/ui/web_control.h"
#include "components/ui/web_script.h"
#include "element_window/command_rules.h"
#include "element_window/extracts.h"
#include "element_window/references_text.h"
#include "element_window/ui/child_creation.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_editor.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/page_access.h"
#include "foundation/access_level.h"
#include "foundation/html_editing_rules.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/queue.h"
#include "foundation/text_helpers.h"
#include "foundation/text_utf8.h"
#include "navigation/ui/contents_window.h"
#include "platform/clock.h"
#include "registries/category_tasklist.h"
#include "registries/page_pictures.h"
#include "registries/registry.h"

namespace {
TWeb* WebOf(TComponentHost& host, int n) { return qobject_cast<TWeb*>(host.Control(n)); }

// The plain-text editor of a Text component or the rich view of an RTF one.
QPlainTextEdit* MemoOf(TComponentHost& host, int n) {
  TComponentEditor* e = host.Editor(n);
  return e ? e->Memo : nullptr;
}
TRtfView* RtfOf(TComponentHost& host, int n) { return qobject_cast<TRtfView*>(host.Control(n)); }

// The selection shrunk to its last character (false where it does not end in a text).
constexpr const char* kSelectLastCharacter =
    "(function () { var s = window.getSelection();"
    " if (!s || s.rangeCount === 0) return false;"
    " var r = s.getRangeAt(0);"
    " if (r.endContainer.nodeType !== 3 || r.endOffset < 1) return false;"
    " var last = document.createRange();"
    " last.setStart(r.endContainer, r.endOffset - 1); last.setEnd(r.endContainer, r.endOffset);"
    " s.removeAllRanges(); s.addRange(last); return true; })()";

// The selection of a page marked with a stored colour (the window's colour: no background of its own).
bool MarkWebSelection(TWeb* web, std::int32_t color, const char* className, const char* then = nullptr) {
  const QColor back = color == kWindowColor ? QColor() : QColor(QString::fromStdString(ColorToCSS(color)));
  return web && web->SetBackColor(back, className, then ? then : "");
}

// The selection scrolled into view: a long page is not laid out whole as an exact scroll would.
void RevealSelection(TWeb* web) {
  QVariant v;
  if (web) web->Run("korvantis.reveal()", v);
}

std::int64_t CharacterCount(const std::string& text) { return std::int64_t(QString::fromStdString(text).size()); }

void AddToPending(TDatabase& db, std::int32_t element, bool allowDuplicates) {
  if (db.PendingQueue) db.PendingQueue->Add(element, allowDuplicates);
}
}  // namespace

void TElWind::RestorePage(const std::string& page) {
  core_->ActivePage = page;
  ShowPage(page);
}

void TElWind::MIRememberExtractClick() {
  // Without an edited text the key extracts the current picture.
  if (host_->LocateEditedText() == 0 && host_->HasCurrentComponent() &&
      host_->GetType(host_->CurrentComponent) == ctImage) {
    ExtractImagePortion();
    return;
  }
  ExtractSelection(0, true, false);
}

std::int32_t TElWind::ExtractSelection(std::uint8_t type, bool remember, bool schedule) {
  // Extracts copy and cut texts: below full access they are refused.
  if (core_->ElementNo == 0 || CurrentAccessLevel() != alFullAccess) return 0;
  std::int32_t child = 0;
  try {
    const int n = host_->LocateEditedText();
    if (n == 0) return 0;
    // The act counts on the learning timeline whatever the extract then makes.
    RegisterTimelineActivity(Now());
    if (host_->GetType(n) == ctHTML)
      child = ExtractHTMLSelection(n, type, remember, schedule);
    else
      child = ExtractTextSelection(n, type, remember, schedule);
  } catch (const std::exception& e) {
    ShowErrorWithException("Extract error", &e);
  }
  return child;
}

std::int32_t TElWind::ExecuteClozeDeletion(bool remember, bool schedule) {
  if (core_->ElementNo == 0 || CurrentAccessLevel() != alFullAccess) return 0;
  std::int32_t child = 0;
  try {
    const int n = host_->LocateEditedText();
    if (n == 0) return 0;
    RegisterTimelineActivity(Now());
    child = host_->GetType(n) == ctHTML ? GenerateHTMLClozeDeletion(n, remember, schedule)
                                        : GenerateClozeDeletion(n, remember, schedule);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error at cloze deletion", &e);
  }
  return child;
}

namespace {
// What extracts and clozes read of the source before the child is made.
struct TSourceFacts {
  std::int32_t element = 0;
  double aFactor = 0, ordinal = 0;
  explicit TSourceFacts(TDatabase& db, std::int32_t source) : element(source) {
    TElementInfo info;
    db.ReadElementInfo(source, info);
    aFactor = info.AFactor / 1000.0;
    ordinal = NewChildOrdinal(db.Header.Total, db.GetChildrenCount(source), info.Ordinal);
  }
};

// A task extract: the child becomes a task of the current task list, its time read from the length.
void MakeTaskExtract(TElWind& w, TDatabase& db, std::int32_t child, std::int64_t length, const std::string& description) {
  const double time = double(length) / kReadingSpeed;
  db.ConvertToTask(child);
  const std::int32_t tasklist = CollectionSettings.CurrentTasklist;
  const std::int32_t task = CollectionLink().AddTask(db, tasklist, child, description, 10.0, time);
  // The extract joins the task list member's users as any task element does.
  if (task > 0) w.Components().ComponentData().SetTask(task, tasklist, true);
  w.Core().SetModifyStatus(msOwnData);
  db.DismissElement(child);
  if (w.OnTaskExtracted) w.OnTaskExtracted(child, time);
  const bool painting = w.PaintingLock();
  if (painting) w.LockWindowPainting(false);
  w.EditElementParameters();
  if (painting) w.LockWindowPainting(true);
}
// The end of every cloze: title, ordinal (when given), memorized with the rule (-1: into the pending
// queue instead), saved, and the source's category template applied. An item made in the collection
// alone (title given) is titled, memorized and queued there; a shown one through the window.
void FinishClozeItem(TElWind& w, TDatabase& db, std::int32_t item, int rule, std::int32_t category, double ordinal,
                     const std::optional<std::string>& title = std::nullopt) {
  const bool shown = !title;
  if (shown) {
    w.Core().SetModifyStatus(msBreaksTemplate);
    w.Components().SaveEditors();
    w.AdjustTitle();
  } else if (!title->empty()) {
    SetChildTitle(w, item, *title);
  }
  if (ordinal > 0) db.SetOrdinal(item, ordinal);
  ExpandContentsElement(item);
  if (rule >= 0) {
    if (shown)
      w.Core().MemorizeCurrentElement(rule);
    else  // the rules that ask nothing: 1 the usual first interval, 2 one drawn from the priority
      db.CommitElement(item, rule == 2 ? PriorityFirstIntervalFor(GetPriority(item) / 100, RandomReal()) : -1, false);
  } else {
    AddToPending(db, item, true);
    LearningNeighbours().PostElementChanged(item);
  }
  if (shown) w.Core().SaveElement();
  w.ApplyParentCategoryTemplate(item, category);
}

// The page with its selection replaced by the markup, as the page stores itself, read from a copy of
// the document: the shown page stays as it is.
constexpr const char* kReplacedSelectionScript = R"JS((function (markup, whole) {
  var s = window.getSelection(), b = document.body, root = document.documentElement;
  if (!s || !b || s.rangeCount === 0) return { ok: false };
  var r = s.getRangeAt(0);
  if (r.collapsed || !b.contains(r.commonAncestorContainer)) return { ok: false };
  function path(node) {
    var p = [];
    for (; node !== root; node = node.parentNode) {
      var i = 0;
      for (var c = node.previousSibling; c; c = c.previousSibling) ++i;
      p.push(i);
    }
    return p;
  }
  function follow(top, p) {
    for (var i = p.length - 1; i >= 0; --i) top = top.childNodes[p[i]];
    return top;
  }
  var copy = root.cloneNode(true);
  var range = document.createRange();
  range.setStart(follow(copy, path(r.startContainer)), r.startOffset);
  range.setEnd(follow(copy, path(r.endContainer)), r.endOffset);
  var t = document.createElement('template');
  t.innerHTML = markup;
  range.deleteContents();
  range.insertNode(t.content);
  var body = copy.querySelector('body');
  if (!whole) return { ok: true, text: body.innerHTML };
  body.removeAttribute('contenteditable');
  body.removeAttribute('spellcheck');
  return { ok: true, text: copy.outerHTML };
})(%1, %2))JS";

// The stored form of the page n shows with its selection replaced by the markup: search marks and the
// element's reference block are the view's, never the page's.
std::string PageWithSelectionReplaced(TComponentHost& host, int n, const std::string& markup) {
  TWeb* web = WebOf(host, n);
  if (!web || !web->WaitForDocument()) throw std::runtime_error("The page did not answer");
  const std::string stored = StoredTextOf(host, n);
  const bool whole = FindNoCase(stored, "<body") != std::string::npos || FindNoCase(stored, "<html") != std::string::npos;
  QVariant v;
  if (!web->Run(QString(kReplacedSelectionScript)
                    .arg(JsString(QString::fromStdString(markup)), whole ? "true" : "false"),
                v, TWeb::TimeoutMs))
    throw std::runtime_error("The page did not answer");
  const QVariantMap map = v.toMap();
  if (!map.value("ok").toBool()) throw std::runtime_error("The selection was lost");
  std::string page = map.value("text").toString().toStdString();
  if (HasSearchHighlights(page)) RemoveSearchHighlights(page);
  std::string block;
  TComponentHost::PageTextToStore(page, block);
  return page;
}

}  // namespace

std::string TElWind::SourceStylesheets(int n, const std::string& stored) {
  TComponentData& data = host_->ComponentData();
  if (!db_.TextRegistry || data.GetComponentType(n) != ctHTML) return {};
  std::int32_t member = data.GetTextItem(n);
  std::string file;
  int status = 0;
  if (member > 0) db_.TextRegistry->GetMemberFile(member, 2, file, false, status);
  return file.empty() ? std::string() : PageStylesheetsText(stored, file, kExtractStylesheetLimit);
}

std::int32_t TElWind::ExtractHTMLSelection(int n, std::uint8_t type, bool remember, bool schedule) {
  TComponentHost& host = *host_;
  TWeb* web = WebOf(host, n);
  if (!web || !web->WaitForDocument()) return 0;
  std::int32_t child = 0;
  try {
    const std::string html = web->GetSelHTML(true);
    if (html.empty()) return 0;
    host.SetCurrentComponent(n);
    int start = 0, length = 0;
    if (!web->GetSelection(start, length) || length == 0) return 0;
    SetReadPointAtSelection();
    // The read-point just stored holds the scroll position (a long page lays itself out for it once).
    const TElementParameters& point = host.ComponentData().Parameters;
    const int scrollTop = point.ReadPointComponent == n ? point.ReadPointScrollTop : web->GetScrollTop();
    const QString direction = web->GetTextDirection();
    const std::int32_t source = core_->ElementNo;
    const TSourceFacts facts(db_, source);
    const double raised = RaisedSourcePriority(GetPriority(source));
    SetPriority(source, raised);
    RefreshContentsNode(source);
    std::string plain;
    HTMLToPlainText(html, 1, plain);
    const std::int64_t textLength = CharacterCount(plain);
    bool cancelled = false;

    bool kept = false;
    TChildRequest request;
    request.Type = type == 2 ? ElementType::Task : ElementType::Topic;
    request.ErrorMessage = "Error extracting selection";
    request.Prepare = [&](TComponentData& copy) {
      // The reference travels with the extract: the element's reference member goes with the copy, and
      // a block the stored page carries itself (a page imported with one, not yet saved) goes into the
      // extract's page.
      std::string page = html;
      const std::string stored = StoredTextOf(host, n);
      // An extract of a page with its own stylesheets keeps its look: the sheets (within a size worth
      // copying) go into the head of the extract's page.
      if (FindNoCase(page, "<body") == std::string::npos)
        if (const std::string sheets = SourceStylesheets(n, stored); !sheets.empty())
          page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + sheets + "</head><body>" + page + "</body></html>";
      if (db_.GetElementReference(source) == 0)
        if (const std::string lines = ReferenceBlockLines(stored); !lines.empty())
          InsertBeforeBodyEnd(page, ReferenceBlock(lines));
      copy.SetComponentText(n, page);
    };
    // A topic that needs no dialog is made without leaving the article (no long page shown again).
    const bool stay = type != 2 && !schedule && direction == "ltr";
    request.StayOnSource = stay;
    request.Restore = [&] {
      TWeb* back = WebOf(host, n);
      if (!back || !back->WaitForDocument()) return;
      host.SetCurrentComponent(n);
      host.SetComponentState(n, emEditing);
      // Staying on the article the fragment is still selected.
      if (!stay) back->SetSelection(start, length);
      if (kept || cancelled) MarkWebSelection(back, cancelled ? ProcessedBackColor(psIgnored) : ProcessedBackColor(psExtracted),
                                                    cancelled ? "" : kExtractClass);
      if (!cancelled) back->SetSelection(start + length, 0);
      if (!stay) RevealSelection(back);
      TElementParameters& p = host.ComponentData().Parameters;
      const TReadPoint point = ReadPointAfterExtract(start, length);
      p.ReadPointComponent = std::uint8_t(n);
      p.ReadPointStart = point.Start;
      p.ReadPointLength = std::int16_t(point.Length);
      p.ReadPointScrollTop = scrollTop;
      core_->SetModifyStatus(msOwnData);
    };
    child = CreateChildElement(*this, request, [&](std::int32_t made) {
      if (!stay) {
        host.TitleComponent = n;  // the extract is titled by its own text
        if (direction != "ltr")
          if (TWeb* copy = WebOf(host, n); copy && copy->WaitForDocument()) copy->SetTextDirection(direction);
        host.SaveEditors();
      }
      std::int64_t length = textLength;
      if (type == 2) {
        length = CharacterCount(host.GetComponentText(n));
        MakeTaskExtract(*this, db_, made, length, "");
      }
      db_.SetAFactor(made, NewExtractAFactor(std::int32_t(std::min<std::int64_t>(length, INT32_MAX)), facts.aFactor));
      db_.SetAFactor(source, SourceAFactorAfterExtract(facts.aFactor));
      db_.SetOrdinal(made, facts.ordinal);
      ExpandContentsElement(made);
      if (stay) {
        if (const std::string title = TitleOfText(html); !title.empty()) SetChildTitle(*this, made, title);
      } else {
        AdjustTitle();
      }
      if (remember) {
        const double priority = NewExtractPriority(std::int32_t(std::min<std::int64_t>(textLength, INT32_MAX)), raised);
        SetPriority(made, priority);
        if (stay)
          db_.CommitElement(made, -1, false);
        else
          core_->MemorizeCurrentElement(1);
        if (schedule) {
          bool ok = false;
          try {
            ok = EditPriority(made);
          } catch (const std::exception& e) {
            ShowErrorWithException("Error editing priority", &e);
          }
          if (core_->ElementNo != made) GoToElement(made);
          if (!ok) {
            cancelled = true;
            return TChildOutcome::Remove;
          }
        } else {
          SetPriority(made, priority);
        }
      } else {
        if (type != 2) AddToPending(db_, made, false);
        LearningNeighbours().PostElementChanged(made);
      }
      kept = true;
      return TChildOutcome::Keep;
    });
    ActivateWindow();
    host.FocusCurrentComponent();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error extracting selection", &e);
  }
  return child;
}

std::int32_t TElWind::ExtractTextSelection(int n, std::uint8_t type, bool remember, bool schedule) {
  TComponentHost& host = *host_;
  std::int32_t child = 0;
  try {
    int start = 0, length = 0;
    if (!host.GetTextSelection(n, start, length) || length == 0) return 0;
    const std::uint8_t kind = host.GetType(n);
    // Where the rich text's view stood: the reader finds the text where it was when the source returns.
    int firstLine = 0;
    if (TRtfView* rtf = RtfOf(host, n)) firstLine = rtf->verticalScrollBar()->value();
    host.SaveEditors();
    // The reference line: the window's current reference tag, else the one the edited text gives.
    const std::string tag = CurrentReference(n);
    const std::string reference = ReferenceTagAsText(tag);
    bool kept = false;
    TChildRequest request;
    request.Type = type == 2 ? ElementType::Task : ElementType::Topic;
    request.ErrorMessage = "Error extracting text selection";
    request.Restore = [&] {
      host.SetCurrentComponent(n);
      host.SelectText(n, start, length);
      if (kept && kind == ctRTF) SetProcessedFont(n, psExtracted);
      host.SetComponentState(n, emEditing);
      if (TRtfView* rtf = RtfOf(host, n)) rtf->verticalScrollBar()->setValue(firstLine);
      host.SelectText(n, start + length, 0);
      if (kept) SetReadPointAtSelection();
      CurrentReferenceTag = tag;
    };
    child = CreateChildElement(*this, request, [&](std::int32_t made) {
      host.TitleComponent = n;  // the extract is titled by its own text
      host.SetComponentState(n, emEditing);
      // The copy keeps the fragment only, then the reference line in the ignored style.
      auto cut = [&](auto* edit) {
        QTextCursor c(edit->document());
        const int end = edit->document()->characterCount() - 1;
        const int a = std::clamp(start, 0, end), b = std::clamp(start + length, 0, end);
        c.setPosition(b);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        if (!reference.empty()) {
          c.movePosition(QTextCursor::End);
          const int from = c.position();
          c.insertText("\n" + QString::fromStdString(reference).replace("\r\n", "\n"));
          edit->setTextCursor(c);
          if constexpr (std::is_same_v<std::remove_pointer_t<decltype(edit)>, TRtfView>) {
            host.SelectText(n, from + 1, c.position() - from - 1);
            SetProcessedFont(n, psIgnored);
          }
        }
        QTextCursor head(edit->document());
        head.setPosition(a, QTextCursor::KeepAnchor);
        head.removeSelectedText();
      };
      if (TRtfView* rtf = RtfOf(host, n))
        cut(rtf);
      else if (QPlainTextEdit* memo = MemoOf(host, n))
        cut(memo);
      else
        throw std::runtime_error("The copied text cannot be edited");
      host.SaveEditors();
      if (type == 2) MakeTaskExtract(*this, db_, made, CharacterCount(host.GetComponentText(n)), "-");
      ExpandContentsElement(made);
      AdjustTitle();
      if (remember) {
        core_->MemorizeCurrentElement(schedule ? 0 : 1);
      } else {
        if (type != 2) AddToPending(db_, made, false);
        LearningNeighbours().PostElementChanged(made);
      }
      kept = true;
      return TChildOutcome::Keep;
    });
  } catch (const std::exception& e) {
    ShowErrorWithException("Error extracting text selection", &e);
  }
  return child;
}

std::int32_t TElWind::GenerateClozeDeletion(int n, bool remember, bool schedule) {
  TComponentHost& host = *host_;
  std::int32_t child = 0;
  try {
    host.SaveEditors();
    int start = 0, length = 0;
    if (!host.GetTextSelection(n, start, length) || length == 0) return 0;
    const std::int32_t source = core_->ElementNo;
    int answer = host.FindAnswerComponent(n);
    std::int32_t category = 0;
    db_.GetElementCategory(source, category);
    RefreshContentsNode(source);
    bool kept = false;
    TChildRequest request;
    request.Type = ElementType::Item;
    request.ErrorMessage = "Error generating cloze deletion";
    request.Restore = [&] {
      host.SetCurrentComponent(n);
      host.SelectText(n, start, length);
      if (kept) SetProcessedFont(n, psClozed);
      host.SelectText(n, start, length);
    };
    child = CreateChildElement(*this, request, [&](std::int32_t made) {
      host.TitleComponent = n;  // the cloze is titled by its question
      if (answer == 0) {
        answer = AddAnswerComponent(n, ctRTF);
        if (answer == 0) throw std::runtime_error("No answer component");
        core_->SetModifyStatus(msDetachOnSave);
      }
      // The question loses the fragment for the marker; the answer holds the fragment only.
      host.SetComponentState(n, emEditing);
      QString fragment;
      QTextDocumentFragment piece;  // with the formatting of a rich text
      auto mark = [&](auto* edit) {
        QTextCursor c(edit->document());
        const int end = edit->document()->characterCount() - 1;
        c.setPosition(std::clamp(start, 0, end));
        c.setPosition(std::clamp(start + length, 0, end), QTextCursor::KeepAnchor);
        fragment = c.selectedText().replace(QChar::ParagraphSeparator, '\n');
        piece = c.selection();
        c.insertText(kClozeMarker);
        edit->setTextCursor(c);
      };
      const bool rich = RtfOf(host, n) != nullptr;
      if (TRtfView* rtf = RtfOf(host, n)) {
        mark(rtf);
        host.SelectText(n, start, 5);
        SetProcessedFont(n, psClozeMarker);
      } else if (QPlainTextEdit* memo = MemoOf(host, n)) {
        mark(memo);
      } else {
        throw std::runtime_error("The copied question cannot be edited");
      }
      // The answer holds the fragment as the question showed it, its formatting included.
      const std::uint8_t answerType = host.GetType(answer);
      if (rich && answerType == ctRTF) {
        host.SetComponentState(answer, emEditing);
        TRtfView* view = RtfOf(host, answer);
        if (!view) throw std::runtime_error("The answer cannot be edited");
        QTextCursor all(view->document());
        all.select(QTextCursor::Document);
        all.insertFragment(piece);
        view->document()->setModified(true);
      } else if (answerType == ctHTML) {
        host.SetComponentText(answer, rich ? piece.toHtml().toStdString() : fragment.toHtmlEscaped().toStdString());
      } else {
        host.SetComponentText(answer, fragment.toStdString());
      }
      host.SelectText(n, start + 5, 0);
      FinishClozeItem(*this, db_, made, remember ? (schedule ? 0 : 1) : -1, category, 0);
      kept = true;
      return TChildOutcome::Keep;
    });
  } catch (const std::exception& e) {
    ShowErrorWithException("Error generating cloze deletion", &e);
  }
  return child;
}

std::int32_t TElWind::GenerateHTMLClozeDeletion(int n, bool remember, bool schedule) {
  TComponentHost& host = *host_;
  TWeb* web = WebOf(host, n);
  if (!web || !web->WaitForDocument()) return 0;
  std::int32_t child = 0;
  try {
    host.SaveEditors();
    int start = 0, length = 0;
    if (!web->GetSelection(start, length) || length == 0) return 0;
    const std::string html = web->GetSelHTML(true);
    if (html.empty()) return 0;
    const QString direction = web->GetTextDirection();
    TComponentData& data = host.ComponentData();
    const std::int32_t stylesheet = data.GetStyleMember(n);
    const std::uint8_t options = data.GetHTMLOptions(n);
    const std::int32_t source = core_->ElementNo;
    const TSourceFacts facts(db_, source);
    int answer = host.FindAnswerComponent(n);
    RefreshContentsNode(source);
    std::int32_t category = 0;
    db_.GetElementCategory(source, category);
    const double priority = ClozeSourcePriority(GetPriority(source), RandomReal());
    SetPriority(source, priority);
    const std::int32_t reference = db_.GetElementReference(source);
    // The answer: the fragment as a page, or as text for an answer of another type.
    const auto answerText = [&](std::uint8_t type) {
      if (type == ctHTML) return html;
      std::string text;
      HTMLToAnsiText(html, text);
      return text;
    };

    // An item that needs no dialog and breaks no template link is made without leaving the article: a
    // long page is neither shown again for the item nor reloaded afterwards.
    const bool stay = !schedule && direction == "ltr" && db_.GetElementTemplate(source) == 0;
    std::string title;
    bool kept = false;
    TChildRequest request;
    request.Type = ElementType::Item;
    request.ErrorMessage = "Error generating cloze deletion";
    request.StayOnSource = stay;
    if (stay)
      request.Prepare = [&](TComponentData& copy) {
        const std::string question = PageWithSelectionReplaced(host, n, kClozeMarkerHTML);
        copy.SetComponentText(n, question);
        if (answer == 0) {
          answer = AddAnswerComponent(n, ctHTML, &copy);
          if (answer == 0) throw std::runtime_error("No answer component");
          copy.SetStyleMember(answer, stylesheet);
        }
        const std::uint8_t type = copy.GetComponentType(answer);
        if (type == ctHTML) copy.SetFullHTML(answer, (options & 1) != 0);
        copy.SetComponentText(answer, answerText(type));
        title = ClozeTitleOfText(question);
      };
    request.Restore = [&] {
      TWeb* back = WebOf(host, n);
      if (!back || !back->WaitForDocument()) return;
      host.SetCurrentComponent(n);
      host.SetComponentState(n, emEditing);
      // Staying on the article the fragment is still selected.
      if (!stay) back->SetSelection(start, length);
      // The mark leaves the fragment selected: its last character is at hand without a walk through
      // the page.
      if (!kept || !MarkWebSelection(back, ProcessedBackColor(psClozed), "", kSelectLastCharacter)) {
        const TReadPoint last = ReadPointAfterExtract(start, length);
        back->SetSelection(last.Start, last.Length);
      }
      if (!stay) RevealSelection(back);
    };
    child = CreateChildElement(*this, request, [&](std::int32_t made) {
      SetPriority(made, NewClozePriority(priority));
      db_.SetElementReference(made, reference);
      const int rule = remember ? (schedule ? 0 : 2) : -1;
      if (stay) {
        FinishClozeItem(*this, db_, made, rule, category, facts.ordinal, title);
        kept = true;
        return TChildOutcome::Keep;
      }
      host.TitleComponent = n;  // the cloze is titled by its question
      if (answer == 0) {
        answer = AddAnswerComponent(n, ctHTML);
        if (answer == 0) throw std::runtime_error("No answer component");
        host.SetStylesheet(answer, stylesheet);
        core_->SetModifyStatus(msTemplateLook | msOwnData | msDetachOnSave);
      }
      host.SetFullHTML(answer, (options & 1) != 0);
      host.SetComponentText(answer, answerText(host.GetType(answer)));
      if (direction != "ltr")
        if (TWeb* a = WebOf(host, answer); a && a->WaitForDocument()) a->SetTextDirection(direction);
      host.SetComponentState(n, emEditing);
      TWeb* question = WebOf(host, n);
      if (!question || !question->WaitForDocument() || !question->SetSelection(start, length) ||
          !question->PasteHTML(kClozeMarkerHTML))
        throw std::runtime_error("The cloze marker could not be placed");
      FinishClozeItem(*this, db_, made, rule, category, facts.ordinal);
      kept = true;
      return TChildOutcome::Keep;
    });
  } catch (const std::exception& e) {
    ShowErrorWithException("Error generating cloze deletion", &e);
  }
  return child;
}

int TElWind::AddAnswerComponent(int question, std::uint8_t type, TComponentData* copy) {
  TComponentHost& host = *host_;
  try {
    // The shown element's components, or a copy made in the collection (no controls to place).
    TComponentData& data = copy ? *copy : host.ComponentData();
    if (data.ComponentNo >= 100) throw std::runtime_error("The element holds 100 components");
    TBox q;
    data.GetCoordinates(question, q.Left, q.Top, q.Width, q.Height);
    const std::int32_t color = host.GetComponentColor(question);
    const TAnswerPlacement place = PlaceAnswerComponent(q, host.CanvasWidth(), host.CanvasHeight());
    if (!data.AddComponent(data.ComponentNo + 1, type)) throw std::runtime_error("The component was not added");
    const int answer = data.ComponentNo;
    data.SetCoordinates(answer, place.Answer.Left, place.Answer.Top, place.Answer.Width, place.Answer.Height);
    if (!copy) host.CreateComponentControl(answer);
    if (type != ctHTML) {
      if (copy)
        copy->SetColor(answer, color);
      else
        host.SetComponentColor(answer, color, 0);
    }
    data.SetAnswerDisplay(answer);
    if (place.QuestionMoved) {
      const TBox& m = place.Question;
      if (copy)
        copy->SetCoordinates(question, m.Left, m.Top, m.Width, m.Height);
      else
        host.SetComponentBounds(question, m.Left, m.Top, m.Width, m.Height);
    }
    if (!copy) core_->SetModifyStatus(msOwnData);
    return answer;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error creating new component", &e);
  }
  return 0;
}

void TElWind::SetProcessedFont(int compNo, int style) {
  TProcessedFont f;
  if (!ProcessedFont(style, f)) return;
  try {
    if (host_->GetType(compNo) == ctRTF) {
      if (TRtfView* rtf = RtfOf(*host_, compNo)) {
        QTextCharFormat format;
        // The desktop's own sans and serif families stand for the marks' fonts.
        QFont family = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        if (f.Serif) {
          QFont serif;
          serif.setStyleHint(QFont::Serif);
          serif.setFamily("serif");
          family.setFamily(QFontInfo(serif).family());
        }
        format.setFontFamilies({family.family()});
        format.setFontPointSize(f.Size);
        format.setFontWeight(f.Bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(f.Italic);
        format.setFontUnderline(f.Underline);
        format.setFontStrikeOut(f.StrikeOut);
        const auto c = std::uint32_t(f.Color);
        format.setForeground(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
        QTextCursor cursor = rtf->textCursor();
        cursor.mergeCharFormat(format);
        core_->SetModifyStatus(msOwnData);
      }
    }
    SetProcessedBackColor(compNo, style);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set processed font", &e);
  }
}

void TElWind::SetProcessedBackColor(int compNo, int style) {
  if (host_->GetType(compNo) != ctHTML) return;
  MarkWebSelection(WebOf(*host_, compNo), ProcessedBackColor(style), style == psExtracted ? kExtractClass : "");
}

void TElWind::ApplyParentCategoryTemplate(std::int32_t element, std::int32_t category) {
  if (category == 0 || !db_.CategoryRegistry) return;
  try {
    TCategoryRecord record;
    std::int32_t position = category;
    GetCategory(*db_.CategoryRegistry, position, record);
    // A category whose template mode is "never" gives its children no template.
    if (position <= 0 || record.AutoMerge == 0) return;
    std::int32_t templ = CategoryTemplateFor(record, db_.GetElementType(element));
    if (templ == 0) return;
    const int answer = AskPictureTemplate(element, templ, true);
    if (answer == mrCancel) return;
    if (answer == mrYes) record.AutoMerge = 2;
    db_.ApplyCategoryTemplate(element, templ, record);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot apply the category template", &e);
  }
}
