#pragma once
// What each backend folder (platform/sdl/, platform/win32/) supplies to the shared platform code
// beside it, and what that shared code offers the backends in turn. Nothing outside platform/
// includes this header.
#include <cstdint>

#include "platform/message_box.h"
#include "platform/window_system.h"

// --- Supplied by the backend ---

// Moves what the window system has queued for the demo's windows into the demo's queue.
void pumpSystemEvents();

// Shows a modal box on the screen. False when none could be shown (no display, no fonts).
bool showSystemBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon,
                   bool ownedByFocusWindow, BoxAnswer* answer);

// The system's fine monotonic clock in nanoseconds. The demo's millisecond timer counts its
// whole milliseconds (the low 32 bits of them), so a wait knows where the next tick falls.
uint64_t systemClockNs();
// Sleeps until systemClockNs() has reached ns; it may wake late by the scheduler's grain.
void systemSleepUntilNs(uint64_t ns);
// Gives the rest of the time slice away while a wait spins.
void systemYield();

// --- Supplied by the shared code ---

// True when a test has made this step fail.
bool windowStepFails(WindowStep step);
