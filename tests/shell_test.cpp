// The shell: the loop, the window procedure and the window's lifecycle, on a real offscreen
// window and GL context, with the message queue, the clock and the boxes scripted.
#include <gtest/gtest.h>

#include "platform/gl.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/demo_loop.h"
#include "app/demo_window.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "platform/window_driving.h"
#include "platform/window_system.h"
#include "scene/scene_clock.h"
#include "scene/timeline.h"
#include "support/fake_clock.h"
#include "text/outline_font.h"

namespace {
struct ShownBox {
  std::string caption;
  std::string text;
  BoxButtons buttons;
  BoxIcon icon;
  bool contextCurrent;  // at the moment the box came up
  bool classRegistered;
};

std::vector<ShownBox> boxes;
std::deque<BoxAnswer> answers;  // answers in order; an empty list answers None
std::function<void()> script;   // runs at every empty peek
int frames;                     // frames drawn, as seen between passes
uint32_t lastNow;

BoxAnswer recordBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon) {
  boxes.push_back({caption, text, buttons, icon, glContextIsCurrent(), windowClassRegistered()});
  if (answers.empty()) return BoxAnswer::None;
  BoxAnswer answer = answers.front();
  answers.pop_front();
  return answer;
}

BoxAnswer ignoreBox(const char*, const char*, BoxButtons, BoxIcon) { return BoxAnswer::None; }

void runScript(unsigned) {
  // Every timer reading costs 1 ms, so each frame takes a new nowMs.
  if (sceneClock.nowMs != lastNow) {
    lastNow = sceneClock.nowMs;
    ++frames;
  }
  if (script) script();
}

void postKey(uint32_t code, bool down, bool repeat = false) {
  postDemoMessage({down ? DemoMessageKind::KeyDown : DemoMessageKind::KeyUp, code, false, 0, 0, repeat});
}

void tapKey(uint32_t code) {
  postKey(code, true);
  postKey(code, false);
}

// The refused fullscreen mode asks once per switch to it: the switches made so far.
size_t switches() {
  size_t n = 0;
  for (const ShownBox& box : boxes) n += box.caption == "Kalo GL";
  return n;
}

std::vector<std::string> captions() {
  std::vector<std::string> out;
  for (const ShownBox& box : boxes) out.push_back(box.caption);
  return out;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setProcessEnvironment("SDL_VIDEODRIVER", "offscreen");
    setProcessEnvironment("SDL_AUDIODRIVER", "dummy");
    for (bool& key : demoInput.keyDown) key = false;
    demoInput.windowActive = true;
    sceneClock = {};
    boxes.clear();
    answers.clear();
    script = nullptr;
    frames = 0;
    lastNow = 0;
    clearDemoMessages();
    setMessageBoxHook(recordBox);
    setMessageScript(runScript);
    installFakeClock(50000, 1);
  }
  void TearDown() override {
    for (int step = 0; step < int(WindowStep::Count); ++step) setWindowStepFailing(WindowStep(step), false);
    // A leftover window's close must neither add boxes to the next test nor wait on screen
    // for an answer (Windows always shows its boxes).
    setMessageBoxHook(ignoreBox);
    closeDemoWindow();
    setMessageBoxHook(nullptr);
    stopSong();
    setMessageScript(nullptr);
    removeFakeClock();
  }
};

TEST_F(ShellTest, EscEndsTheDemoWithoutAnotherFrameAndShutsDown) {
  answers = {BoxAnswer::No};
  script = [] { if (frames == 3 && !demoInput.keyDown[keyCodeEscape]) postKey(keyCodeEscape, true); };
  EXPECT_EQ(runDemo(), 0);
  EXPECT_EQ(frames, 3);
  EXPECT_FALSE(windowClassRegistered());
  EXPECT_FALSE(glContextIsCurrent());
  EXPECT_EQ(captions(), std::vector<std::string>{"Start FullScreen?"});
}

