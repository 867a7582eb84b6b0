// The page's canvas as the demo's window, its WebGL 1 context as the GL context, and the
// browser's key, visibility and fullscreen events as the window system's messages. The
// browser's side lives in page.js; these are the calls into it.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/html5_webgl.h>

#include <cstdio>

#include "platform/backend.h"
#include "platform/gl1es/gl1es.h"
#include "platform/web/page.h"
#include "platform/window_system.h"

namespace {
struct WindowSystemState {
  bool fullscreenAsked = false;  // the page went fullscreen for the demo's window
  int nextWindow = 1;
  GlContextHandle current = nullptr;
} ws;

// A hidden page draws nothing and only looks at its queue: instead of spinning on it (a browser
// does not slow the timers of a page that plays sound) it sleeps until an event comes, its
// return among them, or this long at most. A wait before the song that a hidden page runs may
// end this late: a browser's own timers in a hidden page are slower still.
constexpr double hiddenLookEveryMs = 250.0;

// clang-format off
EM_ASYNC_JS(int, pageEnterFullscreen, (), { return await Module.vrkPage.enterFullscreen() ? 1 : 0; });
EM_JS(void, pageLeaveFullscreen, (), { Module.vrkPage.leaveFullscreen(); });
EM_JS(void, pageSetPointerVisible, (int visible), { Module.vrkPage.setPointerVisible(!!visible); });
EM_JS(void, pageCreateCanvas, (int window, const char* title, int width, int height, int fullscreen), {
  Module.vrkPage.createCanvas(window, UTF8ToString(title), width, height, !!fullscreen);
});
EM_JS(int, pageRemoveCanvas, (int window), { return Module.vrkPage.removeCanvas(window) ? 1 : 0; });
EM_JS(void, pageShowCanvas, (int window), { Module.vrkPage.showCanvas(window); });
EM_JS(int, pageCanvasSize, (int window, int* width, int* height), {
  const canvas = Module.vrkPage.canvasOf(window);
  if (!canvas) return 0;
  HEAP32[width >> 2] = canvas.width;
  HEAP32[height >> 2] = canvas.height;
  return 1;
});
EM_JS(int, pageFocusWindow, (), { return Module.vrkPage.focusWindow(); });
// An event's fields: kind, code, minimised, width, height, repeat (a field an event lacks is 0).
EM_JS(int, pageTakeEvent, (int* fields), {
  const event = Module.vrkPage.takeEvent();
  if (!event) return 0;
  for (let i = 0; i < 6; ++i) HEAP32[(fields >> 2) + i] = event[i] | 0;
  return 1;
});
EM_JS(void, pagePresented, (uint32_t nowMs, uint32_t targetMs, double busyMs), {
  Module.vrkPage.presented(nowMs >>> 0, targetMs >>> 0, busyMs);
});
EM_JS(int, pageHidden, (), { return document.hidden ? 1 : 0; });
EM_ASYNC_JS(void, pageAwaitEvent, (double ms), { await Module.vrkPage.nextEvent(ms); });
EM_JS(int, pageKeepsPicture, (), { return Module.vrkPage.keepsPicture() ? 1 : 0; });
EM_JS(void, pageNoteGlProblem, (const char* kind, const char* detail), {
  Module.vrkPage.noteGlProblem(UTF8ToString(kind), UTF8ToString(detail));
});
// clang-format on

int windowNumber(WindowHandle window) { return int(reinterpret_cast<intptr_t>(window)); }

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE webglContext(GlContextHandle context) {
  return EMSCRIPTEN_WEBGL_CONTEXT_HANDLE(reinterpret_cast<intptr_t>(context));
}

bool stepFails(WindowStep step) { return windowStepFails(step); }
}  // namespace

void pumpSystemEvents() {
  // The browser delivers its events only while the demo gives it a turn.
  keepPageResponsive();
  int fields[6];
  bool any = false;
  while (pageTakeEvent(fields)) {
    postDemoMessage({DemoMessageKind(fields[0]), uint32_t(fields[1]), fields[2] != 0, fields[3], fields[4],
                     fields[5] != 0});
    any = true;
  }
  if (!any && pageHidden()) {
    pageAwaitEvent(hiddenLookEveryMs);
    yieldToPage(0);  // on from a browser timer, not from the event's promise (see message_box.cpp)
  }
}

// The page has no window class: registering and unregistering always succeed.
bool systemRegisterWindowClass() { return true; }
bool systemUnregisterWindowClass() { return true; }

// The page cannot change the display's mode: fullscreen shows the 640x480 picture scaled to
// fill the screen at 4:3. The browser may refuse (no gesture, a frame that forbids it).
bool enterFullscreenMode(int, int, int) {
  if (stepFails(WindowStep::ChangeMode)) return false;
  ws.fullscreenAsked = pageEnterFullscreen() != 0;
  yieldToPage(0);  // on from a browser timer, not from the request's promise (see message_box.cpp)
  return ws.fullscreenAsked;
}

void leaveFullscreenMode() {
  if (ws.fullscreenAsked) pageLeaveFullscreen();
  ws.fullscreenAsked = false;
}

