#include "scene/scripted_clock.h"

#include "platform/offscreen_gl.h"
#include "platform/timer.h"
#include "scene/scene_clock.h"
#include "scene/timeline.h"

ScriptedClock scriptedClock = {};

namespace {
constexpr uint32_t clockStartMs = 1000;  // the timer's reading when the scene is set up
constexpr uint32_t frameCostMs = 8;      // clock time from one frame's nowMs to the start of the next

uint32_t scriptedNow() { return scriptedClock.nowMs; }
void scriptedSleep(uint32_t ms) { scriptedClock.nowMs += ms; }

// Song time at which the next frame will take its nowMs: its deadline, or the clock when the
// frame comes late. The first frame comes right at the song start (the song takes no clock
// time to load here).
int64_t nextFrameSongMs() {
  if (!sceneClock.musicStarted) return 0;
  const uint32_t deadline = sceneClock.frameDeadlineMs + framePeriodMs;
  const uint32_t at = timerIsAfter(deadline, scriptedClock.nowMs) ? deadline : scriptedClock.nowMs;
  return int32_t(at - sceneClock.songStartMs);
}

// Draws the next frame as the live loop would and charges its cost; false when it did not come
// at the foreseen time.
bool drawNextFrame() {
  const int64_t expected = nextFrameSongMs();
  drawFrame();
  finishOffscreenFrame();
  scriptedClock.nowMs += frameCostMs;
  ++scriptedClock.framesDrawn;
  return drawnFrameSongMs() == expected;
}
}  // namespace

void startScriptedClock() {
  scriptedClock = {clockStartMs, 0};
  setFakeTimer(scriptedNow, scriptedSleep);
}

void stopScriptedClock() { setFakeTimer(nullptr, nullptr); }

int64_t drawnFrameSongMs() { return int32_t(sceneClock.nowMs - sceneClock.songStartMs); }

bool drawFramesUntilShown(int64_t songMs) {
  if (!sceneClock.musicStarted && !drawNextFrame()) return false;
  while (nextFrameSongMs() <= songMs) {
    if (!drawNextFrame()) return false;
  }
  return true;
}
