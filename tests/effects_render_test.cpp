// The timeline drawn offscreen with a scripted clock, 25 ms a frame from the song start: each
// effect shows where it must and not where it must not. Every frame is the demo's own
// (drawFrame). An effect's share of a frame is the difference between that frame and the same
// frame, from the same state, drawn from the section list below without that section; the
// timeline goes on from the demo's frame.
#include "platform/gl.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/textures.h"
#include "platform/offscreen_gl.h"
#include "platform/process.h"
#include "scene/closing_captions.h"
#include "scene/scripted_clock.h"
#include "scene/timeline.h"
#include "support/effect_snapshot.h"
#include "support/image_fixtures.h"
#include "text/outline_font.h"

namespace {
// Taken during static initialisation, before any test has moved anything.
const EffectSnapshot& startValues = programStart();

constexpr int width = 640;
constexpr int height = 480;
constexpr uint32_t songStart = 20000;

// The seven sections in the frame's order. Each measured frame also checks that they, all
// drawn, give the demo's frame to the pixel, so a section the frame leaves out or takes out of
// its place is seen.
enum Section { lyrics, tunnel, figure, burst, light, ring, captions, sectionCount };
void (*const sections[sectionCount])() = {drawLyricScroller, drawTunnel,     drawGlyphFigure,    drawParticleBurst,
                                          updateLightCycle,  drawLetterRing, drawClosingCaptions};

// Where a section drew: pixels at least this much brighter in some channel with it than without.
constexpr int visibleStep = 8;

struct Share {
  int count = 0;
  int minX = width, maxX = -1, minRow = height, maxRow = -1;  // rows counted from the top
  double sumX = 0, sumRow = 0;
  std::vector<bool> lit = std::vector<bool>(width * height);
  double centreX() const { return sumX / count; }
  double centreRow() const { return sumRow / count; }
  bool any(int x0, int x1, int row0, int row1) const {
    for (int row = row0; row < row1; ++row)
      for (int x = x0; x < x1; ++x)
        if (lit[row * width + x]) return true;
    return false;
  }
};

std::vector<unsigned char> readFrame() {
  std::vector<unsigned char> rgba(width * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

class EffectsRenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(openOffscreenGlContext(width, height));
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, width / 480.0, 0.1f, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  static void TearDownTestSuite() { closeOffscreenGlContext(); }

  void SetUp() override { ASSERT_TRUE(startTimeline()); }
  void TearDown() override { removeFakeClock(); }

  // The program's start values, the scene set up from Data/ in the working folder, and the
  // song started at songStart with the pacing holding: the next frame comes 25 ms later.
  static bool startTimeline() {
    restoreSnapshot(startValues);
    installFakeClock(songStart - 10000);
    if (!initScene()) return false;
    sceneClock.songStartMs = songStart;
    sceneClock.nowMs = songStart;
    sceneClock.songElapsedMs = 0;
    sceneClock.frameDeadlineMs = songStart;
    sceneClock.musicStarted = true;
    fakeClock.nowMs = songStart;
    return true;
  }

  static int32_t sinceSong() { return int32_t(sceneClock.nowMs - songStart); }

  // The next frame, at the next 25 ms step, from the section list without one section.
  static std::vector<unsigned char> listFrameWithout(int skipped) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    sceneClock.frameDeadlineMs += 25;
    sceneClock.songElapsedMs += int32_t(sceneClock.frameDeadlineMs - sceneClock.nowMs);
    sceneClock.nowMs = sceneClock.frameDeadlineMs;
    fakeClock.nowMs = sceneClock.nowMs;
    sceneClock.framesPerSecond = 40;
    for (int s = 0; s < sectionCount; ++s)
      if (s != skipped) sections[s]();
    return readFrame();
  }
  // Frames up to, not including, the one at ms. No picture of them is looked at, only where
  // they leave the effects: an empty scissor box spares the GL their pixels (as the scripted
  // clock spares frames no picture shows), while every call of every section still runs.
  static void runUntilBefore(int32_t ms) {
    glPushAttrib(GL_SCISSOR_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
    while (sinceSong() + 25 < ms) {
      drawFrame();
      finishOffscreenFrame();
    }
    glPopAttrib();
  }
  // The next frame, with the part of it that the section drew.
  static Share nextFrameShareOf(Section s) {
    EffectSnapshot before;
    takeSnapshot(before);
    // What the last frame left in GL (lights, colour, texture coordinate, bound texture) is
    // part of the state too: the frames from the list start from it as well.
    auto fromListOnce = [&before](int skipped) {
      glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
      std::vector<unsigned char> frame = listFrameWithout(skipped);
      glPopAttrib();
      restoreSnapshot(before);
      return frame;
    };
    const std::vector<unsigned char> without = fromListOnce(s);
    const std::vector<unsigned char> listed = fromListOnce(-1);
    drawFrame();
    const std::vector<unsigned char> whole = readFrame();
    int unlike = 0;
    for (size_t i = 0; i < whole.size(); i += 4)
      unlike += std::memcmp(&whole[i], &listed[i], 3) != 0;
    EXPECT_EQ(unlike, 0) << "pixels where the demo's frame at " << sinceSong()
                         << " ms is not the seven sections drawn in their order";

    Share share;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int i = (y * width + x) * 4;
        int step = 0;
        for (int c = 0; c < 3; ++c) step = std::max(step, int(whole[i + c]) - int(without[i + c]));
        if (step < visibleStep) continue;
        const int row = height - 1 - y;
        share.lit[row * width + x] = true;
        ++share.count;
        share.minX = std::min(share.minX, x);
        share.maxX = std::max(share.maxX, x);
        share.minRow = std::min(share.minRow, row);
        share.maxRow = std::max(share.maxRow, row);
        share.sumX += x;
        share.sumRow += row;
      }
    }
    return share;
  }
  static Share shareAt(int32_t ms, Section s) {
    runUntilBefore(ms);
    const Share share = nextFrameShareOf(s);
    EXPECT_EQ(sinceSong(), ms);
    return share;
  }
};

