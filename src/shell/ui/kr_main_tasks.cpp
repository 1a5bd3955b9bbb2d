// The main window's task and report commands: the statistics report file.
#include "collection/database.h"
#include "platform/ini.h"
#include "shell/ui/kr_main.h"
#include "statistics/statistics_report.h"

void TKRMain::GenerateStatisticsReport() {
  if (!Database || !Database->IsOpen) return;
  std::string folder = MainIni->ReadString("Statistics", "Report Path", Database->ReportsFolder());
  const std::string before = folder;
  ::GenerateStatisticsReport(*Database, folder, [this](const std::string& where, const std::string& name) {
    std::string path;
    return ChooseFileToSave(where, name, path) ? path : std::string();
  });
  if (folder != before) MainIni->WriteString("Statistics", "Report Path", folder);
}
