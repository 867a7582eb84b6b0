// The SGI loader against files made byte by byte: both byte orders, verbatim and run-length
// rows, and corrupt tables and packets that must end inside the loader's buffers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "image/rgb_image.h"
#include "support/image_fixtures.h"

namespace {
struct SgiFile {
  bool bigEndian = true;
  bool runLength = true;
  uint16_t width = 2, height = 2, channels = 3, bytesPerChannel = 1;
  std::vector<Bytes> rows;  // row y of channel z at y + z * height: packets, or the raw row
};

void append16(Bytes& out, uint32_t v, bool big) {
  if (big) out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
  else out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
}

void append32(Bytes& out, uint32_t v, bool big) {
  append16(out, big ? v >> 16 : v & 0xFFFF, big);
  append16(out, big ? v & 0xFFFF : v >> 16, big);
}

Bytes sgiBytes(const SgiFile& f) {
  Bytes out;
  append16(out, 474, f.bigEndian);
  append16(out, (f.runLength ? 0x100 : 0) | f.bytesPerChannel, f.bigEndian);
  append16(out, 3, f.bigEndian);
  append16(out, f.width, f.bigEndian);
  append16(out, f.height, f.bigEndian);
  append16(out, f.channels, f.bigEndian);
  out.resize(512, 0);
  if (!f.runLength) {
    for (const Bytes& row : f.rows) out.insert(out.end(), row.begin(), row.end());
    return out;
  }
  uint32_t at = uint32_t(512 + 8 * f.rows.size());
  for (const Bytes& row : f.rows) append32(out, at, f.bigEndian), at += uint32_t(row.size());
  for (const Bytes& row : f.rows) append32(out, uint32_t(row.size()), f.bigEndian);
  for (const Bytes& row : f.rows) out.insert(out.end(), row.begin(), row.end());
  return out;
}

// Table entry i of the row-start (or row-length) table of a big-endian file.
void patchEntry(Bytes& file, size_t entries, size_t i, bool lengths, uint32_t value) {
  size_t at = 512 + 4 * (i + (lengths ? entries : 0));
  file[at] = uint8_t(value >> 24), file[at + 1] = uint8_t(value >> 16);
  file[at + 2] = uint8_t(value >> 8), file[at + 3] = uint8_t(value);
}

struct Loaded {
  bool made = false;
  int32_t width = 0, height = 0;
  bool hasPixels = false;
  Bytes rgb;
};

template <typename Path>
Loaded load(const Path* path) {
  Loaded out;
  RgbImage* image = loadRgbImage(path);
  if (!image) return out;
  out.made = true;
  out.width = image->width, out.height = image->height;
  out.hasPixels = image->pixels != nullptr;
  if (image->pixels) {
    out.rgb.assign(image->pixels, image->pixels + size_t(image->width) * image->height * 3);
  }
  std::free(image->pixels);
  std::free(image);
  return out;
}

// Red 10,11 / 12,12; green 20,20 / 21,22; blue 30,31 / 32,33, bottom row first.
SgiFile twoByTwo() {
  SgiFile f;
  f.rows = {{0x82, 10, 11, 0}, {0x02, 12, 0},          {0x02, 20, 0},
            {0x81, 21, 0x01, 22, 0}, {0x82, 30, 31, 0}, {0x82, 32, 33, 0}};
  return f;
}
const Bytes twoByTwoPixels = {10, 20, 30, 11, 20, 31, 12, 21, 32, 12, 22, 33};

struct Case {
  const char* name;
  Bytes file;
  int32_t width, height;
  Bytes expected;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  out.push_back({"big-endian run-length 2 x 2", sgiBytes(twoByTwo()), 2, 2, twoByTwoPixels});
  SgiFile f = twoByTwo();
  f.bigEndian = false;
  out.push_back({"little-endian run-length 2 x 2", sgiBytes(f), 2, 2, twoByTwoPixels});

