// Where a new backend starts: every function a backend writes, in one file, each saying what to
// fill in. Copy this file into platform/<system>/ (one file per header there, as platform/sdl/
// has them, once it grows), add the system's list to the backend choice in CMakeLists.txt, and
// fill in the bodies; the shared code beside platform/ (window_steps.cpp, window_messages.cpp,
// timer.cpp, message_box.cpp, outline_flattening.cpp, utf8.cpp) does the rest.
//
// As it stands it is the backend of a system that has no display, no sound and no fonts, and it
// keeps time with the C++ clock: the test build links the demo with it (vrk-template), so that
// a function added to a header and missing here stops the build. Its answers are the honest
// ones of such a system: the demo built on it says it needs a display and ends with status 1.
//
// Besides these functions a backend chooses a capture (platform/capture/, see offscreen_gl.h)
// and may take platform/posix/ for files and processes, as the SDL backend does.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/capture/gl_proc.h"
#include "platform/fault_origin.h"
#include "platform/file_map.h"
#include "platform/glyph_outlines.h"
#include "platform/offscreen_gl.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "platform/window_driving.h"
#include "platform/window_system.h"

// ---- backend.h: the system calls under the shared code ----

// Move every event the system has queued for the demo's windows into the demo's queue through
// postWindowMessage (Activate, Close, KeyDown/KeyUp with virtual-key codes, Size), and answer
// the system's own questions (a hung-window check). Return at once when nothing waits.
void pumpSystemEvents() {}

// Bring the video system up and down: the shared registerWindowClass/unregisterWindowClass
// check the failure table and keep the class flag around these.
bool systemRegisterWindowClass() { return false; }
bool systemUnregisterWindowClass() { return true; }
// The close steps' bare system calls; true when done (also when no context was current).
bool systemReleaseCurrentGlContext() { return true; }
bool systemDeleteGlContext(GlContextHandle) { return true; }
bool systemReleaseDrawable(WindowHandle, DrawableHandle) { return true; }
bool systemDestroyWindow(WindowHandle) { return true; }

// A modal box with the system's own buttons and icon; false when none could be shown (the
// shared showMessageBox then writes the box to standard error).
bool showSystemBox(const char*, const char*, BoxButtons, BoxIcon, bool, BoxAnswer*) { return false; }

// The clocks: a 32-bit millisecond timer that wraps, and a fine monotonic one in ns.
uint64_t systemClockNs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}
uint32_t systemTimerMs() { return uint32_t(systemClockNs() / 1000000); }
// Where the millisecond timer counts the fine clock, as here, the tick's time is exact.
uint64_t systemTickDueNs(uint32_t targetMs) {
  const uint64_t nowNs = systemClockNs();
  const int32_t left = int32_t(targetMs - uint32_t(nowNs / 1000000));
  return left <= 0 ? nowNs : (nowNs / 1000000 + uint64_t(left)) * 1000000;
}
void systemSleepUntilNs(uint64_t ns) {
  using namespace std::chrono;
  std::this_thread::sleep_until(steady_clock::time_point(duration_cast<steady_clock::duration>(nanoseconds(ns))));
}
void systemYield() { std::this_thread::yield(); }

// ---- window_system.h: the backend's half ----
// Each open step first returns its failure when windowStepFails(its WindowStep) says so.

// Choose the display's mode of that size (the depth asked for, else the closest); false when
// it has none. The switch itself happens when the window is shown.
bool enterFullscreenMode(int, int, int) { return false; }
void leaveFullscreenMode() {}
void setPointerVisible(bool) {}
// A hidden window of that client size at the screen origin: undecorated in fullscreen,
// resizable otherwise.
WindowHandle createWindowHidden(const char*, int, int, bool, const PixelFormatRequest&) { return nullptr; }
// What GL draws on in the window (the window itself, where the system has no device context).
DrawableHandle acquireDrawable(WindowHandle) { return nullptr; }
// A pixel format index (from 1) that meets the request, 0 when none does; then set it.
int choosePixelFormat(DrawableHandle, const PixelFormatRequest&) { return 0; }
bool setPixelFormat(DrawableHandle, int, const PixelFormatRequest&) { return false; }
// A GL 1.x context (or the GL 1.x layer over ES 2, platform/gl1es/), made current with a swap
// interval of 0 where the driver lets it.
GlContextHandle createGlContext(DrawableHandle) { return nullptr; }
bool makeGlContextCurrent(DrawableHandle, GlContextHandle) { return false; }
int glSwapInterval() { return -1; }
bool glContextIsCurrent() { return false; }
void showAndFocusWindow(WindowHandle) {}
void swapWindowBuffers(DrawableHandle) {}
// Where the system lets a driver's abort, or a fault in a system library (faultOriginOf), be
// caught, end with a line and status 1 instead; a fault of the demo's own still ends as a fault.
void guardGlDriverFrame(bool) {}
void windowClientSize(WindowHandle, int* width, int* height) { *width = *height = 0; }
bool displayAvailable() { return false; }
bool displayReachable() { return false; }
const char* displayProblem() { return "this backend has no display"; }
WindowHandle focusWindowHandle() { return nullptr; }

