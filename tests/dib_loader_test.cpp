// The bitmap loader against files made byte by byte: every pixel form, the header forms, the
// colour-count rule, and the refusals of files that lie about their contents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "image/rgb_image.h"
#include "support/image_fixtures.h"

namespace {
// Palette entry i is red i^0x80, green i^0x40, blue i: every index has its own colour.
Bytes palette(int entries) {
  Bytes out;
  for (int i = 0; i < entries; ++i) {
    // Bytes go out blue, green, red, the order a DIB colour table holds them, so idx lists the
    // same entry red first, as the loader must output it.
    out.push_back(uint8_t(i));
    out.push_back(uint8_t(i ^ 0x40));
    out.push_back(uint8_t(i ^ 0x80));
  }
  return out;
}

// The loader's output for palette index i: red, green and blue, matching palette(n) for every i
// below n.
Bytes idx(int i) { return {uint8_t(i ^ 0x80), uint8_t(i ^ 0x40), uint8_t(i)}; }
Bytes rgb(int r, int g, int b) { return {uint8_t(r), uint8_t(g), uint8_t(b)}; }
const Bytes black = {0, 0, 0};

Bytes pixels(std::initializer_list<Bytes> list) {
  Bytes out;
  for (const Bytes& p : list) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Loaded {
  bool ok = false;
  int32_t width = 0, height = 0;
  Bytes rgb;
};

// Loads through loadDibImage and frees both the pixel buffer and the image record with std::free;
// ok stays false and rgb empty when the loader returns null or an image without pixels.
Loaded load(const std::string& path) {
  Loaded out;
  RgbImage* image = loadDibImage(path.c_str());
  if (!image) return out;
  out.ok = image->pixels != nullptr;
  out.width = image->width;
  out.height = image->height;
  if (image->pixels) {
    // Copies exactly width * height * 3 bytes, so output that kept row padding would show as wrong
    // pixels; the size_t cast keeps the product from overflowing int.
    out.rgb.assign(image->pixels, image->pixels + size_t(image->width) * image->height * 3);
  }
  std::free(image->pixels);
  std::free(image);
  return out;
}

struct GoodCase {
  const char* name;
  BmpFile file;
  int32_t width, height;
  Bytes expected;  // red, green, blue; bottom row first
};

std::vector<GoodCase> goodCases() {
  std::vector<GoodCase> cases;
  BmpFile f;

  f = {};
  f.width = 5, f.height = 2, f.bitCount = 1, f.palette = palette(2);
  // One byte of bits a row, padded to four: 0xB0 is 10110, giving indices 1, 0, 1, 1, 0 for the
  // bottom row, and 0x48 gives 0, 1, 0, 0, 1 for the top row.
  f.bits = {0xB0, 0, 0, 0, 0x48, 0, 0, 0};
  cases.push_back({"1 bit, width 5", f, 5, 2,
                   pixels({idx(1), idx(0), idx(1), idx(1), idx(0),
                           idx(0), idx(1), idx(0), idx(0), idx(1)})});

  f = {};
  // Two pixels a byte, high nibble first: 0x2F gives 2 and 15, 0x70 gives 7 and an unused nibble,
  // then two bytes of padding.
  f.width = 3, f.bitCount = 4, f.palette = palette(16), f.bits = {0x2F, 0x70, 0, 0};
  cases.push_back({"4 bits, width 3", f, 3, 1, pixels({idx(2), idx(15), idx(7)})});

  // Without a file header the bits follow the 1024-byte colour table.
  f = {};
  f.fileHeader = false, f.width = 2, f.height = 2, f.bitCount = 8, f.palette = palette(256);
  // Bottom row 5, 254 and top row 128, 1, each two-byte row padded to four.
  f.bits = {0x05, 0xFE, 0, 0, 0x80, 0x01, 0, 0};
  cases.push_back({"8 bits, no file header", f, 2, 2,
                   pixels({idx(5), idx(254), idx(128), idx(1)})});

  // Colours used 20: the table is 80 bytes, and index 20 lies past it (black).
  f = {};
  f.fileHeader = false, f.width = 2, f.bitCount = 8, f.coloursUsed = 20, f.palette = palette(20);
  f.bits = {19, 20, 0, 0};
  cases.push_back({"8 bits, colours used 20", f, 2, 1, pixels({idx(19), black})});

  f = {};
  // The core header's table entries are three bytes, just as palette writes them.
  f.fileHeader = false, f.core = true, f.width = 3, f.bitCount = 8, f.palette = palette(256);
  f.bits = {1, 2, 255, 0};
  cases.push_back({"core header, 8 bits, 3-byte colours", f, 3, 1,
                   pixels({idx(1), idx(2), idx(255)})});

  f = {};
  f.width = 1, f.bits = {0x10, 0x20, 0x30, 0};
  // The file holds blue, green, red, so 0x10, 0x20, 0x30 comes out with red 0x30; the fourth byte
  // is row padding.
  cases.push_back({"byte order of a 24-bit pixel", f, 1, 1, pixels({rgb(0x30, 0x20, 0x10)})});

  f = {};
  // A negative height stores the top row first, so the second stored row, 4, 5, 6, is the bottom
  // one and comes out first.
  f.width = 1, f.height = -2, f.bits = {1, 2, 3, 0, 4, 5, 6, 0};
  cases.push_back({"top-down rows come bottom first", f, 1, 2,
                   pixels({rgb(6, 5, 4), rgb(3, 2, 1)})});

  f = {};
  // Seven bytes: only the top row's padding byte is missing, and the file is still taken.
  f.width = 1, f.height = 2, f.bits = {1, 2, 3, 0, 4, 5, 6};
  cases.push_back({"last row without its padding", f, 1, 2, pixels({rgb(3, 2, 1), rgb(6, 5, 4)})});

  // 5-5-5 with the top bit ignored; 5-bit 3 widens to 24 by repeating its bits.
  f = {};
  // Little-endian words 0x7C00, 0x03E3 and 0x801F: full red; green 31 with blue 3, widened to 3 <<
  // 3 | 3 >> 2 = 24; full blue with the ignored top bit set; two bytes pad the row to eight.
  f.width = 3, f.bitCount = 16, f.bits = {0x00, 0x7C, 0xE3, 0x03, 0x1F, 0x80, 0, 0};
  cases.push_back({"16 bits 5-5-5", f, 3, 1,
                   pixels({rgb(255, 0, 0), rgb(0, 255, 24), rgb(0, 0, 255)})});

  // The masks sit between header and bits when there is no file header.
  f = {};
  f.fileHeader = false, f.width = 2, f.bitCount = 16, f.compression = 3;
  // Compression 3 takes the masks: 0xF800 is full red, and 0x0020 is 6-bit green 1, widened by
  // repetition to 00000100, which is 4.
  f.masks = {0xF800, 0x07E0, 0x001F}, f.bits = {0x00, 0xF8, 0x20, 0x00};
  cases.push_back({"16 bits 5-6-5 masks, no file header", f, 2, 1,
                   pixels({rgb(255, 0, 0), rgb(0, 4, 0)})});

  f = {};
  // Blue 0x11, green 0x22, red 0x33; 0x44 is the unused top byte.
  f.width = 1, f.bitCount = 32, f.bits = {0x11, 0x22, 0x33, 0x44};
  cases.push_back({"32 bits 8-8-8-x", f, 1, 1, pixels({rgb(0x33, 0x22, 0x11)})});

  // 10-bit fields scale to the nearest byte: green 0x0FF is 63.56 of 255, so 64 (its top 8
  // bits would give 63); 3-bit blue 101 widens to 10110110.
  f = {};
  f.width = 1, f.bitCount = 32, f.compression = 3;
  // The word is 0x3FF3FC05: red, bits 20 to 29, is 0x3FF, so 255; green, bits 10 to 19, is 0x0FF;
  // blue, the low three bits, is 5.
  f.masks = {0x3FF00000, 0x000FFC00, 0x00000007}, f.bits = {0x05, 0xFC, 0xF3, 0x3F};
  cases.push_back({"32 bits, masks of 10, 10 and 3 bits", f, 1, 1, pixels({rgb(255, 64, 0xB6)})});

  // Absolute run (odd length, padded), run, end of line, delta (1 right, 1 up), end of bitmap.
  f = {};
  f.width = 4, f.height = 3, f.bitCount = 8, f.compression = 1, f.palette = palette(256);
  // 0, 3 and three indices with a pad byte; 1, 7 finishes the bottom row; 0, 0 ends the line; 0,
  // 2, 1, 1 moves to x 1 of the top row; 2, 9 writes two pixels; 0, 1 ends the bitmap, leaving the
  // middle row unwritten.
  f.bits = {0, 3, 1, 2, 3, 0, 1, 7, 0, 0, 0, 2, 1, 1, 2, 9, 0, 1};
  cases.push_back({"RLE8 runs, delta, unwritten pixels black", f, 4, 3,
                   pixels({idx(1), idx(2), idx(3), idx(7), black, black, black, black,
                           black, idx(9), idx(9), black})});

  // A 5-pixel absolute run takes 3 bytes and one of padding; a run alternates its nibbles.
  f = {};
  f.width = 5, f.height = 2, f.bitCount = 4, f.compression = 2, f.palette = palette(16);
  // 0, 5 opens the absolute run of nibbles 1, 2, 1, 2, 1 plus its pad byte; 0, 0 ends the line; 3,
  // 0x45 gives 4, 5, 4; 0, 1 ends the bitmap.
  f.bits = {0, 5, 0x12, 0x12, 0x10, 0, 0, 0, 3, 0x45, 0, 1};
  cases.push_back({"RLE4 absolute run with padding, nibble run", f, 5, 2,
                   pixels({idx(1), idx(2), idx(1), idx(2), idx(1),
                           idx(4), idx(5), idx(4), black, black})});

  // Runs past the right edge are clipped; data ending without end-of-bitmap keeps what came.
  f = {};
  f.width = 3, f.height = 2, f.bitCount = 8, f.compression = 1, f.palette = palette(256);
  // A run of 5 of index 6 on a row 3 wide keeps 3 pixels; the lone trailing 0 is no complete
  // command.
  f.bits = {5, 6, 0};
  cases.push_back({"RLE8 cut short", f, 3, 2,
                   pixels({idx(6), idx(6), idx(6), black, black, black})});
  return cases;
}

TEST(DibLoader, DecodesEveryPixelForm) {
  std::string folder = makeScratchFolder();
  BoxCapture boxes;
  for (const GoodCase& c : goodCases()) {
    SCOPED_TRACE(c.name);
    Loaded got = load(writeScratchFile(folder, "case.bmp", bmpBytes(c.file)));
    // A failing ASSERT returns from the whole test, so the cases after a failing one go unchecked.
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
    EXPECT_EQ(got.rgb, c.expected);
  }
  // No good file may raise a message.
  EXPECT_TRUE(boxes.texts.empty());
}

// Rows of 3 * width bytes in the file are padded to 4; the result has no gap.
TEST(DibLoader, SkipsRowPaddingForWidthsOneToFive) {
  std::string folder = makeScratchFolder();
  for (int32_t width = 1; width <= 5; ++width) {
    SCOPED_TRACE(width);
    BmpFile f;
    f.width = width, f.height = 3;
    Bytes expected;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < width; ++x) {
        // Each channel depends on x and y differently, so a pixel taken from the wrong place
        // differs from the expected one.
        Bytes bgr = {uint8_t(200 + y), uint8_t(100 + x), uint8_t(10 * x + y)};
        f.bits.insert(f.bits.end(), bgr.begin(), bgr.end());
        expected.insert(expected.end(), {bgr[2], bgr[1], bgr[0]});
      }
      // Pads with (4 - 3 * width % 4) % 4 bytes of 0xEE: widths 1 to 5 give 1, 2, 3, 0 and 1,
      // every padding length, and padding read as colour would put 0xEE into the result.
      f.bits.resize(f.bits.size() + (4 - 3 * width % 4) % 4, 0xEE);
    }
    Loaded got = load(writeScratchFile(folder, "w.bmp", bmpBytes(f)));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.rgb, expected);
  }
}

