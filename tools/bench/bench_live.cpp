// The live demo, measured: runs the real loop in a real window (run it under a display, e.g.
// tools/bench/bench_live.sh starts an Xvfb), answers the start question with No, lets the timeline
// play for a while after the song start, then presses ESC. Prints the start-up time, the frame
// intervals after the catch-up, the deadlines missed, the CPU use and, with SDL's disk audio
// driver, the delay from the song start to its first audible output sample. The CPU use is
// split in one run: what the pacing waits cost (the main thread's CPU inside them) and what
// the same frames cost besides (drawing, presenting, sound).
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/demo_loop.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/timer.h"
#include "platform/window_system.h"
#include "scene/scene_clock.h"

namespace {
using Clock = std::chrono::steady_clock;

struct LiveBench {
  double seconds = 30;           // measured after the catch-up
  Clock::time_point processStart;
  double windowReadyMs = -1;     // process start to the first pass of the loop
  uint32_t lastNow = 0;
  bool caughtUp = false;
  Clock::time_point measureStart;
  double cpuAtStart = 0;
  std::vector<double> intervalsMs;  // between frames presented after the catch-up
  Clock::time_point lastFrame;
  int missed = 0;                   // frames that began after their deadline
  long audioBytesAtSongStart = -1;
  bool done = false;
  double cpuPercent = 0;
  double waitCpuSeconds = 0;        // the main thread's CPU inside the waits, all along
  double waitCpuAtStart = 0;
  double waitCpuPercent = 0;
  uint32_t lastTimerReading = 0;
} bench;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double cpuSeconds() { return processCpuSeconds(); }

double threadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The waits are measured through the timer's seam without changing them: readings come from
// the real timer, and each wait is the real one, to the same target, timed on this thread.
uint32_t realTimerNow();
void timedRealWait(uint32_t ms);

uint32_t realTimerNow() {
  setFakeTimer(nullptr, nullptr);
  bench.lastTimerReading = timerNowMs();
  setFakeTimer(realTimerNow, timedRealWait);
  return bench.lastTimerReading;
}

// waitUntilMs asks for the time left after its last reading: the target is that reading plus it.
void timedRealWait(uint32_t ms) {
  const uint32_t target = bench.lastTimerReading + ms;
  const double cpu0 = threadCpuSeconds();
  setFakeTimer(nullptr, nullptr);
  waitUntilMs(target);
  setFakeTimer(realTimerNow, timedRealWait);
  bench.waitCpuSeconds += threadCpuSeconds() - cpu0;
}

long fileSize(const char* path) {
  struct stat st;
  return (path && stat(path, &st) == 0) ? long(st.st_size) : -1;
}

BoxAnswer answerNo(const char* text, const char* caption, BoxButtons, BoxIcon) {
  std::fprintf(stderr, "box \"%s\": %s\n", caption, text);
  return BoxAnswer::No;
}

void onFramePresented() {
  Clock::time_point now = Clock::now();
  if (bench.audioBytesAtSongStart < 0) bench.audioBytesAtSongStart = fileSize(std::getenv("SDL_DISKAUDIOFILE"));
  if (!bench.caughtUp) {
    // Caught up once a frame had to wait for its deadline; a machine too slow to ever catch
    // up is measured from 30 s on all the same.
    uint32_t sinceSong = sceneClock.nowMs - sceneClock.songStartMs;
    if ((int32_t(sceneClock.frameDeadlineMs - sceneClock.nowMs) >= 0 && sinceSong > 1000) || sinceSong > 30000) {
      if (sinceSong > 30000) std::printf("no catch-up within 30 s of the song start\n");
      // A swap held to the refresh would stretch the catch-up to the owed frames over the rate.
      std::printf("caught up %u ms after the song start (swap interval %d)\n", sinceSong, glSwapInterval());
      bench.caughtUp = true;
      bench.measureStart = now;
      bench.cpuAtStart = cpuSeconds();
      bench.waitCpuAtStart = bench.waitCpuSeconds;
      bench.lastFrame = now;
    }
    return;
  }
  bench.intervalsMs.push_back(std::chrono::duration<double, std::milli>(now - bench.lastFrame).count());
  bench.lastFrame = now;
  if (int32_t(sceneClock.nowMs - sceneClock.frameDeadlineMs) > 1) ++bench.missed;
  double elapsed = std::chrono::duration<double>(now - bench.measureStart).count();
  if (elapsed >= bench.seconds && !bench.done) {
    bench.done = true;
    bench.cpuPercent = 100.0 * (cpuSeconds() - bench.cpuAtStart) / elapsed;
    bench.waitCpuPercent = 100.0 * (bench.waitCpuSeconds - bench.waitCpuAtStart) / elapsed;
    postDemoMessage({DemoMessageKind::KeyDown, keyCodeEscape, false, 0, 0});
  }
}

void watchPasses(unsigned) {
  if (bench.windowReadyMs < 0) bench.windowReadyMs = msSince(bench.processStart);
  if (sceneClock.musicStarted && sceneClock.nowMs != bench.lastNow) {
    bench.lastNow = sceneClock.nowMs;
    onFramePresented();
  }
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())))];
}

