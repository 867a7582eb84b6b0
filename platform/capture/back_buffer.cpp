// The capture that needs only the offscreen window's own back buffer (the SDL backend's hidden
// window), single-sampled: the build that draws through the GL 1.x layer takes it, as ES 2 has
// neither multisampled framebuffer objects nor blits (framebuffer_objects.cpp beside it is the
// desktop GL's).
#include "platform/gl.h"
#include "platform/offscreen_gl.h"
#include "platform/sdl/offscreen_window.h"

#include <SDL.h>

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
  SDL_GL_GetDrawableSize(offscreenWindow(), &drawnWidth, &drawnHeight);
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
