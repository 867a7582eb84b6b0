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

#include "platform/gl.h"
#include "app/demo_window.h"
#include "platform/message_box.h"
#include "platform/offscreen_gl.h"
#include "platform/process.h"
#include "platform/window_system.h"
#include "tools/render/png_writer.h"
#include "tools/render/moment_list.h"
#include "tools/render/render_clock.h"
#include "tools/render/video_pipe.h"

namespace {
// Frames are drawn at the demo's 640x480 window size; readFrame, writePng and the video pipe all
// take these two values.
constexpr int frameWidth = 640;
constexpr int frameHeight = 480;
// 40 frames per second divides 1000 exactly, so each video frame is 25 ms apart.
constexpr int videoFps = 40;                 // one video frame per pacing step
constexpr int videoStepMs = 1000 / videoFps;
constexpr int defaultVideoSeconds = 100;     // the timeline is complete by 92 s
// The longest video equals the latest time --at accepts, in whole seconds; for example, a
// longestMomentMs of 600000 gives 600.
constexpr int maxSeconds = int(longestMomentMs / 1000);  // a video as long as the latest moment
// Both clock values go to startRenderClock in startScene: the clock starts at 1000 ms and charges
// 8 ms for each frame drawn.
constexpr uint32_t clockStartMs = 1000;
constexpr uint32_t frameCostMs = 8;          // clock time charged for drawing and presenting a frame
// Checked by checkData before any GL work, so a run from the wrong folder fails with a file name
// rather than a texture error.
constexpr const char* requiredData[] = {"Data/kina.bmp", "Data/Kalo4.bmp"};
constexpr const char* songPath = "Data/Zorbel_quant_ivemaxo.mp3";

const char* const helpText = R"(usage: vrk-render --at MS[,MS...] --out DIR
       vrk-render --video FILE.mp4 [--seconds S]

Draws the demo's frames offscreen (no display needed), from the folder that holds Data/.

  --at MS[,MS...]   the frames on screen at these times, in ms after the song start,
  --out DIR         written as DIR/MS.png (640x480); DIR is created when missing
  --video FILE.mp4  the timeline from the song start, 40 frames per second, 640x480,
                    H.264 with the song in AAC, made by ffmpeg (Debian: apt-get install ffmpeg)
  --seconds S       the video's length, 1 to 600 (default 100: the whole timeline)

The clock follows the live run: the ten-second wait after set-up, the song start, one frame
per 25 ms deadline, and the catch-up after the song start. The pacing counts from the set-up,
ten seconds before the song, so frames 1 to 587 run back to back, each drawn frame costing a
fixed 8 ms of clock time (0, 8, 16 ... 4688 ms), and the per-frame motions run about three times
as fast meanwhile; frame 588 meets its deadline at 4700 ms, and from then on there is one
frame every 25 ms. The song itself takes no clock time to load here.

The frame on screen at a time T is the last frame whose own time (the nowMs it took after its
pacing wait) is at or before T. Video frame i shows the frame on screen at i * 25 ms.

Exit status: 0 done; 1 a missing or unreadable data file, no ffmpeg or a failed encoding, an
unwritable output; 2 a usage error.
)";

// A non-empty atMs or outDir selects picture mode, and a non-empty videoPath selects video mode.
// Only video mode reads seconds.
struct Options {
  std::vector<long> atMs;
  std::string outDir;
  std::string videoPath;
  int seconds = defaultVideoSeconds;
};

// Returns 1, the exit status the help text gives for data, ffmpeg and output failures.
int fail(const std::string& message) {
  std::fprintf(stderr, "vrk-render: %s\n", message.c_str());
  return 1;
}

// Returns 2, kept apart from fail's 1 so scripts can tell bad arguments from failed work.
int usageError(const std::string& message) {
  std::fprintf(stderr, "vrk-render: %s (see vrk-render --help)\n", message.c_str());
  return 2;
}

