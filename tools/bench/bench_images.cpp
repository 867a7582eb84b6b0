// bench_images: how long the bitmap loader takes for a 2048 x 2048 24-bit file and a 2048 x 2048
// 8-bit run-length file, against reading the same bytes from the (cached) file.
// Prints best-of-N times and their ratio. Usage: bench_images [repeats]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/rgb_image.h"

namespace {
using Bytes = std::vector<unsigned char>;
const int side = 2048;

// Both writers are little-endian: put16 appends the low byte, then the high one, and put32 writes
// its low half before its high half, so 2048 becomes 00 08 00 00.
void put16(Bytes& b, uint32_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8 & 0xFF); }
void put32(Bytes& b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); }

Bytes bitmapFile(uint16_t bitCount, uint32_t compression, const Bytes& palette, const Bytes& bits) {
  Bytes out = {'B', 'M'};
  // The pixel bits start after the 14-byte file header, the 40-byte info header and the palette:
  // 54 for the 24-bit file, and 54 + 1024 = 1078 for the 8-bit one.
  uint32_t offset = uint32_t(14 + 40 + palette.size());
  put32(out, uint32_t(offset + bits.size())), put32(out, 0), put32(out, offset);
  // The height is positive and equal to the width, with one plane.
  put32(out, 40), put32(out, side), put32(out, side), put16(out, 1), put16(out, bitCount);
  put32(out, compression), put32(out, uint32_t(bits.size())), put32(out, 2835), put32(out, 2835);
  put32(out, 0), put32(out, 0);
  out.insert(out.end(), palette.begin(), palette.end());
  out.insert(out.end(), bits.begin(), bits.end());
  return out;
}

// A linear congruential generator with a fixed seed, so every run builds the same run-length file;
// it returns the upper 24 bits of the state.
uint32_t nextRandom() {
  static uint32_t state = 12345;
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

Bytes truecolourBits() {
  // 2048 pixels of 3 bytes make 6144 bytes per row, which is a multiple of 4, so the rows need no
  // padding.
  Bytes bits(size_t(side) * side * 3);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 7 + (i >> 13));
  return bits;
}

// Rows of runs (1 to 24 pixels) mixed with absolute runs (3 to 12 pixels), as a paint program
// would write a picture with flat areas and detail.
Bytes runLengthBits() {
  Bytes bits;
  for (int y = 0; y < side; ++y) {
    int x = 0;
    while (x < side) {
      int left = side - x;
      // Two draws in three give an encoded run (count, colour index), and the rest give an
      // absolute run.
      if (nextRandom() % 3) {
        int n = 1 + int(nextRandom() % 24);
        // The run is clipped to the pixels left, so no row ever passes side.
        n = n < left ? n : left;
        bits.push_back(uint8_t(n)), bits.push_back(uint8_t(nextRandom()));
        x += n;
      } else {
        int n = 3 + int(nextRandom() % 10);
        if (n > left) n = left;
        // Absolute mode needs at least 3 pixels, because counts 0 to 2 after a 0 byte are escapes.
        // A remainder of 1 or 2 is therefore written as an encoded run of colour 7.
        if (n < 3) {
          bits.push_back(uint8_t(n)), bits.push_back(7);
        } else {
          bits.push_back(0), bits.push_back(uint8_t(n));
          for (int i = 0; i < n; ++i) bits.push_back(uint8_t(nextRandom()));
          // Absolute runs keep the data word-aligned: n = 5 writes 0, 5, five indices, then one
          // pad byte.
          if (n & 1) bits.push_back(0);
        }
        x += n;
      }
    }
    bits.push_back(0), bits.push_back(0);
  }
  bits.push_back(0), bits.push_back(1);
  return bits;
}

double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Any failed run ends the process. With repeats of 0 or less, the result stays at 1e9.
double bestOf(int repeats, bool (*run)(const char*), const char* path) {
  double best = 1e9;
  for (int i = 0; i < repeats; ++i) {
    double start = seconds();
    if (!run(path)) {
      std::fprintf(stderr, "failed on %s\n", path);
      std::exit(1);
    }
    double took = seconds() - start;
    best = took < best ? took : best;
  }
  return best;
}

bool readWholeFile(const char* path) {
  int file = open(path, O_RDONLY);
  if (file < 0) return false;
  off_t size = lseek(file, 0, SEEK_END);
  unsigned char* buffer = static_cast<unsigned char*>(std::malloc(size_t(size)));
  // ok is true only if one pread delivers every byte of the file.
  bool ok = buffer && pread(file, buffer, size_t(size), 0) == size;
  // Touch the bytes once, as any decoder must.
  unsigned sum = 0;
  for (off_t i = 0; ok && i < size; i += 64) sum += buffer[i];
  // Using the sum keeps the touching loop from being dropped as dead code.
  if (sum == 1) std::puts("");
  std::free(buffer);
  close(file);
  return ok;
}

bool loadAndFree(const char* path) {
  RgbImage* image = loadDibImage(path);
  if (!image) return false;
  // The loader's result holds two heap blocks, the pixels and the image, and each is freed on its
  // own.
  std::free(image->pixels);
  std::free(image);
  return true;
}

void measure(const char* label, const std::string& path, size_t bytes, int repeats) {
  double read = bestOf(repeats, readWholeFile, path.c_str());
  double load = bestOf(repeats, loadAndFree, path.c_str());
  std::printf("%-28s %9zu bytes  read %7.2f ms  load %7.2f ms  ratio %5.2f\n", label, bytes,
              read * 1e3, load * 1e3, load / read);
}
}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument gives 0 repeats.
  int repeats = argc > 1 ? std::atoi(argv[1]) : 15;
  char folder[] = "/tmp/vrk-bench.XXXXXX";
  if (!mkdtemp(folder)) return 1;
  Bytes palette;
  // 256 entries of four bytes each, the fourth always 0, make a 1024-byte palette.
  for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0});
  struct {
    const char* label;
    Bytes file;
  } files[] = {
      {"2048 x 2048, 24 bits", bitmapFile(24, 0, {}, truecolourBits())},
      {"2048 x 2048, 8-bit RLE", bitmapFile(8, 1, palette, runLengthBits())},
  };
  for (auto& f : files) {
    // Both files use the same path, and each is removed after it is measured.
    std::string path = std::string(folder) + "/bench.bmp";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(f.file.data(), 1, f.file.size(), out) != f.file.size()) return 1;
    std::fclose(out);
    measure(f.label, path, f.file.size(), repeats);
    std::remove(path.c_str());
  }
  rmdir(folder);
  return 0;
}
