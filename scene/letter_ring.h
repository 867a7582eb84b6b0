#pragma once
// From 78 s the song's title as a ring of 25 upright letters: it comes out of the distance,
// stops at depth -10 and turns clockwise, one whole turn every 4 s.

constexpr int ringLetterCount = 25;
extern const char* const ringLetters[ringLetterCount];
extern const float ringRadius;

struct LetterRingState {
  float angles[ringLetterCount];  // degrees; initRingAngles sets 0, 14, ..., 336
  float depth;                    // z of the ring's centre, -100 at program start
};
extern LetterRingState letterRing;

// Set-up: the letters back at 0, 14, ..., 336 degrees.
void initRingAngles();
// The frame's state steps, in the ring's order (drawLetterRing calls them).
void approachRing();
// One letter's turn: 2.25 degrees clockwise at 40 frames per second.
void turnRingLetter(int i);
// The section: one frame of the ring, from 78 s on.
void drawLetterRing();