TEST_F(ShellTest, CloseRequestEndsWithStatusZero) {
  answers = {BoxAnswer::No};
  static bool sent;
  sent = false;
  script = [] {
    if (frames == 1 && !sent) {
      sent = true;
      postDemoMessage({DemoMessageKind::Close, 0, false, 0, 0});
    }
  };
  EXPECT_EQ(runDemo(), 0);
  EXPECT_EQ(frames, 1);
  EXPECT_FALSE(windowClassRegistered());
}

// The offscreen display has no 640x480 mode, so every fullscreen request is refused and asked
// about: the question shows that F1 asked for the other mode.
TEST_F(ShellTest, F1ClosesInvertsAndReopensWhileTheSongGoesOn) {
  answers = {BoxAnswer::No, BoxAnswer::Yes};
  static uint32_t songStartBefore, initDoneBefore;
  script = [] {
    if (frames == 2 && boxes.size() == 1 && !demoInput.keyDown[keyCodeF1]) {
      songStartBefore = sceneClock.songStartMs;
      initDoneBefore = sceneClock.initDoneMs;
      postKey(keyCodeF1, true);
    }
    if (frames == 4 && !demoInput.keyDown[keyCodeEscape]) postKey(keyCodeEscape, true);
  };
  EXPECT_EQ(runDemo(), 0);
  EXPECT_EQ(captions(), (std::vector<std::string>{"Start FullScreen?", "Kalo GL"}));
  EXPECT_FALSE(demoFullscreen());  // windowed accepted instead
  EXPECT_EQ(sceneClock.songStartMs, songStartBefore);
  EXPECT_NE(sceneClock.initDoneMs, initDoneBefore);
  EXPECT_EQ(frames, 4);
}

TEST_F(ShellTest, EscAndF1InOnePassSwitchFirstThenEnd) {
  answers = {BoxAnswer::No, BoxAnswer::Yes};
  script = [] {
    if (frames == 2 && !demoInput.keyDown[keyCodeEscape]) {
      postKey(keyCodeEscape, true);
      postKey(keyCodeF1, true);
    }
  };
  EXPECT_EQ(runDemo(), 0);
  EXPECT_EQ(captions(), (std::vector<std::string>{"Start FullScreen?", "Kalo GL"}));
  EXPECT_EQ(frames, 2);
  EXPECT_FALSE(windowClassRegistered());
}

TEST_F(ShellTest, MinimisedPassesDrawNothingButStillSwitchOnF1) {
  answers = {BoxAnswer::No, BoxAnswer::Yes};
  static int idleWhileMinimised;
  idleWhileMinimised = 0;
  script = [] {
    if (frames == 2 && demoInput.windowActive && boxes.size() == 1) {
      postDemoMessage({DemoMessageKind::Activate, 0, true, 0, 0});
      return;
    }
    if (!demoInput.windowActive && boxes.size() == 1 && idleWhileMinimised < 20 && ++idleWhileMinimised == 20) {
      postKey(keyCodeF1, true);
    }
    if (boxes.size() == 2 && !demoInput.keyDown[keyCodeEscape]) {
      postDemoMessage({DemoMessageKind::Activate, 0, false, 0, 0});
      postKey(keyCodeEscape, true);
    }
  };
  EXPECT_EQ(runDemo(), 0);
  EXPECT_EQ(idleWhileMinimised, 20);
  EXPECT_EQ(frames, 2);  // twenty idle passes while minimised drew nothing
  EXPECT_EQ(captions(), (std::vector<std::string>{"Start FullScreen?", "Kalo GL"}));
}

// A press and its release both waiting at one pass: the key was up when the loop looked, yet
// the press acts, once. F1 switches a single time; ESC then ends at once.
TEST_F(ShellTest, KeyTappedBetweenTwoFramesActsOnce) {
  answers = {BoxAnswer::No, BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Yes};
  static int tappedAt;
  tappedAt = 0;
  script = [] {
    if (frames == 2 && tappedAt == 0) {
      tappedAt = 2;
      tapKey(keyCodeF1);
    }
    if (frames == 4 && tappedAt == 2) {
      tappedAt = 4;
      tapKey(keyCodeEscape);
    }
    if (frames == 8) postDemoMessage({DemoMessageKind::Close, 0, false, 0, 0});  // the tap was lost
  };
  EXPECT_EQ(runDemo(), 0);
  EXPECT_EQ(switches(), 1u);
  EXPECT_EQ(frames, 4);
}

