#include "platform/offscreen_gl.h"

#include "platform/gl.h"

#include <SDL.h>
#include <cstdio>

#ifdef VRK_GL1ES
#include "platform/gl1es/gl1es.h"
#else
#include "platform/framebuffer/gl_proc.h"
#endif

namespace {
struct OffscreenState {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
} offscreen;

// The demo's GL 1.x directly, or OpenGL ES 2 under our own GL 1.x layer.
void requestContextKind() {
#ifdef VRK_GL1ES
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  // The same 8-bit channels as the desktop context's, so both draw the same colours.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
#endif
}
}  // namespace

bool openOffscreenGlContext(int width, int height) {
  if (offscreen.context) return true;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "offscreen GL: %s\n", SDL_GetError());
    return false;
  }
  requestContextKind();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  offscreen.window = SDL_CreateWindow("VRK offscreen", 0, 0, width, height,
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (offscreen.window) offscreen.context = SDL_GL_CreateContext(offscreen.window);
  if (!offscreen.context || SDL_GL_MakeCurrent(offscreen.window, offscreen.context) != 0) {
    std::fprintf(stderr, "offscreen GL: %s\n", SDL_GetError());
    closeOffscreenGlContext();
    return false;
  }
#ifdef VRK_GL1ES
  if (!gl1esContextMade()) {
    closeOffscreenGlContext();
    return false;
  }
#endif
  return true;
}

void closeOffscreenGlContext() {
  if (offscreen.context) {
#ifdef VRK_GL1ES
    gl1esContextGone();
#endif
    SDL_GL_MakeCurrent(offscreen.window, nullptr);
    SDL_GL_DeleteContext(offscreen.context);
    offscreen.context = nullptr;
  }
  if (offscreen.window) {
    SDL_DestroyWindow(offscreen.window);
    offscreen.window = nullptr;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void finishOffscreenFrame() { glFlush(); }

#ifdef VRK_GL1ES
// Through the GL 1.x layer the capture is the hidden window's own back buffer, single-sampled:
// ES 2 has neither multisampled framebuffer objects nor blits.
bool openCaptureTarget(int width, int height, int samples, CaptureTarget* target, std::string* why) {
  if (samples != 1) {
    *why = "this build draws through OpenGL ES 2, which has no multisampled framebuffers: use --samples 1";
    return false;
  }
  if (!openOffscreenGlContext(width, height)) {
    *why = "no offscreen GL context (see the message above)";
    return false;
  }
  int drawnWidth = 0, drawnHeight = 0;
  SDL_GL_GetDrawableSize(offscreen.window, &drawnWidth, &drawnHeight);
  if (drawnWidth != width || drawnHeight != height) {
    *why = "the offscreen window was made at another size than asked";
    return false;
  }
  *target = {width, height, width, height, 1, 1};
  return true;
}

void readCaptureFrame(const CaptureTarget& target, uint8_t* rgb) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, target.width, target.height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}
#else
void* offscreenGlProc(const char* name) { return SDL_GL_GetProcAddress(name); }
#endif
