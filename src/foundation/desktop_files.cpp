#include "foundation/desktop_files.h"

#include <filesystem>

#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"

std::function<std::string(const std::string&)> ChooseAnyFile;
std::function<bool(const std::string&)> LoadApplicationFont;

namespace {
}

std::function<std::string(const std::string&, const std::string&)> ChooseSaveFileHook;

std::string BrowseForFile(const std::string& startPath) { return ChooseAnyFile ? ChooseAnyFile(startPath) : std::string(); }

bool ChooseSaveFile(std::string folder, std::string name, std::string& path, const std::string& title) {
  if (name.find('.') == std::string::npos) name += ".txt";
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    if (AskYesNo("Create folder?\r\n" + folder) == mrYes) std::filesystem::create_directories(folder, ec);
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string chosen = ChooseSaveFileHook ? ChooseSaveFileHook(folder + name, title) : std::string();
  if (chosen.empty()) return false;
  path = chosen;
  return true;
}

bool ConvertToOLEFile(const std::string& source, const std::string& destination) {
  try {
    if (CopyFileTo(source, destination)) return true;
    ShowError("Cannot convert document to OLE object:" + std::string(CRLF) + source);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot convert document to OLE object:" + std::string(CRLF) + source, &e);
  }
  return false;
}

bool InstallFontFile(const std::string& path) {
  if (LoadApplicationFont && LoadApplicationFont(path)) return true;
  ShowError("Cannot load the font file" + std::string(CRLF) + path);
  return false;
}
