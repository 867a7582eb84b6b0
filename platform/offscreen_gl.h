#pragma once
// A real GL 1.x context without a display, for tools and tests that draw the demo's frames
// (SDL's offscreen video driver over EGL; Mesa's software renderer where there is no GPU).
// Draws go to the back buffer; read them with glReadPixels before the next frame.
bool openOffscreenGlContext(int width, int height);
void closeOffscreenGlContext();
// Hands a frame drawn offscreen over to GL, as a buffer swap does for a window. Every frame
// drawn without being presented must end with it: the driver otherwise keeps the commands of
// every frame so far (Mesa's software renderer grew by almost 1 MB a frame, more than a 32-bit
// process can hold over the timeline).
void finishOffscreenFrame();
