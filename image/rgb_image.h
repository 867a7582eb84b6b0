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

// The largest block the demo's loaders will allocate: a bigger picture is "Out of memory."
// rather than a gamble on the system's overcommitted memory (a 16-bit header can ask for 12 GB).
constexpr uint64_t largestImageBytes = uint64_t(1) << 28;

// largestBytes bounds every block a load allocates; the fuzzers pass a small one, so that the
// many inputs that declare huge pictures are refused at once instead of each allocating megabytes.
RgbImage* loadDibImage(const char* path, uint64_t largestBytes = largestImageBytes);
RgbImage* loadDibImage(const wchar_t* path, uint64_t largestBytes = largestImageBytes);
RgbImage* loadRgbImage(const char* path, uint64_t largestBytes = largestImageBytes);
RgbImage* loadRgbImage(const wchar_t* path, uint64_t largestBytes = largestImageBytes);

// Shows text in an "Error" box owned by the focus window, while reportImageErrors is set.
void reportImageError(const char* text);
// "<opening><path>.\n", then the system's reason ("Permission denied.") when the file is there
// but could not be opened or mapped; the path is cut short if the text would pass 255 characters.
void reportOpenFailure(const char* opening, const char* path);

