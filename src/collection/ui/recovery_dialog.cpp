/*
 * Asks which checks a repair should run and leaves the answer in the shared RepairOptions.
 * ShowRepairOptions presets those options, then either hands over to an installed hook or runs the
 * dialog modally. The dialog copies the options into its check boxes, and OK copies the boxes back
 * before it closes; Cancel leaves the presets as they were. Two facts about the collection shape
 * the dialog: without a translation registry the Translation box stays disabled, and with the old
 * format it cannot be cancelled.
 */
#include "collection/ui/recovery_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "collection/repair.h"
#include "foundation/help.h"
#include "foundation/ui/help_key.h"
#include "foundation/ui/ui_helpers.h"
#include "foundation/ui/window_placement_ui.h"
#include "shell/shell_commands.h"

// When set, it takes the dialog's place and its return value goes straight to the caller of
// ShowRepairOptions.
int (*RepairOptionsHook)(int kind) = nullptr;

namespace {

// The checks whose steps this build does not run yet stay visible but cannot be chosen.
constexpr const char* kNotYet = "Not available in this version";

// The widget that holds the layout takes ownership of the box, so the returned pointer must not be
// deleted. When built is false the box is disabled and its tooltip gets a second line saying so.
QCheckBox* Box(QVBoxLayout* into, const char* name, const char* caption, const char* hint, bool built) {
  auto* box = new QCheckBox(caption);
  box->setObjectName(name);
  box->setToolTip(built ? hint : QString(hint) + "\n(" + kNotYet + ")");
  box->setEnabled(built);
  into->addWidget(box);
  return box;
}

}  // namespace

TRecoveryDialog::TRecoveryDialog(bool translation, bool oldFormat, QWidget* parent)
    : QDialog(parent), translation_(translation), oldFormat_(oldFormat) {
  setObjectName("RecoveryDialog");
  setWindowTitle("Repair Options");
  auto* outer = new QVBoxLayout(this);
  auto* bevel = new QFrame;
  bevel->setFrameShape(QFrame::StyledPanel);
  auto* boxes = new QVBoxLayout(bevel);
  BasicRecoveryButton = Box(boxes, "BasicRecoveryButton", "&Basic",
                            "Recover element parameters and learning progress", true);
  RecoverRegistriesButton =
      Box(boxes, "RecoverRegistriesButton", "&Registries",
          "Rebuild the registries and compare them with the old ones\nThis may take a long time", true);
  VerifyTasklistsButton = Box(boxes, "VerifyTasklistsButton", "&Tasklists", "Verify all task lists", true);
  CheckFilespaceButton = Box(boxes, "CheckFilespaceButton", "&Filespace",
                             "Check the integrity of the filespace and the registries that refer to it", true);
  RebuildLexiconButton = Box(boxes, "RebuildLexiconButton", "&Lexicon", "Build a new lexicon for all texts", true);
  RebuildTranslationButton = Box(boxes, "RebuildTranslationButton", "Tra&nslation",
                                 "Rebuild all translation registries and look for missing entries", true);
  VerifyRepHistButton =
      Box(boxes, "VerifyRepHistButton", "Re&petition history", "Verify the repetition history", true);
  // The quick backup is the main window's command; the box is offered once it is there.
  Backup = Box(boxes, "Backup", "Back&up", "Make a quick backup before the repair", HasShellCommand("MIQuickBackup"));
  outer->addWidget(bevel);
  auto* buttons = new QHBoxLayout;
  OKBtn = new QPushButton("OK");
  OKBtn->setObjectName("OKBtn");
  OKBtn->setToolTip("Start the check and repair");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel");
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setToolTip("Leave without a repair");
  CheckAll = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), "Check &all");
  CheckAll->setObjectName("CheckAll");
  CheckAll->setToolTip("Check all options except the lexicon");
  HelpBtn = new QPushButton("&Help");
  HelpBtn->setObjectName("HelpBtn");
  for (QPushButton* b : {OKBtn, CancelBtn, CheckAll, HelpBtn}) buttons->addWidget(b);
  outer->addLayout(buttons);
  // The toggled signal also fires when code changes the tick, so FormShow and CheckAllClick can
  // run this handler too.
  connect(RecoverRegistriesButton, &QCheckBox::toggled, this, [this] { RecoverRegistriesButtonClick(); });
  connect(CheckAll, &QPushButton::clicked, this, [this] { CheckAllClick(); });
  // OKBtnClick comes first so that RepairOptions is already filled when accept ends exec.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    OKBtnClick();
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  SetHelpContext(this, kRecoveryHelpContext);
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpContextToTopic(kRecoveryHelpContext)); });
  FormShow();
}

void TRecoveryDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The element window that owns it keeps the application's font.
  TakeMainWindowFont(this);
  SetStayOnTop(this, true);
}

// Registries is set before Translation because a change of its tick runs
// RecoverRegistriesButtonClick, which may disable and clear Translation; the later lines then have
// the last word.
void TRecoveryDialog::FormShow() {
  BasicRecoveryButton->setChecked(true);
  // A preset must not tick a disabled box, since the user could not clear it again.
  RebuildLexiconButton->setChecked(RepairOptions.Lexicon && RebuildLexiconButton->isEnabled());
  RecoverRegistriesButton->setChecked(RepairOptions.Registries && RecoverRegistriesButton->isEnabled());
  CheckFilespaceButton->setChecked(RepairOptions.Filespace && CheckFilespaceButton->isEnabled());
  // Offered whenever there is a translation registry; ticking Registries off later takes it away.
  RebuildTranslationButton->setEnabled(translation_);
  RebuildTranslationButton->setChecked(translation_ && RepairOptions.Translation);
  VerifyTasklistsButton->setChecked(RepairOptions.Tasklists && VerifyTasklistsButton->isEnabled());
  VerifyRepHistButton->setChecked(RepairOptions.RepetitionHistory);
  // Backup ignores its stored option and starts cleared, so it has to be asked for each time.
  Backup->setChecked(false);
  CancelBtn->setEnabled(!oldFormat_);
}

void TRecoveryDialog::reject() {
  // Esc and the close box leave only where Cancel does: an upgrade cannot be left unrepaired.
  if (!CancelBtn->isEnabled()) return;
  QDialog::reject();
}

// With both boxes ticked, clearing Registries clears and disables Translation; ticking Registries
// again enables Translation but leaves it clear. Without a translation registry nothing happens,
// so the box stays disabled.
void TRecoveryDialog::RecoverRegistriesButtonClick() {
  if (!translation_) return;
  const bool on = RecoverRegistriesButton->isChecked();
  RebuildTranslationButton->setEnabled(on);
  // Ticked again, it stays as the user left it (cleared): a rebuild of the translations is long.
  if (!on) RebuildTranslationButton->setChecked(false);
}

void TRecoveryDialog::CheckAllClick() {
  for (QCheckBox* box : {BasicRecoveryButton, RecoverRegistriesButton, VerifyTasklistsButton, CheckFilespaceButton})
    if (box->isEnabled()) box->setChecked(true);
}

// Disabled boxes are read too, so these options are overwritten whatever was preset.
void TRecoveryDialog::OKBtnClick() {
  RepairOptions.Basic = BasicRecoveryButton->isChecked();
  RepairOptions.Registries = RecoverRegistriesButton->isChecked();
  RepairOptions.Tasklists = VerifyTasklistsButton->isChecked();
  RepairOptions.Filespace = CheckFilespaceButton->isChecked();
  RepairOptions.Lexicon = RebuildLexiconButton->isChecked();
  RepairOptions.Translation = RebuildTranslationButton->isChecked();
  RepairOptions.RepetitionHistory = VerifyRepHistButton->isChecked();
  RepairOptions.Backup = Backup->isChecked();
}

// The presets come before the hook test, so a hook finds them in place as well. The dialog gives 1
// for OK and 0 for Cancel.
int ShowRepairOptions(int kind, QWidget* parent) {
  PresetRepairOptions(kind);
  if (RepairOptionsHook) return RepairOptionsHook(kind);
  // CollectionExists is tested first, so TheCollection is not called when there is no collection.
  const bool translation = CollectionExists() && TheCollection().TranslationRegistry != nullptr;
  const bool oldFormat = CollectionExists() && TheCollection().OldFormat;
  TRecoveryDialog dialog(translation, oldFormat, parent);
  dialog.FormShow();
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}
