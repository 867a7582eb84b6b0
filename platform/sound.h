#pragma once
// The song's sound layer: output opened on the first frame, the whole MP3 loaded as one
// sample and played on one channel. No call stops the demo: with no sound device or no song
// the timeline simply runs in silence, and soundProblem says why. Freeing and closing before
// anything was opened is harmless.

struct SoundSample;  // opaque

bool openSoundOutput(int mixRateHz, int channels);
SoundSample* loadSoundSample(const char* path);
bool playSoundSample(int channel, SoundSample* sample);
void freeSoundSample(SoundSample* sample);
void closeSoundOutput();

// Why the last open, load or reopen failed, in the system's words ("" when it did not say).
const char* soundProblem();

// Where the song stands in what is heard: the milliseconds of it that have left the speaker,
// the output's own buffering taken off; -1 while no song is heard (none playing, no output, the
// output lost, the song over). The timeline follows it.
long long heardSongMs();

// What happened to the output since the last call, which is made once a frame. A lost output is
// given up at once and opened again at most once a second; when it opens, the song plays on from
// songMs, where the timeline stands.
enum class SoundOutputChange { None, Lost, Back };
SoundOutputChange tendSoundOutput(SoundSample* sample, long long songMs);

// How much of the song the sound layer holds, in frames (one sample per speaker): what a
// sample holds once decoded, and what the output was given to play on a channel (-1 when
// nothing plays there). Both must be the whole song: a block or chunk that holds only part of
// it plays on as silence.
long long soundSampleFrames(const SoundSample* sample);
long long playingFrames(int channel);
