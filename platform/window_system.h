#pragma once
#include <cstdint>

// The demo's window, its GL context and its message queue, one step per call so that the
// shell can report each failure with its own text. Handles are opaque: null means none.
//
// Two sides supply what is declared here. The first half each backend writes in its own
// window_system.cpp (platform/sdl/, platform/win32/, platform/web/); the second half the shared
// code writes once for all: window_steps.cpp (the step-failure table, the class flag, the
// class registration and the close steps around the backend's system* calls of backend.h) and
// window_messages.cpp (the demo's message queue). Everything a new backend writes, this half
// and the other headers' together, is listed in platform/template/backend_template.cpp.
using WindowHandle = void*;
using DrawableHandle = void*;
using GlContextHandle = void*;

// The steps of opening and of closing a window, each in its order; a test can make any one
// of them fail.
enum class WindowStep : uint8_t {
  RegisterWindowClass,
  ChangeMode,
  CreateWindowHidden,
  AcquireDrawable,
  ChoosePixelFormat,
  SetPixelFormat,
  CreateContext,
  MakeCurrent,
  ReleaseCurrentContext,
  DeleteContext,
  ReleaseDrawable,
  DestroyWindow,
  UnregisterWindowClass,
  Count
};

// What the window's surface must offer; the colour depth is a minimum.
struct PixelFormatRequest {
  int colorBits;
  int depthBits;
  bool doubleBuffered;
};

// Virtual-key codes of the two keys the demo reads.
constexpr uint32_t keyCodeEscape = 27;
constexpr uint32_t keyCodeF1 = 112;

enum class DemoMessageKind : uint8_t { Activate, Close, KeyDown, KeyUp, Size, Quit };
struct DemoMessage {
  DemoMessageKind kind;
  uint32_t code;   // KeyDown, KeyUp: virtual-key code; Quit: exit code
  bool minimised;  // Activate
  int width;       // Size: the new client size
  int height;
  bool repeat = false;  // KeyDown: sent again by the keyboard's auto-repeat of a held key
  // The demo's timer (timerNowMs) when the message entered the queue: set by the queue, so that
  // a key pressed during a wait is told from one pressed after it.
  uint32_t postedMs = 0;
};
using DemoWindowProc = void (*)(const DemoMessage& message);

// ---- Written by each backend ----
// Each open step first asks windowStepFails (backend.h) for its own WindowStep, as each fails
// in its own way.

// Chooses an exclusive fullscreen mode of that size: the depth asked for, else the closest
// depth the display offers at that size. False when the display has no mode of that size.
bool enterFullscreenMode(int width, int height, int bits);
void leaveFullscreenMode();
void setPointerVisible(bool visible);
// A hidden window with a client area of width by height, its outer corner at the screen origin.
WindowHandle createWindowHidden(const char* title, int width, int height, bool fullscreen,
                                const PixelFormatRequest& format);
DrawableHandle acquireDrawable(WindowHandle window);
int choosePixelFormat(DrawableHandle drawable, const PixelFormatRequest& format);
bool setPixelFormat(DrawableHandle drawable, int index, const PixelFormatRequest& format);
GlContextHandle createGlContext(DrawableHandle drawable);
// Also sets the context to swap without waiting for the display's refresh, where the driver
// lets it: the frame pacing keeps time, not the refresh (a swap held to a 60 Hz refresh would
// pay off the frames owed after the song start at 60 a second instead of at once).
bool makeGlContextCurrent(DrawableHandle drawable, GlContextHandle context);
// The current context's swap interval as the driver reports it: 0 swaps at once, n waits for
// n refreshes; -1 when the driver cannot say.
int glSwapInterval();
bool glContextIsCurrent();
// Shows, raises and focuses; in fullscreen also switches the display to the chosen mode.
void showAndFocusWindow(WindowHandle window);
void swapWindowBuffers(DrawableHandle drawable);
// Around the running demo (on: at its start and again at every pass of its loop, then off once
// at its end). The GL driver compiles its code as the first frames need it and builds what the
// set-up uploads, and short of memory a driver or the window system's library can abort (Mesa's
// LLVM and Xlib do) or follow a null pointer from an allocation that failed; where the
// backend can, such an abort, or a fault whose instruction lies in a system library
// (fault_origin.h), then ends the process with "ERROR: Out of memory.", a line saying a system
// library gave up, and status 1, instead of the signal. Nothing can go on from inside. A fault
// in the demo's own code still ends as a fault.
void guardGlDriverFrame(bool on);
void windowClientSize(WindowHandle window, int* width, int* height);

// True when a window system can be reached (a desktop session, not a server or a test driver).
bool displayAvailable();
// True when one also answers: a connection to it can be made now.
bool displayReachable();
// Why the last attempt to reach the display failed, in the window system's words.
const char* displayProblem();
WindowHandle focusWindowHandle();

// ---- Provided by the shared code ----

// window_steps.cpp: a test can make any step of WindowStep fail.
void setWindowStepFailing(WindowStep step, bool failing);
// window_steps.cpp: the class registration and the close steps, each checking the failure
// table and calling the backend's system* function of backend.h.
bool registerWindowClass();    // brings the video system up
bool unregisterWindowClass();  // and takes it down again
bool windowClassRegistered();
bool destroyWindow(WindowHandle window);
bool releaseDrawable(WindowHandle window, DrawableHandle drawable);
bool releaseCurrentGlContext();
bool deleteGlContext(GlContextHandle context);

// window_messages.cpp: the demo's message queue, filled by the backend's pumpSystemEvents.
// Never blocks: takes the oldest waiting message, or returns false at once.
bool peekDemoMessage(DemoMessage* message);
void dispatchDemoMessage(const DemoMessage& message);
void setDemoWindowProc(DemoWindowProc proc);
void postQuitMessage(uint32_t exitCode);
void postDemoMessage(const DemoMessage& message);  // also the test seam for a scripted queue
void clearDemoMessages();
// Test seam: called whenever a peek finds the queue empty, before it says so; the script may
// post the messages of the next pass. idlePeeks counts those empty peeks from 1.
using MessageScript = void (*)(unsigned idlePeeks);
void setMessageScript(MessageScript script);
