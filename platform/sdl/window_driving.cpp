// The user's acts on an SDL window: SDL's own calls where its driver carries them out, else
// the events its window system would have sent (the offscreen driver neither minimises nor
// has a keyboard or a close box).
#include "platform/window_driving.h"

#include <SDL.h>

namespace {
// Keys pressed and not yet released: a keyboard repeats a held key's down, marked as a repeat.
struct DrivingState {
  bool held[256] = {};
} driving;

SDL_Window* sdlWindow(WindowHandle window) { return static_cast<SDL_Window*>(window); }

void pushWindowEvent(WindowHandle window, Uint8 event) {
  SDL_Event e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(sdlWindow(window));
  e.window.event = event;
  SDL_PushEvent(&e);
}

SDL_Keycode keycodeOf(uint32_t virtualKey) {
  if (virtualKey == keyCodeEscape) return SDLK_ESCAPE;
  if (virtualKey >= keyCodeF1 && virtualKey < keyCodeF1 + 12) return SDLK_F1 + SDL_Keycode(virtualKey - keyCodeF1);
  if (virtualKey >= 'A' && virtualKey <= 'Z') return SDLK_a + SDL_Keycode(virtualKey - 'A');
  if (virtualKey >= '0' && virtualKey <= '9') return SDL_Keycode(virtualKey);
  return SDLK_UNKNOWN;
}

void pushKey(WindowHandle window, SDL_Keycode key, Uint16 mod, bool down, bool repeat = false) {
  SDL_Event e = {};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = SDL_GetWindowID(sdlWindow(window));
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}
}  // namespace

void resizeWindowClient(WindowHandle window, int width, int height) {
  SDL_SetWindowSize(sdlWindow(window), width, height);
}

void minimiseWindow(WindowHandle window) { pushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED); }

void restoreWindow(WindowHandle window) { pushWindowEvent(window, SDL_WINDOWEVENT_RESTORED); }

void clickCloseBox(WindowHandle window) { pushWindowEvent(window, SDL_WINDOWEVENT_CLOSE); }

void pressAltF4(WindowHandle window) {
  pushKey(window, SDLK_LALT, KMOD_LALT, true);
  pushKey(window, SDLK_F4, KMOD_LALT, true);
  pushKey(window, SDLK_F4, KMOD_LALT, false);
  pushKey(window, SDLK_LALT, KMOD_NONE, false);
}

void pressKey(WindowHandle window, uint32_t virtualKey, bool down) {
  const bool repeat = down && virtualKey < 256 && driving.held[virtualKey];
  if (virtualKey < 256) driving.held[virtualKey] = down;
  pushKey(window, keycodeOf(virtualKey), KMOD_NONE, down, repeat);
}