TEST(DibLoader, CoreHeaderSizesAreUnsigned) {
  BmpFile f;
  // A width of 65535 read as a signed 16-bit value would be -1.
  f.core = true, f.width = 65535, f.height = 2, f.bitCount = 1, f.palette = palette(2);
  // A row of 65535 one-bit pixels takes 8192 bytes, already a multiple of four: the bottom row is
  // all index 0, the top row all index 1.
  f.bits.assign(8192, 0x00);
  f.bits.resize(2 * 8192, 0xFF);
  Loaded got = load(writeScratchFile(makeScratchFolder(), "wide.bmp", bmpBytes(f)));
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.width, 65535);
  EXPECT_EQ(got.height, 2);
  // The first output pixel is bottom-left and the last top-right, so both rows must land in place.
  EXPECT_EQ(Bytes(got.rgb.begin(), got.rgb.begin() + 3), idx(0));
  EXPECT_EQ(Bytes(got.rgb.end() - 3, got.rgb.end()), idx(1));
}

// A photograph's size: 1024 x 768 at 24 bits, every pixel its own colour.
TEST(DibLoader, LoadsAPhotographSizedPicture) {
  BmpFile f;
  f.width = 1024, f.height = 768;
  Bytes expected;
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 1024; ++x) {
      // x >> 8 is 0 to 3 and y >> 8 is 0 to 2, packed into blue's two nibbles, so the three
      // channels together differ for every pixel.
      const uint8_t red = uint8_t(x), green = uint8_t(y), blue = uint8_t(x >> 8 | (y >> 8) << 4);
      // Rows of 3072 bytes are a multiple of four, so the bits need no padding.
      f.bits.insert(f.bits.end(), {blue, green, red});
      expected.insert(expected.end(), {red, green, blue});
    }
  }
  BoxCapture boxes;
  Loaded got = load(writeScratchFile(makeScratchFolder(), "photo.bmp", bmpBytes(f)));
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.width, 1024);
  EXPECT_EQ(got.height, 768);
  // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print two buffers of 2359296 bytes.
  EXPECT_TRUE(got.rgb == expected);
  EXPECT_TRUE(boxes.texts.empty());
}

