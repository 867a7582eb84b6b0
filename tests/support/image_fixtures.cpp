/*
 * Builds bitmap files in memory and writes them into per-test scratch folders. bmpBytes assembles
 * the DIB header and colour table first, because the file header's size and pixel offset depend on
 * that part's length. BoxCapture routes message boxes to captureBox through one shared pointer:
 * the latest capture constructed receives the texts, and destroying any capture clears the hook.
 */
#include "support/image_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/message_box.h"
#include "platform/process.h"

// Low byte first: 0x1234 gives 0x34 then 0x12; bits above 16 are dropped.
void appendLe16(Bytes& out, uint32_t value) {
  out.push_back(value & 0xFF);
  out.push_back(value >> 8 & 0xFF);
}

void appendLe32(Bytes& out, uint32_t value) {
  appendLe16(out, value & 0xFFFF);
  appendLe16(out, value >> 16);
}

Bytes bmpBytes(const BmpFile& f) {
  Bytes dib;
  // Entries count whole triples; only the 40-byte form uses it, while the 12-byte form copies the
  // palette bytes as they are.
  size_t entries = f.palette.size() / 3;
  if (f.core) {
    appendLe32(dib, 12);
    appendLe16(dib, uint32_t(f.width));
    appendLe16(dib, uint32_t(f.height));
    appendLe16(dib, 1);
    appendLe16(dib, f.bitCount);
    dib.insert(dib.end(), f.palette.begin(), f.palette.end());
  } else {
    appendLe32(dib, 40);
    appendLe32(dib, uint32_t(f.width));
    appendLe32(dib, uint32_t(f.height));
    appendLe16(dib, 1);
    appendLe16(dib, f.bitCount);
    appendLe32(dib, f.compression);
    // The image size field is the given bits' length, not a size computed from width and height.
    appendLe32(dib, uint32_t(f.bits.size()));
    appendLe32(dib, 2835);
    appendLe32(dib, 2835);
    appendLe32(dib, f.coloursUsed);
    appendLe32(dib, 0);
    for (uint32_t mask : f.masks) appendLe32(dib, mask);
    // The 40-byte form stores each colour in four bytes, adding a zero after blue, green, red.
    for (size_t i = 0; i < entries; ++i) {
      dib.insert(dib.end(), f.palette.begin() + 3 * i, f.palette.begin() + 3 * i + 3);
      dib.push_back(0);
    }
  }
  Bytes out;
  if (f.fileHeader) {
    out = {'B', 'M'};
    // A 40-byte header with 4 bytes of bits and no palette gives a file size of 58 and a pixel
    // offset of 54.
    appendLe32(out, uint32_t(14 + dib.size() + f.bits.size()));
    appendLe32(out, 0);
    appendLe32(out, uint32_t(14 + dib.size()));
  }
  out.insert(out.end(), dib.begin(), dib.end());
  out.insert(out.end(), f.bits.begin(), f.bits.end());
  return out;
}

std::string makeScratchFolder() {
  std::string folder = makeUniqueFolder(testing::TempDir(), "vrkimg.");
  if (folder.empty()) ADD_FAILURE() << "cannot make a scratch folder under " << testing::TempDir();
  return folder;
}

// Names are UTF-8, and the file gets the name they spell on every system (a narrow fopen
// would read them in the local code page on Windows).
std::string writeScratchFile(const std::string& folder, const std::string& name, const Bytes& bytes) {
  std::string path = folder + "/" + name;
  std::ofstream file(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  // A failed open records a test failure but still returns the path.
  if (!file) {
    ADD_FAILURE() << "cannot write " << path;
    return path;
  }
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

namespace {
BoxCapture* activeCapture = nullptr;

// Every box must be the library's error form; it is answered OK, and its text is dropped when no
// capture is alive.
BoxAnswer captureBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon) {
  EXPECT_STREQ(caption, "Error");
  EXPECT_EQ(buttons, BoxButtons::Ok);
  EXPECT_EQ(icon, BoxIcon::None);
  if (activeCapture) activeCapture->texts.push_back(text);
  return BoxAnswer::Ok;
}
}  // namespace

BoxCapture::BoxCapture() {
  activeCapture = this;
  setMessageBoxHook(captureBox);
}

BoxCapture::~BoxCapture() {
  setMessageBoxHook(nullptr);
  activeCapture = nullptr;
}
