/*
 * Routes the timer's readings and waits to the shared fakeClock, which installFakeClock sets
 * afresh, until removeFakeClock clears both hooks.
 */
#include "support/fake_clock.h"

#include "platform/timer.h"

FakeClock fakeClock = {};

namespace {
uint32_t fakeNow() {
  // A reading returns the time before its cost is added: with cost 2 from 0, readings give 0, 2,
  // 4.
  uint32_t now = fakeClock.nowMs;
  fakeClock.nowMs += fakeClock.costPerReadMs;
  return now;
}
void fakeSleep(uint32_t ms) {
  fakeClock.nowMs += ms;
  fakeClock.sleptMs += ms;
  if (fakeClock.afterSleep) fakeClock.afterSleep(ms);
}
}  // namespace

void installFakeClock(uint32_t startMs, uint32_t costPerReadMs) {
  fakeClock = {startMs, costPerReadMs, 0, nullptr};
  setFakeTimer(fakeNow, fakeSleep);
}

void removeFakeClock() { setFakeTimer(nullptr, nullptr); }
