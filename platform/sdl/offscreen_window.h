#pragma once
// The hidden window that holds the offscreen context (offscreen_gl.cpp); null while none is
// open. A capture that reads the window's own back buffer takes its size from it.
struct SDL_Window;
SDL_Window* offscreenWindow();
