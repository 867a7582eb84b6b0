// Before SDL_syswm.h, whose X11 headers define None as a macro.
#include "platform/backend.h"
#include "platform/window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#ifdef SDL_VIDEO_DRIVER_X11
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND
#include <wayland-client.h>
#endif

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fault_origin.h"
#include "platform/sdl/gl_context.h"

namespace {
#ifdef SDL_VIDEO_DRIVER_X11
// A key as the display's own events have it (see noteX11Key).
struct X11Key {
  bool held;       // pressed, and no release seen since
  bool repeating;  // the last press was the keyboard's auto-repeat
  Time pressedAt;  // the display's time of the last press, in ms
};
#endif

struct WindowSystemState {
  bool fullscreenModeChosen = false;
  SDL_DisplayMode fullscreenMode = {};
  SDL_Window* fullscreenWindow = nullptr;  // the window that holds the display's mode
#ifdef SDL_VIDEO_DRIVER_X11
  X11Key x11Keys[256] = {};       // by virtual-key code
  Display* x11Display = nullptr;  // SDL's connection, when its video driver is X11
  unsigned repeatDelayMs = 660;   // the keyboard's wait before it repeats a held key (X's default)
  XErrorEvent x11Refusal = {};    // the display's first refusal while the GL window is made
#endif
  bool glRefused = false;         // the display refused the GL driver while the window was made
  // The guard while the demo runs (guardGlDriverFrame): whether it is up, and what each of its
  // signals did before it, in the order of frameGuardSignals.
  bool frameGuarded = false;
  struct sigaction beforeFrameGuard[3] = {};
} ws;

bool stepFails(WindowStep step) {
  if (!windowStepFails(step)) return false;
  SDL_SetError("this step was made to fail");
  return true;
}

// The event's window, by its ID; null for an event of no window (ID 0).
SDL_Window* eventWindow(Uint32 windowId) { return windowId ? SDL_GetWindowFromID(windowId) : nullptr; }

void queueMessage(Uint32 windowId, DemoMessageKind kind, bool minimised = false, int width = 0,
                  int height = 0) {
  postWindowMessage(eventWindow(windowId), {kind, 0, minimised, width, height});
}

SDL_Window* sdlWindow(void* handle) { return static_cast<SDL_Window*>(handle); }

int bitsOf(const SDL_DisplayMode& mode) { return int(SDL_BITSPERPIXEL(mode.format)); }

// Only ESC and F1 are read, but every key is recorded under its virtual-key code where one
// exists, as a keyboard would deliver it.
uint32_t virtualKeyCode(SDL_Keycode key) {
  if (key == SDLK_ESCAPE) return keyCodeEscape;
  if (key >= SDLK_F1 && key <= SDLK_F12) return keyCodeF1 + uint32_t(key - SDLK_F1);
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + uint32_t(key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return uint32_t(key);
  if (key == SDLK_SPACE) return 32;
  if (key == SDLK_RETURN) return 13;
  return 0;
}

// SDL takes every key for released when its window loses the keyboard (the old window, when F1
// destroys it): it then drops the real release as news of nothing, and calls the next
// auto-repeat of a key still held a new press. So on X11 the backend keeps its own record of the
// keys held, from the display's key events as they come to SDL: a press of a key not released
// since is a repeat. A release made while no window of the demo had the keyboard reaches none of
// them: the keyboard itself is asked when the demo makes a window and when it gives it the
// keyboard (asked later, at a pump, a new press under way would pass for the key still held).
#ifdef SDL_VIDEO_DRIVER_X11
// How much later than the keyboard's repeat delay its first repeat may reach us.
constexpr Time repeatSlackMs = 150;

KeySym x11KeysymOf(uint32_t code) {
  if (code == keyCodeEscape) return XK_Escape;
  if (code >= keyCodeF1 && code < keyCodeF1 + 12) return XK_F1 + (code - keyCodeF1);
  if (code >= 'A' && code <= 'Z') return XK_a + (code - 'A');
  if ((code >= '0' && code <= '9') || code == 32) return code;  // XK_0 to XK_9, XK_space
  if (code == 13) return XK_Return;
  return NoSymbol;
}

uint32_t virtualKeyOfX11(KeySym symbol) {
  for (uint32_t code = 1; code < 256; ++code) {
    if (x11KeysymOf(code) == symbol) return code;
  }
  return 0;
}

// The keyboard as it was when a window of the demo got it, in the order of the display's events
// (X sends it right after the focus): a key released while no window of the demo had the
// keyboard is up again in the record before any later press is judged.
void noteX11Keymap(const XKeymapEvent& event) {
  if (!ws.x11Display) return;
  for (uint32_t code = 1; code < 256; ++code) {
    const KeyCode keycode = XKeysymToKeycode(ws.x11Display, x11KeysymOf(code));
    if (keycode == 0) continue;
    // The vector's first byte stands for keycodes 0 to 7, which no key has: it is left out.
    const bool down = keycode >= 8 && ((static_cast<unsigned char>(event.key_vector[keycode / 8]) >> (keycode % 8)) & 1);
    if (!down) ws.x11Keys[code].held = false;
  }
}

void noteX11Key(const XEvent& event) {
  if (event.type == KeymapNotify) {
    noteX11Keymap(event.xkeymap);
    return;
  }
  if (event.type != KeyPress && event.type != KeyRelease) return;
  XKeyEvent xkey = event.xkey;
  const uint32_t code = virtualKeyOfX11(XLookupKeysym(&xkey, 0));
  if (code == 0) return;
  X11Key& key = ws.x11Keys[code];
  // A release can also reach no window of the demo without a change of focus: a press long
  // after the last one, longer than the keyboard waits before it repeats, is a new press.
  const bool soonAfterLast = xkey.time - key.pressedAt <= ws.repeatDelayMs + repeatSlackMs;
  key.repeating = event.type == KeyPress && key.held && soonAfterLast;
  key.held = event.type == KeyPress;
  if (event.type == KeyPress) key.pressedAt = xkey.time;
}
#endif

// Forgets the keys recorded as held that the keyboard has up.
void forgetKeysReleasedElsewhere() {
#ifdef SDL_VIDEO_DRIVER_X11
  char keys[32];
  if (!ws.x11Display || !XQueryKeymap(ws.x11Display, keys)) return;
  for (uint32_t code = 1; code < 256; ++code) {
    const KeyCode keycode = XKeysymToKeycode(ws.x11Display, x11KeysymOf(code));
    if (keycode == 0 || !((keys[keycode / 8] >> (keycode % 8)) & 1)) ws.x11Keys[code].held = false;
  }
#endif
}

void noteSystemEvent(const SDL_SysWMmsg& message) {
#ifdef SDL_VIDEO_DRIVER_X11
  if (message.subsystem == SDL_SYSWM_X11) noteX11Key(message.msg.x11.event);
#else
  (void)message;
#endif
}

// The key's press is a repeat: on X11 as the backend judged the display's press (SDL's event
// follows the display's), elsewhere as SDL says.
bool isRepeat(const SDL_KeyboardEvent& key, uint32_t code) {
#ifdef SDL_VIDEO_DRIVER_X11
  if (ws.x11Display) return ws.x11Keys[code].repeating;
#endif
  (void)code;
  return key.repeat != 0;
}

void queueKey(const SDL_KeyboardEvent& key, bool down) {
  // Alt combinations are system keys: not recorded, and Alt+F4 asks the window to close.
  if (key.keysym.mod & KMOD_ALT) {
    if (down && key.keysym.sym == SDLK_F4) queueMessage(key.windowID, DemoMessageKind::Close);
    return;
  }
  uint32_t code = virtualKeyCode(key.keysym.sym);
  if (code == 0) return;
  postWindowMessage(eventWindow(key.windowID), {down ? DemoMessageKind::KeyDown : DemoMessageKind::KeyUp,
                                                code, false, 0, 0, down && isRepeat(key, code)});
}

bool windowMinimised(Uint32 windowId) {
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED);
}

// Events still queued for a destroyed window (the old one after F1, with its size change on
// leaving fullscreen) die with it, as the window system's own messages to a window that is gone.
// An event of no window at all (ID 0) is kept.
bool windowGone(Uint32 windowId) { return windowId != 0 && !SDL_GetWindowFromID(windowId); }

// The keyboard is asked through SDL's own connection to the display (it stays up, see
// systemRegisterWindowClass); other video drivers have none.
void noteX11Display(SDL_Window* window) {
#ifdef SDL_VIDEO_DRIVER_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    ws.x11Display = info.info.x11.display;
    unsigned delay = 0, interval = 0;
    if (XkbGetAutoRepeatRate(ws.x11Display, XkbUseCoreKbd, &delay, &interval) && delay > 0) ws.repeatDelayMs = delay;
  }
#else
  (void)window;
#endif
}

