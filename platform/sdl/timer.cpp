#include <chrono>
#include <thread>

#include "platform/backend.h"

// The monotonic clock stands in for the system's timer.
uint64_t systemClockNs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

void systemSleepUntilNs(uint64_t ns) {
  using namespace std::chrono;
  std::this_thread::sleep_until(steady_clock::time_point(duration_cast<steady_clock::duration>(nanoseconds(ns))));
}

void systemYield() { std::this_thread::yield(); }