// The image loader's boxes would wait for a click nobody can give: they go to stderr.
BoxAnswer boxToStderr(const char* text, const char* caption, BoxButtons, BoxIcon) {
  std::fprintf(stderr, "vrk-render: %s: %s\n", caption, text);
  return BoxAnswer::Ok;
}

// 0 when the options are good, else the exit status to end with.
int parseOptions(int argc, char** argv, Options* options) {
  // Every option except --help takes one value, so i moves two places each time. A "--help" that
  // follows another option is taken as that option's value.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(helpText, stdout);
      std::exit(0);
    }
    // A trailing option with no value is a usage error, not an option that is silently ignored.
    if (i + 1 >= argc) return usageError("missing value after " + arg);
    std::string value = argv[++i];
    long number;
    if (arg == "--at") {
      if (!parseMomentList(value, longestMomentMs, &options->atMs)) return usageError("--at takes times in ms from 0 to 600000, comma-separated: " + value);
    } else if (arg == "--out") {
      options->outDir = value;
    } else if (arg == "--video") {
      options->videoPath = value;
    } else if (arg == "--seconds") {
      // If --seconds is given twice, the last value wins.
      if (!parseWholeNumber(value, 1, maxSeconds, &number)) return usageError("--seconds takes a whole number from 1 to 600: " + value);
      options->seconds = int(number);
    } else {
      return usageError("unknown option " + arg);
    }
  }
  // The mode is inferred from which values were set. For example, --out alone makes pictures true
  // and video false, passes the next check, then fails with "go together"; --at together with
  // --video makes both true and fails on the next line.
  bool pictures = !options->atMs.empty() || !options->outDir.empty();
  bool video = !options->videoPath.empty();
  if (pictures == video) return usageError("give either --at with --out, or --video");
  if (pictures && (options->atMs.empty() || options->outDir.empty())) return usageError("--at and --out go together");
  return 0;
}

// The caller reads errno after a false result, so nothing may run between the failed fopen and
// that read.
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
  // The song is needed only for video mode, because it is muxed from its file.
  if (needSong && !readable(songPath)) return fail(std::string("missing data file ") + songPath + ": " + std::strerror(errno) + " (the video's sound)");
  return 0;
}

// The GL context, the projection of the demo's 640x480 window, and the scene on the scripted clock.
int startScene() {
  // The hook is set before initScene, so a texture that fails to load reports to stderr instead of
  // waiting on a box.
  setMessageBoxHook(boxToStderr);
  setProcessEnvironment("SDL_AUDIODRIVER", "dummy");  // the song is muxed from its file, never played
  if (!openOffscreenGlContext(frameWidth, frameHeight)) return fail("no offscreen GL context (see the message above)");
  if (!glContextIsCurrent()) return fail("the offscreen GL context is not current");
  resizeViewport(frameWidth, frameHeight);
  startRenderClock(clockStartMs, frameCostMs);
  if (!initScene()) return fail("the scene could not be set up: a texture failed to load (see the message above)");
  return 0;
}

// The GL context is left to the end of the process: closing it unloads the GL driver, and
// the memory the driver keeps for the process's life would then show as leaks of no module
// under the leak checker.
void stopScene() { stopRenderClock(); }

