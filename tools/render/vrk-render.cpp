// vrk-render: the demo's own frames drawn offscreen, as pictures or as a video with the song,
// for people who would rather look than read, and for machines without a display.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/demo_window.h"
#include "app/moment_list.h"
#include "image/textures.h"
#include "platform/gl.h"
#include "platform/message_box.h"
#include "platform/offscreen_gl.h"
#include "platform/process.h"
#include "platform/window_system.h"
#include "scene/scene_clock.h"
#include "scene/scripted_clock.h"
#include "scene/timeline.h"
#include "tools/render/frame_queue.h"
#include "tools/render/png_writer.h"
#include "tools/render/video_pipe.h"

namespace {
// The demo's own window, and the picture as it was composed: the reference pictures' size.
constexpr int windowWidth = 640;
constexpr int windowHeight = 480;
constexpr int smallestWidth = 320, smallestHeight = 240;
constexpr int largestSide = 16384;          // no GL offers a larger framebuffer; each GL says its own limit
constexpr int samplesAboveWindowSize = 4;   // smooth edges where pixels get small; exact pictures at 640x480
constexpr int defaultVideoFps = frameRate;  // one video frame per pacing step
constexpr int lowestFps = 24, highestFps = 120;
constexpr int defaultVideoSeconds = 100;     // the timeline is complete by 92 s
constexpr int maxSeconds = int(longestMomentMs / 1000);  // a video as long as the latest moment
constexpr const char* requiredData[] = {tunnelImagePath, textImagePath};

const char* const usageText = R"(usage: vrk-render --at MS[,MS...] --out DIR [--size WxH] [--samples N] [--pillarbox] [--motion M]
       vrk-render --video FILE.mp4 [--seconds S] [--fps N] [--size WxH] [--samples N] [--pillarbox] [--motion M]

Draws the demo's frames offscreen (no display needed), from the folder that holds Data/.

  --at MS[,MS...]   the frames on screen at these times, in ms after the song start,
  --out DIR         written as DIR/MS.png; DIR is created when missing
  --video FILE.mp4  the timeline from the song start, H.264 with the song in AAC, made by
                    ffmpeg (Debian: apt-get install ffmpeg); its first frame is the song's start
  --seconds S       the video's length, 1 to 600 (default 100: the whole timeline)
  --fps N           the video's frame rate, 24 to 120 (default %d, the demo's own)
  --motion M        steps: each picture is the demo's frame on screen at its time, as a
                    display shows it; smooth: each picture moves on from that frame towards
                    the next by the time gone since it (the tunnel rolls, the sparks fly,
                    the ring turns evenly), while lines, poses, respawns and sections still
                    change on their own frame. Default: smooth for a video at a rate other
                    than %d, else steps. At the moments of the demo's own frames (every
                    25 ms once the catch-up is over) both give the same picture
  --size WxH        the frame's size, from 320x240 up to what the GL draws (3840x2160 and
                    beyond on most; a video's sides must be even). Default 640x480. The
                    picture is drawn as the demo's window at that size shows it: the same
                    height of view, wider or narrower at the sides
  --pillarbox       keeps the 640x480 window's 4:3 picture, as large as fits, in the middle
                    of the size, with black bars at the sides (or above and below)
  --samples N       samples per pixel for smooth edges: 1, 2, 4 or 8 (default 4 above 640x480,
                    1 at 640x480 and below, so those pictures stay exact). Multisampled where
                    the GL can; beyond its largest count, each pixel is drawn as 2x2 and
                    averaged (8 as 2x2 times 2); the count taken is said when it differs

Text, glyphs, the figure, the tunnel's shape and the particles' positions are geometry and
stay sharp at any size. The textures are not: the tunnel's (256x256) and the one under the
lettering (64x64) are stretched over many more pixels at 4K and look soft there, and so does
each particle's glow (64x64).

)";

const char* const rulesText = R"(The frame on screen at a time T is the last frame whose own time (the nowMs it took after its
pacing wait) is at or before T. Video frame i shows the frame on screen at i * 1000 / N ms
(whole ms, rounded down), as a display refreshing N times a second would: at 60 the demo's
frames after the catch-up show for 2, 1, 2, 1 ... video frames with --motion steps.

Drawing, reading back and encoding overlap (the encoder takes frames from a thread of its
own); the summary says where the time went.

