// The translation export dialog.
#include "registries/ui/translation_export_dlg.h"
#include "exchange/file_choosers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "collection/database.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/ui/ui_helpers.h"
#include "platform/paths.h"
#include "registries/registry.h"
#include "registries/translation_export.h"

namespace {
// Both helpers convert through UTF-8, so letters outside ASCII in a file name survive the way
// between the edits and the export functions.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Makes a radio button as a child of the given group box and adds it to that box's layout. The
// parent matters: Qt makes radio buttons exclusive among siblings, so the three boxes hold three
// independent choices. With the dialog as common parent, picking an order would clear the choice
// of elements and texts. The object name lets the button be found by name.
QRadioButton* Radio(QWidget* parent, QLayout* layout, const char* name, const char* text) {
  auto* b = new QRadioButton(text, parent);
  b->setObjectName(name);
  layout->addWidget(b);
  return b;
}
}  // namespace

TTranslationExportDlg::TTranslationExportDlg(TDatabase& db, QWidget* parent) : QDialog(parent), db_(db) {
  setObjectName("TranslationExportDlg");
  setWindowTitle("Export translation");
  TakeMainWindowFont(this);
  auto* top = new QVBoxLayout(this);

  GroupBox1 = new QGroupBox("Order", this);
  auto* g1 = new QVBoxLayout(GroupBox1);
  ByOriginal = Radio(GroupBox1, g1, "ByOriginal", "By &original text");
  ByTranslation = Radio(GroupBox1, g1, "ByTranslation", "By t&ranslation");
  ByOccurrence = Radio(GroupBox1, g1, "ByOccurrence", "By o&ccurrence in elements");
  top->addWidget(GroupBox1);

  GroupBox2 = new QGroupBox("Elements", this);
  auto* g2 = new QGridLayout(GroupBox2);
  // These three are built by hand since they span grid columns, which the plain addWidget of Radio
  // cannot ask for.
  WholeSystem = new QRadioButton("&Whole collection", GroupBox2);
  WholeSystem->setObjectName("WholeSystem");
  Subset = new QRadioButton("&Subset", GroupBox2);
  Subset->setObjectName("Subset");
  Range = new QRadioButton("R&ange", GroupBox2);
  Range->setObjectName("Range");
  SubsetFileLabel = new QLabel("Subset file:", GroupBox2);
  SubsetFileEdit = new QLineEdit(GroupBox2);
  SubsetFileEdit->setObjectName("SubsetFileEdit");
  BrowseButton = new QPushButton("&Browse...", GroupBox2);
  BrowseButton->setObjectName("BrowseButton");
  RangeEditLabel = new QLabel("Elements (first-last):", GroupBox2);
  RangeEdit = new QLineEdit(GroupBox2);
  RangeEdit->setObjectName("RangeEdit");
  g2->addWidget(WholeSystem, 0, 0, 1, 3);
  g2->addWidget(Subset, 1, 0, 1, 3);
  g2->addWidget(SubsetFileLabel, 2, 0);
  g2->addWidget(SubsetFileEdit, 2, 1);
  g2->addWidget(BrowseButton, 2, 2);
  g2->addWidget(Range, 3, 0, 1, 3);
  g2->addWidget(RangeEditLabel, 4, 0);
  g2->addWidget(RangeEdit, 4, 1, 1, 2);
  top->addWidget(GroupBox2);

  GroupBox3 = new QGroupBox("Texts", this);
  auto* g3 = new QVBoxLayout(GroupBox3);
  Translated = Radio(GroupBox3, g3, "Translated", "&Translated only");
  Untranslated = Radio(GroupBox3, g3, "Untranslated", "&Untranslated only");
  All = Radio(GroupBox3, g3, "All", "A&ll texts");
  top->addWidget(GroupBox3);

  NotDuplicated = new QCheckBox("Write each text &once", this);
  NotDuplicated->setObjectName("NotDuplicated");
  Context = new QCheckBox("Untranslated texts with their element's full &context", this);
  Context->setObjectName("Context");
  top->addWidget(NotDuplicated);
  top->addWidget(Context);

  auto* buttons = new QHBoxLayout;
  OK = new QPushButton("OK", this);
  OK->setObjectName("OK");
  OK->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  HelpBtn = new QPushButton("Help", this);
  HelpBtn->setObjectName("HelpBtn");
  HelpBtn->hide();
  buttons->addStretch();
  buttons->addWidget(OK);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);
  top->addLayout(buttons);

  // Initial state: by translation, whole collection, translated texts, each text once.
  ByTranslation->setChecked(true);
  WholeSystem->setChecked(true);
  Translated->setChecked(true);
  NotDuplicated->setChecked(true);
  // Greys by hand what ByOriginalClick would grey for the order by translation, where neither the
  // elements nor the texts can be chosen. The checks set above run no handler: setChecked emits no
  // clicked signal, and nothing is connected yet.
  for (QWidget* w : std::initializer_list<QWidget*>{WholeSystem, Subset, Range, Translated, Untranslated, All,
                                                    SubsetFileLabel, SubsetFileEdit, BrowseButton, RangeEditLabel,
                                                    RangeEdit, NotDuplicated, Context})
    w->setEnabled(false);
  // Without a translation registry there is nothing to export by translation.
  if (!db_.TranslationRegistry) {
    // The order falls back to the original text. The handler is called directly because setChecked
    // does not emit clicked; it enables the choice of texts that the loop above has just greyed.
    ByTranslation->setEnabled(false);
    ByOriginal->setChecked(true);
    ByOriginalClick();
  }
  OK->setFocus();

  // The buttons and boxes are connected through clicked, which Qt emits for the user's action and
  // not for setChecked. The handlers can therefore change one another's checks without setting off
  // a chain of calls. The edits use textChanged, which setText does emit.
  for (QRadioButton* b : {ByOriginal, ByTranslation, ByOccurrence})
    connect(b, &QRadioButton::clicked, this, [this] { ByOriginalClick(); });
  connect(WholeSystem, &QRadioButton::clicked, this, [this] { WholeSystemClick(); });
  for (QRadioButton* b : {Subset, Range}) connect(b, &QRadioButton::clicked, this, [this] { SubsetClick(); });
  connect(SubsetFileEdit, &QLineEdit::textChanged, this, [this] { SubsetFileEditChange(); });
  connect(RangeEdit, &QLineEdit::textChanged, this, [this] { RangeEditChange(); });
  connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseButtonClick(); });
  for (QRadioButton* b : {Translated, Untranslated, All})
    connect(b, &QRadioButton::clicked, this, [this] { TranslatedClick(); });
  connect(NotDuplicated, &QCheckBox::clicked, this, [this] { NotDuplicatedClick(); });
  connect(Context, &QCheckBox::clicked, this, [this] { ContextClick(); });
  connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  // Both hooks get a working default here and can be replaced by the owner afterwards.
  // ChooseFileToSave gets none, and OKClick rejects the dialog while it is unset.
  ChooseSubsetFile = [this](const std::string& folder) {
    return ChooseFileAt(folder, false, "*.sub");
  };
  OpenOutput = [](const std::string& file) { ShellOpenFile(file); };
}

