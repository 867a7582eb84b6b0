#pragma once
#include <cstdint>

// A scripted millisecond timer: time stands still except when the code under test waits,
// and then it jumps to the end of the wait at once. `costPerReadMs` models time spent
// between readings (the cost of drawing), so late frames can be produced on purpose.
struct FakeClock {
  uint32_t nowMs;
  uint32_t costPerReadMs;
  uint64_t sleptMs;  // total time spent waiting
  // Called at the end of each wait of that many ms: what a test has arrive meanwhile (null: none).
  void (*afterSleep)(uint32_t ms);
};
extern FakeClock fakeClock;

void installFakeClock(uint32_t startMs, uint32_t costPerReadMs = 0);
void removeFakeClock();
