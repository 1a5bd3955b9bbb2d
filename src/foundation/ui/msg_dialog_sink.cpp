#include "foundation/ui/msg_dialog_sink.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include "foundation/ui/msg_dialog.h"
#include "foundation/ui/small_dialogs_choice.h"
#include "foundation/ui/small_dialogs_input.h"
#include "foundation/ui/small_dialogs_interval.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

QWidget* Owner() { return MessageOwner(); }

// The standard confirmation with Yes, No, Cancel and All.
int ConfirmWithAll(const std::string& text) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), Q(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::YesToAll, Owner());
  box.setDefaultButton(QMessageBox::Yes);
  switch (box.exec()) {
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::YesToAll: return mrAll;
    default: return mrCancel;
  }
}
}  // namespace

int TMsgDialogSink::Show(const TMessageRequest& request) {
  if (request.kind == TMsgDlgKind::YesNoCancelAll) return ConfirmWithAll(request.text);
  return ShowMsgDialog(request);
}

bool TMsgDialogSink::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  bool ok = false;
  const QString text = QInputDialog::getText(Owner(), Q(caption), Q(prompt), QLineEdit::Normal, Q(value), &ok);
  if (ok) value = text.toStdString();
  return ok;
}

bool TMsgDialogSink::InputMemo(const std::string& caption, const std::string& prompt, std::string& value) {
  TInputDlg dlg(Owner());
  dlg.Setup(caption, prompt, value);
  if (dlg.exec() != QDialog::Accepted) return false;
  value = dlg.Text();
  return true;
}

int TMsgDialogSink::ChooseOption(const TChoiceRequest& request) {
  TChoicesDlg dlg(Owner());
  dlg.Setup(request.message, request.keys, request.texts, request.defaultIndex);
  if (dlg.exec() != QDialog::Accepted) return -1;
  return dlg.ItemIndex();
}

std::string TMsgDialogSink::ChooseCheckedLetters(const TChecksRequest& request) {
  TChecksDlg dlg(Owner());
  dlg.Setup(request.message, request.letters, request.texts);
  dlg.exec();
  return dlg.Chosen;
}

bool TMsgDialogSink::GetInterval(TIntervalRequest& request) {
  TGetIntervalDlg dlg(Owner());
  dlg.Interval = request.interval;
  dlg.MinInterval = request.min;
  dlg.MaxInterval = request.max;
  (request.dateActive ? static_cast<QWidget*>(dlg.DateEdit) : dlg.IntervalEdit)->setFocus();
  if (dlg.exec() != QDialog::Accepted) return false;
  request.interval = dlg.Interval;
  return true;
}

int TMsgDialogSink::AskPassword(const TPasswordRequest& request) {
  TPasswordDlg dlg(Owner());
  dlg.Setup(request.prompt, request.tryClose, request.changed);
  return dlg.exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TMsgDialogSink::SystemMessage(const std::string& text) {
  QMessageBox::warning(nullptr, QApplication::applicationDisplayName(), Q(text));
}