  f = {};
  f.runLength = false;
  f.rows = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}};
  out.push_back({"verbatim", sgiBytes(f), 2, 2, {1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}});
  f.bigEndian = false;
  out.push_back({"verbatim little-endian", sgiBytes(f), 2, 2,
                 {1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}});

  f = {};
  f.width = 5, f.height = 1;
  f.rows = {{0x83, 0x0A, 0x0B, 0x0C, 0x02, 0x07, 0x00}, {0x05, 1, 0}, {0x05, 2, 0}};
  out.push_back({"literal and repeat packets", sgiBytes(f), 5, 1,
                 {10, 1, 2, 11, 1, 2, 12, 1, 2, 7, 1, 2, 7, 1, 2}});

  // Corrupt data: each ends inside the buffers with a defined picture.
  f = {};
  f.width = 3, f.height = 1;
  f.rows = {{0x7F, 9, 0}, {0x83, 1, 2}, {0x02, 5, 0x01, 6}};
  out.push_back({"runs past the row, rows without end packet", sgiBytes(f), 3, 1,
                 {9, 1, 5, 9, 2, 5, 9, 0, 6}});

  Bytes bytes = sgiBytes(twoByTwo());
  patchEntry(bytes, 6, 0, false, 0xFFFFFF00);  // red row 0 starts far past the end
  patchEntry(bytes, 6, 2, true, 0xFFFFFFFF);   // green row 0 claims more than its buffer
  out.push_back({"table entries out of range", bytes, 2, 2,
                 {0, 20, 30, 0, 20, 31, 12, 21, 32, 12, 22, 33}});

  f = {};
  f.runLength = false;
  f.rows = {{1, 2}, {3, 4}, {5}};
  out.push_back({"verbatim file cut short", sgiBytes(f), 2, 2, {1, 5, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}});

  f = {};
  f.channels = 1;
  f.rows = {{0x02, 40, 0}, {0x82, 50, 60, 0}};
  out.push_back({"one channel gives grey", sgiBytes(f), 2, 2,
                 {40, 40, 40, 40, 40, 40, 50, 50, 50, 60, 60, 60}});
  f.channels = 2;
  f.rows.insert(f.rows.end(), {{0x02, 90, 0}, {0x82, 91, 92, 0}});
  out.push_back({"two channels give grey from the first", sgiBytes(f), 2, 2,
                 {40, 40, 40, 40, 40, 40, 50, 50, 50, 60, 60, 60}});

  f = {};
  f.runLength = false, f.width = 1, f.height = 1;
  Bytes header = sgiBytes(f);
  header.resize(9);
  out.push_back({"header cut short", header, 1, 0, {}});
  return out;
}

TEST(SgiLoader, DecodesAndSurvivesCorruptRows) {
  std::string folder = makeScratchFolder();
  BoxCapture boxes;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Loaded got = load(writeScratchFile(folder, "case.rgb", c.file).c_str());
    ASSERT_TRUE(got.made);
    ASSERT_TRUE(got.hasPixels);
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
    EXPECT_EQ(got.rgb, c.expected);
  }
  EXPECT_TRUE(boxes.texts.empty());
}

TEST(SgiLoader, RefusalsAndTheirMessages) {
  std::string folder = makeScratchFolder();
  SgiFile twoBytes;
  twoBytes.bytesPerChannel = 2;
  struct Refusal {
    std::string path;
    std::string message;
  } refusals[] = {
      {writeScratchFile(folder, "zero.rgb", Bytes(600, 0)), "Invalid rgb file."},
      {writeScratchFile(folder, "empty.rgb", {}), "Invalid rgb file."},
      {writeScratchFile(folder, "two.rgb", sgiBytes(twoBytes)), "Invalid rgb file."},
      {folder + "/missing.rgb", "Failed to open image file " + folder + "/missing.rgb.\n"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.path);
    BoxCapture boxes;
    EXPECT_FALSE(load(r.path.c_str()).made);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{r.message});
  }
  BoxCapture boxes;
  reportImageErrors = 0;
  for (const Refusal& r : refusals) EXPECT_FALSE(load(r.path.c_str()).made);
  reportImageErrors = 1;
  EXPECT_TRUE(boxes.texts.empty());
}

TEST(SgiLoader, WideEntry) {
  std::string folder = makeScratchFolder();
  writeScratchFile(folder, "\xC3\xA9t\xC3\xA9.rgb", sgiBytes(twoByTwo()));
  std::wstring wide(folder.begin(), folder.end());
  BoxCapture boxes;
  Loaded got = load((wide + L"/\u00E9t\u00E9.rgb").c_str());
  EXPECT_EQ(got.rgb, twoByTwoPixels);
  EXPECT_FALSE(load((wide + L"/\u00FC.rgb").c_str()).made);
  EXPECT_EQ(boxes.texts,
            std::vector<std::string>{"Failed to open image file " + folder + "/\xC3\xBC.rgb.\n"});
}

// A photograph's size: 1024 x 768, verbatim, every pixel its own colour.
TEST(SgiLoader, LoadsAPhotographSizedPicture) {
  SgiFile f;
  f.runLength = false, f.width = 1024, f.height = 768;
  f.rows.assign(3 * 768, Bytes(1024));
  Bytes expected;
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 1024; ++x) {
      const uint8_t rgb[3] = {uint8_t(x), uint8_t(y), uint8_t(x >> 8 | (y >> 8) << 4)};
      for (int z = 0; z < 3; ++z) f.rows[y + z * 768][x] = rgb[z];
      expected.insert(expected.end(), rgb, rgb + 3);
    }
  }
  BoxCapture boxes;
  Loaded got = load(writeScratchFile(makeScratchFolder(), "photo.rgb", sgiBytes(f)).c_str());
  ASSERT_TRUE(got.hasPixels);
  EXPECT_EQ(got.width, 1024);
  EXPECT_EQ(got.height, 768);
  EXPECT_TRUE(got.rgb == expected);
  EXPECT_TRUE(boxes.texts.empty());
}