// The largest picture the loader takes: its 24-bit rows fill the 256 MB it allows (8192 wide,
// 24576 bytes a row, 10922 rows); one row more is "Out of memory.". One bit a pixel keeps the
// file at 11 MB. Pixel (x, y) is palette entry ((x / 8) + y) & 1, so a row out of place shows.
TEST(DibLoader, TakesPicturesUpToItsCeilingAndNoFurther) {
  std::string folder = makeScratchFolder();
  BoxCapture boxes;
  // 10922 rows of 24576 bytes are 268419072 bytes, under 268435456; 10923 rows come to 268443648,
  // past it.
  for (int32_t rows : {10922, 10923}) {
    SCOPED_TRACE(rows);
    BmpFile f;
    f.width = 8192, f.height = rows, f.bitCount = 1, f.palette = palette(2);
    f.bits.resize(size_t(rows) * 1024);
    for (int32_t y = 0; y < rows; ++y) {
      // Byte i of row y is all ones when i + y is odd, so pixel x, in byte x / 8, has index ((x >>
      // 3) + y) & 1, as the check below expects.
      for (int i = 0; i < 1024; ++i) f.bits[size_t(y) * 1024 + i] = ((i + y) & 1) ? 0xFF : 0x00;
    }
    RgbImage* image = loadDibImage(writeScratchFile(folder, "big.bmp", bmpBytes(f)).c_str());
    if (rows == 10923) {
      EXPECT_EQ(image, nullptr);
      EXPECT_EQ(boxes.texts, std::vector<std::string>{"Out of memory."});
      // Frees a picture the loader should not have returned, so a failing case does not leak it.
      if (image) std::free(image->pixels), std::free(image);
      continue;
    }
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->pixels, nullptr);
    EXPECT_EQ(image->width, 8192);
    EXPECT_EQ(image->height, rows);
    const Bytes colours[2] = {idx(0), idx(1)};
    size_t wrong = 0;
    const unsigned char* p = image->pixels;
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < 8192; ++x, p += 3) {
        const Bytes& want = colours[((x >> 3) + y) & 1];
        // Counts mismatches rather than expecting per pixel, so a fault is reported once, not for
        // each of some 89 million pixels.
        wrong += p[0] != want[0] || p[1] != want[1] || p[2] != want[2];
      }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(boxes.texts.empty());
    std::free(image->pixels);
    std::free(image);
  }
}

