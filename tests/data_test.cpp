// The demo's own data under Data/: the three bitmaps read byte by byte, the song decoded by
// the mpg123 command-line decoder (Debian package mpg123), and the lyric table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "image/rgb_image.h"
#include "platform/message_box.h"
#include "scene/lyric_lines.h"

namespace {

std::string dataPath(const std::string& name) {
  const char* root = std::getenv("VRK_SOURCE_DIR");
  return std::string(root ? root : ".") + "/Data/" + name;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t le16(const std::vector<uint8_t>& b, size_t p) { return b[p] | b[p + 1] << 8; }
uint32_t le32(const std::vector<uint8_t>& b, size_t p) { return le16(b, p) | le16(b, p + 2) << 16; }

bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// A bitmap as the demo's loader sees it: the header form, the colour-table size by the
// loader's colour-count rule, and the pixels decoded to RGB, bottom row first.
struct Bitmap {
  int headerSize = 0, width = 0, height = 0, bitCount = 0, colourCount = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
  double light(int x, int y) const {
    const uint8_t* p = at(x, y);
    return (0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]) / 255.0;
  }
};

int colourCountOf(int headerSize, int bitCount, uint32_t coloursUsed) {
  if (headerSize == 40 && coloursUsed != 0) return int(coloursUsed & 0xFFFF);
  return bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
}

// Checks everything the loader relies on, with gtest assertions, then decodes.
void readBitmap(const std::string& name, Bitmap& bmp) {
  SCOPED_TRACE(name);
  const std::vector<uint8_t> b = readFile(dataPath(name));
  ASSERT_GE(b.size(), 14u + 12u) << "missing or truncated";
  ASSERT_EQ(b[0], 'B');
  ASSERT_EQ(b[1], 'M');
  const uint32_t bitsOffset = le32(b, 10);
  bmp.headerSize = int(le32(b, 14));
  ASSERT_TRUE(bmp.headerSize == 12 || bmp.headerSize == 40) << "header size " << bmp.headerSize;
  ASSERT_GE(b.size(), 14u + bmp.headerSize);
  uint32_t coloursUsed = 0;
  if (bmp.headerSize == 12) {
    bmp.width = int(le16(b, 18));
    bmp.height = int(le16(b, 20));
    EXPECT_EQ(le16(b, 22), 1u) << "planes";
    bmp.bitCount = int(le16(b, 24));
  } else {
    bmp.width = int32_t(le32(b, 18));
    bmp.height = int32_t(le32(b, 22));
    EXPECT_EQ(le16(b, 26), 1u) << "planes";
    bmp.bitCount = int(le16(b, 28));
    EXPECT_EQ(le32(b, 30), 0u) << "compressed";
    coloursUsed = le32(b, 46);
  }
  ASSERT_TRUE(isPowerOfTwo(bmp.width)) << "width " << bmp.width;
  ASSERT_TRUE(isPowerOfTwo(bmp.height)) << "height " << bmp.height;  // also: bottom-up
  ASSERT_TRUE(bmp.bitCount == 8 || bmp.bitCount == 24) << "bit count " << bmp.bitCount;
  bmp.colourCount = colourCountOf(bmp.headerSize, bmp.bitCount, coloursUsed);
  const size_t tableStart = 14 + bmp.headerSize, entry = bmp.headerSize == 12 ? 3 : 4;
  // The file header's offset and the table that the colour-count rule finds must agree:
  // a loader reading a headerless copy finds the bits right after the table.
  ASSERT_EQ(bitsOffset, tableStart + entry * bmp.colourCount);
  const size_t rowBytes = (size_t(bmp.width) * bmp.bitCount / 8 + 3) & ~size_t(3);
  ASSERT_GE(b.size(), bitsOffset + rowBytes * bmp.height) << "pixel rows cut short";

  bmp.rgb.resize(size_t(bmp.width) * bmp.height * 3);
  for (int y = 0; y < bmp.height; ++y) {
    for (int x = 0; x < bmp.width; ++x) {
      size_t bgr = bitsOffset + y * rowBytes + size_t(x) * 3;
      if (bmp.bitCount == 8) {
        const int index = b[bitsOffset + y * rowBytes + x];
        ASSERT_LT(index, bmp.colourCount) << "pixel outside the colour table";
        bgr = tableStart + entry * index;
      }
      uint8_t* out = &bmp.rgb[(size_t(y) * bmp.width + x) * 3];
      out[0] = b[bgr + 2];
      out[1] = b[bgr + 1];
      out[2] = b[bgr];
    }
  }
}

TEST(DataBitmaps, AreThreeDifferentEncodingsOfTheLoadersForms) {
  std::set<std::tuple<int, int, int>> encodings;
  for (const char* name : {"kina.bmp", "Particle.bmp", "Kalo4.bmp"}) {
    Bitmap bmp;
    readBitmap(name, bmp);
    if (HasFatalFailure()) return;
    encodings.insert({bmp.headerSize, bmp.bitCount, bmp.colourCount});
  }
  EXPECT_EQ(encodings.size(), 3u) << "each file should exercise another path of the loader";
}

// The demo's own loader reads each file to the same pixels as the byte-level reading above,
// without a single error box.
TEST(DataBitmaps, LoadThroughTheDemosLoader) {
  static int boxes;
  boxes = 0;
  setMessageBoxHook([](const char*, const char*, BoxButtons, BoxIcon) {
    ++boxes;
    return BoxAnswer::Ok;
  });
  for (const char* name : {"kina.bmp", "Particle.bmp", "Kalo4.bmp"}) {
    SCOPED_TRACE(name);
    Bitmap bmp;
    readBitmap(name, bmp);
    if (HasFatalFailure()) break;
    RgbImage* image = loadDibImage(dataPath(name).c_str());
    if (!image) {
      ADD_FAILURE() << "not loaded";
      continue;
    }
    EXPECT_EQ(image->width, bmp.width);
    EXPECT_EQ(image->height, bmp.height);
    if (image->pixels && image->width == bmp.width && image->height == bmp.height) {
      EXPECT_EQ(std::memcmp(image->pixels, bmp.rgb.data(), bmp.rgb.size()), 0) << "pixels differ";
    }
    std::free(image->pixels);
    std::free(image);
  }
  setMessageBoxHook(nullptr);
  EXPECT_EQ(boxes, 0);
}

// The tunnel repeats the picture 12 times round each ring and once along it: the wrap-around
// seams may differ no more than neighbouring columns and rows inside do. Its colour cycle
// tints by modulation, so the picture must be mostly light, and it must have detail.
TEST(DataBitmaps, TunnelWallIsLightDetailedAndSeamless) {
  Bitmap wall;
  readBitmap("kina.bmp", wall);
  if (HasFatalFailure()) return;
  ASSERT_EQ(wall.width, 256);
  ASSERT_EQ(wall.height, 256);

  double sum = 0.0, sumSq = 0.0;
  double seamX = 0.0, innerX = 0.0, seamY = 0.0, innerY = 0.0;
  const int n = wall.width;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double l = wall.light(x, y);
      sum += l;
      sumSq += l * l;
      const double right = std::fabs(l - wall.light((x + 1) % n, y));
      const double up = std::fabs(l - wall.light(x, (y + 1) % n));
      (x == n - 1 ? seamX : innerX) += right;
      (y == n - 1 ? seamY : innerY) += up;
    }
  }
  const double mean = sum / (n * n), spread = std::sqrt(sumSq / (n * n) - mean * mean);
  EXPECT_GT(mean, 0.6);
  EXPECT_GT(spread, 0.05) << "too plain for a tunnel wall";
  EXPECT_LT(seamX / n, 1.5 * innerX / (n * (n - 1))) << "left and right edges do not meet";
  EXPECT_LT(seamY / n, 1.5 * innerY / (n * (n - 1))) << "top and bottom edges do not meet";
}

