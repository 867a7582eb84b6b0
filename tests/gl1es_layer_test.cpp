// The GL 1.x layer on a real OpenGL ES 2 context, for what the demo's frames cannot show: the
// demo gives its light under the identity, never reads the list base back and reads whole rows
// of a width that needs no padding. Each case draws a small quad and reads the pixel.
#include "platform/gl.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/offscreen_gl.h"

namespace {
// The bottom-left pixel as the ES 2 context holds it, past the layer (defined at the end).
void readContextCorner(uint8_t rgba[4]);

constexpr int width = 64;
constexpr int height = 64;

class Gl1esLayer : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(openOffscreenGlContext(width, height)); }

  // A fresh context each case: the layer's state back at GL's defaults.
  void SetUp() override {
    gl1esContextGone();
    gl1esContextMade();
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1.0, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // White, lit through colour material by light 1 alone (diffuse only), facing the viewer.
  static void lightWithLightOne() {
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    const float diffuse[4] = {1, 1, 1, 1};
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glEnable(GL_LIGHT1);
    glColor4f(1, 1, 1, 1);
    glNormal3f(0, 0, 1);
  }

  // A square of side 2 at depth -3: it covers the middle of the picture.
  static void drawSquare() {
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, -3);
    glVertex3f(1, -1, -3);
    glVertex3f(1, 1, -3);
    glVertex3f(-1, 1, -3);
    glEnd();
  }

  static std::vector<uint8_t> centrePixel() {
    std::vector<uint8_t> rgb(3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(width / 2, height / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }
};

// The light is placed by the modelview in force when its position is given, not by the one in
// force when it shines: given under a push of 10 units into the depth, a light at the origin
// lies behind the square, which then gets only the scene's ambient 0.2.
TEST_F(Gl1esLayer, LightPositionTakesTheModelviewOfItsGiving) {
  struct Case {
    float depthWhenGiven;
    uint8_t expected;  // 255: lit from the front; 51: ambient alone
  };
  for (const Case& c : {Case{0.0f, 255}, Case{-10.0f, 51}}) {
    SetUp();
    lightWithLightOne();
    glLoadIdentity();
    glTranslatef(0, 0, c.depthWhenGiven);
    const float origin[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT1, GL_POSITION, origin);
    glLoadIdentity();
    drawSquare();
    const std::vector<uint8_t> pixel = centrePixel();
    EXPECT_NEAR(pixel[0], c.expected, 1) << "light given at depth " << c.depthWhenGiven;
  }
}

// glPopAttrib with GL_LIST_BIT brings the list base back, so the text printed after it calls
// the lists it meant to.
TEST_F(Gl1esLayer, PopAttribRestoresTheListBase) {
  const GLuint first = glGenLists(2);
  glNewList(first + 1, GL_COMPILE);
  drawSquare();
  glEndList();
  glListBase(first);
  glPushAttrib(GL_LIST_BIT);
  glListBase(first + 100);
  glPopAttrib();
  const GLubyte one = 1;
  glColor4f(0, 1, 0, 1);
  glCallLists(1, GL_UNSIGNED_BYTE, &one);
  EXPECT_EQ(centrePixel(), (std::vector<uint8_t>{0, 255, 0}));
}

// RGB rows are packed at the pack alignment: three pixels are 9 bytes, padded to 12 at 4.
TEST_F(Gl1esLayer, ReadPixelsPacksRgbRowsAtTheAlignment) {
  glColor4f(1, 0.5f, 0, 1);
  drawSquare();
  for (int alignment : {1, 4}) {
    const size_t stride = alignment == 1 ? 9 : 12;
    std::vector<uint8_t> rows(stride * 2, 7);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glReadPixels(width / 2 - 1, height / 2, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    for (size_t row = 0; row < 2; ++row)
      for (size_t x = 0; x < 3; ++x) {
        const uint8_t* p = rows.data() + row * stride + x * 3;
        EXPECT_EQ(p[0], 255) << "alignment " << alignment << ", row " << row << ", pixel " << x;
        EXPECT_NEAR(p[1], 128, 1) << "alignment " << alignment << ", row " << row << ", pixel " << x;
        EXPECT_EQ(p[2], 0) << "alignment " << alignment << ", row " << row << ", pixel " << x;
      }
    if (alignment == 4) {
      EXPECT_EQ(rows[9], 7) << "the padding is the caller's";
    }
  }
}

// A clear reaches the GL only with the frame's first drawing, so that a browser handed a turn
// while the frame waits for its deadline still shows the last frame, not an empty picture; and
// it clears as it was asked, whatever the state that follows: its colour, its scissor box.
TEST_F(Gl1esLayer, AClearWaitsForTheDrawingAndKeepsItsOwnState) {
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t sent[4] = {};
  readContextCorner(sent);
  EXPECT_EQ(sent[0], 0) << "the clear reached the GL before anything was drawn";

  glColor4f(0, 1, 0, 1);
  drawSquare();
  glFlush();
  std::vector<uint8_t> corner(3);
  glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, corner.data());
  EXPECT_EQ(corner, (std::vector<uint8_t>{255, 0, 0})) << "the clear before the drawing";
  EXPECT_EQ(centrePixel(), (std::vector<uint8_t>{0, 255, 0})) << "the drawing over the clear";

  enum class After { colour, scissor };
  for (const After after : {After::colour, After::scissor}) {
    SetUp();
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (after == After::colour) glClearColor(1, 1, 1, 1);
    if (after == After::scissor) glScissor(0, 0, 0, 0);
    glDisable(GL_SCISSOR_TEST);
    drawSquare();
    EXPECT_EQ(centrePixel(), (std::vector<uint8_t>{255, 255, 255})) << "the square drawn";
    glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, corner.data());
    EXPECT_EQ(corner, (std::vector<uint8_t>{0, 0, 255})) << (after == After::colour ? "colour" : "scissor") << " set after the clear";
  }

  // A clear of the depth alone is held and flushed alike, at the depth asked before it: the
  // square drawn again at its own depth passes the depth test only over a cleared depth.
  SetUp();
  glEnable(GL_DEPTH_TEST);
  glClearDepth(1);
  glClear(GL_DEPTH_BUFFER_BIT);
  glColor4f(1, 0, 0, 1);
  drawSquare();
  glClear(GL_DEPTH_BUFFER_BIT);
  glClearDepth(0);
  glColor4f(0, 1, 0, 1);
  drawSquare();
  EXPECT_EQ(centrePixel(), (std::vector<uint8_t>{0, 255, 0})) << "the depth cleared to 1 before the second square";
  glDisable(GL_DEPTH_TEST);
  glClearDepth(1);
}

#undef glReadPixels
void readContextCorner(uint8_t rgba[4]) { glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba); }
}  // namespace