// Brings the other groups in line with the chosen order, whichever of the three order buttons was
// clicked. Elements can be chosen for the order by occurrence, and texts for both orders except
// the one by translation. The two check boxes are set afresh, so a click on an order button
// overrides what the user had set in them.
void TTranslationExportDlg::ByOriginalClick() {
  const bool occurrence = ByOccurrence->isChecked();
  for (QRadioButton* b : {WholeSystem, Subset, Range}) b->setEnabled(occurrence);
  const bool byTranslation = ByTranslation->isChecked();
  for (QRadioButton* b : {Translated, Untranslated, All}) b->setEnabled(!byTranslation);
  // The order by translation exports translated texts whatever the group says, so the greyed group
  // is made to show that.
  if (byTranslation) Translated->setChecked(true);
  NotDuplicated->setEnabled(occurrence);
  Context->setEnabled(occurrence && Untranslated->isChecked());
  // By occurrence, untranslated texts start with their context and with repeats allowed; the other
  // texts start with each written once and no context.
  if (occurrence) {
    NotDuplicated->setChecked(!Untranslated->isChecked());
    Context->setChecked(Untranslated->isChecked());
  } else {
    NotDuplicated->setChecked(true);
    Context->setChecked(false);
  }
  // Must follow the enabling above, because WholeSystemClick and ValidateOK look at whether Subset
  // and Range are enabled as well as checked.
  WholeSystemClick();
  ValidateOK();
}

// Enables the inputs that belong to the chosen kind of elements. A button that is checked but
// greyed counts as not chosen: Subset keeps its check when the order changes from occurrence to
// another, and its file edit must still go grey.
void TTranslationExportDlg::WholeSystemClick() {
  const bool subset = Subset->isChecked() && Subset->isEnabled();
  const bool range = Range->isChecked() && Range->isEnabled();
  for (QWidget* w : std::initializer_list<QWidget*>{SubsetFileLabel, SubsetFileEdit, BrowseButton}) w->setEnabled(subset);
  for (QWidget* w : std::initializer_list<QWidget*>{RangeEditLabel, RangeEdit}) w->setEnabled(range);
}

void TTranslationExportDlg::SubsetClick() {
  WholeSystemClick();
  ValidateOK();
}

void TTranslationExportDlg::SubsetFileEditChange() { ValidateOK(); }
void TTranslationExportDlg::RangeEditChange() { ValidateOK(); }

