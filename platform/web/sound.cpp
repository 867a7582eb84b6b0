// The song through Web Audio: the page decodes the MP3 with the browser's own decoder and plays
// it as one buffer straight to the output. Browsers let sound start only after a gesture of the
// viewer's: the answer to the start question is that gesture (page.js unlocks the output there).
#include <emscripten.h>

#include "platform/sound.h"
#include "platform/web/page.h"

struct SoundSample {
  int id;  // the page's number for the decoded buffer
};

namespace {
// clang-format off
EM_JS(int, pageOpenSound, (), { return Module.vrkPage.sound.open() ? 1 : 0; });
// The page starts decoding the song as soon as it has the file, so that here, ten seconds
// later, the buffer is normally ready and the song starts on time.
EM_ASYNC_JS(int, pageLoadSound, (const char* path), { return await Module.vrkPage.sound.load(UTF8ToString(path)); });
// The buffer when it is already decoded (0 when not yet): no wait, no turn given away.
EM_JS(int, pageDecodedSound, (const char* path), { return Module.vrkPage.sound.decoded(UTF8ToString(path)); });
EM_JS(int, pagePlaySound, (int id), { return Module.vrkPage.sound.play(id) ? 1 : 0; });
EM_JS(void, pageFreeSound, (int id), { Module.vrkPage.sound.free(id); });
EM_JS(void, pageCloseSound, (), { Module.vrkPage.sound.close(); });
EM_JS(int, pageSoundFrames, (int id), { return Module.vrkPage.sound.frames(id); });
EM_JS(int, pagePlayingFrames, (), { return Module.vrkPage.sound.playingFrames(); });
EM_JS(double, pageHeardSongMs, (), { return Module.vrkPage.sound.heardMs(); });
EM_JS(int, pageTendSound, (int id, double songMs), { return Module.vrkPage.sound.tend(id, songMs); });
// clang-format on

struct SoundState {
  bool open = false;
} sound;
}  // namespace

bool openSoundOutput(int, int) {
  sound.open = sound.open || pageOpenSound() != 0;
  return sound.open;
}

SoundSample* loadSoundSample(const char* path) {
  if (!sound.open || !path) return nullptr;
  int id = pageDecodedSound(path);
  if (id == 0) {
    id = pageLoadSound(path);
    yieldToPage(0);  // on from a browser timer, not from the decoder's promise (see message_box.cpp)
  }
  return id > 0 ? new SoundSample{id} : nullptr;
}

// One channel, the song's: the channel number is not needed to play it.
bool playSoundSample(int, SoundSample* sample) {
  if (!sound.open || !sample) return false;
  return pagePlaySound(sample->id) != 0;
}

void freeSoundSample(SoundSample* sample) {
  if (!sample) return;
  pageFreeSound(sample->id);
  delete sample;
}

void closeSoundOutput() {
  if (sound.open) pageCloseSound();
  sound.open = false;
}

// The decoded buffer's frames at the output's 44.1 kHz, and those of the buffer on the output.
long long soundSampleFrames(const SoundSample* sample) { return sample ? pageSoundFrames(sample->id) : 0; }

long long playingFrames(int) { return sound.open ? pagePlayingFrames() : -1; }

// The page tells its own failures (the song's, the output's) on the page and the console.
const char* soundProblem() { return "see the page's console"; }

// The page reckons where the song is heard from the audio context's output clock (page.js,
// heardMs).
long long heardSongMs() { return sound.open ? (long long)pageHeardSongMs() : -1; }

// An output the browser takes away is asked back once a second and at every gesture; the song
// then plays on from the timeline's place (page.js, tend).
SoundOutputChange tendSoundOutput(SoundSample* sample, long long songMs) {
  if (!sound.open || !sample) return SoundOutputChange::None;
  switch (pageTendSound(sample->id, double(songMs))) {
    case 1: return SoundOutputChange::Lost;
    case 2: return SoundOutputChange::Back;
    default: return SoundOutputChange::None;
  }
}
