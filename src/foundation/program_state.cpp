/*
 * Brings the foundation's globals back to one fixed state through a single list, built once and
 * applied at each call. Variables enter it by Keep with the value they hold at that moment;
 * interfaces and file-private caches enter as actions that call their own set or reset function. A
 * new global needs an entry here, or it carries its value over from one reset to the next.
 */
#include "foundation/program_state.h"
#include "foundation/queue.h"
#include "foundation/access_level.h"

#include "foundation/collection_services.h"
#include "foundation/desktop_files.h"
#include "foundation/downloads.h"
#include "foundation/file_copy.h"
#include "foundation/folder_utils.h"
#include "foundation/heap_sort.h"
#include "foundation/help.h"
#include "foundation/mail.h"
#include "foundation/member_combo.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "foundation/pictures.h"
#include "foundation/progress_box.h"
#include "foundation/shell_services.h"
#include "foundation/small_dialogs.h"
#include "foundation/system_info.h"
#include "foundation/text_blocks.h"
#include "foundation/text_files.h"
#include "foundation/window_placement.h"
#include "foundation/write_points.h"
#include "platform/start_values.h"

void ResetFoundationState() {
  // The initializer runs at the first call alone, so a variable changed before that call has the
  // changed value as its start value.
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(ActiveProgressBox);
    s.Keep(CollectionOpening);
    s.Keep(ChildrenLimitOverride);
    s.Keep(ChildrenPerBranchLimit);
    s.Keep(HeapSortPut);
    s.Keep(HeapSortValue);
    s.Keep(HeapSortKey);
    s.Keep(HelpSettings);
    s.Keep(ScreenWidth);
    s.Keep(ScreenHeight);
    s.Keep(BrowserData);
    s.Keep(IEVersion);
    s.Keep(BatchInProgress);
    s.Keep(ExclusionList);
    s.Keep(ChoiceX);
    s.Keep(ChoiceY);
    s.Keep(SkipNextPasswordPrompt);
    s.Keep(RTFFilterLetters);
    s.Keep(StayOnTopDisabled);
    s.Keep(ProgramStarter);
    s.Keep(LateFilesWaitForScopeEnd);
    s.Keep(CurrentProgressBox);
    s.Keep(ChoosePictureFile);
    s.Keep(ProgramPictureChanged);
    s.Keep(ChooseAnyFile);
    s.Keep(LoadApplicationFont);
    s.Keep(ChooseSaveFileHook);
    s.Keep(ComboBusy);
    s.Keep(RepairInProgress);
    s.Keep(DownloadLimits);
    s.Keep(LastMailAddress);
    s.Keep(ElementMailMark);
    s.Keep(ElementMailSent);
    s.Keep(DiagnosticDetails);
    s.Keep(MailProgramName);
    s.Keep(MailProgramWaitMs);
    // The interfaces go to null, whatever was installed at the first call.
    s.Then([] { SetMessageSink(nullptr); });
    // The level is read while the list is built, not when the action runs.
    s.Then([start = CurrentAccessLevel()] { SetAccessLevel(start); });
    s.Then([] { SetProgressViewFactory(nullptr); });
    s.Then(ResetClipboardKeepingState);
    s.Keep(DownloadCaption());
    s.Keep(TQueue::LogThreshold);
    s.Then([] { SetSystemUi(nullptr); });
    s.Then([] { SetTextFileServices(nullptr); });
    s.Then([] { SetCollectionServices(nullptr); });
    s.Then([] { SetShellServices(nullptr); });
    return s;
  }();
  start.Restore();
}
