#pragma once
// Modal message boxes. A box that cannot be shown (no display, no fonts for it) still tells:
// its caption and text go to standard error, and the answer is None.

enum class BoxButtons { Ok, YesNo };
// None: text and buttons only, as the image loaders report.
enum class BoxIcon { Question, Exclamation, Stop, Information, None };
// None: the box could not be shown and nobody answered.
enum class BoxAnswer { Ok, Yes, No, None };

// Owner: the demo window when it has the keyboard focus (nullptr: no owner).
BoxAnswer showMessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon,
                         bool ownedByFocusWindow = false);

// Test seam: while set, every box goes to this function instead of the screen.
using MessageBoxHook = BoxAnswer (*)(const char* text, const char* caption, BoxButtons buttons,
                                     BoxIcon icon);
void setMessageBoxHook(MessageBoxHook hook);
