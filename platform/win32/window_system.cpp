// The demo's window on Windows: one window class, the display mode, a window with a GL pixel
// format and a WGL context, and a window procedure whose messages become the demo's own.
#include "platform/win32/windows_api.h"

#include "platform/backend.h"
#include "platform/window_system.h"

namespace {
constexpr const char* windowClassName = "OpenGL";

struct WindowSystemState {
  HINSTANCE moduleInstance = nullptr;
  // One record for the whole program, handed to both pixel format calls.
  PIXELFORMATDESCRIPTOR requestedPixelFormat = {};
} ws;

// A step a test made fail fails like the system call would, with a reason to read.
bool stepFails(WindowStep step) {
  if (!windowStepFails(step)) return false;
  SetLastError(ERROR_GEN_FAILURE);
  return true;
}

void queueMessage(HWND window, DemoMessageKind kind, uint32_t code = 0, bool minimised = false,
                  int width = 0, int height = 0, bool repeat = false) {
  postWindowMessage(window, {kind, code, minimised, width, height, repeat});
}

// A key-down's bit 30 holds the key's previous state: set, the key was already down and this
// is the keyboard's auto-repeat.
bool isAutoRepeat(LPARAM keyData) { return (keyData & (LPARAM(1) << 30)) != 0; }

// Handled messages answer 0; everything else, system keys among it (Alt+F4 becomes a close
// through the default handling), takes the default path.
LRESULT CALLBACK demoWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      queueMessage(window, DemoMessageKind::Activate, 0, HIWORD(wParam) != 0);
      return 0;
    case WM_SYSCOMMAND:
      // The demo is watched, not used: neither the screen saver nor power-down may start.
      if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 0;
      break;
    case WM_CLOSE:
      queueMessage(window, DemoMessageKind::Close);
      return 0;
    case WM_KEYDOWN:
      queueMessage(window, DemoMessageKind::KeyDown, uint32_t(wParam), false, 0, 0, isAutoRepeat(lParam));
      return 0;
    case WM_KEYUP:
      queueMessage(window, DemoMessageKind::KeyUp, uint32_t(wParam));
      return 0;
    case WM_SIZE:
      // Whether the window is minimised follows its size state too, as on the other systems:
      // a minimise need not deactivate (Wine's does not, nor that of a window in the back),
      // and a restore can come after the activation that still saw the window minimised.
      if (wParam == SIZE_MINIMIZED || wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)
        queueMessage(window, DemoMessageKind::Activate, 0, wParam == SIZE_MINIMIZED);
      queueMessage(window, DemoMessageKind::Size, 0, false, LOWORD(lParam), HIWORD(lParam));
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND hwndOf(WindowHandle window) { return static_cast<HWND>(window); }
HDC hdcOf(DrawableHandle drawable) { return static_cast<HDC>(drawable); }

// WGL_EXT_swap_control's calls, found at run time: a driver without them has no interval to set.
using SwapIntervalSetter = BOOL(WINAPI*)(int interval);
using SwapIntervalGetter = int(WINAPI*)();

// Some drivers answer a name they lack with a small number instead of null.
template <typename Function>
Function glExtensionFunction(const char* name) {
  const PROC found = wglGetProcAddress(name);
  const INT_PTR value = reinterpret_cast<INT_PTR>(found);
  if (value >= -1 && value <= 3) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// WGL's default interval is 1: each swap would wait for the refresh.
void swapWithoutWaitingForRefresh() {
  if (auto setInterval = glExtensionFunction<SwapIntervalSetter>("wglSwapIntervalEXT")) setInterval(0);
}

void fillPixelFormat(const PixelFormatRequest& format) {
  PIXELFORMATDESCRIPTOR& pfd = ws.requestedPixelFormat;
  pfd = {};
  pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (format.doubleBuffered ? PFD_DOUBLEBUFFER : 0);
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = BYTE(format.colorBits);
  pfd.cDepthBits = BYTE(format.depthBits);
  pfd.iLayerType = PFD_MAIN_PLANE;
}
}  // namespace

void pumpSystemEvents() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      postQuitMessage(uint32_t(message.wParam));
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

bool systemRegisterWindowClass() {
  ws.moduleInstance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  windowClass.lpfnWndProc = demoWindowProcedure;
  windowClass.hInstance = ws.moduleInstance;
  windowClass.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32517));  // IDI_WINLOGO
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.lpszClassName = windowClassName;
  return RegisterClassA(&windowClass) != 0;
}

bool systemUnregisterWindowClass() {
  bool done = UnregisterClassA(windowClassName, ws.moduleInstance) != 0;
  ws.moduleInstance = nullptr;
  return done;
}

