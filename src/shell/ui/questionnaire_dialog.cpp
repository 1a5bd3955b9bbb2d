/*
 * Builds and runs two modal dialogs: the questionnaire form and the contact box. The form's
 * widgets are kept in maps and arrays whose keys and indexes match those of TQuestionnaire, so
 * loading and collecting are plain loops. FormShow carries the ini file's answers into the
 * widgets, and Collect carries the widgets back into a TQuestionnaire, which is then saved or
 * turned into the mail's body. The contact box shows text put together from a constant in this
 * file.
 */
#include "shell/ui/questionnaire_dialog.h"
#include "foundation/ui/ui_helpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "element_window/ui/el_wind.h"
#include "foundation/mail.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "shell/questionnaire.h"
#include "shell/ui/kr_main.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The element window is preferred as the dialogs' parent; the main window serves when there is
// none, and may itself be null.
QWidget* Owner() {
  if (ElWind) return ElWind;
  return KRMain;
}

// The distributor's contact data built into the program.
struct TContact {
  const char* Name;
  const char* Address[3];
  const char* Tel;
  const char* Fax;
  const char* EMail;
  const char* Web;
};
constexpr TContact kDistributor = {"Korvantis", {"Korvantis project", "", ""}, "", "", "support@korvantis.org",
                                   "https://korvantis.org"};

}  // namespace

// Creates the ini object first and calls FormShow last, because FormShow reads through ini_ into
// widgets that must all exist by then. The questions appear in the order of the calls below.
TQuestions::TQuestions(QWidget* parent) : QDialog(parent) {
  setObjectName("Questions");
  setWindowTitle("Questionnaire");
  ini_ = std::make_unique<TIniFile>(JoinPath(ProgramFolder(), "\\bin\\questionnaire.ini"));
  auto* outer = new QVBoxLayout(this);
  Scroll = new QScrollArea;
  Scroll->setWidgetResizable(true);
  auto* page = new QWidget;
  auto* form = new QVBoxLayout(page);
  int number = 0;
  // Numbers the questions as they are added: the increment comes before use, so the first is "1.
  // ". Inserting a question renumbers those after it.
  const auto label = [&](const QString& text) {
    form->addWidget(new QLabel(QString("%1. ").arg(++number) + text));
  };
  // The key is what FormShow and Collect use to index TQuestionnaire::Fields, while the name is
  // just the widget's object name. The two can differ, as with "Source" and "HowLearn", so a key
  // must not be changed to match its name.
  const auto line = [&](const char* key, const char* name, const QString& text) {
    label(text);
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    form->addWidget(edit);
    Lines[key] = edit;
  };
  const auto memo = [&](const char* key, const char* name, const QString& text) {
    label(text);
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(name);
    edit->setFixedHeight(60);
    form->addWidget(edit);
    Memos[key] = edit;
  };
  line("Country", "Country", "Your country");
  line("Occupation", "Occupation", "Your occupation");
  line("Education", "Education", "Your education");
  line("Age", "Age", "Your age");
  memo("Source", "HowLearn", "How did you learn about Korvantis?");
  label("Which earlier versions of Korvantis have you used?");
  auto* versions = new QHBoxLayout;
  // Box i belongs to VersionCaptions[i] and to Versions[i] of the questionnaire. Object names
  // count from one, so index 0 is "Version1".
  for (std::size_t i = 0; i < VersionBoxes.size(); ++i) {
    VersionBoxes[i] = new QCheckBox(VersionCaptions[i]);
    VersionBoxes[i]->setObjectName(QString("Version%1").arg(i + 1));
    versions->addWidget(VersionBoxes[i]);
  }
  form->addLayout(versions);
  memo("Use", "Use", "What do you use Korvantis for?");
  line("Time", "Time", "How much time a day do you spend learning?");
  line("Memorized", "Memorized", "How many items have you memorized?");
  // Builds one exclusive choice of six. The phrases array is read at indexes 0 to 4 only; index 5
  // is the fixed "No opinion" button, while names must hold all six entries.
  const auto opinions = [&](const QString& text, const char* const* phrases, std::array<QRadioButton*, 6>& buttons,
                            const char* const* names) {
    label(text);
    auto* box = new QGroupBox;
    auto* column = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      buttons[i] = new QRadioButton(i < 5 ? QString(phrases[i]) : QString("No opinion"));
      buttons[i]->setObjectName(names[i]);
      group->addButton(buttons[i]);
      column->addWidget(buttons[i]);
    }
    form->addWidget(box);
  };
  static const char* const methodNames[] = {"MethodExcellent", "MethodUseful",     "MethodNothing",
                                            "MethodArtificial", "MethodWaste",     "NoMethodOpinion"};
  static const char* const programNames[] = {"ProgramExcellent", "ProgramReliable", "ProgramGood",
                                             "ProgramPoor",      "ProgramBag",      "NoProgramOpinion"};
  opinions("Your opinion of the learning method", MethodPhrases, MethodButtons, methodNames);
  opinions("Your opinion of the program", SoftwarePhrases, ProgramButtons, programNames);
  memo("Like", "Like", "What do you like about Korvantis?");
  memo("Dislike", "Dislike", "What do you dislike?");
  memo("Improvements", "Improvements", "What should be improved?");
  memo("Help", "Help", "What did you miss in the help?");
  memo("Incremental reading", "IR", "Do you use incremental reading? How?");
  Scroll->setWidget(page);
  outer->addWidget(Scroll);
  auto* buttons = new QHBoxLayout;
  OK = new QPushButton("&Send");
  OK->setObjectName("OK");
  OK->setToolTip("Save the answers and mail them to the makers of Korvantis");
  Save = new QPushButton("S&ave");
  Save->setObjectName("Save");
  CloseBtn = new QPushButton("&Close");
  CloseBtn->setObjectName("CloseBtn");
  CloseBtn->setToolTip("Save the answers and close");
  Cancel = new QPushButton("Cancel");
  Cancel->setObjectName("Cancel");
  Cancel->setToolTip("Close without saving");
  for (QPushButton* b : {OK, Save, CloseBtn, Cancel}) buttons->addWidget(b);
  outer->addLayout(buttons);
  connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(Save, &QPushButton::clicked, this, [this] { SaveClick(); });
  connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(520, 600);
  if (parent) setFont(parent->font());
  FormShow();
}

