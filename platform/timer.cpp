#include "platform/timer.h"

#include "platform/backend.h"

namespace {
struct TimerState {
  FakeNowFn fakeNow = nullptr;
  FakeSleepFn fakeSleep = nullptr;
} timer;

constexpr uint64_t nsPerMs = 1000000;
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
}  // namespace

uint32_t timerNowMs() { return timer.fakeNow ? timer.fakeNow() : uint32_t(systemClockNs() / nsPerMs); }

// The timer reaches the target at the start of that millisecond on the fine clock: sleep until
// just before it, then spin.
void waitUntilMs(uint32_t targetMs) {
  if (timer.fakeSleep) {
    waitOnFakeTimer(targetMs);
    return;
  }
  for (;;) {
    const uint64_t nowNs = systemClockNs();
    const int32_t left = int32_t(targetMs - uint32_t(nowNs / nsPerMs));
    if (left <= 0) return;
    const uint64_t dueNs = (nowNs / nsPerMs + uint64_t(left)) * nsPerMs;
    if (dueNs - nowNs > spinNs) {
      systemSleepUntilNs(dueNs - spinNs);
    } else {
      systemYield();
    }
  }
}

void setFakeTimer(FakeNowFn now, FakeSleepFn sleepFor) {
  timer.fakeNow = now;
  timer.fakeSleep = sleepFor;
}
