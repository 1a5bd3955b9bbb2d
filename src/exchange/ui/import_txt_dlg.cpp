// The text import dialog.
#include "exchange/ui/import_txt_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>

#include "collection/database.h"
#include "components/component_data.h"
#include "element_window/element_templates.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "exchange/qa_import.h"
#include "exchange/xml_exchange.h"
#include "foundation/desktop_files.h"
#include "foundation/help.h"
#include "foundation/messages.h"
#include "foundation/ui/help_key.h"
#include "navigation/ui/contents_window.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "registries/ui/registry_form.h"
#include "foundation/ui/ui_helpers.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The imports are File menu commands: their help is that section, which explains the file format.
constexpr int kFileMenuHelpContext = 30;

// Builds one group of three choices and hands the buttons back through the reference parameters.
// Radio buttons exclude each other within one parent, so giving them the group box as parent keeps
// the question-and-answer choice independent of the multiple-choice one.
QGroupBox* TemplateGroup(const QString& title, QRadioButton*& byDefault, QRadioButton*& registry,
                         QRadioButton*& current, QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(group);
  byDefault = new QRadioButton("Create default", group);
  registry = new QRadioButton("From the template registry", group);
  current = new QRadioButton("Current element as template", group);
  byDefault->setChecked(true);
  for (QRadioButton* b : {byDefault, registry, current}) layout->addWidget(b);
  return group;
}

}  // namespace

// One name for the whole run of the program, returned by reference so that OKBtnClick can replace
// it with the file being imported.
std::string& ImportFileName() {
  static std::string name = "c:\\import.txt";
  return name;
}

TImportTXTDlg::TImportTXTDlg(bool xmlVariant, const std::string& fileName, QWidget* parent)
    : QDialog(parent), XMLVariant(xmlVariant) {
  setObjectName("ImportTXTDlg");
  setWindowTitle(xmlVariant ? "Import XML learning material" : "Import questions and answers");
  TakeMainWindowFont(this);
  auto* layout = new QVBoxLayout(this);
  auto* fileRow = new QHBoxLayout();
  fileRow->addWidget(new QLabel("File:", this));
  FileEdit = new QLineEdit(Q(fileName), this);
  FileEdit->setObjectName("FileEdit");
  FileEdit->setMinimumWidth(360);
  fileRow->addWidget(FileEdit, 1);
  ChangeFile = new QPushButton("&Change...", this);
  ChangeFile->setObjectName("ChangeFile");
  fileRow->addWidget(ChangeFile);
  layout->addLayout(fileRow);
  DecodeUTFBox = new QCheckBox("&Decode UTF-8", this);
  DecodeUTFBox->setObjectName("DecodeUTFBox");
  DecodeUTFBox->setChecked(true);
  // The XML import takes no decoding flag, so the box is shown but cannot be changed there.
  DecodeUTFBox->setEnabled(!xmlVariant);
  layout->addWidget(DecodeUTFBox);
  auto* groups = new QHBoxLayout();
  groups->addWidget(TemplateGroup("Question-and-answer template", QADefault, QARegistry, QACurrent, this));
  groups->addWidget(TemplateGroup("Multiple-choice template", MCTDefault, MCTRegistry, MCTCurrent, this));
  layout->addLayout(groups);
  auto* buttons = new QDialogButtonBox(this);
  OKBtn = buttons->addButton("&Import", QDialogButtonBox::AcceptRole);
  OKBtn->setObjectName("OKBtn");
  CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
  HelpBtn = buttons->addButton(QDialogButtonBox::Help);
  HelpBtn->setObjectName("HelpBtn");
  layout->addWidget(buttons);
  SetHelpContext(this, kFileMenuHelpContext);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpTopic(HelpContextToTopic(HelpContextOf(this))); });
  connect(ChangeFile, &QPushButton::clicked, this, [this] { ChangeFileClick(); });
  connect(DecodeUTFBox, &QCheckBox::toggled, this, [this] { DecodeUTFBoxClick(); });
  // The button runs the import itself instead of accepting the dialog, so a missing file leaves
  // the window open for another try.
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  // clicked, unlike toggled, is not sent by setChecked, so SetImportTemplate can check the button
  // without starting the choice again. It is also sent when the button is already checked, which
  // lets the user pick a different template.
  connect(QARegistry, &QRadioButton::clicked, this, [this] { QAChoiceGroupClick(); });
  connect(MCTRegistry, &QRadioButton::clicked, this, [this] { MCTChoiceGroupClick(); });
  // The registry window hands the chosen template back to the dialog that asked.
  RegistryFormLinks().SetImportTemplate = [](QObject* form, std::int32_t member, int choice, const std::string& name) {
    if (auto* dialog = qobject_cast<TImportTXTDlg*>(form)) dialog->SetImportTemplate(member, choice, name);
  };
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TImportTXTDlg::ChangeFileClick() {
  const std::string file = BrowseForFile(FileEdit->text().toStdString());
  if (!file.empty()) FileEdit->setText(Q(file));
}

