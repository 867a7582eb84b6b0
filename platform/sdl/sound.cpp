#include "platform/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/backend.h"
#include "platform/sdl/output_latency.h"

struct SoundSample {
  Mix_Chunk* chunk;  // the whole song in the mixer's format
  std::string path;  // read again when a reopened output takes another format
  Mix_Chunk* rest;   // the song from where a reopened output took it up, a view into chunk
};

namespace {
// What the output's thread has taken of the song, stamped on the fine clock when it took it:
// between two takes the output plays on at its rate, and a take that does not come (a stopped
// process, a starved or lost output) holds the song where it is.
struct SongProgress {
  std::mutex lock;
  bool playing = false;
  long long firstFrame = 0;   // where in the song the playing chunk starts
  long long framesTaken = 0;  // of the chunk, before the latest take
  long long latestTake = 0;   // frames in the latest take
  uint64_t takenAtNs = 0;
  // What the output holds between the song where its takes stand and the ear, in frames: one
  // mix where nothing tells more; where a sound server tells its latency, the median of its
  // last answers, each less what of the latest take it had yet to play when it answered.
  long long heldFrames = 0;
  long long told[5] = {};
  int toldCount = 0, toldNext = 0;
};

struct SoundState {
  bool audioUp = false;    // SDL's audio subsystem started by us
  bool mixerOpen = false;  // output device open
  int rate = 0, frameBytes = 0;
  Uint16 format = 0;
  int channels = 0;       // the mixer's output channels
  int mixChannels = 0;    // the channels callers may name
  std::atomic<bool> outputLost{false};
  bool reopening = false;  // lost, and tried again once a second
  uint64_t nextTryNs = 0;
  std::string problem;
  SongProgress song;
} sound;

// Small enough that the song is heard within one frame period of being started.
constexpr int outputBufferFrames = 1024;
constexpr uint64_t retryEveryNs = 1000000000;
constexpr int songChannel = 0;

void noteProblem(const char* what) { sound.problem = what ? what : ""; }

// Runs on the output's thread, once for each piece of the song it mixes.
void countSongTake(int, void*, int bytes, void*) {
  const uint64_t now = systemClockNs();
  std::lock_guard<std::mutex> hold(sound.song.lock);
  sound.song.framesTaken += sound.song.latestTake;
  sound.song.latestTake = sound.frameBytes ? bytes / sound.frameBytes : 0;
  sound.song.takenAtNs = now;
}

// Frames of the latest take still to play, on the fine clock's word.
long long takeLeft(uint64_t now) {
  long long since = (long long)((now - sound.song.takenAtNs) * uint64_t(sound.rate) / 1000000000u);
  if (now < sound.song.takenAtNs) since = 0;
  return since > sound.song.latestTake ? 0 : sound.song.latestTake - since;
}

// On the server's asking thread. What the server holds runs down as it plays what the latest
// take gave it and jumps as the next comes: less what is left of that take, an answer holds
// still between takes. A server that tells its buffer by the fill it keeps, not by what is in
// it, answers the same at every point of a take: the median of answers at random points of it
// then lands half a take in. Answers while no song plays have no take to stand on.
void serverLatencyTold(long long latencyUs) {
  const uint64_t now = systemClockNs();
  std::lock_guard<std::mutex> hold(sound.song.lock);
  SongProgress& song = sound.song;
  if (latencyUs < 0) {
    song.toldCount = song.toldNext = 0;
    song.heldFrames = outputBufferFrames;
    return;
  }
  if (!song.playing || !sound.rate) return;
  song.told[song.toldNext] = latencyUs * sound.rate / 1000000 - takeLeft(now);
  song.toldNext = (song.toldNext + 1) % 5;
  if (song.toldCount < 5) ++song.toldCount;
  // The median: one late answer (the asking thread held up) moves nothing.
  long long sorted[5];
  for (int i = 0; i < song.toldCount; ++i) {
    int at = i;
    for (; at > 0 && sorted[at - 1] > song.told[i]; --at) sorted[at] = sorted[at - 1];
    sorted[at] = song.told[i];
  }
  song.heldFrames = sorted[song.toldCount / 2];
}

void songChannelDone(int, void*) {
  std::lock_guard<std::mutex> hold(sound.song.lock);
  sound.song.playing = false;
}

// SDL tells of a lost device from the output's thread, through the event queue's watchers.
int watchForLostOutput(void*, SDL_Event* event) {
  if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture) sound.outputLost = true;
  return 0;
}