TEST(DataBitmaps, SparkIsAGlowFromWhiteToBlack) {
  Bitmap spark;
  readBitmap("Particle.bmp", spark);
  if (HasFatalFailure()) return;
  const int w = spark.width, h = spark.height;
  EXPECT_GE(spark.light(w / 2, h / 2), 0.9);
  for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, 0}, {0, h / 2}}) {
    EXPECT_LE(spark.light(x, y), 0.02) << "edge at " << x << "," << y << " adds light";
  }
  // Round and fading: equally far in four directions looks the same, and it dims outwards.
  // The centre lies between the middle texels, so texel x mirrors texel w - 1 - x.
  for (int r = 4; r < w / 2; r += 4) {
    const double east = spark.light(w / 2 + r, h / 2);
    EXPECT_NEAR(east, spark.light(w / 2 - 1 - r, h / 2), 0.02) << r;
    EXPECT_NEAR(east, spark.light(w / 2, h / 2 + r), 0.02) << r;
    EXPECT_LT(east, spark.light(w / 2 + r - 4, h / 2)) << r;
  }
}

// Text samples the texel at (0,0) or (0,1), which the linear filter blends from the four
// corners: each must be near white so that the text shows its own colours.
TEST(DataBitmaps, TextSurfaceIsWhiteAtItsCorners) {
  Bitmap text;
  readBitmap("Kalo4.bmp", text);
  if (HasFatalFailure()) return;
  for (int y : {0, text.height - 1}) {
    for (int x : {0, text.width - 1}) {
      for (int c = 0; c < 3; ++c) EXPECT_GE(int(text.at(x, y)[c]), 235) << x << "," << y << " channel " << c;
    }
  }
}

