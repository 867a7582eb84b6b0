#pragma once
#include <cstddef>
#include <cstdint>

// One glyph's measures in em units (the font's em square is 1.0).
struct GlyphMetrics {
  float blackBoxX;
  float blackBoxY;
  float originX;
  float originY;
  float cellIncX;  // the advance: the only measure the demo reads
  float cellIncY;
};

extern uint32_t fontBase;               // first of 256 display lists, list fontBase + c draws code c
extern GlyphMetrics glyphMetrics[256];  // entries 0..254 filled by each build, 255 stays zero

// Builds the 255 solid glyph lists in the current GL context (every scene initialisation).
void buildOutlineFont();
// Deletes the lists; harmless when no context is current (the lists then end with it).
void freeOutlineFont();
// Test seam: the build-th build from now (1: the next) runs out of memory as it takes the
// face's geometry, throwing std::bad_alloc as making the geometry can (the first build) and as
// replaying it into lists that our own GL layer keeps can (every build); 0: none.
void failFontBuildForWantOfMemory(unsigned build);
// Triangles in one glyph set (all 255 lists), for measuring the build.
size_t outlineFontTriangleCount();
// Prints a printf-style text centred on the current position along x, baseline on it.
void printCentred(const char* format, ...) __attribute__((format(printf, 1, 2)));
