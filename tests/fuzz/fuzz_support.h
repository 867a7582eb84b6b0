#pragma once
// Shared by the loader fuzzers: each input becomes a file (an in-memory one, reached by path,
// since the loaders take paths), and every box the library shows is checked and counted.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/rgb_image.h"
#include "platform/message_box.h"

namespace fuzz {
// The loaders' ceiling in the fuzz runs: most inputs declare large pictures, and refusing them
// at 64 KB instead of the demo's 256 MB keeps every run a few microseconds long.
constexpr uint64_t largestBytes = uint64_t(1) << 16;

inline int boxCount = 0;
inline char lastBox[256];

inline BoxAnswer countBox(const char* text, const char*, BoxButtons, BoxIcon) {
  ++boxCount;
  std::snprintf(lastBox, sizeof lastBox, "%s", text);
  return BoxAnswer::Ok;
}

// The path of a file holding exactly this input.
inline const char* inputAsFile(const uint8_t* data, size_t size) {
  static int file = -1;
  static char path[64];
  if (file < 0) {
    file = memfd_create("vrk-fuzz-input", 0);
    if (file < 0) std::abort();
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
    setMessageBoxHook(countBox);
  }
  if (ftruncate(file, 0) != 0 || (size && pwrite(file, data, size, 0) != ssize_t(size))) std::abort();
  boxCount = 0;
  return path;
}

// Reads every pixel byte the record claims (ASan checks the block is that large), then frees.
inline void consume(RgbImage* image) {
  if (image->pixels) {
    unsigned sum = 0;
    size_t bytes = size_t(image->width) * size_t(image->height) * 3;
    for (size_t i = 0; i < bytes; ++i) sum += image->pixels[i];
    if (sum == 0xFFFFFFFF) std::puts("");
    std::free(image->pixels);
  }
  std::free(image);
}

inline bool oneOf(const char* text, const char* const* known) {
  for (; *known; ++known) {
    if (std::strcmp(text, *known) == 0) return true;
  }
  return false;
}
}  // namespace fuzz
