#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/window_system.h"

// The shell's input as the window procedure keeps it: what the loop acts on, and what a test
// acting as the user watches.
struct DemoInput {
  bool keyDown[256];  // held keys by virtual-key code; only ESC and F1 are read
  bool windowActive;  // false only while the window is minimised
};
extern DemoInput demoInput;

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
