// Cost of the timeline's frames offscreen, against the 25 ms frame budget: the frames around
// 10 s (figure), 23 s (figure and particles together), 40 s (tunnel, particles, lyrics) and
// 93 s (everything that lasts), and the frames after a simulated week against those at 100 s.
// Each frame is drawn as drawFrame draws it and finished (glFinish) before the clock stops.
// With --timeline: every frame of the first 100 s instead, and initScene's own time.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gl.h"
#include "platform/offscreen_gl.h"
#include "platform/process.h"
#include "platform/timer.h"
#include "scene/letter_ring.h"
#include "scene/light_cycle.h"
#include "scene/scene_clock.h"
#include "scene/timeline.h"
#include "scene/tunnel.h"

namespace {
constexpr uint32_t songStart = 20000;
uint32_t scriptedNowMs = 0;
uint32_t scriptedNow() { return scriptedNowMs; }
void scriptedSleep(uint32_t ms) { scriptedNowMs += ms; }

void setProjection() {
  glViewport(0, 0, 640, 480);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45, 640 / 480.0, 0.1f, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void setFrameTime(int64_t msAfterSong) {
  sceneClock.nowMs = songStart + uint32_t(msAfterSong);
  sceneClock.songElapsedMs = msAfterSong;
  scriptedNowMs = sceneClock.nowMs;
}

// The sections of one frame, as drawFrame runs them after its pacing wait.
void drawSections() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  sceneClock.framesPerSecond = frameRate;
  drawTimelineSections();
}

int64_t lastFrameMs = 0;
void runFramesUntil(int64_t ms) {
  for (; lastFrameMs + framePeriodMs <= ms; lastFrameMs += framePeriodMs) {
    setFrameTime(lastFrameMs + framePeriodMs);
    drawSections();
  }
  glFinish();
}

// Times the frames from firstMs to lastMs, 25 ms apart; prints mean and worst in ms.
void timeFrames(const char* what, int64_t firstMs, int64_t lastMs) {
  runFramesUntil(firstMs - framePeriodMs);
  std::vector<double> costs;
  for (; lastFrameMs + framePeriodMs <= lastMs; lastFrameMs += framePeriodMs) {
    setFrameTime(lastFrameMs + framePeriodMs);
    const auto start = std::chrono::steady_clock::now();
    drawSections();
    glFinish();
    costs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  double sum = 0;
  for (double c : costs) sum += c;
  std::sort(costs.begin(), costs.end());
  std::printf("%-44s %3zu frames  mean %6.2f ms  median %6.2f ms  worst %6.2f ms  (budget 25 ms)\n", what,
              costs.size(), sum / costs.size(), costs[costs.size() / 2], costs.back());
}

// A week of frames without drawing: only the values that move in every frame for ever. The
// particles' cost does not depend on the time (each lives at most 334 frames), and the lyrics
// and the figure are long over, so they are left where 100 s left them.
void skipFramesStateOnly(int64_t untilMs) {
  for (; lastFrameMs + framePeriodMs <= untilMs; lastFrameMs += framePeriodMs) {
    setFrameTime(lastFrameMs + framePeriodMs);
    advanceTunnelTravel();
    updateTunnelRingCount(sceneClock.nowMs);
    advanceTunnelHue();
    approachRing();
    for (int i = 0; i < ringLetterCount; ++i) turnRingLetter(i);
    prepareNextLight();
  }
}

// What one frame's push-back would cost as one translation per ring length travelled.
void timeSeparatePushBack(int64_t frames) {
  const int64_t translations = frames / 50;
  glLoadIdentity();
  const auto start = std::chrono::steady_clock::now();
  for (int64_t k = 0; k < translations; ++k) glTranslatef(0, 0, -5);
  glFinish();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("push-back as %lld separate translations (a week's ring offset): %.2f ms per frame\n",
              static_cast<long long>(translations), ms);
}
double cpuSeconds() { return processCpuSeconds(); }

// Every frame of the timeline from the song start to 100 s, each timed; prints the worst
// frame of each 5 s, of each 250 ms where it is over 80% of the budget, and of all with where
// it falls, and the render-only CPU use: what the frames cost the process (the
// renderer's threads included) per 25 ms of song.
void timeWholeTimeline() {
  constexpr int64_t endMs = 100000;
  std::vector<double> costs;
  const double cpu0 = cpuSeconds();
  for (; lastFrameMs + framePeriodMs <= endMs; lastFrameMs += framePeriodMs) {
    setFrameTime(lastFrameMs + framePeriodMs);
    const auto start = std::chrono::steady_clock::now();
    drawSections();
    glFinish();
    costs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  const double cpu = cpuSeconds() - cpu0;
  double sum = 0, worst = 0;
  size_t worstAt = 0, over = 0;
  for (size_t i = 0; i < costs.size(); ++i) {
    sum += costs[i];
    if (costs[i] > 25.0) ++over;
    if (costs[i] > worst) worst = costs[i], worstAt = i;
  }
  std::printf("the whole timeline, 0.025 .. 100 s: %zu frames, mean %.2f ms, worst %.2f ms at %.3f s, %zu over 25 ms\n",
              costs.size(), sum / costs.size(), worst, double(worstAt + 1) * 0.025, over);
  std::printf("worst frame of each 5 s of song time:");
  for (size_t first = 0; first < costs.size(); first += 200) {
    double bucketWorst = 0;
    for (size_t i = first; i < std::min(costs.size(), first + 200); ++i) bucketWorst = std::max(bucketWorst, costs[i]);
    std::printf("%s%3zu s %5.1f", first % 1000 == 0 ? "\n  " : "  ", first / 40, bucketWorst);
  }
  std::printf("\nworst frame of each 250 ms of song time, where it is over 20 ms:\n");
  for (size_t first = 0; first < costs.size(); first += 10) {
    double bucketWorst = 0;
    for (size_t i = first; i < std::min(costs.size(), first + 10); ++i) bucketWorst = std::max(bucketWorst, costs[i]);
    if (bucketWorst > 20.0) std::printf("  %7.3f s  %6.2f ms\n", double(first) * 0.025, bucketWorst);
  }
  std::printf("render-only CPU use over the timeline: %.1f%% of one core (%.1f s of CPU for %.1f s of song)\n",
              100.0 * cpu / (double(costs.size()) * 0.025), cpu, double(costs.size()) * 0.025);
}

void timeSceneInitialisation() {
  for (const char* what : {"first", "again (as after F1)"}) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = initScene();
    std::printf("initScene, %s: %.1f ms%s\n", what,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                ok ? "" : " (failed)");
  }
}
}  // namespace

// With --timeline: the initialisation and every frame of the first 100 s instead.
int main(int argc, char** argv) {
  const bool wholeTimeline = argc > 1 && std::string(argv[1]) == "--timeline";
  if (!openOffscreenGlContext(640, 480)) {
    std::fprintf(stderr, "no offscreen GL context\n");
    return 1;
  }
  setProjection();
  scriptedNowMs = songStart - 10000;
  setFakeTimer(scriptedNow, scriptedSleep);
  if (wholeTimeline) timeSceneInitialisation();
  if (!initScene()) {
    std::fprintf(stderr, "scene initialisation failed (run from the project root, with Data/)\n");
    return 1;
  }
  std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  sceneClock.songStartMs = songStart;
  sceneClock.musicStarted = true;

  if (wholeTimeline) {
    timeWholeTimeline();
    setFakeTimer(nullptr, nullptr);
    closeOffscreenGlContext();
    return 0;
  }
  timeFrames("9.0 - 10.0 s (lyrics, tunnel, figure)", 9025, 10000);
  timeFrames("22.625 - 23.0 s (figure and particles)", 22625, 23000);
  timeFrames("39.0 - 40.0 s (lyrics, tunnel, particles)", 39025, 40000);
  timeFrames("92.025 - 93.0 s (particles, ring, captions)", 92025, 93000);
  timeFrames("99.025 - 100.0 s", 99025, 100000);
  constexpr int64_t weekMs = 7LL * 24 * 3600 * 1000;
  skipFramesStateOnly(weekMs);
  timeFrames("a week + 0.025 .. 1.0 s", weekMs + 25, weekMs + 1000);
  std::printf("after the week: tunnel ring offset %d, travel %.1f, ring count %d, first letter at %.2f deg\n",
              tunnel.ringOffset, tunnel.travel, tunnel.ringCount, letterRing.angles[0]);
  timeSeparatePushBack(weekMs / 25);
  setFakeTimer(nullptr, nullptr);
  closeOffscreenGlContext();
  return 0;
}
