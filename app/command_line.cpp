/*
 * Reads the demo's options from argv: --frame-log opens its file and hands it to the loop, and
 * --audio-offset is parsed and passed to the scene clock. The first bad option ends the scan with
 * its status; otherwise the result is -1.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/demo_loop.h"
#include "app/moment_list.h"
#include "scene/scene_clock.h"

bool parseAudioOffset(const char* text, long* ms) {
  const bool minus = text[0] == '-';
  long size;
  // The sign is taken off first, so "-250" is checked as 250 within 0..1000 and returned as -250.
  if (!parseWholeNumber(text + (minus ? 1 : 0), 0, minus ? -leastAudioOffsetMs : mostAudioOffsetMs, &size)) return false;
  *ms = minus ? -size : size;
  return true;
}

int takeCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // A trailing --frame-log with no file after it is ignored.
    if (std::strcmp(argv[i], "--frame-log") == 0 && i + 1 < argc) {
      std::FILE* log = std::fopen(argv[++i], "wb");  // lines end alike on every system
      if (!log) {
        std::fprintf(stderr, "VRK: cannot write the frame log %s: %s\n", argv[i], std::strerror(errno));
        return 1;
      }
      setFrameLog(log);
    } else if (std::strcmp(argv[i], "--audio-offset") == 0) {
      const char* value = i + 1 < argc ? argv[++i] : nullptr;
      long ms;
      if (!value || !parseAudioOffset(value, &ms)) {
        std::fprintf(stderr, "vrk: --audio-offset takes a whole number of ms from %ld to %ld: %s\n",
                     leastAudioOffsetMs, mostAudioOffsetMs, value ? value : "(none)");
        return 2;
      }
      setSoundHeardLate(int32_t(ms));
    }
  }
  return -1;
}
