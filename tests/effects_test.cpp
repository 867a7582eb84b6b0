// The effects' state over time: window edges, the tables of their motion and a week of frames.
#include "platform/gl.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "platform/offscreen_gl.h"
#include "scene/between_steps.h"
#include "scene/closing_captions.h"
#include "scene/timeline.h"
#include "support/effect_snapshot.h"

namespace {
// Taken during static initialisation, before any test has moved anything.
const EffectSnapshot& startValues = programStart();

constexpr uint32_t defaultSongStart = 1000;
// A song start just before the timer wraps, so that every window sum from 50 s on wraps.
constexpr uint32_t wrappingSongStart = 0xFFFFFFFFu - 50000u;

class EffectsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(openOffscreenGlContext(640, 480)); }
  static void TearDownTestSuite() { closeOffscreenGlContext(); }

  void SetUp() override { freshStart(defaultSongStart); }
  void TearDown() override { removeFakeClock(); }

  // The program's start values and a scene initialisation's (without its textures and font,
  // which the state does not depend on), with the song started at songStart.
  void freshStart(uint32_t songStart) {
    restoreSnapshot(startValues);
    initRingAngles();
    lyricScroller.depth = -35.0f;
    initParticles();
    installFakeClock(songStart);
    sceneClock.songStartMs = songStart;
    sceneClock.nowMs = songStart;
    sceneClock.songElapsedMs = 0;
    sceneClock.framesPerSecond = 40;
    sceneClock.musicStarted = true;
  }
  // The frame's time, ms after the song start; the timer reads the same.
  void at(int64_t ms) {
    sceneClock.nowMs = sceneClock.songStartMs + uint32_t(ms);
    sceneClock.songElapsedMs = ms;
    fakeClock.nowMs = sceneClock.nowMs;
  }
};

TEST_F(EffectsTest, SectionsRunOnlyInsideTheirWindows) {
  struct Edge {
    const char* what;
    int32_t ms;
    void (*section)();
    std::function<bool()> changed;
    bool runs;
  };
  const std::vector<Edge> edges = {
      {"lyric line 0 at its start", 3700, drawLyricScroller, [] { return lyricScroller.depth != -35.0f; }, false},
      {"lyric line 0 after its start", 3701, drawLyricScroller, [] { return lyricScroller.depth != -35.0f; }, true},
      {"lyric line 0 before its end", 7199, drawLyricScroller, [] { return lyricScroller.depth != -35.0f; }, true},
      {"lyric line 0 at its end", 7200, drawLyricScroller, [] { return lyricScroller.depth != -35.0f; }, false},
      {"lyric line 17 before its end", 75199, drawLyricScroller, [] { return lyricScroller.depth != -35.0f; }, true},
      {"no lyric line after 75.2 s", 75200, drawLyricScroller, [] { return lyricScroller.depth != -35.0f; }, false},
      {"no lyric line much later", 600000, drawLyricScroller, [] { return lyricScroller.depth != -35.0f; }, false},
      {"figure at the song start", 0, drawGlyphFigure, [] { return glyphFigure.swing != 0.0f; }, true},
      {"figure at 23000 (inclusive)", 23000, drawGlyphFigure, [] { return glyphFigure.swing != 0.0f; }, true},
      {"figure after 23000", 23001, drawGlyphFigure, [] { return glyphFigure.swing != 0.0f; }, false},
      {"particles at 22600", 22600, drawParticleBurst, [] { return particleBurst.particles[0].energy != 1.0f; }, false},
      {"particles after 22600", 22601, drawParticleBurst, [] { return particleBurst.particles[0].energy != 1.0f; }, true},
      {"light cycle at 30000", 30000, updateLightCycle, [] { return lightCycle.counter != 1; }, false},
      {"light cycle after 30000", 30001, updateLightCycle, [] { return lightCycle.counter != 1; }, true},
      {"letter ring at 78000", 78000, drawLetterRing, [] { return letterRing.depth != -100.0f; }, false},
      {"letter ring after 78000", 78001, drawLetterRing, [] { return letterRing.depth != -100.0f; }, true},
  };
  for (uint32_t songStart : {defaultSongStart, wrappingSongStart}) {
    for (const Edge& e : edges) {
      SCOPED_TRACE(testing::Message() << e.what << ", song start " << songStart);
      freshStart(songStart);
      at(e.ms);
      e.section();
      EXPECT_EQ(e.changed(), e.runs);
    }
  }
}