// A held F1's auto-repeat sends more key-downs, a pass apart here: the key switches once, when
// first pressed, not again at each repeat (each switch makes a new window).
TEST_F(ShellTest, AutoRepeatOfAHeldKeyDoesNotActAgain) {
  answers = {BoxAnswer::No, BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Yes};
  static int lastPassFrame;
  lastPassFrame = 0;
  script = [] {
    if (frames == lastPassFrame) return;  // one message a frame
    lastPassFrame = frames;
    if (frames == 2) postKey(keyCodeF1, true);
    if (frames > 2 && frames < 8) postKey(keyCodeF1, true, true);
    if (frames == 8) postKey(keyCodeF1, false);
    if (frames == 10) postKey(keyCodeEscape, true);
  };
  EXPECT_EQ(runDemo(), 0);
  EXPECT_EQ(switches(), 1u);
  EXPECT_EQ(frames, 10);
}

// During the ten-second wait before the song the loop reads no keys: a key tapped then is not
// seen, one still held when the first frame is done acts right after it. The keys come at the
// end of the wait, the last moment before the song starts.
TEST_F(ShellTest, KeysOfTheWaitBeforeTheSongActOnlyWhenStillHeld) {
  struct Case {
    const char* what;
    uint32_t code;
    bool held;
    int frames;       // drawn before the end (a close after the third frame, unless ESC acts)
    size_t switches;
  };
  const Case cases[] = {
      {"ESC tapped", keyCodeEscape, false, 3, 0},
      {"ESC held", keyCodeEscape, true, 1, 0},
      {"F1 tapped", keyCodeF1, false, 3, 0},
      {"F1 held", keyCodeF1, true, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    answers = {BoxAnswer::No, BoxAnswer::Yes};
    for (bool& key : demoInput.keyDown) key = false;
    static Case current;
    current = c;
    fakeClock.afterSleep = [](uint32_t ms) {
      if (ms < 1000 || sceneClock.musicStarted) return;  // only the wait before the song
      postKey(current.code, true);
      if (!current.held) postKey(current.code, false);
    };
    script = [] {
      if (frames == 3) postDemoMessage({DemoMessageKind::Close, 0, false, 0, 0});
    };
    sceneClock = {};
    frames = 0;
    lastNow = 0;
    EXPECT_EQ(runDemo(), 0);
    fakeClock.afterSleep = nullptr;
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(switches(), c.switches);
  }
}

TEST_F(ShellTest, FailedFirstOpenEndsWithAFailureStatus) {
  answers = {BoxAnswer::No};
  setWindowStepFailing(WindowStep::CreateContext, true);
  EXPECT_EQ(runDemo(), 1);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Can't create a GL rendering context.");
  EXPECT_FALSE(sceneClock.musicStarted);
}

// The window cannot be made again after F1: the demo ends at once with a failure, the song does
// not play on without a window, and what the failed open left behind is closed as at any end
// (a refused mode answered No leaves the class registered).
TEST_F(ShellTest, FailedReopenAfterF1ShutsDownAndFails) {
  struct Case {
    const char* what;
    BoxAnswer windowedInstead;  // the answer to the refused fullscreen mode
    WindowStep failing;
    const char* lastText;
  };
  const Case cases[] = {
      {"no window", BoxAnswer::Yes, WindowStep::CreateWindowHidden, "Window Creation Error."},
      {"no fullscreen, and no window instead", BoxAnswer::No, WindowStep::Count, "Program will now close."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case on a fresh fixture, as a test of its own would start.
    TearDown();
    SetUp();
    answers = {BoxAnswer::No, c.windowedInstead};
    static WindowStep failing;
    static int passesAfterFailure;
    static long long playingBefore;
    failing = c.failing;
    passesAfterFailure = 0;
    playingBefore = -1;
    script = [] {
      if (boxes.size() >= 3) ++passesAfterFailure;
      if (frames == 2 && !demoInput.keyDown[keyCodeF1] && boxes.size() == 1) {
        playingBefore = playingFrames(0);
        if (failing != WindowStep::Count) setWindowStepFailing(failing, true);
        postKey(keyCodeF1, true);
      }
    };
    EXPECT_EQ(runDemo(), 1);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].caption, "Kalo GL");
    EXPECT_EQ(boxes[2].text, c.lastText);
    EXPECT_EQ(passesAfterFailure, 0);
    EXPECT_GT(playingBefore, 0) << "the song was not playing before the switch";
    EXPECT_EQ(playingFrames(0), -1) << "the song plays on";
    EXPECT_FALSE(songLoaded());
    EXPECT_FALSE(windowClassRegistered()) << "the window class outlives the demo";
  }
}

