/*
 * Records the exchange's program-wide settings and hooks in one static list and puts them back on
 * request; state private to other files is reset through functions those files supply.
 */
#include "exchange/program_state.h"
#include "exchange/filter_collection.h"

#include "exchange/element_text_import.h"
#include "exchange/file_choosers.h"
#include "exchange/html_filter.h"
#include "exchange/open_pages.h"
#include "exchange/web_import.h"
#include "platform/start_values.h"
#include "registries/replace_filter.h"

// The list is built once, by the static's initializer: a setting changed before the first call is
// kept with that changed value.
void ResetExchangeState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(URLMinPicSize);
    s.Keep(URLMaxPictures);
    s.Keep(URLMinPriority);
    s.Keep(URLMaxPriority);
    s.Keep(TableHeaderRow);
    s.Keep(TableColumnBullets);
    s.Keep(ChooseExportFilterHook);
    s.Keep(FileBrowserHook);
    s.Keep(FolderDialogHook);
    s.Keep(LeaveFilesAtSecondaryStorage);
    s.Keep(ImportHeldLimit);
    s.Keep(HTMLFilterOptions());
    s.Then([] { SetImportNeighbours(nullptr); });
    s.Then([] { SetWebImportWindow(nullptr); });
    s.Then([] { SetOpenPages(nullptr); });
    s.Keep(FilterWindowHooks());
    s.Keep(IEs());
    s.Then(ResetXMLExchangeState);
    s.Then(ResetRegistryTextImportState);
    return s;
  }();
  // Runs on the first call too, right after the recording, when the kept values still equal the
  // current ones.
  start.Restore();
}
