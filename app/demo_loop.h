#pragma once
#include <cstdint>

#include "platform/window_system.h"

extern bool keyDown[256];  // held keys by virtual-key code; only ESC and F1 are read
extern bool windowActive;  // false only while the window is minimised

// Asks for fullscreen, opens the window and runs the loop until ESC or a close; the result
// is the process's exit status.
int runDemo();
void demoWindowProc(const DemoMessage& message);
