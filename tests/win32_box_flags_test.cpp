// Each kind of box with its exact MessageBox flags: an added default button, a changed icon
// or a lost button set shows here, without a screen. Which kind each box of the demo is, the
// shell test pins.
#include <gtest/gtest.h>

#include "platform/win32/box_flags.h"
#include "platform/win32/windows_api.h"

namespace {
struct BoxFlagsCase {
  const char* kind;
  BoxButtons buttons;
  BoxIcon icon;
  unsigned flags;
};

TEST(BoxFlags, EachKindOfBoxHasItsExactFlags) {
  const BoxFlagsCase cases[] = {
      {"the start question", BoxButtons::YesNo, BoxIcon::Question, MB_YESNO | MB_ICONQUESTION},
      {"the refused mode", BoxButtons::YesNo, BoxIcon::Exclamation, MB_YESNO | MB_ICONEXCLAMATION},
      {"the refused mode's ending", BoxButtons::Ok, BoxIcon::Stop, MB_OK | MB_ICONSTOP},
      {"a window or context failure", BoxButtons::Ok, BoxIcon::Exclamation, MB_OK | MB_ICONEXCLAMATION},
      {"an image loader's error", BoxButtons::Ok, BoxIcon::None, MB_OK},
      {"a close failure", BoxButtons::Ok, BoxIcon::Information, MB_OK | MB_ICONINFORMATION},
  };
  for (const BoxFlagsCase& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(boxFlags(c.buttons, c.icon), c.flags);
  }
  // The values the system reads, as its headers give them.
  static_assert(MB_YESNO == 0x4 && MB_ICONQUESTION == 0x20 && MB_ICONEXCLAMATION == 0x30 &&
                MB_ICONSTOP == 0x10 && MB_ICONINFORMATION == 0x40 && MB_OK == 0);
}
}  // namespace
