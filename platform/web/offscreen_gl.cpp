// The page has no hidden context of its own: its render mode draws the frames in the page's
// canvas and reads them back. A frame that is not presented is still handed on to WebGL
// (the layer's held-back primitives with it), so that nothing piles up between frames.
#include "platform/gl.h"
#include "platform/offscreen_gl.h"

void finishOffscreenFrame() { glFlush(); }
