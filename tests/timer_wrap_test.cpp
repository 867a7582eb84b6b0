// The whole timeline on a clock that starts just before the timer's wrap points plays exactly
// as one that starts at 0: the real drawFrame, from the ten-second wait through the catch-up
// to the letter ring and the captions, compared frame by frame in its time and its state, and
// in its picture every eighth frame and every frame of the two seconds around the wrap.
#include "platform/gl.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/offscreen_gl.h"
#include "scene/timeline.h"
#include "support/effect_snapshot.h"

namespace {
// A small picture keeps the software renderer quick; every section still draws into it.
constexpr int width = 160;
constexpr int height = 120;
// Past the captions at 92 s, so every window has opened (and the tunnel has collapsed).
constexpr uint32_t timelineMs = 95000;
// Time the drawing of a frame is taken to cost between two timer readings.
constexpr uint32_t readCostMs = 2;
// The frames whose pictures are compared: every eighth (anything drawn wrongly for 200 ms is
// seen), and all within a second of the song's 30th second, where the timer wraps in the runs
// that cross a wrap point and a reading compared the wrong way round flips.
constexpr size_t pictureEvery = 8;
constexpr int64_t wrapSongMs = 30000;
constexpr int64_t aroundWrapMs = 1000;

// What a frame looked like: its time on the song, its state without the clock, its picture.
struct FrameRecord {
  uint32_t sinceSong;
  uint32_t deadlineSinceSong;
  uint64_t stateHash;
  uint64_t pictureHash;
  bool operator==(const FrameRecord&) const = default;
};

// FNV-1a over 64-bit words (the snapshot's tens of kilobytes are hashed every frame): the
// odd multiplier keeps any one changed word a changed hash.
uint64_t hashBytes(const void* data, size_t size, uint64_t h = 1469598103934665603ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (; size >= sizeof(uint64_t); p += sizeof(uint64_t), size -= sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    h = (h ^ word) * 1099511628211ull;
  }
  for (; size > 0; ++p, --size) h = (h ^ *p) * 1099511628211ull;
  return h;
}

uint64_t stateHash() {
  EffectSnapshot s;
  std::memset(&s, 0, sizeof s);
  takeSnapshot(s);
  std::memset(&s.clock, 0, sizeof s.clock);
  std::memset(&s.timer, 0, sizeof s.timer);
  return hashBytes(&s, sizeof s);
}

uint64_t pictureHash() {
  static std::vector<unsigned char> rgb(width * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return hashBytes(rgb.data(), rgb.size());
}

// A program start in a fresh context, as openDemoWindow leaves it.
void startProgram(uint32_t clockStartMs) {
  restoreSnapshot(programStart());
  installFakeClock(clockStartMs, readCostMs);
  EXPECT_TRUE(openOffscreenGlContext(width, height));
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, double(width) / height, 0.1f, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  EXPECT_TRUE(initScene());
}

// Whether the next frame's picture is compared: its index, and the song time of its deadline,
// which it takes unless it comes late.
bool pictureCompared(size_t index) {
  const int64_t nextDeadlineMs = int32_t(sceneClock.frameDeadlineMs + framePeriodMs - sceneClock.songStartMs);
  return index % pictureEvery == 0 || std::llabs(nextDeadlineMs - wrapSongMs) <= aroundWrapMs;
}

// drawFrame from a program start until the song has played timelineMs. The frames whose
// pictures are not compared are drawn with an empty scissor box, as the scripted clock draws
// those no picture shows: every call of every section runs, the software renderer fills no
// pixel. Their picture hash is 0.
std::vector<FrameRecord> playTimeline(uint32_t clockStartMs) {
  std::vector<FrameRecord> frames;
  startProgram(clockStartMs);
  do {
    const bool compared = pictureCompared(frames.size());
    if (!compared) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, 0, 0);
    }
    drawFrame();
    if (!compared) glDisable(GL_SCISSOR_TEST);
    frames.push_back({sceneClock.nowMs - sceneClock.songStartMs, sceneClock.frameDeadlineMs - sceneClock.songStartMs,
                      stateHash(), compared ? pictureHash() : 0});
  } while (frames.back().sinceSong < timelineMs && frames.size() < 10000);
  closeOffscreenGlContext();
  removeFakeClock();
  return frames;
}

// Which sections' state one drawFrame moved.
struct Moved {
  bool lyrics, figure, particles, light, ring;
  bool operator==(const Moved&) const = default;
};

