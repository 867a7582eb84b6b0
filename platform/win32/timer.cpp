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

uint64_t systemClockNs() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  const uint64_t ticks = uint64_t(count.QuadPart), perSecond = uint64_t(frequency.QuadPart);
  return ticks / perSecond * 1000000000u + ticks % perSecond * 1000000000u / perSecond;
}

// timeGetTime keeps its own phase: all that is known is that the target's tick is at least the
// whole milliseconds between now and it away.
uint64_t systemTickDueNs(uint32_t targetMs) {
  const int32_t left = int32_t(targetMs - systemTimerMs());
  return systemClockNs() + (left > 1 ? uint64_t(left - 1) * 1000000u : 0u);
}

// Sleep counts whole milliseconds and may add one: ask for one less than the time left.
void systemSleepUntilNs(uint64_t ns) {
  askForFineGrain();
  const uint64_t nowNs = systemClockNs();
  const uint64_t wholeMs = ns > nowNs ? (ns - nowNs) / 1000000u : 0;
  if (wholeMs > 1) Sleep(DWORD(wholeMs - 1));
}

void systemYield() {
  if (!SwitchToThread()) Sleep(0);
}