// Reads the range edit into whole element numbers between 1 and the element count; false for an
// empty collection or a text that ParseRange refuses. ValidateOK uses it as a test and OKClick for
// the values, so both judge the text alike.
bool TTranslationExportDlg::ParseRangeEdit(std::int32_t& first, std::int32_t& last) const {
  double low = 0, high = 0;
  const double count = db_.ElementCount();
  if (count < 1 || !ParseRange(S(RangeEdit->text()), low, high, 1, count)) return false;
  // Fractions are cut off, not rounded: limits of 2.7 and 5.9 would give elements 2 to 5.
  first = static_cast<std::int32_t>(std::trunc(low));
  last = static_cast<std::int32_t>(std::trunc(high));
  return first >= 1 && last >= first;
}

// OK depends on the input in use: the subset file or the range. With neither chosen and enabled
// there is nothing to check, and OK is enabled.
void TTranslationExportDlg::ValidateOK() {
  bool ok = true;
  if (Subset->isChecked() && Subset->isEnabled()) {
    const std::string file = S(SubsetFileEdit->text());
    std::error_code ec;
    // The name is compared in upper case, so "words.sub" and "WORDS.SUB" both pass. The overload
    // with an error code makes an unreadable or missing path count as no file instead of throwing.
    ok = UpperCaseAscii(file).find(".SUB") != std::string::npos &&
         std::filesystem::is_regular_file(ResolveCaseInsensitive(file), ec);
  } else if (Range->isChecked() && Range->isEnabled()) {
    std::int32_t first = 0, last = 0;
    ok = ParseRangeEdit(first, last);
  }
  OK->setEnabled(ok);
}

void TTranslationExportDlg::BrowseButtonClick() {
  const std::string file = ChooseSubsetFile ? ChooseSubsetFile(db_.SubsetsFolder()) : std::string();
  // A cancelled choice keeps the present text. A new one emits textChanged, which validates OK
  // again.
  if (!file.empty()) SubsetFileEdit->setText(Q(file));
}

// Context goes with untranslated texts, so it is switched on with them and cleared for the other
// two choices. In the other orders it stays off and greyed as ByOriginalClick left it.
void TTranslationExportDlg::TranslatedClick() {
  if (!ByOccurrence->isChecked()) return;
  Context->setEnabled(Untranslated->isChecked());
  Context->setChecked(Untranslated->isChecked());
}

// Checking this box clears Context, and ContextClick does the reverse. Unchecking either leaves
// the other alone, so both may be off.
void TTranslationExportDlg::NotDuplicatedClick() {
  if (NotDuplicated->isChecked()) Context->setChecked(false);
}

void TTranslationExportDlg::ContextClick() {
  if (Context->isChecked()) NotDuplicated->setChecked(false);
}

// Asks for the file, then for leave to replace it, and only then exports. Cancelling the first or
// declining the second closes the dialog as rejected with nothing exported.
void TTranslationExportDlg::OKClick() {
  std::string file;
  const std::string folder = JoinPath(db_.BasePath, "\\translat\\");
  if (!ChooseFileToSave || !ChooseFileToSave(folder, "translat", file) || file.empty()) {
    reject();
    return;
  }
  if (AskReplaceFile(file, "", "translation", true, true, true) != mrYes) {
    reject();
    return;
  }
  std::uint8_t mode = teAll;
  if (Translated->isChecked()) mode = teTranslated;
  if (Untranslated->isChecked()) mode = teUntranslated;
  bool written = false;
  if (ByOriginal->isChecked()) {
    if (db_.TextRegistry) written = db_.TextRegistry->ExportTexts(file, true, mode);
  } else if (ByTranslation->isChecked()) {
    if (db_.TranslationRegistry) written = db_.TranslationRegistry->ExportTexts(file, true, teTranslated);
  }
  // Changed only after the two registry exports, so the mode with context reaches just the exports
  // by occurrence below.
  if (mode == teUntranslated && Context->isChecked()) mode = teUntranslatedInContext;
  if (ByOccurrence->isChecked()) {
    if (WholeSystem->isChecked()) {
      written = ExportCollectionTranslations(db_, file, NotDuplicated->isChecked(), mode);
    } else if (Subset->isChecked()) {
      written = ExportSubsetTranslations(db_, file, S(SubsetFileEdit->text()), NotDuplicated->isChecked(), mode);
    } else {
      // The numbers are not kept from validation, so the text is parsed again. If that fails,
      // nothing is exported and written stays false.
      std::int32_t first = 0, last = 0;
      if (ParseRangeEdit(first, last))
        written = ExportRangeTranslations(db_, file, first, last, mode, NotDuplicated->isChecked());
    }
  }
  // The dialog closes as accepted even when nothing was written, for instance when the registry is
  // missing; written decides whether the file is opened.
  accept();
  if (written && OpenOutput) OpenOutput(file);
}
