#include "scene/timeline.h"

#include "image/textures.h"
#include "platform/gl.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "scene/closing_captions.h"
#include "scene/glyph_figure.h"
#include "scene/letter_ring.h"
#include "scene/light_cycle.h"
#include "scene/lyric_scroller.h"
#include "scene/particle_burst.h"
#include "scene/scene_clock.h"
#include "scene/tunnel.h"
#include "text/outline_font.h"

SoundSample* songSample = nullptr;

namespace {
// Every section relies on this state and none sets it again: additive blending, textures,
// lighting that colours feed through the material, and no depth test at all.
void setRenderState() {
  glShadeModel(GL_SMOOTH);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);
  glPolygonMode(GL_FRONT, GL_FILL);
}

// The song starts ten seconds after initialisation; its results are not needed: without a
// sound device or a song the timeline runs on in silence.
void startSong() {
  waitUntilMs(sceneClock.initDoneMs + songDelayMs);
  openSoundOutput(44100, 32);
  songSample = loadSoundSample(songPath);
  playSoundSample(0, songSample);
  startSongTime();
}
}  // namespace

bool initScene() {
  initRingAngles();
  if (!loadTextures()) return false;
  buildOutlineFont();
  setRenderState();
  resetLyricScroller();
  startFramePacing();
  initParticles();
  markSceneReady();
  return true;
}

bool drawFrame() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!sceneClock.musicStarted) startSong();
  paceFrame();
  drawTimelineSections();
  return true;
}

void drawTimelineSections() {
  drawLyricScroller();
  drawTunnel();
  drawGlyphFigure();
  drawParticleBurst();
  updateLightCycle();
  drawLetterRing();
  drawClosingCaptions();
}
