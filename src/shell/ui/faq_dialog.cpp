/*
 * Lets the user answer a mailed question and hands the result to SendFAQAnswer. The constructor
 * builds and connects the controls and ends with FormShow, which fills in the stored settings and
 * marks both texts unmodified. Sending gathers the controls into a TFAQAnswer, clears those marks
 * and accepts the dialog. Cancelling and closing the window both go through MayClose, which asks
 * for confirmation if either mark is set. ShowFAQDialog runs the dialog modally and reads the
 * texts from it afterwards.
 */
#include "shell/ui/faq_dialog.h"
#include "foundation/ui/ui_helpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "exchange/file_choosers.h"
#include "collection/database.h"
#include "collection/settings.h"
#include "element_window/ui/el_wind.h"
#include "foundation/messages.h"
#include "foundation/ui/window_placement_ui.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "shell/faq.h"
#include "shell/ui/kr_main.h"

namespace {
// Both helpers convert as UTF-8, so text outside ASCII survives the way through std::string and
// back.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
constexpr const char* kSupportAddress = "support@korvantis.org";
}  // namespace

// Keeps its own copy of the reference for SendAnswer. The controls are created without a parent;
// adding the layouts to outer makes them children of the dialog, which then deletes them.
TFAQDlg::TFAQDlg(const std::string& question, const TReference& reference, QWidget* parent)
    : QDialog(parent), Reference(reference) {
  setObjectName("FAQDlg");
  setWindowTitle("Answer a question");
  auto* outer = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // The sender is preferred and the author stands in when the sender is empty; the address below
  // follows the same order.
  NameL = new QLineEdit(Q(!reference.Sender.empty() ? reference.Sender : reference.Author));
  NameL->setObjectName("NameL");
  form->addRow("Asked by:", NameL);
  auto* address = new QHBoxLayout;
  AddrCombo = new QComboBox;
  AddrCombo->setObjectName("AddrCombo");
  // Must come before setEditText, which has no effect on a combo box that is not editable.
  AddrCombo->setEditable(true);
  AddrCombo->setEditText(Q(!reference.SenderEMail.empty() ? reference.SenderEMail : reference.AuthorEMail));
  AddrBook = new QToolButton;
  AddrBook->setObjectName("AddrBook");
  AddrBook->setText("Support");
  AddrBook->setToolTip("Send the answer to the Korvantis support");
  address->addWidget(AddrCombo, 1);
  address->addWidget(AddrBook);
  form->addRow("Address:", address);
  SubjectL = new QLineEdit(Q(reference.Title));
  SubjectL->setObjectName("SubjectL");
  form->addRow("Subject:", SubjectL);
  SenderNameL = new QLineEdit;
  SenderNameL->setObjectName("SenderNameL");
  form->addRow("Answered by:", SenderNameL);
  auto* path = new QHBoxLayout;
  FAQPath = new QLineEdit;
  FAQPath->setObjectName("FAQPath");
  ChooseFAQPath = new QToolButton;
  ChooseFAQPath->setObjectName("ChooseFAQPath");
  ChooseFAQPath->setText("...");
  path->addWidget(FAQPath, 1);
  path->addWidget(ChooseFAQPath);
  form->addRow("FAQ file:", path);
  outer->addLayout(form);
  outer->addWidget(new QLabel("Question:"));
  Question = new QPlainTextEdit(Q(question));
  Question->setObjectName("Question");
  outer->addWidget(Question);
  outer->addWidget(new QLabel("Answer:"));
  Answer = new QPlainTextEdit;
  Answer->setObjectName("Answer");
  outer->addWidget(Answer, 1);
  auto* bottom = new QHBoxLayout;
  HTMLFAQBox = new QCheckBox("&HTML FAQ");
  HTMLFAQBox->setObjectName("HTMLFAQBox");
  WikiFAQBox = new QCheckBox("&Wiki FAQ");
  WikiFAQBox->setObjectName("WikiFAQBox");
  OK = new QPushButton("&Send");
  OK->setObjectName("OK");
  // Enter in one of the single-line fields therefore sends the answer; in the two text boxes it
  // starts a new line.
  OK->setDefault(true);
  Cancel = new QPushButton("Cancel");
  Cancel->setObjectName("Cancel");
  bottom->addWidget(HTMLFAQBox);
  bottom->addWidget(WikiFAQBox);
  bottom->addStretch(1);
  bottom->addWidget(OK);
  bottom->addWidget(Cancel);
  outer->addLayout(bottom);
  resize(560, 520);
  TakeMainWindowFont(this);

  // One of the two FAQ forms always stays on.
  connect(HTMLFAQBox, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) WikiFAQBox->setChecked(true);
  });
  // The two handlers cannot chase each other. Switching Wiki off while HTML is off turns HTML on;
  // its handler then gets on = true and does nothing.
  connect(WikiFAQBox, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) HTMLFAQBox->setChecked(true);
  });
  connect(AddrBook, &QToolButton::clicked, this, [this] {
    AddrCombo->setEditText(kSupportAddress);
    AddrCombo->setEnabled(true);
  });
  connect(ChooseFAQPath, &QToolButton::clicked, this, [this] { ChooseFAQPathClick(); });
  connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(Cancel, &QPushButton::clicked, this, [this] { reject(); });
  // Comes last because it needs the controls to exist and the check box handlers to be connected.
  FormShow();
}