// A caller's own ceiling bounds the 24-bit rows: 2 x 2 pixels take 16 bytes, padded.
TEST(DibLoader, ACallersCeilingBoundsTheConvertedRows) {
  BmpFile f;
  f.width = 2, f.height = 2, f.bitCount = 24;
  f.bits = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  std::string path = writeScratchFile(makeScratchFolder(), "capped.bmp", bmpBytes(f));
  // Two converted rows of 6 bytes, each padded to 8, make 16 bytes: a ceiling of 16 takes the
  // picture, 15 refuses it with the same message as the built-in ceiling.
  for (uint64_t ceiling : {16, 15}) {
    SCOPED_TRACE(ceiling);
    BoxCapture boxes;
    RgbImage* image = loadDibImage(path.c_str(), ceiling);
    EXPECT_EQ(image != nullptr, ceiling == 16);
    EXPECT_EQ(boxes.texts, ceiling == 16 ? std::vector<std::string>{} : std::vector<std::string>{"Out of memory."});
    if (image) std::free(image->pixels), std::free(image);
  }
}

struct BadCase {
  const char* name;
  Bytes bytes;
  const char* message;
};

// Sizes the file to hold a full header of the given size plus four bytes, so only the size value
// can cause the refusal; only byte 14, the low byte of the info header's size field, is written,
// which relies on its upper bytes being zero, and every size passed is below 256.
Bytes withHeaderSize(uint32_t size) {
  BmpFile f;
  Bytes bytes = bmpBytes(f);
  bytes.resize(14 + size + 4, 0);
  bytes[14] = uint8_t(size);
  return bytes;
}

