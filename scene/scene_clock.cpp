#include "scene/scene_clock.h"

#include "platform/timer.h"

SceneClock sceneClock = {};

namespace {
// The timer wraps; the song's time must not: it grows by each frame's step on the timer.
void takeFrameTime() {
  const uint32_t now = timerNowMs();
  sceneClock.songElapsedMs += uint32_t(now - sceneClock.nowMs);
  sceneClock.nowMs = now;
}
}  // namespace

void startFramePacing() { sceneClock.frameDeadlineMs = timerNowMs(); }

void markSceneReady() { sceneClock.initDoneMs = timerNowMs(); }

void startSongTime() {
  sceneClock.songStartMs = timerNowMs();
  sceneClock.nowMs = sceneClock.songStartMs;
  sceneClock.songElapsedMs = 0;
  sceneClock.musicStarted = true;
}

void paceFrame() {
  // The deadline is never re-based: frames that start late run back to back until it is
  // ahead of the timer again, so the per-frame motions catch up with the song.
  sceneClock.frameDeadlineMs += framePeriodMs;
  waitUntilMs(sceneClock.frameDeadlineMs);
  sceneClock.framesPerSecond = frameRate;
  takeFrameTime();
}
