#pragma once
// The timeline's one time base: readings of the millisecond timer, the pacing of the frames and
// the window tests that every section makes against the song's time.
#include <cstdint>

struct SceneClock {
  uint32_t initDoneMs;
  uint32_t songStartMs;
  uint32_t frameDeadlineMs;
  uint32_t nowMs;
  // The frame's song time: nowMs - songStartMs summed frame by frame from the timer's
  // differences, so it keeps counting past the points where the 32-bit timer wraps.
  int64_t songElapsedMs;
  int32_t framesPerSecond;
  bool musicStarted;
  // The next steady reading of the heard song places the timeline exactly (see followHeardSong).
  bool meetSong;
  // How much later than the system says the viewer hears the song (negative: earlier), in ms.
  int32_t heardLateMs;
};

extern SceneClock sceneClock;

// The pacing: one frame per deadline, this far apart, and the frame rate that the per-frame
// motions assume (framesPerSecond), which follows from it.
constexpr uint32_t framePeriodMs = 25;
constexpr int32_t frameRate = int32_t(1000 / framePeriodMs);

// Window tests, in ms of song time.
// From K: the frame lies strictly after K. Until K: strictly before it.
inline bool sceneFrom(int32_t k) { return sceneClock.songElapsedMs > k; }
inline bool sceneUntil(int32_t k) { return sceneClock.songElapsedMs < k; }
// The glyph figure's inclusive edge: the frame lies at or before K.
inline bool sceneUpTo(int32_t k) { return sceneClock.songElapsedMs <= k; }

// The pacing's base, taken while the scene is set up: the first deadline counts from here.
void startFramePacing();
// The end of the set-up, from which the wait before the song counts.
void markSceneReady();
// The song's zero, taken right after its playback was asked for, and moved by how much later
// the viewer hears it: the frame's time until the first pacing wait.
void startSongTime();
// The song plays on again after its output came back: placed by the output's guess, like a start.
void meetSongAgain();
// Holds the frame to its deadline, then takes the frame's time.
void paceFrame();
// The viewer hears the song this much later than the system says (a headset's own buffering, a
// TV's picture delay): the timeline follows the song as it reaches the viewer.
void setSoundHeardLate(int32_t ms);
// The song is the clock while it is heard (heardMs >= 0, ms into the song as the system says,
// less what the viewer hears later; before the viewer hears its start, none): where the frame's
// time and the heard song part by more than a frame (a stopped process, a starved or lost
// output), the song's zero moves by the difference, so that the timeline stands where the song
// is, and the deadlines owed for time the song did not play are let off with it, so that no
// frames race for it. Where they agree (a late frame, the catch-up after the song start) nothing
// moves, and while frames race a few frames' difference is the reading's, not the song's. After
// a start, the first steady reading places the timeline exactly.
void followHeardSong(long long heardMs);
