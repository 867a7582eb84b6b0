#include "scene/lyric_scroller.h"

#include <cstring>

#include "platform/gl.h"
#include "image/textures.h"
#include "scene/scene_clock.h"
#include "text/outline_font.h"

namespace {
constexpr float lyricStartDepth = -35.0f;
}  // namespace

LyricScrollerState lyricScroller = {.done = {}, .depth = lyricStartDepth};

namespace {
// One frame of flight: the nearer the line comes, the sooner it is done; a longer line flies a
// little faster so that it clears the viewer within its window.
void advanceLyricLine(int i) {
  const LyricLine& line = lyricLines[i];
  const int32_t divisor = ((line.endMs - line.startMs) / 1000) * sceneClock.framesPerSecond + 1;
  const int chars = int(std::strlen(line.text));
  lyricScroller.depth = lyricScroller.depth + (chars * 0.1f + 30) / divisor;
  if (lyricScroller.depth > 1.0f) {
    lyricScroller.depth = lyricStartDepth;
    lyricScroller.done[i] = true;
  }
}
}  // namespace

void resetLyricScroller() { lyricScroller.depth = lyricStartDepth; }

void drawLyricScroller() {
  glLoadIdentity();
  glBindTexture(GL_TEXTURE_2D, textTexture);
  glColor4f(0, 1, 1, 1);
  // The windows never overlap, so the single identity above serves the one line in flight.
  for (int i = 0; i < lyricLineCount; ++i) {
    const LyricLine& line = lyricLines[i];
    if (!sceneFrom(line.startMs) || !sceneUntil(line.endMs) || lyricScroller.done[i]) continue;
    glTranslatef(-2.2f, -0.35f, lyricScroller.depth);
    glRotatef(85, 0, 1, 0);  // almost edge-on: the line reads away into the depth
    printCentred("%s", line.text);
    advanceLyricLine(i);
  }
}
