/*
 * Asks the user for a multi-line text or for a password. In both dialogs Setup() fills in the
 * contents before showing. The text dialog sends Cancel, Escape and the window frame through its
 * own reject(), which looks at the document's modified flag before letting typed text go. The
 * password dialog sends OK and the window frame through TryClose(), where the caller's callback
 * decides, while its Cancel button skips that check.
 */
#include "foundation/ui/small_dialogs_input.h"
#include "foundation/ui/ui_helpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "foundation/ui/window_placement_ui.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
const char* const PlacementName = "Text Input";
}  // namespace

// ---- TInputDlg ----

TInputDlg::TInputDlg(QWidget* owner) : QDialog(owner) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  TakeMainWindowFont(this);
  Label1 = new QLabel(this);
  Label1->setTextFormat(Qt::PlainText);
  Memo1 = new QPlainTextEdit(this);
  // The memo would take Enter as a new line, so eventFilter() has to see its keys first.
  Memo1->installEventFilter(this);
  ToolBar1 = new QToolBar(this);
  ToolBar1->setMovable(false);
  auto* spacer = new QWidget(ToolBar1);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ToolBar1->addWidget(spacer);
  OK = new QToolButton(ToolBar1);
  OK->setText(QStringLiteral("OK"));
  OK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  OK->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  OK->setToolTip(QStringLiteral("Accept (Ctrl+Enter)"));
  Cancel = new QToolButton(ToolBar1);
  Cancel->setText(QStringLiteral("Cancel"));
  Cancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  Cancel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  Cancel->setToolTip(QStringLiteral("Cancel (Esc)"));
  ToolBar1->addWidget(OK);
  ToolBar1->addWidget(Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Memo1, 1);
  layout->addWidget(ToolBar1);
  resize(500, 300);
  connect(OK, &QToolButton::clicked, this, &TInputDlg::OKClick);
  connect(Cancel, &QToolButton::clicked, this, &TInputDlg::CancelClick);
}

void TInputDlg::Setup(const std::string& caption, const std::string& prompt, const std::string& text) {
  setWindowTitle(Q(caption));
  // The margins are part of the text: "Name" becomes an empty line, then three spaces and "Name",
  // then another empty line. Only the first line of a longer prompt is indented.
  Label1->setText(QStringLiteral("\n   ") + Q(prompt) + QLatin1Char('\n'));
  Memo1->setPlainText(Q(text));
  // reject() reads this flag, so the text supplied here must count as unchanged; otherwise Cancel
  // could ask about text nobody typed.
  Memo1->document()->setModified(false);
}

std::string TInputDlg::Text() const { return Memo1->toPlainText().toStdString(); }

void TInputDlg::OKClick() { accept(); }
void TInputDlg::CancelClick() { reject(); }

// Closes at once when nothing was edited; otherwise the answer picks between accepting, dropping
// the text and staying open. QDialog's own close handling calls this too, so the window frame asks
// the same question.
void TInputDlg::reject() {
  if (!Memo1->document()->isModified()) {
    QDialog::reject();
    return;
  }
  // Enter on the question keeps what was typed.
  switch (AskYesNoCancel("Save changes?")) {
    case mrYes: accept(); break;
    case mrNo: QDialog::reject(); break;
    default: break;  // stays open
  }
}

void TInputDlg::showEvent(QShowEvent* event) {
  TakeMainWindowFont(this);
  QDialog::showEvent(event);
  Memo1->setFocus();
}

// Restores the stored placement when the window becomes active and saves it when it stops being
// active. Other changes, such as a new font, get the base handling only.
void TInputDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  // An exception must not escape from a Qt event handler into the event loop, so a failure ends
  // here as a message.
  try {
    if (isActiveWindow())
      RestoreFormPlacement(this, PlacementName);
    else
      SaveFormPlacement(this, PlacementName);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot save the window placement", &e);
  }
}

bool TInputDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo1 && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Escape) {
      reject();
      // Consumed even if the dialog stayed open: passed on, the same Escape could reach QDialog
      // and raise the question twice.
      return true;
    }
    // Ctrl or Alt with either Enter key accepts; Enter alone, or with Shift, goes on to the memo.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
        (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      OKClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ---- TPasswordDlg ----

TPasswordDlg::TPasswordDlg(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("PasswordDlg"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(QStringLiteral("Password"));
  TakeMainWindowFont(this);
  PasswordCommand = new QLabel(this);
  PasswordCommand->setTextFormat(Qt::PlainText);
  // A long prompt (the note on what the password protects) wraps rather than widening the dialog.
  PasswordCommand->setWordWrap(true);
  PasswordEdit = new QLineEdit(this);
  PasswordEdit->setEchoMode(QLineEdit::Password);
  PasswordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PasswordCommand);
  layout->addWidget(PasswordEdit);
  layout->addLayout(buttons);
  setMinimumWidth(300);
  setMaximumWidth(460);
  connect(OKBtn, &QPushButton::clicked, this, &TPasswordDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TPasswordDlg::CancelBtnClick);
  connect(PasswordEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    // The callback is optional, and calling an empty std::function would throw.
    if (changed_) changed_(text.toStdString());
  });
}

void TPasswordDlg::Setup(const std::string& prompt, std::function<bool(const std::string&)> accepts,
                         std::function<void(const std::string&)> changed) {
  PasswordCommand->setText(Q(prompt));
  accepts_ = std::move(accepts);
  changed_ = std::move(changed);
}

// Asks the callback about the typed text and returns whether the dialog may close. On refusal the
// text is selected and focused, so the next typing replaces it. With no callback set the answer is
// no.
bool TPasswordDlg::TryClose() {
  // The message about a wrong password must not be hidden behind this topmost dialog.
  SetWindowZOrder(this, TZOrder::NotTopmost);
  const bool ok = accepts_ && accepts_(PasswordEdit->text().toStdString());
  SetWindowZOrder(this, TZOrder::Topmost);
  if (!ok) {
    PasswordEdit->selectAll();
    PasswordEdit->setFocus();
  }
  return ok;
}

void TPasswordDlg::OKBtnClick() {
  if (TryClose()) accept();
}

// Cancel always closes, with the cancel result.
void TPasswordDlg::CancelBtnClick() { QDialog::reject(); }

void TPasswordDlg::showEvent(QShowEvent* event) {
  // The prompt from Setup() may wrap to several lines, so the size is settled first; centring
  // before that would use the wrong height.
  adjustSize();
  CenterForm(this);
  QDialog::showEvent(event);
  PasswordEdit->setFocus();
}

// Closing by the window frame obeys the same rule as OK, but gives the cancel result.
void TPasswordDlg::closeEvent(QCloseEvent* event) {
  if (TryClose()) {
    // For a visible dialog QDialog's close handling calls reject(), which gives the cancel result.
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
}