struct StepCase {
  WindowStep step;
  const char* text;
};

// Memory running out in the scene's set-up (made to at the font's build, where its geometry is
// taken) is the set-up's failure with its cause under it, at the start as after F1: the window
// is gone before the box, and the demo ends with status 1. Not the loop's own "Out of memory."
// of a frame, nor main's last word on what nothing caught.
TEST_F(ShellTest, OutOfMemoryInTheSetUpFailsTheOpenWithItsCauseAtTheStartAndAfterF1) {
  for (unsigned failingBuild : {1u, 2u}) {
    SCOPED_TRACE(failingBuild == 1 ? "at the start" : "after F1");
    TearDown();
    SetUp();
    answers = {BoxAnswer::No, BoxAnswer::Yes};  // windowed; after F1, windowed again
    script = [] {
      if (frames == 2 && boxes.size() == 1 && !demoInput.keyDown[keyCodeF1]) postKey(keyCodeF1, true);
    };
    failFontBuildForWantOfMemory(failingBuild);
    EXPECT_EQ(runDemo(), 1);
    failFontBuildForWantOfMemory(0);
    ASSERT_EQ(boxes.size(), failingBuild == 1 ? 2u : 3u);
    EXPECT_EQ(boxes.back().caption, "ERROR");
    EXPECT_EQ(boxes.back().text, "Initialization failed.\nOut of memory.");
    EXPECT_FALSE(boxes.back().contextCurrent);
    EXPECT_FALSE(windowClassRegistered());
    EXPECT_EQ(demoWindowHandle(), nullptr);
  }
}

TEST_F(ShellTest, EachFailingStepReportsItsTextAfterTheTeardown) {
  const StepCase cases[] = {
      {WindowStep::CreateWindowHidden, "Window Creation Error."},
      {WindowStep::AcquireDrawable, "Can't create a GL device context."},
      {WindowStep::ChoosePixelFormat, "Can't find a suitable pixelformat."},
      {WindowStep::SetPixelFormat, "Can't set the pixelformat."},
      {WindowStep::CreateContext, "Can't create a GL rendering context."},
      {WindowStep::MakeCurrent, "Can't activate the GL rendering context."},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.text);
    boxes.clear();
    setWindowStepFailing(c.step, true);
    EXPECT_FALSE(openDemoWindow("VRK", 640, 480, 16, false));
    setWindowStepFailing(c.step, false);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "ERROR");
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_FALSE(boxes[0].contextCurrent);
    EXPECT_FALSE(boxes[0].classRegistered);
  }
}

TEST_F(ShellTest, ClassRegistrationFailureHasNothingToUndo) {
  setWindowStepFailing(WindowStep::RegisterWindowClass, true);
  EXPECT_FALSE(openDemoWindow("VRK", 640, 480, 16, false));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Failed To Register The Window Class.");
}