Moved drawFrameAndSeeWhatMoved() {
  EffectSnapshot a, b;
  takeSnapshot(a);
  drawFrame();
  takeSnapshot(b);
  return {a.lyricScroller.depth != b.lyricScroller.depth || std::memcmp(a.lyricScroller.done, b.lyricScroller.done, sizeof a.lyricScroller.done) != 0,
          a.glyphFigure.swing != b.glyphFigure.swing || a.glyphFigure.depth != b.glyphFigure.depth,
          std::memcmp(a.particleBurst.particles, b.particleBurst.particles, sizeof a.particleBurst.particles) != 0,
          a.lightCycle.counter != b.lightCycle.counter,
          std::memcmp(a.letterRing.angles, b.letterRing.angles, sizeof a.letterRing.angles) != 0};
}

class TimerWrapTest : public ::testing::Test {
 protected:
  // No sound: the timeline does not depend on it, and decoding the song once per run is slow.
  static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "none", 1); }
};

TEST_F(TimerWrapTest, TimelineAcrossEitherWrapPointPlaysAsFromZero) {
  const std::vector<FrameRecord> fromZero = playTimeline(0);
  ASSERT_GT(fromZero.size(), timelineMs / 25);
  EXPECT_GE(fromZero.back().sinceSong, timelineMs);
  // The pictures compared are the moving timeline, not a blank frame over and over.
  std::set<uint64_t> pictures;
  size_t compared = 0;
  for (const FrameRecord& f : fromZero) {
    if (f.pictureHash == 0) continue;
    pictures.insert(f.pictureHash);
    ++compared;
  }
  EXPECT_GT(compared, fromZero.size() / pictureEvery);
  EXPECT_GT(pictures.size(), compared / 2);

  // The timer crosses 2^31 and 2^32 thirty seconds into the song, so every later window sum
  // lies beyond the wrap point while the song start lies before it. (The scene clock's own
  // test covers the ten-second wait across them.)
  const uint32_t clockStarts[] = {0x80000000u - 40000u, 0u - 40000u};
  for (uint32_t start : clockStarts) {
    SCOPED_TRACE(testing::Message() << "clock starting at " << std::hex << start);
    const std::vector<FrameRecord> wrapped = playTimeline(start);
    ASSERT_EQ(wrapped.size(), fromZero.size());
    for (size_t i = 0; i < fromZero.size(); ++i) {
      const FrameRecord& a = fromZero[i];
      const FrameRecord& b = wrapped[i];
      ASSERT_EQ(a.sinceSong, b.sinceSong) << "frame " << i;
      ASSERT_EQ(a.deadlineSinceSong, b.deadlineSinceSong) << "frame " << i;
      ASSERT_EQ(a.stateHash, b.stateHash) << "state differs in frame " << i << " at " << a.sinceSong << " ms";
      ASSERT_EQ(a.pictureHash, b.pictureHash) << "picture differs in frame " << i << " at " << a.sinceSong << " ms";
    }
  }
}
// Months into the song, past 2^31 and 2^32 ms of song time, a frame still runs the sections of
// the ending and none of the opening comes back. State only: frames are drawn about twelve days
// apart, the pacing deadline moved on with the clock as if the frames between had run.
TEST_F(TimerWrapTest, FramesPastTwoToThe31And32MsOfSongTimeRunTheEnding) {
  startProgram(0u - 40000u);
  drawFrame();  // the song starts
  const Moved ending = {false, false, true, true, true};
  // Past 2^31 + 92000 every window sum of a 32-bit clock has turned negative; just past 2^32
  // such a clock reads ten seconds into the song.
  for (int64_t target : {(int64_t(1) << 31) + 95000, (int64_t(1) << 32) + 10000}) {
    SCOPED_TRACE(testing::Message() << "song time " << target << " ms");
    while (sceneClock.songElapsedMs < target) {
      const uint32_t step = uint32_t(std::min<int64_t>(int64_t(1) << 30, target - sceneClock.songElapsedMs));
      fakeClock.nowMs += step;
      sceneClock.frameDeadlineMs += step;
      drawFrame();
    }
    ASSERT_LT(sceneClock.songElapsedMs, target + 1000);
    EXPECT_EQ(drawFrameAndSeeWhatMoved(), ending);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  }
  closeOffscreenGlContext();
  removeFakeClock();
}
}  // namespace
