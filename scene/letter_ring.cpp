#include "scene/letter_ring.h"

#include "platform/gl.h"
#include "image/textures.h"
#include "scene/scene_clock.h"
#include "text/outline_font.h"

// "Zorbel quant ivemaxo!" one character each, and four blanks that close the ring's gap.
const char* const ringLetters[ringLetterCount] = {"Z", "o", "r", "b", "e", "l", " ", "q", "u",
                                                  "a", "n", "t", " ", "i", "v", "e", "m", "a",
                                                  "x", "o", "!", " ", " ", " ", " "};
LetterRingState letterRing = {.angles = {}, .depth = -100.0f};
const float ringRadius = 3.0f;

namespace {
constexpr float ringStopDepth = -10.0f;

// Each letter sits on the ring but stays upright, with the same small tilt as all others.
void placeRingLetter(float angle) {
  glLoadIdentity();
  glTranslatef(0, 0, letterRing.depth);
  glRotatef(angle, 0, 0, 1);
  glTranslatef(ringRadius, 0, 0);
  glRotatef(-angle, 0, 0, 1);
  glRotatef(10, 0, 1, 0);
  glRotatef(10, 1, 0, 0);
}
}  // namespace

void initRingAngles() {
  for (int i = 0; i < ringLetterCount; ++i) letterRing.angles[i] = float(i * 14);
}

void approachRing() {
  if (letterRing.depth < ringStopDepth) letterRing.depth = letterRing.depth + 1.0f;
}

void turnRingLetter(int i) {
  letterRing.angles[i] = letterRing.angles[i] - 360.0f / (4 * sceneClock.framesPerSecond);
  // The angles are multiples of a quarter degree, so a whole turn back is exact: the letter
  // stays where it is, and single precision keeps the step however long the ring turns.
  if (letterRing.angles[i] < -360.0f) letterRing.angles[i] = letterRing.angles[i] + 360.0f;
}

void drawLetterRing() {
  if (!sceneFrom(78000)) return;
  glBindTexture(GL_TEXTURE_2D, textTexture);
  approachRing();
  for (int i = 0; i < ringLetterCount; ++i) {
    placeRingLetter(letterRing.angles[i]);
    glColor4ub(200, 200, 200, 70);
    printCentred("%s", ringLetters[i]);
    turnRingLetter(i);
  }
}