bool startAudio() {
  if (sound.audioUp) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    noteProblem(SDL_GetError());
    return false;
  }
  SDL_AddEventWatch(watchForLostOutput, nullptr);
  sound.audioUp = true;
  return true;
}

void stopAudio() {
  if (!sound.audioUp) return;
  SDL_DelEventWatch(watchForLostOutput, nullptr);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sound.audioUp = false;
}

bool openMixer(int mixRateHz) {
  Mix_Init(MIX_INIT_MP3);
  if (Mix_OpenAudio(mixRateHz, AUDIO_S16SYS, 2, outputBufferFrames) != 0) {
    noteProblem(Mix_GetError());
    // Nothing plays: give the decoders and the audio system back, as a close would.
    Mix_Quit();
    stopAudio();
    return false;
  }
  Mix_QuerySpec(&sound.rate, &sound.format, &sound.channels);
  sound.frameBytes = SDL_AUDIO_BITSIZE(sound.format) / 8 * sound.channels;
  // SDL does not say how much the device buffers; its own buffer, one mix, is what it holds
  // at the least, and what its disk output holds. A sound server is asked.
  serverLatencyTold(-1);
  Mix_AllocateChannels(sound.mixChannels);
  sound.mixerOpen = true;
  sound.outputLost = false;
  watchOutputLatency(serverLatencyTold);
  return true;
}

void closeMixer() {
  if (!sound.mixerOpen) return;
  stopWatchingOutputLatency();
  Mix_CloseAudio();
  Mix_Quit();
  sound.mixerOpen = false;
  std::lock_guard<std::mutex> hold(sound.song.lock);
  sound.song.playing = false;
}

// Plays chunk on the song's channel with its takes counted from firstFrame of the song.
bool playCounted(Mix_Chunk* chunk, long long firstFrame) {
  {
    std::lock_guard<std::mutex> hold(sound.song.lock);
    sound.song.playing = true;
    sound.song.firstFrame = firstFrame;
    sound.song.framesTaken = 0;
    sound.song.latestTake = 0;
    sound.song.takenAtNs = systemClockNs();
  }
  // Counted from its first take: registered before the channel starts, kept until it ends.
  Mix_RegisterEffect(songChannel, countSongTake, songChannelDone, nullptr);
  if (Mix_PlayChannel(songChannel, chunk, 0) == songChannel) return true;
  noteProblem(Mix_GetError());
  Mix_UnregisterAllEffects(songChannel);
  std::lock_guard<std::mutex> hold(sound.song.lock);
  sound.song.playing = false;
  return false;
}

void dropRest(SoundSample* sample) {
  if (!sample->rest) return;
  Mix_FreeChunk(sample->rest);  // a view: the song's own bytes stay
  sample->rest = nullptr;
}

// After a reopen: the song from songMs on, as a view into the whole, or nothing past its end.
bool playFrom(SoundSample* sample, long long songMs) {
  const long long frames = sample->chunk->alen / sound.frameBytes;
  const long long first = songMs * sound.rate / 1000;
  if (first < 0 || first >= frames) return false;
  Mix_HaltChannel(songChannel);
  dropRest(sample);
  sample->rest = Mix_QuickLoad_RAW(sample->chunk->abuf + first * sound.frameBytes,
                                   Uint32((frames - first) * sound.frameBytes));
  return sample->rest && playCounted(sample->rest, first);
}