TEST_F(ShellTest, InitialisationFailureClosesTheWindowBeforeItsBox) {
  namespace fs = std::filesystem;
  fs::path home = fs::current_path();
  fs::path empty = fs::temp_directory_path() / "vrk-no-data";
  fs::create_directories(empty);
  fs::current_path(empty);
  bool opened = openDemoWindow("VRK", 640, 480, 16, false);
  fs::current_path(home);
  EXPECT_FALSE(opened);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Initialization failed.");
  EXPECT_FALSE(boxes[0].contextCurrent);
  EXPECT_FALSE(boxes[0].classRegistered);
  // The window was shown, and told its size, before the scene failed: that went with it.
  DemoMessage left;
  EXPECT_FALSE(peekDemoMessage(&left)) << "a message of the closed window is still queued";
}

TEST_F(ShellTest, RefusedModeAnsweredYesRunsWindowed) {
  answers = {BoxAnswer::Yes};
  ASSERT_TRUE(openDemoWindow("VRK", 640, 480, 16, true));
  EXPECT_FALSE(demoFullscreen());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Kalo GL");
  EXPECT_EQ(boxes[0].text,
            "The requested fullscreen mode is not supported by\nyour video card. Use windowed mode instead?");
  EXPECT_TRUE(glContextIsCurrent());
}

TEST_F(ShellTest, RefusedModeAnsweredNoEndsWithoutAWindow) {
  for (BoxAnswer answer : {BoxAnswer::No, BoxAnswer::None}) {
    boxes.clear();
    answers = {answer};
    EXPECT_FALSE(openDemoWindow("VRK", 640, 480, 16, true));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "ERROR");
    EXPECT_EQ(boxes[1].text, "Program will now close.");
    EXPECT_FALSE(glContextIsCurrent());
    unregisterWindowClass();
  }
}

struct BoxKind {
  std::string caption;
  BoxButtons buttons;
  BoxIcon icon;
  bool operator==(const BoxKind&) const = default;
};
std::ostream& operator<<(std::ostream& out, const BoxKind& k) {
  return out << k.caption << " buttons " << int(k.buttons) << " icon " << int(k.icon);
}

// Each kind of box once: the question, an open failure, the refused mode's question and ending.
TEST_F(ShellTest, EachKindOfBoxHasItsButtonsAndIcon) {
  answers = {BoxAnswer::No};
  setWindowStepFailing(WindowStep::CreateContext, true);
  EXPECT_EQ(runDemo(), 1);
  setWindowStepFailing(WindowStep::CreateContext, false);
  answers = {BoxAnswer::No};
  EXPECT_FALSE(openDemoWindow("VRK", 640, 480, 16, true));  // the display has no 640x480 mode
  std::vector<BoxKind> kinds;
  for (const ShownBox& box : boxes) kinds.push_back({box.caption, box.buttons, box.icon});
  EXPECT_EQ(kinds, (std::vector<BoxKind>{{"Start FullScreen?", BoxButtons::YesNo, BoxIcon::Question},
                                      {"ERROR", BoxButtons::Ok, BoxIcon::Exclamation},
                                      {"Kalo GL", BoxButtons::YesNo, BoxIcon::Exclamation},
                                      {"ERROR", BoxButtons::Ok, BoxIcon::Stop}}));
}

// A failing close step says which in an information box, and the close goes on to the end.
TEST_F(ShellTest, EachFailingCloseStepReportsItsTextAndTheCloseGoesOn) {
  const StepCase cases[] = {
      {WindowStep::ReleaseCurrentContext, "Release of DC and RC failed."},
      {WindowStep::DeleteContext, "Release rendering context failed."},
      {WindowStep::ReleaseDrawable, "Release device context failed."},
      {WindowStep::DestroyWindow, "Could not release hWnd."},
      {WindowStep::UnregisterWindowClass, "Could not unregister class."},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(openDemoWindow("VRK", 640, 480, 16, false));
    boxes.clear();
    setWindowStepFailing(c.step, true);
    closeDemoWindow();
    setWindowStepFailing(c.step, false);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "SHUTDOWN ERROR");
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
    EXPECT_EQ(windowClassRegistered(), c.step == WindowStep::UnregisterWindowClass);  // the last step ran
    closeDemoWindow();  // nothing is left to release twice
    EXPECT_EQ(boxes.size(), 1u);
  }
}

