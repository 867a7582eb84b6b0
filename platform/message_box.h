#pragma once
// Modal message boxes. A box that cannot be shown (no display, no fonts for it) still tells:
// its caption and text go to standard error and the default answer comes back.

enum class BoxButtons { Ok, YesNo };
enum class BoxIcon { Question, Exclamation, Stop, Information };
enum class BoxAnswer { Ok, Yes, No };

// Owner: the demo window when it has the keyboard focus (nullptr: no owner).
BoxAnswer showMessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon,
                         bool ownedByFocusWindow = false);

// Test seam: while set, every box goes to this function instead of the screen.
using MessageBoxHook = BoxAnswer (*)(const char* text, const char* caption, BoxButtons buttons,
                                     BoxIcon icon);
void setMessageBoxHook(MessageBoxHook hook);
