#include "scene/timeline.h"

#include <cstdio>

#include "image/textures.h"
#include "platform/gl.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "scene/between_steps.h"
#include "scene/closing_captions.h"
#include "scene/glyph_figure.h"
#include "scene/letter_ring.h"
#include "scene/light_cycle.h"
#include "scene/lyric_scroller.h"
#include "scene/particle_burst.h"
#include "scene/scene_clock.h"
#include "scene/tunnel.h"
#include "text/outline_font.h"

TimelineSteps timelineSteps = {};

namespace {
struct SongState {
  SoundSample* sample = nullptr;  // from the first frame on, until stopSong
} song;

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

// The song starts ten seconds after initialisation. Without a sound device or a song the
// timeline runs on in silence; the viewer is told why on standard error.
void startSong() {
  waitUntilMs(sceneClock.initDoneMs + songDelayMs);
  if (!openSoundOutput(44100, 32)) {
    std::fprintf(stderr, "VRK: no sound output (%s): the demo runs in silence.\n", soundProblem());
  } else if (!(song.sample = loadSoundSample(songPath))) {
    std::fprintf(stderr, "VRK: the song %s could not be read (%s): the demo runs in silence.\n", songPath,
                 soundProblem());
  }
  playSoundSample(0, song.sample);
  startSongTime();
}

// Keeps the output and follows the heard song. A scripted clock has no listener to follow.
void followSong() {
  if (timerIsScripted()) return;
  // The system's place in the song runs ahead of the picture by what the viewer hears late.
  const long long songPlaceMs = sceneClock.songElapsedMs + sceneClock.heardLateMs;
  switch (tendSoundOutput(song.sample, songPlaceMs)) {
    case SoundOutputChange::Lost:
      std::fprintf(stderr, "VRK: the sound output was lost: the picture goes on, and the sound is tried again every second.\n");
      break;
    case SoundOutputChange::Back:
      std::fprintf(stderr, "VRK: the sound output is back: the song plays on from %.1f s.\n",
                   double(songPlaceMs) / 1000.0);
      meetSongAgain();
      break;
    case SoundOutputChange::None: break;
  }
  followHeardSong(heardSongMs());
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
  // A fresh context has no light on: its first frame draws the sections before the light's
  // own section without one, and no frame is drawn between steps of another context.
  timelineSteps.taken = 0;
  markSceneReady();
  return true;
}

bool drawFrame() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!sceneClock.musicStarted) startSong();
  paceFrame();
  followSong();
  drawTimelineSections();
  return true;
}

// The order is the picture's: no section saves or restores GL state, and later sections lie over
// earlier ones. The light is shared: the sections before the light's own are lit by the light
// the step before set, those after it by this step's. The light cycle's point light is placed
// under the identity, so that it sits on the view axis (placed under the tunnel's last ring
// transform, the whole tube would lie further away). The reference picture at 47 s
// (tests/reference/) goes red when either light lights the wrong sections.
void stepScene(const LightPose& lightInForce, ScenePose* pose) {
  pose->lightAtStart = lightInForce;
  pose->lyric = stepLyricScroller();
  pose->tunnel = stepTunnel();
  pose->figure = stepGlyphFigure();
  stepParticleBurst(&pose->burst);
  pose->light = stepLightCycle();
  pose->ring = stepLetterRing();
  pose->captions = stepClosingCaptions();
}

void drawScene(const ScenePose& pose) {
  applyLight(pose.lightAtStart);
  drawLyricPose(pose.lyric);
  drawTunnelPose(pose.tunnel);
  drawGlyphFigurePose(pose.figure);
  drawParticleBurstPose(pose.burst);
  applyLight(pose.light);
  drawLetterRingPose(pose.ring);
  drawClosingCaptionsPose(pose.captions);
}

void sceneBetween(const ScenePose& a, const ScenePose& b, float f, ScenePose* pose) {
  pose->lightAtStart = lightBetween(a.lightAtStart, b.lightAtStart, f);
  pose->lyric = lyricBetween(a.lyric, b.lyric, f);
  pose->tunnel = tunnelBetween(a.tunnel, b.tunnel, f);
  pose->figure = glyphFigureBetween(a.figure, b.figure, f);
  particleBurstBetween(a.burst, b.burst, f, &pose->burst);
  pose->light = lightBetween(a.light, b.light, f);
  pose->ring = letterRingBetween(a.ring, b.ring, f);
  pose->captions = stepBetween(a.captions, b.captions, f);
}

void drawTimelineSections() {
  TimelineSteps& steps = timelineSteps;
  steps.earlier = steps.later;
  steps.earlierMs = steps.laterMs;
  stepScene(steps.taken > 0 ? steps.earlier.light : noLight, &steps.later);
  steps.laterMs = sceneClock.songElapsedMs;
  steps.taken = steps.taken < 2 ? steps.taken + 1 : 2;
  steps.drawn = &steps.later;
  drawScene(steps.later);
}

void drawBetweenLastSteps(float f) {
  TimelineSteps& steps = timelineSteps;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (steps.taken < 2) f = 1.0f;
  sceneBetween(steps.earlier, steps.later, f, &steps.between);
  steps.drawn = &steps.between;
  drawScene(steps.between);
}

void stopSong() {
  freeSoundSample(song.sample);
  song.sample = nullptr;
  closeSoundOutput();
}

bool songLoaded() { return song.sample != nullptr; }
