#include "platform/sound.h"

#include "platform/backend.h"

#include "platform/win32/windows_api.h"
// The multimedia headers, which a lean windows.h leaves out, in the order they build on each other.
#include <mmsystem.h>

#include <mmreg.h>

#include <msacm.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// The whole song is decoded up front by the system's own MP3 codec and handed to waveOut as one
// block, so that starting it is a single write with nothing left to decode while the demo runs.
struct SoundSample {
  WAVEFORMATEX format;
  std::vector<BYTE> pcm;  // 16-bit interleaved, at the song's own rate and channel count
  WAVEHDR header;
};

namespace {
// The system's mixer takes from a playing device every few milliseconds: one whose count stands
// for half a second while the demo runs is gone (the sound server ended, the device was
// unplugged), and waveOut says nothing else of it. Were it only starved, opening it again costs
// a line and the song goes on from where the picture is.
constexpr uint64_t standingIsLostNs = 500000000;
// A device just opened counts once it runs; one that has not yet is given twice as long each
// time it is given up, up to this, so that one slow to wake is kept at last.
constexpr uint64_t longestStartNs = 8000000000;
// The count has moved at this many looks: the device plays (one just opened may jump once and
// stand).
constexpr int movesOfAPlayingDevice = 2;
// Looks further apart than this mean the demo stood itself (stopped, debugged, swapped out):
// the device's count standing meanwhile says nothing of the device.
constexpr uint64_t demoStoodNs = 250000000;
// A device given up is asked for again at once (the system's default may already be another
// one), then this often.
constexpr uint64_t retryEveryNs = 500000000;

// How the device's count of played samples moved at the demo's last looks at it.
struct PlayedWatch {
  DWORD played = 0;
  uint64_t lookedAtNs = 0;
  uint64_t standingSinceNs = 0;
  int moves = 0;  // looks that found the count moved since the block was written
};

struct SoundState {
  const char* problem = "";
  HWAVEOUT device = nullptr;
  WAVEFORMATEX deviceFormat{};
  int channelCount = 0;            // the channels callers may name
  SoundSample* playing = nullptr;  // the sample whose block the device holds
  long long firstFrame = 0;        // where in the song that block begins
  PlayedWatch watch;
  bool lost = false;  // the device went while the song played; tried again twice a second
  uint64_t nextTryNs = 0;
  uint64_t startAllowanceNs = standingIsLostNs;  // for the next device opened to start counting
} sound;

// What one MPEG audio frame header says, enough to describe the stream to the codec.
struct FrameHeader {
  int sampleRate = 0;
  int channels = 0;
  int bitrateKbps = 0;
  int frameBytes = 0;  // with its padding byte, if any
  int paddingBytes = 0;
  int sideInfoBytes = 0;
  int samplesPerFrame = 0;
};

// An encoder's info frame in place of the first audio frame: how many frames follow and how much
// silence the encoder put before and after the song, so that it starts on its first sample.
struct SongExtent {
  bool infoFrame = false;
  int64_t frames = -1;         // audio frames after the info frame, -1 when not told
  int64_t encoderDelay = 0;    // samples of lead-in the encoder added
  int64_t encoderPadding = 0;  // samples it added at the end
};

// Every decoder of Layer III hands its first sample out this many samples late.
constexpr int64_t decoderDelay = 529;

constexpr int layer3Kbps[2][16] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},       // MPEG 2 and 2.5
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};  // MPEG 1
constexpr int mpeg1Rates[3] = {44100, 48000, 32000};

