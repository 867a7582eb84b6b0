#pragma once
// The song's sound layer: output opened on the first frame, the whole MP3 loaded as one
// sample and played on one channel. Every call fails quietly: with no sound device or no
// song the timeline simply runs in silence. Freeing and closing before anything was opened
// is harmless.

struct SoundSample;  // opaque

bool openSoundOutput(int mixRateHz, int channels);
SoundSample* loadSoundSample(const char* path);
bool playSoundSample(int channel, SoundSample* sample);
void freeSoundSample(SoundSample* sample);
void closeSoundOutput();

// How much of the song the sound layer holds, in frames (one sample per speaker): what a
// sample holds once decoded, and what the output was given to play on a channel (-1 when
// nothing plays there). Both must be the whole song: a block or chunk that holds only part of
// it plays on as silence.
long long soundSampleFrames(const SoundSample* sample);
long long playingFrames(int channel);