// --- The song ---

struct DecodedSong {
  int channels = 0, rate = 0, bits = 0;
  std::vector<int16_t> samples;  // interleaved
};

// mpg123 writes a WAV stream whose data length is unknown while piping: read to the end.
bool decodeSong(DecodedSong& song) {
  const std::string command = "mpg123 -q -w - '" + dataPath("Zorbel_quant_ivemaxo.mp3") + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  std::vector<uint8_t> bytes;
  uint8_t buf[1 << 16];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) bytes.insert(bytes.end(), buf, buf + got);
  if (pclose(pipe) != 0 || bytes.size() < 44) return false;
  size_t p = 12;
  while (p + 8 <= bytes.size()) {
    const uint32_t size = le32(bytes, p + 4);
    if (!std::memcmp(&bytes[p], "fmt ", 4)) {
      song.channels = int(le16(bytes, p + 10));
      song.rate = int(le32(bytes, p + 12));
      song.bits = int(le16(bytes, p + 22));
    } else if (!std::memcmp(&bytes[p], "data", 4)) {
      for (size_t q = p + 8; q + 1 < bytes.size(); q += 2) song.samples.push_back(int16_t(le16(bytes, q)));
      return true;
    }
    p += 8 + size;
  }
  return false;
}

double rmsDb(const DecodedSong& song, double fromS, double toS) {
  const size_t a = size_t(fromS * song.rate) * song.channels;
  const size_t b = std::min(song.samples.size(), size_t(toS * song.rate) * song.channels);
  double sum = 0.0;
  for (size_t i = a; i < b; ++i) sum += double(song.samples[i]) * song.samples[i];
  return 10.0 * std::log10(sum / std::max<size_t>(1, b - a) / (32768.0 * 32768.0) + 1e-12);
}

TEST(DataSong, IsAFullLengthStereoSongThatEndsQuietly) {
  DecodedSong song;
  ASSERT_TRUE(decodeSong(song)) << "could not decode the song (is mpg123 installed?)";
  ASSERT_EQ(song.rate, 44100);
  ASSERT_EQ(song.channels, 2);
  ASSERT_EQ(song.bits, 16);
  const double seconds = double(song.samples.size()) / song.channels / song.rate;
  EXPECT_GE(seconds, 95.0);
  EXPECT_LE(seconds, 180.0);
  // The timeline runs to the closing captions at 92 s: every second before them holds music.
  std::string silentSeconds;
  for (int s = 0; s < 92; ++s) {
    if (rmsDb(song, s, s + 1) <= -35.0) silentSeconds += " " + std::to_string(s);
  }
  EXPECT_EQ(silentSeconds, "") << "nearly silent seconds";
  // A real ending: it rings out instead of being cut off mid-bar.
  EXPECT_LT(rmsDb(song, seconds - 0.5, seconds), -45.0);
  EXPECT_GT(rmsDb(song, 92.0, 94.0), rmsDb(song, seconds - 2.0, seconds) + 20.0);
}

// --- The lyric table ---

TEST(LyricLines, OneWindowPerTwoBarPhrase) {
  for (int i = 0; i < lyricLineCount; ++i) {
    EXPECT_EQ(lyricLines[i].startMs, 3700 + 4000 * i) << i;
    EXPECT_EQ(lyricLines[i].endMs, lyricLines[i].startMs + 3500) << i;
  }
}

TEST(LyricLines, TextsHaveTheirLengthsInCodePage1252) {
  const size_t lengths[lyricLineCount] = {14, 18, 32, 24, 25, 33, 18, 15, 25, 27, 17, 30, 18, 29, 25, 34, 30, 28};
  bool oSlash = false, aRing = false;
  std::set<std::string> distinct;
  for (int i = 0; i < lyricLineCount; ++i) {
    SCOPED_TRACE(i);
    const std::string text = lyricLines[i].text;
    EXPECT_EQ(text.size(), lengths[i]) << text;
    distinct.insert(text);
    for (unsigned char c : text) {
      // Printable ASCII or a Latin-1 letter, one byte each: UTF-8 would bring continuation
      // bytes below 0xC0, and control bytes would garble printing.
      EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c >= 0xC0)
          << "byte " << int(c) << " in " << text;
      EXPECT_NE(c, '%');
      oSlash |= c == 0xF8;
      aRing |= c == 0xE5;
    }
  }
  EXPECT_TRUE(oSlash) << "no o-slash (0xF8)";
  EXPECT_TRUE(aRing) << "no a-ring (0xE5)";
  EXPECT_EQ(distinct.size(), size_t(lyricLineCount));
}

}  // namespace
