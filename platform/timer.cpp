#include "platform/timer.h"

#include "platform/backend.h"

namespace {
struct TimerState {
  FakeNowFn fakeNow = nullptr;
  FakeSleepFn fakeSleep = nullptr;
} timer;

// Below this distance a sleep could overshoot the deadline: spin instead.
constexpr uint32_t spinThresholdMs = 2;
}  // namespace

uint32_t timerNowMs() { return timer.fakeNow ? timer.fakeNow() : systemTimerMs(); }

void waitUntilMs(uint32_t targetMs) {
  for (;;) {
    int32_t left = int32_t(targetMs - timerNowMs());
    if (left <= 0) return;
    if (timer.fakeSleep) {
      timer.fakeSleep(uint32_t(left));
    } else if (uint32_t(left) > spinThresholdMs) {
      systemSleepMs(uint32_t(left) - spinThresholdMs);
    } else {
      systemYield();
    }
  }
}

void setFakeTimer(FakeNowFn now, FakeSleepFn sleepFor) {
  timer.fakeNow = now;
  timer.fakeSleep = sleepFor;
}