Bytes bmpWith(void (*change)(BmpFile&)) {
  BmpFile f;
  // A 4 x 4 24-bit picture: 12-byte rows need no padding, so the file is 14 + 40 + 48 = 102 bytes.
  f.width = 4, f.height = 4, f.bits.assign(48, 0x55);
  // The change is made before serialising, so the headers describe the changed picture while the
  // bits stay 48 bytes.
  change(f);
  return bmpBytes(f);
}

std::vector<BadCase> badCases() {
  const char* unknown = "Unknown DIB file format.";
  const char* conversion = "Image file conversion error.";
  const char* memory = "Out of memory.";
  std::vector<BadCase> cases = {
      {"108-byte header", withHeaderSize(108), unknown},
      {"124-byte header", withHeaderSize(124), unknown},
      {"64-byte header", withHeaderSize(64), unknown},
      {"file header only", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}, unknown},
      {"three bytes", {1, 2, 3}, unknown},
  };
  Bytes cutHeader = bmpWith([](BmpFile&) {});
  // Keeps 30 of the info header's 40 bytes.
  cutHeader.resize(14 + 30);
  cases.push_back({"info header cut short", cutHeader, unknown});

  BmpFile f;
  f.bitCount = 8, f.palette = palette(4);
  Bytes cutTable = bmpBytes(f);
  // An 8-bit table with no colours-used count is 256 entries, 1024 bytes; resize pads or cuts the
  // file to end 4 bytes before that table would.
  cutTable.resize(14 + 40 + 256 * 4 - 4);
  cases.push_back({"colour table past the end", cutTable, conversion});

  Bytes shortRows = bmpWith([](BmpFile&) {});
  // Drops the last 13 bytes: the whole top row and one byte of the row below, more than the
  // missing padding a good file may have.
  shortRows.resize(shortRows.size() - 13);
  cases.push_back({"rows past the end", shortRows, conversion});

  Bytes farBits = bmpWith([](BmpFile&) {});
  // Bytes 10 and 11 are the low half of the file header's offset to the bits; 0xFFFF points far
  // past the 102-byte file.
  farBits[10] = 0xFF, farBits[11] = 0xFF;
  cases.push_back({"bits offset past the end", farBits, conversion});

  f = {};
  f.bitCount = 16, f.compression = 3;
  Bytes noMasks = bmpBytes(f);
  // Leaves room for two of the three four-byte masks after the 40-byte header.
  noMasks.resize(14 + 40 + 8);
  cases.push_back({"masks past the end", noMasks, conversion});

  cases.push_back({"2 bits a pixel", bmpWith([](BmpFile& b) { b.bitCount = 2; }), conversion});
  cases.push_back({"64 bits a pixel", bmpWith([](BmpFile& b) { b.bitCount = 64; }), conversion});
  // Compression 4 is the BMP format's code for embedded JPEG data.
  cases.push_back({"embedded JPEG", bmpWith([](BmpFile& b) { b.compression = 4; }), conversion});
  cases.push_back({"masks on 24 bits", bmpWith([](BmpFile& b) { b.compression = 3; }), conversion});
  cases.push_back({"RLE8 on 4 bits",
                   bmpWith([](BmpFile& b) { b.bitCount = 4, b.compression = 1; }), conversion});
  cases.push_back({"top-down RLE",
                   bmpWith([](BmpFile& b) { b.bitCount = 8, b.compression = 1, b.height = -4; }),
                   conversion});
  cases.push_back({"width 0", bmpWith([](BmpFile& b) { b.width = 0; }), memory});
  cases.push_back({"negative width", bmpWith([](BmpFile& b) { b.width = -4; }), memory});
  cases.push_back({"height 0", bmpWith([](BmpFile& b) { b.height = 0; }), memory});
  // 30000 x 30000 pixels at 3 bytes are 2.7 billion bytes, far over the ceiling, from a 102-byte
  // file.
  cases.push_back({"30000 x 30000 from 102 bytes",
                   bmpWith([](BmpFile& b) { b.width = b.height = 30000; }), memory});
  cases.push_back({"2^31 rows top-down",
                   bmpWith([](BmpFile& b) { b.width = 1, b.height = INT32_MIN; }), memory});
  return cases;
}