TQuestions::~TQuestions() = default;

// Refills the whole form from the ini file, so edits that were not saved are lost if it is called
// again on an open dialog.
void TQuestions::FormShow() {
  Scroll->verticalScrollBar()->setValue(0);
  Scroll->horizontalScrollBar()->setValue(0);
  TQuestionnaire q;
  q.Load(*ini_);
  for (auto& [key, edit] : Lines) edit->setText(Q(q.Fields[key]));
  for (auto& [key, edit] : Memos) edit->setPlainText(Q(q.Fields[key]));
  for (std::size_t i = 0; i < VersionBoxes.size(); ++i) VersionBoxes[i]->setChecked(q.Versions[i]);
  // "No opinion" is checked first, and a matching phrase then takes the check over because the
  // buttons share an exclusive group. An empty or unknown value therefore ends at "No opinion".
  // The stored value is the phrase itself, so rewording a phrase makes answers saved under the old
  // wording unrecognised.
  const auto check = [](const std::string& value, const char* const* phrases, std::array<QRadioButton*, 6>& buttons) {
    buttons[5]->setChecked(true);
    for (std::size_t i = 0; i < 5; ++i)
      if (!value.empty() && value == phrases[i]) buttons[i]->setChecked(true);
  };
  check(q.Method, MethodPhrases, MethodButtons);
  check(q.Software, SoftwarePhrases, ProgramButtons);
}

namespace {
// Reads the form without changing it. The loop over opinions stops before index 5, so with "No
// opinion" checked Method or Software keeps the value a new TQuestionnaire has.
TQuestionnaire Collect(const TQuestions& d) {
  TQuestionnaire q;
  for (const auto& [key, edit] : d.Lines) q.Fields[key] = edit->text().toStdString();
  for (const auto& [key, edit] : d.Memos) q.Fields[key] = edit->toPlainText().toStdString();
  for (std::size_t i = 0; i < d.VersionBoxes.size(); ++i) q.Versions[i] = d.VersionBoxes[i]->isChecked();
  for (std::size_t i = 0; i < 5; ++i) {
    if (d.MethodButtons[i]->isChecked()) q.Method = MethodPhrases[i];
    if (d.ProgramButtons[i]->isChecked()) q.Software = SoftwarePhrases[i];
  }
  // Line breaks typed into a memo reach the mail as CR LF.
  for (auto& [key, text] : q.Fields) {
    std::string crlf;
    // A QPlainTextEdit gives its line breaks as a bare LF, so "a", LF, "b" grows from three
    // characters to four. SaveClick goes through here too, so the ini object is given the same CR
    // LF text as the mail.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    text = crlf;
  }
  return q;
}
}  // namespace

// Saves and leaves the dialog open; the Send and Close buttons build on it.
void TQuestions::SaveClick() { Collect(*this).Save(*ini_); }

// The answers are saved before mailing, so they are kept even when SendMail returns false. In that
// case the dialog stays open and the user can try again or close it.
void TQuestions::OKClick() {
  SaveClick();
  if (SendMail("", QuestionnaireAddress, QuestionnaireSubject, false, Collect(*this).MailBody())) accept();
}

void TQuestions::CloseBtnClick() {
  SaveClick();
  accept();
}

void ShowQuestionnaire() {
  TQuestions dialog(Owner());
  dialog.exec();
}

std::string ContactText() {
  std::string text;
  const TContact& c = kDistributor;
  // Adds one line ending in CR LF. A null or empty value drops the line together with its label,
  // unless always is set, as it is for the e-mail line, where the label then stands alone.
  const auto add = [&text](const std::string& label, const char* value, bool always = false) {
    if (always || (value && *value)) text += label + (value ? value : "") + "\r\n";
  };
  add("", c.Name);
  for (const char* line : c.Address) add("", line);
  add("Tel: ", c.Tel);
  add("Fax: ", c.Fax);
  add("E-mail: ", c.EMail, true);
  add("Web: ", c.Web);
  return text;
}

TAddressDlg::TAddressDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("AddressDlg");
  setWindowTitle("Contact");
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel("Distributor:");
  label->setToolTip(kDistributor.Web);
  layout->addWidget(label);
  Reseller = new QPlainTextEdit;
  Reseller->setObjectName("Reseller");
  Reseller->setReadOnly(true);
  Reseller->setPlainText(Q(ContactText()));
  layout->addWidget(Reseller);
  auto* ok = new QPushButton("OK");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);
  resize(360, 200);
  TakeMainWindowFont(this);
}

void TAddressDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(e);
}

void ShowAddressDialog() {
  TAddressDlg dialog(Owner());
  dialog.exec();
}
