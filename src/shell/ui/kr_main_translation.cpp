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
  // The dialog gets its file chooser from the main window. Capturing this is enough, as the dialog
  // is a local that ends with this method, and the hook must be set before exec.
  dialog.ChooseFileToSave = [this](const std::string& folder, const std::string& name, std::string& path) {
    return ChooseFileToSave(folder, name, path);
  };
  dialog.exec();
}
