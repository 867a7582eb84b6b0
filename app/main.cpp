#include <cstdio>

#include "app/demo_loop.h"
#include "platform/window_system.h"

// Without a window system there is no one to ask the start question or show a box to: say why
// where it can be read, and fail.
int main() {
  if (!displayReachable()) {
    std::fprintf(stderr,
                 "VRK needs a display: no window system answers (DISPLAY or WAYLAND_DISPLAY is unset "
                 "or cannot be reached).\n");
    return 1;
  }
  return runDemo();
}
