#include <cstdio>

#include "app/demo_loop.h"
#include "platform/window_system.h"

// Without a window system there is no one to ask the start question or show a box to: say why
// where it can be read, and fail.
int main() {
  if (!displayAvailable()) {
    std::fprintf(stderr, "VRK needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
    return 1;
  }
  if (!displayReachable()) {
    std::fprintf(stderr, "VRK needs a display: the window system does not answer (%s).\n", displayProblem());
    return 1;
  }
  return runDemo();
}
