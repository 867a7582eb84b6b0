#pragma once
// Writes 8-bit RGB pictures as PNG files: each row filtered the way that makes it smallest
// to compress (the least sum of absolute filtered bytes, the usual heuristic), the whole
// picture one zlib stream in one IDAT chunk. The demo's frames are mostly black, so they
// shrink to a few tens of kilobytes.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace png_detail {
inline void putBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

inline void putChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  putBigEndian32(out, uint32_t(size));
  size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  uLong crc = crc32(0L, out.data() + typeAt, uInt(4 + size));
  putBigEndian32(out, uint32_t(crc));
}

inline uint8_t paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

// One row under filter type 0-4; `above` is the unfiltered row before it (zeros for the first).
inline void filterRow(int type, const uint8_t* row, const uint8_t* above, size_t bytes, uint8_t* out) {
  constexpr size_t bpp = 3;
  for (size_t i = 0; i < bytes; ++i) {
    int left = i >= bpp ? row[i - bpp] : 0;
    int up = above[i];
    int upLeft = i >= bpp ? above[i - bpp] : 0;
    int predicted = 0;
    switch (type) {
      case 1: predicted = left; break;
      case 2: predicted = up; break;
      case 3: predicted = (left + up) / 2; break;
      case 4: predicted = paeth(left, up, upLeft); break;
      default: break;
    }
    out[i] = uint8_t(row[i] - predicted);
  }
}

inline uint64_t filteredCost(const uint8_t* bytes, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
  return sum;
}

// The picture's rows, each led by its filter type byte.
inline std::vector<uint8_t> filterPicture(int width, int height, const uint8_t* rgbTopRowFirst) {
  size_t rowBytes = size_t(width) * 3;
  std::vector<uint8_t> out;
  out.reserve((rowBytes + 1) * size_t(height));
  std::vector<uint8_t> zeros(rowBytes, 0), trial(rowBytes), best(rowBytes);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rgbTopRowFirst + size_t(y) * rowBytes;
    const uint8_t* above = y > 0 ? row - rowBytes : zeros.data();
    int bestType = 0;
    uint64_t bestCost = UINT64_MAX;
    for (int type = 0; type <= 4; ++type) {
      filterRow(type, row, above, rowBytes, trial.data());
      uint64_t cost = filteredCost(trial.data(), rowBytes);
      if (cost < bestCost) {
        bestCost = cost;
        bestType = type;
        best.swap(trial);
      }
    }
    out.push_back(uint8_t(bestType));
    out.insert(out.end(), best.begin(), best.end());
  }
  return out;
}
}  // namespace png_detail

// The PNG file's bytes for a width x height RGB picture given top row first.
inline std::vector<uint8_t> encodePng(int width, int height, const uint8_t* rgbTopRowFirst) {
  using namespace png_detail;
  std::vector<uint8_t> filtered = filterPicture(width, height, rgbTopRowFirst);
  uLongf packedSize = compressBound(uLong(filtered.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, filtered.data(), uLong(filtered.size()), 9) != Z_OK) return {};
  packed.resize(packedSize);

  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  putBigEndian32(header, uint32_t(width));
  putBigEndian32(header, uint32_t(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, truecolour, deflate, adaptive filters, no interlace
  putChunk(file, "IHDR", header.data(), header.size());
  putChunk(file, "IDAT", packed.data(), packed.size());
  putChunk(file, "IEND", nullptr, 0);
  return file;
}

// False when the file cannot be written (errno tells why).
inline bool writePng(const char* path, int width, int height, const uint8_t* rgbTopRowFirst) {
  std::vector<uint8_t> bytes = encodePng(width, height, rgbTopRowFirst);
  if (bytes.empty()) return false;
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && ok;
}
