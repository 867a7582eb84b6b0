// Times the outline font build as the demo meets it: the first build at start-up (face read,
// outlines tessellated, lists compiled) and the later ones at every F1 (lists compiled again in
// a fresh context), and counts the triangles of one glyph set.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/gl.h"
#include "platform/glyph_outlines.h"
#include "platform/offscreen_gl.h"
#include "text/outline_font.h"

namespace {
double buildMs() {
  const auto start = std::chrono::steady_clock::now();
  buildOutlineFont();
  glFinish();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

int main() {
  constexpr int repeats = 10;
  if (!openOffscreenGlContext(64, 64)) return 1;
  std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  const double first = buildMs();

  // Each F1 builds in a new context; the old one goes with its lists.
  std::vector<double> later;
  for (int i = 0; i < repeats; ++i) {
    freeOutlineFont();
    closeOffscreenGlContext();
    if (!openOffscreenGlContext(64, 64)) return 1;
    later.push_back(buildMs());
  }
  freeOutlineFont();
  closeOffscreenGlContext();

  std::sort(later.begin(), later.end());
  const OutlineFaceChoice& face = chooseOutlineFace();
  std::printf("face: %s, %s (%s)%s\n", face.family.c_str(), face.style.c_str(), face.file.c_str(),
              face.metricCompatible ? ", Arial metrics" : ", NOT Arial metrics");
  std::printf("first build (face read + tessellation + lists): %.2f ms\n", first);
  std::printf("later builds, new context each (%d): min %.2f ms, median %.2f ms, max %.2f ms\n",
              repeats, later.front(), later[later.size() / 2], later.back());
  std::printf("triangles per glyph set: %zu (%.1f per glyph)\n", outlineFontTriangleCount(),
              outlineFontTriangleCount() / 255.0);
  return 0;
}
