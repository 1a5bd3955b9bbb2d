// TComponentHost: what the text components show beside their own words: the spell pad's font and
// colour, fonts of translations shown in place, the case switch of spell pads and the one-line rule of
// their memo.
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

#include "collection/database.h"
#include "collection/ui/qt_fonts.h"
#include "components/component_data.h"
#include "components/ui/control_conversions.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"

void TComponentHost::UpdateSpellPadObject(int n) {
  try {
    auto* pad = qobject_cast<TSpellMemo*>(Control(n));
    if (!pad) return;
    TFont font;
    if (GetComponentFont(n, font)) pad->setFont(ToQFont(font, pad->font()));
    // The component's colour, or the scroll box's for -1 (ApplyComponentColor falls back to it).
    ApplyComponentColor(n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error updating text object", &e);
  }
}

void TComponentHost::SetDisplayFontName(int n, const std::string& name) {
  if (name.empty() || n < 1 || n > data_->ComponentNo) return;
  QWidget* target = Control(n);
  if (auto* panel = qobject_cast<TMediaPanel*>(target)) target = panel->Caption;
  if (!target || (data_->GetComponentType(n) != ctText && data_->GetComponentType(n) != ctSound)) return;
  QFont f = target->font();
  f.setFamily(QString::fromStdString(name));
  target->setFont(f);
}

void TComponentHost::SetDisplayFont(int n, const TFont& font) {
  if (n < 1 || n > data_->ComponentNo) return;
  data_->SetTranslated(n, 1);
  QWidget* target = Control(n);
  if (auto* panel = qobject_cast<TMediaPanel*>(target)) target = panel->Caption;
  const std::uint8_t t = data_->GetComponentType(n);
  if (target && (t == ctText || t == ctSound)) target->setFont(ToQFont(font, target->font()));
}

void TComponentHost::MICaseSensitiveClick() {
  if (!FullAccess() || !HasCurrentComponent()) return;
  const int n = CurrentComponent;
  if (data_->GetComponentType(n) != ctSpell) return;
  data_->SetCaseSensitive(n, !data_->GetCaseSensitive(n));
  Modify(msTemplateLook | msOwnData);
}

bool TComponentHost::Memo1KeyUp(QObject* sender, int key) {
  auto* pad = qobject_cast<TSpellMemo*>(sender);
  if (!pad || (key != Qt::Key_Return && key != Qt::Key_Enter)) return false;
  // The pad keeps one line: the line break just typed goes, the caret stands at the end.
  QString text = pad->toPlainText();
  const qsizetype at = text.indexOf('\n');
  if (at < 0) return false;
  text.remove(at, 1);
  pad->setPlainText(text);
  QTextCursor c = pad->textCursor();
  c.movePosition(QTextCursor::End);
  pad->setTextCursor(c);
  return true;
}

void TComponentHost::HideSpellResult() {
  if (SpellResult) SpellResult->hide();
}

bool TComponentHost::Memo1KeyDown(QObject* sender, int key) {
  auto* pad = qobject_cast<TSpellMemo*>(sender);
  if (!pad || (key != Qt::Key_Return && key != Qt::Key_Enter)) return false;
  const int n = ComponentTag(pad);
  if (n < 1 || n > data_->ComponentNo || data_->GetComponentType(n) != ctSpell || data_->GetComponentState(n) < 2)
    return false;
  QTextCursor start = pad->textCursor();
  start.movePosition(QTextCursor::Start);
  pad->setTextCursor(start);
  if (pad->toPlainText().isEmpty()) return true;  // the Enter is the pad's all the same: no page turns
  std::string typed = pad->toPlainText().toStdString();
  std::string answer = StoredToShown(GetComponentText(n));
  const bool caseSensitive = data_->GetCaseSensitive(n);
  if (!caseSensitive) {
    typed = UpperCaseAscii(typed);
    answer = UpperCaseAscii(answer);
  }
  const bool same = SameTextIgnoringSpacing(typed, answer);
  if (SpellResult && SpellResult->isVisible()) {
    SpellResult->hide();  // a second Enter only hides the answer
    return true;
  }
  QPointer<TSpellMemo> alive(pad);
  if (OnSpellGrade) OnSpellGrade(same ? 4 : 2);
  if (!alive) return true;
  QWidget* canvas = pad->parentWidget();
  if (!SpellResult || SpellResult->parentWidget() != canvas) {
    delete SpellResult.data();
    SpellResult = new QPlainTextEdit(canvas);
    SpellResult->setObjectName("SpellResult");
    SpellResult->setReadOnly(true);
    SpellResult->setFocusPolicy(Qt::NoFocus);
  }
  SpellResult->setFont(pad->font());
  // A match in the pad's own colours, a mismatch in the two exchanged.
  const QColor ink = pad->palette().color(QPalette::Text), paper = pad->palette().color(QPalette::Base);
  QPalette look = SpellResult->palette();
  look.setColor(QPalette::Text, same ? ink : paper);
  look.setColor(QPalette::Base, same ? paper : ink);
  SpellResult->setPalette(look);
  SpellResult->setPlainText(QString::fromStdString(answer));
  // The interface font's average character width to the right of the pad's left edge.
  const int shift = pad->window() ? pad->window()->fontMetrics().averageCharWidth() : 0;
  SpellResult->setGeometry(pad->x() + (shift > 0 ? shift : 10), pad->y() + pad->height() + 1, pad->width(),
                           pad->height());
  SpellResult->show();
  SpellResult->raise();
  // The pad keeps the typed words without the blanks and line breaks around them, the caret at their end.
  QString text = pad->toPlainText();
  while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\r' || text.front() == '\n')) text.remove(0, 1);
  while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.chop(1);
  if (text != pad->toPlainText()) pad->setPlainText(text);
  QTextCursor end = pad->textCursor();
  end.movePosition(QTextCursor::End);
  pad->setTextCursor(end);
  return true;
}