void setPointerVisible(bool visible) { pageSetPointerVisible(visible ? 1 : 0); }

WindowHandle createWindowHidden(const char* title, int width, int height, bool fullscreen,
                                const PixelFormatRequest&) {
  if (stepFails(WindowStep::CreateWindowHidden)) return nullptr;
  const int window = ws.nextWindow++;
  pageCreateCanvas(window, title, width, height, fullscreen ? 1 : 0);
  return reinterpret_cast<WindowHandle>(intptr_t(window));
}

bool systemDestroyWindow(WindowHandle window) { return pageRemoveCanvas(windowNumber(window)) != 0; }

DrawableHandle acquireDrawable(WindowHandle window) {
  if (stepFails(WindowStep::AcquireDrawable) || !window) return nullptr;
  return window;
}

bool systemReleaseDrawable(WindowHandle window, DrawableHandle drawable) { return drawable == window; }

// A WebGL canvas has one kind of surface; the context's attributes say what it holds.
int choosePixelFormat(DrawableHandle drawable, const PixelFormatRequest&) {
  if (stepFails(WindowStep::ChoosePixelFormat) || !drawable) return 0;
  return 1;
}

bool setPixelFormat(DrawableHandle drawable, int index, const PixelFormatRequest&) {
  if (stepFails(WindowStep::SetPixelFormat) || !drawable) return false;
  return index == 1;
}

// WebGL 1 with a depth buffer. The drawing buffer is kept after it is shown only where the
// page reads its pictures back (the render mode): elsewhere that costs a copy per frame. A
// browser without WebGL (turned off, or no hardware acceleration) is named to the viewer.
GlContextHandle createGlContext(DrawableHandle drawable) {
  if (stepFails(WindowStep::CreateContext) || !drawable) return nullptr;
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.alpha = false;
  attributes.depth = true;
  attributes.stencil = false;
  attributes.antialias = false;
  attributes.premultipliedAlpha = false;
  attributes.preserveDrawingBuffer = pageKeepsPicture() != 0;
  attributes.majorVersion = 1;
  attributes.minorVersion = 0;
  char selector[32];
  std::snprintf(selector, sizeof selector, "#vrk-window-%d", windowNumber(drawable));
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(selector, &attributes);
  if (context <= 0) {
    pageNoteGlProblem("webgl", "");
    return nullptr;
  }
  return reinterpret_cast<GlContextHandle>(intptr_t(context));
}

bool makeGlContextCurrent(DrawableHandle drawable, GlContextHandle context) {
  if (stepFails(WindowStep::MakeCurrent) || !drawable || !context) return false;
  if (emscripten_webgl_make_context_current(webglContext(context)) != EMSCRIPTEN_RESULT_SUCCESS) return false;
  if (ws.current != context && !gl1esContextMade()) {
    pageNoteGlProblem("shader", gl1esProblem());
    return false;
  }
  ws.current = context;
  return true;
}

bool systemReleaseCurrentGlContext() {
  return emscripten_webgl_make_context_current(0) == EMSCRIPTEN_RESULT_SUCCESS;
}

// The layer's objects go with their context: it lets go of them while that context is current.
bool systemDeleteGlContext(GlContextHandle context) {
  if (ws.current == context && emscripten_webgl_make_context_current(webglContext(context)) == EMSCRIPTEN_RESULT_SUCCESS) {
    gl1esContextGone();
    emscripten_webgl_make_context_current(0);
  }
  if (ws.current == context) ws.current = nullptr;
  return emscripten_webgl_destroy_context(webglContext(context)) == EMSCRIPTEN_RESULT_SUCCESS;
}

// The browser shows a canvas when the page gets its turn, never held back for the display's
// refresh: the demo's pacing alone sets the frame rate, as swap interval 0 does elsewhere.
int glSwapInterval() { return emscripten_webgl_get_current_context() != 0 ? 0 : -1; }

bool glContextIsCurrent() { return emscripten_webgl_get_current_context() != 0; }

void showAndFocusWindow(WindowHandle window) { pageShowCanvas(windowNumber(window)); }

// The browser shows the canvas when the demo next gives it a turn; the layer's held-back
// primitives must be drawn by then. The frame log notes the present, and how long the frame's
// wait kept the page busy.
// The system's driver reports its failures as GL errors here: nothing to guard.
void guardGlDriverFrame(bool) {}

void swapWindowBuffers(DrawableHandle drawable) {
  gl1esFlush();
  if (!drawable) return;
  const PageFrameLog log = takePageFrameLog();
  pagePresented(log.nowMs, log.targetMs, log.busyMs);
}

void windowClientSize(WindowHandle window, int* width, int* height) {
  *width = *height = 0;
  if (window) pageCanvasSize(windowNumber(window), width, height);
}

// A page always has its window system: the browser.
bool displayAvailable() { return true; }
bool displayReachable() { return true; }
const char* displayProblem() { return ""; }

WindowHandle focusWindowHandle() { return reinterpret_cast<WindowHandle>(intptr_t(pageFocusWindow())); }
