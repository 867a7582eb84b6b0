#pragma once
#include <cstdint>

struct SoundSample;

// The timeline's one time base: readings of the millisecond timer.
struct SceneClock {
  uint32_t initDoneMs;
  uint32_t songStartMs;
  uint32_t frameDeadlineMs;
  uint32_t nowMs;
  int32_t framesPerSecond;
  bool musicStarted;
};

extern SceneClock sceneClock;
extern SoundSample* songSample;

// Window tests, in ms after the song start, on the wrapping timer.
// From K: the frame lies strictly after songStartMs + K. Until K: strictly before it.
inline bool sceneFrom(int32_t k) {
  return int32_t(sceneClock.nowMs - (sceneClock.songStartMs + uint32_t(k))) > 0;
}
inline bool sceneUntil(int32_t k) {
  return int32_t(sceneClock.nowMs - (sceneClock.songStartMs + uint32_t(k))) < 0;
}
// The glyph figure's inclusive edge: the frame lies at or before songStartMs + K.
inline bool sceneUpTo(int32_t k) {
  return int32_t(sceneClock.nowMs - (sceneClock.songStartMs + uint32_t(k))) <= 0;
}

// Prepares the scene in a fresh GL context; false only when the textures fail.
bool initScene();
// Draws one frame: the ten-second wait and song start on the first call, then the pacing
// and the seven sections. Always true.
bool drawFrame();
// The seven sections in their order, at the frame time already in sceneClock.nowMs.
void drawTimelineSections();
