/*
 * Edits a component's text and its translation in two memos laid over the component, and writes
 * the pair back through the registries. ShowFor records the host, element, text member and screen
 * rectangle, then calls Prepare, which loads the translation and places the window. Saving is tied
 * to hiding: the close button, the popup menu and HideTranslationEditor all lead to hideEvent,
 * which calls SaveTranslation. The modified flags of the two documents decide whether anything is
 * written, so loading has to end by clearing them.
 */
#include "element_window/ui/translation_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStyle>

#include "collection/database.h"
#include "collection/ui/qt_fonts.h"
#include "components/component_data.h"
#include "element_window/translation_layout.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/component_host.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "registries/registry.h"

namespace {
// The QPointer turns null when the window's owner destroys it, so TranslationEditor then makes a
// new window instead of using a dangling one.
QPointer<TTranslationDlg>& TheWindow() {
  static QPointer<TTranslationDlg> window;
  return window;
}

// Changes ASCII letters only, so the bytes of multi-byte characters pass through untouched. "new
// WORD" becomes "New word".
std::string Capitalised(std::string s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i == 0 && c >= 'a' && c <= 'z') s[i] = char(c - 32);
    if (i > 0 && c >= 'A' && c <= 'Z') s[i] = char(c + 32);
  }
  return s;
}

// Estimates the frame and caption from the widget style, since the window may not have been shown
// yet. With no screen at all, the screen size keeps the initial values of TWindowMetrics.
TWindowMetrics SystemMetrics(QWidget* w) {
  TWindowMetrics m;
  m.FrameX = m.FrameY = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2;
  m.Caption = w->style()->pixelMetric(QStyle::PM_TitleBarHeight);
  if (QScreen* s = w->screen() ? w->screen() : QApplication::primaryScreen()) {
    m.ScreenWidth = s->availableGeometry().width();
    m.ScreenHeight = s->availableGeometry().height();
  }
  return m;
}
}  // namespace

TTranslationDlg::TTranslationDlg(TDatabase& db, QWidget* owner) : QDialog(owner), db_(db) {
  // FormCreate
  setObjectName("TranslationDlg");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromStdString(Capitalised(db.TranslationName)));
  TextMemo = new QPlainTextEdit(this);
  TextMemo->setObjectName("TextMemo");
  TranslationMemo = new QPlainTextEdit(this);
  TranslationMemo->setObjectName("TranslationMemo");
  for (QPlainTextEdit* m : {TextMemo, TranslationMemo}) {
    m->installEventFilter(this);
    m->setTabChangesFocus(false);
    m->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m, &QWidget::customContextMenuRequested, this,
            [this, m](const QPoint& at) { PopupMenu->popup(m->mapToGlobal(at)); });
  }
  PopupMenu = new QMenu(this);
  // Both entries only hide the window, so either one saves the pair through hideEvent.
  for (const auto& [name, text] : {std::pair{"Close1", tr("&Close")}, std::pair{"Hide1", tr("&Hide")}}) {
    QAction* a = PopupMenu->addAction(text, this, &QWidget::hide);
    a->setObjectName(name);
  }
  // Stays set until Prepare, so that resize events arriving before a component is chosen do not
  // lay out the memos for a component of size zero.
  ResizeLock = true;
  Arranging = false;
  ApplyAccessLevel();
}

TTranslationDlg::~TTranslationDlg() = default;

void TTranslationDlg::ApplyAccessLevel() {
  const bool full = CurrentAccessLevel() == alFullAccess;
  TextMemo->setEnabled(full);
  TranslationMemo->setEnabled(full);
}