TEST(DibLoader, RefusesBadFilesWithTheirMessage) {
  std::string folder = makeScratchFolder();
  for (const BadCase& c : badCases()) {
    SCOPED_TRACE(c.name);
    // A fresh capture per case, so each bad file must give exactly one message, the expected one.
    BoxCapture boxes;
    RgbImage* image = loadDibImage(writeScratchFile(folder, "bad.bmp", c.bytes).c_str());
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{c.message});
  }
}

TEST(DibLoader, OpenFailuresNameThePath) {
  std::string folder = makeScratchFolder();
  std::string missing = folder + "/missing.bmp";
  // An empty file is reported in the same form as one that is missing.
  std::string empty = writeScratchFile(folder, "empty.bmp", {});
  BoxCapture boxes;
  EXPECT_EQ(loadDibImage(missing.c_str()), nullptr);
  EXPECT_EQ(loadDibImage(empty.c_str()), nullptr);
  EXPECT_EQ(loadDibImage(folder.c_str()), nullptr);
  // Each char of the folder becomes one wide character; the added name has characters outside
  // ASCII, which the message must show as UTF-8.
  std::wstring wide(folder.begin(), folder.end());
  wide += L"/gr\u00FC\u00DF.bmp";
  EXPECT_EQ(loadDibImage(wide.c_str()), nullptr);
  // One message per failure, in call order, each ending in a line break with nothing after it.
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{
                             "Failed to open DIB file " + missing + ".\n",
                             "Failed to open DIB file " + empty + ".\n",
                             "Failed to open DIB file " + folder + ".\n",
                             "Failed to open DIB file " + folder + "/gr\xC3\xBC\xC3\x9F.bmp.\n"}));
}

