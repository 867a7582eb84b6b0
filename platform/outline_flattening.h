#pragma once
// Glyph outlines, as every backend's font reader hands them over: contours of lines and
// quadratic or cubic curves in font units, flattened to chords and brought to the demo's
// orientation here, once for all backends, so that the same face gives the same geometry.
#include <vector>

#include "platform/glyph_outlines.h"

struct OutlineBuilder {
  std::vector<std::vector<OutlinePoint>> contours;
};

void outlineMoveTo(OutlineBuilder& builder, double x, double y);
void outlineLineTo(OutlineBuilder& builder, double x, double y);
void outlineConicTo(OutlineBuilder& builder, double cx, double cy, double ex, double ey);
void outlineCubicTo(OutlineBuilder& builder, double ax, double ay, double bx, double by,
                    double ex, double ey);

// True when the contours, taken together, have their filled side on the right (clockwise
// outer contours, as TrueType draws them).
bool outlineFillsOnRight(const OutlineBuilder& builder);

// Closes each contour, drops those with no area to fill and brings them to one orientation
// (filled side on the left), scaled to em units.
void finishContours(OutlineBuilder& builder, bool fillOnRight, double emScale,
                    std::vector<std::vector<OutlinePoint>>& contours);
