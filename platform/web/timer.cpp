#include <emscripten.h>

#include <cmath>

#include "platform/backend.h"
#include "platform/web/page.h"

namespace {
constexpr uint64_t nsPerMs = 1000000;
// The demo has not given the browser a turn for this long: it takes one now.
constexpr double longestTurnMs = 50.0;

struct PageTurnState {
  double lastYieldMs = 0;
  double yieldedMs = 0;     // every turn handed to the browser, summed
  // The wait's step under way: when it began (0: none) and the turns handed over before it.
  double stepFromMs = 0;
  double stepYieldedFromMs = 0;
  double waitBusyMs = 0;    // the waits' own time that was not handed to the browser, summed
} turns;

// Each step of a wait begins by asking when its tick is due and ends by reading the timer.
void beginWaitStep() {
  turns.stepFromMs = emscripten_get_now();
  turns.stepYieldedFromMs = turns.yieldedMs;
}

void endWaitStep() {
  if (turns.stepFromMs == 0) return;
  const double elapsed = emscripten_get_now() - turns.stepFromMs;
  turns.waitBusyMs += elapsed - (turns.yieldedMs - turns.stepYieldedFromMs);
  turns.stepFromMs = 0;
}
}  // namespace

void yieldToPage(double ms) {
  const double from = emscripten_get_now();
  emscripten_sleep(unsigned(ms));
  turns.lastYieldMs = emscripten_get_now();
  turns.yieldedMs += turns.lastYieldMs - from;
}

void keepPageResponsive() {
  if (emscripten_get_now() - turns.lastYieldMs >= longestTurnMs) yieldToPage(0);
}

double pageWaitBusyMs() { return turns.waitBusyMs; }

// performance.now(): milliseconds since the page began, monotonic, fine to a fraction of one.
uint64_t systemClockNs() { return uint64_t(emscripten_get_now() * double(nsPerMs)); }

uint32_t systemTimerMs() {
  const uint32_t ms = uint32_t(uint64_t(emscripten_get_now()));
  endWaitStep();
  noteTimerRead(ms);
  return ms;
}

uint64_t systemTickDueNs(uint32_t targetMs) {
  beginWaitStep();
  noteWaitTarget(targetMs);
  const uint64_t nowNs = systemClockNs();
  const int32_t left = int32_t(targetMs - uint32_t(nowNs / nsPerMs));
  return left <= 0 ? nowNs : (nowNs / nsPerMs + uint64_t(left)) * nsPerMs;
}

// The page cannot block: the wait is a timer of the browser's, with the page running meanwhile.
// It sleeps the whole way: a browser's timer wakes a millisecond or a few late, but the picture
// reaches the screen only at the display's next refresh anyway, and spinning out those last
// milliseconds would keep a core busy for nothing a viewer can see.
void systemSleepUntilNs(uint64_t ns) {
  const double leftMs = std::ceil(double(int64_t(ns - systemClockNs())) / double(nsPerMs));
  if (leftMs >= 1.0) {
    yieldToPage(leftMs);
  } else {
    keepPageResponsive();
  }
}

void systemYield() { keepPageResponsive(); }