// ---- window_driving.h: the tests act as the user, through the system ----
// Where the system cannot do it, post the events it would have sent (postWindowMessage).

void resizeWindowClient(WindowHandle, int, int) {}
void minimiseWindow(WindowHandle) {}
void restoreWindow(WindowHandle) {}
void clickCloseBox(WindowHandle) {}
void pressAltF4(WindowHandle) {}
void pressKey(WindowHandle, uint32_t, bool) {}

// ---- offscreen_gl.h: a GL context without a window, for the renderer and the tests ----

bool openOffscreenGlContext(int, int) { return false; }
void closeOffscreenGlContext() {}
// Hand the frame to GL as a swap would (a glFlush).
void finishOffscreenFrame() {}
// For the framebuffer-objects capture: the context's extension entry points, null when absent.
void* offscreenGlProc(const char*) { return nullptr; }

// ---- sound.h: the song, decoded whole and played on one channel ----
// Every failure leaves the demo silent, never stopped; soundProblem says why.

bool openSoundOutput(int, int) { return false; }
SoundSample* loadSoundSample(const char*) { return nullptr; }
bool playSoundSample(int, SoundSample*) { return false; }
void freeSoundSample(SoundSample*) {}
void closeSoundOutput() {}
const char* soundProblem() { return "this backend has no sound"; }
// The ms of the song that have left the speaker, -1 while none is heard.
long long heardSongMs() { return -1; }
// Notice a lost output, reopen it at most once a second, and play on from songMs.
SoundOutputChange tendSoundOutput(SoundSample*, long long) { return SoundOutputChange::None; }
long long soundSampleFrames(const SoundSample*) { return 0; }
long long playingFrames(int) { return -1; }

// ---- glyph_outlines.h: the demo's bold face as flat outlines ----
// A system without a font reader bakes the face instead (text/face_baked.cpp, as the page).

const OutlineFaceChoice& chooseOutlineFace() {
  static const OutlineFaceChoice none;
  return none;
}
bool loadCodePageOutlines(int, std::vector<GlyphOutline>& glyphs) {
  glyphs.clear();
  return false;
}
float faceAdvanceOfCharacter(uint32_t) { return 0; }

// ---- file_map.h: the loaders' read-only files (platform/posix/ on a POSIX system) ----

int openFileForReading(const char*) { return -1; }
int openFileForReading(const wchar_t*) { return -1; }
void closeFile(int) {}
const unsigned char* mapWholeFile(int, uint64_t*) { return nullptr; }
void unmapFile(const unsigned char*, uint64_t) {}
const char* fileProblem() { return nullptr; }
size_t readFileAt(int, uint64_t, void*, size_t) { return 0; }

// ---- process.h: the tools' and tests' processes (platform/posix/ on a POSIX system) ----

bool streamIsTerminal(std::FILE*) { return false; }
void setProcessEnvironment(const char*, const char*) {}
bool pathExists(const std::string&) { return false; }
bool folderWritable(const std::string&) { return false; }
std::string makeUniqueFolder(const std::string&, const std::string&) { return ""; }
double processCpuSeconds() { return 0; }
std::string findProgramOnPath(const std::string&) { return ""; }
ChildProcess* startWithInputPipe(const std::vector<std::string>&) { return nullptr; }
bool writeToChild(ChildProcess*, const void*, size_t) { return false; }
bool finishChild(ChildProcess*) { return false; }

// ---- fault_origin.h: whose code faulted, for the guard (platform/posix/ on a POSIX system) ----

// Name the loaded object that holds the address; a system library's is the system's, the
// program's own or none is ours.
FaultOrigin faultOriginOf(const void*) { return FaultOrigin::Ours; }
