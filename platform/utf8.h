#pragma once
// Wide text as UTF-8, the form the loaders' boxes and POSIX file names take.
#include <cstddef>

// Writes a wide text as UTF-8 into out (always terminated, cut short if it does not fit). Wide
// text is UTF-16 where wchar_t has 16 bits (Windows): a surrogate pair is one character there.
void wideToUtf8(const wchar_t* text, char* out, size_t outSize);
