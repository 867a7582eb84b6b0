// Message boxes as dialogs in the page, with the caption, text and buttons of the desktop's
// boxes. The demo waits for the answer while the page goes on (the wait yields to the browser).
#include <emscripten.h>

#include "platform/backend.h"
#include "platform/web/page.h"

namespace {
// clang-format off
EM_ASYNC_JS(int, pageShowBox, (const char* text, const char* caption, int yesNo, int icon), {
  return await Module.vrkPage.showBox(UTF8ToString(text), UTF8ToString(caption), !!yesNo, icon);
});
// clang-format on
}  // namespace

bool showSystemBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon, bool,
                   BoxAnswer* answer) {
  const int picked = pageShowBox(text, caption, buttons == BoxButtons::YesNo ? 1 : 0, int(icon));
  // The demo goes on from a browser timer, not from the dialog's promise: an end that follows a
  // box (a failed start) then reaches the page as the end, not as an uncaught error.
  yieldToPage(0);
  if (picked < 0) return false;
  *answer = BoxAnswer(picked);
  return true;
}
