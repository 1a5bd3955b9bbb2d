/*
 * Gives the shell interface its default behaviour and keeps the pointers through which callers
 * reach the implementation in force. DownloadProgress goes through the virtual SetHintLine, so an
 * implementation that overrides just the hint line shows download progress too.
 */
#include "foundation/shell_services.h"
#include "foundation/downloads.h"

#include <cstdlib>

#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "platform/paths.h"

void IShellServices::HaltProgram() { std::_Exit(0); }

std::string IShellServices::MainSettingsFileName() {
  return JoinPath(ProgramFolder(), "\\bin\\korvantis.ini");
}

namespace {
IShellServices builtIn;
IShellServices* standIn = &builtIn;
IShellServices* current = &builtIn;
}  // namespace

IShellServices& ShellServices() { return *current; }
void SetShellServices(IShellServices* services) { current = services ? services : standIn; }
void SetShellServicesStandIn(IShellServices* services) {
  const bool standing = current == standIn;
  standIn = services ? services : &builtIn;
  if (standing) current = standIn;
}

void IShellServices::OpenFileWithShell(const std::string& fileName) { ShellOpenFile(fileName); }

void IShellServices::DownloadError(const std::string& address) { ShowError("Download error\r\n" + address); }

void IShellServices::DownloadProgress(std::int64_t total, std::int64_t received) {
  SetHintLine(DownloadProgressText(std::string(), total, received));
}
