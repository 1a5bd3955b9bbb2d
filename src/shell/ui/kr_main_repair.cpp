// The main window's side of the check and repair: the command, the read-only refusal, full access for
// the duration, and the repair that completes an upgrade.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include "collection/repair.h"
#include "collection/ui/recovery_dialog.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "shell/shell_commands.h"
#include "shell/ui/kr_main.h"

namespace {

// The repair closes and opens the collection through the main window.
class TMainRepairHost : public IRepairHost {
 public:
  explicit TMainRepairHost(TKRMain& main) : main_(main) {}
  std::string OpenCollectionPath() override { return TheCollection().KnoFileName(); }
  void CloseCollection() override { main_.CloseCollection(); }
  void OpenCollection(const std::string& path) override {
    std::string p = path;
    main_.OpenCollection(p, true);
  }
  void HaltProgram() override { main_.HaltProgram(); }

 private:
  TKRMain& main_;
};

}  // namespace

void TKRMain::MIRecoverClick() { RepairCollection(false); }

void TKRMain::ApplyRepairItemAccess() {
  if (QAction* item = FileMenu->findChild<QAction*>("MIRecover")) {
    item->setEnabled(CollectionIsOpen() && CurrentAccessLevel() == alFullAccess);
    item->setVisible(UserLevel() >= 2);
  }
}

bool TKRMain::RepairCollection(bool upgrade) {
  if (!CollectionIsOpen() || RepairInProgress) return false;
  QCoreApplication::processEvents();
  if (ElWind) ElWind->ActivateWindow();
  if (TheCollection().IsKnoReadOnly()) {
    ShowError("Cannot turn on full access mode!\r\nRecovery, integrity checks and upgrades are not possible!");
    return false;
  }
  const TAccessLevel kept = CurrentAccessLevel();
  if (kept != alFullAccess) {
    SetAccessLevel(alFullAccess);
    ApplyAccessMode();
  }
  bool ran = false;
  try {
    QWidget* owner = ElWind ? static_cast<QWidget*>(ElWind) : this;
    if (ShowRepairOptions(upgrade ? 1 : 0, owner) == 1) {
      if (RepairOptions.Backup) RunShellCommand("MIQuickBackup");
      QCoreApplication::processEvents();
      TMainRepairHost host(*this);
      RepairOptions.RemoveFormatting = Settings.RemoveFormatting;
      ::RepairCollection(host);
      if (CollectionIsOpen()) TheCollection().OldFormat = false;
      ran = true;
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot proceed with collection repair", &e);
  }
  SetAccessLevel(kept);
  ApplyAccessMode();
  if (ElWind) ElWind->SetDefaultFocus();
  return ran;
}

void TKRMain::CompleteUpgrade() {
  if (!CollectionIsOpen() || !TheCollection().OldFormat) return;
  ShowUpgradeNotice(std::string("To complete the upgrade you will be asked to execute collection repair") + "\r\n" +
                    "Do not uncheck options in " + "\"Repair Options\"" + "\r\n" + "Ignore error messages!");
  // The options come back until a repair has run; a collection that cannot be repaired here (read-only)
  // keeps its flag for the next opening.
  for (int shown = 0; CollectionIsOpen() && TheCollection().OldFormat && shown < 100; ++shown) {
    if (TheCollection().IsKnoReadOnly()) break;
    RepairCollection(true);
  }
}