TEST(DibLoader, WideEntryReadsUnicodeNames) {
  std::string folder = makeScratchFolder();
  BmpFile f;
  f.bits = {1, 2, 3, 0};
  // The name is written as UTF-8 bytes; the wide path below names the same file, so the wide entry
  // must carry its characters through to the system.
  writeScratchFile(folder, "\xC3\xA9t\xC3\xA9.bmp", bmpBytes(f));
  std::wstring wide(folder.begin(), folder.end());
  wide += L"/\u00E9t\u00E9.bmp";
  RgbImage* image = loadDibImage(wide.c_str());
  ASSERT_NE(image, nullptr);
  // Bytes 1, 2, 3, stored blue first, decode to rgb(3, 2, 1).
  EXPECT_EQ(Bytes(image->pixels, image->pixels + 3), rgb(3, 2, 1));
  std::free(image->pixels);
  std::free(image);
}

#ifndef _WIN32
// A file that is there but refused has the system's reason on a line of its own, also when
// the path is long enough to be cut (a circular link refuses root too, as no permission would
// refuse another user).
TEST(DibLoader, RefusedFileGivesTheSystemsReason) {
  namespace fs = std::filesystem;
  const std::string folder = makeScratchFolder();
  BoxCapture boxes;
  for (const std::string& name : {std::string("loop.bmp"), std::string(255, 'y')}) {
    // Each link's target is its own name, relative to the folder, so opening it loops and fails
    // with the symbolic-link error.
    fs::create_symlink(name, folder + "/" + name);
  }
  const std::string reason = "\nToo many levels of symbolic links.";
  const std::string loop = folder + "/loop.bmp", cut = folder + "/" + std::string(255, 'y');
  EXPECT_EQ(loadDibImage(loop.c_str()), nullptr);
  EXPECT_EQ(loadDibImage(cut.c_str()), nullptr);
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[0], "Failed to open DIB file " + loop + "." + reason);
  // 255 characters fill the 256-byte message with its terminator.
  EXPECT_EQ(boxes.texts[1].size(), 255u);
  // The reason is kept whole and the path cut: 24 characters of prefix, 1 for the dot and 35 for
  // the reason leave 195 of the path.
  EXPECT_EQ(boxes.texts[1], "Failed to open DIB file " + cut.substr(0, 255 - 24 - 1 - reason.size()) + "." + reason);
}
#endif

// A path too long for the 256-byte message is cut off, not written past it.
TEST(DibLoader, LongPathMessageIsCut) {
  std::string path = makeScratchFolder() + "/" + std::string(300, 'x') + ".bmp";
  BoxCapture boxes;
  EXPECT_EQ(loadDibImage(path.c_str()), nullptr);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].size(), 255u);
  // 24 prefix characters, 229 of the path, the dot and the line break make 255.
  EXPECT_EQ(boxes.texts[0], "Failed to open DIB file " + path.substr(0, 229) + ".\n");
}

TEST(DibLoader, QuietWhileReportingIsOff) {
  std::string folder = makeScratchFolder();
  BoxCapture boxes;
  // With reporting off, open failures and every refusal must stay silent while still returning
  // null.
  reportImageErrors = 0;
  EXPECT_EQ(loadDibImage((folder + "/missing.bmp").c_str()), nullptr);
  for (const BadCase& c : badCases()) {
    EXPECT_EQ(loadDibImage(writeScratchFile(folder, "bad.bmp", c.bytes).c_str()), nullptr);
  }
  // Turned back on before the check, so the tests that follow see messages again.
  reportImageErrors = 1;
  EXPECT_TRUE(boxes.texts.empty());
}
}  // namespace
