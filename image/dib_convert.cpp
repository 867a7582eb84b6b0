#include "image/dib_convert.h"

#include <cstring>

namespace {
// One colour of a bit-field pixel: where its bits sit and how many there are.
struct MaskField {
  uint32_t mask;
  int shift;
  int bits;
};

struct Palette {
  unsigned char bgr[256][3];
};

// Source rows are padded to 4 bytes; sizes in 64 bits so that no header can wrap them.
uint64_t sourceRowBytes(int32_t width, int bitCount) {
  return (uint64_t(width) * uint64_t(bitCount) + 31) / 32 * 4;
}

uint64_t sourceRowPixelBytes(int32_t width, int bitCount) {
  return (uint64_t(width) * uint64_t(bitCount) + 7) / 8;
}

// Widens a field of `bits` bits to 8 by repeating its bits (5-bit 0x1F gives 0xFF, 3 gives 0x18),
// or scales a wider one to the nearest byte value.
unsigned char widenToByte(uint32_t value, int bits) {
  if (bits <= 0) return 0;
  if (bits > 8) {
    uint64_t top = (uint64_t(1) << bits) - 1;
    return static_cast<unsigned char>((uint64_t(value) * 255 + top / 2) / top);
  }
  uint32_t out = 0;
  int filled = 0;
  while (filled < 8) {
    out = (out << bits) | value;
    filled += bits;
  }
  return static_cast<unsigned char>(out >> (filled - 8));
}

MaskField maskField(uint32_t mask) {
  MaskField field = {mask, 0, 0};
  if (mask == 0) return field;
  while (!((mask >> field.shift) & 1)) ++field.shift;
  uint32_t span = mask >> field.shift;
  while (field.bits < 32 && (span >> field.bits)) ++field.bits;
  return field;
}

unsigned char fieldByte(uint32_t pixel, const MaskField& field) {
  return widenToByte((pixel & field.mask) >> field.shift, field.bits);
}

// Indices past the file's colour table give black.
void buildPalette(const DibSource& source, Palette& palette) {
  std::memset(&palette, 0, sizeof palette);
  const DibColour* table = dibColourTable(const_cast<DibInfoHeader*>(source.description));
  uint32_t count = source.colourCount < 256 ? source.colourCount : 256;
  for (uint32_t i = 0; i < count; ++i) {
    palette.bgr[i][0] = table[i].blue;
    palette.bgr[i][1] = table[i].green;
    palette.bgr[i][2] = table[i].red;
  }
}

void convertIndexedRow(const unsigned char* row, int32_t width, int bitCount,
                       const Palette& palette, unsigned char* out) {
  for (int32_t x = 0; x < width; ++x) {
    unsigned index;
    if (bitCount == 8) {
      index = row[x];
    } else if (bitCount == 4) {
      index = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    } else {
      index = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    std::memcpy(out + 3 * x, palette.bgr[index], 3);
  }
}

void convertMaskedRow(const unsigned char* row, int32_t width, int bitCount,
                      const MaskField fields[3], unsigned char* out) {
  for (int32_t x = 0; x < width; ++x) {
    uint32_t pixel;
    if (bitCount == 16) {
      pixel = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
    } else {
      const unsigned char* p = row + 4 * uint64_t(x);
      pixel = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    out[3 * x] = fieldByte(pixel, fields[2]);
    out[3 * x + 1] = fieldByte(pixel, fields[1]);
    out[3 * x + 2] = fieldByte(pixel, fields[0]);
  }
}

bool convertRows(const DibSource& source, unsigned char* target) {
  const DibInfoHeader& d = *source.description;
  int bitCount = d.bitCount;
  uint64_t rows = d.height < 0 ? -int64_t(d.height) : d.height;
  uint64_t stride = sourceRowBytes(d.width, bitCount);
  // The last row may lack its padding; every pixel byte must be in the file.
  if (rows - 1 > source.bitsAvailable / stride ||
      (rows - 1) * stride + sourceRowPixelBytes(d.width, bitCount) > source.bitsAvailable) {
    return false;
  }

  Palette palette;
  MaskField fields[3];
  if (bitCount <= 8) buildPalette(source, palette);
  if (d.compression == dibBitfields) {
    for (int i = 0; i < 3; ++i) fields[i] = maskField(source.masks[i]);
  } else if (bitCount == 16) {  // 5-5-5, top bit unused
    fields[0] = maskField(0x7C00), fields[1] = maskField(0x03E0), fields[2] = maskField(0x001F);
  } else {  // 32 bits: blue, green, red and an unused byte
    fields[0] = maskField(0xFF0000), fields[1] = maskField(0xFF00), fields[2] = maskField(0xFF);
  }

  uint64_t targetStride = dib24RowBytes(d.width);
  for (uint64_t y = 0; y < rows; ++y) {
    uint64_t fileRow = d.height < 0 ? rows - 1 - y : y;  // top-down files arrive bottom first
    const unsigned char* in = source.bits + fileRow * stride;
    unsigned char* out = target + y * targetStride;
    if (bitCount == 24) {
      std::memcpy(out, in, uint64_t(d.width) * 3);
    } else if (bitCount <= 8) {
      convertIndexedRow(in, d.width, bitCount, palette, out);
    } else {
      convertMaskedRow(in, d.width, bitCount, fields, out);
    }
  }
  return true;
}

// Run-length pixels: rows from the bottom, x and y move by runs, end-of-line, delta and
// end-of-bitmap codes. Pixels past the right edge are dropped, a move past the top ends the
// picture, and so does the end of the data: what was not written stays black.
struct RunWriter {
  unsigned char* target;
  uint64_t stride;
  int64_t width, height;
  int64_t x, y;
  const Palette* palette;

  // Pixels of this row that a run of n starting at x may write.
  int64_t room(int64_t n) const {
    if (y >= height || x >= width) return 0;
    return n < width - x ? n : width - x;
  }
  unsigned char* at() const { return target + y * stride + 3 * x; }
};

void putRun(RunWriter& w, unsigned count, unsigned value, bool nibbles) {
  int64_t n = w.room(count);
  unsigned char* out = w.at();
  const unsigned char* first = w.palette->bgr[nibbles ? value >> 4 : value];
  const unsigned char* second = w.palette->bgr[nibbles ? value & 0x0F : value];
  for (int64_t i = 0; i < n; ++i, out += 3) std::memcpy(out, (i & 1) ? second : first, 3);
  w.x += count;
}

void putAbsolute(RunWriter& w, const unsigned char* p, unsigned count, bool nibbles) {
  int64_t n = w.room(count);
  unsigned char* out = w.at();
  for (int64_t i = 0; i < n; ++i, out += 3) {
    unsigned index = nibbles ? ((i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4) : p[i];
    std::memcpy(out, w.palette->bgr[index], 3);
  }
  w.x += count;
}

void decodeRuns(const DibSource& source, const Palette& palette, unsigned char* target) {
  const DibInfoHeader& d = *source.description;
  bool nibbles = d.compression == dibRle4;
  RunWriter w = {target, dib24RowBytes(d.width), d.width, d.height, 0, 0, &palette};
  const unsigned char* p = source.bits;
  uint64_t left = source.bitsAvailable;
  while (left >= 2 && w.y < w.height) {
    unsigned count = p[0], value = p[1];
    p += 2, left -= 2;
    if (count > 0) {  // a run of one index, or of two alternating nibbles
      putRun(w, count, value, nibbles);
      continue;
    }
    if (value == 0) {  // end of line
      w.x = 0, ++w.y;
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // delta: move right and up
      if (left < 2) return;
      w.x += p[0], w.y += p[1];
      p += 2, left -= 2;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      uint64_t bytes = nibbles ? (value + 1) / 2 : value;
      uint64_t padded = (bytes + 1) & ~uint64_t(1);
      if (bytes > left) return;
      putAbsolute(w, p, value, nibbles);
      padded = padded < left ? padded : left;
      p += padded, left -= padded;
    }
  }
}
}  // namespace

bool convertDibTo24(const DibSource& source, unsigned char* target) {
  const DibInfoHeader& d = *source.description;
  if (d.width <= 0 || d.height == 0 || source.bitsAvailable == 0) return false;
  switch (d.compression) {
    case dibRgb:
      if (d.bitCount != 1 && d.bitCount != 4 && d.bitCount != 8 && d.bitCount != 16 &&
          d.bitCount != 24 && d.bitCount != 32) {
        return false;
      }
      return convertRows(source, target);
    case dibBitfields:
      if (d.bitCount != 16 && d.bitCount != 32) return false;
      return convertRows(source, target);
    case dibRle8:
    case dibRle4: {
      // Run-length bitmaps are bottom-up by definition.
      if (d.height < 0 || d.bitCount != (d.compression == dibRle8 ? 8 : 4)) return false;
      Palette palette;
      buildPalette(source, palette);
      decodeRuns(source, palette, target);
      return true;
    }
    default:
      return false;
  }
}
