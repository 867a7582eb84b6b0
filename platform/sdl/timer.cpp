#include <chrono>
#include <thread>

#include "platform/backend.h"

namespace {
constexpr uint64_t nsPerMs = 1000000;
}  // namespace

// The monotonic clock stands in for the system's timer: its whole milliseconds, low 32 bits.
uint64_t systemClockNs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t systemTimerMs() { return uint32_t(systemClockNs() / nsPerMs); }

// The timer counts this clock, so the tick falls at the start of the target's millisecond.
uint64_t systemTickDueNs(uint32_t targetMs) {
  const uint64_t nowNs = systemClockNs();
  const int32_t left = int32_t(targetMs - uint32_t(nowNs / nsPerMs));
  return left <= 0 ? nowNs : (nowNs / nsPerMs + uint64_t(left)) * nsPerMs;
}

void systemSleepUntilNs(uint64_t ns) {
  using namespace std::chrono;
  std::this_thread::sleep_until(steady_clock::time_point(duration_cast<steady_clock::duration>(nanoseconds(ns))));
}

void systemYield() { std::this_thread::yield(); }
