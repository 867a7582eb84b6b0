#include <cstddef>
#include <deque>

#include "platform/backend.h"
#include "platform/window_system.h"

// The demo's message queue, its test script and the step-failure table: the same for every
// backend, which only translates its system's events into DemoMessages.
namespace {
struct MessageQueueState {
  bool failing[size_t(WindowStep::Count)] = {};
  DemoWindowProc proc = nullptr;
  std::deque<DemoMessage> queue;  // messages translated from the window system or posted
  MessageScript script = nullptr;
  unsigned idlePeeks = 0;
} mq;
}  // namespace

void setWindowStepFailing(WindowStep step, bool failing) { mq.failing[size_t(step)] = failing; }

bool windowStepFails(WindowStep step) { return mq.failing[size_t(step)]; }

bool peekDemoMessage(DemoMessage* message) {
  if (mq.queue.empty()) pumpSystemEvents();
  if (mq.queue.empty() && mq.script) mq.script(++mq.idlePeeks);
  if (mq.queue.empty()) return false;
  *message = mq.queue.front();
  mq.queue.pop_front();
  return true;
}

void dispatchDemoMessage(const DemoMessage& message) {
  if (mq.proc) mq.proc(message);
}

void setDemoWindowProc(DemoWindowProc proc) { mq.proc = proc; }

void postQuitMessage(uint32_t exitCode) {
  mq.queue.push_back({DemoMessageKind::Quit, exitCode, false, 0, 0});
}

void postDemoMessage(const DemoMessage& message) { mq.queue.push_back(message); }

void clearDemoMessages() { mq.queue.clear(); }

void setMessageScript(MessageScript script) {
  mq.script = script;
  mq.idlePeeks = 0;
}
