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

// What one step's frame draws of the ring.
struct LetterRingPose {
  bool shown;
  float depth;
  float angles[ringLetterCount];
};

// Set-up: the letters back at 0, 14, ..., 336 degrees.
void initRingAngles();
// The step's state changes, in the ring's order (stepLetterRing calls them).
void approachRing();
// One letter's turn: 2.25 degrees clockwise at 40 frames per second.
void turnRingLetter(int i);
// One step of the ring, with the pose its frame shows.
LetterRingPose stepLetterRing();
void drawLetterRingPose(const LetterRingPose& pose);
// The ring between two steps: it comes nearer and turns on; its start snaps at b.
LetterRingPose letterRingBetween(const LetterRingPose& a, const LetterRingPose& b, float f);
// The section: one frame of the ring, from 78 s on.
void drawLetterRing();
