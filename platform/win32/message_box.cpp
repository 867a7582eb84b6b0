#include "platform/win32/windows_api.h"

#include "platform/backend.h"
#include "platform/win32/box_flags.h"

#include <string>

namespace {
UINT iconFlag(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Question: return MB_ICONQUESTION;
    case BoxIcon::Exclamation: return MB_ICONEXCLAMATION;
    case BoxIcon::Stop: return MB_ICONSTOP;
    case BoxIcon::Information: return MB_ICONINFORMATION;
    default: return 0;  // any other kind of box shows no icon
  }
}

// The demo's texts are UTF-8 (a bitmap's wide path among them): the wide call shows every
// name as it is, where MessageBoxA would read the bytes in the local code page.
std::wstring utf16(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  wide.resize(size_t(length - 1));
  return wide;
}

// A window program has no standard error to read: what no box could show goes to the
// debugger's output as well, where a developer (or a tool such as DebugView) sees it.
void tellTheDebugger(const char* text, const char* caption) {
  std::string line = std::string(caption) + ": " + text + "\n";
  OutputDebugStringA(line.c_str());
}
}  // namespace

unsigned boxFlags(BoxButtons buttons, BoxIcon icon) {
  return (buttons == BoxButtons::YesNo ? MB_YESNO : MB_OK) | iconFlag(icon);
}

// MessageBoxW gives 0 when the box could not be made (and -1 under some shells without a
// desktop): then nobody answered.
bool showSystemBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon,
                   bool ownedByFocusWindow, BoxAnswer* answer) {
  const UINT type = boxFlags(buttons, icon);
  const HWND owner = ownedByFocusWindow ? static_cast<HWND>(focusWindowHandle()) : nullptr;
  const int picked = MessageBoxW(owner, utf16(text).c_str(), utf16(caption).c_str(), type);
  if (picked <= 0) {
    tellTheDebugger(text, caption);
    return false;
  }
  *answer = picked == IDYES ? BoxAnswer::Yes : picked == IDNO ? BoxAnswer::No : BoxAnswer::Ok;
  return true;
}
