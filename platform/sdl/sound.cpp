#include "platform/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace {
struct SoundState {
  bool audioUp = false;   // SDL's audio subsystem started by us
  bool mixerOpen = false; // output device open
} sound;

// Small enough that the song is heard within one frame period of being started.
constexpr int outputBufferFrames = 1024;
}  // namespace

struct SoundSample {
  Mix_Chunk* chunk;
};

bool openSoundOutput(int mixRateHz, int channels) {
  if (sound.mixerOpen) return true;
  if (!sound.audioUp) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    sound.audioUp = true;
  }
  Mix_Init(MIX_INIT_MP3);
  if (Mix_OpenAudio(mixRateHz, AUDIO_S16SYS, 2, outputBufferFrames) != 0) {
    // Nothing plays: give the decoders and the audio system back, as a close would.
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sound.audioUp = false;
    return false;
  }
  Mix_AllocateChannels(channels);
  sound.mixerOpen = true;
  return true;
}

SoundSample* loadSoundSample(const char* path) {
  if (!sound.mixerOpen || !path) return nullptr;
  Mix_Chunk* chunk = Mix_LoadWAV(path);  // decodes the whole file, MP3 included
  if (!chunk) return nullptr;
  return new SoundSample{chunk};
}

bool playSoundSample(int channel, SoundSample* sample) {
  if (!sound.mixerOpen || !sample) return false;
  return Mix_PlayChannel(channel, sample->chunk, 0) == channel;
}

namespace {
// The mixer holds every chunk in its output format.
long long mixerFrameBytes() {
  int rate = 0, channels = 0;
  Uint16 format = 0;
  if (!Mix_QuerySpec(&rate, &format, &channels)) return 0;
  return (long long)(SDL_AUDIO_BITSIZE(format) / 8) * channels;
}
}  // namespace

long long soundSampleFrames(const SoundSample* sample) {
  const long long frameBytes = mixerFrameBytes();
  return sample && frameBytes ? sample->chunk->alen / frameBytes : 0;
}

long long playingFrames(int channel) {
  const long long frameBytes = mixerFrameBytes();
  if (!sound.mixerOpen || !frameBytes || !Mix_Playing(channel)) return -1;
  const Mix_Chunk* chunk = Mix_GetChunk(channel);
  return chunk ? chunk->alen / frameBytes : -1;
}

void freeSoundSample(SoundSample* sample) {
  if (!sample) return;
  if (sound.mixerOpen) Mix_HaltChannel(-1);
  Mix_FreeChunk(sample->chunk);
  delete sample;
}

void closeSoundOutput() {
  if (sound.mixerOpen) {
    Mix_CloseAudio();
    Mix_Quit();
    sound.mixerOpen = false;
  }
  if (sound.audioUp) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sound.audioUp = false;
  }
}
