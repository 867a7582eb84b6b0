#include "scene/scene_clock.h"

#include <algorithm>
#include <cstdlib>

#include "platform/timer.h"

SceneClock sceneClock = {};

namespace {
// The least move of the timeline back to the song that lets frames owed off, and the least that
// is followed at all while frames race (see followHeardSong).
constexpr long long stopLetsOffFromMs = 4 * framePeriodMs;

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
  // A song the viewer hears late starts that much later on the timeline from the first frame:
  // readings that agree with it need not wait for a steady one to be followed.
  sceneClock.nowMs = timerNowMs();
  sceneClock.songStartMs = sceneClock.nowMs + uint32_t(sceneClock.heardLateMs);
  sceneClock.songElapsedMs = -sceneClock.heardLateMs;
  sceneClock.musicStarted = true;
  sceneClock.meetSong = true;
}

void meetSongAgain() { sceneClock.meetSong = true; }

void paceFrame() {
  // The deadline is never re-based: frames that start late run back to back until it is
  // ahead of the timer again, so the per-frame motions catch up with the song.
  sceneClock.frameDeadlineMs += framePeriodMs;
  waitUntilMs(sceneClock.frameDeadlineMs);
  sceneClock.framesPerSecond = frameRate;
  takeFrameTime();
}

void setSoundHeardLate(int32_t ms) { sceneClock.heardLateMs = ms; }

void followHeardSong(long long reportedMs) {
  const long long heardMs = reportedMs < 0 ? -1 : reportedMs - sceneClock.heardLateMs;
  if (heardMs < 0 || !sceneClock.musicStarted) return;
  const long long drift = sceneClock.songElapsedMs - heardMs;
  const int32_t owedMs = int32_t(sceneClock.nowMs - sceneClock.frameDeadlineMs);
  // While frames race to pay what is owed, a reading a few frames off is the reading's
  // unsteadiness (a browser's view of its output clock lags while the page catches up), not
  // the song: taken, it would stay, since the timeline keeps to within a frame afterwards.
  const bool racing = owedMs >= int32_t(framePeriodMs);
  if (racing && std::llabs(drift) < stopLetsOffFromMs) return;
  // The song's first steady reading after it started, or played on again, places the timeline
  // exactly: where the song was put is the output's guess, and a guess a little off would stay.
  const bool meeting = sceneClock.meetSong && !racing;
  sceneClock.meetSong = sceneClock.meetSong && !meeting;
  if (!meeting && std::llabs(drift) <= framePeriodMs) return;
  sceneClock.songStartMs += uint32_t(drift);
  sceneClock.songElapsedMs = heardMs;
  // Of the frames owed, those for time the song did not play are let off; a song that stalls
  // while the frames keep their pace owes none, and the frames go on, the timeline standing.
  if (drift >= stopLetsOffFromMs && owedMs > 0) sceneClock.frameDeadlineMs += uint32_t(std::min<long long>(drift, owedMs));
}
