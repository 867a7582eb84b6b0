#pragma once
// The GL extension entry points of the offscreen context, looked up by each backend in its own
// way (SDL's loader, WGL). Null when the context has no such function.
void* offscreenGlProc(const char* name);
