#pragma once
#include "platform/window_system.h"

// The demo's one window and its GL context, and the display mode they were opened in.

// Opens the window (fullscreen or windowed), its context and the scene. On failure it has
// already told the user why, and closed what it had made. The one writer of the display mode:
// the mode asked for, windowed where a refused mode was accepted windowed instead.
bool openDemoWindow(const char* title, int width, int height, int bits, bool fullscreen);
// The display mode of the window open or last opened (true before any open).
bool demoFullscreen();
// Takes down whatever exists, reporting each release that fails; safe to call twice.
void closeDemoWindow();
// Viewport and 45-degree perspective for a client size; needs a current context.
void resizeViewport(int width, int height);
// Presents the frame drawn into the back buffer.
void presentFrame();
// The window while one is open, else null: what a test acts on as the user.
WindowHandle demoWindowHandle();
