#pragma once
#include "platform/window_system.h"

// The demo's one window and its GL context.
extern bool fullscreen;  // true at start; cleared by the answer No, inverted by F1

// Opens the window (fullscreen or windowed), its context and the scene. On failure it has
// already told the user why, and closed what it had made.
bool openDemoWindow(const char* title, int width, int height, int bits, bool fullscreenFlag);
// Takes down whatever exists, reporting each release that fails; safe to call twice.
void closeDemoWindow();
// Viewport and 45-degree perspective for a client size; needs a current context.
void resizeViewport(int width, int height);
// Presents the frame drawn into the back buffer.
void presentFrame();
// The window while one is open, else null: what a test acts on as the user.
WindowHandle demoWindowHandle();
