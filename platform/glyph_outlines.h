#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The demo's one outline face: bold Arial, or a face with Arial's advances standing in for it,
// read as flat polygon outlines in em units (the em square is 1.0).

struct OutlinePoint {
  double x;
  double y;
};

// One character code's outline. Contours are closed (the last point joins the first) and
// oriented so that the filled side lies on the left: outer contours run counter-clockwise,
// holes clockwise, whatever convention the font file itself uses.
struct GlyphOutline {
  std::vector<std::vector<OutlinePoint>> contours;
  float advance;    // horizontal advance
  float blackBoxX;  // width and height of the inked box
  float blackBoxY;
  float originX;  // the inked box's upper-left corner, from the baseline origin
  float originY;
};

// The face fontconfig gave for the demo's font, and how close it is to the one asked for.
struct OutlineFaceChoice {
  std::string family;
  std::string style;
  std::string file;
  int index = 0;                  // face within the file
  bool found = false;             // false: no scalable face at all
  bool metricCompatible = false;  // Arial itself or a face with Arial's advances
};

// Resolved once per process and remembered: fonts do not come and go while the demo runs.
const OutlineFaceChoice& chooseOutlineFace();

// Code page 1252 to Unicode. Its five unassigned codes keep their own value (C1 controls,
// which no face draws), so they fall to the missing-glyph shape.
uint32_t codePage1252ToUnicode(uint8_t code);

// Outlines of character codes 0..count-1 (at most 255) of the chosen face, curves flattened
// to within one font unit. Codes the face has no glyph for take its missing-glyph shape.
// False, with `glyphs` empty, when no face could be opened.
bool loadCodePageOutlines(int count, std::vector<GlyphOutline>& glyphs);

// The face's own advance of a Unicode character in em units, read straight from its metrics
// tables (0 when the face cannot be opened).
float faceAdvanceOfCharacter(uint32_t unicode);
