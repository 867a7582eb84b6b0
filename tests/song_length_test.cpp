// The whole song reaches the output: decoded to the last frame, and handed over in one piece
// (the Windows block, the mixer's chunk). A song cut short would fall silent before the
// timeline ends, and nothing else would tell.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/sound.h"

namespace {
// The song in Data/: 100 s at 44.1 kHz, as its encoder's info frame says.
constexpr long long songFrames = 4410000;

TEST(SongLength, TheWholeSongIsDecodedAndHandedToTheOutput) {
  setProcessEnvironment("SDL_AUDIODRIVER", "dummy");
  ASSERT_TRUE(openSoundOutput(44100, 32));
  EXPECT_EQ(playingFrames(0), -1);  // nothing plays yet
  SoundSample* song = loadSoundSample("Data/Zorbel_quant_ivemaxo.mp3");
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(soundSampleFrames(song), songFrames);
  ASSERT_TRUE(playSoundSample(0, song));
  EXPECT_EQ(playingFrames(0), songFrames);
  freeSoundSample(song);
  EXPECT_EQ(playingFrames(0), -1);
  closeSoundOutput();
}
}  // namespace
