#pragma once
// What each backend folder (platform/sdl/, platform/win32/, ...) supplies to the shared platform
// code beside it, and what that shared code offers the backends in turn. Nothing outside
// platform/ includes this header.
//
// The shared code owns what must behave the same on every system: the demo's message queue
// (window_messages.cpp); the step-failure table a test sets, the class's "registered" flag and
// the wrappers of the class registration and the close steps (window_steps.cpp). A backend
// implements the functions named system* below as its bare system calls; its open steps check
// the table themselves (windowStepFails) before their call, as each fails in its own way.
//
// Everything a new backend writes, this header's side and the others', is listed in
// platform/template/backend_template.cpp, a backend that compiles and links.
//
// Each backend also implements platform/window_system.h and the promises made there, two of
// them about time: the frame pacing keeps time, not the display's refresh (buffer swaps do not
// wait for it), and the program never looks hung to the system (a wait longer than a frame
// takes the system's messages at least every 100 ms through pumpSystemEvents; see timer.cpp).
#include <cstdint>

#include "platform/message_box.h"
#include "platform/window_system.h"

// --- Supplied by the backend ---

// Moves what the window system has queued for the demo's windows into the demo's queue, each
// message through postWindowMessage with the window it was sent to, and answers what the
// system asks meanwhile (a hung-window check, a desktop's ping). Called by each peek at the
// demo's queue and during long waits; it must return at once when nothing waits, and may be
// called before any window exists.
void pumpSystemEvents();

// The system's calls behind registerWindowClass, unregisterWindowClass and the close steps of
// window_system.h, true when the system did it. The shared wrappers check the failure table,
// keep the class flag and drop a destroyed window's queued messages; these do none of that.
bool systemRegisterWindowClass();
bool systemUnregisterWindowClass();
bool systemReleaseCurrentGlContext();  // true also when no context was current
bool systemDeleteGlContext(GlContextHandle context);
bool systemReleaseDrawable(WindowHandle window, DrawableHandle drawable);
bool systemDestroyWindow(WindowHandle window);

// Shows a modal box on the screen. False when none could be shown (no display, no fonts).
bool showSystemBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon,
                   bool ownedByFocusWindow, BoxAnswer* answer);

// The system's millisecond timer, 32 bits and wrapping: what the demo's clock reads.
uint32_t systemTimerMs();
// The system's fine monotonic clock in nanoseconds, for sleeping close to a tick.
uint64_t systemClockNs();
// The earliest fine-clock time at which systemTimerMs() can read targetMs (now, when it already
// does): exact where the millisecond timer counts the fine clock, a lower bound elsewhere.
uint64_t systemTickDueNs(uint32_t targetMs);
// Sleeps until systemClockNs() has about reached ns; it may wake late by the scheduler's grain.
void systemSleepUntilNs(uint64_t ns);
// Gives the rest of the time slice away while a wait spins.
void systemYield();

// --- Supplied by the shared code ---

// True when a test has made this step fail.
bool windowStepFails(WindowStep step);

// Queues a message that the window system sent to window (null: to no window in particular,
// kept whatever is destroyed).
void postWindowMessage(WindowHandle window, const DemoMessage& message);
// Forgets every queued message of that window: called when it is destroyed.
void dropWindowMessages(WindowHandle window);
