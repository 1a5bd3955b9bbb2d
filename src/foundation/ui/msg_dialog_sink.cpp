/*
 * Turns each request of the message layer into a modal dialog, waits for the user and hands the
 * answer back as a plain value. The methods keep no state between calls. Each one builds a
 * TArrowOverBox before its dialog, so the wait cursor returns only after the dialog is gone. Where
 * a question can be cancelled, the caller gets false, -1, mrCancel or an empty string.
 */
#include "foundation/ui/msg_dialog_sink.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>

#include "foundation/ui/msg_dialog.h"
#include "foundation/ui/small_dialogs_choice.h"
#include "foundation/ui/small_dialogs_input.h"
#include "foundation/ui/small_dialogs_interval.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

QWidget* Owner() { return MessageOwner(); }

// A box asked while the program shows the wait cursor takes the arrow; the wait cursor comes back after.
class TArrowOverBox {
 public:
  // Qt keeps override cursors on a stack: the arrow is pushed over the cursor in force, and
  // waiting_ remembers that one entry has to be popped again. With no override cursor set, nothing
  // is pushed.
  TArrowOverBox() : waiting_(QGuiApplication::overrideCursor() != nullptr) {
    if (waiting_) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~TArrowOverBox() {
    // The second test covers a stack that was emptied while the box was open.
    if (waiting_ && QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }
  // A copy would pop the stack a second time.
  TArrowOverBox(const TArrowOverBox&) = delete;
  TArrowOverBox& operator=(const TArrowOverBox&) = delete;

 private:
  bool waiting_;
};

// The standard confirmation with Yes, No, Cancel and All.
int ConfirmWithAll(const std::string& text) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), Q(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::YesToAll, Owner());
  box.setTextFormat(Qt::PlainText);  // names from files and collections are text, never markup
  box.setDefaultButton(QMessageBox::Yes);
  switch (box.exec()) {
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::YesToAll: return mrAll;
    // Esc and the title bar's close button count as Cancel and end up here.
    default: return mrCancel;
  }
}
}  // namespace

int TMsgDialogSink::Show(const TMessageRequest& request) {
  const TArrowOverBox arrow;
  if (request.kind == TMsgDlgKind::YesNoCancelAll) return ConfirmWithAll(request.text);
  return ShowMsgDialog(request);
}

bool TMsgDialogSink::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  const TArrowOverBox arrow;
  bool ok = false;
  // ok tells a confirmed empty field from a cancelled box, since getText returns an empty string
  // for both.
  const QString text = QInputDialog::getText(Owner(), Q(caption), Q(prompt), QLineEdit::Normal, Q(value), &ok);
  if (ok) value = text.toStdString();
  return ok;
}

bool TMsgDialogSink::InputMemo(const std::string& caption, const std::string& prompt, std::string& value) {
  const TArrowOverBox arrow;
  TInputDlg dlg(Owner());
  dlg.Setup(caption, prompt, value);
  if (dlg.exec() != QDialog::Accepted) return false;
  value = dlg.Text();
  return true;
}

int TMsgDialogSink::ChooseOption(const TChoiceRequest& request) {
  const TArrowOverBox arrow;
  TChoicesDlg dlg(Owner());
  dlg.Setup(request.message, request.keys, request.texts, request.defaultIndex);
  if (dlg.exec() != QDialog::Accepted) return -1;
  // This too is -1 when no option is checked, as with an empty list of texts.
  return dlg.ItemIndex();
}

std::string TMsgDialogSink::ChooseCheckedLetters(const TChecksRequest& request) {
  const TArrowOverBox arrow;
  TChecksDlg dlg(Owner());
  dlg.Setup(request.message, request.letters, request.texts);
  // The result of exec is not needed: TChecksDlg::done empties Chosen unless the dialog was
  // accepted.
  dlg.exec();
  return dlg.Chosen;
}

bool TMsgDialogSink::GetInterval(TIntervalRequest& request) {
  const TArrowOverBox arrow;
  TGetIntervalDlg dlg(Owner());
  dlg.Interval = request.interval;
  dlg.MinInterval = request.min;
  dlg.MaxInterval = request.max;
  (request.dateActive ? static_cast<QWidget*>(dlg.DateEdit) : dlg.IntervalEdit)->setFocus();
  if (dlg.exec() != QDialog::Accepted) return false;
  // Written only after OK, so a cancelled dialog leaves the caller's interval as it was.
  request.interval = dlg.Interval;
  return true;
}

int TMsgDialogSink::AskPassword(const TPasswordRequest& request) {
  const TArrowOverBox arrow;
  TPasswordDlg dlg(Owner());
  dlg.Setup(request.prompt, request.tryClose, request.changed);
  return dlg.exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TMsgDialogSink::SystemMessage(const std::string& text, const std::string& caption) {
  const TArrowOverBox arrow;
  QMessageBox box(QMessageBox::Warning, caption.empty() ? QApplication::applicationDisplayName() : Q(caption), Q(text),
                  QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
