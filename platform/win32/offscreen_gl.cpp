/*
 * Opens a never-shown popup window, sets a double-buffered RGBA pixel format on its device
 * context, then creates a WGL context and makes it current, so GL can draw with no visible window.
 * All handles live in one file-level struct. Opening is a fixed order of steps, and a failure at
 * any step goes through fail, which closes whatever was already made. closeOffscreenGlContext
 * undoes the steps in reverse, and opening again while a context exists returns true at once.
 */
#include "platform/offscreen_gl.h"

#include "platform/capture/gl_proc.h"
#include "platform/win32/windows_api.h"

// WGL and glFlush alone: the system's GL header after <windows.h>, which it needs first.
#include <GL/gl.h>

#include <cstdio>

namespace {
constexpr const char* offscreenClassName = "VRK offscreen";

// A window that is never shown, with a WGL context: its back buffer is the picture.
struct OffscreenState {
  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  HDC deviceContext = nullptr;
  HGLRC context = nullptr;
} offscreen;

// GetLastError is read before the teardown can change it, and callers return this false directly.
bool fail(const char* step) {
  std::fprintf(stderr, "offscreen GL: %s failed (error %lu)\n", step, GetLastError());
  closeOffscreenGlContext();
  return false;
}

bool makeHiddenWindow(int width, int height) {
  offscreen.instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass = {};
  // CS_OWNDC keeps one DC for the window's life, so the pixel format set on it stays with the DC
  // the context is made for.
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = offscreen.instance;
  windowClass.lpszClassName = offscreenClassName;
  // A class already registered under this name is reused rather than treated as a failure.
  if (!RegisterClassA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  offscreen.window = CreateWindowExA(0, offscreenClassName, "VRK offscreen", WS_POPUP, 0, 0, width,
                                     height, nullptr, nullptr, offscreen.instance, nullptr);
  return offscreen.window != nullptr;
}

bool setDrawingFormat() {
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cAlphaBits = 8;
  pfd.cDepthBits = 16;
  pfd.iLayerType = PFD_MAIN_PLANE;
  const int index = ChoosePixelFormat(offscreen.deviceContext, &pfd);
  return index != 0 && SetPixelFormat(offscreen.deviceContext, index, &pfd);
}
}  // namespace

bool openOffscreenGlContext(int width, int height) {
  // An open context is kept as it is; the width and height asked this time are ignored.
  if (offscreen.context) return true;
  if (!makeHiddenWindow(width, height)) return fail("the hidden window");
  offscreen.deviceContext = GetDC(offscreen.window);
  if (!offscreen.deviceContext) return fail("GetDC");
  if (!setDrawingFormat()) return fail("the pixel format");
  offscreen.context = wglCreateContext(offscreen.deviceContext);
  if (!offscreen.context) return fail("wglCreateContext");
  if (!wglMakeCurrent(offscreen.deviceContext, offscreen.context)) return fail("wglMakeCurrent");
  return true;
}

void closeOffscreenGlContext() {
  // Released in reverse order of opening: the context is made non-current before deletion, and the
  // DC goes back before its window is destroyed.
  if (offscreen.context) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(offscreen.context);
    offscreen.context = nullptr;
  }
  if (offscreen.deviceContext) {
    ReleaseDC(offscreen.window, offscreen.deviceContext);
    offscreen.deviceContext = nullptr;
  }
  if (offscreen.window) {
    DestroyWindow(offscreen.window);
    offscreen.window = nullptr;
  }
  if (offscreen.instance) {
    UnregisterClassA(offscreenClassName, offscreen.instance);
    offscreen.instance = nullptr;
  }
}

// No buffer swap is made; the frame only needs its commands flushed.
void finishOffscreenFrame() { glFlush(); }

// WGL hands out only what the driver adds to GL 1.1, which the framebuffer extensions are.
void* offscreenGlProc(const char* name) { return reinterpret_cast<void*>(wglGetProcAddress(name)); }
