#include "scene/scripted_clock.h"

#include "platform/gl.h"
#include "platform/offscreen_gl.h"
#include "platform/timer.h"
#include "scene/scene_clock.h"
#include "scene/timeline.h"

ScriptedClock scriptedClock = {};

namespace {
constexpr uint32_t clockStartMs = 1000;  // the timer's reading when the scene is set up

uint32_t scriptedNow() { return scriptedClock.nowMs; }
void scriptedSleep(uint32_t ms) { scriptedClock.nowMs += ms; }

// When a frame whose deadline is `deadline` takes its nowMs on a clock reading `clock`: at the
// deadline, or at once when it comes late.
uint32_t frameStartMs(uint32_t deadline, uint32_t clock) { return timerIsAfter(deadline, clock) ? deadline : clock; }

// Song time at which the next frame will take its nowMs: its deadline, or the clock when the
// frame comes late. The first frame comes right at the song start (the song takes no clock
// time to load here).
int64_t nextFrameSongMs() {
  if (!sceneClock.musicStarted) return 0;
  const uint32_t at = frameStartMs(sceneClock.frameDeadlineMs + framePeriodMs, scriptedClock.nowMs);
  return int32_t(at - sceneClock.songStartMs);
}

// Song time of the frame after the next one: the next one starts, costs its figure, and the one
// after waits for the deadline a period later.
int64_t frameAfterNextSongMs() {
  const uint32_t nextDeadline = sceneClock.frameDeadlineMs + framePeriodMs;
  const uint32_t nextAt = frameStartMs(nextDeadline, scriptedClock.nowMs);
  const uint32_t at = frameStartMs(nextDeadline + framePeriodMs, nextAt + frameCostMs);
  return int32_t(at - sceneClock.songStartMs);
}

// Draws the next frame as the live loop would and charges its cost; false when it did not come
// at the foreseen time. A frame that no picture will show still moves every effect on, but an
// empty scissor box spares the GL its pixels: most frames of a list of moments, the rush after
// the song start, and those a video at a lower rate passes over.
bool drawNextFrame(bool shown) {
  const int64_t expected = nextFrameSongMs();
  if (!shown) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
  }
  drawFrame();
  if (!shown) glDisable(GL_SCISSOR_TEST);
  finishOffscreenFrame();
  scriptedClock.nowMs += frameCostMs;
  ++scriptedClock.framesDrawn;
  scriptedClock.bufferHoldsLastStep = shown;
  return drawnFrameSongMs() == expected;
}
}  // namespace

void startScriptedClock() {
  scriptedClock = {clockStartMs, 0, false};
  setFakeTimer(scriptedNow, scriptedSleep);
}

void stopScriptedClock() { setFakeTimer(nullptr, nullptr); }

int64_t drawnFrameSongMs() { return int32_t(sceneClock.nowMs - sceneClock.songStartMs); }

bool drawFramesUntilShown(int64_t songMs) {
  if (!sceneClock.musicStarted && !drawNextFrame(true)) return false;
  while (nextFrameSongMs() <= songMs) {
    const bool shown = frameAfterNextSongMs() > songMs;
    if (!drawNextFrame(shown)) return false;
    // The frame passed over must not be the one on screen: that picture would be empty.
    if (!shown && nextFrameSongMs() > songMs) return false;
  }
  return true;
}

bool drawFrameBetweenStepsAt(int64_t songMs) {
  if (!drawFramesUntilShown(songMs)) return false;
  if (drawnFrameSongMs() < songMs && nextFrameSongMs() - drawnFrameSongMs() == framePeriodMs) {
    // The next step, ahead of its moment: its own frame is not looked at.
    if (!drawNextFrame(false)) return false;
  }
  const TimelineSteps& steps = timelineSteps;
  if (steps.laterMs <= songMs) {
    if (!scriptedClock.bufferHoldsLastStep) drawBetweenLastSteps(1.0f);
  } else {
    drawBetweenLastSteps(float(songMs - steps.earlierMs) / float(steps.laterMs - steps.earlierMs));
  }
  scriptedClock.bufferHoldsLastStep = steps.laterMs <= songMs;
  return true;
}
