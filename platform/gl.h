#pragma once
// OpenGL 1.1 and GLU for the demo's drawing code, the same on every system: Windows wants its
// own header before GL's, and each system's GLU spells its callback type its own way. Builds
// that draw through OpenGL ES 2 or WebGL (VRK_GL1ES) get the same calls from our own layer.
#if defined(VRK_GL1ES)
#include "platform/gl1es/gl1es.h"
#else
#ifdef _WIN32
#include "platform/win32/windows_api.h"
#endif
#include <GL/gl.h>
#include <GL/glu.h>
#endif
#ifndef GLAPIENTRY
#define GLAPIENTRY APIENTRY  // Windows' GL header names the convention only this way
#endif

// What the tessellator takes for a callback; the callbacks themselves are GLAPIENTRY functions
// (the system's own calling convention on 32-bit Windows).
using GluTessCallback = void(GLAPIENTRY*)();
