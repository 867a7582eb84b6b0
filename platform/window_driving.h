#pragma once
#include <cstdint>

#include "platform/window_system.h"

// Test seam: acts on a window of the demo as its user would, through the window system, so
// that what the system then sends the window comes to the demo's queue the way it does in
// use. Where the system itself has no way to do it (SDL's offscreen driver cannot minimise),
// the backend posts the events the window system would have sent.

// Sizes the window for a client area of width by height, as dragging its frame does.
void resizeWindowClient(WindowHandle window, int width, int height);
void minimiseWindow(WindowHandle window);
void restoreWindow(WindowHandle window);
// A click on the close box.
void clickCloseBox(WindowHandle window);
// Alt+F4 pressed and released in the window.
void pressAltF4(WindowHandle window);
// A key by its virtual-key code (ESC, F1 to F12, A to Z, 0 to 9), pressed or released in the
// window, which has the keyboard focus. A press of a key already held is the keyboard's
// auto-repeat of it.
void pressKey(WindowHandle window, uint32_t virtualKey, bool down);