// The largest picture the loader takes: 8191 x 8191, whose pixel block of (width + 1) x
// (height + 1) x 4 bytes is exactly the 256 MB it allows; one row more is "Out of memory.".
// Run-length rows keep the file at 3 MB: row y of channel z is y + 85 z, its last 63 pixels
// the complement, so rows and their ends out of place show.
TEST(SgiLoader, TakesPicturesUpToItsCeilingAndNoFurther) {
  std::string folder = makeScratchFolder();
  BoxCapture boxes;
  for (uint16_t rows : {8191, 8192}) {
    SCOPED_TRACE(rows);
    SgiFile f;
    f.width = 8191, f.height = rows;
    f.rows.clear();
    for (int z = 0; z < 3; ++z) {
      for (int y = 0; y < rows; ++y) {
        const uint8_t value = uint8_t(y + 85 * z);
        Bytes row;
        for (int run = 0; run < 64; ++run) row.insert(row.end(), {0x7F, value});
        row.insert(row.end(), {63, uint8_t(~value), 0});
        f.rows.push_back(row);
      }
    }
    RgbImage* image = loadRgbImage(writeScratchFile(folder, "big.rgb", sgiBytes(f)).c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 8191);
    EXPECT_EQ(image->height, rows);
    if (rows == 8192) {
      EXPECT_EQ(image->pixels, nullptr);
      EXPECT_EQ(boxes.texts, std::vector<std::string>{"Out of memory."});
      std::free(image->pixels);
      std::free(image);
      continue;
    }
    ASSERT_NE(image->pixels, nullptr);
    size_t wrong = 0;
    const unsigned char* p = image->pixels;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < 8191; ++x, p += 3) {
        for (int z = 0; z < 3; ++z) {
          const uint8_t value = uint8_t(y + 85 * z);
          wrong += p[z] != (x < 64 * 127 ? value : uint8_t(~value));
        }
      }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(boxes.texts.empty());
    std::free(image->pixels);
    std::free(image);
  }
}

// A caller's own ceiling bounds each block: the row buffers (256 x width bytes), the tables
// (height x channels x 4) and the pixel block ((width + 1) x (height + 1) x 4).
TEST(SgiLoader, ACallersCeilingBoundsEveryBlock) {
  struct Case {
    uint16_t height;
    uint64_t ceiling;
    bool made, hasPixels;
  } cases[] = {
      {200, 2412, true, true},    // pixel block 2412, tables 2400, buffers 512
      {200, 2411, true, false},   // the pixel block is refused: the record without pixels
      {200, 2399, false, false},  // the tables are refused
      {2, 511, false, false},     // the buffers are refused
  };
  std::string folder = makeScratchFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " rows, ceiling " << c.ceiling);
    SgiFile f;
    f.height = c.height;
    f.rows.clear();
    for (int i = 0; i < 3 * c.height; ++i) f.rows.push_back({2, uint8_t(i), 0});
    BoxCapture boxes;
    RgbImage* image = loadRgbImage(writeScratchFile(folder, "capped.rgb", sgiBytes(f)).c_str(), c.ceiling);
    EXPECT_EQ(image != nullptr, c.made);
    EXPECT_EQ(image && image->pixels, c.hasPixels);
    EXPECT_EQ(boxes.texts, c.hasPixels ? std::vector<std::string>{} : std::vector<std::string>{"Out of memory."});
    if (image && image->pixels) {
      EXPECT_EQ(image->pixels[3 * 2 * 199], uint8_t(199));
    }
    if (image) std::free(image->pixels), std::free(image);
  }
}

// 65535 x 65535 asks for 17 GB: the record comes back without pixels.
TEST(SgiLoader, PictureTooLargeIsOutOfMemory) {
  SgiFile f;
  f.runLength = false, f.width = 65535, f.height = 65535;
  BoxCapture boxes;
  Loaded got = load(writeScratchFile(makeScratchFolder(), "huge.rgb", sgiBytes(f)).c_str());
  ASSERT_TRUE(got.made);
  EXPECT_FALSE(got.hasPixels);
  EXPECT_EQ(got.width, 65535);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Out of memory."});
}
}  // namespace