// A fullscreen window reports its size when shown. Such messages still queued when the window
// is destroyed (the old window after F1) must not reach the next one.
TEST_F(ShellTest, MessagesOfADestroyedWindowAreDropped) {
  setMessageScript(nullptr);
  ASSERT_TRUE(registerWindowClass());
  const PixelFormatRequest format = {16, 16, true};
  auto sizesReported = [] {
    std::vector<std::pair<int, int>> sizes;
    DemoMessage message;
    while (peekDemoMessage(&message))
      if (message.kind == DemoMessageKind::Size) sizes.push_back({message.width, message.height});
    return sizes;
  };
  WindowHandle shown = createWindowHidden("VRK", 320, 200, true, format);
  showAndFocusWindow(shown);
  EXPECT_EQ(sizesReported(), (std::vector<std::pair<int, int>>{{320, 200}}));
  destroyWindow(shown);
  WindowHandle closed = createWindowHidden("VRK", 330, 210, true, format);
  showAndFocusWindow(closed);
  destroyWindow(closed);
  EXPECT_EQ(sizesReported(), (std::vector<std::pair<int, int>>{}));
  unregisterWindowClass();
}

TEST_F(ShellTest, TwoClosesInARowReleaseNothingTwice) {
  ASSERT_TRUE(openDemoWindow("VRK", 640, 480, 16, false));
  closeDemoWindow();
  closeDemoWindow();
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(windowClassRegistered());
}

TEST_F(ShellTest, ResizeSetsViewportAndTreatsZeroHeightAsOne) {
  ASSERT_TRUE(openDemoWindow("VRK", 640, 480, 16, false));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(viewport[3], 480);
  demoWindowProc({DemoMessageKind::Size, 0, false, 320, 0});
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 320);
  EXPECT_EQ(viewport[3], 1);
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // 45 degrees vertically: the y scale is cot(22.5°); x is that over the aspect 320.
  EXPECT_NEAR(projection[5], 2.4142135f, 1e-5f);
  EXPECT_NEAR(projection[0], 2.4142135f / 320.0f, 1e-7f);
}

// The loop's draining, until done() holds: each message the window system sent goes to the
// window procedure, a quit ends it. False when two seconds pass first (a system delivers
// input on its own time).
bool drainUntil(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  DemoMessage message;
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    if (!peekDemoMessage(&message)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (message.kind != DemoMessageKind::Quit) {
      dispatchDemoMessage(message);
    }
  }
  return true;
}

std::pair<int, int> viewportSize() {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  return {viewport[2], viewport[3]};
}

// The window system's own messages on the demo's real window, through the backend's window
// procedure: a resize reaches the picture, a minimise stops the drawing and a restore brings it
// back at the window's size, and keys land in the key table by their virtual-key codes.
TEST_F(ShellTest, ResizeMinimiseRestoreAndKeysFromTheWindowSystemReachTheDemo) {
  ASSERT_TRUE(openDemoWindow("VRK", 640, 480, 16, false));
  const WindowHandle window = demoWindowHandle();
  drainUntil([] { return false; });  // what the open itself was sent
  EXPECT_TRUE(demoInput.windowActive);
  resizeWindowClient(window, 320, 240);
  EXPECT_TRUE(drainUntil([] { return viewportSize() == std::pair(320, 240); }))
      << "the viewport is " << viewportSize().first << "x" << viewportSize().second;
  minimiseWindow(window);
  // A minimised window has no client area: a height of 0 is taken as 1.
  EXPECT_TRUE(drainUntil([] { return !demoInput.windowActive && viewportSize() == std::pair(0, 1); }))
      << "active " << demoInput.windowActive << ", viewport " << viewportSize().first << "x" << viewportSize().second;
  restoreWindow(window);
  EXPECT_TRUE(drainUntil([] { return demoInput.windowActive && viewportSize() == std::pair(320, 240); }))
      << "active " << demoInput.windowActive << ", viewport " << viewportSize().first << "x" << viewportSize().second;
  for (uint32_t code : {keyCodeEscape, keyCodeF1, uint32_t('A'), uint32_t('7')}) {
    SCOPED_TRACE(code);
    pressKey(window, code, true);
    EXPECT_TRUE(drainUntil([code] { return demoInput.keyDown[code]; })) << "no key-down";
    pressKey(window, code, false);
    EXPECT_TRUE(drainUntil([code] { return !demoInput.keyDown[code]; })) << "no key-up";
  }
}

