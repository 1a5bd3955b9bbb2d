// TComponentHost: what the text components show beside their own words: the spell pad's font and
// colour, fonts of translations shown in place, the case switch of spell pads and the one-line rule of
// their memo.
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "collection/database.h"
#include "collection/ui/qt_fonts.h"
#include "components/component_data.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "foundation/messages.h"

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
