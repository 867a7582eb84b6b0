#pragma once
// A frame drawn between two steps of the timeline: at fraction f of the way from step a to step
// b (0 is a's own moment, 1 is b's), each continuous value lies between its two, and every
// discrete one (a respawn, a line, a pose, a window) keeps a's until b's own moment.
#include <cmath>

// a at 0 and b at 1 exactly, so that a step's own moment is that step's picture to the bit.
inline float valueBetween(float a, float b, float f) {
  if (f <= 0.0f) return a;
  if (f >= 1.0f) return b;
  return a + (b - a) * f;
}

// Degrees the short way round: 359 to 1 passes through 0, not back through 180.
inline float angleBetween(float a, float b, float f) {
  if (f <= 0.0f) return a;
  if (f >= 1.0f) return b;
  const float turn = b - a;
  const float shortest = turn - 360.0f * std::floor((turn + 180.0f) / 360.0f);
  return a + shortest * f;
}

// Which of the two steps a discrete value comes from.
template <typename T>
const T& stepBetween(const T& a, const T& b, float f) {
  return f >= 1.0f ? b : a;
}