// Frames of 25 ms that a line of so many characters flies before it has passed the viewer.
const std::map<int, int> framesToFinish = {{14, 139}, {15, 139}, {17, 138}, {18, 137}, {24, 135},
                                           {25, 135}, {27, 134}, {28, 133}, {29, 133}, {30, 132},
                                           {32, 132}, {33, 131}, {34, 131}};

// The first and last frame of every window on the demo's own frame clock: drawFrame under the
// timer seam, from the set-up ten seconds before the song (the catch-up frames at 0 ms, then
// one frame per 25 ms), to 95 s. Every edge falls on a frame, so a window that opens or closes
// a frame early or late, or tests its edge frame inclusive or strict the wrong way, moves a
// first or last frame. At full pace a lyric line is over once it has passed the viewer; its
// window's end shows with frames of 50 ms, too slow for a line to finish.
TEST_F(EffectsTest, EveryWindowOpensAndClosesOnItsFrame) {
  constexpr int64_t runEnd = 95000;
  using Probe = bool (*)(const EffectSnapshot& before);
  struct Window {
    const char* what;
    Probe acted;  // after the frame, against the state before it
    int64_t first, last;
  };
  const Window windows[] = {
      {"glyph figure", [](const EffectSnapshot& b) { return glyphFigure.swing != b.glyphFigure.swing; }, 0, 23000},
      {"figure's arms wave", [](const EffectSnapshot&) { return figureArmsWave(); }, 25, 8775},
      {"figure's head rocks", [](const EffectSnapshot&) { return figureHeadRocks(); }, 8825, 15975},
      {"figure sinks, nine steps", [](const EffectSnapshot& b) { return glyphFigure.sink != b.glyphFigure.sink; }, 18025, 18225},
      {"figure flies away", [](const EffectSnapshot& b) { return glyphFigure.depth != b.glyphFigure.depth; }, 21025, 23000},
      {"particle burst",
       [](const EffectSnapshot& b) { return std::memcmp(particleBurst.particles, b.particleBurst.particles, sizeof particleBurst.particles) != 0; }, 22625,
       runEnd},
      {"light 2 alone", [](const EffectSnapshot&) { return glIsEnabled(GL_LIGHT2) && !glIsEnabled(GL_LIGHT1); }, 0,
       30000},
      {"light 1 cycles", [](const EffectSnapshot& b) { return lightCycle.counter != b.lightCycle.counter; }, 30025,
       runEnd},
      {"tunnel collapses", [](const EffectSnapshot& b) { return tunnel.ringCount != b.tunnel.ringCount; }, 74025,
       74525},
      {"letter ring", [](const EffectSnapshot& b) { return letterRing.depth != b.letterRing.depth || letterRing.angles[0] != b.letterRing.angles[0]; },
       78025, runEnd},
      // The captions keep no state: the frame ends with the matrix that placed the credit line.
      {"closing captions",
       [](const EffectSnapshot&) {
         float m[16];
         glGetFloatv(GL_MODELVIEW_MATRIX, m);
         return m[12] == creditLinePosition[0] && m[13] == creditLinePosition[1] && m[14] == creditLinePosition[2];
       },
       92025, runEnd},
  };
  // Contiguous frames in which a lyric line flew, in order: the k-th run is line k.
  using Runs = std::vector<std::pair<int64_t, int64_t>>;
  auto lyricFlew = [](const EffectSnapshot& b) {
    return lyricScroller.depth != b.lyricScroller.depth || std::memcmp(lyricScroller.done, b.lyricScroller.done, sizeof lyricScroller.done) != 0;
  };
  auto addFrame = [](Runs& runs, int64_t ms, int64_t pace) {
    if (!runs.empty() && runs.back().second == ms - pace) runs.back().second = ms;
    else runs.push_back({ms, ms});
  };

  Runs seen(std::size(windows), {-1, -1});  // each window's first and last frame
  Runs lyricsAtFullPace, lyricsWithLateFrames;
  freshStart(defaultSongStart);
  sceneClock.frameDeadlineMs = defaultSongStart - 10000;  // taken at the set-up, before the wait
  EffectSnapshot before;
  int64_t lastMs = -1;
  while (sceneClock.songElapsedMs < runEnd) {
    takeSnapshot(before);
    drawFrame();
    const int64_t ms = sceneClock.songElapsedMs;
    ASSERT_TRUE(ms == lastMs || ms == lastMs + 25 || (lastMs < 0 && ms == 0)) << ms << " after " << lastMs;
    lastMs = ms;
    for (size_t w = 0; w < std::size(windows); ++w) {
      if (!windows[w].acted(before)) continue;
      if (seen[w].first < 0) seen[w].first = ms;
      seen[w].second = ms;
    }
    if (lyricFlew(before)) addFrame(lyricsAtFullPace, ms, 25);
  }
  for (size_t w = 0; w < std::size(windows); ++w) {
    SCOPED_TRACE(windows[w].what);
    EXPECT_EQ(seen[w].first, windows[w].first);
    EXPECT_EQ(seen[w].second, windows[w].last);
  }

  // Frames every 50 ms: each starts late, so none waits. A line left unfinished hands its depth
  // to the next, so the depth goes back to -35 before each line's window, as after an F1
  // switch: then no line finishes, and each flies until its window closes.
  freshStart(defaultSongStart);
  sceneClock.frameDeadlineMs = defaultSongStart - 10000;
  for (int64_t ms = 0; ms <= 76000; ms += 50) {
    fakeClock.nowMs = defaultSongStart + uint32_t(ms);
    if (ms % 4000 == 3400) lyricScroller.depth = -35.0f;
    takeSnapshot(before);
    drawFrame();
    ASSERT_EQ(sceneClock.songElapsedMs, ms);
    if (lyricFlew(before)) addFrame(lyricsWithLateFrames, ms, 50);
  }
  Runs fullPace, lateFrames;
  for (int i = 0; i < lyricLineCount; ++i) {
    const int64_t start = 3700 + 4000 * i, end = start + 3500;
    const int frames = framesToFinish.at(int(std::strlen(lyricLines[i].text)));
    fullPace.push_back({start + 25, start + 25 * frames});
    lateFrames.push_back({start + 50, end - 50});
  }
  EXPECT_EQ(lyricsAtFullPace, fullPace);
  EXPECT_EQ(lyricsWithLateFrames, lateFrames);
}