// The next key message the window system sends, within two seconds; a Quit when none came.
DemoMessage nextKeyMessage() {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  DemoMessage message;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (!peekDemoMessage(&message)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (message.kind == DemoMessageKind::KeyDown || message.kind == DemoMessageKind::KeyUp) {
      return message;
    }
  }
  return {DemoMessageKind::Quit, 0, false, 0, 0};
}

// A key pressed again while held is the keyboard's auto-repeat (on Windows bit 30 of the
// message's key data); after its release a press is new again.
TEST_F(ShellTest, AKeyPressedWhileHeldComesAsARepeat) {
  ASSERT_TRUE(openDemoWindow("VRK", 640, 480, 16, false));
  const WindowHandle window = demoWindowHandle();
  drainUntil([] { return false; });
  struct Step {
    bool down;
    DemoMessageKind kind;
    bool repeat;
  };
  const Step steps[] = {{true, DemoMessageKind::KeyDown, false},
                        {true, DemoMessageKind::KeyDown, true},
                        {true, DemoMessageKind::KeyDown, true},
                        {false, DemoMessageKind::KeyUp, false},
                        {true, DemoMessageKind::KeyDown, false},
                        {false, DemoMessageKind::KeyUp, false}};
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(++n);
    pressKey(window, keyCodeF1, step.down);
    const DemoMessage message = nextKeyMessage();
    ASSERT_EQ(message.kind, step.kind);
    EXPECT_EQ(message.code, keyCodeF1);
    EXPECT_EQ(message.repeat, step.repeat);
  }
}

// The close box and Alt+F4 end the running demo through a quit, with status 0; Alt+F4 is a
// system key and leaves the key table alone.
TEST_F(ShellTest, CloseBoxAndAltF4FromTheWindowSystemEndTheDemo) {
  struct End {
    const char* what;
    void (*act)(WindowHandle);
  };
  for (const End& end : {End{"the close box", clickCloseBox}, End{"Alt+F4", pressAltF4}}) {
    SCOPED_TRACE(end.what);
    answers = {BoxAnswer::No};
    static void (*act)(WindowHandle);
    static std::chrono::steady_clock::time_point actedAt;
    static bool acted;
    act = end.act;
    acted = false;
    script = [] {
      if (frames == 2 && !acted) {
        acted = true;
        actedAt = std::chrono::steady_clock::now();
        act(demoWindowHandle());
      }
      // A close that has not come in five seconds never comes: end with another status.
      if (acted && std::chrono::steady_clock::now() - actedAt > std::chrono::seconds(5)) postQuitMessage(99);
    };
    frames = 0;
    lastNow = sceneClock.nowMs;
    EXPECT_EQ(runDemo(), 0);
    EXPECT_TRUE(acted);
    EXPECT_FALSE(demoInput.keyDown[0x73]) << "F4";   // VK_F4
    EXPECT_FALSE(demoInput.keyDown[0x12]) << "Alt";  // VK_MENU
  }
}

