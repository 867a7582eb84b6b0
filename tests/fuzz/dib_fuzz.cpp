// libFuzzer target for the bitmap loader. Beyond memory safety it checks the loader's contract:
// an image comes back with no box, a failure with exactly one of the loader's messages.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const messages[] = {"Unknown DIB file format.", "Image file conversion error.",
                                         "Out of memory.", nullptr};
  const char* path = fuzz::inputAsFile(data, size);
  RgbImage* image = loadDibImage(path, fuzz::largestBytes);
  if (image) {
    if (fuzz::boxCount != 0 || !image->pixels || image->width <= 0 || image->height <= 0) std::abort();
    fuzz::consume(image);
  } else if (size == 0) {
    if (fuzz::boxCount != 1 || std::strncmp(fuzz::lastBox, "Failed to open DIB file ", 24)) std::abort();
  } else if (fuzz::boxCount != 1 || !fuzz::oneOf(fuzz::lastBox, messages)) {
    std::abort();
  }
  return 0;
}
