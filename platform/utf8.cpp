#include "platform/utf8.h"

#include <cstdint>

namespace {
// Bytes of one code point in UTF-8; 0 when it does not fit in the room left.
size_t encodeUtf8(uint32_t c, char* out, size_t room) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  size_t n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  if (n > room) return 0;
  if (n == 1) {
    out[0] = char(c);
    return 1;
  }
  static const unsigned char lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (size_t i = n - 1; i > 0; --i) {
    out[i] = char(0x80 | (c & 0x3F));
    c >>= 6;
  }
  out[0] = char(lead[n] | c);
  return n;
}

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The character at text, moving past it. Windows' wide text is UTF-16: a character outside
// the Basic Multilingual Plane takes a pair of units. A lone half stays a surrogate, which
// encodeUtf8 writes as U+FFFD.
uint32_t takeCodePoint(const wchar_t*& text) {
  const uint32_t unit = uint32_t(*text++);
  if (!isHighSurrogate(unit) || !isLowSurrogate(uint32_t(*text))) return unit;
  const uint32_t low = uint32_t(*text++);
  return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}
}  // namespace

void wideToUtf8(const wchar_t* text, char* out, size_t outSize) {
  if (outSize == 0) return;
  size_t used = 0;
  while (text && *text) {
    size_t n = encodeUtf8(takeCodePoint(text), out + used, outSize - 1 - used);
    if (n == 0) break;
    used += n;
  }
  out[used] = '\0';
}