// A Layer III header with a known bitrate and rate; free-format streams are not taken.
bool readFrameHeader(const BYTE* at, FrameHeader& frame) {
  if (at[0] != 0xFF || (at[1] & 0xE0) != 0xE0) return false;
  const int version = (at[1] >> 3) & 3;  // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
  const int layer = (at[1] >> 1) & 3;    // 1: Layer III
  const int bitrateIndex = at[2] >> 4, rateIndex = (at[2] >> 2) & 3;
  if (version == 1 || layer != 1 || rateIndex == 3) return false;
  const bool mpeg1 = version == 3;
  frame.bitrateKbps = layer3Kbps[mpeg1][bitrateIndex];
  if (frame.bitrateKbps == 0) return false;
  frame.sampleRate = mpeg1Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  frame.channels = (at[3] >> 6) == 3 ? 1 : 2;
  frame.paddingBytes = (at[2] >> 1) & 1;
  frame.frameBytes =
      (mpeg1 ? 144 : 72) * frame.bitrateKbps * 1000 / frame.sampleRate + frame.paddingBytes;
  frame.sideInfoBytes = mpeg1 ? (frame.channels == 1 ? 17 : 32) : (frame.channels == 1 ? 9 : 17);
  frame.samplesPerFrame = mpeg1 ? 1152 : 576;
  return true;
}

uint32_t bigEndian32(const BYTE* at) {
  return uint32_t(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
}

// The "Xing"/"Info" header sits where the first frame's audio data would; an encoder's extension
// after it holds the delay and padding, twelve bits each.
SongExtent readSongExtent(const std::vector<BYTE>& file, size_t frameAt, const FrameHeader& frame) {
  SongExtent extent;
  const size_t frameEnd = std::min(file.size(), frameAt + frame.frameBytes);
  size_t at = frameAt + 4 + frame.sideInfoBytes;
  if (at + 8 > frameEnd ||
      (std::memcmp(&file[at], "Xing", 4) != 0 && std::memcmp(&file[at], "Info", 4) != 0))
    return extent;
  extent.infoFrame = true;
  const uint32_t fields = bigEndian32(&file[at + 4]);
  at += 8;
  if ((fields & 1) && at + 4 <= frameEnd) extent.frames = bigEndian32(&file[at]);
  at += (fields & 1 ? 4 : 0) + (fields & 2 ? 4 : 0) + (fields & 4 ? 100 : 0) + (fields & 8 ? 4 : 0);
  if (at + 24 <= frameEnd) {
    const BYTE* gaps = &file[at + 21];
    extent.encoderDelay = gaps[0] << 4 | gaps[1] >> 4;
    extent.encoderPadding = (gaps[1] & 0x0F) << 8 | gaps[2];
  }
  return extent;
}

// Cuts the decoder's and the encoder's lead-in and, when the length is known, the tail the encoder
// added, leaving the song from its first sample to its last.
void trimToSong(const SongExtent& extent, int samplesPerFrame, SoundSample& sample) {
  const size_t frameBytes = sample.format.nBlockAlign;
  const size_t decoded = sample.pcm.size() / frameBytes;
  const size_t lead = std::min<int64_t>(decoded, decoderDelay + extent.encoderDelay);
  size_t keep = decoded - lead;
  if (extent.frames >= 0) {
    const int64_t song =
        extent.frames * samplesPerFrame - extent.encoderDelay - extent.encoderPadding;
    keep = std::min<int64_t>(keep, std::max<int64_t>(0, song));
  }
  sample.pcm.erase(sample.pcm.begin(), sample.pcm.begin() + lead * frameBytes);
  sample.pcm.resize(keep * frameBytes);
}

// Past any ID3v2 tags: their size is stored seven bits to a byte.
size_t skipTags(const std::vector<BYTE>& file) {
  size_t at = 0;
  while (at + 10 <= file.size() && std::memcmp(&file[at], "ID3", 3) == 0) {
    const BYTE* size = &file[at + 6];
    const size_t footer = (file[at + 5] & 0x10) ? 10 : 0;
    at += 10 + footer + (size_t(size[0] & 0x7F) << 21 | size[1] << 14 | size[2] << 7 | size[3]);
  }
  return at;
}

// The first frame whose successor starts where its length says: a lone sync pattern in a tag or
// in garbage is not a stream.
size_t findFirstFrame(const std::vector<BYTE>& file, FrameHeader& frame) {
  for (size_t at = skipTags(file); at + 4 <= file.size(); ++at) {
    if (!readFrameHeader(&file[at], frame)) continue;
    const size_t next = at + frame.frameBytes;
    FrameHeader following;
    if (next + 4 > file.size() || readFrameHeader(&file[next], following)) return at;
  }
  return file.size();
}

MPEGLAYER3WAVEFORMAT mp3FormatOf(const FrameHeader& frame) {
  MPEGLAYER3WAVEFORMAT mp3{};
  mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  mp3.wfx.nChannels = WORD(frame.channels);
  mp3.wfx.nSamplesPerSec = DWORD(frame.sampleRate);
  mp3.wfx.nAvgBytesPerSec = DWORD(frame.bitrateKbps * 1000 / 8);
  mp3.wfx.nBlockAlign = 1;
  mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  mp3.wID = MPEGLAYER3_ID_MPEG;
  mp3.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
  mp3.nBlockSize = WORD(frame.frameBytes - frame.paddingBytes);
  mp3.nFramesPerBlock = 1;
  mp3.nCodecDelay = 0;
  return mp3;
}

WAVEFORMATEX pcm16FormatOf(int sampleRate, int channels) {
  WAVEFORMATEX pcm{};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  pcm.nChannels = WORD(channels);
  pcm.nSamplesPerSec = DWORD(sampleRate);
  pcm.wBitsPerSample = 16;
  pcm.nBlockAlign = WORD(channels * 2);
  pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
  return pcm;
}

bool readWholeFile(const char* path, std::vector<BYTE>& bytes) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  BYTE block[65536];
  for (size_t count; (count = std::fread(block, 1, sizeof block, file)) > 0;)
    bytes.insert(bytes.end(), block, block + count);
  const bool complete = !std::ferror(file);
  std::fclose(file);
  return complete;
}

