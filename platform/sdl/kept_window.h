#pragma once
// On Wayland the window F1 closes is kept for the next open (window_system.cpp, keepWindow).
// Destroys it when it was not taken: a box must not come up over a frozen picture of the demo.
void dropKeptWindow();