TEST_F(EffectsRenderTest, EachEffectAppearsWhereItBelongsAlongTheTimeline) {
  {
    SCOPED_TRACE("lyric line at 5 s: in the left part");
    const Share s = shareAt(5000, lyrics);
    EXPECT_GT(s.count, 50);
    EXPECT_LT(s.maxX, width / 2);
  }
  {
    SCOPED_TRACE("white figure at 10 s: in the middle");
    const Share s = shareAt(10000, figure);
    EXPECT_GT(s.count, 500);
    EXPECT_NEAR(s.centreX(), width / 2, 40);
    EXPECT_GT(s.minX, width / 4);
    EXPECT_LT(s.maxX, width * 3 / 4);
  }
  {
    SCOPED_TRACE("particles at 22.7 s: one spot in the centre");
    const Share s = shareAt(22700, burst);
    EXPECT_GT(s.count, 20);
    EXPECT_NEAR(s.centreX(), width / 2, 8);
    EXPECT_NEAR(s.centreRow(), height / 2, 8);
    EXPECT_GT(s.minX, width / 2 - 40);
    EXPECT_LT(s.maxX, width / 2 + 40);
    EXPECT_GT(s.minRow, height / 2 - 40);
    EXPECT_LT(s.maxRow, height / 2 + 40);
  }
  {
    SCOPED_TRACE("no figure at 24 s");
    EXPECT_EQ(shareAt(24000, figure).count, 0);
  }
  {
    SCOPED_TRACE("tunnel at 40 s: all around the picture");
    const Share s = shareAt(40000, tunnel);
    EXPECT_GT(s.count, width * height / 3);
    EXPECT_TRUE(s.any(0, width, 0, 8));                  // top edge
    EXPECT_TRUE(s.any(0, width, height - 8, height));    // bottom edge
    EXPECT_TRUE(s.any(0, 8, 0, height));                 // left edge
    EXPECT_TRUE(s.any(width - 8, width, 0, height));     // right edge
  }
  {
    SCOPED_TRACE("no lyric line after 75.2 s");
    EXPECT_EQ(shareAt(75225, lyrics).count, 0);
  }
  {
    SCOPED_TRACE("no tunnel at 76 s");
    EXPECT_EQ(shareAt(76000, tunnel).count, 0);
  }
  {
    SCOPED_TRACE("letter ring at 80 s: around the centre, with the centre open");
    const Share s = shareAt(80000, ring);
    EXPECT_GT(s.count, 200);
    EXPECT_NEAR(s.centreX(), width / 2, 40);
    EXPECT_NEAR(s.centreRow(), height / 2, 40);
    EXPECT_FALSE(s.any(width / 2 - 20, width / 2 + 20, height / 2 - 20, height / 2 + 20));
    EXPECT_LT(s.minX, width / 2 - 60);
    EXPECT_GT(s.maxX, width / 2 + 60);
    EXPECT_LT(s.minRow, height / 2 - 60);
    EXPECT_GT(s.maxRow, height / 2 + 60);
  }
  {
    SCOPED_TRACE("no captions at exactly 92 s, then both");
    EXPECT_EQ(shareAt(92000, captions).count, 0);
    EXPECT_GT(nextFrameShareOf(captions).count, 0);
  }
  {
    SCOPED_TRACE("both captions at 93 s, wholly inside the picture");
    const Share s = shareAt(93000, captions);
    // The quit hint along the bottom, left of centre; the credit line along the top, right.
    EXPECT_TRUE(s.any(0, width / 2, height * 3 / 4, height));
    EXPECT_TRUE(s.any(width / 2, width, 0, height / 4));
    EXPECT_FALSE(s.any(0, width, height / 4, height * 3 / 4));
    EXPECT_GT(s.minX, 2);
    EXPECT_LT(s.maxX, width - 3);
    EXPECT_GT(s.minRow, 2);
    EXPECT_LT(s.maxRow, height - 3);
    // The credit line reaches close to the right-hand edge.
    EXPECT_TRUE(s.any(width - 80, width, 0, height / 4));
  }
}

