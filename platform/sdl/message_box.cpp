#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>

#include "platform/window_system.h"

namespace {
struct MessageBoxState {
  MessageBoxHook hook = nullptr;
} boxes;

Uint32 iconFlag(BoxIcon icon) {
  switch (icon) {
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

// With no display a box cannot appear; the text must not be lost, so it goes to stderr.
BoxAnswer reportOnStderr(const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  return BoxAnswer::None;
}
}  // namespace

void setMessageBoxHook(MessageBoxHook hook) { boxes.hook = hook; }

BoxAnswer showMessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon,
                         bool ownedByFocusWindow) {
  if (boxes.hook) return boxes.hook(text, caption, buttons, icon);
  if (!displayAvailable()) return reportOnStderr(text, caption);

  SDL_MessageBoxButtonData buttonData[2];
  SDL_MessageBoxData box = {};
  box.flags = iconFlag(icon);
  box.window = ownedByFocusWindow ? static_cast<SDL_Window*>(focusWindowHandle()) : nullptr;
  box.title = caption;
  box.message = text;
  box.numbuttons = fillButtons(buttons, buttonData);
  box.buttons = buttonData;
  int picked = -1;
  if (SDL_ShowMessageBox(&box, &picked) != 0 || picked < 0) {
    return reportOnStderr(text, caption);
  }
  return BoxAnswer(picked);
}
