#include <emscripten.h>

#include "platform/backend.h"
#include "platform/web/page.h"

namespace {
constexpr uint64_t nsPerMs = 1000000;
// The browser's timers fire late by up to a few milliseconds (measured: at most 4 ms in
// headless Chromium); a sleep ends this much early and the wait spins the rest.
constexpr double timerGrainMs = 4.0;
// The demo has not given the browser a turn for this long: it takes one now.
constexpr double longestTurnMs = 50.0;

struct PageTurnState {
  double lastYieldMs = 0;
} turns;
}  // namespace

void yieldToPage(double ms) {
  emscripten_sleep(unsigned(ms));
  turns.lastYieldMs = emscripten_get_now();
}

void keepPageResponsive() {
  if (emscripten_get_now() - turns.lastYieldMs >= longestTurnMs) yieldToPage(0);
}

// performance.now(): milliseconds since the page began, monotonic, fine to a fraction of one.
uint64_t systemClockNs() { return uint64_t(emscripten_get_now() * double(nsPerMs)); }

uint32_t systemTimerMs() {
  const uint32_t ms = uint32_t(uint64_t(emscripten_get_now()));
  noteTimerRead(ms);
  return ms;
}

uint64_t systemTickDueNs(uint32_t targetMs) {
  noteWaitTarget(targetMs);
  const uint64_t nowNs = systemClockNs();
  const int32_t left = int32_t(targetMs - uint32_t(nowNs / nsPerMs));
  return left <= 0 ? nowNs : (nowNs / nsPerMs + uint64_t(left)) * nsPerMs;
}

// The page cannot block: the wait is a timer of the browser's, with the page running meanwhile.
void systemSleepUntilNs(uint64_t ns) {
  const double leftMs = double(int64_t(ns - systemClockNs())) / double(nsPerMs) - timerGrainMs;
  if (leftMs >= 1.0) {
    yieldToPage(leftMs);
  } else {
    keepPageResponsive();
  }
}

void systemYield() { keepPageResponsive(); }
