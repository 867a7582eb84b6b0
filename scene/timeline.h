#pragma once
// The timeline: the scene's set-up in each fresh GL context, the song's start and stop, and the
// seven sections of every frame, in their order, each in its own window of the song's time.
#include <cstdint>

#include "scene/glyph_figure.h"
#include "scene/letter_ring.h"
#include "scene/light_cycle.h"
#include "scene/lyric_scroller.h"
#include "scene/particle_burst.h"
#include "scene/tunnel.h"

constexpr uint32_t songDelayMs = 10000;  // the quiet wait between initialisation and the song
constexpr const char* songPath = "Data/Zorbel_quant_ivemaxo.mp3";

// Prepares the scene in a fresh GL context; false only when the textures fail.
bool initScene();
// Draws one frame: the ten-second wait and song start on the first call, then the pacing
// and the seven sections. Always true.
bool drawFrame();
// What one step's frame gives the GL, section by section, and the light in force as it starts.
struct ScenePose {
  LightPose lightAtStart;
  LyricPose lyric;
  TunnelPose tunnel;
  GlyphFigurePose figure;
  ParticleBurstPose burst;
  LightPose light;
  LetterRingPose ring;
  bool captions;
};

// The last two steps taken, with their song times, for the frames drawn between them.
struct TimelineSteps {
  ScenePose earlier, later;
  ScenePose between;       // the last frame drawn between them
  const ScenePose* drawn;  // the pose of the frame drawn last
  int64_t earlierMs, laterMs;
  int32_t taken;  // since the GL context was made: 0, 1, or 2 for two and more
};
extern TimelineSteps timelineSteps;

// One step of the seven sections in their order, at the frame time already in sceneClock.nowMs,
// after a step that left lightInForce on.
void stepScene(const LightPose& lightInForce, ScenePose* pose);
// The frame of a pose; the GL state it starts from does not matter, beyond the projection.
void drawScene(const ScenePose& pose);
// The scene between two steps, at fraction f (0 is a's moment, 1 is b's).
void sceneBetween(const ScenePose& a, const ScenePose& b, float f, ScenePose* pose);
// One step of the seven sections, kept for the frames between steps, and drawn.
void drawTimelineSections();
// The frame at fraction f between the last two steps taken: cleared and drawn. At 1 it is the
// last step's own frame again.
void drawBetweenLastSteps(float f);
// The song's end, which the first frame started: frees its sample and closes the sound output.
// Each runner calls it once it draws no more frames; safe when no song was started.
void stopSong();
// True from the song's start until stopSong, where the song could be read.
bool songLoaded();
