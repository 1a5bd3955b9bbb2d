/*
 * Puts the import windows' program-wide state back to the values kept at the first
 * ResetExchangeUiState call, which must therefore precede any change to them.
 */
#include "exchange/ui/program_state.h"
#include "exchange/ui/import_txt_dlg.h"

#include "exchange/ui/file_browser.h"
#include "exchange/ui/web_import_dialog.h"
#include "platform/start_values.h"

void ResetExchangeUiState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(AfterWebImport);
    s.Keep(ShownElementForImport);
    s.Keep(TFileBrowser::PreviewSounds);
    s.Keep(ImportFileName());
    s.Then(ResetWebImportDialogState);
    return s;
  }();
  start.Restore();
}
