#include "platform/program_state.h"

#include "platform/clock.h"

void ResetPlatformState() {
  SetClock(nullptr);
  SetRandomSource(nullptr);
}