// Opens the output again as it was; a song decoded for another format is decoded anew.
bool reopenOutput(SoundSample* sample) {
  const int rate = sound.rate, channels = sound.channels;
  const Uint16 format = sound.format;
  if (!startAudio() || !openMixer(rate)) return false;
  if (sample && (sound.rate != rate || sound.channels != channels || sound.format != format)) {
    Mix_Chunk* again = Mix_LoadWAV(sample->path.c_str());
    if (!again) {
      noteProblem(Mix_GetError());
      return true;  // the output is back; the song is not
    }
    dropRest(sample);
    Mix_FreeChunk(sample->chunk);
    sample->chunk = again;
  }
  return true;
}
}  // namespace

bool openSoundOutput(int mixRateHz, int channels) {
  if (sound.mixerOpen) return true;
  sound.mixChannels = channels;
  return startAudio() && openMixer(mixRateHz);
}

SoundSample* loadSoundSample(const char* path) {
  if (!sound.mixerOpen || !path) return nullptr;
  // The decoder says only that it could not open a file; the system says why.
  if (std::FILE* file = std::fopen(path, "rb")) {
    std::fclose(file);
  } else {
    noteProblem(std::strerror(errno));
    return nullptr;
  }
  Mix_Chunk* chunk = Mix_LoadWAV(path);  // decodes the whole file, MP3 included
  if (!chunk) {
    noteProblem(Mix_GetError());
    return nullptr;
  }
  return new SoundSample{chunk, path, nullptr};
}

bool playSoundSample(int channel, SoundSample* sample) {
  if (!sound.mixerOpen || !sample) return false;
  if (channel == songChannel) return playCounted(sample->chunk, 0);
  return Mix_PlayChannel(channel, sample->chunk, 0) == channel;
}

const char* soundProblem() { return sound.problem.c_str(); }

long long heardSongMs() {
  if (!sound.mixerOpen || sound.outputLost || !sound.rate) return -1;
  const uint64_t now = systemClockNs();
  std::lock_guard<std::mutex> hold(sound.song.lock);
  if (!sound.song.playing) return -1;
  const long long sinceTake = sound.song.latestTake - takeLeft(now);
  long long heard = sound.song.framesTaken + sinceTake - sound.song.heldFrames;
  if (heard < 0) heard = 0;
  return (sound.song.firstFrame + heard) * 1000 / sound.rate;
}

SoundOutputChange tendSoundOutput(SoundSample* sample, long long songMs) {
  if (sound.mixerOpen && sound.outputLost) {
    closeMixer();
    stopAudio();
    sound.reopening = true;
    sound.nextTryNs = systemClockNs() + retryEveryNs;
    return SoundOutputChange::Lost;
  }
  if (!sound.reopening || systemClockNs() < sound.nextTryNs) return SoundOutputChange::None;
  sound.nextTryNs = systemClockNs() + retryEveryNs;
  if (!reopenOutput(sample)) return SoundOutputChange::None;
  sound.reopening = false;
  if (sample) playFrom(sample, songMs);
  return SoundOutputChange::Back;
}

long long soundSampleFrames(const SoundSample* sample) {
  return sample && sound.frameBytes ? sample->chunk->alen / sound.frameBytes : 0;
}

long long playingFrames(int channel) {
  if (!sound.mixerOpen || !sound.frameBytes || !Mix_Playing(channel)) return -1;
  const Mix_Chunk* chunk = Mix_GetChunk(channel);
  return chunk ? chunk->alen / sound.frameBytes : -1;
}

void freeSoundSample(SoundSample* sample) {
  if (!sample) return;
  if (sound.mixerOpen) Mix_HaltChannel(-1);
  dropRest(sample);
  Mix_FreeChunk(sample->chunk);
  delete sample;
}

void closeSoundOutput() {
  closeMixer();
  stopAudio();
  sound.reopening = false;
  sound.outputLost = false;
}