TEST_F(EffectsTest, LyricLinesFinishInsideTheirWindowsAtFullPace) {
  for (int i = 0; i < lyricLineCount; ++i) {
    const LyricLine& line = lyricLines[i];
    const int chars = int(std::strlen(line.text));
    SCOPED_TRACE(testing::Message() << "line " << i << ", " << chars << " characters");
    ASSERT_EQ(framesToFinish.count(chars), 1u);
    int framesFlown = 0;
    bool drawnAfterFinish = false;
    for (int32_t ms = line.startMs + 25; ms < line.endMs; ms += 25) {
      at(ms);
      const float before = lyricScroller.depth;
      const bool wasDone = lyricScroller.done[i];
      drawLyricScroller();
      const bool flew = lyricScroller.depth != before || lyricScroller.done[i] != wasDone;
      if (wasDone && flew) drawnAfterFinish = true;
      if (!wasDone && flew) ++framesFlown;
    }
    EXPECT_TRUE(lyricScroller.done[i]);
    EXPECT_EQ(framesFlown, framesToFinish.at(chars));
    EXPECT_FALSE(drawnAfterFinish);
    EXPECT_EQ(lyricScroller.depth, -35.0f);
  }
}

TEST_F(EffectsTest, SlowFramesLeaveALineUnfinishedAndTheNextStartsFromItsDepth) {
  for (int32_t ms = 3750; ms < 7700; ms += 50) {
    at(ms);
    drawLyricScroller();
  }
  EXPECT_FALSE(lyricScroller.done[0]);
  const float reached = lyricScroller.depth;
  EXPECT_GT(reached, -35.0f);
  at(7750);
  drawLyricScroller();
  EXPECT_FLOAT_EQ(lyricScroller.depth, reached + (18 * 0.1f + 30) / 121);
}

