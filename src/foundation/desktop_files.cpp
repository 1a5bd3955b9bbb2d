#include "foundation/desktop_files.h"

#include <filesystem>

#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"
#include "platform/processes.h"
#include "platform/xdg_folders.h"

std::function<std::string(const std::string&)> ChooseAnyFile;
std::function<bool(const std::string&)> LoadApplicationFont;

namespace fs = std::filesystem;

std::function<std::string(const std::string&, const std::string&)> ChooseSaveFileHook;

std::string BrowseForFile(const std::string& startPath) { return ChooseAnyFile ? ChooseAnyFile(startPath) : std::string(); }

bool ChooseSaveFile(std::string folder, std::string name, std::string& path, const std::string& title,
                    const std::string& replacing) {
  if (name.find('.') == std::string::npos) name += ".txt";
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    if (AskYesNo("Create folder?\r\n" + folder) == mrYes) std::filesystem::create_directories(folder, ec);
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string chosen = ChooseSaveFileHook ? ChooseSaveFileHook(folder + name, title) : std::string();
  if (chosen.empty()) return false;
  if (!replacing.empty() && !ConfirmReplaceFile(chosen, chosen, replacing)) return false;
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
  // The user's fonts folder is read by every program at its start, this one included, so the font
  // outlives the run; the font cache is refreshed so that other programs see it at once.
  const std::string folder = JoinPath(XdgDataHome(), "fonts");
  const std::string installed = JoinPath(folder, ExtractFileName(path));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!CopyFileTo(path, installed)) {
    ShowError("Font file already exists. If necessary, use:" + std::string(CRLF) +
              "Control Panel : Fonts : File : Install New Font");
    return false;
  }
  // Failures to refresh the cache are silent: the font is found at the next start anyway.
  if (const std::string cache = FindProgramOnPath("fc-cache"); !cache.empty())
    RunProgramAndWait(cache, {folder}, 30000);
  // The fonts of this run were read at its start.
  return LoadApplicationFont && LoadApplicationFont(installed);
}
