// The main window's repetition history commands: the window of the shown element, and the export and
// import of the whole history as a text file.

#include "collection/database.h"
#include "exchange/file_choosers.h"
#include "collection/history_backup.h"
#include "collection/ui/rep_history_form.h"
#include "element_window/ui/el_wind.h"
#include "foundation/access_level.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/shell_services.h"
#include "platform/paths.h"
#include "shell/ui/kr_main.h"

namespace {

// Both file choosers start here: in the collection's transfer folder when one is set, otherwise in
// the folder of the collection file.
std::string HistoryFolder() {
  if (!TheCollection().TransferPath.empty()) return TheCollection().TransferPath;
  return ExtractFileDir(TheCollection().KnoFileName());
}

}  // namespace

void TKRMain::MIShowRepetitionHistoryClick() {
  if (!CollectionIsOpen()) return;
  ShowRepetitionHistory(ElWind ? ElWind->ElementNo() : 0, ElWind ? static_cast<QWidget*>(ElWind) : this);
}

void TKRMain::ExportRepetitionHistory() {
  if (!CollectionIsOpen()) return;
  std::string file;
  // Cancelling and accepting an empty name both leave before TransferPath changes.
  if (!ChooseFileToSave(HistoryFolder(), "Repetition History", file, "Repetition History") || file.empty()) return;
  // Set before the file is written, so the next export or import starts in this folder even if the
  // write fails.
  TheCollection().TransferPath = ExtractFileDir(file);
  const std::int64_t written = WriteHistoryBackup(TheCollection(), file);
  // A negative count ends the export with no message here and opens nothing; a count of zero is
  // still reported and its file opened.
  if (written < 0) return;
  ShowInformation("Records exported: " + std::to_string(written));
  ShellServices().OpenFileWithShell(file);
}

void TKRMain::ImportRepetitionHistory() {
  if (!CollectionIsOpen()) return;
  // Unlike the export, the import demands full access, checked before the user is asked for a
  // file.
  if (CurrentAccessLevel() != alFullAccess) {
    ShowError("Importing the repetition history needs full access");
    return;
  }
  const std::string file = ChooseTextFileToOpen(HistoryFolder());
  if (file.empty()) return;
  THistoryImportCounts counts;
  ImportHistoryBackup(TheCollection(), file, counts);
}
