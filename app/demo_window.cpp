#include "app/demo_window.h"

#include <new>

#include "platform/gl.h"
#include "app/demo_loop.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "scene/timeline.h"
#include "text/outline_font.h"

namespace {
struct DemoWindowState {
  WindowHandle demoWindow = nullptr;
  DrawableHandle deviceContext = nullptr;
  GlContextHandle renderContext = nullptr;
  PixelFormatRequest requestedPixelFormat = {0, 16, true};
  bool colorBitsSet = false;  // the colour depth is taken from the first open only
  // Set by openDemoWindow alone, read by the close: the desktop mode comes back only after a
  // fullscreen open.
  bool fullscreen = true;
} win;

void reportOpenError(const char* text) {
  showMessageBox(text, "ERROR", BoxButtons::Ok, BoxIcon::Exclamation);
}

void reportCloseError(const char* text) {
  showMessageBox(text, "SHUTDOWN ERROR", BoxButtons::Ok, BoxIcon::Information);
}

// From the window's creation on, a failure first takes everything down, then explains.
bool failOpen(const char* text) {
  closeDemoWindow();
  reportOpenError(text);
  return false;
}

// A refused mode may continue windowed; any answer but Yes ends the start.
bool acceptWindowedInstead() {
  BoxAnswer answer = showMessageBox(
      "The requested fullscreen mode is not supported by\nyour video card. Use windowed mode instead?",
      "Kalo GL", BoxButtons::YesNo, BoxIcon::Exclamation);
  if (answer == BoxAnswer::Yes) return true;
  showMessageBox("Program will now close.", "ERROR", BoxButtons::Ok, BoxIcon::Stop);
  return false;
}

bool createContextFor(const char* title, int width, int height, int bits) {
  win.demoWindow = createWindowHidden(title, width, height, win.fullscreen, win.requestedPixelFormat);
  if (!win.demoWindow) return failOpen("Window Creation Error.");
  if (!win.colorBitsSet) {
    win.requestedPixelFormat.colorBits = bits;
    win.colorBitsSet = true;
  }
  win.deviceContext = acquireDrawable(win.demoWindow);
  if (!win.deviceContext) return failOpen("Can't create a GL device context.");
  int format = choosePixelFormat(win.deviceContext, win.requestedPixelFormat);
  if (format == 0) return failOpen("Can't find a suitable pixelformat.");
  if (!setPixelFormat(win.deviceContext, format, win.requestedPixelFormat)) {
    return failOpen("Can't set the pixelformat.");
  }
  win.renderContext = createGlContext(win.deviceContext);
  if (!win.renderContext) return failOpen("Can't create a GL rendering context.");
  if (!makeGlContextCurrent(win.deviceContext, win.renderContext)) {
    return failOpen("Can't activate the GL rendering context.");
  }
  return true;
}
}  // namespace

bool openDemoWindow(const char* title, int width, int height, int bits, bool fullscreen) {
  win.fullscreen = fullscreen;
  setDemoWindowProc(demoWindowProc);
  if (!registerWindowClass()) {
    reportOpenError("Failed To Register The Window Class.");
    return false;
  }
  if (win.fullscreen && !enterFullscreenMode(width, height, bits)) {
    if (!acceptWindowedInstead()) return false;
    win.fullscreen = false;
  }
  if (win.fullscreen) setPointerVisible(false);
  if (!createContextFor(title, width, height, bits)) return false;
  showAndFocusWindow(win.demoWindow);
  resizeViewport(width, height);
  // The set-up allocates (the font's geometry above all): memory running out there is its
  // failure, with the cause on a line of its own, at the start as after F1.
  try {
    if (!initScene()) return failOpen("Initialization failed.");
  } catch (const std::bad_alloc&) {
    return failOpen("Initialization failed.\nOut of memory.");
  }
  return true;
}

void closeDemoWindow() {
  if (win.fullscreen) {
    leaveFullscreenMode();
    setPointerVisible(true);
  }
  if (win.renderContext) {
    if (!releaseCurrentGlContext()) reportCloseError("Release of DC and RC failed.");
    if (!deleteGlContext(win.renderContext)) reportCloseError("Release rendering context failed.");
    win.renderContext = nullptr;
  }
  if (win.deviceContext) {
    if (!releaseDrawable(win.demoWindow, win.deviceContext)) reportCloseError("Release device context failed.");
    win.deviceContext = nullptr;
  }
  if (win.demoWindow) {
    if (!destroyWindow(win.demoWindow)) reportCloseError("Could not release hWnd.");
    win.demoWindow = nullptr;
  }
  // A class that is not registered any more (a second close) has nothing to release; one
  // whose unregistering failed is still registered, and the next close tries again.
  if (windowClassRegistered() && !unregisterWindowClass()) reportCloseError("Could not unregister class.");
  freeOutlineFont();
}

void resizeViewport(int width, int height) {
  if (!glContextIsCurrent()) return;
  if (height == 0) height = 1;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, double(width) / double(height), 0.1f, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void presentFrame() { swapWindowBuffers(win.deviceContext); }

WindowHandle demoWindowHandle() { return win.demoWindow; }

bool demoFullscreen() { return win.fullscreen; }
