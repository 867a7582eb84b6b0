// The machine's own stalls, as a baseline for the frame figures: times 4000 slices of 5 ms
// of busy work (a frame's typical cost here) and counts the slices that took longer than a
// whole 25 ms frame period. On a quiet machine none should; where some do, late frames of
// the demo at the same rate come from the machine, not from the picture.
#include <chrono>
#include <cstdio>

int main() {
  using Clock = std::chrono::steady_clock;
  constexpr int slices = 4000;
  int over = 0;
  double worst = 0;
  volatile unsigned long work = 0;
  for (int i = 0; i < slices; ++i) {
    const Clock::time_point start = Clock::now();
    while (std::chrono::duration<double, std::milli>(Clock::now() - start).count() < 5.0) work = work + 1;
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (took > 25.0) ++over;
    if (took > worst) worst = took;
  }
  std::printf("%d slices of 5 ms of busy work: worst %.1f ms, %d took longer than 25 ms\n", slices, worst, over);
  return 0;
}
