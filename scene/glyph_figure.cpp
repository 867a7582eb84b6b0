#include "scene/glyph_figure.h"

#include "platform/gl.h"
#include "image/textures.h"
#include "scene/scene_clock.h"
#include "text/outline_font.h"

GlyphFigureState glyphFigure = {.swing = 0.0f, .swingStep = +1, .sink = 0.0f, .depth = -3.0f};

// The arms wave only while the song's first 8.8 s run; afterwards they hang.
bool figureArmsWave() { return sceneFrom(0) && sceneUntil(8800); }
bool figureHeadRocks() { return sceneFrom(8800) && sceneUntil(16000); }

namespace {
void placeHead() {
  glLoadIdentity();
  glTranslatef(0, 0.5f + glyphFigure.sink, glyphFigure.depth);
  if (figureHeadRocks())
    glRotatef(glyphFigure.swing, 0, 0, 1);  // rocks sideways
  else
    glRotatef(glyphFigure.swing * 2 / 3, 0, 1, 0);  // turns left and right
  glColor4f(1, 1, 1, 1);
  printCentred("#");
}

void placeBody() {
  glLoadIdentity();
  glTranslatef(0, -0.2f + glyphFigure.sink, glyphFigure.depth);
  printCentred("I");
}

// The legs stand on fixed feet and lean inward as the body sinks between them.
void placeLeg(float footX, float leanSign) {
  glLoadIdentity();
  glTranslatef(footX, -1.0f, glyphFigure.depth);
  glRotatef(leanSign * 100 * glyphFigure.sink, 0, 0, 1);
  printCentred("I");
}

// Each arm turns about its shoulder near the top of the body: up with the swing, or hanging.
void placeArm(float side) {
  glLoadIdentity();
  glTranslatef(side * 0.3f, -0.3f + glyphFigure.sink, glyphFigure.depth);
  glRotatef(side * -15, 0, 0, 1);
  glTranslatef(side * -0.3f, 0.55f, 0);
  if (figureArmsWave())
    glRotatef(side * -glyphFigure.swing, 0, 0, 1);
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

void drawGlyphFigure() {
  if (!sceneUpTo(23000)) return;
  advanceGlyphFigure();
  glBindTexture(GL_TEXTURE_2D, textTexture);
  placeHead();
  placeBody();
  placeLeg(-0.15f, +1);
  placeLeg(0.15f, -1);
  placeArm(+1);  // right arm, as the viewer sees it
  placeArm(-1);  // left arm
}
