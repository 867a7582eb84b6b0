// The outline font in a real GL context with the real face: metrics, centring, the reserved
// code 255, the text buffer's limit, and what the lists draw (placement, both faces, the walls
// and their normals under a light).
#include "platform/gl.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/glyph_outlines.h"
#include "platform/offscreen_gl.h"
#include "text/outline_font.h"

namespace {
constexpr int viewSize = 320;
constexpr float pixelsPerEm = 160.0f;  // the 0.05 extrusion is 8 pixels deep
constexpr float extrusion = 0.05f;

struct PixelBox {
  int count = 0;
  int minX = viewSize, minY = viewSize, maxX = -1, maxY = -1;
};

// Em units to window pixels: the origin sits in the middle of the view.
float toPixelX(float em) { return viewSize * 0.5f + em * pixelsPerEm; }
float toPixelY(float em) { return viewSize * 0.5f + em * pixelsPerEm; }

std::vector<unsigned char> readRed() {
  std::vector<unsigned char> red(viewSize * viewSize);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, viewSize, viewSize, GL_RED, GL_UNSIGNED_BYTE, red.data());
  return red;
}

PixelBox litPixels() {
  const std::vector<unsigned char> red = readRed();
  PixelBox box;
  for (int y = 0; y < viewSize; ++y)
    for (int x = 0; x < viewSize; ++x)
      if (red[y * viewSize + x] > 64) {
        ++box.count;
        box.minX = std::min(box.minX, x);
        box.maxX = std::max(box.maxX, x);
        box.minY = std::min(box.minY, y);
        box.maxY = std::max(box.maxY, y);
      }
  return box;
}

// The pixels a box from left to right (em) covers: those whose centres lie inside it.
void expectSpan(int minPixel, int maxPixel, float left, float right, const char* what) {
  EXPECT_NEAR(minPixel, left - 0.5f, 1.5f) << what;
  EXPECT_NEAR(maxPixel, right - 0.5f, 1.5f) << what;
}

float modelviewX() {
  float m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  return m[12];
}

GLint listBase() {
  GLint base = -1;
  glGetIntegerv(GL_LIST_BASE, &base);
  return base;
}

// The face's own advance of a code page character.
float faceAdvance(unsigned char code) {
  return faceAdvanceOfCharacter(codePage1252ToUnicode(code));
}

class OutlineFontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    contextOpen = openOffscreenGlContext(viewSize, viewSize);
    if (contextOpen) buildOutlineFont();
  }
  static void TearDownTestSuite() {
    freeOutlineFont();
    closeOffscreenGlContext();
  }

  // A flat white view looking down -z, one em = pixelsPerEm pixels, nothing enabled.
  void SetUp() override {
    ASSERT_TRUE(contextOpen) << "no offscreen GL context";
    glViewport(0, 0, viewSize, viewSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const float half = viewSize * 0.5f / pixelsPerEm;
    glOrtho(-half, half, -half, half, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glColor3f(1, 1, 1);
    glListBase(0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  static bool contextOpen;
};
bool OutlineFontTest::contextOpen = false;

TEST_F(OutlineFontTest, FaceHasArialAdvances) {
  const OutlineFaceChoice& face = chooseOutlineFace();
  RecordProperty("face", face.family + " " + face.style + " " + face.file);
  ASSERT_TRUE(face.found);
  EXPECT_TRUE(face.metricCompatible) << face.family << " " << face.style;

  // Every code page character keeps the face's own advance.
  for (int code = 32; code < 255; ++code)
    EXPECT_FLOAT_EQ(glyphMetrics[code].cellIncX, faceAdvance(uint8_t(code))) << "code " << code;

  // Bold Arial's advances, in units of a 2048 em, which the layouts were made with.
  const struct {
    unsigned char code;
    int units;
  } arialBold[] = {{' ', 569}, {'I', 569}, {'A', 1479}, {'W', 1933}, {'m', 1821},
                   {229, 1139}, {248, 1251}, {128, 1139}};
  for (const auto& known : arialBold)
    EXPECT_NEAR(glyphMetrics[known.code].cellIncX * 2048, known.units, 0.01) << int(known.code);

  EXPECT_EQ(glyphMetrics[255].cellIncX, 0.0f);
  EXPECT_EQ(glyphMetrics[255].blackBoxX, 0.0f);
  for (const GlyphMetrics& m : glyphMetrics) EXPECT_EQ(m.cellIncY, 0.0f);
}

TEST_F(OutlineFontTest, CodePage1252MapsToUnicode) {
  const struct {
    unsigned char code;
    uint32_t unicode;
  } table[] = {{'A', 0x41}, {0x80, 0x20AC}, {0x8A, 0x0160}, {0x96, 0x2013},
               {0x9F, 0x0178}, {0xE5, 0xE5},  {0xF8, 0xF8},  {0xFF, 0xFF}};
  for (const auto& row : table)
    EXPECT_EQ(codePage1252ToUnicode(row.code), row.unicode) << int(row.code);
  // å and ø draw their own glyphs: the ring and the stroke make them unlike a and o.
  EXPECT_GT(glyphMetrics[229].blackBoxY, glyphMetrics['a'].blackBoxY + 0.2f);
  EXPECT_GT(glyphMetrics[248].blackBoxX, glyphMetrics['o'].blackBoxX + 0.03f);
}

// The lists move the matrix on by each drawn character, so after a print the origin stands
// half the text's width to the right of where it was.
TEST_F(OutlineFontTest, PrintEndsHalfTheWidthOnAndRestoresTheListBase) {
  const char* texts[] = {"I", "", "\xe5", "I\xff", "\xff", "Vi tar v\xe5r egen st\xf8rrelse"};
  for (const char* text : texts) {
    float width = 0.0f;
    for (const char* c = text; *c; ++c)
      if (uint8_t(*c) != 255) width += faceAdvance(uint8_t(*c));
    glLoadIdentity();
    glListBase(7);
    printCentred("%s", text);
    EXPECT_NEAR(modelviewX(), width * 0.5f, 1e-5f) << '"' << text << '"';
    EXPECT_EQ(listBase(), 7) << '"' << text << '"';
  }
}

TEST_F(OutlineFontTest, NullFormatDrawsNothingAndLeavesTheMatrix) {
  const char* none = nullptr;
  glTranslatef(0.25f, 0, 0);
  printCentred(none);
  EXPECT_FLOAT_EQ(modelviewX(), 0.25f);
  EXPECT_EQ(litPixels().count, 0);
}

TEST_F(OutlineFontTest, LongTextIsCutAt255Characters) {
  const std::string text(300, 'I');
  printCentred("%s", text.c_str());
  EXPECT_NEAR(modelviewX(), 255 * glyphMetrics['I'].cellIncX * 0.5f, 1e-4f);
}

TEST_F(OutlineFontTest, Code255IsAnEmptyList) {
  EXPECT_TRUE(glIsList(fontBase + 255));
  glCallList(fontBase + 255);
  EXPECT_FLOAT_EQ(modelviewX(), 0.0f);
  printCentred("%s", "\xff\xff\xff");
  EXPECT_FLOAT_EQ(modelviewX(), 0.0f);
  EXPECT_EQ(litPixels().count, 0);
}

// Each glyph's ink falls where its metrics say, seen from the front.
TEST_F(OutlineFontTest, GlyphsDrawInsideTheirMetricsBox) {
  for (int code : {int('I'), int('A'), int('g'), 128, 229, 248}) {
    SetUp();
    glCallList(fontBase + code);
    const GlyphMetrics& m = glyphMetrics[code];
    const PixelBox box = litPixels();
    ASSERT_GT(box.count, 100) << "code " << code;
    expectSpan(box.minX, box.maxX, toPixelX(m.originX), toPixelX(m.originX + m.blackBoxX),
               "x");
    expectSpan(box.minY, box.maxY, toPixelY(m.originY - m.blackBoxY), toPixelY(m.originY), "y");
  }
}

TEST_F(OutlineFontTest, SingleLetterIsCentredOnItsAdvance) {
  glListBase(3);  // a caller's list base must not disturb the print
  printCentred("I");
  const GlyphMetrics& m = glyphMetrics['I'];
  const float left = -m.cellIncX * 0.5f + m.originX;
  const PixelBox box = litPixels();
  ASSERT_GT(box.count, 100);
  expectSpan(box.minX, box.maxX, toPixelX(left), toPixelX(left + m.blackBoxX), "x");
  expectSpan(box.minY, box.maxY, toPixelY(m.originY - m.blackBoxY), toPixelY(m.originY), "y");
}

// With back faces culled, the front shows from the front, the back from behind (mirrored),
// and edge-on only the walls show, as deep as the extrusion.
TEST_F(OutlineFontTest, FrontBackAndWallsAreSolidAndFaceOutwards) {
  const GlyphMetrics& m = glyphMetrics['I'];
  glEnable(GL_CULL_FACE);

  glCallList(fontBase + 'I');
  PixelBox box = litPixels();
  ASSERT_GT(box.count, 100) << "front";
  expectSpan(box.minX, box.maxX, toPixelX(m.originX), toPixelX(m.originX + m.blackBoxX), "front");

  SetUp();
  glEnable(GL_CULL_FACE);
  glRotatef(180, 0, 1, 0);
  glCallList(fontBase + 'I');
  box = litPixels();
  ASSERT_GT(box.count, 100) << "back";
  expectSpan(box.minX, box.maxX, toPixelX(-m.originX - m.blackBoxX), toPixelX(-m.originX),
             "back");

  for (float angle : {90.0f, -90.0f}) {
    SetUp();
    glEnable(GL_CULL_FACE);
    glRotatef(angle, 0, 1, 0);  // the glyph's depth now runs along x
    glCallList(fontBase + 'I');
    box = litPixels();
    ASSERT_GT(box.count, 100) << "edge-on " << angle;
    const float nearX = angle > 0 ? 0.0f : extrusion, farX = angle > 0 ? -extrusion : 0.0f;
    expectSpan(box.minX, box.maxX, toPixelX(farX), toPixelX(nearX), "edge-on depth");
    expectSpan(box.minY, box.maxY, toPixelY(m.originY - m.blackBoxY), toPixelY(m.originY),
               "edge-on height");
  }
}

// Under a point light off to the right, a glyph turned to the right shows its front lit and its
// left wall, which faces away from the light, in the ambient part alone; turned round under a
// light in front, its back is lit as the front was.
TEST_F(OutlineFontTest, LitFrontIsBrighterThanAWallTurnedAway) {
  const GlyphMetrics& m = glyphMetrics['I'];
  const float lightPosition[] = {10.0f, 0.0f, 5.0f, 1.0f};
  const float lightDiffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
  const float lightAmbient[] = {0.1f, 0.1f, 0.1f, 1.0f};
  glLightfv(GL_LIGHT1, GL_POSITION, lightPosition);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, lightDiffuse);
  glLightfv(GL_LIGHT1, GL_AMBIENT, lightAmbient);
  glEnable(GL_LIGHT1);
  glEnable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_CULL_FACE);
  const float angle = 50.0f;
  glRotatef(angle, 0, 1, 0);
  glCallList(fontBase + 'I');
  glDisable(GL_LIGHTING);

  const float c = std::cos(angle * 3.14159265f / 180), s = std::sin(angle * 3.14159265f / 180);
  const float frontX = (m.originX + m.blackBoxX * 0.5f) * c;
  const float wallX = m.originX * c - extrusion * 0.5f * s;
  const int row = int(toPixelY(m.originY - m.blackBoxY * 0.5f));
  const std::vector<unsigned char> red = readRed();
  const int front = red[row * viewSize + int(toPixelX(frontX))];
  const int wall = red[row * viewSize + int(toPixelX(wallX))];
  // Ambient alone: the light's 0.1 and the scene's default 0.2 of white, about 77 of 255.
  EXPECT_GT(wall, 50) << "the wall is drawn";
  EXPECT_LT(wall, 100) << "the wall turned away takes no diffuse light";
  EXPECT_GT(front, 200) << "the front faces the light";

  // Turned round, the back faces the same way as the front did.
  SetUp();
  const float lightOnAxis[] = {0.0f, 0.0f, 5.0f, 1.0f};
  glLightfv(GL_LIGHT1, GL_POSITION, lightOnAxis);
  glEnable(GL_LIGHTING);
  glEnable(GL_CULL_FACE);
  glRotatef(180, 0, 1, 0);
  glCallList(fontBase + 'I');
  glDisable(GL_LIGHTING);
  const int back = readRed()[row * viewSize + int(toPixelX(-m.originX - m.blackBoxX * 0.5f))];
  EXPECT_GT(back, 200) << "the back faces the light";
}

// Every scene initialisation builds in a fresh context; the font is freed after the old one
// is released, when there is nothing left to delete.
TEST(OutlineFontContexts, RebuildsInANewContextAndFreesHarmlesslyWithoutOne) {
  ASSERT_TRUE(openOffscreenGlContext(viewSize, viewSize));
  buildOutlineFont();
  const uint32_t firstBase = fontBase;
  ASSERT_TRUE(glIsList(firstBase + 'I'));
  freeOutlineFont();
  EXPECT_FALSE(glIsList(firstBase + 'I'));

  buildOutlineFont();
  const float advanceI = glyphMetrics['I'].cellIncX;
  closeOffscreenGlContext();
  freeOutlineFont();  // no context: nothing to do, nothing to crash on

  ASSERT_TRUE(openOffscreenGlContext(viewSize, viewSize));
  buildOutlineFont();
  EXPECT_FLOAT_EQ(glyphMetrics['I'].cellIncX, advanceI);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  printCentred("I");
  EXPECT_GT(litPixels().count, 100);
  freeOutlineFont();
  closeOffscreenGlContext();
}
}  // namespace