void queueWindowEvent(const SDL_WindowEvent& event) {
  const Uint32 id = event.windowID;
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      queueMessage(id, DemoMessageKind::Close);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      queueMessage(id, DemoMessageKind::Size, false, event.data1, event.data2);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      // A minimised window has no client area: it reports a size of 0 by 0.
      queueMessage(id, DemoMessageKind::Activate, true);
      queueMessage(id, DemoMessageKind::Size);
      break;
    case SDL_WINDOWEVENT_RESTORED: {
      int w = 0, h = 0;
      SDL_Window* window = eventWindow(id);
      if (window) SDL_GetWindowSize(window, &w, &h);
      queueMessage(id, DemoMessageKind::Activate);
      queueMessage(id, DemoMessageKind::Size, false, w, h);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      queueMessage(id, DemoMessageKind::Activate, windowMinimised(id));
      break;
    default:
      break;
  }
}


// The display can refuse what the GL driver asks of it (BadValue on X_GLXCreateContext, seen when
// the driver could not load for want of memory): Xlib's own handler would print it and end the
// process. While the window and its context are made, a refusal is noted instead, and the
// context counts as not made: the demo's own failure, with its box and status.
#ifdef SDL_VIDEO_DRIVER_X11
int noteX11Refusal(Display*, XErrorEvent* error) {
  if (!ws.glRefused) ws.x11Refusal = *error;
  ws.glRefused = true;
  return 0;
}
#endif

