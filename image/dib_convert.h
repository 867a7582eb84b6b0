#pragma once
// The image library's own 24-bit conversion of a bitmap's pixel bits, decided the way the
// bitmap format defines each pixel form. Internal to image/.
#include <cstdint>

// The 40-byte info header as it is read from a file (also the source description's head).
struct DibInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t imageSize;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t coloursUsed;
  uint32_t coloursImportant;
};
static_assert(sizeof(DibInfoHeader) == 40);

struct DibColour {
  uint8_t blue, green, red, reserved;
};

enum : uint32_t { dibRgb = 0, dibRle8 = 1, dibRle4 = 2, dibBitfields = 3 };

// The source description is one block: the header, then its colour table.
inline DibColour* dibColourTable(DibInfoHeader* description) {
  return reinterpret_cast<DibColour*>(description + 1);
}

// Bytes of one 24-bit row of the converted image, padded to a multiple of 4.
inline uint64_t dib24RowBytes(int32_t width) { return (uint64_t(width) * 3 + 3) & ~uint64_t(3); }

// What the conversion reads: the description with colourCount table entries, the bit-field
// masks (red, green, blue; used with dibBitfields only), and the bytes from the pixel bits to
// the end of the file.
struct DibSource {
  const DibInfoHeader* description;
  uint32_t colourCount;
  uint32_t masks[3];
  const unsigned char* bits;
  uint64_t bitsAvailable;
};

// Writes |height| rows of width blue-green-red pixels, rows padded to 4 bytes, bottom row first
// whatever the source's row order. target is zero-filled by the caller: pixels that a
// run-length source leaves out stay black. False when the source is refused: an unsupported
// form, or rows shorter than the picture needs.
bool convertDibTo24(const DibSource& source, unsigned char* target);