Exit status: 0 done; 1 a missing or unreadable data file, no ffmpeg or a failed encoding, an
unwritable output, a size or sample count the GL cannot draw; 2 a usage error.
)";

// The clock's paragraph of the help, its figures from the clock's own constants: the catch-up's
// last frame k is the last whose cost-paced time (k - 1) x cost is still behind its deadline,
// k x period less the wait before the song.
void printClockRules(std::FILE* out) {
  const uint32_t lastCatchUp = (songDelayMs - frameCostMs) / (framePeriodMs - frameCostMs);
  std::fprintf(out,
               "The clock follows the live run: the %u-second wait after set-up, the song start, one frame\n"
               "per %u ms deadline, and the catch-up after the song start. The pacing counts from the\n"
               "set-up, %u seconds before the song, so frames 1 to %u run back to back, each drawn frame\n"
               "costing a fixed %u ms of clock time (0, %u, %u ... %u ms), and the per-frame motions run\n"
               "about %u times as fast meanwhile; frame %u meets its deadline at %u ms, and from then on\n"
               "there is one frame every %u ms. The song itself takes no clock time to load here.\n\n",
               songDelayMs / 1000, framePeriodMs, songDelayMs / 1000, lastCatchUp, frameCostMs, frameCostMs,
               2 * frameCostMs, (lastCatchUp - 1) * frameCostMs, (framePeriodMs + frameCostMs / 2) / frameCostMs,
               lastCatchUp + 1, (lastCatchUp + 1) * framePeriodMs - songDelayMs, framePeriodMs);
}

void printHelp(std::FILE* out) {
  std::fprintf(out, usageText, defaultVideoFps, defaultVideoFps);
  printClockRules(out);
  std::fputs(rulesText, out);
}

enum class Motion { Default, Steps, Smooth };

struct Options {
  std::vector<long> atMs;
  std::string outDir;
  std::string videoPath;
  int seconds = defaultVideoSeconds;
  int fps = defaultVideoFps;
  int width = windowWidth, height = windowHeight;
  int samples = 0;  // 0 until chosen: the default follows the size
  bool pillarbox = false;
  Motion motion = Motion::Default;  // until chosen: the default follows the video's rate
};

int fail(const std::string& message) {
  std::fprintf(stderr, "vrk-render: %s\n", message.c_str());
  return 1;
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "vrk-render: %s (see vrk-render --help)\n", message.c_str());
  return 2;
}

// The image loader's boxes would wait for a click nobody can give: they go to stderr.
BoxAnswer boxToStderr(const char* text, const char* caption, BoxButtons, BoxIcon) {
  std::fprintf(stderr, "vrk-render: %s: %s\n", caption, text);
  return BoxAnswer::Ok;
}

bool parseSize(const std::string& text, int* width, int* height) {
  const size_t cross = text.find('x');
  long w, h;
  if (cross == std::string::npos || !parseWholeNumber(text.substr(0, cross), smallestWidth, largestSide, &w) ||
      !parseWholeNumber(text.substr(cross + 1), smallestHeight, largestSide, &h)) {
    return false;
  }
  *width = int(w);
  *height = int(h);
  return true;
}

bool parseSamples(const std::string& text, int* samples) {
  long n;
  if (!parseWholeNumber(text, 1, 8, &n) || (n & (n - 1)) != 0) return false;
  *samples = int(n);
  return true;
}

// Takes one option's value: 0 when it is good, else the exit status to end with.
int parseValueOption(const std::string& arg, const std::string& value, Options* options) {
  long number;
  if (arg == "--at") {
    if (!parseMomentList(value, longestMomentMs, &options->atMs)) return usageError("--at takes times in ms from 0 to 600000, comma-separated: " + value);
  } else if (arg == "--out") {
    options->outDir = value;
  } else if (arg == "--video") {
    options->videoPath = value;
  } else if (arg == "--seconds") {
    if (!parseWholeNumber(value, 1, maxSeconds, &number)) return usageError("--seconds takes a whole number from 1 to 600: " + value);
    options->seconds = int(number);
  } else if (arg == "--fps") {
    if (!parseWholeNumber(value, lowestFps, highestFps, &number)) return usageError("--fps takes a whole number from 24 to 120: " + value);
    options->fps = int(number);
  } else if (arg == "--size") {
    if (!parseSize(value, &options->width, &options->height)) return usageError("--size takes WxH, from 320x240 up to 16384x16384: " + value);
  } else if (arg == "--motion") {
    if (value != "steps" && value != "smooth") return usageError("--motion takes steps or smooth: " + value);
    options->motion = value == "smooth" ? Motion::Smooth : Motion::Steps;
  } else if (arg == "--samples") {
    if (!parseSamples(value, &options->samples)) return usageError("--samples takes 1, 2, 4 or 8: " + value);
  } else {
    return usageError("unknown option " + arg);
  }
  return 0;
}

