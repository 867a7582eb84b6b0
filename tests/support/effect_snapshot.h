#pragma once
// Everything the seven effects keep between frames, copied out and back in, so a test can start
// from the program's start values or draw one frame twice from the same state. Each effect keeps
// its state in one record: a copy of the records is a copy of all of it.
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
  LyricScrollerState lyricScroller;
  TunnelState tunnel;
  GlyphFigureState glyphFigure;
  ParticleBurstState particleBurst;
  LightCycleState lightCycle;
  LetterRingState letterRing;
};

inline void takeSnapshot(EffectSnapshot& s) {
  s = {sceneClock, fakeClock, lyricScroller, tunnel, glyphFigure, particleBurst, lightCycle, letterRing};
}

inline void restoreSnapshot(const EffectSnapshot& s) {
  sceneClock = s.clock;
  fakeClock = s.timer;
  lyricScroller = s.lyricScroller;
  tunnel = s.tunnel;
  glyphFigure = s.glyphFigure;
  particleBurst = s.particleBurst;
  lightCycle = s.lightCycle;
  letterRing = s.letterRing;
}

// The program's start values, taken before any test has run a frame.
inline const EffectSnapshot& programStart() {
  static EffectSnapshot start;
  static const bool taken = (takeSnapshot(start), true);
  (void)taken;
  return start;
}
