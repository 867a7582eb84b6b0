#pragma once
// The song's words: one line at a time flies along the left side towards the viewer.
#include "scene/lyric_lines.h"

struct LyricScrollerState {
  bool done[lyricLineCount];  // a line that has passed the viewer never flies again
  float depth;                // z of the line in flight, one depth for all lines
};
extern LyricScrollerState lyricScroller;

// Set-up: the line in flight starts again from the distance.
void resetLyricScroller();
// The section: the line whose window is open, if it has not finished.
void drawLyricScroller();
