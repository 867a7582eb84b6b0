#include "scene/letter_ring.h"

#include "platform/gl.h"
#include "image/textures.h"
#include "scene/between_steps.h"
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
void placeRingLetter(float depth, float angle) {
  glLoadIdentity();
  glTranslatef(0, 0, depth);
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

LetterRingPose stepLetterRing() {
  LetterRingPose pose = {};
  pose.shown = sceneFrom(78000);
  if (!pose.shown) return pose;
  approachRing();
  pose.depth = letterRing.depth;
  for (int i = 0; i < ringLetterCount; ++i) {
    pose.angles[i] = letterRing.angles[i];
    turnRingLetter(i);
  }
  return pose;
}

void drawLetterRingPose(const LetterRingPose& pose) {
  if (!pose.shown) return;
  glBindTexture(GL_TEXTURE_2D, textTexture);
  for (int i = 0; i < ringLetterCount; ++i) {
    placeRingLetter(pose.depth, pose.angles[i]);
    glColor4ub(200, 200, 200, 70);
    printCentred("%s", ringLetters[i]);
  }
}

LetterRingPose letterRingBetween(const LetterRingPose& a, const LetterRingPose& b, float f) {
  LetterRingPose pose = stepBetween(a, b, f);
  if (f <= 0.0f || f >= 1.0f || !a.shown || !b.shown) return pose;
  pose.depth = valueBetween(a.depth, b.depth, f);
  for (int i = 0; i < ringLetterCount; ++i) pose.angles[i] = angleBetween(a.angles[i], b.angles[i], f);
  return pose;
}

void drawLetterRing() { drawLetterRingPose(stepLetterRing()); }
