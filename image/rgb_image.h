#pragma once
#include <cstdint>

// A decoded picture: tightly packed red-green-blue bytes, bottom row first.
// The record and its pixel block are separate malloc blocks owned by the caller:
// free the pixels (if not null), then the record.
struct RgbImage {
  int32_t width;
  int32_t height;
  unsigned char* pixels;
};

// While non-zero, the image loaders explain each failure in an "Error" box.
extern unsigned char reportImageErrors;

RgbImage* loadDibImage(const char* path);
RgbImage* loadDibImage(const wchar_t* path);
RgbImage* loadRgbImage(const char* path);
RgbImage* loadRgbImage(const wchar_t* path);

// Shows text in an "Error" box owned by the focus window, while reportImageErrors is set.
void reportImageError(const char* text);
// "<opening><path>.\n", the path cut short if the text would pass 255 characters.
void reportOpenFailure(const char* opening, const char* path);

// The largest pixel block the loaders will allocate: a bigger picture is "Out of memory."
// rather than a gamble on the system's overcommitted memory (a 16-bit header can ask for 12 GB).
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr uint64_t largestImageBytes = uint64_t(1) << 22;  // small pictures keep fuzzing fast
#else
constexpr uint64_t largestImageBytes = uint64_t(1) << 28;
#endif
