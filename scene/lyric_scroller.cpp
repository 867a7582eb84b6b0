#include "scene/lyric_scroller.h"

#include <cstring>

#include "platform/gl.h"
#include "image/textures.h"
#include "scene/between_steps.h"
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

LyricPose stepLyricScroller() {
  LyricPose pose = {-1, lyricScroller.depth};
  // The windows never overlap: one line at most is in flight.
  for (int i = 0; i < lyricLineCount; ++i) {
    const LyricLine& line = lyricLines[i];
    if (!sceneFrom(line.startMs) || !sceneUntil(line.endMs) || lyricScroller.done[i]) continue;
    pose = {i, lyricScroller.depth};
    advanceLyricLine(i);
  }
  return pose;
}

void drawLyricPose(const LyricPose& pose) {
  glLoadIdentity();
  glBindTexture(GL_TEXTURE_2D, textTexture);
  glColor4f(0, 1, 1, 1);
  if (pose.line < 0) return;
  glTranslatef(-2.2f, -0.35f, pose.depth);
  glRotatef(85, 0, 1, 0);  // almost edge-on: the line reads away into the depth
  printCentred("%s", lyricLines[pose.line].text);
}

LyricPose lyricBetween(const LyricPose& a, const LyricPose& b, float f) {
  LyricPose pose = stepBetween(a, b, f);
  if (f > 0.0f && f < 1.0f && a.line >= 0 && a.line == b.line) pose.depth = valueBetween(a.depth, b.depth, f);
  return pose;
}

void drawLyricScroller() { drawLyricPose(stepLyricScroller()); }
