#pragma once
// The MessageBox flags of each kind of box, apart from the call so that a test can pin them
// without a screen.
#include "platform/message_box.h"

// The button set and the icon, nothing more: no default button, no modality beyond the
// system's own default for a box with or without an owner.
unsigned boxFlags(BoxButtons buttons, BoxIcon icon);