// Loads the stored sender name, FAQ path and check boxes, then resets the modified marks so that
// from here on they stand for the user's edits.
void TFAQDlg::FormShow() {
  SenderNameL->setText(Q(CollectionSettings.MailUser));
  FAQPath->setText(Q(CollectionSettings.FAQFile));
  // Null without an open collection; the boxes then take the same defaults as for missing entries,
  // HTML on and Wiki off.
  const TIniFile* settings = CollectionIsOpen() ? TheCollection().Settings.get() : nullptr;
  HTMLFAQBox->setChecked(settings ? settings->ReadBool("E-mail", "FAQ HTML", true) : true);
  WikiFAQBox->setChecked(settings ? settings->ReadBool("E-mail", "FAQ Wiki", false) : false);
  Question->document()->setModified(false);
  Answer->document()->setModified(false);
}

void TFAQDlg::ChooseFAQPathClick() {
  const std::string chosen = ChooseFileAt(FAQPath->text().toStdString(), false, "*.htm");
  // An empty result leaves the path in the field as it was.
  if (!chosen.empty()) FAQPath->setText(QString::fromStdString(chosen));
}

// The modified marks are cleared after SendFAQAnswer returns, so if it throws, the texts still
// count as unsent and closing asks about them.
void TFAQDlg::SendAnswer() {
  TFAQAnswer a;
  a.Name = S(NameL->text());
  a.Address = S(AddrCombo->currentText());
  a.Subject = S(SubjectL->text());
  a.Question = S(Question->toPlainText());
  a.Answer = S(Answer->toPlainText());
  a.SenderName = S(SenderNameL->text());
  // Element 0 stands for no element window.
  a.Element = ElWind ? ElWind->ElementNo() : 0;
  a.HTML = HTMLFAQBox->isChecked();
  a.Wiki = WikiFAQBox->isChecked();
  a.FAQPath = S(FAQPath->text());
  SendFAQAnswer(a, Reference);
  // The field shows the path that a holds after the send.
  FAQPath->setText(Q(a.FAQPath));
  Question->document()->setModified(false);
  Answer->document()->setModified(false);
}

void TFAQDlg::OKClick() {
  // Runs before accept(), so an exception from sending leaves the dialog open with its texts.
  SendAnswer();
  accept();
}

// Says whether the dialog may go away, asking first if the question or the answer was edited. The
// sender name is stored before the question, so it is kept even when the user decides to stay.
bool TFAQDlg::MayClose() {
  CollectionSettings.MailUser = S(SenderNameL->text());
  if (!Question->document()->isModified() && !Answer->document()->isModified()) return true;
  // Both No and Cancel keep the dialog open.
  return AskYesNoCancel("Abandon message?") == mrYes;
}

// Replaces QDialog's handler, which would call reject() and so reach MayClose that way; here the
// user is asked once.
void TFAQDlg::closeEvent(QCloseEvent* e) {
  if (MayClose())
    e->accept();
  else
    e->ignore();
}

void TFAQDlg::changeEvent(QEvent* e) {
  FollowActivationPlacement(this, e, "FAQDlg");
  QDialog::changeEvent(e);
}

// Reached by the Cancel button and the Esc key; when MayClose refuses, the dialog simply stays
// open.
void TFAQDlg::reject() {
  if (MayClose()) QDialog::reject();
}

std::string ShowFAQDialog(std::string& question, TReference& reference) {
  // The main window is the parent when there is no element window.
  QWidget* owner = ElWind ? static_cast<QWidget*>(ElWind) : static_cast<QWidget*>(KRMain);
  TFAQDlg dialog(question, reference, owner);
  dialog.exec();
  // The dialog is a local object that still exists after exec() returns, so its texts can be read
  // here.
  question = S(dialog.Question->toPlainText());
  return S(dialog.Answer->toPlainText());
}
