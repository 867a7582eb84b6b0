// The real timer's waits: never short of their target, and sleeping rather than spinning.
#include <gtest/gtest.h>
#include <time.h>

#include "platform/timer.h"

namespace {
double threadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Forty frame waits of 25 ms, a second in all: each ends at or after its target, and the
// thread spends little of that second on the processor (a spin of the last millisecond or two
// of every wait would cost several percent).
TEST(Timer, FrameWaitsEndOnTimeAndMostlySleep) {
  uint32_t deadline = timerNowMs();
  const double cpuBefore = threadCpuMs();
  for (int frame = 0; frame < 40; ++frame) {
    deadline += 25;
    waitUntilMs(deadline);
    ASSERT_FALSE(timerIsAfter(deadline, timerNowMs())) << "frame " << frame << " ended early";
  }
  EXPECT_LT(threadCpuMs() - cpuBefore, 20.0);
}
}  // namespace
