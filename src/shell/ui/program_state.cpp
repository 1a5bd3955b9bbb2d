/*
 * Collects the shell's global flags, hooks, window pointer and translation interface, plus the
 * reset functions of other files, in one function-local static built on the first call; each call
 * then runs its Restore.
 */
#include "shell/ui/program_state.h"
#include "shell/localization.h"
#include "shell/ui/localization_ui.h"
#include "shell/ui/layout_commands.h"

#include "platform/start_values.h"
#include "shell/ui/collection_file_commands.h"
#include "shell/ui/kr_main.h"
#include "shell/ui/tips_dialog.h"

void ResetShellUiState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(StartUpRunning);
    s.Keep(QODDialogHook);
    s.Keep(KRMain);
    s.Keep(ChooseCollectionPathHook);
    s.Keep(ChooseFolderHook);
    s.Then(UninstallLayoutCommands);
    s.Then(ResetStatusBarState);
    s.Then(ResetBrowserColumnsState);
    s.Keep(InterfaceTranslation());
    return s;
  }();
  start.Restore();
}
