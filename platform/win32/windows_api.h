#pragma once
// <windows.h> as the whole platform layer takes it: lean, and without the min and max macros
// that would shadow the standard library's.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