TEST_F(EffectsTest, GlyphFigureSwingsSinksNineStepsAndFliesAway) {
  std::vector<float> swings;
  int sinkSteps = 0;
  for (int32_t ms = 25; ms <= 23000; ms += 25) {
    at(ms);
    const float sinkBefore = glyphFigure.sink;
    drawGlyphFigure();
    swings.push_back(glyphFigure.swing);
    if (glyphFigure.sink != sinkBefore) ++sinkSteps;
  }
  const std::vector<float> firstSwings = {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64,
                                          60, 56, 52, 48, 44, 40, 36, 32, 28, 24, 20, 16, 12, 8, 4, 0, -4, 0};
  ASSERT_GE(swings.size(), 68u);
  for (size_t k = 0; k < firstSwings.size(); ++k) {
    EXPECT_EQ(swings[k], firstSwings[k]) << "frame " << k + 1;
    EXPECT_EQ(swings[k + 34], swings[k]) << "a cycle is 34 frames, frame " << k + 1;
  }
  EXPECT_EQ(sinkSteps, 9);
  EXPECT_FLOAT_EQ(glyphFigure.sink, -9 * 0.075f);
  EXPECT_FLOAT_EQ(100 * glyphFigure.sink, -67.5f);  // the legs' lean
  EXPECT_EQ(glyphFigure.depth, -83.0f);              // 80 frames of fly-away after 21000
  // Past its window the figure is frozen.
  at(23001);
  drawGlyphFigure();
  EXPECT_EQ(glyphFigure.depth, -83.0f);
}

TEST_F(EffectsTest, ParticlesComeFromAFixedSequenceWithTheirRanges) {
  auto runBurst = [this] {
    restoreSnapshot(startValues);
    initParticles();
    for (int f = 1; f <= 400; ++f) {
      at(22600 + 25 * f);
      drawParticleBurst();
    }
    std::vector<Particle> state(particleBurst.particles, particleBurst.particles + particleCount);
    return state;
  };
  const std::vector<Particle> first = runBurst();
  const std::vector<Particle> second = runBurst();
  EXPECT_EQ(std::memcmp(first.data(), second.data(), sizeof(Particle) * particleCount), 0);

  restoreSnapshot(startValues);
  initParticles();
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  float decayLo = 1, decayHi = 0;
  for (const Particle& p : particleBurst.particles) {
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p.velocity[k]), hi[k] = std::max(hi[k], p.velocity[k]);
    decayLo = std::min(decayLo, p.decay), decayHi = std::max(decayHi, p.decay);
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.gravity[2], 2.5f);
  }
  EXPECT_EQ(lo[0], -26.0f);
  EXPECT_EQ(hi[0], 23.0f);
  EXPECT_EQ(lo[1], -25.0f);
  EXPECT_EQ(hi[1], 24.0f);
  EXPECT_EQ(lo[2], -25.0f);
  EXPECT_EQ(hi[2], 24.0f);
  EXPECT_FLOAT_EQ(decayLo, 0.003f);
  EXPECT_FLOAT_EQ(decayHi, 0.102f);

  // Re-emission: from the centre, with its own velocity ranges.
  float reLo[3] = {1e9f, 1e9f, 1e9f}, reHi[3] = {-1e9f, -1e9f, -1e9f};
  for (int n = 0; n < 3000; ++n) {
    Particle p = particleBurst.particles[0];
    p.energy = 0.001f;
    p.decay = 0.01f;
    p.position[0] = 5;
    advanceParticle(p);
    ASSERT_EQ(p.energy, 1.0f);
    ASSERT_EQ(p.position[0], 0.0f);
    ASSERT_EQ(p.colour[1], 0.5f);
    for (int k = 0; k < 3; ++k) reLo[k] = std::min(reLo[k], p.velocity[k]), reHi[k] = std::max(reHi[k], p.velocity[k]);
  }
  EXPECT_EQ(reLo[0], -32.0f);
  EXPECT_EQ(reHi[0], 27.0f);
  EXPECT_EQ(reLo[1], -30.0f);
  EXPECT_EQ(reHi[1], 29.0f);
  EXPECT_EQ(reLo[2], -30.0f);
  EXPECT_EQ(reHi[2], 29.0f);
}

