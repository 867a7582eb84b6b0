// Bitmap (DIB) files, with or without the 14-byte file header, in the 12-byte core or the 40-byte
// info header form, read through a read-only mapping and converted to 24 bits by our own code.
// Every read is checked against the mapping: the file is data from anywhere.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/dib_convert.h"
#include "image/rgb_image.h"
#include "platform/file_map.h"
#include "platform/message_box.h"
#include "platform/utf8.h"

unsigned char reportImageErrors = 1;

namespace {
const char* const outOfMemory = "Out of memory.";
const char* const unknownFormat = "Unknown DIB file format.";
const char* const conversionError = "Image file conversion error.";

enum : uint32_t { coreHeaderSize = 12, infoHeaderSize = 40, fileHeaderSize = 14 };

// Everything one load takes, released in one sequence on every path.
struct DibLoad {
  int file = -1;
  const unsigned char* view = nullptr;
  uint64_t fileSize = 0;
  DibInfoHeader* source = nullptr;   // header and colour table, as the conversion reads them
  DibInfoHeader* target = nullptr;   // the 24-bit description
  unsigned char* section = nullptr;  // the converted rows, padded to 4 bytes
  unsigned char* pixels = nullptr;
  RgbImage* image = nullptr;
  uint64_t largestBytes = largestImageBytes;  // no block beyond it
};

uint16_t read16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t read32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Palette size of a header: colours used when the info form gives it, else by bit count.
uint16_t dibColourCount(const unsigned char* header) {
  uint16_t bitCount;
  if (read32(header) == coreHeaderSize) {
    bitCount = read16(header + 10);
  } else {
    uint32_t coloursUsed = read32(header + 32);
    if (coloursUsed != 0) return uint16_t(coloursUsed);
    bitCount = read16(header + 14);
  }
  return bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
}

// The known header forms, each whole in the file; anything else is not a bitmap we read.
bool headerIsKnown(const DibLoad& load, uint64_t headerAt) {
  if (headerAt + 4 > load.fileSize) return false;
  uint32_t size = read32(load.view + headerAt);
  return (size == coreHeaderSize || size == infoHeaderSize) && headerAt + size <= load.fileSize;
}

bool fillFromCoreHeader(DibLoad& load, const unsigned char* header, uint64_t headerAt,
                        uint16_t colourCount) {
  DibInfoHeader& d = *load.source;
  d = {};
  d.size = infoHeaderSize;
  d.width = read16(header + 4);
  d.height = read16(header + 6);
  d.planes = read16(header + 8);
  d.bitCount = read16(header + 10);
  d.coloursUsed = d.coloursImportant = colourCount;
  if (headerAt + coreHeaderSize + 3 * uint64_t(colourCount) > load.fileSize) return false;
  DibColour* table = dibColourTable(load.source);
  const unsigned char* triple = header + coreHeaderSize;
  for (uint32_t i = 0; i < colourCount; ++i, triple += 3) {
    table[i] = {triple[0], triple[1], triple[2], 0};
  }
  return true;
}

bool fillFromInfoHeader(DibLoad& load, const unsigned char* header, uint64_t headerAt,
                        uint16_t colourCount) {
  DibInfoHeader& d = *load.source;
  d.size = infoHeaderSize;
  d.width = int32_t(read32(header + 4));
  d.height = int32_t(read32(header + 8));
  d.planes = read16(header + 12);
  d.bitCount = read16(header + 14);
  d.compression = read32(header + 16);
  d.imageSize = read32(header + 20);
  d.xPelsPerMeter = int32_t(read32(header + 24));
  d.yPelsPerMeter = int32_t(read32(header + 28));
  d.coloursUsed = read32(header + 32);
  d.coloursImportant = read32(header + 36);
  if (headerAt + infoHeaderSize + 4 * uint64_t(colourCount) > load.fileSize) return false;
  std::memcpy(dibColourTable(load.source), header + infoHeaderSize, 4 * size_t(colourCount));
  return true;
}

void release(DibLoad& load) {
  std::free(load.section);
  std::free(load.target);
  std::free(load.source);
  unmapFile(load.view, load.fileSize);
  closeFile(load.file);
  if (!load.image) std::free(load.pixels);
}

// The picture as red-green-blue rows with no gap; padding after each converted row is
// width & 3 bytes, since 3 * width + (width mod 4) is the next multiple of 4.
void copyConvertedPixels(const unsigned char* source, int32_t width, int32_t height,
                         unsigned char* destination) {
  int32_t padding = width & 3;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      destination[0] = source[2];
      destination[1] = source[1];
      destination[2] = source[0];
      source += 3, destination += 3;
    }
    source += padding;
  }
}

