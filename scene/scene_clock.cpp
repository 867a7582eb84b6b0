#include "scene/scene_clock.h"

#include "platform/gl.h"
#include "image/textures.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "scene/effects.h"
#include "text/outline_font.h"

SceneClock sceneClock = {};
SoundSample* songSample = nullptr;

namespace {
constexpr uint32_t songDelayMs = 10000;  // the quiet wait between initialisation and the song
constexpr const char* songPath = "Data/Zorbel_quant_ivemaxo.mp3";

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
  sceneClock.songStartMs = timerNowMs();
  sceneClock.nowMs = sceneClock.songStartMs;
  sceneClock.songElapsedMs = 0;
  sceneClock.musicStarted = true;
}

// The timer wraps; the song's time must not: it grows by each frame's step on the timer.
void takeFrameTime() {
  const uint32_t now = timerNowMs();
  sceneClock.songElapsedMs += uint32_t(now - sceneClock.nowMs);
  sceneClock.nowMs = now;
}
}  // namespace

bool initScene() {
  initRingAngles();
  if (!loadTextures()) return false;
  buildOutlineFont();
  setRenderState();
  lyricDepth = -35.0f;
  sceneClock.frameDeadlineMs = timerNowMs();
  initParticles();
  sceneClock.initDoneMs = timerNowMs();
  return true;
}

bool drawFrame() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!sceneClock.musicStarted) startSong();
  // The deadline is never re-based: frames that start late run back to back until it is
  // ahead of the timer again, so the per-frame motions catch up with the song.
  sceneClock.frameDeadlineMs += framePeriodMs;
  waitUntilMs(sceneClock.frameDeadlineMs);
  sceneClock.framesPerSecond = frameRate;
  takeFrameTime();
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
