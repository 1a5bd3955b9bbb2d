/*
 * Puts DesktopHandlerFor and CurrentMsgDialog back to the values they held when this function was
 * first called.
 */
#include "foundation/ui/program_state.h"

#include "foundation/ui/document_viewer.h"
#include "foundation/ui/msg_dialog.h"
#include "platform/start_values.h"

void ResetFoundationUiState() {
  static const TStartValues start = [] {
    TStartValues s;
    s.Keep(DesktopHandlerFor);
    s.Keep(CurrentMsgDialog);
    return s;
  }();
  start.Restore();
}