// Without its texture, the file missing or refused by the loader, the burst is still drawn:
// plain squares in its colour, centred, over more of the picture than the glow's soft spots
// (here some 39000 pixels against 26000).
TEST_F(EffectsRenderTest, ParticleBurstWithoutItsTextureIsDrawnAsPlainSquares) {
  namespace fs = std::filesystem;
  const Share glow = shareAt(24000, burst);
  const fs::path root = fs::current_path();
  std::ifstream file(root / "Data/Particle.bmp", std::ios::binary);
  Bytes refused((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(refused.size(), 18u);
  refused[14] = 64;  // no header form the loader reads

  for (const bool corrupt : {false, true}) {
    SCOPED_TRACE(corrupt ? "Particle.bmp refused" : "Particle.bmp missing");
    const fs::path data = fs::path(makeScratchFolder()) / "Data";
    fs::create_directory(data);
    for (const char* name : {"kina.bmp", "Kalo4.bmp"}) fs::copy_file(root / "Data" / name, data / name);
    if (corrupt) writeScratchFile(data.string(), "Particle.bmp", refused);
    particleTexture = 0;  // as in a fresh process: no particle texture was ever made
    BoxCapture boxes;
    fs::current_path(data.parent_path());
    const bool started = startTimeline();
    fs::current_path(root);
    ASSERT_TRUE(started);
    EXPECT_EQ(particleTexture, 0u);
    EXPECT_EQ(boxes.texts, corrupt ? std::vector<std::string>{"Unknown DIB file format."} : std::vector<std::string>{});

    const Share plain = shareAt(24000, burst);
    EXPECT_GT(plain.count, glow.count * 5 / 4) << "the glow covers " << glow.count << " pixels";
    EXPECT_NEAR(plain.centreX(), width / 2, 8);
    EXPECT_NEAR(plain.centreRow(), height / 2, 8);
  }
}

// Both captions fit the picture by their own advances: their ends projected to the screen.
TEST_F(EffectsRenderTest, CaptionsStandInsideTheirCorners) {
  auto ends = [](const float position[3], const char* text) {
    float advance = 0;
    for (const char* c = text; *c; ++c) advance += glyphMetrics[static_cast<unsigned char>(*c)].cellIncX;
    double model[16], projection[16];
    int viewport[4];
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double leftX, rightX, topY, bottomY, z;
    gluProject(position[0] - advance / 2, position[1], position[2], model, projection, viewport, &leftX, &bottomY, &z);
    gluProject(position[0] + advance / 2, position[1] + 0.75, position[2], model, projection, viewport, &rightX, &topY, &z);
    return std::vector<double>{leftX, rightX, height - topY, height - bottomY};
  };
  const std::vector<double> credit = ends(creditLinePosition, creditLine);
  const std::vector<double> hint = ends(quitHintPosition, quitHint);
  SCOPED_TRACE(testing::Message() << "credit x " << credit[0] << ".." << credit[1] << ", rows " << credit[2] << ".."
                                  << credit[3] << "; hint x " << hint[0] << ".." << hint[1] << ", rows " << hint[2]
                                  << ".." << hint[3]);
  EXPECT_GT(credit[0], 0);
  EXPECT_LT(credit[1], width);
  EXPECT_GT(credit[1], width - 60);  // near the right-hand edge
  EXPECT_GT(credit[2], 0);
  EXPECT_LT(credit[3], height / 6);  // near the top
  // The quit hint: near the bottom-left corner, centred left of the picture's centre.
  EXPECT_GT(hint[0], 0);
  EXPECT_LT(hint[0], 60);  // near the left-hand edge
  EXPECT_LT((hint[0] + hint[1]) / 2, width / 2);
  EXPECT_LT(hint[3], height);
  EXPECT_GT(hint[3], height - 60);  // near the bottom
}

// The tunnel and the particles set no normals of their own, and the cycling light shades by the
// normal: whatever text the frame printed before them, they must look the same.
TEST_F(EffectsRenderTest, TunnelAndParticlesLookTheSameWhateverLetterWasPrintedLast) {
  restoreSnapshot(startValues);
  initParticles();  // as the scene initialisation leaves them
  fakeClock.nowMs = sceneClock.nowMs = songStart + 40000;
  sceneClock.songElapsedMs = 40000;
  sceneClock.songStartMs = songStart;
  sceneClock.framesPerSecond = 40;
  sceneClock.musicStarted = true;
  updateLightCycle();  // the cycle's first light: full diffuse, on the view axis
  EffectSnapshot state;
  takeSnapshot(state);
  auto picture = [&](void (*effect)(), const std::function<void()>& before) {
    restoreSnapshot(state);
    glLoadIdentity();
    glTranslatef(0, 0, -5);
    before();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    effect();
    return readFrame();
  };
  const char* const texts[] = {"I", "o", "#", "!", lyricLines[1].text, lyricLines[3].text};
  for (void (*effect)() : {drawTunnel, drawParticleBurst}) {
    SCOPED_TRACE(effect == drawTunnel ? "tunnel" : "particles");
    const std::vector<unsigned char> facing = picture(effect, [] { glNormal3f(0, 0, 1); });
    // The light does depend on the normal here: a side's normal lights the effect otherwise.
    EXPECT_NE(picture(effect, [] { glNormal3f(1, 0, 0); }), facing);
    for (const char* text : texts) {
      SCOPED_TRACE(text);
      EXPECT_TRUE(picture(effect, [text] { printCentred("%s", text); }) == facing);
    }
  }
}

// A scene initialisation (F1) in mid-flight puts back exactly what it sets, and nothing else.
TEST_F(EffectsRenderTest, SceneInitialisationResetsOnlyItsOwnState) {
  runUntilBefore(80500);
  // A lyric line in flight as well.
  lyricScroller.depth = -12.5f;
  EffectSnapshot before;
  takeSnapshot(before);
  const uint32_t randomBefore = particleBurst.randomState;
  fakeClock.nowMs += 7;
  ASSERT_TRUE(initScene());
  EffectSnapshot after;
  takeSnapshot(after);

  for (int i = 0; i < ringLetterCount; ++i) EXPECT_EQ(letterRing.angles[i], float(i * 14));
  EXPECT_EQ(lyricScroller.depth, -35.0f);
  EXPECT_EQ(sceneClock.frameDeadlineMs, fakeClock.nowMs);
  EXPECT_EQ(sceneClock.initDoneMs, fakeClock.nowMs);
  EXPECT_NE(particleBurst.randomState, randomBefore);  // the sequence goes on, it does not restart
  for (int i = 0; i < particleCount; ++i) {
    const Particle& p = particleBurst.particles[i];
    ASSERT_EQ(std::memcmp(p.position, before.particleBurst.particles[i].position, sizeof p.position), 0) << i;
    ASSERT_EQ(p.energy, 1.0f);
    ASSERT_TRUE(p.velocity[0] >= -26 && p.velocity[0] <= 23);
    ASSERT_EQ(p.gravity[2], 2.5f);
  }
  // Everything else runs on.
  EXPECT_EQ(sceneClock.songStartMs, before.clock.songStartMs);
  EXPECT_EQ(sceneClock.nowMs, before.clock.nowMs);
  EXPECT_TRUE(sceneClock.musicStarted);
  EXPECT_EQ(std::memcmp(after.lyricScroller.done, before.lyricScroller.done, sizeof before.lyricScroller.done), 0);
  EXPECT_EQ(letterRing.depth, before.letterRing.depth);
  // Whole records: a field added to one of these effects is held to the rule as well.
  EXPECT_EQ(std::memcmp(&after.tunnel, &before.tunnel, sizeof after.tunnel), 0);
  EXPECT_EQ(std::memcmp(&after.glyphFigure, &before.glyphFigure, sizeof after.glyphFigure), 0);
  EXPECT_EQ(std::memcmp(&after.lightCycle, &before.lightCycle, sizeof after.lightCycle), 0);
}
// A video at 60 and 120 frames a second, as vrk-render draws it from 5 s to 9 s, the catch-up
// over: the tunnel's roll from one video frame to the next. Shown step by step, the 40 steps a
// second fall on the video's frames unevenly (at 60: 0, 1, 1, 0 ... degrees; a coefficient of
// variation of 0.707); between steps it rolls evenly.
TEST_F(EffectsRenderTest, TheTunnelRollsEvenlyBetweenSteps) {
  struct Run {
    int fps;
    bool smooth;
  };
  // Only the poses are looked at: a tiny viewport spares the GL the pixels. The song starts
  // as in vrk-render, on no sound device.
  glViewport(0, 0, 4, 4);
  setProcessEnvironment("SDL_AUDIODRIVER", "dummy");
  for (const Run run : {Run{60, true}, Run{60, false}, Run{120, true}, Run{120, false}}) {
    removeFakeClock();
    restoreSnapshot(startValues);
    startScriptedClock();
    ASSERT_TRUE(initScene());
    std::vector<double> turns;
    double lastRoll = 0;
    for (int i = 5 * run.fps; i <= 9 * run.fps; ++i) {
      const int64_t ms = int64_t(i) * 1000 / run.fps;
      ASSERT_TRUE(run.smooth ? drawFrameBetweenStepsAt(ms) : drawFramesUntilShown(ms));
      const double roll = run.smooth ? timelineSteps.drawn->tunnel.rollDegrees : timelineSteps.later.tunnel.rollDegrees;
      if (i > 5 * run.fps) turns.push_back(std::fabs(std::remainder(roll - lastRoll, 360.0)));
      lastRoll = roll;
    }
    stopSong();
    stopScriptedClock();
    double sum = 0, squares = 0;
    for (double t : turns) sum += t;
    const double mean = sum / double(turns.size());
    for (double t : turns) squares += (t - mean) * (t - mean);
    const double variation = std::sqrt(squares / double(turns.size())) / mean;
    EXPECT_NEAR(mean, 40.0 / run.fps, 0.01) << run.fps << " fps";
    if (run.smooth) {
      EXPECT_LT(variation, 0.1) << run.fps << " fps, between steps";
    } else {
      EXPECT_GT(variation, 0.5) << run.fps << " fps, step by step";
    }
    std::printf("%d fps, %s: the roll's coefficient of variation %.3f\n", run.fps, run.smooth ? "smooth" : "steps", variation);
  }
  glViewport(0, 0, width, height);
}
}  // namespace
