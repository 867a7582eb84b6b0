#include <deque>

#include "platform/backend.h"
#include "platform/timer.h"
#include "platform/window_system.h"

// The demo's message queue and its test script: the same for every backend, which only
// translates its system's events into DemoMessages.
namespace {
// Each entry remembers the window it was sent to (null: none, as a quit or a test's post), so
// that a window's entries can go with it.
struct QueuedMessage {
  DemoMessage message;
  WindowHandle window;
};

struct MessageQueueState {
  DemoWindowProc proc = nullptr;
  std::deque<QueuedMessage> queue;  // messages translated from the window system or posted
  MessageScript script = nullptr;
  unsigned idlePeeks = 0;
} mq;
}  // namespace

bool peekDemoMessage(DemoMessage* message) {
  if (mq.queue.empty()) pumpSystemEvents();
  if (mq.queue.empty() && mq.script) mq.script(++mq.idlePeeks);
  if (mq.queue.empty()) return false;
  *message = mq.queue.front().message;
  mq.queue.pop_front();
  return true;
}

void dispatchDemoMessage(const DemoMessage& message) {
  if (mq.proc) mq.proc(message);
}

void setDemoWindowProc(DemoWindowProc proc) { mq.proc = proc; }

void postQuitMessage(uint32_t exitCode) {
  postDemoMessage({DemoMessageKind::Quit, exitCode, false, 0, 0});
}

void postDemoMessage(const DemoMessage& message) { postWindowMessage(nullptr, message); }

// Messages are taken from the system in real time, during the waits too (see backend.h): the
// time of posting is within a pump's interval of the time the system had it.
void postWindowMessage(WindowHandle window, const DemoMessage& message) {
  mq.queue.push_back({message, window});
  mq.queue.back().message.postedMs = timerNowMs();
}

void dropWindowMessages(WindowHandle window) {
  std::erase_if(mq.queue, [window](const QueuedMessage& entry) { return entry.window == window; });
}

void clearDemoMessages() { mq.queue.clear(); }

void setMessageScript(MessageScript script) {
  mq.script = script;
  mq.idlePeeks = 0;
}
