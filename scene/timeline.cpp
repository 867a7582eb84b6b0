#include "scene/timeline.h"

#include <cstdio>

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
  switch (tendSoundOutput(song.sample, sceneClock.songElapsedMs)) {
    case SoundOutputChange::Lost:
      std::fprintf(stderr, "VRK: the sound output was lost: the picture goes on, and the sound is tried again every second.\n");
      break;
    case SoundOutputChange::Back:
      std::fprintf(stderr, "VRK: the sound output is back: the song plays on from %.1f s.\n",
                   double(sceneClock.songElapsedMs) / 1000.0);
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
// earlier ones. Shared state runs between them: the light cycle gives its light's position under
// the identity modelview that the particle burst loaded just before it (moved above the burst,
// it would be placed under the tunnel's last ring transform, the whole tube further away), and
// the light it sets lights the ring and the captions after it and the next frame's sections
// before it. The reference picture at 47 s (tests/reference/) goes red when the two change places.
void drawTimelineSections() {
  drawLyricScroller();
  drawTunnel();
  drawGlyphFigure();
  drawParticleBurst();
  updateLightCycle();
  drawLetterRing();
  drawClosingCaptions();
}

void stopSong() {
  freeSoundSample(song.sample);
  song.sample = nullptr;
  closeSoundOutput();
}

bool songLoaded() { return song.sample != nullptr; }