TEST_F(EffectsTest, AParticleAtExactlyZeroEnergyLivesOneFrameMore) {
  Particle p = particleBurst.particles[0];
  p.energy = 0.5f;
  p.decay = 0.25f;
  p.velocity[0] = 30;
  p.velocity[2] = 30;
  advanceParticle(p);
  advanceParticle(p);
  EXPECT_EQ(p.energy, 0.0f);
  EXPECT_FLOAT_EQ(p.position[0], 0.2f);  // 30/300 twice: still on its way
  // Each frame moves it first and accelerates it after: z went 30/300, then 32.5/300.
  EXPECT_FLOAT_EQ(p.position[2], 62.5f / 300);
  EXPECT_FLOAT_EQ(p.velocity[2], 35.0f);
  advanceParticle(p);
  EXPECT_EQ(p.energy, 1.0f);
  EXPECT_EQ(p.position[0], 0.0f);
}

TEST_F(EffectsTest, TunnelPhaseWrapsEveryFiftiethFrameAndTheLoopClosesAt1800) {
  std::vector<int> wraps;
  std::vector<float> firstRingZ;  // where the nearest ring begins, as drawn
  for (int frame = 1; frame <= 1801; ++frame) {
    const int32_t offsetBefore = tunnel.ringOffset;
    const float roll = advanceTunnelTravel();
    if (frame == 1800) {
      EXPECT_NEAR(roll, -1800.0f, 0.05f);  // five whole turns: the same roll as at the start
    } else {
      EXPECT_EQ(roll, 10 * tunnel.travel) << frame;
    }
    if (tunnel.ringOffset != offsetBefore) wraps.push_back(frame);
    firstRingZ.push_back(-tunnel.travel - 5.0f * float(tunnel.ringOffset));
  }
  ASSERT_EQ(wraps.size(), 36u);
  for (size_t k = 0; k < wraps.size(); ++k) EXPECT_EQ(wraps[k], int(50 * (k + 1)));
  // The viewer stays inside the first ring, flying 0.1 per frame, across the loop's restart.
  for (size_t k = 0; k < firstRingZ.size(); ++k) {
    const int frame = int(k) + 1;
    EXPECT_NEAR(firstRingZ[k], 0.1f * float(frame % 50), 0.01f) << "frame " << frame;
  }
  EXPECT_EQ(tunnel.ringOffset, 0);
  EXPECT_FLOAT_EQ(tunnel.travel, -0.1f);
}

TEST_F(EffectsTest, TunnelColourTurnsJustBeyondTwenty) {
  std::vector<int> turns;
  for (int frame = 1; frame <= 1800; ++frame) {
    const int32_t stepBefore = tunnel.hueStep;
    advanceTunnelHue();
    if (tunnel.hueStep != stepBefore) turns.push_back(frame);
    ASSERT_LE(std::fabs(tunnel.hue), 20.2f);
  }
  EXPECT_EQ(turns, (std::vector<int>{201, 601, 1001, 1401}));
}

