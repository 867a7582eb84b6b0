#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "app/command_line.h"
#include "app/demo_loop.h"
#include "platform/window_system.h"
#include "text/outline_font.h"

#ifdef VRK_TEST_SEAMS
// The test build's demo takes the seams its scripts drive through the environment; a build made
// to be run reads none of them. VRK_FAIL_FONT_BUILD=N: the font's Nth build runs out of memory.
namespace {
void takeTestSeams() {
  if (const char* build = std::getenv("VRK_FAIL_FONT_BUILD")) failFontBuildForWantOfMemory(unsigned(std::atoi(build)));
}
}  // namespace
#endif

// `vrk --version` answers without a display, for packages and scripts that ask; the demo's
// other options are in app/command_line.h.
// Without a window system there is no one to ask the start question or show a box to: say why
// where it can be read, and fail.
int main(int argc, char** argv) {
#ifdef VRK_TEST_SEAMS
  takeTestSeams();
#endif
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("vrk %s\n", VRK_VERSION);
      return 0;
    }
  }
  if (const int status = takeCommandLine(argc, argv); status >= 0) return status;
  if (!displayAvailable()) {
    std::fprintf(stderr, "VRK needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
    return 1;
  }
  if (!displayReachable()) {
    std::fprintf(stderr, "VRK needs a display: the window system does not answer (%s).\n", displayProblem());
    return 1;
  }
  // What the demo's steps do not catch themselves still ends with a word and status 1, not
  // with the C++ runtime's abort.
  try {
    return runDemo();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "VRK: out of memory.\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "VRK: %s\n", error.what());
  }
  return 1;
}