// First sample above the noise floor in SDL's disk output (signed 16-bit stereo at 44.1 kHz).
void reportSongDelay() {
  const char* path = std::getenv("SDL_DISKAUDIOFILE");
  if (!path || bench.audioBytesAtSongStart < 0) return;
  FILE* f = std::fopen(path, "rb");
  if (!f) return;
  std::vector<int16_t> samples(44100 * 2 * 30);
  size_t n = std::fread(samples.data(), 2, samples.size(), f);
  std::fclose(f);
  for (size_t i = 0; i < n; ++i) {
    if (std::abs(samples[i]) > 300) {
      double delayMs = (double(i / 2) - double(bench.audioBytesAtSongStart) / 4.0) / 44.1;
      std::printf("song start to first audible sample: %.1f ms (output written at song start: %ld frames)\n",
                  delayMs, bench.audioBytesAtSongStart / 4);
      return;
    }
  }
  std::printf("song start to first audible sample: no audible sample in the output\n");
}

double spinCpuPercent() {
  double cpu0 = cpuSeconds();
  Clock::time_point t0 = Clock::now();
  volatile uint32_t sink = 0;
  while (msSince(t0) < 2000) sink = sink + timerNowMs();
  return 100.0 * (cpuSeconds() - cpu0) / 2.0;
}
}  // namespace

int main(int argc, char** argv) {
  bench.processStart = Clock::now();
  if (argc > 1) bench.seconds = std::atof(argv[1]);
  setMessageBoxHook(answerNo);
  setMessageScript(watchPasses);
  setFakeTimer(realTimerNow, timedRealWait);
  int status = runDemo();
  setFakeTimer(nullptr, nullptr);
  std::printf("exit status: %d\n", status);
  std::printf("process start to window shown and scene ready: %.1f ms\n", bench.windowReadyMs);
  std::printf("frames measured after the catch-up: %zu over %.0f s\n", bench.intervalsMs.size(), bench.seconds);
  std::printf("frame interval p50 %.2f ms, p99 %.2f ms, worst %.2f ms\n", percentile(bench.intervalsMs, 50),
              percentile(bench.intervalsMs, 99), percentile(bench.intervalsMs, 100));
  std::printf("frames that began after their deadline: %d\n", bench.missed);
  std::printf("CPU use while running: %.1f%% of one core (a pure spin on the timer: %.1f%%)\n",
              bench.cpuPercent, spinCpuPercent());
  std::printf("  of it the pacing waits: %.1f%%; the same frames without their waits: %.1f%%\n",
              bench.waitCpuPercent, bench.cpuPercent - bench.waitCpuPercent);
  reportSongDelay();
  return status;
}
