// The title editor of the element window.
#include "element_window/ui/title_edit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "collection/database.h"
#include "collection/learning_queues.h"
#include "element_window/command_rules.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/messages.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"

namespace {
// The one open editor of the run.
TTitleEdit* openEditor = nullptr;
}  // namespace

// Builds a tool window owned by the element window and bound to one element number, which stays
// the target of saving even if the window moves on to another element. Closing it also deletes it.
TTitleEdit::TTitleEdit(TElWind& window, std::int32_t element, const std::string& title)
    : QWidget(&window, Qt::Tool), TitleElement(element), window_(window) {
  setObjectName("TitleEdit");
  setAttribute(Qt::WA_DeleteOnClose);
  const std::string caption = LearningNeighbours().InterfaceText(18);
  setWindowTitle(caption.empty() ? "Title" : QString::fromStdString(caption));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ButtonPanel = new QWidget(this);
  ButtonPanel->setObjectName("ButtonPanel");
  auto* buttons = new QHBoxLayout(ButtonPanel);
  buttons->setContentsMargins(0, 0, 0, 0);
  auto tool = [this, buttons](const char* name, const char* text, const char* hint) {
    auto* b = new QToolButton(ButtonPanel);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    buttons->addWidget(b);
    return b;
  };
  Save = tool("Save", "&Save", "Save the edited title (Enter)");
  CloseButton = tool("CloseButton", "&Cancel", "Close without saving (Esc)");
  RestoreTitle = tool("RestoreTitle", "&Restore", "Restore the last saved title");
  layout->addWidget(ButtonPanel);
  TitleMemo = new QPlainTextEdit(this);
  TitleMemo->setObjectName("TitleMemo");
  TitleMemo->setToolTip("New title for the current element");
  TitleMemo->setFont(window.font());
  TakeMainWindowFont(TitleMemo);
  // Filled before textChanged is connected below, so the initial text does not run
  // TitleMemoChange.
  TitleMemo->setPlainText(QString::fromStdString(title));
  TitleMemo->installEventFilter(this);
  layout->addWidget(TitleMemo, 1);
  connect(TitleMemo, &QPlainTextEdit::textChanged, this, [this] { TitleMemoChange(); });
  connect(Save, &QToolButton::clicked, this, [this] { SaveTitle(); });
  connect(CloseButton, &QToolButton::clicked, this, [this] { Cancel(); });
  connect(RestoreTitle, &QToolButton::clicked, this, [this] { RestoreTitleClick(); });
  // From here ShowTitleEditor finds this editor and raises it instead of making a second one.
  openEditor = this;
}

TTitleEdit::~TTitleEdit() {
  if (openEditor == this) openEditor = nullptr;
}

// The taller of the edit line and the buttons sets the height: a font 16 high gives a memo of 26,
// and with buttons that want 30 the editor becomes 30 high.
void TTitleEdit::FitToFont() {
  // The window manager's frame and caption lie outside the client height here. The buttons beside the
  // line keep their captions whole.
  const int memo = QFontMetrics(TitleMemo->font()).height() + 10;
  TitleMemo->setFixedHeight(memo);
  resize(width(), std::max(memo, ButtonPanel->sizeHint().height()));
}

// Needs the editor to be shown already, because the frame height is the difference between outer
// and inner geometry. With the element window at (300, 200), buttons 150 wide, and an editor of 30
// plus a frame of 30, the editor goes to (150, 140), so the memo starts at the window's left edge.
void TTitleEdit::PlaceAboveWindow() {
  const QRect w = window_.frameGeometry();
  const int frame = frameGeometry().height() - geometry().height();
  // Without room above or to the left of the element window the editor starts at the screen's edge,
  // over the element window, and is then kept on the screen.
  const int left = std::max(0, w.left() - ButtonPanel->sizeHint().width());
  const int top = std::max(0, w.top() - (height() + frame));
  // The memo gets the element window's width, but at least 200.
  resize(std::max(w.width() + ButtonPanel->sizeHint().width(), ButtonPanel->sizeHint().width() + 200), height());
  move(left, top);
  KeepFormOnScreen(this);
}

// Runs on typing and on RestoreTitleClick alike; it changes the caption only and stores nothing.
void TTitleEdit::TitleMemoChange() {
  const std::string text = TitleMemo->toPlainText().toStdString();
  // The caption follows only while the window still shows the edited element.
  if (TitleShownLive(text) && window_.ElementNo() == TitleElement) window_.setWindowTitle(QString::fromStdString(text));
}

