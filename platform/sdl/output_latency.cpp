/*
 * Loads PulseAudio's client library at run time and, on its threaded main loop, asks the server
 * every 100 ms for its sink inputs. The entry whose process id matches this process gives buffer
 * plus sink latency in microseconds to the caller's callback. All state lives in the file-wide
 * watch, and the callbacks run on the loop's thread. A failed or ended connection reports -1 and
 * drops the context, and the tick connects again after ten ticks. watchOutputLatency starts it
 * only when SDL plays through pulseaudio; stopWatchingOutputLatency takes it down.
 */
#include "platform/sdl/output_latency.h"

#include <SDL.h>
#include <dlfcn.h>
#include <pulse/pulseaudio.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {
// The server's client library, taken from the system at run time as SDL takes it: a machine
// without it plays as before, and the packages need nothing more.
struct ServerLibrary {
  // Non-null only once every symbol below was found: loadLibrary closes the library again when any
  // is missing.
  void* handle = nullptr;
  decltype(&pa_threaded_mainloop_new) mainloopNew;
  decltype(&pa_threaded_mainloop_start) mainloopStart;
  decltype(&pa_threaded_mainloop_stop) mainloopStop;
  decltype(&pa_threaded_mainloop_free) mainloopFree;
  decltype(&pa_threaded_mainloop_get_api) mainloopApi;
  decltype(&pa_threaded_mainloop_lock) mainloopLock;
  decltype(&pa_threaded_mainloop_unlock) mainloopUnlock;
  decltype(&pa_context_new) contextNew;
  decltype(&pa_context_set_state_callback) contextOnState;
  decltype(&pa_context_connect) contextConnect;
  decltype(&pa_context_get_state) contextState;
  decltype(&pa_context_disconnect) contextDisconnect;
  decltype(&pa_context_unref) contextUnref;
  decltype(&pa_context_get_sink_input_info_list) sinkInputs;
  decltype(&pa_operation_unref) operationUnref;
  decltype(&pa_proplist_gets) propertyOf;
};

struct LatencyWatch {
  ServerLibrary lib;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_time_event* tick = nullptr;
  void (*heard)(long long) = nullptr;
  bool asking = false;        // a question in flight: the next waits for its answer
  bool found = false;         // our stream was among the answer's
  long long ticksDown = 0;    // ticks since the connection was lost
  // Decimal getpid, compared with the server's application.process.id property.
  std::string processId;
} watch;

constexpr long long askEveryUs = 100000;
constexpr long long reconnectTicks = 10;  // a lost server is looked for again once a second

// False when the library lacks the symbol.
template <typename F>
bool take(F& function, const char* name) {
  function = reinterpret_cast<F>(dlsym(watch.lib.handle, name));
  return function != nullptr;
}

bool loadLibrary() {
  if (watch.lib.handle) return true;
  watch.lib.handle = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!watch.lib.handle) return false;
  ServerLibrary& l = watch.lib;
  // The chain stops at the first missing symbol and leaves the later pointers unset; the library
  // is then closed.
  if (take(l.mainloopNew, "pa_threaded_mainloop_new") && take(l.mainloopStart, "pa_threaded_mainloop_start") &&
      take(l.mainloopStop, "pa_threaded_mainloop_stop") && take(l.mainloopFree, "pa_threaded_mainloop_free") &&
      take(l.mainloopApi, "pa_threaded_mainloop_get_api") && take(l.mainloopLock, "pa_threaded_mainloop_lock") &&
      take(l.mainloopUnlock, "pa_threaded_mainloop_unlock") && take(l.contextNew, "pa_context_new") &&
      take(l.contextOnState, "pa_context_set_state_callback") && take(l.contextConnect, "pa_context_connect") &&
      take(l.contextState, "pa_context_get_state") && take(l.contextDisconnect, "pa_context_disconnect") &&
      take(l.contextUnref, "pa_context_unref") && take(l.sinkInputs, "pa_context_get_sink_input_info_list") &&
      take(l.operationUnref, "pa_operation_unref") && take(l.propertyOf, "pa_proplist_gets"))
    return true;
  dlclose(watch.lib.handle);
  watch.lib.handle = nullptr;
  return false;
}