// From a signal handler: only write and _exit are safe there.
template <size_t N>
void endWithLines(const char (&text)[N]) {
  ssize_t written = write(STDERR_FILENO, text, N - 1);
  (void)written;
  _exit(1);
}

// Mesa's software driver, short of address space, can follow a null pointer from an allocation
// that failed while it makes a context (SDL makes one inside SDL_CreateWindow, to read the GL
// extensions). Nothing can go on from a fault inside the driver: while it is at work a fault
// ends the process at once with the context failure and status 1, said on standard error,
// instead of the signal.
void endOnDriverFault(int) {
  endWithLines("ERROR: Can't create a GL rendering context.\n"
               "VRK: the GL driver failed inside its own set-up (it does when memory runs out).\n");
}

// While the demo runs: a system library that gave up ends the demo as the demo's own failure.
void endOnSystemLibraryFailure() {
  endWithLines("ERROR: Out of memory.\n"
               "VRK: a system library gave up while the demo ran (the GL driver and Xlib do when memory runs out).\n");
}

void endOnDriverAbort(int) { endOnSystemLibraryFailure(); }

// The instruction a fault stopped at, from the machine context the kernel hands the handler;
// null on a machine whose registers this build does not know, where every fault counts as ours.
const void* faultingInstruction(const void* context) {
  const mcontext_t& machine = static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
  return reinterpret_cast<const void*>(machine.gregs[REG_RIP]);
#elif defined(__i386__)
  return reinterpret_cast<const void*>(machine.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<const void*>(machine.pc);
#else
  (void)machine;
  return nullptr;
#endif
}

// Aborts first: the driver's compiler and Xlib abort when memory runs out, and an abort cannot
// be told apart by where it came from (it is always raised from the C library).
constexpr int frameGuardSignals[3] = {SIGABRT, SIGSEGV, SIGBUS};

// A fault while the demo runs is the system's when the instruction that faulted lies in a system
// library (the GL driver following a null pointer from an allocation that failed, as it does
// while the set-up compiles the font's lists or while it compiles its own code for the first
// frames): the demo then ends as at the driver's abort. Any other (in the demo's own code, or
// sent rather than hit) gets the action the signal had before the guard, so that a fault of ours
// still ends by its signal or with the sanitizers' report: the faulting instruction runs again
// on return and faults again under that action; a signal that was sent is sent again.
void endOnSystemLibraryFault(int signal, siginfo_t* info, void* context) {
  const bool hit = info && info->si_code > 0;  // raised by the machine, not by kill or raise
  if (hit && faultOriginOf(faultingInstruction(context)) == FaultOrigin::SystemLibrary) endOnSystemLibraryFailure();
  for (int i = 0; i < 3; ++i) {
    if (frameGuardSignals[i] == signal) sigaction(signal, &ws.beforeFrameGuard[i], nullptr);
  }
  if (!hit) raise(signal);
}

// Around the calls that run the GL driver's set-up: the refusal handler and the fault guard.
struct DriverGuard {
  struct sigaction previous[3];
#ifdef SDL_VIDEO_DRIVER_X11
  XErrorHandler previousHandler;
#endif
};
constexpr int guardedSignals[3] = {SIGSEGV, SIGBUS, SIGABRT};

void enterDriverSetUp(DriverGuard& guard) {
  struct sigaction fault = {};
  fault.sa_handler = endOnDriverFault;
  sigemptyset(&fault.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(guardedSignals[i], &fault, &guard.previous[i]);
#ifdef SDL_VIDEO_DRIVER_X11
  guard.previousHandler = XSetErrorHandler(noteX11Refusal);
#endif
}

void leaveDriverSetUp(DriverGuard& guard) {
#ifdef SDL_VIDEO_DRIVER_X11
  // Refusals of requests still on their way come in before the handler goes.
  if (ws.x11Display) XSync(ws.x11Display, False);
  XSetErrorHandler(guard.previousHandler);
#endif
  for (int i = 0; i < 3; ++i) sigaction(guardedSignals[i], &guard.previous[i], nullptr);
}

// Says once what the display refused; the box that follows is the demo's own.
void reportRefusal() {
#ifdef SDL_VIDEO_DRIVER_X11
  char name[128] = "";
  if (ws.x11Display) XGetErrorText(ws.x11Display, ws.x11Refusal.error_code, name, sizeof name);
  std::fprintf(stderr, "VRK: the display refused the GL context (%s, request %d.%d)\n", name,
               ws.x11Refusal.request_code, ws.x11Refusal.minor_code);
#endif
}

// The 640x480 mode at the depth asked for, else the closest depth at that size.
bool findDisplayMode(int width, int height, int bits, SDL_DisplayMode* chosen) {
  bool found = false;
  int modes = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < modes; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w != width || mode.h != height) continue;
    if (!found || std::abs(bitsOf(mode) - bits) < std::abs(bitsOf(*chosen) - bits)) *chosen = mode;
    found = true;
  }
  return found;
}

