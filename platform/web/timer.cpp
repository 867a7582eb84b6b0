#include <emscripten.h>

#include "platform/backend.h"
#include "platform/web/page.h"

namespace {
constexpr uint64_t nsPerMs = 1000000;
// The browser's timers fire late, by a millisecond or two on an idle machine and by ten and more
// on a busy one: a sleep ends early by the worst lateness of the last second's sleeps (within
// these bounds) and the wait spins the rest, so that the deadline is kept either way.
constexpr double leastMarginMs = 2.0;
constexpr double mostMarginMs = 12.0;
constexpr int sleepsRemembered = 40;
// The demo has not given the browser a turn for this long: it takes one now.
constexpr double longestTurnMs = 50.0;

struct PageTurnState {
  double lastYieldMs = 0;
  double lateness[sleepsRemembered] = {};  // how late the last sleeps woke, in ms
  int nextSleep = 0;
} turns;

double sleepMarginMs() {
  double worst = 0;
  for (double late : turns.lateness) worst = late > worst ? late : worst;
  const double margin = worst + 1.0;
  return margin < leastMarginMs ? leastMarginMs : margin > mostMarginMs ? mostMarginMs : margin;
}

void noteSleepLateness(double lateMs) {
  turns.lateness[turns.nextSleep] = lateMs > 0 ? lateMs : 0;
  turns.nextSleep = (turns.nextSleep + 1) % sleepsRemembered;
}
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
  const double leftMs = double(int64_t(ns - systemClockNs())) / double(nsPerMs) - sleepMarginMs();
  if (leftMs >= 1.0) {
    const double wakeMs = emscripten_get_now() + double(unsigned(leftMs));
    yieldToPage(leftMs);
    noteSleepLateness(emscripten_get_now() - wakeMs);
  } else {
    keepPageResponsive();
  }
}

void systemYield() { keepPageResponsive(); }
