// Cost of the timeline's frames offscreen, against the 25 ms frame budget: the frames around
// 10 s (figure), 23 s (figure and particles together), 40 s (tunnel, particles, lyrics) and
// 93 s (everything that lasts), and the frames after a simulated week against those at 100 s.
// Each frame is drawn as drawFrame draws it and finished (glFinish) before the clock stops.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/offscreen_gl.h"
#include "platform/timer.h"
#include "scene/effects.h"
#include "scene/letter_ring.h"
#include "scene/light_cycle.h"
#include "scene/scene_clock.h"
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
  scriptedNowMs = sceneClock.nowMs;
}

// The sections of one frame, as drawFrame runs them after its pacing wait.
void drawSections() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  sceneClock.framesPerSecond = 40;
  drawTimelineSections();
}

int64_t lastFrameMs = 0;
void runFramesUntil(int64_t ms) {
  for (; lastFrameMs + 25 <= ms; lastFrameMs += 25) {
    setFrameTime(lastFrameMs + 25);
    drawSections();
  }
  glFinish();
}

// Times the frames from firstMs to lastMs, 25 ms apart; prints mean and worst in ms.
void timeFrames(const char* what, int64_t firstMs, int64_t lastMs) {
  runFramesUntil(firstMs - 25);
  std::vector<double> costs;
  for (; lastFrameMs + 25 <= lastMs; lastFrameMs += 25) {
    setFrameTime(lastFrameMs + 25);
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
  for (; lastFrameMs + 25 <= untilMs; lastFrameMs += 25) {
    setFrameTime(lastFrameMs + 25);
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
}  // namespace

int main() {
  if (!openOffscreenGlContext(640, 480)) {
    std::fprintf(stderr, "no offscreen GL context\n");
    return 1;
  }
  setProjection();
  scriptedNowMs = songStart - 10000;
  setFakeTimer(scriptedNow, scriptedSleep);
  if (!initScene()) {
    std::fprintf(stderr, "scene initialisation failed (run from the project root, with Data/)\n");
    return 1;
  }
  std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  sceneClock.songStartMs = songStart;
  sceneClock.musicStarted = true;

  timeFrames("9.0 - 10.0 s (lyrics, tunnel, figure)", 9025, 10000);
  timeFrames("22.625 - 23.0 s (figure and particles)", 22625, 23000);
  timeFrames("39.0 - 40.0 s (lyrics, tunnel, particles)", 39025, 40000);
  timeFrames("92.025 - 93.0 s (particles, ring, captions)", 92025, 93000);
  timeFrames("99.025 - 100.0 s", 99025, 100000);
  constexpr int64_t weekMs = 7LL * 24 * 3600 * 1000;
  skipFramesStateOnly(weekMs);
  timeFrames("a week + 0.025 .. 1.0 s", weekMs + 25, weekMs + 1000);
  std::printf("after the week: tunnel ring offset %d, travel %.1f, ring count %d, first letter at %.2f deg\n",
              tunnelRingOffset, tunnelTravel, tunnelRingCount, ringAngles[0]);
  timeSeparatePushBack(weekMs / 25);
  setFakeTimer(nullptr, nullptr);
  closeOffscreenGlContext();
  return 0;
}
