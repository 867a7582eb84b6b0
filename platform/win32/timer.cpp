#include "platform/win32/windows_api.h"

#include <mmsystem.h>

#include <cstdlib>

#include "platform/backend.h"

// Not in every SDK's headers: a waitable timer that keeps its time to a fraction of a millisecond
// (Windows 10 from 1803 on; older systems refuse it and Sleep stands in).
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {
struct SystemTimerState {
  bool ready = false;
  LARGE_INTEGER ticksPerSecond = {};  // of the performance counter
  HANDLE fineTimer = nullptr;         // null: none to be had, Sleep at 1 ms instead
} systemTimer;

constexpr uint64_t nsPerMs = 1000000;

// Looked up at run time: imported by name, it would keep the program from starting on a
// system without it (before Vista), where Sleep can stand in.
HANDLE createFineTimer() {
  using CreateTimerEx = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const FARPROC found = kernel ? GetProcAddress(kernel, "CreateWaitableTimerExW") : nullptr;
  if (!found) return nullptr;
  const auto create = reinterpret_cast<CreateTimerEx>(reinterpret_cast<void (*)()>(found));
  return create(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
}

// The 1 ms grain is system-wide: it is given back when the program ends.
void tearDown() {
  if (systemTimer.fineTimer) CloseHandle(systemTimer.fineTimer);
  systemTimer.fineTimer = nullptr;
  timeEndPeriod(1);
}

// timeGetTime and Sleep tick in the system's default grain (up to 15.6 ms) until asked for 1 ms.
void setUp() {
  if (systemTimer.ready) return;
  systemTimer.ready = true;
  QueryPerformanceFrequency(&systemTimer.ticksPerSecond);
  timeBeginPeriod(1);
  systemTimer.fineTimer = createFineTimer();
  std::atexit(tearDown);
}

// Sleep(n) lasts from n to about n + 1 ms: it covers all but the last two, given away a time
// slice at a time.
void sleepInWholeMilliseconds(uint64_t untilNs) {
  for (uint64_t now = systemClockNs(); now < untilNs; now = systemClockNs()) {
    const uint64_t leftMs = (untilNs - now) / nsPerMs;
    if (leftMs > 2) {
      Sleep(DWORD(leftMs - 1));
    } else {
      systemYield();
    }
  }
}
}  // namespace

uint32_t systemTimerMs() {
  setUp();
  return timeGetTime();
}

// The performance counter: the system's fine monotonic clock.
uint64_t systemClockNs() {
  setUp();
  LARGE_INTEGER ticks;
  QueryPerformanceCounter(&ticks);
  const uint64_t perSecond = uint64_t(systemTimer.ticksPerSecond.QuadPart);
  const uint64_t t = uint64_t(ticks.QuadPart);
  return t / perSecond * 1000000000u + t % perSecond * 1000000000u / perSecond;
}

// timeGetTime keeps its own phase against the counter: all that is known is that the target's
// tick is at least the whole milliseconds between now and it away.
uint64_t systemTickDueNs(uint32_t targetMs) {
  const int32_t left = int32_t(targetMs - systemTimerMs());
  return systemClockNs() + (left > 1 ? uint64_t(left - 1) * nsPerMs : 0u);
}

void systemSleepUntilNs(uint64_t ns) {
  const uint64_t now = systemClockNs();
  if (now >= ns) return;
  if (!systemTimer.fineTimer) {
    sleepInWholeMilliseconds(ns);
    return;
  }
  LARGE_INTEGER due;
  due.QuadPart = -LONGLONG((ns - now) / 100);  // relative, in 100 ns units
  if (!SetWaitableTimer(systemTimer.fineTimer, &due, 0, nullptr, nullptr, FALSE) ||
      WaitForSingleObject(systemTimer.fineTimer, INFINITE) != WAIT_OBJECT_0) {
    sleepInWholeMilliseconds(ns);
  }
}

void systemYield() {
  if (!SwitchToThread()) Sleep(0);
}
