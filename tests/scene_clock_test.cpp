// The scene clock: the ten-second wait, the song start, the 25 ms pacing with its catch-up,
// and the window tests, also across the timer's wrap points.
#include <gtest/gtest.h>

#include "platform/offscreen_gl.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "scene/scene_clock.h"
#include "scene/timeline.h"
#include "support/fake_clock.h"

namespace {
class SceneClockTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setProcessEnvironment("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(openOffscreenGlContext(640, 480));
  }
  static void TearDownTestSuite() { closeOffscreenGlContext(); }
  void SetUp() override { sceneClock = {}; }
  void TearDown() override {
    removeFakeClock();
    stopSong();  // what the shell does at exit
  }

  // Runs frames until the first one that had to wait; returns how many ran back to back.
  static int framesUntilPacingHolds() {
    int backToBack = 0;
    for (;;) {
      uint64_t slept = fakeClock.sleptMs;
      drawFrame();
      finishOffscreenFrame();
      if (fakeClock.sleptMs != slept) return backToBack;
      ++backToBack;
    }
  }
};

// Start times around the points where a plain sum or a signed comparison would break.
const uint32_t startTimes[] = {1000u, 0x7FFFF000u, 0xFFFFF000u};

TEST_F(SceneClockTest, FirstFrameWaitsTenSecondsThenCatchesUpAt25PerFrame) {
  for (uint32_t start : startTimes) {
    SCOPED_TRACE(start);
    stopSong();  // each start below plays the song afresh
    sceneClock = {};
    installFakeClock(start);
    ASSERT_TRUE(initScene());
    EXPECT_EQ(sceneClock.initDoneMs, start);
    EXPECT_EQ(sceneClock.frameDeadlineMs, start);
    drawFrame();
    EXPECT_EQ(fakeClock.sleptMs, 10000u);  // the wait, however close the wrap
    EXPECT_TRUE(sceneClock.musicStarted);
    EXPECT_TRUE(sceneClock.meetSong);  // its first steady reading will place the timeline
    EXPECT_EQ(sceneClock.songStartMs, start + 10000u);
    EXPECT_EQ(sceneClock.nowMs, sceneClock.songStartMs);
    EXPECT_EQ(sceneClock.framesPerSecond, 40);
    // The deadline was taken before the wait: 399 more frames run without pacing.
    EXPECT_EQ(framesUntilPacingHolds(), 399);
    for (int i = 0; i < 3; ++i) {
      uint32_t before = sceneClock.nowMs;
      drawFrame();
      EXPECT_EQ(sceneClock.nowMs - before, 25u);
    }
    EXPECT_EQ(sceneClock.songElapsedMs, 4 * 25);  // the clock stood still during the catch-up
  }
}

// A song heard late (or early) starts that much later (or sooner) on the timeline, however close
// the timer's wrap: the frames that race after the start follow no reading closer than a few
// frames, and a machine that never catches up never takes a steady one.
TEST_F(SceneClockTest, SongHeardLateStartsTheTimelineThatMuchLater) {
  for (uint32_t start : startTimes) {
    for (int32_t late : {100, -50}) {
      SCOPED_TRACE(testing::Message() << "start " << start << " late " << late);
      sceneClock = {};
      installFakeClock(start);
      setSoundHeardLate(late);
      startSongTime();
      EXPECT_EQ(sceneClock.songElapsedMs, -late);
      EXPECT_EQ(int32_t(sceneClock.nowMs - sceneClock.songStartMs), -late);  // the windows agree
      removeFakeClock();
    }
  }
}

TEST_F(SceneClockTest, LateFrameIsMadeUpWithoutRebasing) {
  installFakeClock(1000);
  ASSERT_TRUE(initScene());
  drawFrame();
  framesUntilPacingHolds();
  uint32_t deadline = sceneClock.frameDeadlineMs;
  fakeClock.nowMs += 100;  // a frame that took 125 ms
  EXPECT_EQ(framesUntilPacingHolds(), 4);
  EXPECT_EQ(sceneClock.frameDeadlineMs - deadline, 125u);
}

TEST_F(SceneClockTest, FirstFrameThatComesLateDoesNotWait) {
  installFakeClock(1000);
  ASSERT_TRUE(initScene());
  fakeClock.nowMs += 12000;
  drawFrame();
  EXPECT_EQ(sceneClock.songStartMs, 13000u);
  EXPECT_EQ(fakeClock.sleptMs, 0u);
}

TEST_F(SceneClockTest, ReinitialisationKeepsTheSongAndSkipsTheWait) {
  installFakeClock(1000);
  ASSERT_TRUE(initScene());
  drawFrame();
  uint32_t songStart = sceneClock.songStartMs;
  fakeClock.nowMs += 5000;
  ASSERT_TRUE(initScene());  // what F1 does in the new context
  uint64_t slept = fakeClock.sleptMs;
  drawFrame();
  EXPECT_EQ(sceneClock.songStartMs, songStart);
  EXPECT_EQ(fakeClock.sleptMs - slept, 25u);  // one frame period, no second ten seconds
}

