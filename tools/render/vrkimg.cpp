// vrkimg FILE OUT.ppm: loads a bitmap or SGI image the way the demo would and writes it as a
// binary PPM, top row first, so textures can be checked before they go into Data/.
// On failure the loader's message goes to standard error and the exit status is 1.
#include <cstdio>
#include <cstdlib>

#include "image/rgb_image.h"
#include "platform/message_box.h"

namespace {
BoxAnswer printMessage(const char* text, const char*, BoxButtons, BoxIcon) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  return BoxAnswer::Ok;
}

// SGI files start with their magic in either byte order; everything else goes to the bitmap
// loader, which explains what it cannot read.
bool looksLikeSgi(const char* path) {
  unsigned char magic[2] = {0, 0};
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  size_t got = std::fread(magic, 1, 2, file);
  std::fclose(file);
  return got == 2 && ((magic[0] == 0x01 && magic[1] == 0xDA) || (magic[0] == 0xDA && magic[1] == 0x01));
}

bool writePpm(const RgbImage* image, const char* path) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
  size_t row = size_t(image->width) * 3;
  bool ok = true;
  for (int32_t y = image->height - 1; y >= 0 && ok; --y) {
    ok = std::fwrite(image->pixels + size_t(y) * row, 1, row, out) == row;
  }
  return std::fclose(out) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vrkimg FILE OUT.ppm\n");
    return 2;
  }
  setMessageBoxHook(printMessage);
  RgbImage* image = looksLikeSgi(argv[1]) ? loadRgbImage(argv[1]) : loadDibImage(argv[1]);
  if (!image) return 1;
  int status = 0;
  if (!image->pixels) {
    status = 1;  // the loader has said why ("Out of memory.")
  } else if (!writePpm(image, argv[2])) {
    std::fprintf(stderr, "Cannot write %s.\n", argv[2]);
    status = 1;
  }
  std::free(image->pixels);
  std::free(image);
  return status;
}
