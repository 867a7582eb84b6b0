#pragma once
// The song's words: one line at a time flies along the left side towards the viewer.
#include "scene/lyric_lines.h"

struct LyricScrollerState {
  bool done[lyricLineCount];  // a line that has passed the viewer never flies again
  float depth;                // z of the line in flight, one depth for all lines
};
extern LyricScrollerState lyricScroller;

// What one step's frame draws: the line in flight (-1 for none) at its depth.
struct LyricPose {
  int line;
  float depth;
};

// Set-up: the line in flight starts again from the distance.
void resetLyricScroller();
// One step of the line whose window is open, if it has not finished.
LyricPose stepLyricScroller();
void drawLyricPose(const LyricPose& pose);
// Between two steps the line flies on; the next line (or none) appears at b's step.
LyricPose lyricBetween(const LyricPose& a, const LyricPose& b, float f);
// The section: one step of the line, drawn.
void drawLyricScroller();