// Only an empty text gives a message; a number out of range, a missing registry or another
// component type is refused silently. A refusal comes before anything is changed, so a window
// already open keeps its pair.
bool TTranslationDlg::ShowFor(TComponentHost& host, int n) {
  TComponentData& data = host.ComponentData();
  if (n < 1 || n > data.ComponentNo || !db_.TranslationRegistry) return false;
  const std::uint8_t type = data.GetComponentType(n);
  if (type != ctText && type != ctSpell && type != ctSound && type != ctRTF) return false;
  const std::string text = host.GetComponentText(n);
  if (text.empty()) {
    ShowInformation("Cannot translate empty strings");
    return false;
  }
  // The previous pair must be saved before host_, element_ and member_ are replaced, or its memos
  // would be written to the new component. A hidden window has already saved in hideEvent.
  if (isVisible()) SaveTranslation();
  // Kept as a plain pointer and used again when the pair is saved, so the host has to outlive the
  // edit.
  host_ = &host;
  element_ = host.LoadedElement();
  member_ = data.GetTextItem(n);
  TranslatedComponent = std::uint8_t(n);
  QWidget* control = host.Control(n);
  int l, t, w, h;
  host.ComponentRect(n, l, t, w, h);
  // The rectangle is relative to the control's parent, while this window is placed in screen
  // coordinates.
  const QPoint corner = control && control->parentWidget() ? control->parentWidget()->mapToGlobal(QPoint(l, t))
                                                           : QPoint(l, t);
  ComponentLeft = corner.x();
  ComponentTop = corner.y();
  ComponentWidth = w;
  ComponentHeight = h;
  // The text in the component's font, colour and alignment; the translation in the translation font.
  TFont font;
  QFont shown = control ? control->font() : TextMemo->font();
  if (host.GetComponentFont(n, font)) shown = ToQFont(font, shown);
  TextMemo->setFont(shown);
  // Starts from a copy of the component's font, so the text memo keeps its own font whatever
  // ApplyTranslationFont changes.
  TFont translationFont = font;
  db_.ApplyTranslationFont(translationFont);
  TranslationMemo->setFont(ToQFont(translationFont, shown));
  const QColor color = ComponentColorToQColor(host.GetComponentColor(n), palette().color(QPalette::Base));
  for (QPlainTextEdit* m : {TextMemo, TranslationMemo}) {
    QPalette pal = m->palette();
    pal.setColor(QPalette::Base, color);
    m->setPalette(pal);
  }
  const Qt::Alignment alignment = data.GetAlignment(n) == 2   ? Qt::AlignHCenter
                                  : data.GetAlignment(n) == 1 ? Qt::AlignRight
                                                              : Qt::AlignLeft;
  TextMemo->setPlainText(QString::fromStdString(StoredToShown(text)));
  for (QPlainTextEdit* m : {TextMemo, TranslationMemo}) {
    QTextOption option = m->document()->defaultTextOption();
    option.setAlignment(alignment);
    m->document()->setDefaultTextOption(option);
  }
  ApplyAccessLevel();
  Prepare();
  show();
  raise();
  TranslationMemo->setFocus();
  return true;
}

// ResizeLock is released before placing, so that the resize caused by PlaceWindow, and later ones
// by the user, arrange the memos.
void TTranslationDlg::Prepare() {
  LoadTranslation();
  ResizeLock = false;
  PlaceWindow();
}

void TTranslationDlg::LoadTranslation() {
  // Showing writes nothing: the text is stored and the registry filled out only when the user edits.
  std::string translation;
  // Without a text member, or with one past the registry's end, the translation stays empty and is
  // shown as unknown.
  if (member_ > 0 && db_.TranslationRegistry && member_ <= db_.TranslationRegistry->HighestPosition)
    db_.TranslationRegistry->GetMemberText(member_, translation);
  // No translation yet shows a question mark, selected, for the user to type over.
  const bool unknown = translation.empty() || translation == "?";
  TranslationMemo->setPlainText(unknown ? QStringLiteral("?") : QString::fromStdString(StoredToShown(translation)));
  if (unknown) TranslationMemo->selectAll();
  // Filling the memos is not an edit. With both flags cleared, closing the window untouched writes
  // neither the text nor the question mark.
  TextMemo->document()->setModified(false);
  TranslationMemo->document()->setModified(false);
}

// Turns the outer box into the client area that setGeometry expects. With a frame of 4, a caption
// of 24 and a box of 300 by 200 at (100, 50), the client area is 292 by 168 at (104, 78). The size
// never falls below 1.
void TTranslationDlg::PlaceWindow() {
  try {
    const TWindowMetrics m = Metrics ? Metrics() : SystemMetrics(this);
    const TLayoutBox b = PlaceTranslationWindow(ComponentLeft, ComponentTop, ComponentWidth, ComponentHeight, m);
    // The outer box less the frame and caption the window system adds.
    setGeometry(b.Left + m.FrameX, b.Top + m.Caption + m.FrameY, std::max(1, b.Width - 2 * m.FrameX),
                std::max(1, b.Height - m.Caption - 2 * m.FrameY));
    // Called directly because setGeometry sends no immediate resize event when the size is
    // unchanged or the window is still hidden.
    ArrangeMemos();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error sizing translation dialog", &e);
  }
}

