#include "platform/program_state.h"

#include "platform/clock.h"
#include "platform/file_calls.h"
#include "platform/paths.h"

void ResetPlatformState() {
  SetClock(nullptr);
  SetRandomSource(nullptr);
  // A fault left armed would fail every later write; a program folder of a test's own is gone with it.
  DisarmWriteFault();
  SetProgramFolderForTests("");
}