// The windows read the song's own time: strict edges but for up-to, and months into the song,
// where a 32-bit sum would have wrapped, every window has long opened.
TEST_F(SceneClockTest, WindowEdgesAreStrictExceptUpTo) {
  struct Edge {
    int64_t offset;  // song time - K
    bool from, until, upTo;
  };
  const int64_t farOn = int64_t(1) << 31, furtherOn = int64_t(1) << 32;
  const Edge edges[] = {{-1, false, true, true},           {0, false, false, true},
                        {1, true, false, false},           {farOn, true, false, false},
                        {furtherOn, true, false, false},   {furtherOn - 92000, true, false, false}};
  const int32_t windows[] = {0, 3700, 23000, 74000, 92000};
  for (int32_t k : windows) {
    for (const Edge& e : edges) {
      sceneClock.songElapsedMs = k + e.offset;
      SCOPED_TRACE(testing::Message() << "K=" << k << " offset=" << e.offset);
      EXPECT_EQ(sceneFrom(k), e.from);
      EXPECT_EQ(sceneUntil(k), e.until);
      EXPECT_EQ(sceneUpTo(k), e.upTo);
    }
  }
}
}  // namespace

// The heard song leads the timeline where they part by more than a frame. The clock stands at
// song time 40000 ms, its frame at the timer's 50000; `owed` is how far the deadline lies behind
// the frame (frames owed and drawn back to back next); `meet`: the song just started or played on
// again, so its first steady reading places the timeline exactly; `late`: the viewer hears the
// song that much later than the system says (--audio-offset).
TEST(FollowHeardSong, TheTimelineStandsWhereTheSongIsHeard) {
  struct Case {
    const char* what;
    int64_t heard;          // ms of the song heard at the frame, -1: none
    uint32_t owed;          // ms
    bool meet;
    int64_t songMs;         // the frame's song time after
    uint32_t deadlineMove;  // how far the deadline moved on
    bool stillToMeet;
    int32_t late = 0;       // ms
  };
  const Case cases[] = {
      {"in step within a frame", 40000 - 25, 0, false, 40000, 0, false},
      {"no song heard", -1, 5000, false, 40000, 0, false},
      {"stopped 5 s: the frames owed for it are let off", 35000, 5000, false, 35000, 5000, false},
      {"the song stalls while the frames keep pace: they go on", 39900, 0, false, 39900, 0, false},
      {"a catch-up owes more than the song lags: only the lag is let off", 39860, 10000, false, 39860, 140, false},
      {"a catch-up and a reading a few frames behind: nothing moves", 39940, 10000, false, 40000, 0, false},
      {"a frame late, not yet a race: a reading 40 ms behind is followed", 39960, 24, false, 39960, 0, false},
      {"the song ahead: the timeline jumps to it, no frames owed", 40100, 0, false, 40100, 0, false},
      {"just started: the first steady reading places it exactly", 40000 - 12, 0, true, 40000 - 12, 0, false},
      {"just started, frames racing: the meeting waits", 40000 - 12, 10000, true, 40000, 0, true},
      {"just started, no song heard yet: the meeting waits", -1, 0, true, 40000, 0, true},
      {"heard 100 ms late: the timeline stands 100 ms behind", 40000, 0, false, 39900, 0, false, 100},
      {"heard 50 ms early: the timeline stands 50 ms ahead", 40000, 0, false, 40050, 0, false, -50},
      {"heard late, just started: the meeting places it behind", 40000 - 12, 0, true, 40000 - 112, 0, false, 100},
      {"the system hears the start, the viewer not yet: none", 60, 0, true, 40000, 0, true, 100},
      {"heard late, no song heard: none", -1, 0, true, 40000, 0, true, -50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sceneClock = {};
    sceneClock.musicStarted = true;
    sceneClock.meetSong = c.meet;
    sceneClock.nowMs = 50000;
    sceneClock.songStartMs = 10000;
    sceneClock.songElapsedMs = 40000;
    sceneClock.frameDeadlineMs = 50000 - c.owed;
    setSoundHeardLate(c.late);
    followHeardSong(c.heard);
    EXPECT_EQ(sceneClock.songElapsedMs, c.songMs);
    EXPECT_EQ(sceneClock.nowMs - sceneClock.songStartMs, uint32_t(c.songMs));  // the windows agree
    EXPECT_EQ(sceneClock.frameDeadlineMs - (50000 - c.owed), c.deadlineMove);
    EXPECT_EQ(sceneClock.meetSong, c.stillToMeet);
  }
}