void TTranslationDlg::ArrangeMemos() {
  if (Arranging) return;
  Arranging = true;
  try {
    TLayoutBox text, translation;
    ArrangeTranslationMemos(width(), height(), ComponentWidth, ComponentHeight, text, translation);
    TextMemo->setGeometry(text.Left, text.Top, text.Width, text.Height);
    TranslationMemo->setGeometry(translation.Left, translation.Top, translation.Width, translation.Height);
    Arranging = false;
  } catch (const std::exception& e) {
    // The guard stays set: the memos keep their bounds, and later resizes do not repeat the message.
    ShowErrorWithException("Resizing error", &e);
  }
}

void TTranslationDlg::SaveTranslation() {
  try {
    if (!TextMemo->document()->isModified() && !TranslationMemo->document()->isModified()) return;
    // Cleared before the write, so a pair that is refused or fails is not tried again at the next
    // hide unless the user edits it further.
    TextMemo->document()->setModified(false);
    TranslationMemo->document()->setModified(false);
    if (CurrentAccessLevel() != alFullAccess || !db_.TextRegistry || !db_.TranslationRegistry) return;
    const std::string text = ShownToStored(TextMemo->toPlainText().toStdString());
    const std::string translation = ShownToStored(TranslationMemo->toPlainText().toStdString());
    // The result is the member that now holds the pair. If it is the old one, the component's link
    // is already right; zero or less leaves the link alone.
    const std::int32_t member = db_.TextRegistry->ReplaceTranslation(member_, text, translation);
    if (member <= 0 || member == member_) return;
    const int n = TranslatedComponent;
    member_ = member;
    // The live components are changed only while the host still has this element loaded and the
    // ShownElement hook, if set, agrees. Otherwise the link goes to the stored element.
    const bool shown = host_ && host_->LoadedElement() == element_ && (!ShownElement || ShownElement() == element_);
    // The component may have been removed since the window opened, so its number is checked again
    // here and in the stored branch.
    if (shown && n <= host_->ComponentData().ComponentNo) {
      host_->SetComponentMember(n, member, true);
      if (OnSaveElement) OnSaveElement();
    } else if (element_ > 0) {
      // The element has been left: its stored components take the link.
      TComponentData stored(&db_);
      stored.Load(element_);
      if (n <= stored.ComponentNo && stored.SetRegistryMember(n, member, rkText)) stored.Save(element_);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot save translation", &e);
  }
}

void TTranslationDlg::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  if (!ResizeLock) ArrangeMemos();
}

void TTranslationDlg::hideEvent(QHideEvent* e) {
  SaveTranslation();
  QDialog::hideEvent(e);
}

// The close request is refused and turned into a hide, which keeps the single window alive for
// reuse and saves through hideEvent.
void TTranslationDlg::closeEvent(QCloseEvent* e) {
  e->ignore();
  hide();
}

bool TTranslationDlg::TextMemoKeyDown(QObject* sender, int key) {
  try {
    // All four keys simply switch to the other memo, whatever their direction, because there are
    // only two.
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_PageUp && key != Qt::Key_PageDown) return false;
    (sender == TextMemo ? TranslationMemo : TextMemo)->setFocus();
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing keystrokes in translation", &e);
    return false;
  }
}

// Returning true stops the key here, so the memo neither inserts a tab nor scrolls a page.
bool TTranslationDlg::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && (watched == TextMemo || watched == TranslationMemo) &&
      TextMemoKeyDown(watched, static_cast<QKeyEvent*>(e)->key()))
    return true;
  return QDialog::eventFilter(watched, e);
}

// While the window exists, db and owner are ignored: it keeps those of the first call.
TTranslationDlg& TranslationEditor(TDatabase& db, QWidget* owner) {
  if (!TheWindow()) TheWindow() = new TTranslationDlg(db, owner);
  return *TheWindow();
}

void ApplyTranslationEditorAccess() {
  if (TheWindow()) TheWindow()->ApplyAccessLevel();
}

void HideTranslationEditor() {
  try {
    if (TheWindow() && TheWindow()->isVisible()) TheWindow()->hide();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error hiding translation editor", &e);
  }
}