void TTitleEdit::SaveTitle() {
  const std::string title = TitleEditorText(TitleMemo->toPlainText().toStdString());
  TDatabase& db = TheCollection();
  // A handler, when set, replaces both database writes below and also receives empty titles.
  if (window_.OnSetElementTitle) {
    window_.OnSetElementTitle(TitleElement, title);
  } else if (title.empty()) {
    db.SetChildTitle(TitleElement, db.CollectionName);
  } else {
    db.SetElementTitle(TitleElement, title);
  }
  // The editor does not block the element window, so another element may be on show by now; its
  // caption and title component must then stay as they are.
  const bool same = window_.ElementNo() == TitleElement;
  if (same) {
    std::string shown;
    // Read back because the title on display can differ from the typed one, for example when it
    // was left empty.
    db.GetDisplayTitle(TitleElement, shown);
    window_.setWindowTitle(QString::fromStdString(shown));
    // A title typed by hand no longer follows a component.
    TComponentHost& host = window_.Components();
    int n = host.TitleComponent;
    if (n != 0) {
      std::string text;
      // A component number beyond the current count leaves the text empty instead of reading a
      // component that is not there.
      if (n <= host.ComponentData().ComponentNo) host.ComponentData().GetComponentPlainText(n, text);
      // If the component's text is "Paris" and the title shown is also "Paris", the link stays;
      // with "Paris, France" it is cut.
      if (TitleEditorText(text) != shown) host.TitleComponent = 0;
    }
  }
  Finish();
}

// Typing may have changed the window's caption, so it is set again from the stored title of the
// element shown now, which need not be TitleElement. With no element shown the caption is left
// alone.
void TTitleEdit::Cancel() {
  if (window_.ElementNo() != 0) {
    std::string shown;
    TheCollection().GetDisplayTitle(window_.ElementNo(), shown);
    window_.setWindowTitle(QString::fromStdString(shown));
  }
  Finish();
}

// Takes the title from the collection at this moment, not the one the editor was opened with.
// Setting the text fires textChanged, so the caption can follow; nothing is stored until Save.
void TTitleEdit::RestoreTitleClick() {
  std::string shown;
  TheCollection().GetDisplayTitle(TitleElement, shown);
  TitleMemo->setPlainText(QString::fromStdString(shown));
}

void TTitleEdit::Finish() {
  // Taken before close(), which schedules this editor's deletion, so that the calls after it no
  // longer go through the editor.
  TElWind& window = window_;
  close();
  window.ActivateWindow();
  window.SetDefaultFocus();
}

bool TTitleEdit::eventFilter(QObject* watched, QEvent* e) {
  // Enter and Esc belong to the editor, not to a window shortcut of the same key.
  if (watched == TitleMemo && e->type() == QEvent::ShortcutOverride) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      // An accepted ShortcutOverride makes Qt send the key on as an ordinary KeyPress, which the
      // branch below then handles.
      e->accept();
      return true;
    }
  }
  if (watched == TitleMemo && e->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(e);
    // Returning true keeps the key from the memo, which would otherwise insert a line break on
    // Enter.
    if (TitleMemoKeyDown(k->key())) return true;
  }
  return QWidget::eventFilter(watched, e);
}

bool TTitleEdit::TitleMemoKeyDown(int key) {
  if (key == Qt::Key_Escape) {
    Cancel();
    return true;
  }
  // Any Enter saves: a line break comes only from a paste.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    SaveTitle();
    return true;
  }
  return false;
}

// ---- the element window's side ----

TTitleEdit* TElWind::TitleEditor() const { return openEditor; }

// While an editor is open it is only brought to the front: element and title are ignored, and the
// text typed so far is kept.
void TElWind::ShowTitleEditor(std::int32_t element, const std::string& title) {
  if (openEditor) {
    openEditor->show();
    openEditor->raise();
    openEditor->activateWindow();
    return;
  }
  // Showing the editor takes activation from the element window, so the lock spans its creation
  // and placement; the returned value must go back to UnlockDeactivation.
  const bool changed = core_->LockDeactivation(true);
  auto* editor = new TTitleEdit(*this, element, title);
  // The order matters: the height must be fixed before placing, and the frame is known only after
  // show().
  editor->FitToFont();
  editor->show();
  editor->PlaceAboveWindow();
  core_->UnlockDeactivation(changed);
  editor->raise();
  editor->activateWindow();
  editor->TitleMemo->setFocus();
  editor->TitleMemo->selectAll();
}

// Discards unsaved text through Cancel. True means that an editor was open, even when closing it
// raised an error, which is reported here and not passed on.
bool TElWind::CloseTitleEditor() {
  if (!openEditor) return false;
  try {
    openEditor->Cancel();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error closing the title editor", &e);
  }
  return true;
}
