#pragma once
#include <cstdint>

// One line of the song's words and the window (ms after the song start) in which it may fly.
struct LyricLine {
  const char* text;  // code page 1252 bytes, no '%'
  int32_t startMs;
  int32_t endMs;
};

constexpr int lyricLineCount = 18;
extern const LyricLine lyricLines[lyricLineCount];
