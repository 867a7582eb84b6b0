// The user's acts on a Win32 window: window positioning and showing calls, the system command
// the close box sends, and keys through the system's keyboard input.
#include "platform/window_driving.h"

#include "platform/win32/windows_api.h"

namespace {
HWND hwndOf(WindowHandle window) { return static_cast<HWND>(window); }

INPUT keyInput(WORD virtualKey, bool down) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = WORD(MapVirtualKeyA(virtualKey, 0));  // MAPVK_VK_TO_VSC
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  return input;
}

// Keys go to the foreground window's focus, as from the keyboard.
void sendKeys(WindowHandle window, INPUT* inputs, UINT count) {
  SetForegroundWindow(hwndOf(window));
  SetFocus(hwndOf(window));
  SendInput(count, inputs, sizeof(INPUT));
}
}  // namespace

void resizeWindowClient(WindowHandle window, int width, int height) {
  HWND hwnd = hwndOf(window);
  RECT outer = {0, 0, width, height};
  AdjustWindowRectEx(&outer, DWORD(GetWindowLongA(hwnd, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongA(hwnd, GWL_EXSTYLE)));
  SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void minimiseWindow(WindowHandle window) { ShowWindow(hwndOf(window), SW_MINIMIZE); }

void restoreWindow(WindowHandle window) { ShowWindow(hwndOf(window), SW_RESTORE); }

// A click on the close box ends, through the default handling, in this system command.
void clickCloseBox(WindowHandle window) { PostMessageA(hwndOf(window), WM_SYSCOMMAND, SC_CLOSE, 0); }

void pressAltF4(WindowHandle window) {
  INPUT inputs[] = {keyInput(VK_MENU, true), keyInput(VK_F4, true), keyInput(VK_F4, false),
                    keyInput(VK_MENU, false)};
  sendKeys(window, inputs, 4);
}

void pressKey(WindowHandle window, uint32_t virtualKey, bool down) {
  INPUT input = keyInput(WORD(virtualKey), down);
  sendKeys(window, &input, 1);
}
