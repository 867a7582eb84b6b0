#include <chrono>
#include <thread>

#include "platform/backend.h"

// The monotonic clock stands in for the system's millisecond timer; only its low 32 bits are
// kept, so it wraps like the real one.
uint32_t systemTimerMs() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void systemSleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void systemYield() { std::this_thread::yield(); }
