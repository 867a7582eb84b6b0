#pragma once
// A little figure of font glyphs ("#" head, "I" body, legs and arms) that waves, rocks its
// head, sinks between its legs and flies away, all within the song's first 23 s.
#include <cstdint>

struct GlyphFigureState {
  float swing;        // degrees, ping-pong between -4 and 64
  int32_t swingStep;  // +1 or -1
  float sink;         // how far head, body and arms have sunk (0 or below)
  float depth;        // z of every glyph
};
extern GlyphFigureState glyphFigure;

// The figure's pose in the frame at sceneClock's time: the arms wave (else they hang), and the
// head rocks about the view axis (else it turns about the vertical one).
bool figureArmsWave();
bool figureHeadRocks();
// The step's state changes, taken before the glyphs are placed (stepGlyphFigure calls it).
void advanceGlyphFigure();

// What one step's frame draws of the figure.
struct GlyphFigurePose {
  bool shown;
  bool armsWave;
  bool headRocks;
  float swing;
  float sink;
  float depth;
};
GlyphFigurePose stepGlyphFigure();
void drawGlyphFigurePose(const GlyphFigurePose& pose);
// The figure between two steps: it swings, sinks and flies on; its poses and its end snap at b.
GlyphFigurePose glyphFigureBetween(const GlyphFigurePose& a, const GlyphFigurePose& b, float f);
// The section: one frame of the figure, up to and including 23 s into the song.
void drawGlyphFigure();