void dropContext() {
  if (!watch.context) return;
  // Cleared first: the disconnect's own state change would otherwise reach contextChanged and drop
  // the context a second time.
  watch.lib.contextOnState(watch.context, nullptr, nullptr);
  watch.lib.contextDisconnect(watch.context);
  watch.lib.contextUnref(watch.context);
  watch.context = nullptr;
  // An answer to a dropped context never comes, so a later connection must not wait for it.
  watch.asking = false;
}

void contextChanged(pa_context* context, void*) {
  const pa_context_state_t state = watch.lib.contextState(context);
  // ticksDown is not reset here, so ask connects again within ten ticks.
  if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
    dropContext();
    watch.heard(-1);
  }
}

void connect() {
  watch.context = watch.lib.contextNew(watch.lib.mainloopApi(watch.loop), "VRK output latency");
  if (!watch.context) return;
  watch.lib.contextOnState(watch.context, contextChanged, nullptr);
  // NOAUTOSPAWN starts no server where none runs. On failure the ticks try again.
  if (watch.lib.contextConnect(watch.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) dropContext();
}

// Our stream is the one the server says this process made; there is one, SDL's output.
void sinkInputAnswered(pa_context*, const pa_sink_input_info* info, int last, void*) {
  // A nonzero last (the end of the list, or an error when negative) carries no entry.
  if (last) {
    watch.asking = false;
    if (!watch.found) watch.heard(-1);
    return;
  }
  const char* pid = watch.lib.propertyOf(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
  // Only the first matching entry of one answer is taken.
  if (watch.found || !pid || watch.processId != pid) return;
  watch.found = true;
  // For example, 20000 µs buffered plus 30000 µs in the sink gives 50000.
  watch.heard((long long)info->buffer_usec + (long long)info->sink_usec);
}

void ask() {
  if (!watch.context) {
    // With no context, every tick counts, and the tenth connects again.
    if (++watch.ticksDown >= reconnectTicks) {
      watch.ticksDown = 0;
      connect();
    }
    return;
  }
  // A connection still being made, or a question still unanswered, skips the tick.
  if (watch.asking || watch.lib.contextState(watch.context) != PA_CONTEXT_READY) return;
  pa_operation* question = watch.lib.sinkInputs(watch.context, sinkInputAnswered, nullptr);
  if (!question) return;
  watch.asking = true;
  watch.found = false;
  // Only this reference is dropped; the answer still comes to sinkInputAnswered.
  watch.lib.operationUnref(question);
}

timeval inOneTick() {
  timeval at;
  gettimeofday(&at, nullptr);
  // The microseconds carry into seconds: 950000 + 100000 gives 1050000, so one second more and
  // 50000.
  const long long us = at.tv_usec + askEveryUs;
  at.tv_sec += us / 1000000;
  at.tv_usec = us % 1000000;
  return at;
}

void ticked(pa_mainloop_api* api, pa_time_event* event, const timeval*, void*) {
  ask();
  const timeval next = inOneTick();
  // A time event fires once; restarting it sets up the next tick.
  api->time_restart(event, &next);
}
}  // namespace

void watchOutputLatency(void (*heard)(long long)) {
  const char* driver = SDL_GetCurrentAudioDriver();
  // Does nothing when already watching, when SDL is not on pulseaudio, or when the library or any
  // symbol is missing.
  if (watch.loop || !driver || std::strcmp(driver, "pulseaudio") != 0 || !loadLibrary()) return;
  watch.loop = watch.lib.mainloopNew();
  if (!watch.loop) return;
  // Set before the loop starts, since its thread reads them.
  watch.heard = heard;
  watch.processId = std::to_string(getpid());
  pa_mainloop_api* api = watch.lib.mainloopApi(watch.loop);
  connect();
  const timeval first = inOneTick();
  watch.tick = api->time_new(api, &first, ticked, nullptr);
  // A loop that did not start is taken down at once.
  if (watch.lib.mainloopStart(watch.loop) < 0) stopWatchingOutputLatency();
}

void stopWatchingOutputLatency() {
  if (!watch.loop) return;
  // Stopped first, so no tick or answer runs while the event and context are freed.
  watch.lib.mainloopStop(watch.loop);
  pa_mainloop_api* api = watch.lib.mainloopApi(watch.loop);
  if (watch.tick) api->time_free(watch.tick);
  watch.tick = nullptr;
  dropContext();
  watch.lib.mainloopFree(watch.loop);
  watch.loop = nullptr;
  watch.ticksDown = 0;
}
