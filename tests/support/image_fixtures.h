#pragma once
// Small image files made byte by byte for the image library's tests, and a capture of the
// library's "Error" boxes.
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A bitmap file: optional 14-byte file header, the 12- or 40-byte header, masks, colour table
// (given as blue, green, red triples) and the pixel bits exactly as they go into the file.
struct BmpFile {
  bool fileHeader = true;
  bool core = false;
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
  std::vector<uint32_t> masks;
  Bytes palette;  // blue, green, red per entry
  Bytes bits;
};
Bytes bmpBytes(const BmpFile& file);

void appendLe16(Bytes& out, uint32_t value);
void appendLe32(Bytes& out, uint32_t value);

// A folder of its own under the test temp folder, and files in it.
std::string makeScratchFolder();
std::string writeScratchFile(const std::string& folder, const std::string& name, const Bytes& bytes);

// While alive, every message box lands in `texts` (checked to be an "Error" box with an OK
// button and no icon).
struct BoxCapture {
  BoxCapture();
  ~BoxCapture();
  std::vector<std::string> texts;
};