// Steps after the file is mapped; false when a failure was reported (or is an open failure).
bool decode(DibLoad& load) {
  uint64_t headerAt = 0;
  uint64_t bitsAt = 0;
  bool bitsKnown = false;
  if (load.fileSize >= 2 && load.view[0] == 'B' && load.view[1] == 'M') {
    headerAt = fileHeaderSize;
    if (load.fileSize >= fileHeaderSize) bitsAt = read32(load.view + 10), bitsKnown = true;
  }
  if (!headerIsKnown(load, headerAt)) {
    reportImageError(unknownFormat);
    return false;
  }
  const unsigned char* header = load.view + headerAt;
  uint16_t colourCount = dibColourCount(header);

  load.source = static_cast<DibInfoHeader*>(
      std::malloc(sizeof(DibInfoHeader) + sizeof(DibColour) * (size_t(colourCount) + 1)));
  if (!load.source) {
    reportImageError(outOfMemory);
    return false;
  }
  bool core = read32(header) == coreHeaderSize;
  bool tableInFile = core ? fillFromCoreHeader(load, header, headerAt, colourCount)
                          : fillFromInfoHeader(load, header, headerAt, colourCount);
  if (!tableInFile) {
    reportImageError(conversionError);
    return false;
  }
  DibInfoHeader& d = *load.source;

  // Bit-field masks follow the info header, ahead of any colour table.
  DibSource source = {load.source, colourCount, {0, 0, 0}, nullptr, 0};
  bool masked = !core && d.compression == dibBitfields;
  if (masked) {
    if (headerAt + infoHeaderSize + 12 > load.fileSize) {
      reportImageError(conversionError);
      return false;
    }
    for (int i = 0; i < 3; ++i) source.masks[i] = read32(header + infoHeaderSize + 4 * i);
  }
  if (!bitsKnown) {
    bitsAt = core ? headerAt + coreHeaderSize + 3 * uint64_t(colourCount)
                  : headerAt + infoHeaderSize + (masked ? 12 : 0) + 4 * uint64_t(colourCount);
  }
  source.bits = load.view + (bitsAt < load.fileSize ? bitsAt : load.fileSize);
  source.bitsAvailable = bitsAt < load.fileSize ? load.fileSize - bitsAt : 0;

  // Kept as the platform would see it; the conversion does not depend on it.
  if (d.imageSize == 0) {
    d.imageSize = ((uint32_t(d.width) * d.bitCount + 7) >> 3) * uint32_t(d.height);
  }
  if (d.coloursUsed == 0) d.coloursUsed = colourCount;

  int64_t rows = d.height < 0 ? -int64_t(d.height) : d.height;
  load.target = static_cast<DibInfoHeader*>(std::calloc(1, sizeof(DibInfoHeader) + sizeof(DibColour)));
  if (!load.target) {
    reportImageError(outOfMemory);
    return false;
  }
  *load.target = {infoHeaderSize, d.width, int32_t(rows), 1, 24, dibRgb, 0, 0, 0, 0, 0};
  uint64_t sectionBytes = d.width > 0 ? dib24RowBytes(d.width) * uint64_t(rows) : 0;
  load.target->imageSize = uint32_t(sectionBytes);
  if (sectionBytes == 0 || sectionBytes > load.largestBytes ||
      !(load.section = static_cast<unsigned char*>(std::calloc(1, sectionBytes)))) {
    reportImageError(outOfMemory);
    return false;
  }

  if (!convertDibTo24(source, load.section)) {
    reportImageError(conversionError);
    return false;
  }

  load.pixels = static_cast<unsigned char*>(std::malloc(uint64_t(rows) * uint64_t(d.width) * 3));
  if (!load.pixels) {
    reportImageError(outOfMemory);
    return false;
  }
  copyConvertedPixels(load.section, d.width, int32_t(rows), load.pixels);
  load.image = static_cast<RgbImage*>(std::malloc(sizeof(RgbImage)));
  if (!load.image) {
    reportImageError(outOfMemory);
    return false;
  }
  *load.image = {d.width, int32_t(rows), load.pixels};
  return true;
}

template <typename Path>
RgbImage* loadDib(const Path* path, const char* pathText, uint64_t largestBytes) {
  DibLoad load;
  load.largestBytes = largestBytes;
  bool openFailure = true;
  load.file = openFileForReading(path);
  if (load.file >= 0) load.view = mapWholeFile(load.file, &load.fileSize);
  if (load.view) {
    openFailure = false;
    decode(load);
  }
  release(load);
  if (load.image) return load.image;
  if (openFailure) reportOpenFailure("Failed to open DIB file ", pathText);
  return nullptr;
}
}  // namespace

void reportImageError(const char* text) {
  if (reportImageErrors) {
    showMessageBox(text, "Error", BoxButtons::Ok, BoxIcon::None, /*ownedByFocusWindow=*/true);
  }
}

void reportOpenFailure(const char* opening, const char* path) {
  if (!reportImageErrors) return;
  // A file that is there but was refused (no permission, no memory to map it) has the system's
  // reason on a line of its own; a missing one has none.
  const char* reason = fileProblem();
  char because[64] = "";
  if (reason) std::snprintf(because, sizeof because, "%s.", reason);
  // The box's text has 256 bytes; a longer path is cut so that ".\n" and the reason still end it.
  char message[256];
  int room = int(sizeof message) - int(std::strlen(opening)) - 3 - int(std::strlen(because));
  if (std::snprintf(message, sizeof message, "%s%.*s.\n%s", opening, room > 0 ? room : 0, path, because) < 0) {
    return;
  }
  reportImageError(message);
}

RgbImage* loadDibImage(const char* path, uint64_t largestBytes) {
  return loadDib(path, path ? path : "(null)", largestBytes);
}

RgbImage* loadDibImage(const wchar_t* path, uint64_t largestBytes) {
  char pathText[256];
  wideToUtf8(path, pathText, sizeof pathText);
  return loadDib(path, pathText, largestBytes);
}
