#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/window_system.h"

extern bool keyDown[256];  // held keys by virtual-key code; only ESC and F1 are read
extern bool windowActive;  // false only while the window is minimised

// Asks for fullscreen, opens the window and runs the loop until ESC or a close; the result
// is the process's exit status.
int runDemo();
// With a file open, each presented frame writes a line to it: the monotonic clock's reading in
// nanoseconds right after the frame reached the screen, the frame's song time in ms, and how
// late the frame began after its deadline in ms (0: it waited for it; more: it was drawn
// back to back with the one before). What was on screen can then be held against what was
// heard at that moment.
void setFrameLog(std::FILE* log);
void demoWindowProc(const DemoMessage& message);
