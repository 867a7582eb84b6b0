/*
 * Sends each box to the test hook when one is set, otherwise to the backend's system box, and
 * writes caption and text to standard error when that box cannot be shown.
 */
#include "platform/message_box.h"

#include <cstdio>

#include "platform/backend.h"

namespace {
struct MessageBoxState {
  MessageBoxHook hook = nullptr;
} boxes;

// A box that cannot appear must not lose its text: it goes to stderr.
BoxAnswer reportOnStderr(const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  return BoxAnswer::None;
}
}  // namespace

void setMessageBoxHook(MessageBoxHook hook) { boxes.hook = hook; }

BoxAnswer showMessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon,
                         bool ownedByFocusWindow) {
  // The hook takes no owner flag, so ownedByFocusWindow plays no part while a hook is set.
  if (boxes.hook) return boxes.hook(text, caption, buttons, icon);
  BoxAnswer answer = BoxAnswer::None;
  if (!showSystemBox(text, caption, buttons, icon, ownedByFocusWindow, &answer))
    return reportOnStderr(text, caption);
  return answer;
}