// Feeds the stream to the codec a chunk at a time; what a chunk leaves unread (a frame cut at
// its end) starts the next one. The last chunk is marked so the codec gives back what it holds.
bool convertAll(HACMSTREAM stream, const BYTE* mp3, size_t size, std::vector<BYTE>& pcm) {
  constexpr DWORD chunkBytes = 64 * 1024;
  DWORD pcmBytes = 0;
  if (acmStreamSize(stream, chunkBytes, &pcmBytes, ACM_STREAMSIZEF_SOURCE) != 0) return false;
  std::vector<BYTE> source(chunkBytes), decoded(pcmBytes);
  ACMSTREAMHEADER header{};
  header.cbStruct = sizeof header;
  header.pbSrc = source.data();
  header.cbSrcLength = chunkBytes;
  header.pbDst = decoded.data();
  header.cbDstLength = pcmBytes;
  if (acmStreamPrepareHeader(stream, &header, 0) != 0) return false;
  bool ok = true;
  size_t read = 0, held = 0;
  for (DWORD flags = ACM_STREAMCONVERTF_START;; flags &= ~ACM_STREAMCONVERTF_START) {
    const size_t take = std::min<size_t>(chunkBytes - held, size - read);
    std::memcpy(source.data() + held, mp3 + read, take);
    read += take;
    held += take;
    const bool last = read == size;
    header.cbSrcLength = DWORD(held);
    const DWORD ending = last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN;
    if (acmStreamConvert(stream, &header, flags | ending) != 0) {
      ok = false;
      break;
    }
    pcm.insert(pcm.end(), decoded.begin(), decoded.begin() + header.cbDstLengthUsed);
    const DWORD used = std::min<DWORD>(header.cbSrcLengthUsed, DWORD(held));
    std::memmove(source.data(), source.data() + used, held - used);
    held -= used;
    const bool stalled = used == 0 && header.cbDstLengthUsed == 0;
    if (stalled && (last || held == chunkBytes)) break;
  }
  header.cbSrcLength = chunkBytes;
  acmStreamUnprepareHeader(stream, &header, 0);
  return ok;
}