// The tube's colour after the frame's hue step h: red cos(0.1 h), green sin(0.04 h), blue
// 1 - tan(h / 17) / 2, as given (GL clamps it only when it lights a vertex).
TEST_F(EffectsTest, TunnelColourFollowsItsHue) {
  struct Row {
    float hueBefore;
    int32_t step;
    float red, green, blue;
  };
  const Row rows[] = {{9.9f, +1, 0.54030f, 0.38942f, 0.66650f},
                      {-14.9f, -1, 0.07074f, -0.56464f, 1.60774f},
                      {18.9f, +1, -0.32329f, 0.68892f, -0.02681f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hueBefore);
    tunnel.hue = row.hueBefore;
    tunnel.hueStep = row.step;
    drawTunnel();
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_NEAR(colour[0], row.red, 1e-4);
    EXPECT_NEAR(colour[1], row.green, 1e-4);
    EXPECT_NEAR(colour[2], row.blue, 1e-4);
  }
}

TEST_F(EffectsTest, TunnelCollapsesOneRingPerFrameFrom74000AndRestsEmpty) {
  struct Step {
    int32_t countBefore;
    int32_t timerMs;
    int32_t countAfter;
  };
  const std::vector<Step> table = {
      {20, 74000, 20}, {20, 74001, 19}, {19, 73900, 19}, {19, 73999, 18}, {1, 73999, 0},
      {0, 0, -1},       {-1, 78000, -1}, {-1, 78300, -1}, {-1, 600000000, -1},
  };
  for (uint32_t songStart : {defaultSongStart, wrappingSongStart}) {
    for (const Step& s : table) {
      SCOPED_TRACE(testing::Message() << s.countBefore << " at " << s.timerMs << ", song start " << songStart);
      sceneClock.songStartMs = songStart;
      tunnel.ringCount = s.countBefore;
      updateTunnelRingCount(songStart + uint32_t(s.timerMs));
      EXPECT_EQ(tunnel.ringCount, s.countAfter);
    }
  }
}

TEST_F(EffectsTest, TunnelFramesCollapseOnTheirOwnTimerReading) {
  at(73990);
  fakeClock.nowMs = sceneClock.songStartMs + 74001;
  drawTunnel();
  EXPECT_EQ(tunnel.ringCount, 19);

  freshStart(defaultSongStart);
  std::map<int32_t, int32_t> countAt;
  for (int32_t ms = 73000; ms <= 80000; ms += 25) {
    at(ms);
    drawTunnel();
    countAt[ms] = tunnel.ringCount;
  }
  EXPECT_EQ(countAt[74000], 20);
  EXPECT_EQ(countAt[74025], 19);
  EXPECT_EQ(countAt[74475], 1);
  EXPECT_EQ(countAt[74500], 0);
  EXPECT_EQ(countAt[74525], -1);
  EXPECT_EQ(countAt[80000], -1);
}

TEST_F(EffectsTest, LightInForceOverTheFirstCycleFrames) {
  auto lightAt = [this](int32_t ms) {
    glLoadIdentity();  // as the particle burst leaves it
    at(ms);
    updateLightCycle();
    float diffuse[4], position[4];
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glGetLightfv(GL_LIGHT1, GL_POSITION, position);
    return std::pair<float, float>(diffuse[0], position[2]);
  };
  lightAt(30000);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  EXPECT_EQ(lightCycle.counter, 1);

  struct InForce {
    int frame;
    float diffuse;
    float z;
  };
  const std::vector<InForce> table = {{1, 1.0f, -6.0f},     {2, -0.8415f, 0.2f}, {3, 0.9589f, -72.0f},
                                      {4, 0.7568f, -71.8f}, {5, -0.1411f, -71.6f}, {363, 0.0f, 0.0f},
                                      {364, 0.9589f, -72.0f}};
  size_t next = 0;
  for (int frame = 1; frame <= 364; ++frame) {
    const auto [diffuse, z] = lightAt(30000 + 25 * frame);
    ASSERT_LE(lightCycle.counter, 0);
    if (frame == 1) {
      EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
      EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
    }
    if (next < table.size() && table[next].frame == frame) {
      EXPECT_NEAR(diffuse, table[next].diffuse, 1e-4) << "cycle frame " << frame;
      EXPECT_NEAR(z, table[next].z, 1e-5) << "cycle frame " << frame;
      ++next;
    }
  }
  EXPECT_EQ(next, table.size());
}

