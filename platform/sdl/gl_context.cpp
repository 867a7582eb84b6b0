#include "platform/sdl/gl_context.h"

#include <SDL.h>

#ifdef VRK_GL1ES
#include "platform/gl1es/gl1es.h"

// OpenGL ES 2 under our own GL 1.x layer. Its channels are the desktop context's 8 bits, so
// that both kinds draw the same colours; a window then asks for the depth of its own format.
void requestGlContextKind() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
}

// One whose shaders cannot be built cannot draw.
bool glLayerContextMade() { return gl1esContextMade(); }
void glLayerContextGone() { gl1esContextGone(); }
void glLayerFrameDone() { gl1esFlush(); }
#else
// The demo's GL 1.x calls straight to the system's GL.
void requestGlContextKind() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

bool glLayerContextMade() { return true; }
void glLayerContextGone() {}
void glLayerFrameDone() {}
#endif