// The mode change is made here and now; it holds until leaveFullscreenMode.
bool enterFullscreenMode(int width, int height, int bits) {
  if (stepFails(WindowStep::ChangeMode)) return false;
  DEVMODEA mode;
  ZeroMemory(&mode, sizeof mode);
  mode.dmSize = sizeof mode;
  mode.dmPelsWidth = DWORD(width);
  mode.dmPelsHeight = DWORD(height);
  mode.dmBitsPerPel = DWORD(bits);
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

void leaveFullscreenMode() { ChangeDisplaySettingsA(nullptr, 0); }

void setPointerVisible(bool visible) { ShowCursor(visible ? TRUE : FALSE); }

WindowHandle createWindowHidden(const char* title, int width, int height, bool fullscreen,
                                const PixelFormatRequest&) {
  if (stepFails(WindowStep::CreateWindowHidden)) return nullptr;
  const DWORD exStyle = fullscreen ? WS_EX_APPWINDOW : WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
  const DWORD style = fullscreen ? WS_POPUP : WS_OVERLAPPEDWINDOW;
  RECT outer = {0, 0, width, height};
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  return CreateWindowExA(exStyle, windowClassName, title, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                         outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                         ws.moduleInstance, nullptr);
}

bool systemDestroyWindow(WindowHandle window) { return DestroyWindow(hwndOf(window)) != 0; }

DrawableHandle acquireDrawable(WindowHandle window) {
  if (stepFails(WindowStep::AcquireDrawable) || !window) return nullptr;
  return GetDC(hwndOf(window));
}

bool systemReleaseDrawable(WindowHandle window, DrawableHandle drawable) {
  return ReleaseDC(hwndOf(window), hdcOf(drawable)) == 1;
}

int choosePixelFormat(DrawableHandle drawable, const PixelFormatRequest& format) {
  if (stepFails(WindowStep::ChoosePixelFormat) || !drawable) return 0;
  fillPixelFormat(format);
  return ChoosePixelFormat(hdcOf(drawable), &ws.requestedPixelFormat);
}

bool setPixelFormat(DrawableHandle drawable, int index, const PixelFormatRequest&) {
  if (stepFails(WindowStep::SetPixelFormat) || !drawable) return false;
  return SetPixelFormat(hdcOf(drawable), index, &ws.requestedPixelFormat) != 0;
}

GlContextHandle createGlContext(DrawableHandle drawable) {
  if (stepFails(WindowStep::CreateContext) || !drawable) return nullptr;
  return wglCreateContext(hdcOf(drawable));
}

bool makeGlContextCurrent(DrawableHandle drawable, GlContextHandle context) {
  if (stepFails(WindowStep::MakeCurrent) || !drawable || !context) return false;
  if (!wglMakeCurrent(hdcOf(drawable), static_cast<HGLRC>(context))) return false;
  swapWithoutWaitingForRefresh();
  return true;
}

int glSwapInterval() {
  if (!wglGetCurrentContext()) return -1;
  auto getInterval = glExtensionFunction<SwapIntervalGetter>("wglGetSwapIntervalEXT");
  return getInterval ? getInterval() : -1;
}

// Done when no context is current afterwards: with none current to begin with, WGL calls the
// release a failure.
bool systemReleaseCurrentGlContext() {
  return !wglGetCurrentContext() || wglMakeCurrent(nullptr, nullptr) != 0;
}

bool systemDeleteGlContext(GlContextHandle context) {
  return wglDeleteContext(static_cast<HGLRC>(context)) != 0;
}

bool glContextIsCurrent() { return wglGetCurrentContext() != nullptr; }

void showAndFocusWindow(WindowHandle window) {
  ShowWindow(hwndOf(window), SW_SHOW);
  SetForegroundWindow(hwndOf(window));
  SetFocus(hwndOf(window));
}

// The system's driver reports its failures as GL errors here: nothing to guard. (Under Wine the
// driver is the host's library: a fault inside it comes back as the call's failure, which
// opengl32 only logs, and the demo draws on.)
void guardGlDriverFrame(bool) {}

void swapWindowBuffers(DrawableHandle drawable) {
  if (drawable) SwapBuffers(hdcOf(drawable));
}

void windowClientSize(WindowHandle window, int* width, int* height) {
  RECT client = {};
  if (window) GetClientRect(hwndOf(window), &client);
  *width = client.right - client.left;
  *height = client.bottom - client.top;
}

// A Windows session always has its desktop.
bool displayAvailable() { return true; }
bool displayReachable() { return true; }
const char* displayProblem() { return ""; }

WindowHandle focusWindowHandle() { return GetFocus(); }
