// SGI image files: three channels of one byte, verbatim or run-length encoded, in either byte
// order. Read through positioned reads; whatever a file fails to supply reads as 0, and no
// table entry or packet can make the loader read or write outside its buffers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/rgb_image.h"
#include "platform/file_map.h"
#include "platform/utf8.h"

namespace {
const char* const outOfMemory = "Out of memory.";
const char* const invalidFile = "Invalid rgb file.";

enum : uint64_t { headerBytes = 512, bufferRowsPerWidth = 256 };

// The open reader. Every block is null until allocated; the reader owns them and the file.
struct RgbFile {
  uint16_t magic, type, dimension, width, height, channels;  // host order; magic as read
  int file;
  unsigned char* packets;  // one row's compressed bytes
  unsigned char* red;
  unsigned char* green;
  unsigned char* blue;
  uint32_t* rowStarts;   // RLE only, host order
  uint32_t* rowLengths;  // RLE only, host order
};

bool bigEndianFile(const RgbFile* reader) {
  unsigned char bytes[2];
  std::memcpy(bytes, &reader->magic, 2);
  return bytes[0] == 0x01;
}

bool runLengthEncoded(const RgbFile* reader) { return (reader->type >> 8) == 1; }

uint64_t bufferBytes(const RgbFile* reader) {
  uint64_t bytes = bufferRowsPerWidth * reader->width;
  return bytes ? bytes : 1;
}

uint64_t tableEntries(const RgbFile* reader) {
  return uint64_t(reader->height) * reader->channels;
}

uint16_t swap16(uint16_t v) { return uint16_t(v >> 8 | v << 8); }
uint32_t swap32(uint32_t v) {
  return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
}

void closeRgbFile(RgbFile* reader) {
  if (!reader) return;
  closeFile(reader->file);
  std::free(reader->packets);
  std::free(reader->red);
  std::free(reader->green);
  std::free(reader->blue);
  std::free(reader->rowStarts);
  std::free(reader->rowLengths);
  std::free(reader);
}

// Reads the header words; false when the first two bytes are no magic of either byte order.
// Two bytes a channel is refused too: the loader reads one byte a sample.
bool readHeader(RgbFile* reader) {
  uint16_t words[6] = {};
  readFileAt(reader->file, 0, words, sizeof words);
  unsigned char magic[2];
  std::memcpy(magic, words, 2);
  bool big = magic[0] == 0x01 && magic[1] == 0xDA;
  if (!big && !(magic[0] == 0xDA && magic[1] == 0x01)) return false;
  if (big) {
    for (int i = 1; i < 6; ++i) words[i] = swap16(words[i]);
  }
  reader->magic = words[0], reader->type = words[1], reader->dimension = words[2];
  reader->width = words[3], reader->height = words[4], reader->channels = words[5];
  return (reader->type & 0xFF) != 2;
}

bool allocateBuffers(RgbFile* reader, uint64_t largestBytes) {
  uint64_t bytes = bufferBytes(reader);
  if (bytes > largestBytes) return false;
  reader->packets = static_cast<unsigned char*>(std::calloc(1, bytes));
  reader->red = static_cast<unsigned char*>(std::calloc(1, bytes));
  reader->green = static_cast<unsigned char*>(std::calloc(1, bytes));
  reader->blue = static_cast<unsigned char*>(std::calloc(1, bytes));
  return reader->packets && reader->red && reader->green && reader->blue;
}

// Entries the file does not hold stay 0: such rows read as empty.
bool loadTables(RgbFile* reader, uint64_t largestBytes) {
  uint64_t bytes = tableEntries(reader) * 4;
  if (bytes > largestBytes) return false;
  reader->rowStarts = static_cast<uint32_t*>(std::calloc(1, bytes ? bytes : 1));
  reader->rowLengths = static_cast<uint32_t*>(std::calloc(1, bytes ? bytes : 1));
  if (!reader->rowStarts || !reader->rowLengths) return false;
  readFileAt(reader->file, headerBytes, reader->rowStarts, bytes);
  readFileAt(reader->file, headerBytes + bytes, reader->rowLengths, bytes);
  if (bigEndianFile(reader)) {
    for (uint64_t i = 0; i < tableEntries(reader); ++i) {
      reader->rowStarts[i] = swap32(reader->rowStarts[i]);
      reader->rowLengths[i] = swap32(reader->rowLengths[i]);
    }
  }
  return true;
}

template <typename Path>
RgbFile* openRgbFile(const Path* path, const char* pathText, uint64_t largestBytes) {
  RgbFile* reader = static_cast<RgbFile*>(std::calloc(1, sizeof(RgbFile)));
  if (!reader) {
    reportImageError(outOfMemory);
    return nullptr;
  }
  reader->file = openFileForReading(path);
  if (reader->file < 0) {
    reportOpenFailure("Failed to open image file ", pathText);
    std::free(reader);
    return nullptr;
  }
  if (!readHeader(reader)) {
    reportImageError(invalidFile);
    closeRgbFile(reader);
    return nullptr;
  }
  if (!allocateBuffers(reader, largestBytes) ||
      (runLengthEncoded(reader) && !loadTables(reader, largestBytes))) {
    reportImageError(outOfMemory);
    closeRgbFile(reader);
    return nullptr;
  }
  return reader;
}

// Packets: count byte c, n = c & 0x7F; 0 ends the row, a set high bit means n literal bytes,
// a clear one n copies of the next byte. Decoding stops at the row's end, at the end of its
// packet bytes, or at a zero count, whichever comes first.
void decodeRow(const unsigned char* packets, uint64_t length, unsigned char* row, uint64_t width) {
  uint64_t in = 0, out = 0;
  while (in < length && out < width) {
    unsigned c = packets[in++];
    uint64_t n = c & 0x7F;
    if (n == 0) return;
    if (c & 0x80) {
      for (; n > 0 && in < length && out < width; --n) row[out++] = packets[in++];
      in += n;  // literals past the row's end are skipped
    } else {
      if (in >= length) return;
      unsigned char value = packets[in++];
      for (; n > 0 && out < width; --n) row[out++] = value;
    }
  }
}

// Files with fewer than three channels give grey: every channel repeats channel 0 (the second
// channel of a two-channel file is its alpha, not green).
void readRgbRow(RgbFile* reader, unsigned char* row, uint32_t y, uint32_t z) {
  uint64_t width = reader->width;
  if (reader->channels < 3) z = 0;
  std::memset(row, 0, width ? width : 1);
  if (!runLengthEncoded(reader)) {
    uint64_t at = headerBytes + (uint64_t(z) * reader->height + y) * width;
    readFileAt(reader->file, at, row, width);
    return;
  }
  uint64_t entry = y + uint64_t(z) * reader->height;
  if (entry >= tableEntries(reader)) return;
  uint64_t length = reader->rowLengths[entry];
  if (length > bufferBytes(reader)) length = bufferBytes(reader);
  length = readFileAt(reader->file, reader->rowStarts[entry], reader->packets, length);
  decodeRow(reader->packets, length, row, width);
}

void readRgbPixels(RgbFile* reader, RgbImage* image, uint64_t largestBytes) {
  uint64_t bytes = (uint64_t(reader->width) + 1) * (uint64_t(reader->height) + 1) * 4;
  image->pixels = bytes <= largestBytes ? static_cast<unsigned char*>(std::malloc(bytes)) : nullptr;
  if (!image->pixels) {
    reportImageError(outOfMemory);
    return;
  }
  unsigned char* out = image->pixels;
  for (uint32_t y = 0; y < reader->height; ++y) {
    readRgbRow(reader, reader->red, y, 0);
    readRgbRow(reader, reader->green, y, 1);
    readRgbRow(reader, reader->blue, y, 2);
    for (uint32_t x = 0; x < reader->width; ++x) {
      *out++ = reader->red[x];
      *out++ = reader->green[x];
      *out++ = reader->blue[x];
    }
  }
}

template <typename Path>
RgbImage* loadRgb(const Path* path, const char* pathText, uint64_t largestBytes) {
  RgbFile* reader = openRgbFile(path, pathText, largestBytes);
  if (!reader) return nullptr;
  RgbImage* image = static_cast<RgbImage*>(std::malloc(sizeof(RgbImage)));
  if (!image) {
    reportImageError(outOfMemory);
    closeRgbFile(reader);
    return nullptr;
  }
  image->width = reader->width;
  image->height = reader->height;
  image->pixels = nullptr;
  readRgbPixels(reader, image, largestBytes);
  closeRgbFile(reader);
  return image;
}
}  // namespace

RgbImage* loadRgbImage(const char* path, uint64_t largestBytes) {
  return loadRgb(path, path ? path : "(null)", largestBytes);
}

RgbImage* loadRgbImage(const wchar_t* path, uint64_t largestBytes) {
  char pathText[256];
  wideToUtf8(path, pathText, sizeof pathText);
  return loadRgb(path, pathText, largestBytes);
}
