#include "platform/outline_flattening.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// Curves are cut into chords no further than this from the true outline, in font units.
constexpr double flatnessUnits = 1.0;

// 0x80..0x9F of code page 1252; the unassigned codes keep their own value.
constexpr uint16_t codePage1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void addPoint(OutlineBuilder& builder, double x, double y) {
  std::vector<OutlinePoint>& contour = builder.contours.back();
  if (!contour.empty() && contour.back().x == x && contour.back().y == y) return;
  contour.push_back({x, y});
}
}  // namespace

uint32_t codePage1252ToUnicode(uint8_t code) {
  return code >= 0x80 && code < 0xA0 ? codePage1252High[code - 0x80] : code;
}

void outlineMoveTo(OutlineBuilder& builder, double x, double y) {
  builder.contours.emplace_back();
  addPoint(builder, x, y);
}

void outlineLineTo(OutlineBuilder& builder, double x, double y) { addPoint(builder, x, y); }

// A quadratic's chord error over a parameter step h is h^2 |p0 - 2 p1 + p2| / 4.
void outlineConicTo(OutlineBuilder& builder, double cx, double cy, double ex, double ey) {
  const OutlinePoint p0 = builder.contours.back().back();
  const double bend = std::hypot(p0.x - 2 * cx + ex, p0.y - 2 * cy + ey);
  const int steps = std::max(1, int(std::ceil(std::sqrt(bend / (4 * flatnessUnits)))));
  for (int i = 1; i <= steps; ++i) {
    const double t = double(i) / steps, u = 1 - t;
    addPoint(builder, u * u * p0.x + 2 * u * t * cx + t * t * ex,
             u * u * p0.y + 2 * u * t * cy + t * t * ey);
  }
}

// A cubic's second derivative is at most 6 max(|p0 - 2 p1 + p2|, |p1 - 2 p2 + p3|), and the
// chord error over a step h at most h^2 / 8 of that.
void outlineCubicTo(OutlineBuilder& builder, double ax, double ay, double bx, double by,
                    double ex, double ey) {
  const OutlinePoint p0 = builder.contours.back().back();
  const double bend = std::max(std::hypot(p0.x - 2 * ax + bx, p0.y - 2 * ay + by),
                               std::hypot(ax - 2 * bx + ex, ay - 2 * by + ey));
  const int steps = std::max(1, int(std::ceil(std::sqrt(0.75 * bend / flatnessUnits))));
  for (int i = 1; i <= steps; ++i) {
    const double t = double(i) / steps, u = 1 - t;
    addPoint(builder, u * u * u * p0.x + 3 * u * u * t * ax + 3 * u * t * t * bx + t * t * t * ex,
             u * u * u * p0.y + 3 * u * u * t * ay + 3 * u * t * t * by + t * t * t * ey);
  }
}

bool outlineFillsOnRight(const OutlineBuilder& builder) {
  double twiceArea = 0;
  for (const std::vector<OutlinePoint>& contour : builder.contours)
    for (size_t i = 0, n = contour.size(); i < n; ++i) {
      const OutlinePoint& a = contour[i];
      const OutlinePoint& b = contour[(i + 1) % n];
      twiceArea += a.x * b.y - b.x * a.y;
    }
  return twiceArea < 0;
}

void finishContours(OutlineBuilder& builder, bool fillOnRight, double emScale,
                    std::vector<std::vector<OutlinePoint>>& contours) {
  for (std::vector<OutlinePoint>& contour : builder.contours) {
    if (contour.size() > 1 && contour.back().x == contour.front().x &&
        contour.back().y == contour.front().y)
      contour.pop_back();
    if (contour.size() < 3) continue;
    if (fillOnRight) std::reverse(contour.begin(), contour.end());
    for (OutlinePoint& point : contour) {
      point.x *= emScale;
      point.y *= emScale;
    }
    contours.push_back(std::move(contour));
  }
}
