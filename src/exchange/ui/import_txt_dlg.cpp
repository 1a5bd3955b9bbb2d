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
#include "exchange/qa_import.h"
#include "exchange/xml_exchange.h"
#include "foundation/desktop_files.h"
#include "foundation/messages.h"
#include "platform/paths.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QGroupBox* TemplateGroup(const QString& title, QRadioButton*& byDefault, QRadioButton*& registry,
                         QRadioButton*& current, QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(group);
  byDefault = new QRadioButton("Create default", group);
  registry = new QRadioButton("From the template registry", group);
  current = new QRadioButton("Current element as template", group);
  byDefault->setChecked(true);
  // Choosing a template needs the registry window as a chooser and the element window's template
  // saving; until those exist the default templates are used.
  registry->setEnabled(false);
  current->setEnabled(false);
  for (QRadioButton* b : {byDefault, registry, current}) layout->addWidget(b);
  return group;
}

}  // namespace

std::string& ImportFileName() {
  static std::string name = "c:\\import.txt";
  return name;
}

TImportTXTDlg::TImportTXTDlg(bool xmlVariant, const std::string& fileName, QWidget* parent)
    : QDialog(parent), XMLVariant(xmlVariant) {
  setWindowTitle(xmlVariant ? "Import XML learning material" : "Import questions and answers");
  if (parent) setFont(parent->font());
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
  layout->addWidget(buttons);
  connect(ChangeFile, &QPushButton::clicked, this, [this] { ChangeFileClick(); });
  connect(DecodeUTFBox, &QCheckBox::toggled, this, [this] { DecodeUTFBoxClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TImportTXTDlg::ChangeFileClick() {
  const std::string file = BrowseForFile(FileEdit->text().toStdString());
  if (!file.empty()) FileEdit->setText(Q(file));
}

void TImportTXTDlg::DecodeUTFBoxClick() { DecodeUTF8 = DecodeUTFBox->isChecked(); }

void TImportTXTDlg::OKBtnClick() {
  const std::string file = FileEdit->text().toStdString();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    ShowError("File not found: " + file);
    return;
  }
  ImportFileName() = file;
  if (XMLVariant)
    ReadXMLLearningMaterial(file, false);
  else
    Added = ImportQAText(file, DecodeUTF8);
  accept();
}

void ShowTextImport(bool xmlVariant, QWidget* parent) {
  if (!Database || !Database->IsOpen) return;
  TDatabase& db = *Database;
  std::string folder = xmlVariant ? db.XMLPath : db.ImportsPath;
  if (folder.empty()) folder = ExtractFilePath(db.BasePath);
  const std::string file = BrowseForFile(folder);
  if (file.empty()) return;
  if (xmlVariant)
    db.XMLPath = ExtractFilePath(file);
  else
    db.ImportsPath = ExtractFilePath(file);
  TImportTXTDlg dialog(xmlVariant, file, parent);
  dialog.exec();
}
