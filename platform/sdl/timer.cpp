#include "platform/timer.h"

#include <chrono>
#include <thread>

namespace {
struct TimerState {
  FakeNowFn fakeNow = nullptr;
  FakeSleepFn fakeSleep = nullptr;
} timer;

// Below this distance a sleep could overshoot the deadline: spin instead.
constexpr uint32_t spinThresholdMs = 2;

uint32_t realNowMs() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

uint32_t timerNowMs() { return timer.fakeNow ? timer.fakeNow() : realNowMs(); }

void waitUntilMs(uint32_t targetMs) {
  for (;;) {
    int32_t left = int32_t(targetMs - timerNowMs());
    if (left <= 0) return;
    if (timer.fakeSleep) {
      timer.fakeSleep(uint32_t(left));
    } else if (uint32_t(left) > spinThresholdMs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(left - spinThresholdMs));
    } else {
      std::this_thread::yield();
    }
  }
}

void setFakeTimer(FakeNowFn now, FakeSleepFn sleepFor) {
  timer.fakeNow = now;
  timer.fakeSleep = sleepFor;
}
