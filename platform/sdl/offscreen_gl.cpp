/*
 * Opens a hidden SDL window with an OpenGL context on SDL's offscreen video driver, so that tools
 * and tests can draw with no display. Only one window and context live at a time, in the file-wide
 * state; an open while a context is up returns true at once. Any failure along the way goes
 * through closeOffscreenGlContext, which frees only what was made.
 */
#include "platform/offscreen_gl.h"

#include "platform/capture/gl_proc.h"
#include "platform/gl.h"
#include "platform/sdl/gl_context.h"
#include "platform/sdl/offscreen_window.h"

#include <SDL.h>
#include <cstdio>

namespace {
struct OffscreenState {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
} offscreen;
}  // namespace

bool openOffscreenGlContext(int width, int height) {
  if (offscreen.context) return true;
  // Set before the video subsystem starts, so the subsystem comes up on the offscreen driver.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // SDL turns Ctrl+C into a quit event for a window to handle; the tools and tests that draw
  // offscreen have no window and never look, so Ctrl+C must end them as it ends any command.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "offscreen GL: %s\n", SDL_GetError());
    return false;
  }
  requestGlContextKind();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  offscreen.window = SDL_CreateWindow("VRK offscreen", 0, 0, width, height,
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (offscreen.window) offscreen.context = SDL_GL_CreateContext(offscreen.window);
  // A window that could not be made leaves the context null, so both failures share one report and
  // cleanup.
  if (!offscreen.context || SDL_GL_MakeCurrent(offscreen.window, offscreen.context) != 0) {
    std::fprintf(stderr, "offscreen GL: %s\n", SDL_GetError());
    closeOffscreenGlContext();
    return false;
  }
  // A context the GL layer turns down counts as not made.
  if (!glLayerContextMade()) {
    closeOffscreenGlContext();
    return false;
  }
  return true;
}

void closeOffscreenGlContext() {
  if (offscreen.context) {
    glLayerContextGone();
    // Released from the thread before it is deleted.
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

// The window is hidden and its buffers are never swapped: a flush only sends the queued commands
// on.
void finishOffscreenFrame() { glFlush(); }

SDL_Window* offscreenWindow() { return offscreen.window; }

void* offscreenGlProc(const char* name) { return SDL_GL_GetProcAddress(name); }
