// The page's entry: the demo, or with --at MS[,MS...] the frames on screen at those moments of
// the timeline, drawn through the page's own window and GL on the renderer's scripted clock (the
// same frames as vrk-render's). Each is left in the page's file system as frames/MS.rgba, 640x480,
// top row first, for whoever drives the page to take.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/command_line.h"
#include "app/demo_loop.h"
#include "app/demo_window.h"
#include "app/moment_list.h"
#include "platform/gl.h"
#include "scene/scripted_clock.h"
#include "scene/timeline.h"

namespace {
constexpr int frameWidth = 640;
constexpr int frameHeight = 480;

bool writeFrame(long ms) {
  std::vector<unsigned char> bottomUp(size_t(frameWidth) * frameHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  const std::string path = "frames/" + std::to_string(ms) + ".rgba";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const size_t rowBytes = size_t(frameWidth) * 4;
  for (int y = frameHeight - 1; y >= 0; --y) std::fwrite(bottomUp.data() + size_t(y) * rowBytes, 1, rowBytes, out);
  return std::fclose(out) == 0;
}

int renderMoments(const char* list) {
  std::vector<long> moments;
  if (!parseMomentList(list, longestMomentMs, &moments)) {
    std::fprintf(stderr, "vrk: --at takes times in ms, comma-separated and increasing: %s\n", list);
    return 2;
  }
  mkdir("frames", 0755);
  startScriptedClock();
  if (!openDemoWindow("VRK", frameWidth, frameHeight, 16, false)) return 1;
  int status = 0;
  for (long ms : moments) {
    if (!drawFramesUntilShown(ms) || !writeFrame(ms)) {
      status = 1;
      break;
    }
    presentFrame();
    std::printf("vrk: frame at %ld ms rendered\n", ms);
  }
  stopScriptedClock();
  // Nothing is heard of the song in this mode: the clock never waited for it.
  stopSong();
  return status;
}
}  // namespace

// The page learns of the end through exit: a return from a main that waited on the browser
// would end nowhere.
// The demo's options are the native demo's (app/command_line.h); with --frame-log FILE, the
// frame log goes into the page's own file system.
int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--at") == 0) std::exit(renderMoments(argv[2]));
  if (const int status = takeCommandLine(argc, argv); status >= 0) std::exit(status);
  std::exit(runDemo());
}
