#include <SDL.h>

#include "platform/backend.h"

namespace {
Uint32 iconFlag(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::None: return 0;
    case BoxIcon::Stop: return SDL_MESSAGEBOX_ERROR;
    case BoxIcon::Exclamation: return SDL_MESSAGEBOX_WARNING;
    case BoxIcon::Question:
    case BoxIcon::Information: return SDL_MESSAGEBOX_INFORMATION;
  }
  return SDL_MESSAGEBOX_INFORMATION;
}

// Return answers the first button (Yes or OK), Escape answers No.
int fillButtons(BoxButtons buttons, SDL_MessageBoxButtonData* out) {
  if (buttons == BoxButtons::Ok) {
    out[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
              int(BoxAnswer::Ok), "OK"};
    return 1;
  }
  out[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, int(BoxAnswer::Yes), "Yes"};
  out[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, int(BoxAnswer::No), "No"};
  return 2;
}
}  // namespace

bool showSystemBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon,
                   bool ownedByFocusWindow, BoxAnswer* answer) {
  if (!displayAvailable()) return false;
  SDL_MessageBoxButtonData buttonData[2];
  SDL_MessageBoxData box = {};
  box.flags = iconFlag(icon);
  box.window = ownedByFocusWindow ? static_cast<SDL_Window*>(focusWindowHandle()) : nullptr;
  box.title = caption;
  box.message = text;
  box.numbuttons = fillButtons(buttons, buttonData);
  box.buttons = buttonData;
  int picked = -1;
  if (SDL_ShowMessageBox(&box, &picked) != 0) return false;
  // A box closed without a button (on Wayland the helper's window closed, or ESC in it, which
  // picks none there) answers as ESC does on X11: No, or OK.
  if (picked < 0) picked = buttons == BoxButtons::Ok ? int(BoxAnswer::Ok) : int(BoxAnswer::No);
  *answer = BoxAnswer(picked);
  return true;
}