// 0 when the options go together, else the exit status to end with.
int checkOptions(Options* options) {
  bool pictures = !options->atMs.empty() || !options->outDir.empty();
  bool video = !options->videoPath.empty();
  if (pictures == video) return usageError("give either --at with --out, or --video");
  if (pictures && (options->atMs.empty() || options->outDir.empty())) return usageError("--at and --out go together");
  if (video && (options->width % 2 || options->height % 2)) {
    return usageError("a video's sides must be even (H.264 in 4:2:0): --size " + std::to_string(options->width) + "x" +
                      std::to_string(options->height));
  }
  if (options->motion == Motion::Default) {
    options->motion = video && options->fps != defaultVideoFps ? Motion::Smooth : Motion::Steps;
  }
  if (options->samples == 0) {
    bool large = options->width > windowWidth || options->height > windowHeight;
    options->samples = large ? samplesAboveWindowSize : 1;
  }
  return 0;
}

// 0 when the options are good, else the exit status to end with.
int parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      printHelp(stdout);
      std::exit(0);
    }
    if (arg == "--pillarbox") {
      options->pillarbox = true;
      continue;
    }
    if (i + 1 >= argc) return usageError("missing value after " + arg);
    if (int status = parseValueOption(arg, argv[++i], options)) return status;
  }
  return checkOptions(options);
}