TEST_F(ShellTest, WindowProcedureKeepsKeysAndActivity) {
  demoWindowProc({DemoMessageKind::KeyDown, keyCodeF1, false, 0, 0});
  EXPECT_TRUE(demoInput.keyDown[keyCodeF1]);
  demoWindowProc({DemoMessageKind::KeyUp, keyCodeF1, false, 0, 0});
  EXPECT_FALSE(demoInput.keyDown[keyCodeF1]);
  demoWindowProc({DemoMessageKind::KeyDown, keyCodeF1, false, 0, 0, true});  // a repeat is no press
  EXPECT_FALSE(demoInput.keyDown[keyCodeF1]);
  // Codes past the table are ignored: not written past its end (the sanitizer would see it),
  // nor folded into it (256 + 27 cut to a byte would be ESC).
  for (uint32_t code : {256u, 256u + keyCodeEscape, 256u + keyCodeF1}) {
    demoWindowProc({DemoMessageKind::KeyDown, code, false, 0, 0});
  }
  for (bool key : demoInput.keyDown) ASSERT_FALSE(key);
  EXPECT_TRUE(demoInput.windowActive);
  demoWindowProc({DemoMessageKind::Activate, 0, true, 0, 0});
  EXPECT_FALSE(demoInput.windowActive);
  demoWindowProc({DemoMessageKind::Activate, 0, false, 0, 0});
  EXPECT_TRUE(demoInput.windowActive);
  demoWindowProc({DemoMessageKind::Close, 0, false, 0, 0});
  DemoMessage message;
  ASSERT_TRUE(peekDemoMessage(&message));
  EXPECT_EQ(message.kind, DemoMessageKind::Quit);
  EXPECT_EQ(message.code, 0u);
}
// The command line: what starts the demo, and each option without a proper value, which ends
// it at once with a usage status and says what the option takes.
TEST(CommandLine, StartsTheDemoOrEndsWithAUsageStatusThatSaysWhatIsTaken) {
  struct Case {
    std::vector<std::string> args;
    int status;        // -1: the demo starts
    int32_t heardLate;  // ms, what the timeline is told
    const char* said;   // on standard error, when it ends
  };
  const char* range = "--audio-offset takes a whole number of ms from -1000 to 1000";
  const Case cases[] = {
      {{}, -1, 0, ""},
      {{"--windowed", "7"}, -1, 0, ""},  // others are ignored
      {{"--audio-offset", "100"}, -1, 100, ""},
      {{"--audio-offset", "-50"}, -1, -50, ""},
      {{"--audio-offset", "1000"}, -1, 1000, ""},
      {{"--audio-offset", "-1000"}, -1, -1000, ""},
      {{"--audio-offset", "-0"}, -1, 0, ""},
      {{"--audio-offset", "20", "--audio-offset", "30"}, -1, 30, ""},  // the last one counts
      {{"--audio-offset"}, 2, 0, range},
      {{"--audio-offset", ""}, 2, 0, range},
      {{"--audio-offset", "abc"}, 2, 0, range},
      {{"--audio-offset", "1.5"}, 2, 0, range},
      {{"--audio-offset", "1001"}, 2, 0, range},
      {{"--audio-offset", "-1001"}, 2, 0, range},
      {{"--audio-offset", "+"}, 2, 0, range},
      {{"--audio-offset", "+5"}, 2, 0, range},
      {{"--audio-offset", "-"}, 2, 0, range},
      {{"--audio-offset", "--5"}, 2, 0, range},
      {{"--audio-offset", " 5"}, 2, 0, range},
      {{"--audio-offset", "4294967396"}, 2, 0, range},  // 100 more than 32 bits hold
      {{"--audio-offset", "100", "--audio-offset", "x"}, 2, 100, range},
      {{"--frame-log", "no-such-folder/frames.log"}, 1, 0, "cannot write the frame log no-such-folder/frames.log"},
  };
  for (const Case& c : cases) {
    std::string line = "vrk";
    std::vector<char*> argv = {line.data()};
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) argv.push_back(arg.data());
    SCOPED_TRACE(testing::Message() << "args: " << ::testing::PrintToString(c.args));
    setSoundHeardLate(0);
    testing::internal::CaptureStderr();
    const int status = takeCommandLine(int(argv.size()), argv.data());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(sceneClock.heardLateMs, c.heardLate);
    if (*c.said) {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
  }
  setSoundHeardLate(0);
}
}  // namespace