void TImportTXTDlg::DecodeUTFBoxClick() { DecodeUTF8 = DecodeUTFBox->isChecked(); }

// choice is 1 for the question-and-answer template and anything else for the multiple-choice one.
// It travels through the registry window and comes back in SetImportTemplate, so both methods must
// read it the same way. The window has to be opened successfully before RegistryWindow is
// dereferenced, and it starts at the member chosen so far.
void TImportTXTDlg::ChooseRegistryTemplate(int choice) {
  if (!CollectionIsOpen()) return;
  const TImportTemplates& chosen = ImportTemplates();
  // Owned by the dialog, so that the chooser can be used while the dialog is modal.
  if (!OpenRegistryWindow(rkTemplate, 0, this)) return;
  RegistryWindow(rkTemplate)->OpenForLink(ltImportTemplate, this, choice == 1 ? chosen.QAMember : chosen.MCTMember,
                                          std::uint8_t(choice), 0);
}

// Stores the registry's answer in the shared ImportTemplates() and shows the template's name on
// the button. The slot is looked up from the member and is -1 when there is no collection or no
// template registry. The QAShown and MCTShown flags are cleared because the template does not come
// from the element on screen.
void TImportTXTDlg::SetImportTemplate(std::int32_t member, int choice, const std::string& name) {
  TImportTemplates& chosen = ImportTemplates();
  TRegistry* templates = CollectionExists() ? TheCollection().TemplateRegistry.get() : nullptr;
  const std::int32_t slot = templates ? templates->GetFilespaceSlot(member) : -1;
  if (choice == 1) {
    chosen.QAMember = member;
    chosen.QASlot = slot;
    chosen.QAShown = false;
    QARegistry->setText(Q(name));
    QARegistry->setChecked(true);
  } else {
    chosen.MCTMember = member;
    chosen.MCTSlot = slot;
    chosen.MCTShown = false;
    chosen.MCTAnswer = 111;
    MCTRegistry->setText(Q(name));
    MCTRegistry->setChecked(true);
  }
  // The registry window was in front while the user chose, so the dialog brings itself back.
  raise();
  activateWindow();
}