bool readable(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

int checkData(bool needSong) {
  for (const char* path : requiredData) {
    if (!readable(path)) return fail(std::string("missing data file ") + path + ": " + std::strerror(errno) + " (run from the folder that holds Data/)");
  }
  if (needSong && !readable(songPath)) return fail(std::string("missing data file ") + songPath + ": " + std::strerror(errno) + " (the video's sound)");
  return 0;
}

// Where the picture lies in the frame: all of it, or the window's 4:3 shape in the middle.
struct PictureBox {
  int x, y, width, height;
};

PictureBox pictureBox(const Options& options) {
  const int w = options.width, h = options.height;
  if (!options.pillarbox) return {0, 0, w, h};
  if (w * windowHeight >= h * windowWidth) {
    const int boxWidth = (h * windowWidth + windowHeight / 2) / windowHeight;
    return {(w - boxWidth) / 2, 0, boxWidth, h};
  }
  const int boxHeight = (w * windowHeight + windowWidth / 2) / windowWidth;
  return {0, (h - boxHeight) / 2, w, boxHeight};
}

// The demo's own resize rule for the box's size; the rest of the frame is cleared black with
// every frame and never drawn on.
void placePicture(const CaptureTarget& target, const PictureBox& box) {
  const int scale = target.drawWidth / target.width;
  resizeViewport(box.width * scale, box.height * scale);
  glViewport(box.x * scale, box.y * scale, box.width * scale, box.height * scale);
}

// The GL target of the capture's size, the projection the demo's window would have, and the
// scene on the scripted clock.
int startScene(const Options& options, CaptureTarget* target) {
  setMessageBoxHook(boxToStderr);
  setProcessEnvironment("SDL_AUDIODRIVER", "dummy");  // the song is muxed from its file, never played
  std::string why;
  if (!openCaptureTarget(options.width, options.height, options.samples, target, &why)) return fail(why);
  if (!glContextIsCurrent()) return fail("the offscreen GL context is not current");
  if (target->samples != options.samples) {
    std::fprintf(stderr, "vrk-render: %d samples asked, drawn with %d (%s)\n", options.samples, target->samples,
                 target->drawWidth != target->width ? "each pixel as 2x2, the GL's multisampling being short"
                                                    : "the GL has no more");
  }
  placePicture(*target, pictureBox(options));
  startScriptedClock();
  if (!initScene()) return fail("the scene could not be set up: a texture failed to load (see the message above)");
  return 0;
}

// The GL context is left to the end of the process: closing it unloads the GL driver, and
// the memory the driver keeps for the process's life would then show as leaks of no module
// under the leak checker.
void stopScene() { stopScriptedClock(); }

// The picture at songMs, in the motion asked for.
bool drawPictureAt(int64_t songMs, Motion motion) {
  return motion == Motion::Smooth ? drawFrameBetweenStepsAt(songMs) : drawFramesUntilShown(songMs);
}

// The frame just drawn, top row first.
void readFrameTopDown(const CaptureTarget& target, std::vector<uint8_t>* bottomUp, std::vector<uint8_t>* rgb) {
  const size_t rowBytes = size_t(target.width) * 3;
  bottomUp->resize(rowBytes * size_t(target.height));
  readCaptureFrame(target, bottomUp->data());
  rgb->resize(bottomUp->size());
  for (int y = 0; y < target.height; ++y) {
    std::memcpy(rgb->data() + size_t(y) * rowBytes, bottomUp->data() + size_t(target.height - 1 - y) * rowBytes, rowBytes);
  }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void reportSpeed(std::chrono::steady_clock::time_point start) {
  double took = secondsSince(start);
  std::fprintf(stderr, "vrk-render: %llu frames drawn in %.1f s (%.0f frames/s)\n",
               static_cast<unsigned long long>(scriptedClock.framesDrawn), took,
               took > 0 ? double(scriptedClock.framesDrawn) / took : 0.0);
}

int renderPictures(const Options& options) {
  if (int status = checkData(false)) return status;
  std::error_code error;
  std::filesystem::create_directories(options.outDir, error);
  if (error || !folderWritable(options.outDir)) {
    return fail("cannot write to " + options.outDir + ": " + (error ? error.message() : std::strerror(errno)));
  }
  CaptureTarget target;
  if (int status = startScene(options, &target)) return status;
  auto start = std::chrono::steady_clock::now();
  std::vector<long> times = options.atMs;
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  std::vector<uint8_t> bottomUp, rgb;
  int status = 0;
  for (long ms : times) {
    if (!drawPictureAt(ms, options.motion)) {
      status = fail("internal error: a frame came at another time than foreseen");
      break;
    }
    readFrameTopDown(target, &bottomUp, &rgb);
    std::string path = options.outDir + "/" + std::to_string(ms) + ".png";
    if (!writePng(path.c_str(), target.width, target.height, rgb.data())) {
      status = fail("cannot write " + path + ": " + std::strerror(errno));
      break;
    }
    std::printf("%s  (frame %llu, drawn at %lld ms)\n", path.c_str(),
                static_cast<unsigned long long>(scriptedClock.framesDrawn), static_cast<long long>(drawnFrameSongMs()));
  }
  if (status == 0) reportSpeed(start);
  stopScene();
  return status;
}

// A bar with the time left, redrawn in place on a terminal; elsewhere (a log, a pipe) one
// line per tenth of the way.
void showProgress(int done, int total, int fps, std::chrono::steady_clock::time_point start) {
  static int lastTenth = -1;
  static double lastShown = -1;
  bool terminal = streamIsTerminal(stderr);
  double elapsed = secondsSince(start);
  if (terminal && done < total && elapsed - lastShown < 0.2) return;
  int tenth = done * 10 / total;
  if (!terminal && tenth == lastTenth) return;
  lastShown = elapsed;
  lastTenth = tenth;
  double left = done > 0 ? elapsed * (total - done) / done : 0;
  constexpr int barWidth = 30;
  int filled = done * barWidth / total;
  std::string bar = std::string(size_t(filled), '#') + std::string(size_t(barWidth - filled), '.');
  std::fprintf(stderr, "%svideo [%s] %3d%%  %5.1f of %d s  %d:%02d left%s", terminal ? "\r" : "", bar.c_str(),
               done * 100 / total, double(done) / fps, total / fps,
               int(left) / 60, int(left) % 60, terminal ? (done == total ? "\n" : "") : "\n");
  std::fflush(stderr);
}

// Where the video's time went: the drawing thread's drawing and reading back, and the
// encoder's intake, which runs alongside them.
struct VideoSplit {
  double drawSeconds = 0, readSeconds = 0;
  int framesRead = 0;
};

void reportSplit(const VideoSplit& split, const FrameQueue& queue) {
  std::fprintf(stderr,
               "vrk-render: drawing %.1f s, reading back %.1f s (%d frames), encoding %.1f s alongside;"
               " the drawing waited %.1f s for the encoder\n",
               split.drawSeconds, split.readSeconds, split.framesRead, queue.writeSeconds, queue.waitSeconds);
}

// Video frame i: the frame on screen at i * 1000 / fps ms, as a display at that rate shows it.
int64_t videoFrameMs(int i, int fps) { return int64_t(i) * 1000 / fps; }

// Draws the video's frames into the queue: a frame is read back once, and queued again while
// it stays on screen.
int drawVideoFrames(const Options& options, const CaptureTarget& target, FrameQueue& queue, VideoSplit* split) {
  auto start = std::chrono::steady_clock::now();
  const int total = options.seconds * options.fps;
  uint64_t frameInBuffer = 0;
  int buffer = -1;
  for (int i = 0; i < total; ++i) {
    auto drawing = std::chrono::steady_clock::now();
    if (!drawPictureAt(videoFrameMs(i, options.fps), options.motion)) return fail("internal error: a frame came at another time than foreseen");
    // Between steps every picture is a new one.
    const bool newFrame = buffer < 0 || scriptedClock.framesDrawn != frameInBuffer || options.motion == Motion::Smooth;
    if (newFrame) glFinish();  // the GL draws the pixels only now: that is drawing time too
    split->drawSeconds += secondsSince(drawing);
    if (newFrame) {
      buffer = takeFreeBuffer(queue);
      if (buffer < 0) return fail("ffmpeg stopped taking frames (see its message above)");
      auto reading = std::chrono::steady_clock::now();
      readCaptureFrame(target, queue.buffers[size_t(buffer)].data());
      split->readSeconds += secondsSince(reading);
      ++split->framesRead;
      frameInBuffer = scriptedClock.framesDrawn;
    }
    queueFrame(queue, buffer);
    showProgress(i + 1, total, options.fps, start);
  }
  return 0;
}

int renderVideo(const Options& options) {
  if (int status = checkData(true)) return status;
  std::string ffmpeg = findFfmpeg();
  if (ffmpeg.empty()) return fail("ffmpeg not found on PATH: the video needs it (Debian: apt-get install ffmpeg)");
  // Fail before minutes of drawing, not after; a file that was not there is not left behind.
  bool existed = pathExists(options.videoPath);
  std::FILE* probe = std::fopen(options.videoPath.c_str(), "ab");
  if (!probe) return fail("cannot write " + options.videoPath + ": " + std::strerror(errno));
  std::fclose(probe);
  if (!existed) std::remove(options.videoPath.c_str());

  CaptureTarget target;
  if (int status = startScene(options, &target)) return status;
  VideoPipe video;
  if (!startVideoPipe(video, ffmpeg, options.videoPath, songPath, target.width, target.height, options.fps, options.seconds)) {
    int status = fail("cannot start " + ffmpeg + ": " + std::strerror(errno));
    stopScene();
    return status;
  }
  auto start = std::chrono::steady_clock::now();
  FrameQueue queue;
  startFrameQueue(queue, size_t(target.width) * size_t(target.height) * 3,
                  [&video](const uint8_t* bytes, size_t size) { return writeVideoFrame(video, bytes, size); });
  VideoSplit split;
  int status = drawVideoFrames(options, target, queue, &split);
  bool written = finishFrameQueue(queue);
  bool encoded = finishVideoPipe(video);
  if (status == 0 && !written) status = fail("ffmpeg stopped taking frames (see its message above)");
  if (status == 0 && !encoded) status = fail("ffmpeg could not make " + options.videoPath + " (see its message above)");
  if (status == 0) {
    reportSpeed(start);
    reportSplit(split, queue);
    std::error_code error;
    auto bytes = std::filesystem::file_size(options.videoPath, error);
    std::printf("%s  (%dx%d, %d s at %d frames/s, %d frames, %d samples, %.1f MB, made in %.0f s)\n", options.videoPath.c_str(),
                target.width, target.height, options.seconds, options.fps, options.seconds * options.fps, target.samples,
                error ? 0.0 : double(bytes) / 1e6, secondsSince(start));
  } else {
    std::remove(options.videoPath.c_str());
  }
  stopScene();
  return status;
}
}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (argc < 2) {
    printHelp(stderr);
    return 2;
  }
  if (int status = parseOptions(argc, argv, &options)) return status;
  return options.videoPath.empty() ? renderPictures(options) : renderVideo(options);
}
