// Wide text as UTF-8, as the loaders' boxes name a wide path and POSIX opens it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf8.h"

namespace {
// The loaders' boxes name a wide path in UTF-8. On Windows wide text is UTF-16: a character
// beyond the Basic Multilingual Plane is a surrogate pair, one character; a lone half is none.
TEST(Utf8, DecodesSurrogatePairsAndReplacesLoneHalves) {
  struct Case {
    const char* what;
    std::vector<wchar_t> units;
    std::string utf8;
  };
  const std::string replacement = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plane 0", {L'A', 0xFC, 0x20AC}, "A\xC3\xBC\xE2\x82\xAC"},
      {"a pair", {L'a', 0xD83D, 0xDE00, L'b'}, "a\xF0\x9F\x98\x80" "b"},
      {"the first beyond plane 0", {0xD800, 0xDC00}, "\xF0\x90\x80\x80"},
      {"the last character", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
      {"a high half at the end", {L'a', 0xD83D}, "a" + replacement},
      {"a high half before a letter", {0xD83D, L'a'}, replacement + "a"},
      {"a low half alone", {0xDE00, L'a'}, replacement + "a"},
      {"the halves the wrong way round", {0xDE00, 0xD83D}, replacement + replacement},
      {"two high halves, then a low", {0xD83D, 0xD83D, 0xDE00}, replacement + "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<wchar_t> text = c.units;
    text.push_back(0);
    char out[32];
    wideToUtf8(text.data(), out, sizeof out);
    EXPECT_EQ(std::string(out), c.utf8);
  }
  // A pair that does not fit is left out whole: no half of it is written.
  const wchar_t pair[] = {L'a', 0xD83D, 0xDE00, 0};
  char small[4];
  wideToUtf8(pair, small, sizeof small);
  EXPECT_EQ(std::string(small), "a");
}
}  // namespace
