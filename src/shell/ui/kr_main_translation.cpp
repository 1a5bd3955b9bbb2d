// The main window's translation export command.
#include "collection/database.h"
#include "element_window/ui/el_wind.h"
#include "foundation/messages.h"
#include "registries/ui/translation_export_dlg.h"
#include "shell/ui/kr_main.h"

void TKRMain::MIExportTranslationClick() {
  if (!CollectionIsOpen()) {
    ShowInformation("No collection is open");
    return;
  }
  if (ElWind) ElWind->DeactivateElement();
  TTranslationExportDlg dialog(TheCollection(), ElWind ? static_cast<QWidget*>(ElWind) : this);
  dialog.exec();
}
