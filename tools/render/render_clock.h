#pragma once
// The renderer's clock: the demo's own initScene and drawFrame, driven through the timer's
// seam by a scripted timer that keeps the live run's rules. Waiting (the ten seconds before
// the song, the 25 ms pacing) passes no real time, and every drawn frame costs a fixed
// figure of clock time, as drawing and presenting do live. So the frames right after the
// song start run back to back, `frameCostMs` apart, until the pacing has caught up, and then
// one every 25 ms, exactly as a machine drawing a frame in that time shows them.
//
// The frame on screen at a song time T (ms after the song start) is the last frame whose
// nowMs lies at or before songStartMs + T: the frame that had begun by then and was not yet
// followed by another.
#include <cstdint>

#include "platform/offscreen_gl.h"
#include "platform/timer.h"
#include "scene/scene_clock.h"

struct RenderClock {
  uint32_t nowMs;         // the scripted timer
  uint32_t frameCostMs;   // clock time from one frame's nowMs to the start of the next frame
  uint32_t framePeriodMs; // the demo's pacing step, to foresee the next frame's time
  uint64_t framesDrawn;
};
inline RenderClock renderClock = {};

namespace renderclock_detail {
inline uint32_t scriptedNow() { return renderClock.nowMs; }
inline void scriptedSleep(uint32_t ms) { renderClock.nowMs += ms; }
}  // namespace renderclock_detail

// Takes over the timer before initScene, so that the pacing base and the ten-second wait
// are counted on the scripted clock.
inline void startRenderClock(uint32_t startMs, uint32_t frameCostMs) {
  renderClock = {startMs, frameCostMs, 25, 0};
  setFakeTimer(renderclock_detail::scriptedNow, renderclock_detail::scriptedSleep);
}
inline void stopRenderClock() { setFakeTimer(nullptr, nullptr); }

// Song time of the frame drawn last.
inline int64_t drawnFrameSongMs() { return int32_t(sceneClock.nowMs - sceneClock.songStartMs); }

// Song time at which the next frame will take its nowMs: its deadline, or the clock when the
// frame comes late. The first frame comes right at the song start (the song takes no clock
// time to load here).
inline int64_t nextFrameSongMs() {
  if (!sceneClock.musicStarted) return 0;
  uint32_t deadline = sceneClock.frameDeadlineMs + renderClock.framePeriodMs;
  uint32_t at = timerIsAfter(deadline, renderClock.nowMs) ? deadline : renderClock.nowMs;
  return int32_t(at - sceneClock.songStartMs);
}

// Draws the next frame as the live loop would and charges its cost. False when the frame did
// not come at the foreseen time: the pictures would then be taken from the wrong frames.
inline bool drawNextFrame() {
  int64_t expected = nextFrameSongMs();
  drawFrame();
  finishOffscreenFrame();
  renderClock.nowMs += renderClock.frameCostMs;
  ++renderClock.framesDrawn;
  return drawnFrameSongMs() == expected;
}

// Draws frames until the one on screen at songMs (>= 0) is in the back buffer. Frames already
// drawn stay: times must be asked for in increasing order.
inline bool drawFramesUntilShown(int64_t songMs) {
  if (!sceneClock.musicStarted && !drawNextFrame()) return false;
  while (nextFrameSongMs() <= songMs) {
    if (!drawNextFrame()) return false;
  }
  return true;
}