TEST_F(EffectsTest, LetterRingApproachesToMinusTenAndTurnsOnceIn160Frames) {
  at(78001);
  drawLetterRing();
  EXPECT_EQ(letterRing.depth, -99.0f);
  for (int i = 0; i < ringLetterCount; ++i) EXPECT_EQ(letterRing.angles[i], float(i * 14) - 2.25f);
  for (int frame = 2; frame <= 160; ++frame) {
    at(78000 + 25 * frame);
    drawLetterRing();
    if (frame == 89) {
      EXPECT_EQ(letterRing.depth, -11.0f);
    }
    if (frame >= 90) {
      ASSERT_EQ(letterRing.depth, -10.0f) << "frame " << frame;
    }
  }
  for (int i = 0; i < ringLetterCount; ++i) EXPECT_EQ(letterRing.angles[i], float(i * 14) - 360.0f);
  // One step more: the first letter goes on turning from one whole turn back.
  at(78000 + 25 * 161);
  drawLetterRing();
  EXPECT_EQ(letterRing.angles[0], -2.25f);
  EXPECT_EQ(letterRing.angles[1], 14.0f - 362.25f);
}

// A week of frames at 40 per second, state only: the values that would grow for ever stay
// where single precision holds their step, and the tube and the ring repeat exactly.
TEST_F(EffectsTest, AWeekOfFramesKeepsTheSamePicture) {
  constexpr int64_t weekFrames = 7LL * 24 * 3600 * 40;
  constexpr int tunnelLoop = 1800;
  constexpr int ringLoop = 160;
  struct TunnelFrame {
    float travel, phase, roll;
    int32_t offset;
  };
  std::vector<TunnelFrame> firstTunnelLoop;
  std::vector<std::vector<float>> firstRingLoop;
  freshStart(wrappingSongStart);  // the timer wraps during the week

  for (int64_t frame = 1; frame <= weekFrames; ++frame) {
    at(frame * 25);
    const float roll = advanceTunnelTravel();
    updateTunnelRingCount(sceneClock.nowMs);
    advanceTunnelHue();
    approachRing();
    for (int i = 0; i < ringLetterCount; ++i) turnRingLetter(i);
    prepareNextLight();

    const TunnelFrame tube = {tunnel.travel, tunnel.phase, roll, tunnel.ringOffset};
    const int64_t inLoop = (frame - 1) % tunnelLoop;
    if (frame <= tunnelLoop) {
      firstTunnelLoop.push_back(tube);
    } else if (std::memcmp(&tube, &firstTunnelLoop[inLoop], sizeof tube) != 0) {
      FAIL() << "tunnel leaves its loop at frame " << frame;
    }
    const int64_t inRingLoop = (frame - 1) % ringLoop;
    if (frame <= ringLoop) {
      firstRingLoop.emplace_back(letterRing.angles, letterRing.angles + ringLetterCount);
    } else {
      for (int i = 0; i < ringLetterCount; ++i) {
        // Whole turns only, and the angle stays within one turn either side of the start.
        const float turnedBy = letterRing.angles[i] - firstRingLoop[inRingLoop][i];
        if ((turnedBy != 0.0f && turnedBy != 360.0f && turnedBy != -360.0f) || std::fabs(letterRing.angles[i]) > 360.0f)
          FAIL() << "letter " << i << " at " << letterRing.angles[i] << " in frame " << frame;
      }
    }
    if (tunnel.ringCount < tunnelEmptyRingCount || std::fabs(tunnel.hue) > 20.2f || lightCycle.counter > 0)
      FAIL() << "count " << tunnel.ringCount << ", hue " << tunnel.hue << ", light " << lightCycle.counter
             << " in frame " << frame;
  }
  EXPECT_EQ(tunnel.ringCount, tunnelEmptyRingCount);
  EXPECT_EQ(letterRing.depth, -10.0f);
}
// The whole timeline step by step, and at each pair of steps the frames between them: every
// discrete thing keeps the earlier step's value until the later step's own moment, and changes
// exactly where the steps do.
TEST_F(EffectsTest, DiscreteChangesSnapOnTheirOwnStep) {
  struct Discrete {
    const char* what;
    std::function<double(const ScenePose&)> value;
    int changes;  // over the timeline
  };
  const std::vector<Discrete> table = {
      {"lyric line", [](const ScenePose& p) { return p.lyric.line; }, 2 * lyricLineCount},
      {"tunnel ring count", [](const ScenePose& p) { return p.tunnel.ringCount; }, 21},
      {"figure shown", [](const ScenePose& p) { return p.figure.shown; }, 1},
      {"arms wave", [](const ScenePose& p) { return p.figure.armsWave; }, 2},  // not yet at 0 ms
      {"head rocks", [](const ScenePose& p) { return p.figure.headRocks; }, 2},
      {"burst shown", [](const ScenePose& p) { return p.burst.shown; }, 1},
      {"light", [](const ScenePose& p) { return int(p.light.light); }, 1},
      {"light's flicker", [](const ScenePose& p) { return p.light.diffuse[0]; }, 2600},  // every step from 30 s
      {"light at the frame's start", [](const ScenePose& p) { return int(p.lightAtStart.light); }, 2},
      {"ring shown", [](const ScenePose& p) { return p.ring.shown; }, 1},
      {"captions", [](const ScenePose& p) { return p.captions; }, 1},
  };
  std::vector<int> seen(table.size());
  int respawns = 0, flights = 0;
  static ScenePose a, b, between;
  at(0);
  stepScene(noLight, &b);
  for (int64_t ms = 25; ms <= 95000; ms += 25) {
    a = b;
    at(ms);
    stepScene(a.light, &b);
    for (float f : {0.0f, 0.5f, 0.99f, 1.0f}) {
      sceneBetween(a, b, f, &between);
      const ScenePose& expected = f < 1.0f ? a : b;
      for (size_t k = 0; k < table.size(); ++k) {
        ASSERT_EQ(table[k].value(between), table[k].value(expected)) << table[k].what << " at " << ms << " ms, f " << f;
      }
    }
    for (size_t k = 0; k < table.size(); ++k) seen[k] += table[k].value(a) != table[k].value(b);
    // A particle re-emitted between the steps stays where it was; the others fly on.
    if (!a.burst.shown) continue;
    sceneBetween(a, b, 0.5f, &between);
    for (int i = 0; i < particleCount; ++i) {
      const ParticlePose &from = a.burst.particles[i], &to = b.burst.particles[i], &p = between.burst.particles[i];
      if (to.energy >= from.energy) {
        ++respawns;
        ASSERT_EQ(std::memcmp(&p, &from, sizeof p), 0) << "particle " << i << " at " << ms << " ms";
      } else {
        ++flights;
        ASSERT_GT(p.energy, to.energy);
        ASSERT_LT(p.energy, from.energy);
      }
    }
  }
  for (size_t k = 0; k < table.size(); ++k) EXPECT_EQ(seen[k], table[k].changes) << table[k].what;
  EXPECT_GT(respawns, 1000);
  EXPECT_GT(flights, respawns);
}
}  // namespace
