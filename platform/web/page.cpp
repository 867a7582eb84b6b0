// The page's turns and the frame log: what the timer's waits and the window's presents share.
#include "platform/web/page.h"

#include <emscripten.h>

namespace {
// The demo has not given the browser a turn for this long: it takes one now.
constexpr double longestTurnMs = 50.0;

struct PageState {
  double lastYieldMs = 0;
  double yieldedMs = 0;  // every turn handed to the browser, summed
  // The wait's step under way: when it began (0: none) and the turns handed over before it.
  double stepFromMs = 0;
  double stepYieldedFromMs = 0;
  double waitBusyMs = 0;  // the waits' own time that was not handed to the browser, summed
  // The frame log's readings since the last present.
  uint32_t lastTimerRead = 0;
  uint32_t lastWaitTarget = 0;
  double waitBusyAtPresent = 0;  // waitBusyMs at the last present
} page;
}  // namespace

void yieldToPage(double ms) {
  const double from = emscripten_get_now();
  emscripten_sleep(unsigned(ms));
  page.lastYieldMs = emscripten_get_now();
  page.yieldedMs += page.lastYieldMs - from;
}

void keepPageResponsive() {
  if (emscripten_get_now() - page.lastYieldMs >= longestTurnMs) yieldToPage(0);
}

void notePageWaitStep(uint32_t targetMs) {
  page.stepFromMs = emscripten_get_now();
  page.stepYieldedFromMs = page.yieldedMs;
  page.lastWaitTarget = targetMs;
}

void notePageTimerRead(uint32_t ms) {
  if (page.stepFromMs != 0) {
    const double elapsed = emscripten_get_now() - page.stepFromMs;
    page.waitBusyMs += elapsed - (page.yieldedMs - page.stepYieldedFromMs);
    page.stepFromMs = 0;
  }
  page.lastTimerRead = ms;
}

PageFrameLog takePageFrameLog() {
  const PageFrameLog log = {page.lastTimerRead, page.lastWaitTarget, page.waitBusyMs - page.waitBusyAtPresent};
  page.waitBusyAtPresent = page.waitBusyMs;
  page.lastWaitTarget = 0;
  return log;
}
