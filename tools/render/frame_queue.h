#pragma once
// Frames on their way to the encoder: a few frame buffers, filled by the drawing thread and
// written down the encoder's pipe by a thread of their own, so that drawing the next frame
// and encoding the last ones go on at the same time. A frame shown again (a display's rate
// above the demo's 40 frames a second) is the same buffer queued once more, not a copy.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Enough for the encoder to take one while the next is drawn and another read back.
constexpr int queuedFrameBuffers = 3;

struct FrameQueue {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<int> pendingWrites;  // per buffer: its places in `toWrite`
  std::deque<int> toWrite;         // buffer indexes, in the video's order
  bool closed = false;             // no more frames will come
  bool failed = false;             // the encoder stopped taking frames
  double writeSeconds = 0;         // spent handing frames to the encoder (its pace)
  double waitSeconds = 0;          // the drawing thread spent waiting for a free buffer
  std::function<bool(const uint8_t*, size_t)> write;
  std::thread writer;
};

namespace framequeue_detail {
inline double secondsFrom(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void writeFrames(FrameQueue* queue) {
  std::unique_lock<std::mutex> held(queue->lock);
  for (;;) {
    queue->changed.wait(held, [queue] { return !queue->toWrite.empty() || queue->closed; });
    if (queue->toWrite.empty()) return;
    const int index = queue->toWrite.front();
    queue->toWrite.pop_front();
    const bool skip = queue->failed;  // after a failure the rest is only counted off
    held.unlock();
    // The buffer stays put: the drawing thread takes only buffers with no pending write.
    auto start = std::chrono::steady_clock::now();
    const std::vector<uint8_t>& frame = queue->buffers[size_t(index)];
    const bool wrote = !skip && queue->write(frame.data(), frame.size());
    const double took = secondsFrom(start);
    held.lock();
    queue->writeSeconds += took;
    if (!wrote) queue->failed = true;
    --queue->pendingWrites[size_t(index)];
    queue->changed.notify_all();
  }
}
}  // namespace framequeue_detail

inline void startFrameQueue(FrameQueue& queue, size_t frameBytes, std::function<bool(const uint8_t*, size_t)> write) {
  queue.buffers.assign(queuedFrameBuffers, std::vector<uint8_t>(frameBytes));
  queue.pendingWrites.assign(queuedFrameBuffers, 0);
  queue.write = std::move(write);
  queue.writer = std::thread(framequeue_detail::writeFrames, &queue);
}

// A buffer to read the next frame into (waits while the encoder holds them all); -1 once the
// encoder has failed.
inline int takeFreeBuffer(FrameQueue& queue) {
  auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> held(queue.lock);
  int index = -1;
  queue.changed.wait(held, [&queue, &index] {
    for (size_t i = 0; i < queue.buffers.size(); ++i) {
      if (queue.pendingWrites[i] == 0) index = int(i);
    }
    return index >= 0 || queue.failed;
  });
  queue.waitSeconds += framequeue_detail::secondsFrom(start);
  return queue.failed ? -1 : index;
}

// Queues the buffer (filled, or queued before and shown again) as the video's next frame.
inline void queueFrame(FrameQueue& queue, int index) {
  std::lock_guard<std::mutex> held(queue.lock);
  ++queue.pendingWrites[size_t(index)];
  queue.toWrite.push_back(index);
  queue.changed.notify_all();
}

// Waits for every queued frame to be written; false when the encoder failed on one.
inline bool finishFrameQueue(FrameQueue& queue) {
  {
    std::lock_guard<std::mutex> held(queue.lock);
    queue.closed = true;
    queue.changed.notify_all();
  }
  if (queue.writer.joinable()) queue.writer.join();
  return !queue.failed;
}
