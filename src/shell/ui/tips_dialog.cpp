#include "shell/ui/tips_dialog.h"
#include "foundation/ui/ui_helpers.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "collection/database.h"
#include "collection/records.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/ui/help_key.h"
#include "platform/paths.h"
#include "foundation/file_copy.h"
#include "foundation/file_utils.h"
#include "foundation/text_files.h"
#include "shell/main_settings.h"
#include "shell/ui/kr_main.h"

std::function<void(TQODDlg&)> QODDialogHook;

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

TQODDlg::TQODDlg(bool& showTips, QWidget* parent) : QDialog(parent), showTips_(showTips) {
  setObjectName("QODDlg");
  setWindowTitle("Question of the day");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // F1 shows the question-of-the-day page.
  SetHelpContext(this, kQODHelpContext);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Question:"));
  Question = new QPlainTextEdit;
  Question->setObjectName("Question");
  Question->setReadOnly(true);
  layout->addWidget(Question);
  layout->addWidget(new QLabel("Answer:"));
  Answer = new QPlainTextEdit;
  Answer->setObjectName("Answer");
  Answer->setReadOnly(true);
  layout->addWidget(Answer);
  ShowTipsBox = new QCheckBox("&Show tips at start-up");
  ShowTipsBox->setObjectName("ShowTipsBox");
  layout->addWidget(ShowTipsBox);
  auto* buttons = new QHBoxLayout;
  NextQuestion = new QPushButton("&Next");
  NextQuestion->setObjectName("NextQuestion");
  NextQuestion->setDefault(true);
  Remember = new QPushButton("&Remember");
  Remember->setObjectName("Remember");
  Remember->setToolTip("Add this question to the collection as a new item");
  DeleteBtn = new QPushButton("&Delete");
  DeleteBtn->setObjectName("DeleteBtn");
  DeleteBtn->setToolTip("Never show this question again");
  CloseBtn = new QPushButton("&Close");
  CloseBtn->setObjectName("CloseBtn");
  for (QPushButton* b : {NextQuestion, Remember, DeleteBtn, CloseBtn}) buttons->addWidget(b);
  layout->addLayout(buttons);
  resize(460, 320);
  TakeMainWindowFont(this);

  ShowTipsBox->setChecked(showTips_);
  connect(ShowTipsBox, &QCheckBox::toggled, this, [this](bool on) { showTips_ = on; });
  connect(NextQuestion, &QPushButton::clicked, this, [this] { NextQuestionClick(); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
  connect(Remember, &QPushButton::clicked, this, [this] { RememberClick(); });
  connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
  FileName = TipsFilePath();
  if (!Tips.Load(FileName)) {
    showTips_ = false;
    ShowTipsBox->setChecked(false);
  }
  ShowNextTip();
}

void TQODDlg::ShowNextTip() {
  std::string q, a;
  Tips.ReadTip(q, a, false);
  Question->setPlainText(Q(q));
  Answer->setPlainText(Q(a));
  if (q.empty() && a.empty()) {
    Tips.Lines.clear();
    ShowInformation("No more questions");
    showTips_ = false;
    ShowTipsBox->setChecked(false);
    QDialog::reject();
  }
}

void TQODDlg::RotateTip() { Tips.RotateTip(S(Question->toPlainText()), S(Answer->toPlainText())); }

void TQODDlg::NextQuestionClick() {
  RotateTip();
  ShowNextTip();
}

void TQODDlg::DeleteBtnClick() {
  Tips.RemoveTip();
  ShowNextTip();
}

void TQODDlg::RememberClick() {
  const std::string q = S(Question->toPlainText()), a = S(Answer->toPlainText());
  Tips.RemoveTip();
  if (OnRemember) OnRemember(q, a);
  ShowNextTip();
  raise();
  activateWindow();
}

void TQODDlg::CloseBtnClick() {
  RotateTip();
  accept();
}

// Close is the cancel button: Escape and the window's frame close as it does, so that the next start
// begins with the following tip.
void TQODDlg::reject() {
  RotateTip();
  QDialog::reject();
}

void TQODDlg::done(int r) {
  if (!saved_) {
    saved_ = true;
    Tips.Save(FileName);
  }
  QDialog::done(r);
}

bool StartUpRunning = false;

void ShowQuestionOfTheDay(bool posted) {
  // Without a tips file the dialog still opens: it says "No more questions" and turns the start-up
  // tips off, so that the command never does nothing.
  if (!KRMain) return;
  // The check after an unclean end lets messages through while it runs: a modal tip shown from inside
  // it would hold the check, and the check's input filter would hold the tip. The tip waits.
  // So does a tip posted while a start-up question waits for its answer.
  if (posted && (StartUpRunning || RepairInProgress || CollectionOpening || CurrentProgressBox || ActiveProgressBox)) {
    QTimer::singleShot(200, KRMain, [] { ShowQuestionOfTheDay(true); });
    return;
  }
  QWidget* owner = ElWind ? static_cast<QWidget*>(ElWind) : static_cast<QWidget*>(KRMain);
  if (ElWind) {
    if (ElWind->isMinimized()) ElWind->showNormal();
    ElWind->raise();
    ElWind->repaint();
  }
  // On the heap: closing the program while the tip is shown takes the dialog down with its owner.
  QPointer<TQODDlg> dialog = new TQODDlg(KRMain->Settings.ShowTips, owner);
  dialog->OnRemember = [](const std::string& q, const std::string& a) {
    if (!ElWind || !CollectionIsOpen()) return;
    if (CurrentAccessLevel() != alFullAccess) {
      ShowError("Cannot add items without full access");
      return;
    }
    if (ElWind->AppendNewElement(std::uint8_t(ElementType::Item), false) == 0) return;
    ElWind->Components().SetComponentText(1, q);
    ElWind->Components().SetComponentText(2, a);
    // The item is titled by its question, as one typed by the user.
    ElWind->AdjustTitle();
    ElWind->Core().MemorizeCurrentElement(1);
    ElWind->update();
  };
  if (QODDialogHook) {
    QODDialogHook(*dialog);
    delete dialog;
    return;
  }
  // "No more questions" closes the dialog before it is shown.
  if (!dialog->Closed()) dialog->exec();
  delete dialog;
  // The keys go to the element window at once, not to whichever window was active before the tip.
  if (ElWind && ElWind->isVisible()) ElWind->ActivateWindow();
}

void InstallShippedTips() {
  std::error_code ec;
  if (std::filesystem::exists(TipsFilePath(), ec) || std::filesystem::exists(MainSettingsFileName(), ec)) return;
  QFile in(":/korvantis/bin/tips.txt");
  if (!in.open(QIODevice::ReadOnly)) return;
  std::string text = in.readAll().toStdString();
  // Shipped with plain line ends; the program's files have CR LF.
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  CreateDirectoryPath(ExtractFileDir(TipsFilePath()));
  WriteStringToTextFile(TipsFilePath(), crlf);
}
