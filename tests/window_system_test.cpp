// The window system's promises that the shell's scripted tests cannot see, on a real window
// and GL context of each kind: buffer swaps do not wait for the display's refresh, so the
// frames owed after the song start run at once (WGL and GLX would hold each swap to the
// refresh by default).
#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/window_system.h"

namespace {
struct OpenWindow {
  WindowHandle window = nullptr;
  DrawableHandle drawable = nullptr;
  GlContextHandle context = nullptr;
};

// The open steps in their order, as the shell takes them; false at the first that fails.
bool openWindow(OpenWindow* w) {
  const PixelFormatRequest format = {16, 16, true};
  w->window = createWindowHidden("VRK", 640, 480, false, format);
  if (!w->window) return false;
  w->drawable = acquireDrawable(w->window);
  if (!w->drawable) return false;
  const int index = choosePixelFormat(w->drawable, format);
  if (index == 0 || !setPixelFormat(w->drawable, index, format)) return false;
  w->context = createGlContext(w->drawable);
  return w->context && makeGlContextCurrent(w->drawable, w->context);
}

void closeWindow(const OpenWindow& w) {
  releaseCurrentGlContext();
  if (w.context) deleteGlContext(w.context);
  if (w.drawable) releaseDrawable(w.window, w.drawable);
  if (w.window) destroyWindow(w.window);
}

class WindowSystemTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setProcessEnvironment("SDL_VIDEODRIVER", "offscreen");
    ASSERT_TRUE(registerWindowClass());
  }
  static void TearDownTestSuite() { unregisterWindowClass(); }
};

// The first window and the next (as after F1): each new context swaps at once.
TEST_F(WindowSystemTest, EveryContextSwapsWithoutWaitingForTheRefresh) {
  for (int window = 1; window <= 2; ++window) {
    SCOPED_TRACE(window);
    OpenWindow w;
    const bool opened = openWindow(&w);
    EXPECT_TRUE(opened);
    if (opened) {
      EXPECT_EQ(glSwapInterval(), 0);
    }
    closeWindow(w);
    clearDemoMessages();
  }
}
}  // namespace
