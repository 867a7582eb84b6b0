#pragma once
// Everything the seven effects keep between frames, copied out and back in, so a test can start
// from the program's start values or draw one frame twice from the same state.
#include <cstring>

#include "scene/glyph_figure.h"
#include "scene/letter_ring.h"
#include "scene/light_cycle.h"
#include "scene/lyric_scroller.h"
#include "scene/particle_burst.h"
#include "scene/scene_clock.h"
#include "scene/tunnel.h"
#include "support/fake_clock.h"

struct EffectSnapshot {
  SceneClock clock;
  FakeClock timer;
  bool lyricDone[lyricLineCount];
  float lyricDepth;
  float tunnelTravel, tunnelPhase, tunnelHue;
  int32_t tunnelRingOffset, tunnelRingCount, tunnelHueStep;
  float figureSwing, figureSink, figureDepth;
  int32_t figureSwingStep;
  Particle particles[particleCount];
  uint32_t particleRandomState;
  float light1Diffuse[4], light1Position[4];
  int32_t lightCycleCounter;
  float ringAngles[ringLetterCount];
  float ringDepth;
};

inline void takeSnapshot(EffectSnapshot& s) {
  s.clock = sceneClock;
  s.timer = fakeClock;
  std::memcpy(s.lyricDone, lyricDone, sizeof lyricDone);
  s.lyricDepth = lyricDepth;
  s.tunnelTravel = tunnelTravel, s.tunnelPhase = tunnelPhase, s.tunnelHue = tunnelHue;
  s.tunnelRingOffset = tunnelRingOffset, s.tunnelRingCount = tunnelRingCount;
  s.tunnelHueStep = tunnelHueStep;
  s.figureSwing = figureSwing, s.figureSink = figureSink, s.figureDepth = figureDepth;
  s.figureSwingStep = figureSwingStep;
  std::memcpy(s.particles, particles, sizeof particles);
  s.particleRandomState = particleRandomState;
  std::memcpy(s.light1Diffuse, light1Diffuse, sizeof light1Diffuse);
  std::memcpy(s.light1Position, light1Position, sizeof light1Position);
  s.lightCycleCounter = lightCycleCounter;
  std::memcpy(s.ringAngles, ringAngles, sizeof ringAngles);
  s.ringDepth = ringDepth;
}

inline void restoreSnapshot(const EffectSnapshot& s) {
  sceneClock = s.clock;
  fakeClock = s.timer;
  std::memcpy(lyricDone, s.lyricDone, sizeof lyricDone);
  lyricDepth = s.lyricDepth;
  tunnelTravel = s.tunnelTravel, tunnelPhase = s.tunnelPhase, tunnelHue = s.tunnelHue;
  tunnelRingOffset = s.tunnelRingOffset, tunnelRingCount = s.tunnelRingCount;
  tunnelHueStep = s.tunnelHueStep;
  figureSwing = s.figureSwing, figureSink = s.figureSink, figureDepth = s.figureDepth;
  figureSwingStep = s.figureSwingStep;
  std::memcpy(particles, s.particles, sizeof particles);
  particleRandomState = s.particleRandomState;
  std::memcpy(light1Diffuse, s.light1Diffuse, sizeof light1Diffuse);
  std::memcpy(light1Position, s.light1Position, sizeof light1Position);
  lightCycleCounter = s.lightCycleCounter;
  std::memcpy(ringAngles, s.ringAngles, sizeof ringAngles);
  ringDepth = s.ringDepth;
}

// The program's start values, taken before any test has run a frame.
inline const EffectSnapshot& programStart() {
  static EffectSnapshot start;
  static const bool taken = (takeSnapshot(start), true);
  (void)taken;
  return start;
}
