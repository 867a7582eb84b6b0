#include <cstddef>

#include "platform/backend.h"
#include "platform/window_system.h"

// The step-failure table a test sets, and the class registration and the close steps as the
// shell calls them: the table is checked here once for every backend, the class's flag is kept
// here once, and a destroyed window's queued messages go with it. The backend does each system
// call and nothing more (its open steps ask the table themselves, see backend.h).
namespace {
struct WindowStepState {
  bool failing[size_t(WindowStep::Count)] = {};
  bool classRegistered = false;  // true from a registration until an unregistering that succeeded
} steps;
}  // namespace

void setWindowStepFailing(WindowStep step, bool failing) { steps.failing[size_t(step)] = failing; }

bool windowStepFails(WindowStep step) { return steps.failing[size_t(step)]; }

bool registerWindowClass() {
  if (windowStepFails(WindowStep::RegisterWindowClass) || !systemRegisterWindowClass()) return false;
  steps.classRegistered = true;
  return true;
}

// Made to fail, the class stays registered, as a refused unregistering leaves it: the flag
// still says so, and the next close tries again.
bool unregisterWindowClass() {
  if (!steps.classRegistered || windowStepFails(WindowStep::UnregisterWindowClass)) return false;
  if (!systemUnregisterWindowClass()) return false;
  steps.classRegistered = false;
  return true;
}

bool windowClassRegistered() { return steps.classRegistered; }

// A release made to fail is still done, then reported as failed: what the shell must show is
// the report and that the close goes on, and a window or context left behind would fail every
// later open of the process (a class cannot be unregistered while a window of it lives).
bool releaseCurrentGlContext() {
  const bool done = systemReleaseCurrentGlContext();
  return done && !windowStepFails(WindowStep::ReleaseCurrentContext);
}

bool deleteGlContext(GlContextHandle context) {
  const bool done = context && systemDeleteGlContext(context);
  return done && !windowStepFails(WindowStep::DeleteContext);
}

bool releaseDrawable(WindowHandle window, DrawableHandle drawable) {
  const bool done = window && drawable && systemReleaseDrawable(window, drawable);
  return done && !windowStepFails(WindowStep::ReleaseDrawable);
}

// What the window was sent while it lived (a size on being shown, an activation on going)
// must not reach the demo once it is gone, whichever window comes next.
bool destroyWindow(WindowHandle window) {
  if (!window) return false;
  const bool done = systemDestroyWindow(window);
  dropWindowMessages(window);
  return done && !windowStepFails(WindowStep::DestroyWindow);
}
