#include <emscripten.h>

#include <cmath>

#include "platform/backend.h"
#include "platform/web/page.h"

namespace {
constexpr uint64_t nsPerMs = 1000000;
}  // namespace

// performance.now(): milliseconds since the page began, monotonic, fine to a fraction of one.
uint64_t systemClockNs() { return uint64_t(emscripten_get_now() * double(nsPerMs)); }

uint32_t systemTimerMs() {
  const uint32_t ms = uint32_t(uint64_t(emscripten_get_now()));
  notePageTimerRead(ms);
  return ms;
}

uint64_t systemTickDueNs(uint32_t targetMs) {
  notePageWaitStep(targetMs);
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
