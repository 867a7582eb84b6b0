#include "platform/gl.h"

#include <mmsystem.h>

#include "platform/backend.h"

namespace {
struct SystemTimerState {
  bool fineGrain = false;  // the multimedia timer runs at 1 ms
} systemTimer;

// timeGetTime and Sleep tick in the system's default grain (up to 15.6 ms) until asked for 1 ms.
void askForFineGrain() {
  if (systemTimer.fineGrain) return;
  timeBeginPeriod(1);
  systemTimer.fineGrain = true;
}
}  // namespace

uint32_t systemTimerMs() {
  askForFineGrain();
  return timeGetTime();
}

void systemSleepMs(uint32_t ms) {
  askForFineGrain();
  Sleep(ms);
}

void systemYield() {
  if (!SwitchToThread()) Sleep(0);
}
