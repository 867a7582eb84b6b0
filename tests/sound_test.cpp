// The song's sound layer on SDL's own audio drivers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sound.h"

namespace {
// A set-up whose output cannot be opened gives back what it took, so the next set-up starts
// afresh and finds the sound device that is there by then.
TEST(Sound, FailedSetUpLeavesNothingBehind) {
  // The disk driver starts, but its output file cannot be made.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/vrk-audio.raw", 1);
  EXPECT_FALSE(openSoundOutput(44100, 32));
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_TRUE(openSoundOutput(44100, 32));
  closeSoundOutput();
}
}  // namespace