void setGlAttributes(const PixelFormatRequest& format) {
  int channel = format.colorBits <= 16 ? 5 : 8;
  requestGlContextKind();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.doubleBuffered ? 1 : 0);
}
}  // namespace

void pumpSystemEvents() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_SYSWMEVENT: noteSystemEvent(*event.syswm.msg); break;
      case SDL_KEYDOWN:
        if (!windowGone(event.key.windowID)) queueKey(event.key, true);
        break;
      case SDL_KEYUP:
        if (!windowGone(event.key.windowID)) queueKey(event.key, false);
        break;
      case SDL_WINDOWEVENT:
        if (!windowGone(event.window.windowID)) queueWindowEvent(event.window);
        break;
      // An interrupt or terminate signal asks to close, like the close box.
      case SDL_QUIT: queueMessage(0, DemoMessageKind::Close); break;
      default: break;
    }
  }
}

bool systemRegisterWindowClass() {
  // The shell decides what a close means; SDL must not turn it into a quit on its own.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // On Wayland, no frames drawn through libdecor: SDL 2.26 takes a configure that libdecor
  // delivers for a window F1 has just destroyed and faults. Compositors that draw frames of
  // their own still give the window one (xdg-decoration).
  SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
  // The video system comes up once and stays for the process's life: taking it down and up
  // again on every F1 left SDL with stale state that crashed a later message box.
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // the display's own key events (see noteX11Key)
  return true;
}

// The video system stays up (see above): there is nothing of the class to take down.
bool systemUnregisterWindowClass() { return true; }

bool enterFullscreenMode(int width, int height, int bits) {
  ws.fullscreenModeChosen = false;
  if (stepFails(WindowStep::ChangeMode)) return false;
  if (!findDisplayMode(width, height, bits, &ws.fullscreenMode)) return false;
  ws.fullscreenModeChosen = true;
  return true;
}

void leaveFullscreenMode() {
  // The desktop mode comes back when the fullscreen window leaves fullscreen or is destroyed.
  if (ws.fullscreenWindow) SDL_SetWindowFullscreen(ws.fullscreenWindow, 0);
  ws.fullscreenWindow = nullptr;
  ws.fullscreenModeChosen = false;
}