// Turns the radio buttons into the values of ImportTemplates() just before the import. The
// defaults are set first and each group then overrides its own part. A checked registry button has
// no branch here: the member and slot that SetImportTemplate stored are left as they are.
void TImportTXTDlg::ApplyTemplateChoice() {
  TImportTemplates& chosen = ImportTemplates();
  chosen.Question = 1;
  chosen.Answer = 2;
  chosen.QAShown = chosen.MCTShown = false;
  chosen.MCTChoices = 0;
  if (QADefault->isChecked()) {
    chosen.QAMember = 0;
    chosen.QASlot = -1;
  }
  if (MCTDefault->isChecked()) {
    chosen.MCTMember = 0;
    chosen.MCTSlot = -1;
    chosen.MCTQuestion = 1;
  }
  // Null when there is no element window or it shows no element; both "current element" choices
  // then fall back to the default template with a message.
  TComponentData* shown = ElWind && ElWind->ElementNo() != 0 ? &ElWind->Components().ComponentData() : nullptr;
  // Saves the element on screen as a named template and reports where it went. A result of 57
  // gives member 57 and its slot; a result of 0 or less gives member 0 and slot -1, the same pair
  // as the default choice. It uses ElWind unchecked, so it may be called only when shown is not
  // null.
  const auto saveShown = [&](const char* name, std::int32_t& member, std::int32_t& slot) {
    member = ElWind->SaveNamedTemplate(name, false);
    TRegistry* templates = TheCollection().TemplateRegistry.get();
    slot = member > 0 && templates ? templates->GetFilespaceSlot(member) : -1;
    if (member <= 0) member = 0;
  };
  if (QACurrent->isChecked()) {
    int question = 0, answer = 0;
    if (shown) shown->FindQuestionAndAnswer(question, answer);
    // Both numbers start at 0 and stay so without a shown element, so this test also covers the
    // null case. If the question is component 3 and the answer component 2, these replace the 1
    // and 2 set at the top.
    if (question != 0 && answer != 0) {
      saveShown("Q&A import", chosen.QAMember, chosen.QASlot);
      chosen.QAShown = chosen.QAMember != 0;
      chosen.Question = question;
      chosen.Answer = answer;
    } else {
      ShowInformation("Current template is not a valid Q&A template!\r\nDefault classic template will be used instead");
      chosen.QAMember = 0;
      chosen.QASlot = -1;
    }
  }
  if (MCTCurrent->isChecked()) {
    int question = 0, answers = 0;
    if (shown && shown->VerifyMCTTemplate(question, answers)) {
      saveShown("MCT import", chosen.MCTMember, chosen.MCTSlot);
      chosen.MCTShown = chosen.MCTMember != 0;
      chosen.MCTChoices = answers;
      chosen.MCTQuestion = question;
    } else {
      ShowInformation("Current template is not a valid MCT template!\r\nDefault MCT template will be used instead");
      chosen.MCTMember = 0;
      chosen.MCTSlot = -1;
      chosen.MCTQuestion = 1;
    }
  }
}

void TImportTXTDlg::OKBtnClick() {
  const std::string file = FileEdit->text().toStdString();
  std::error_code ec;
  // Checked before anything is changed: a missing file, a folder or an unreadable path ends here
  // with the template choice and the remembered name untouched.
  if (!std::filesystem::is_regular_file(file, ec)) {
    ShowError("File not found: " + file);
    return;
  }
  // Neither import call below is given the templates as an argument, so the choice must be in
  // ImportTemplates() before they run.
  ApplyTemplateChoice();
  ImportFileName() = file;
  if (XMLVariant)
    ReadXMLLearningMaterial(file, false);
  else
    Added = ImportQAText(file, DecodeUTF8);
  if (ElWind) ElWind->ReloadElement();
  accept();
}

// Asks for the file first and opens the dialog with it; cancelling the chooser ends the command
// with nothing remembered.
void ShowTextImport(bool xmlVariant, QWidget* parent) {
  if (!CollectionIsOpen()) return;
  TDatabase& db = TheCollection();
  // XML and text imports each remember their own folder in the collection. Until one is known, the
  // search starts in the folder that holds the collection.
  std::string folder = xmlVariant ? db.XMLPath : db.ImportsPath;
  if (folder.empty()) folder = ExtractFilePath(db.BasePath);
  const std::string file = BrowseForFile(xmlVariant ? JoinPath(folder, "*.xml") : folder);
  if (file.empty()) return;
  // The folder is remembered as soon as a file is picked, so it is kept even if the dialog is then
  // cancelled. A file changed later inside the dialog does not alter it.
  if (xmlVariant)
    db.XMLPath = ExtractFilePath(file);
  else
    db.ImportsPath = ExtractFilePath(file);
  TImportTXTDlg dialog(xmlVariant, file, parent);
  dialog.exec();
  // The contents show the new items and the caption their count.
  if (TContentsWindow* contents = ContentsWindow()) contents->UpdateCaption();
}