// The song in 16-bit PCM at its own rate: the codec is asked for nothing it must resample.
bool decodeMp3(const std::vector<BYTE>& file, SoundSample& sample) {
  FrameHeader frame;
  size_t start = findFirstFrame(file, frame);
  if (start >= file.size()) return false;
  // The info frame carries no sound: a decoder given it would play it as a frame of silence.
  const SongExtent extent = readSongExtent(file, start, frame);
  if (extent.infoFrame) start = std::min(file.size(), start + frame.frameBytes);
  MPEGLAYER3WAVEFORMAT mp3 = mp3FormatOf(frame);
  sample.format = pcm16FormatOf(frame.sampleRate, frame.channels);
  HACMSTREAM stream = nullptr;
  if (acmStreamOpen(&stream, nullptr, &mp3.wfx, &sample.format, nullptr, 0, 0,
                    ACM_STREAMOPENF_NONREALTIME) != 0)
    return false;
  const bool ok = convertAll(stream, file.data() + start, file.size() - start, sample.pcm);
  acmStreamClose(stream, 0);
  if (extent.infoFrame) trimToSong(extent, frame.samplesPerFrame, sample);
  return ok && sample.pcm.size() >= sample.format.nBlockAlign;
}

bool sameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.wBitsPerSample == b.wBitsPerSample;
}

bool openDevice(const WAVEFORMATEX& format) {
  if (waveOutOpen(&sound.device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
    sound.device = nullptr;
    return false;
  }
  sound.deviceFormat = format;
  return true;
}

// Takes the playing block back from the device; the sample itself stays loaded.
void stopPlaying() {
  if (!sound.playing) return;
  waveOutReset(sound.device);
  waveOutUnprepareHeader(sound.device, &sound.playing->header, sizeof(WAVEHDR));
  sound.playing = nullptr;
}

// Hands the device the song from its frame `first` on, as one block.
bool playFrom(SoundSample* sample, long long first) {
  const size_t frameBytes = sample->format.nBlockAlign;
  if (first < 0 || size_t(first) >= sample->pcm.size() / frameBytes) return false;
  stopPlaying();
  // A song at another rate is played at its own: the device follows the song.
  if (!sameFormat(sample->format, sound.deviceFormat)) {
    waveOutClose(sound.device);
    if (!openDevice(sample->format) && !openDevice(sound.deviceFormat)) return false;
    if (!sameFormat(sample->format, sound.deviceFormat)) return false;
  }
  WAVEHDR& header = sample->header;
  header = WAVEHDR{};
  header.lpData = reinterpret_cast<LPSTR>(sample->pcm.data() + first * frameBytes);
  header.dwBufferLength = DWORD(sample->pcm.size() - first * frameBytes);
  if (waveOutPrepareHeader(sound.device, &header, sizeof header) != MMSYSERR_NOERROR) return false;
  if (waveOutWrite(sound.device, &header, sizeof header) != MMSYSERR_NOERROR) {
    waveOutUnprepareHeader(sound.device, &header, sizeof header);
    return false;
  }
  sound.playing = sample;
  sound.firstFrame = first;
  sound.watch = PlayedWatch{0, systemClockNs(), systemClockNs(), 0};
  return true;
}

// The samples the device has played of the block it holds.
bool readPlayed(DWORD& played) {
  MMTIME position{};
  position.wType = TIME_SAMPLES;
  if (waveOutGetPosition(sound.device, &position, sizeof position) != MMSYSERR_NOERROR ||
      position.wType != TIME_SAMPLES)
    return false;
  played = position.u.sample;
  return true;
}

bool songIsOver() { return sound.playing->header.dwFlags & WHDR_DONE; }

// True once the device fails to say what it played, or its count stood too long at the demo's
// looks while the song was still to play.
bool deviceIsGone(uint64_t now) {
  if (!sound.playing || songIsOver()) return false;
  DWORD played = 0;
  if (!readPlayed(played)) return true;
  PlayedWatch& watch = sound.watch;
  if (played != watch.played || now - watch.lookedAtNs > demoStoodNs) {
    if (played != watch.played) ++watch.moves;
    watch.played = played;
    watch.standingSinceNs = now;
  }
  watch.lookedAtNs = now;
  const bool plays = watch.moves >= movesOfAPlayingDevice;
  return now - watch.standingSinceNs >= (plays ? standingIsLostNs : sound.startAllowanceNs);
}

// A gone device keeps nothing worth asking: its handle is given up and the song waits.
void giveUpDevice(uint64_t now) {
  const bool played = sound.watch.moves >= movesOfAPlayingDevice;
  sound.startAllowanceNs =
      played ? standingIsLostNs : std::min(sound.startAllowanceNs * 2, longestStartNs);
  stopPlaying();
  waveOutClose(sound.device);
  sound.device = nullptr;
  sound.problem = "the wave output device stopped playing";
  sound.lost = true;
  sound.nextTryNs = now;
}
}  // namespace

