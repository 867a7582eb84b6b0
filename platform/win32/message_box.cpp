#include "platform/gl.h"

#include "platform/backend.h"
#include "platform/win32/box_flags.h"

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
}  // namespace

unsigned boxFlags(BoxButtons buttons, BoxIcon icon) {
  return (buttons == BoxButtons::YesNo ? MB_YESNO : MB_OK) | iconFlag(icon);
}

// MessageBoxA gives 0 when the box could not be made (and -1 under some shells without a
// desktop): then nobody answered.
bool showSystemBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon,
                   bool ownedByFocusWindow, BoxAnswer* answer) {
  const UINT type = boxFlags(buttons, icon);
  const HWND owner = ownedByFocusWindow ? static_cast<HWND>(focusWindowHandle()) : nullptr;
  const int picked = MessageBoxA(owner, text, caption, type);
  if (picked <= 0) return false;
  *answer = picked == IDYES ? BoxAnswer::Yes : picked == IDNO ? BoxAnswer::No : BoxAnswer::Ok;
  return true;
}