void setPointerVisible(bool visible) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

WindowHandle createWindowHidden(const char* title, int width, int height, bool fullscreen,
                                const PixelFormatRequest& format) {
  if (stepFails(WindowStep::CreateWindowHidden)) return nullptr;
  setGlAttributes(format);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  flags |= fullscreen ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_RESIZABLE;
  ws.glRefused = false;
  DriverGuard guard;
  enterDriverSetUp(guard);
  SDL_Window* window = SDL_CreateWindow(title, 0, 0, width, height, flags);
  noteX11Display(window);
  leaveDriverSetUp(guard);
  forgetKeysReleasedElsewhere();  // no window of the demo is shown: no press of its own under way
  if (window && fullscreen) {
    if (ws.fullscreenModeChosen) SDL_SetWindowDisplayMode(window, &ws.fullscreenMode);
    ws.fullscreenWindow = window;
  }
  return window;
}

bool systemDestroyWindow(WindowHandle window) {
  if (window == ws.fullscreenWindow) ws.fullscreenWindow = nullptr;
  SDL_DestroyWindow(sdlWindow(window));
  return true;
}

DrawableHandle acquireDrawable(WindowHandle window) {
  if (stepFails(WindowStep::AcquireDrawable) || !window) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // Offscreen and dummy drivers have no native window; the SDL window is all there is.
  if (!SDL_GetWindowWMInfo(sdlWindow(window), &info) && SDL_GetWindowID(sdlWindow(window)) == 0) return nullptr;
  return window;
}

bool systemReleaseDrawable(WindowHandle window, DrawableHandle drawable) { return drawable == window; }

int choosePixelFormat(DrawableHandle drawable, const PixelFormatRequest&) {
  if (stepFails(WindowStep::ChoosePixelFormat) || !drawable) return 0;
  return int(SDL_GetWindowPixelFormat(sdlWindow(drawable)));
}

bool setPixelFormat(DrawableHandle drawable, int index, const PixelFormatRequest&) {
  if (stepFails(WindowStep::SetPixelFormat) || !drawable) return false;
  // The surface's format was fixed when the window was made for GL; it must still be that one.
  return index != int(SDL_PIXELFORMAT_UNKNOWN) && index == int(SDL_GetWindowPixelFormat(sdlWindow(drawable)));
}

GlContextHandle createGlContext(DrawableHandle drawable) {
  if (stepFails(WindowStep::CreateContext) || !drawable) return nullptr;
  DriverGuard guard;
  enterDriverSetUp(guard);
  SDL_GLContext context = ws.glRefused ? nullptr : SDL_GL_CreateContext(sdlWindow(drawable));
  leaveDriverSetUp(guard);
  if (ws.glRefused) {
    reportRefusal();
    if (context) SDL_GL_DeleteContext(context);
    return nullptr;
  }
  // SDL makes a new context current: the GL layer, where there is one, starts on it here.
  if (context && !glLayerContextMade()) {
    SDL_GL_DeleteContext(context);
    context = nullptr;
  }
  return context;
}

bool makeGlContextCurrent(DrawableHandle drawable, GlContextHandle context) {
  if (stepFails(WindowStep::MakeCurrent) || !drawable || !context) return false;
  if (SDL_GL_MakeCurrent(sdlWindow(drawable), context) != 0) return false;
  SDL_GL_SetSwapInterval(0);  // the frame pacing keeps time, not the display's refresh
  return true;
}

int glSwapInterval() { return SDL_GL_GetCurrentContext() ? SDL_GL_GetSwapInterval() : -1; }

bool systemReleaseCurrentGlContext() {
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  return SDL_GL_MakeCurrent(window, nullptr) == 0;
}

bool systemDeleteGlContext(GlContextHandle context) {
  glLayerContextGone();
  SDL_GL_DeleteContext(context);
  return true;
}

bool glContextIsCurrent() { return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GL_GetCurrentContext() != nullptr; }

