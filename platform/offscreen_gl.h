#pragma once
// A real GL 1.x context without a display, for tools and tests that draw the demo's frames
// (SDL's offscreen video driver over EGL; Mesa's software renderer where there is no GPU).
// Draws go to the back buffer; read them with glReadPixels before the next frame.
bool openOffscreenGlContext(int width, int height);
void closeOffscreenGlContext();
