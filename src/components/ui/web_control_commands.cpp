// The HTML control's content operations: editing commands, fonts and colours of the selection, the
// page's markup and plain text, scrolling, the caret, finding and search highlights.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEnginePage>

#include "components/ui/web_control.h"
#include "components/ui/web_script.h"
#include "foundation/html_editing_rules.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"

namespace {

// "rgb(r, g, b)" or "rgba(r, g, b, a)" as the engine reports colours; invalid for a transparent one.
QColor CssColor(const QString& text) {
  // The fourth group is empty for plain rgb(), so only an rgba() value can be turned away for its
  // alpha. "rgba(0, 0, 0, 0)" gives an invalid colour, while "rgba(255, 0, 0, 0.5)" gives full
  // red: the alpha decides about transparency and is then dropped.
  static const QRegularExpression rgb(R"(rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([\d.]+)\s*)?\))");
  const auto m = rgb.match(text);
  if (!m.hasMatch()) return QColor::fromString(text.trimmed());
  if (!m.captured(4).isEmpty() && m.captured(4).toDouble() == 0) return {};
  return QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

}  // namespace

// A page that has not loaded fails at once instead of being waited for; callers that want to wait
// use WaitForDocument first.
bool TWeb::Call(const QString& script, QVariant& result) { return loaded_ && Run(script, result, TimeoutMs); }

// The engine's own editing actions (they reach the system clipboard, which page scripts never do);
// the round trip after them keeps later calls in order.
bool TWeb::EngineAction(int action) {
  if (!loaded_ || !editing_) return false;
  page()->triggerAction(static_cast<QWebEnginePage::WebAction>(action));
  // Set before the round trip, so an action whose answer times out still counts as a possible
  // change.
  dirty_ = true;
  QVariant v;
  // True tells that the page answered after the action, not that the action changed something.
  // Nothing of the control is touched after this wait, since it may be destroyed meanwhile.
  return Run("true", v, TimeoutMs);
}

bool TWeb::Undo() { return EngineAction(QWebEnginePage::Undo); }

bool TWeb::DeleteSelection() {
  // Set before the command runs, so the cleaning at the next save also happens when the delete
  // went through but its answer did not arrive.
  ContentReplaced = true;
  return ExecCommand("delete");
}

bool TWeb::PasteFromClipboard() {
  ContentReplaced = true;
  return EngineAction(QWebEnginePage::Paste);
}

bool TWeb::PasteFromClipboardAsk() {
  // False therefore covers both a paste that succeeded and a question not answered with Yes; only
  // true asks the caller for another round.
  if (PasteFromClipboard()) return false;
  return AskYesNoCancel("Do you want to retry clipboard paste?") == mrYes;
}

bool TWeb::SetBackColor(const QColor& color, const QString& className, const QString& then) {
  if (!WaitForDocument()) return false;
  QString script = QString("korvantis.markSelection(%1, %2)")
                       .arg(JsString(className), JsString(color.isValid() ? color.name() : QString()));
  // The && runs the added script only after a successful mark, and its value becomes the value of
  // the whole. It must therefore be an expression, not a statement, and yield something true, or
  // the call reports failure.
  if (!then.isEmpty()) script += " && " + then;
  QVariant v;
  if (!Run(script, v) || !v.toBool()) return false;
  // A background changes no words, so dirty_ alone would not be enough to have the page stored;
  // this also sets forced_.
  MarkModified();
  return true;
}

bool TWeb::ExecCommandID(int id) {
  switch (id) {
    case 57: return ExecCommand("justifyCenter");
    case 59: return ExecCommand("justifyLeft");
    case 60: return ExecCommand("justifyRight");
    case 2184: return InsertNumberedList();
    case 2185: return InsertBulletList();
    default: return false;
  }
}

bool TWeb::ApplyFont(const QFont& font, const QColor& color, int kind) {
  if (!loaded_ || !editing_) return false;
  if (kind == 0) {
    bool ok = true;
    const QPointer<TWeb> self(this);
    // Name, size, style and colour are applied one by one through this same method. The call
    // stands before "&& ok", so a failed part does not stop the later ones: a font sized in pixels
    // has pointSize() -1 and fails kind 1, yet style and colour are still applied and the total is
    // false.
    for (int k : {4, 1, 2, 3}) {
      ok = ApplyFont(font, color, k) && ok;
      // Each part waits for the page, and the control may be destroyed in that time; the next
      // round would work on a deleted object.
      if (!self) return false;
    }
    return ok;
  }
  switch (kind) {
    case 1:
      return font.pointSize() > 0 && ExecCommand("fontSize", QString::number(PointsToFontSize(font.pointSize())));
    case 2: {
      // Each style ends exactly as the font has it, whatever the selection had.
      const std::pair<const char*, bool> styles[] = {
          {"bold", font.bold()}, {"italic", font.italic()}, {"underline", font.underline()}};
      for (const auto& [command, wanted] : styles) {
        QVariant state;
        if (!Call(QString("korvantis.state(%1)").arg(JsString(command)), state)) return false;
        // These commands toggle, so one is sent only where the state differs. With a bold
        // selection and a font that is neither bold nor italic, "bold" is sent to switch it off
        // and "italic" is left alone.
        if (state.toBool() != wanted && !ExecCommand(command)) return false;
      }
      return true;
    }
    case 3:
      return color.isValid() && ExecCommand("foreColor", color.name());
    case 4:
      return !font.family().isEmpty() && ExecCommand("fontName", font.family());
    default:
      return false;
  }
}

void TWeb::GetSelectionFont(QFont& font, QColor& color, const QFont& fallback, const QColor& fallbackColor) {
  // The fallback goes in first, so an unanswered query or an unusable value leaves a complete font
  // and colour.
  font = fallback;
  color = fallbackColor;
  QVariant v;
  if (!Call("korvantis.queryFont()", v)) return;
  const QVariantMap m = v.toMap();
  QString name = m.value("name").toString();
  // For example, "Times New Roman", serif loses its quotes here and is cut at the comma to Times
  // New Roman.
  name.remove('"').remove('\'');
  // A list of families names the first.
  name = name.section(',', 0, 0).trimmed();
  if (!name.isEmpty()) font.setFamily(name);
  bool sized = false;
  const int size = m.value("size").toString().toInt(&sized);
  if (sized && size > 0) font.setPointSize(FontSizeToPoints(size));
  if (const QColor c = CssColor(m.value("color").toString()); c.isValid() && !m.value("color").isNull()) color = c;
  font.setBold(m.value("bold").toBool());
  font.setItalic(m.value("italic").toBool());
  font.setUnderline(m.value("underline").toBool());
}

QColor TWeb::GetBackColor() {
  QVariant v;
  if (!Call("korvantis.queryFont()", v)) return {};
  return CssColor(v.toMap().value("back").toString());
}

bool TWeb::CopySelection() {
  if (!loaded_) return false;
  QClipboard* clipboard = QApplication::clipboard();
  QVariant v;
  // With nothing selected the whole text is copied and the caret goes back to the start.
  const QPointer<TWeb> self(this);
  // SelectedText waits for the page too, hence the check of self before members are used again.
  const bool all = SelectedText().empty();
  if (!self) return false;
  if (all && !Call("korvantis.selectAll()", v)) return false;
  bool changed = false;
  // Triggering the copy returns no result, so the clipboard's change signal is what tells that it
  // worked; without one in time the method returns false.
  QMetaObject::Connection watch =
      connect(clipboard, &QClipboard::dataChanged, this, [&changed] { changed = true; });
  page()->triggerAction(QWebEnginePage::Copy);
  ProcessMessagesWhileLoading([&changed] { return changed; }, TimeoutMs);
  // The handler writes to a local variable by reference, so it must be gone before this method
  // returns.
  disconnect(watch);
  if (!self) return false;
  if (all) Call("korvantis.collapse()", v);
  return changed;
}

bool TWeb::SelectAll() {
  QVariant v;
  return Call("korvantis.selectAll()", v) && v.toBool();
}

std::string TWeb::GetSelHTML(bool alone) {
  QVariant v;
  if (!Call(QString("korvantis.selectedHTML(%1)").arg(alone ? "true" : "false"), v)) return {};
  std::string html = v.toString().toStdString();
  // Search marks belong to the view: an extract or cloze never takes them along.
  if (HasSearchHighlights(html)) RemoveSearchHighlights(html);
  return html;
}

bool TWeb::WidenSelectionToElements() {
  QVariant v;
  return Call("korvantis.widenSelection()", v) && v.toBool();
}

std::string TWeb::GetHTMLText(bool whole) {
  QVariant v;
  if (!Call(QString("korvantis.htmlText(%1)").arg(whole ? "true" : "false"), v) || v.isNull()) return {};
  return v.toString().toStdString();
}

bool TWeb::SetHTMLText(const std::string& html) {
  // Our own markup goes in whole; anything that could run is refused.
  if (!loaded_ || !IsScriptFree(html)) return false;
  QVariant v;
  if (!Call("korvantis.setHTMLText(" + JsString(QString::fromStdString(html)) + ")", v) || !v.toBool()) return false;
  // Only a confirmed change marks the page, unlike EngineAction, which marks it before the answer.
  dirty_ = true;
  return true;
}

QString TWeb::GetTextDirection() {
  QVariant v;
  return Call("korvantis.direction()", v) ? v.toString() : QString("ltr");
}

bool TWeb::SetTextDirection(const QString& direction) {
  const QString d = direction.toLower();
  if (d != "ltr" && d != "rtl") return false;
  QVariant v;
  if (!Call("korvantis.setDirection(" + JsString(d) + ")", v)) return false;
  // The answer decides only whether the page counts as changed; the method succeeds as soon as the
  // page has answered.
  if (v.toBool()) dirty_ = true;
  return true;
}

int TWeb::GetScrollTop() {
  QVariant v;
  return Call("korvantis.scrollTop()", v) ? v.toInt() : 0;
}

bool TWeb::ScrollTo(int top) {
  QVariant v;
  return Call(QString("korvantis.scrollTo(%1)").arg(top), v);
}

bool TWeb::PlaceCaretAt(int x, int y) {
  QVariant v;
  return Call(QString("korvantis.caretAt(%1, %2)").arg(x).arg(y), v) && v.toBool();
}

bool TWeb::FindText(const QString& text) {
  QVariant v;
  if (text.isEmpty() || !Call("korvantis.find(" + JsString(text) + ")", v) || !v.toBool()) return false;
  SetFocus();
  return true;
}

bool TWeb::ExtractText(std::string& text, const std::string& collectionFolder) {
  QVariant v;
  if (!Call("korvantis.innerText()", v) || v.isNull()) return false;
  // The page answers in two shapes: a map holding markup, or the plain text itself.
  if (v.typeId() == QMetaType::QVariantMap) {
    // A long page gives its markup; reading it here costs less than laying out the whole page.
    HTMLToUTF8Text(v.toMap().value("html").toString().toStdString(), text);
    return true;
  }
  text = v.toString().toStdString();
  // A short whole page keeps its sub- and superscripts and pictures as markers.
  if (FullHTML && v.toString().size() < 1000) {
    QVariant html;
    if (!Call("korvantis.htmlText(false)", html) || html.isNull()) return false;
    HTMLToAnsiText(MarkTextMarkers(html.toString().toStdString(), collectionFolder), text);
  }
  return true;
}

bool TWeb::HighlightSearchText(const QString& text) {
  if (text.isEmpty()) return false;
  // Case is ignored, so asking for "paris" while "Paris" is marked keeps the marks without a call
  // to the page.
  if (HighlightShown && text.compare(highlighted_, Qt::CaseInsensitive) == 0) return true;
  if (HighlightShown) ClearSearchHighlight();
  QVariant v;
  // No hits is reported as false and leaves nothing recorded as shown.
  if (!Call("korvantis.highlight(" + JsString(text) + ")", v) || v.toInt() == 0) return false;
  HighlightShown = true;
  highlighted_ = text;
  return true;
}

bool TWeb::ClearSearchHighlight() {
  if (!HighlightShown) return false;
  QVariant v;
  // Without an answer the marks still count as shown, so a later call tries again.
  if (!Call("korvantis.clearHighlights()", v)) return false;
  HighlightShown = false;
  highlighted_.clear();
  return true;
}
