#include "app/demo_loop.h"

#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <new>

#include "app/demo_window.h"
#include "platform/message_box.h"
#include "platform/timer.h"
#include "scene/scene_clock.h"
#include "scene/timeline.h"

DemoInput demoInput = {.keyDown = {}, .windowActive = true};

namespace {
constexpr const char* windowTitle = "VRK";
constexpr int windowWidth = 640;
constexpr int windowHeight = 480;
constexpr int colorBits = 16;

struct LoopState {
  bool quitRequested = false;
  DemoMessage lastMessage = {};  // not reset between passes
  // Pressed while the timeline runs and not yet acted on: a tap released before the next pass
  // still counts, once.
  bool keyPressed[256] = {};
} loop;

std::FILE* frameLog = nullptr;

void logPresentedFrame() {
  if (!frameLog) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  std::fprintf(frameLog, "%" PRId64 " %" PRId64 " %" PRId32 "\n", int64_t(std::chrono::nanoseconds(now).count()),
               sceneClock.songElapsedMs, int32_t(sceneClock.nowMs - sceneClock.frameDeadlineMs));
  std::fflush(frameLog);  // the log must hold every frame even when the demo is killed
}

// Only No means windowed: a box that could not be asked starts fullscreen.
bool askForFullscreen() {
  BoxAnswer answer = showMessageBox("Would you like to run in fullscreen mode?", "Start FullScreen?",
                                    BoxButtons::YesNo, BoxIcon::Question);
  return answer != BoxAnswer::No;
}

// A key acts when it is held at a pass or was pressed since the last one; acting uses the press up.
bool takeKey(uint32_t code) {
  const bool acts = demoInput.keyDown[code] || loop.keyPressed[code];
  loop.keyPressed[code] = false;
  return acts;
}

// F1: a new window in the other mode; the song and the timeline go on.
bool switchDisplayMode() {
  demoInput.keyDown[keyCodeF1] = false;
  const bool fullscreen = !demoFullscreen();
  closeDemoWindow();
  return openDemoWindow(windowTitle, windowWidth, windowHeight, colorBits, fullscreen);
}

// One pass that found the queue empty. False when the re-open after F1 failed.
bool idlePass() {
  if (demoInput.windowActive) {
    if (takeKey(keyCodeEscape)) {
      loop.quitRequested = true;
    } else {
      drawFrame();
      presentFrame();
      logPresentedFrame();
    }
  } else {
    loop.keyPressed[keyCodeEscape] = false;  // a minimised window reads no ESC, nor keeps one for later
  }
  if (takeKey(keyCodeF1)) return switchDisplayMode();
  return true;
}

// Until the song starts the loop is inside the ten-second wait, where it reads no keys: a press
// made then counts only as a key still held when the first frame is done. Auto-repeat is no
// press at all: a held key acts once.
void noteKeyDown(const DemoMessage& message) {
  if (message.repeat) return;
  demoInput.keyDown[message.code] = true;
  if (sceneClock.musicStarted && !timerIsAfter(sceneClock.songStartMs, message.postedMs)) {
    loop.keyPressed[message.code] = true;
  }
}

void shutDown() {
  stopSong();
  closeDemoWindow();
}
}  // namespace

void demoWindowProc(const DemoMessage& message) {
  switch (message.kind) {
    case DemoMessageKind::Activate: demoInput.windowActive = !message.minimised; break;
    case DemoMessageKind::Close: postQuitMessage(0); break;
    case DemoMessageKind::KeyDown:
      if (message.code < 256) noteKeyDown(message);
      break;
    case DemoMessageKind::KeyUp:
      if (message.code < 256) demoInput.keyDown[message.code] = false;
      break;
    case DemoMessageKind::Size: resizeViewport(message.width, message.height); break;
    case DemoMessageKind::Quit: break;
  }
}

void setFrameLog(std::FILE* log) { frameLog = log; }

int runDemo() {
  loop = {};
  // Short of memory the GL driver and the window system's library give up, by aborting or by
  // following a null pointer, at any moment while the demo runs: in the set-up's uploads and
  // lists, in a frame or between two. The demo then ends with a line and status 1 instead of
  // the signal. The guard is taken again at every pass (see guardGlDriverFrame).
  guardGlDriverFrame(true);
  const bool fullscreen = askForFullscreen();
  // The open has said why it failed; the demo did not run, and its status says so.
  if (!openDemoWindow(windowTitle, windowWidth, windowHeight, colorBits, fullscreen)) {
    guardGlDriverFrame(false);
    return 1;
  }
  while (!loop.quitRequested) {
    guardGlDriverFrame(true);
    if (peekDemoMessage(&loop.lastMessage)) {
      if (loop.lastMessage.kind == DemoMessageKind::Quit) {
        loop.quitRequested = true;
      } else {
        dispatchDemoMessage(loop.lastMessage);
      }
      continue;
    }
    // The reopen after F1 failed and has said why: the demo ends as at any end, the song and
    // what the open left (a class, a display mode) with it, and the end is a failure. Memory
    // running out in a frame (the GL driver compiles its code at the first draws) ends it too.
    // Thrown out of the GL driver, it leaves the driver holding its locks: taking the window
    // down would hang, so the demo ends at once.
    bool passed = false;
    try {
      passed = idlePass();
    } catch (const std::bad_alloc&) {
      // The box itself may find no memory left: the guard stays for it.
      showMessageBox("Out of memory.", "ERROR", BoxButtons::Ok, BoxIcon::Exclamation);
      std::_Exit(1);
    }
    if (!passed) {
      guardGlDriverFrame(false);
      shutDown();
      return 1;
    }
  }
  guardGlDriverFrame(false);
  shutDown();
  // A quit carries its exit code; an ESC ends with success whatever message came last.
  return loop.lastMessage.kind == DemoMessageKind::Quit ? int(loop.lastMessage.code) : 0;
}
