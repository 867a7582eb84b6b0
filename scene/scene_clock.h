#pragma once
#include <cstdint>

struct SoundSample;

// The timeline's one time base: readings of the millisecond timer.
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
};

extern SceneClock sceneClock;

// The pacing: one frame per deadline, this far apart, and the frame rate that the per-frame
// motions assume (framesPerSecond), which follows from it.
constexpr uint32_t framePeriodMs = 25;
constexpr int32_t frameRate = int32_t(1000 / framePeriodMs);
extern SoundSample* songSample;

// Window tests, in ms of song time.
// From K: the frame lies strictly after K. Until K: strictly before it.
inline bool sceneFrom(int32_t k) { return sceneClock.songElapsedMs > k; }
inline bool sceneUntil(int32_t k) { return sceneClock.songElapsedMs < k; }
// The glyph figure's inclusive edge: the frame lies at or before K.
inline bool sceneUpTo(int32_t k) { return sceneClock.songElapsedMs <= k; }

// Prepares the scene in a fresh GL context; false only when the textures fail.
bool initScene();
// Draws one frame: the ten-second wait and song start on the first call, then the pacing
// and the seven sections. Always true.
bool drawFrame();
// The seven sections in their order, at the frame time already in sceneClock.nowMs.
void drawTimelineSections();
