#include "platform/timer.h"

#include "platform/backend.h"

namespace {
struct TimerState {
  FakeNowFn fakeNow = nullptr;
  FakeSleepFn fakeSleep = nullptr;
} timer;

// A sleep can wake late by the scheduler's grain: it ends this long before the tick that meets
// the target, and only that last part is spun.
constexpr uint64_t spinNs = 250000;

void waitOnFakeTimer(uint32_t targetMs) {
  for (;;) {
    int32_t left = int32_t(targetMs - timerNowMs());
    if (left <= 0) return;
    timer.fakeSleep(uint32_t(left));
  }
}

// The system takes a window that has not taken its messages for a few seconds for hung
// (Windows marks it "Not Responding", desktops ping it): a longer wait takes them this often.
// They go into the demo's queue and wait there for the next frame, as the system's own queue
// would hold them; a frame's pacing wait (25 ms) is shorter and takes none.
constexpr uint32_t pumpEveryMs = 50;

// Sleep until just before the tick that meets the target, then spin on the timer itself.
void waitOnSystemTimer(uint32_t targetMs) {
  while (timerIsAfter(targetMs, systemTimerMs())) {
    const uint64_t dueNs = systemTickDueNs(targetMs);
    if (dueNs > systemClockNs() + spinNs) {
      systemSleepUntilNs(dueNs - spinNs);
    } else {
      systemYield();
    }
  }
}
}  // namespace

uint32_t timerNowMs() { return timer.fakeNow ? timer.fakeNow() : systemTimerMs(); }

void waitUntilMs(uint32_t targetMs) {
  if (timer.fakeSleep) {
    waitOnFakeTimer(targetMs);
    return;
  }
  while (timerIsAfter(targetMs, systemTimerMs() + pumpEveryMs)) {
    waitOnSystemTimer(systemTimerMs() + pumpEveryMs);
    pumpSystemEvents();
  }
  waitOnSystemTimer(targetMs);
}

void setFakeTimer(FakeNowFn now, FakeSleepFn sleepFor) {
  timer.fakeNow = now;
  timer.fakeSleep = sleepFor;
}

bool timerIsScripted() { return timer.fakeNow != nullptr; }