// The frame in the back buffer, top row first.
void readFrame(std::vector<uint8_t>* rgb) {
  // At 640 pixels the rows are 1920 bytes. Pack alignment 1 keeps glReadPixels from padding them,
  // so the buffer size is exactly rows times rowBytes.
  size_t rowBytes = size_t(frameWidth) * 3;
  std::vector<uint8_t> bottomUp(rowBytes * frameHeight);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, frameWidth, frameHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  rgb->resize(bottomUp.size());
  // GL returns the bottom row first, so output row y takes source row 479 - y; for example, row 0
  // takes GL row 479.
  for (int y = 0; y < frameHeight; ++y) {
    std::memcpy(rgb->data() + size_t(y) * rowBytes, bottomUp.data() + size_t(frameHeight - 1 - y) * rowBytes, rowBytes);
  }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void reportSpeed(std::chrono::steady_clock::time_point start) {
  double took = secondsSince(start);
  // framesDrawn counts every frame drawn on the clock, including those between the requested
  // times, so the rate covers all of them. A zero duration prints 0 rather than dividing by zero.
  std::fprintf(stderr, "vrk-render: %llu frames drawn in %.1f s (%.0f frames/s)\n",
               static_cast<unsigned long long>(renderClock.framesDrawn), took,
               took > 0 ? double(renderClock.framesDrawn) / took : 0.0);
}

int renderPictures(const Options& options) {
  if (int status = checkData(false)) return status;
  std::error_code error;
  // create_directories reports no error when the folder already exists. folderWritable then
  // decides, and errno from that check supplies the message.
  std::filesystem::create_directories(options.outDir, error);
  if (error || !folderWritable(options.outDir)) {
    return fail("cannot write to " + options.outDir + ": " + (error ? error.message() : std::strerror(errno)));
  }
  if (int status = startScene()) return status;
  auto start = std::chrono::steady_clock::now();
  // Times are handled in ascending order and each only once. For example, --at 5000,1000,5000
  // writes 1000.png, then 5000.png.
  std::vector<long> times = options.atMs;
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  std::vector<uint8_t> rgb;
  int status = 0;
  for (long ms : times) {
    // After a break, the loop still falls through to stopScene, and the failing status is
    // returned.
    if (!drawFramesUntilShown(ms)) {
      status = fail("internal error: a frame came at another time than foreseen");
      break;
    }
    readFrame(&rgb);
    // The file is named after the requested time, not the frame's own time, so --at 1000 always
    // gives DIR/1000.png.
    std::string path = options.outDir + "/" + std::to_string(ms) + ".png";
    if (!writePng(path.c_str(), frameWidth, frameHeight, rgb.data())) {
      status = fail("cannot write " + path + ": " + std::strerror(errno));
      break;
    }
    // The "drawn at" value is the own time of the frame on screen, which can be earlier than the
    // requested time.
    std::printf("%s  (frame %llu, drawn at %lld ms)\n", path.c_str(),
                static_cast<unsigned long long>(renderClock.framesDrawn), static_cast<long long>(drawnFrameSongMs()));
  }
  if (status == 0) reportSpeed(start);
  stopScene();
  return status;
}

// A bar with the time left, redrawn in place on a terminal; elsewhere (a log, a pipe) one
// line per tenth of the way.
void showProgress(int done, int total, std::chrono::steady_clock::time_point start) {
  // These statics keep their values between calls: the throttle and the tenth-of-the-way step both
  // compare with the previous line shown.
  static int lastTenth = -1;
  static double lastShown = -1;
  bool terminal = streamIsTerminal(stderr);
  double elapsed = secondsSince(start);
  // On a terminal, the bar is redrawn at most every 0.2 s, but the final call (done == total) is
  // always shown.
  if (terminal && done < total && elapsed - lastShown < 0.2) return;
  // For example, with total 4000, done 400 through 799 give tenth 1, so a log gets one line for
  // that whole stretch.
  int tenth = done * 10 / total;
  if (!terminal && tenth == lastTenth) return;
  lastShown = elapsed;
  lastTenth = tenth;
  // The estimate of time left is linear: 30 s elapsed at done 1000 of 4000 gives 90 s left.
  double left = done > 0 ? elapsed * (total - done) / done : 0;
  constexpr int barWidth = 30;
  // For example, done 1000 of 4000 fills 1000 * 30 / 4000 = 7 of the 30 cells.
  int filled = done * barWidth / total;
  std::string bar = std::string(size_t(filled), '#') + std::string(size_t(barWidth - filled), '.');
  // On a terminal, "\r" rewrites the same line and the newline comes only at the end; elsewhere,
  // each shown step is its own line.
  std::fprintf(stderr, "%svideo [%s] %3d%%  %5.1f of %d s  %d:%02d left%s", terminal ? "\r" : "", bar.c_str(),
               done * 100 / total, done * double(videoStepMs) / 1000, total * videoStepMs / 1000,
               int(left) / 60, int(left) % 60, terminal ? (done == total ? "\n" : "") : "\n");
  std::fflush(stderr);
}

int renderVideo(const Options& options) {
  if (int status = checkData(true)) return status;
  std::string ffmpeg = findFfmpeg();
  if (ffmpeg.empty()) return fail("ffmpeg not found on PATH: the video needs it (Debian: apt-get install ffmpeg)");
  // Fail before minutes of drawing, not after; a file that was not there is not left behind.
  bool existed = pathExists(options.videoPath);
  // Mode "ab" proves the path is writable without truncating an existing file, and a file that was
  // not there before is removed again.
  std::FILE* probe = std::fopen(options.videoPath.c_str(), "ab");
  if (!probe) return fail("cannot write " + options.videoPath + ": " + std::strerror(errno));
  std::fclose(probe);
  if (!existed) std::remove(options.videoPath.c_str());

  if (int status = startScene()) return status;
  VideoPipe video;
  // The scene is already started here, so this failure path must stop it before returning.
  if (!startVideoPipe(video, ffmpeg, options.videoPath, songPath, frameWidth, frameHeight, videoFps, options.seconds)) {
    int status = fail("cannot start " + ffmpeg + ": " + std::strerror(errno));
    stopScene();
    return status;
  }
  auto start = std::chrono::steady_clock::now();
  // For example, the default 100 s at 40 frames per second gives 4000 frames.
  int total = options.seconds * videoFps;
  std::vector<uint8_t> rgb;
  int status = 0;
  // The status check in the condition ends the loop after writeVideoFrame fails, once that frame's
  // progress has been shown.
  for (int i = 0; i < total && status == 0; ++i) {
    // Video frame i asks for the frame on screen at i * 25 ms: 0, 25, 50, and so on.
    if (!drawFramesUntilShown(int64_t(i) * videoStepMs)) {
      status = fail("internal error: a frame came at another time than foreseen");
      break;
    }
    readFrame(&rgb);
    if (!writeVideoFrame(video, rgb.data(), rgb.size())) status = fail("ffmpeg stopped taking frames (see its message above)");
    showProgress(i + 1, total, start);
  }
  // The pipe is finished even after a failure. Its result matters only when the frames were all
  // written.
  bool encoded = finishVideoPipe(video);
  if (status == 0 && !encoded) status = fail("ffmpeg could not make " + options.videoPath + " (see its message above)");
  if (status == 0) {
    reportSpeed(start);
    std::error_code error;
    // If the size cannot be read, the printed size is 0.0 MB rather than an error.
    auto bytes = std::filesystem::file_size(options.videoPath, error);
    std::printf("%s  (%d s, %d frames, %.1f MB, made in %.0f s)\n", options.videoPath.c_str(), options.seconds, total,
                error ? 0.0 : double(bytes) / 1e6, secondsSince(start));
  } else {
    // On any failure, the file at the output path is removed, even one that existed before the
    // run.
    std::remove(options.videoPath.c_str());
  }
  stopScene();
  return status;
}
}  // namespace

int main(int argc, char** argv) {
  Options options;
  // With no arguments, the help goes to stderr with status 2; --help sends it to stdout with
  // status 0.
  if (argc < 2) {
    std::fputs(helpText, stderr);
    return 2;
  }
  if (int status = parseOptions(argc, argv, &options)) return status;
  // parseOptions allows only one mode, so an empty videoPath means picture mode.
  return options.videoPath.empty() ? renderPictures(options) : renderVideo(options);
}
