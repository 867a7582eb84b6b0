// libFuzzer target for the SGI loader: no read or write outside a buffer, no leak, and a failure
// is exactly one of the loader's messages; a record without pixels said "Out of memory.".
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::inputAsFile(data, size);
  RgbImage* image = loadRgbImage(path, fuzz::largestBytes);
  if (!image) {
    if (fuzz::boxCount != 1 ||
        (std::strcmp(fuzz::lastBox, "Invalid rgb file.") && std::strcmp(fuzz::lastBox, "Out of memory."))) {
      std::abort();
    }
    return 0;
  }
  bool outOfMemory = fuzz::boxCount == 1 && !std::strcmp(fuzz::lastBox, "Out of memory.");
  if (image->pixels ? fuzz::boxCount != 0 : !outOfMemory) std::abort();
  fuzz::consume(image);
  return 0;
}