void showAndFocusWindow(WindowHandle window) {
  SDL_Window* w = sdlWindow(window);
  SDL_DisableScreenSaver();  // the demo is watched, not used: no screen saver, no blanking
  SDL_ShowWindow(w);
  SDL_RaiseWindow(w);
  SDL_SetWindowInputFocus(w);
  // From here on the keyboard's releases come to this window.
  forgetKeysReleasedElsewhere();
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) {
    // A switch can be reported done without the mode being set: say so rather than hide it.
    SDL_DisplayMode now;
    if (SDL_GetCurrentDisplayMode(0, &now) == 0 &&
        (now.w != ws.fullscreenMode.w || now.h != ws.fullscreenMode.h)) {
      std::fprintf(stderr, "VRK: the display runs at %dx%d instead of %dx%d\n", now.w, now.h,
                   ws.fullscreenMode.w, ws.fullscreenMode.h);
    }
  }
}

// Up from the demo's start, and taken again at every pass: the GL driver's compiler puts its own
// handlers in front when it first starts, at the first frames, and those let the abort end the
// process.
void guardGlDriverFrame(bool on) {
  if (on) {
    // On the alternate stack where the thread has one, as the sanitizers' own handler runs.
    struct sigaction onAbort = {}, onFault = {};
    onAbort.sa_handler = endOnDriverAbort;
    onAbort.sa_flags = SA_ONSTACK;
    onFault.sa_sigaction = endOnSystemLibraryFault;
    onFault.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&onAbort.sa_mask);
    sigemptyset(&onFault.sa_mask);
    const struct sigaction* actions[3] = {&onAbort, &onFault, &onFault};
    for (int i = 0; i < 3; ++i) {
      sigaction(frameGuardSignals[i], actions[i], ws.frameGuarded ? nullptr : &ws.beforeFrameGuard[i]);
    }
    ws.frameGuarded = true;
  } else if (ws.frameGuarded) {
    for (int i = 0; i < 3; ++i) sigaction(frameGuardSignals[i], &ws.beforeFrameGuard[i], nullptr);
    ws.frameGuarded = false;
  }
}

void swapWindowBuffers(DrawableHandle drawable) {
  glLayerFrameDone();
  if (drawable) SDL_GL_SwapWindow(sdlWindow(drawable));
}

void windowClientSize(WindowHandle window, int* width, int* height) {
  *width = *height = 0;
  if (window) SDL_GetWindowSize(sdlWindow(window), width, height);
}

bool displayAvailable() {
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
  const char* x = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

#ifdef SDL_VIDEO_DRIVER_WAYLAND
// Whether the compositor at WAYLAND_DISPLAY offers a seat. SDL 2.26's Wayland driver takes the
// seat for granted while it starts and faults where there is none (a headless compositor, a
// kiosk without input devices): such a compositor is asked first and declined.
bool waylandOffersSeat() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return true;  // no answer: SDL finds that out for itself, and says so
  bool seat = false;
  static const wl_registry_listener listener = {
      [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
        if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
      },
      [](void*, wl_registry*, uint32_t) {}};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &seat);
  wl_display_roundtrip(display);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return seat;
}
#endif

// Whether SDL's video DRIVER answers; SDL's error says why not.
bool driverAnswers(const char* driver) {
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  if (std::strcmp(driver, "wayland") == 0 && !waylandOffersSeat()) {
    SDL_SetError("the Wayland compositor offers no seat, so no keyboard to answer the demo or end it");
    return false;
  }
#endif
  if (SDL_VideoInit(driver) != 0) return false;
  SDL_VideoQuit();
  return true;
}

// The driver that answers becomes the one the demo uses, so that the window comes where the
// check was made. With both DISPLAY and WAYLAND_DISPLAY set, X11 is tried first, as SDL 2 itself
// prefers it (on a Wayland desktop through its X server): there the fullscreen mode is really
// switched and the keyboard's own events are read (see noteX11Key). SDL_VIDEODRIVER naming one
// of the two chooses it.
bool displayReachable() {
  if (!displayAvailable()) return false;
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // Only a desktop's own drivers count: asked in general, SDL would settle for drawing offscreen.
  // A busy server can turn a connection away for a moment: try a few times within a second.
  const char* drivers[][2] = {{"x11", "DISPLAY"}, {"wayland", "WAYLAND_DISPLAY"}};
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) SDL_Delay(250);
    for (const auto& [driver, variable] : drivers) {
      if (chosen && *chosen && std::strcmp(chosen, driver) != 0) continue;
      const char* value = SDL_getenv(variable);
      if (value && *value && driverAnswers(driver)) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        return true;
      }
    }
  }
  return false;
}

const char* displayProblem() { return SDL_GetError(); }

WindowHandle focusWindowHandle() {
  return SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardFocus() : nullptr;
}