bool openSoundOutput(int mixRateHz, int channels) {
  if (sound.device) return true;
  if (mixRateHz <= 0 || channels <= 0 || !openDevice(pcm16FormatOf(mixRateHz, 2))) {
    sound.problem = "the system has no wave output device that plays 16-bit stereo";
    return false;
  }
  sound.channelCount = channels;
  return true;
}

SoundSample* loadSoundSample(const char* path) {
  if (!sound.device || !path) return nullptr;
  std::vector<BYTE> file;
  if (!readWholeFile(path, file)) {
    sound.problem = std::strerror(errno);
    return nullptr;
  }
  SoundSample* sample = new SoundSample{};
  if (!decodeMp3(file, *sample)) {
    sound.problem = "the system's MP3 codec could not decode it";
    delete sample;
    return nullptr;
  }
  return sample;
}

bool playSoundSample(int channel, SoundSample* sample) {
  if (!sound.device || !sample || channel < 0 || channel >= sound.channelCount) return false;
  return playFrom(sample, 0);
}

const char* soundProblem() { return sound.problem; }

// The device counts the samples it has played out of the block: the song's heard place, once
// the device plays. Until then the picture keeps to the timer.
long long heardSongMs() {
  if (!sound.playing || sound.watch.moves < movesOfAPlayingDevice || songIsOver()) return -1;
  DWORD played = 0;
  if (!readPlayed(played)) return -1;
  return (sound.firstFrame + (long long)played) * 1000 / sound.deviceFormat.nSamplesPerSec;
}

SoundOutputChange tendSoundOutput(SoundSample* sample, long long songMs) {
  const uint64_t now = systemClockNs();
  if (!sound.lost) {
    if (!deviceIsGone(now)) return SoundOutputChange::None;
    giveUpDevice(now);
    return SoundOutputChange::Lost;
  }
  if (now < sound.nextTryNs) return SoundOutputChange::None;
  sound.nextTryNs = now + retryEveryNs;
  if (!openDevice(sample ? sample->format : sound.deviceFormat)) return SoundOutputChange::None;
  sound.lost = false;
  if (sample) playFrom(sample, songMs * sample->format.nSamplesPerSec / 1000);
  return SoundOutputChange::Back;
}

long long soundSampleFrames(const SoundSample* sample) {
  return sample && sample->format.nBlockAlign ? (long long)(sample->pcm.size() / sample->format.nBlockAlign) : 0;
}

// The one block waveOut holds, whatever the channel.
long long playingFrames(int) {
  if (!sound.playing || !sound.deviceFormat.nBlockAlign) return -1;
  return (long long)(sound.playing->header.dwBufferLength / sound.deviceFormat.nBlockAlign);
}

void freeSoundSample(SoundSample* sample) {
  if (!sample) return;
  if (sound.playing == sample) stopPlaying();
  delete sample;
}

void closeSoundOutput() {
  if (sound.device) {
    stopPlaying();
    waveOutReset(sound.device);
    waveOutClose(sound.device);
  }
  sound = SoundState{};
}
