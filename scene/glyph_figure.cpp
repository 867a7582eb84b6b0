#include "scene/glyph_figure.h"

#include "platform/gl.h"
#include "image/textures.h"
#include "scene/between_steps.h"
#include "scene/scene_clock.h"
#include "text/outline_font.h"

GlyphFigureState glyphFigure = {.swing = 0.0f, .swingStep = +1, .sink = 0.0f, .depth = -3.0f};

// The arms wave only while the song's first 8.8 s run; afterwards they hang.
bool figureArmsWave() { return sceneFrom(0) && sceneUntil(8800); }
bool figureHeadRocks() { return sceneFrom(8800) && sceneUntil(16000); }

namespace {
void placeHead(const GlyphFigurePose& pose) {
  glLoadIdentity();
  glTranslatef(0, 0.5f + pose.sink, pose.depth);
  if (pose.headRocks)
    glRotatef(pose.swing, 0, 0, 1);  // rocks sideways
  else
    glRotatef(pose.swing * 2 / 3, 0, 1, 0);  // turns left and right
  glColor4f(1, 1, 1, 1);
  printCentred("#");
}

void placeBody(const GlyphFigurePose& pose) {
  glLoadIdentity();
  glTranslatef(0, -0.2f + pose.sink, pose.depth);
  printCentred("I");
}

// The legs stand on fixed feet and lean inward as the body sinks between them.
void placeLeg(const GlyphFigurePose& pose, float footX, float leanSign) {
  glLoadIdentity();
  glTranslatef(footX, -1.0f, pose.depth);
  glRotatef(leanSign * 100 * pose.sink, 0, 0, 1);
  printCentred("I");
}

// Each arm turns about its shoulder near the top of the body: up with the swing, or hanging.
void placeArm(const GlyphFigurePose& pose, float side) {
  glLoadIdentity();
  glTranslatef(side * 0.3f, -0.3f + pose.sink, pose.depth);
  glRotatef(side * -15, 0, 0, 1);
  glTranslatef(side * -0.3f, 0.55f, 0);
  if (pose.armsWave)
    glRotatef(side * -pose.swing, 0, 0, 1);
  else
    glRotatef(side * -130, 0, 0, 1);
  printCentred("I");
}
}  // namespace

void advanceGlyphFigure() {
  glyphFigure.swing = glyphFigure.swing + glyphFigure.swingStep * 4.0f;
  if (glyphFigure.swing > 60.6f) glyphFigure.swingStep = -1;
  if (glyphFigure.swing < -2.6f) glyphFigure.swingStep = +1;
  if (sceneFrom(18000) && sceneUntil(21000) && glyphFigure.sink > -0.6f) glyphFigure.sink = glyphFigure.sink - 0.075f;
  if (sceneFrom(21000)) glyphFigure.depth = glyphFigure.depth - 1.0f;
}

GlyphFigurePose stepGlyphFigure() {
  GlyphFigurePose pose = {};
  pose.shown = sceneUpTo(23000);
  if (!pose.shown) return pose;
  advanceGlyphFigure();
  pose.armsWave = figureArmsWave();
  pose.headRocks = figureHeadRocks();
  pose.swing = glyphFigure.swing;
  pose.sink = glyphFigure.sink;
  pose.depth = glyphFigure.depth;
  return pose;
}

void drawGlyphFigurePose(const GlyphFigurePose& pose) {
  if (!pose.shown) return;
  glBindTexture(GL_TEXTURE_2D, textTexture);
  placeHead(pose);
  placeBody(pose);
  placeLeg(pose, -0.15f, +1);
  placeLeg(pose, 0.15f, -1);
  placeArm(pose, +1);  // right arm, as the viewer sees it
  placeArm(pose, -1);  // left arm
}

GlyphFigurePose glyphFigureBetween(const GlyphFigurePose& a, const GlyphFigurePose& b, float f) {
  GlyphFigurePose pose = stepBetween(a, b, f);
  if (f <= 0.0f || f >= 1.0f || !a.shown || !b.shown) return pose;
  pose.swing = valueBetween(a.swing, b.swing, f);
  pose.sink = valueBetween(a.sink, b.sink, f);
  pose.depth = valueBetween(a.depth, b.depth, f);
  return pose;
}

void drawGlyphFigure() { drawGlyphFigurePose(stepGlyphFigure()); }
