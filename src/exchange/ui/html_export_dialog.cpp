/*
 * Edits the publishing data stored with a collection and starts the HTML export that uses it.
 * ShowHTMLExport builds the form, fills it through FormShow and runs it modally; OKClick writes
 * the fields back to the collection and then exports the branch given to the constructor. The
 * status and the price are tied together: touching the price switches the status to commercial,
 * and the price is taken from the form just for that status. ViewHTMLExport opens the finished
 * index page, or offers the same form when there is none.
 */
#include "exchange/ui/html_export_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "collection/database.h"
#include "element_window/ui/el_wind.h"
#include "exchange/html_export.h"
#include "exchange/file_choosers.h"
#include "foundation/file_browser_rules.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "foundation/ui/ui_helpers.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QLineEdit* e) { return e->text().toStdString(); }
}  // namespace

THTMLForm::THTMLForm(std::int32_t root, QWidget* parent) : QDialog(parent), root_(root) {
  setObjectName("HTMLForm");
  setWindowTitle("HTML export");
  TakeMainWindowFont(this);
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // Adds one labelled row per call, so the order of the calls is the order on screen. The form
  // layout makes each field the buddy of its label, so the letter after "&" moves the focus there.
  const auto edit = [&](const char* name, const char* label) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    form->addRow(label, e);
    return e;
  };
  TitleEdit = edit("TitleEdit", "&Title:");
  AuthorEdit = edit("AuthorEdit", "&Author:");
  EMailEdit = edit("EMailEdit", "&E-mail:");
  WebsiteEdit = edit("WebsiteEdit", "&Website:");
  AddressEdit = edit("AddressEdit", "Addre&ss:");
  DownloadEdit = edit("DownloadEdit", "&Download URL:");
  InfoEdit = edit("InfoEdit", "&Information URL:");
  StatusBox = new QComboBox;
  StatusBox->setObjectName("StatusBox");
  // The position in this list is the value kept as Status: 0 free, 1 shareware, 2 commercial.
  // PriceEditClick and OKClick test and set the literal 2, so reordering the items would break
  // both.
  StatusBox->addItems({"Free", "Shareware", "Commercial"});
  form->addRow("Stat&us:", StatusBox);
  PriceEdit = edit("PriceEdit", "&Price:");
  auto* templ = new QHBoxLayout;
  TemplateBox = new QCheckBox("Use te&mplate");
  TemplateBox->setObjectName("TemplateBox");
  TemplateEdit = new QLineEdit;
  TemplateEdit->setObjectName("TemplateEdit");
  FindTemplate = new QPushButton("...");
  FindTemplate->setObjectName("FindTemplate");
  templ->addWidget(TemplateBox);
  templ->addWidget(TemplateEdit, 1);
  templ->addWidget(FindTemplate);
  form->addRow(templ);
  top->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  OKBtn = buttons->button(QDialogButtonBox::Ok);
  CancelBtn = buttons->button(QDialogButtonBox::Cancel);
  top->addWidget(buttons);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(FindTemplate, &QPushButton::clicked, this, [this] { FindTemplateClick(); });
  // textEdited fires for the user's typing but not for setText, so FormShow can load a stored
  // price without turning the status to commercial.
  connect(PriceEdit, &QLineEdit::textEdited, this, [this] { PriceEditClick(); });
  // A click into the price or reaching it with Tab says a price is meant as much as typing one does.
  PriceEdit->installEventFilter(this);
  resize(520, 360);
}

// Has to run before exec(), because the constructor leaves the fields empty. Without a collection
// they stay that way.
void THTMLForm::FormShow() {
  if (!CollectionExists()) return;
  THTMLExportSettings s;
  LoadHTMLExportSettings(TheCollection(), s);
  TitleEdit->setText(Q(s.Title));
  AuthorEdit->setText(Q(s.Author));
  EMailEdit->setText(Q(s.EMail));
  WebsiteEdit->setText(Q(s.Website));
  AddressEdit->setText(Q(s.Address));
  TemplateBox->setChecked(s.UseTemplate);
  TemplateEdit->setText(Q(s.Template));
  DownloadEdit->setText(Q(s.Download));
  InfoEdit->setText(Q(s.InfoURL));
  PriceEdit->setText(Q(s.Price));
  StatusBox->setCurrentIndex(s.Status);
}

void THTMLForm::PriceEditClick() { StatusBox->setCurrentIndex(2); }

bool THTMLForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PriceEdit && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress))
    PriceEditClick();
  // The event is passed on, so the price field still gets its focus and cursor.
  return QDialog::eventFilter(watched, event);
}

void THTMLForm::FindTemplateClick() {
  const std::string current = S(TemplateEdit);
  // The chooser starts in the folder of the present template; a cancelled choice leaves both the
  // path and the check box alone.
  const std::string start = current.empty() ? std::string() : ExtractFileDir(current);
  const std::string file = ChooseFileToOpen(start, "*.htm", FileKindOfName("template.htm"));
  if (file.empty()) return;
  TemplateEdit->setText(Q(file));
  TemplateBox->setChecked(true);
}

void THTMLForm::OKClick() {
  if (!CollectionIsOpen()) return;
  // The settings are the collection's: a price is kept for a later commercial export when this one is not.
  THTMLExportSettings s;
  // Loading first gives s.Price its stored value. With status 0 or 1 the field is not read, so the
  // save below writes that same price back.
  LoadHTMLExportSettings(TheCollection(), s);
  s.Title = S(TitleEdit);
  s.Author = S(AuthorEdit);
  s.EMail = S(EMailEdit);
  s.Website = S(WebsiteEdit);
  s.Address = S(AddressEdit);
  s.UseTemplate = TemplateBox->isChecked();
  s.Template = S(TemplateEdit);
  s.Status = StatusBox->currentIndex();
  if (s.Status == 2) s.Price = S(PriceEdit);
  s.Download = S(DownloadEdit);
  s.InfoURL = S(InfoEdit);
  if (!s.Download.empty()) AddHttpPrefix(s.Download);
  if (!s.InfoURL.empty()) AddHttpPrefix(s.InfoURL);
  SaveHTMLExportSettings(TheCollection(), s);
  // The form disappears while the export runs, but exec() returns to ShowHTMLExport after this
  // handler has ended, so the form is still alive for Pages and accept().
  hide();
  Pages = RunHTMLExport(TheCollection(), root_, s, HTMLExportFolder(TheCollection()));
  accept();
}

void ShowHTMLExport(std::int32_t root) {
  if (!CollectionIsOpen()) {
    ShowInformation("No collection is open");
    return;
  }
  THTMLForm form(root, ElWind);
  form.FormShow();
  form.exec();
}

void ViewHTMLExport() {
  if (!CollectionIsOpen()) {
    ShowInformation("No collection is open");
    return;
  }
  const std::string index = JoinPath(HTMLExportFolder(TheCollection()), "index.htm");
  std::error_code ec;
  // With the error code the test does not throw; a path that cannot be checked counts as missing
  // and leads to the question.
  if (std::filesystem::exists(index, ec)) {
    OpenURL("file://" + index);
    return;
  }
  // The export opens its pages itself when it ends.
  if (AskYesNo("HTML files not found\r\nFile: " + index + "\r\nExport as HTML?") == mrYes) ShowHTMLExport(1);
}
