// Makes the demo's song, "Zorbel quant ivemaxo": a 100-second piece at 120 BPM in A minor,
// composed to the demo's timeline (times in seconds after the song start):
//
//    0.0  intro: pad swells in, kick from 2.0
//    4.0  verse: one sung lyric line per two-bar phrase (each line's window opens at 3.7)
//    8.75 the head rocks: a tick-tock pendulum, left and right, with sixteenth hats (to 16.0)
//   18.0  the figure sinks: half-time drums, the bass glides down an octave, the pad darkens
//   21.0  it flies away: drums stop, a snare roll and a noise riser climb
//   22.6  the particle burst: the drop (boom and crash), chorus
//   30.0  the light starts cycling: a flickering arpeggio joins, verse two
//   46.0  chorus two, 62.0 build-up with sixteenth hats
//   74.0  the tunnel collapses: the break, drums and bass out, a falling sweep
//   78.0  the ring of letters: last chorus, lead melody and the chanted title
//   92.0  the closing captions: final chord, ringing out to silence at 100.0
//
// The lyric lines come from the demo's own table (scene/lyric_lines.cpp). Their voices are
// speech files made beforehand (tools/data/make_song.sh speaks them); each is vocoded onto the
// chord of the moment, so that the words are sung in tune, and mixed with a little of the
// dry voice, inside its line's window. Standard library only, fully deterministic.
//
//   make_song --lyrics              print the lyric lines, one per line (code page 1252)
//   make_song OUT.wav [VOICE_DIR]   VOICE_DIR holds line00.wav .. line17.wav and title.wav
//                                   (16-bit PCM, 44.1 kHz); without it, an instrumental

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scene/lyric_lines.h"

namespace {

constexpr int sampleRate = 44100;
constexpr double songSeconds = 100.0;
constexpr double barSeconds = 2.0;  // 120 BPM, four beats to the bar
constexpr double beatSeconds = 0.5;
constexpr double pi = 3.14159265358979323846;
constexpr int songSamples = int(songSeconds * sampleRate);

// Timeline moments, in seconds after the song start.
constexpr double rockStart = 8.75, rockEnd = 16.0;
constexpr double sinkStart = 18.0, flyStart = 21.0, dropTime = 22.6;
constexpr double lightCycleStart = 30.0, breakStart = 74.0, ringStart = 78.0, captionsStart = 92.0;

// --- Buses: everything is mixed in float, then limited once at the end. ---

struct Bus {
  std::vector<float> l = std::vector<float>(songSamples, 0.0f);
  std::vector<float> r = std::vector<float>(songSamples, 0.0f);
};

Bus drumBus, musicBus, voiceBus, reverbSend, delaySend;
std::vector<float> kickDuck(songSamples, 1.0f);  // pumps pad and bass under each kick
uint32_t noiseState = 0x1234567u;

double noise() {
  noiseState ^= noiseState << 13;
  noiseState ^= noiseState >> 17;
  noiseState ^= noiseState << 5;
  return noiseState / 2147483648.0 - 1.0;
}

void addTo(Bus& bus, int i, double v, double pan) {
  if (i < 0 || i >= songSamples) return;
  const double a = (pan + 1.0) * pi / 4.0;  // equal-power pan, -1 left .. +1 right
  bus.l[i] += float(v * std::cos(a));
  bus.r[i] += float(v * std::sin(a));
}

int sampleAt(double seconds) { return int(std::lround(seconds * sampleRate)); }

double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// --- Building blocks ---

// A sawtooth with its step smoothed (polyBLEP), so high notes do not alias.
struct Saw {
  double phase = 0.0;
  double next(double hz) {
    const double dt = hz / sampleRate;
    double v = 2.0 * phase - 1.0;
    if (phase < dt) {
      const double t = phase / dt;
      v -= t + t - t * t - 1.0;
    } else if (phase > 1.0 - dt) {
      const double t = (phase - 1.0) / dt;
      v -= t * t + t + t + 1.0;
    }
    phase += dt;
    if (phase >= 1.0) phase -= 1.0;
    return v;
  }
};

// Two-pole state-variable filter (trapezoidal form): stable under fast cutoff sweeps.
struct Svf {
  double ic1 = 0.0, ic2 = 0.0;
  double low = 0.0, band = 0.0, high = 0.0;
  void run(double x, double cutoffHz, double q) {
    const double g = std::tan(pi * std::min(cutoffHz, sampleRate * 0.45) / sampleRate);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
    const double v3 = x - ic2;
    const double v1 = a1 * ic1 + a2 * v3;
    const double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0 * v1 - ic1;
    ic2 = 2.0 * v2 - ic2;
    low = v2;
    band = v1;
    high = x - k * v1 - v2;
  }
};

// Band-pass biquad with 0 dB peak, for the vocoder's filter banks.
struct BandPass {
  double b0 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  BandPass(double hz, double q) {
    const double w = 2.0 * pi * hz / sampleRate, alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
    b0 = alpha / a0;
    b2 = -alpha / a0;
    a1 = -2.0 * std::cos(w) / a0;
    a2 = (1.0 - alpha) / a0;
  }
  double run(double x) {
    const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// --- Harmony: one chord per bar ---

struct Chord {
  int root;                 // bass note (MIDI)
  std::array<int, 4> tones; // voicing around middle C
};

const Chord chordAm{33, {57, 60, 64, 69}}, chordF{29, {57, 60, 65, 69}}, chordC{36, {55, 60, 64, 67}},
    chordG{31, {55, 59, 62, 67}}, chordEm{28, {55, 59, 64, 67}};

// Bars 0..49 (2 s each): intro, verse, chorus from the drop, verse two, chorus two, build,
// break, last chorus ending on F G, and the final A minor from 92 s on.
const Chord* const chordOfBar[50] = {
    &chordAm, &chordG,                                                         // 0-4 s intro
    &chordAm, &chordF, &chordC, &chordG, &chordAm, &chordF, &chordC, &chordG,  // 4-20 verse
    &chordAm,                                                                  // 20-22 fly away
    &chordF, &chordG, &chordEm, &chordAm,                                      // 22-30 chorus
    &chordAm, &chordF, &chordC, &chordG, &chordAm, &chordF, &chordC, &chordG,  // 30-46 verse two
    &chordF, &chordG, &chordEm, &chordAm, &chordF, &chordG, &chordEm, &chordAm,  // 46-62 chorus
    &chordAm, &chordF, &chordC, &chordG, &chordAm, &chordF,                    // 62-74 build
    &chordC, &chordG,                                                          // 74-78 break
    &chordAm, &chordF, &chordC, &chordG, &chordEm, &chordF, &chordG,           // 78-92 ring
    &chordAm, &chordAm, &chordAm, &chordAm};                                   // 92- ending

const Chord& chordAt(double t) { return *chordOfBar[std::clamp(int(t / barSeconds), 0, 49)]; }

// --- Drums ---

void kick(double t0, double gain) {
  const int start = sampleAt(t0), length = sampleAt(0.45);
  double phase = 0.0;
  for (int n = 0; n < length; ++n) {
    const double t = double(n) / sampleRate;
    phase += (45.0 + 110.0 * std::exp(-t / 0.035)) / sampleRate;
    const double v = std::sin(2.0 * pi * phase) * std::exp(-t / 0.2) + 0.25 * noise() * std::exp(-t / 0.003);
    addTo(drumBus, start + n, gain * v, 0.0);
    if (start + n < songSamples) {
      kickDuck[start + n] = std::min(kickDuck[start + n], float(1.0 - 0.5 * std::exp(-t / 0.1)));
    }
  }
}

void snare(double t0, double gain) {
  const int start = sampleAt(t0), length = sampleAt(0.35);
  Svf tone;
  for (int n = 0; n < length; ++n) {
    const double t = double(n) / sampleRate;
    tone.run(noise(), 2800.0, 0.8);
    const double v = 0.6 * std::sin(2.0 * pi * 185.0 * t) * std::exp(-t / 0.05) + 1.2 * tone.band * std::exp(-t / 0.07);
    addTo(drumBus, start + n, gain * v, 0.05);
    addTo(reverbSend, start + n, 0.25 * gain * v, 0.0);
  }
}

void hat(double t0, double gain, double decay, double pan) {
  const int start = sampleAt(t0), length = sampleAt(decay * 6.0);
  Svf hp;
  for (int n = 0; n < length; ++n) {
    const double t = double(n) / sampleRate;
    hp.run(noise(), 8000.0, 0.8);
    addTo(drumBus, start + n, gain * hp.high * std::exp(-t / decay), pan);
  }
}

// The pendulum of the rocking head: a wooden tick on one side, a tock on the other.
void pendulumTick(double t0, double hz, double pan) {
  const int start = sampleAt(t0), length = sampleAt(0.2);
  for (int n = 0; n < length; ++n) {
    const double t = double(n) / sampleRate;
    const double v = (std::sin(2.0 * pi * hz * t) + 0.4 * std::sin(2.0 * pi * hz * 2.71 * t)) * std::exp(-t / 0.03);
    addTo(drumBus, start + n, 0.28 * v, pan);
    addTo(delaySend, start + n, 0.1 * v, pan);
  }
}

void crash(double t0, double gain) {
  const int start = sampleAt(t0), length = sampleAt(3.5);
  Svf left, right;
  for (int n = 0; n < length; ++n) {
    const double t = double(n) / sampleRate;
    left.run(noise(), 6500.0, 0.9);
    right.run(noise(), 6800.0, 0.9);
    const double env = gain * std::exp(-t / 0.8) * (1.0 - std::exp(-t / 0.002));
    addTo(drumBus, start + n, env * left.band, -0.6);
    addTo(drumBus, start + n, env * right.band, 0.6);
    addTo(reverbSend, start + n, 0.2 * env * (left.band + right.band), 0.0);
  }
}

// A deep falling sine with a burst of noise on top: the hits of the drop and the ring.
void boom(double t0, double gain, double fromHz, double toHz, double seconds) {
  const int start = sampleAt(t0), length = sampleAt(seconds);
  double phase = 0.0;
  Svf body;
  for (int n = 0; n < length; ++n) {
    const double t = double(n) / sampleRate;
    const double hz = toHz + (fromHz - toHz) * std::exp(-t / 0.15);
    phase += hz / sampleRate;
    body.run(noise(), 400.0 + 3000.0 * std::exp(-t / 0.1), 0.7);
    const double v = std::sin(2.0 * pi * phase) * std::exp(-t / (seconds / 3.0)) + 0.5 * body.low * std::exp(-t / 0.25);
    addTo(drumBus, start + n, gain * v, 0.0);
    addTo(reverbSend, start + n, 0.3 * gain * v, 0.0);
  }
}

// Filtered noise whose pitch climbs (up = true) or falls over the span: risers and the
// collapse of the tunnel.
void sweep(double t0, double t1, double gain, bool up) {
  const int start = sampleAt(t0), length = sampleAt(t1 - t0);
  Svf left, right;
  double phase = 0.0;
  for (int n = 0; n < length; ++n) {
    const double x = double(n) / length;  // 0..1 through the sweep
    const double k = up ? x : 1.0 - x;
    const double cutoff = 200.0 * std::pow(40.0, k);
    left.run(noise(), cutoff, 4.0);
    right.run(noise(), cutoff * 1.07, 4.0);
    phase += (150.0 * std::pow(8.0, k)) / sampleRate;
    const double env = gain * (up ? x * x : std::pow(1.0 - x, 1.5)) ;
    const double tone = 0.25 * std::sin(2.0 * pi * phase);
    addTo(musicBus, start + n, env * (left.band + tone), -0.4);
    addTo(musicBus, start + n, env * (right.band + tone), 0.4);
    addTo(reverbSend, start + n, 0.3 * env * (left.band + right.band), 0.0);
  }
}

// --- Tonal instruments ---

// The pad's brightness follows the story: dark intro, open verse, closing as the figure
// sinks, tearing open as it flies away, muffled in the break, closing at the end.
double padCutoff(double t) {
  if (t < 4.0) return 500.0 + 1500.0 * t / 4.0;
  if (t < sinkStart) return 2200.0;
  if (t < flyStart) return 2200.0 - 1700.0 * (t - sinkStart) / 3.0;
  if (t < dropTime) return 500.0 * std::pow(12.0, (t - flyStart) / (dropTime - flyStart));
  if (t < breakStart) return 3000.0;
  if (t < ringStart) return 700.0 + 300.0 * std::sin(2.0 * pi * 0.5 * (t - breakStart));
  if (t < captionsStart) return 3500.0;
  return std::max(300.0, 3500.0 * std::exp(-(t - captionsStart) / 2.5));
}

void padChord(double t0, double seconds, const Chord& chord, double gain, double attack, double release) {
  const int start = sampleAt(t0), length = sampleAt(seconds + release);
  for (int v = 0; v < 4; ++v) {
    const double hz = midiHz(chord.tones[v]);
    Saw sawL, sawR;
    sawL.phase = 0.13 * v;
    sawR.phase = 0.57 + 0.11 * v;
    Svf filterL, filterR;
    for (int n = 0; n < length; ++n) {
      const double t = double(n) / sampleRate;
      double env = std::min(1.0, t / attack);
      if (t > seconds) env *= std::exp(-(t - seconds) / (release / 4.0));
      const double cutoff = padCutoff(t0 + t);
      filterL.run(sawL.next(hz * 0.996), cutoff, 0.9);
      filterR.run(sawR.next(hz * 1.004), cutoff, 0.9);
      const double a = gain * env * 0.12;
      addTo(musicBus, start + n, a * filterL.low, -0.7);
      addTo(musicBus, start + n, a * filterR.low, 0.7);
      addTo(reverbSend, start + n, 0.35 * a * (filterL.low + filterR.low), 0.0);
    }
  }
}

// Bass: a plucked saw with a sine sub; glideSemitones bends it over the note (the sink),
// and a non-zero fadeSeconds lets a long note die away (the last one).
void bassNote(double t0, double seconds, int note, double gain, double glideSemitones = 0.0,
              double fadeSeconds = 0.0) {
  const int start = sampleAt(t0), length = sampleAt(seconds + 0.04);
  Saw saw;
  Svf filter;
  double subPhase = 0.0;
  for (int n = 0; n < length; ++n) {
    const double t = double(n) / sampleRate;
    const double hz = midiHz(note + glideSemitones * std::min(1.0, t / seconds));
    subPhase += hz / sampleRate;
    filter.run(saw.next(hz), 180.0 + 1600.0 * std::exp(-t / 0.12), 1.3);
    double env = std::min(1.0, t / 0.004);
    if (t > seconds) env *= std::max(0.0, 1.0 - (t - seconds) / 0.04);
    if (fadeSeconds > 0.0) env *= std::exp(-t / fadeSeconds);
    const double v = 0.6 * filter.low + 0.5 * std::sin(2.0 * pi * subPhase);
    addTo(musicBus, start + n, gain * env * v, 0.0);
  }
}

void arpNote(double t0, int note, double gain, double pan) {
  const int start = sampleAt(t0), length = sampleAt(0.4);
  double phase = 0.0;
  Svf filter;
  for (int n = 0; n < length; ++n) {
    const double t = double(n) / sampleRate;
    phase += midiHz(note) / sampleRate;
    const double pulse = std::fmod(phase, 1.0) < 0.3 ? 1.0 : -0.43;
    filter.run(pulse, 1200.0 + 4000.0 * std::exp(-t / 0.05), 0.8);
    const double v = gain * filter.low * std::exp(-t / 0.09) * std::min(1.0, t / 0.002);
    addTo(musicBus, start + n, v, pan);
    addTo(delaySend, start + n, 0.5 * v, pan);
  }
}

void leadNote(double t0, double seconds, int note, double gain) {
  const int start = sampleAt(t0), length = sampleAt(seconds + 0.25);
  Saw sawA, sawB;
  Svf filter;
  for (int n = 0; n < length; ++n) {
    const double t = double(n) / sampleRate;
    const double vibrato = t > 0.15 ? 0.12 * std::sin(2.0 * pi * 5.5 * (t - 0.15)) : 0.0;
    const double hz = midiHz(note + vibrato);
    filter.run(sawA.next(hz) + 0.5 * sawB.next(hz * 2.003), 1500.0 + 2500.0 * std::exp(-t / 0.2), 1.1);
    double env = std::min(1.0, t / 0.012);
    if (t > seconds) env *= std::exp(-(t - seconds) / 0.06);
    const double v = gain * env * filter.low;
    addTo(musicBus, start + n, v, 0.15);
    addTo(reverbSend, start + n, 0.3 * v, 0.0);
    addTo(delaySend, start + n, 0.3 * v, 0.0);
  }
}

// Lead motifs over four bars, in eighth notes: {first eighth, length in eighths, note}.
struct MotifNote {
  int at, length, note;
};
const std::vector<MotifNote> verseMotif = {
    {0, 2, 76}, {2, 1, 74}, {3, 1, 72}, {4, 2, 74}, {6, 2, 69}, {8, 3, 72}, {11, 1, 74},
    {12, 2, 76}, {14, 2, 72}, {16, 2, 79}, {18, 1, 76}, {19, 1, 74}, {20, 2, 76}, {22, 2, 72},
    {24, 3, 74}, {27, 1, 71}, {28, 4, 67}};
const std::vector<MotifNote> chorusMotif = {
    {0, 2, 81}, {2, 2, 79}, {4, 2, 77}, {6, 2, 76}, {8, 3, 79}, {11, 1, 76}, {12, 4, 74},
    {16, 2, 76}, {18, 2, 79}, {20, 2, 83}, {22, 2, 79}, {24, 6, 81}, {30, 2, 76}};

// Notes that would start before notBefore are left out (the silence before the drop).
void playMotif(const std::vector<MotifNote>& motif, double t0, double gain, double notBefore = 0.0) {
  for (const MotifNote& m : motif) {
    if (t0 + m.at * 0.25 < notBefore) continue;
    leadNote(t0 + m.at * 0.25, m.length * 0.25 * 0.9, m.note, gain);
  }
}

// --- Voices ---

std::vector<float> readMonoWav(const std::string& path) {
  std::vector<float> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
  std::fclose(f);
  auto u16 = [&](size_t p) { return uint32_t(bytes[p] | bytes[p + 1] << 8); };
  auto u32 = [&](size_t p) { return u16(p) | u16(p + 2) << 16; };
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4)) {
    return out;
  }
  int channels = 0, bits = 0;
  uint32_t rate = 0;
  for (size_t p = 12; p + 8 <= bytes.size();) {
    const uint32_t size = u32(p + 4);
    if (!std::memcmp(bytes.data() + p, "fmt ", 4) && size >= 16) {
      channels = int(u16(p + 10));
      rate = u32(p + 12);
      bits = int(u16(p + 22));
    } else if (!std::memcmp(bytes.data() + p, "data", 4) && channels > 0) {
      if (bits != 16 || rate != sampleRate) {
        std::fprintf(stderr, "make_song: %s is not 16-bit %d Hz\n", path.c_str(), sampleRate);
        return out;
      }
      const size_t end = std::min(bytes.size(), size_t(p + 8 + size));
      for (size_t q = p + 8; q + 2 * channels <= end; q += 2 * channels) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) sum += int16_t(u16(q + 2 * c)) / 32768.0;
        out.push_back(float(sum / channels));
      }
      return out;
    }
    p += 8 + size + (size & 1);
  }
  return out;
}

// Channel vocoder: the voice's spectral envelope, measured in bands, shapes a chord of
// saws (and a little noise for the hissing consonants) that follows the song's harmony.
std::vector<float> vocode(const std::vector<float>& voice, double t0) {
  constexpr int bands = 20;
  std::vector<BandPass> modA, modB, carA, carB;
  std::vector<double> envelope(bands, 0.0), centre(bands);
  for (int b = 0; b < bands; ++b) {
    centre[b] = 140.0 * std::pow(7500.0 / 140.0, b / double(bands - 1));
    modA.emplace_back(centre[b], 5.0);
    modB.emplace_back(centre[b], 5.0);
    carA.emplace_back(centre[b], 5.0);
    carB.emplace_back(centre[b], 5.0);
  }
  std::array<Saw, 5> saws;
  std::vector<float> out(voice.size());
  for (size_t n = 0; n < voice.size(); ++n) {
    const Chord& chord = chordAt(t0 + double(n) / sampleRate);
    double carrier = 0.3 * saws[4].next(midiHz(chord.root + 12));
    for (int v = 0; v < 4; ++v) carrier += 0.25 * saws[v].next(midiHz(chord.tones[v] - 12));
    const double hiss = noise();
    double sum = 0.0;
    for (int b = 0; b < bands; ++b) {
      const double m = modB[b].run(modA[b].run(voice[n]));
      const double level = std::fabs(m);
      envelope[b] += (level - envelope[b]) * (level > envelope[b] ? 0.02 : 0.002);
      const double source = centre[b] > 3500.0 ? 0.5 * carrier + 2.0 * hiss : carrier;
      sum += carB[b].run(carA[b].run(source)) * envelope[b];
    }
    out[n] = float(sum);
  }
  return out;
}

double rms(const std::vector<float>& x) {
  double sum = 0.0;
  for (float v : x) sum += double(v) * v;
  return x.empty() ? 0.0 : std::sqrt(sum / x.size());
}

// Places one voice at t0, sung (vocoded) with a little of the dry voice for the words,
// faded out before untilT so that it stays inside its lyric window.
void placeVoice(std::vector<float> voice, double t0, double untilT, double gain) {
  const size_t maxLength = size_t((untilT - t0) * sampleRate);
  if (voice.size() > maxLength) voice.resize(maxLength);
  const size_t fade = size_t(0.12 * sampleRate);
  for (size_t n = 0; n < std::min(fade, voice.size()); ++n) voice[voice.size() - 1 - n] *= float(n) / fade;
  const double voiceRms = rms(voice);
  if (voiceRms <= 0.0) return;
  std::vector<float> sung = vocode(voice, t0);
  const double sungScale = voiceRms / std::max(1e-9, rms(sung));
  const int start = sampleAt(t0), haas = sampleAt(0.011);
  for (size_t n = 0; n < voice.size(); ++n) {
    const double s = gain * sungScale * sung[n], dry = gain * 0.55 * voice[n];
    const double sLate = n >= size_t(haas) ? gain * sungScale * sung[n - haas] : 0.0;
    addTo(voiceBus, start + int(n), s + dry, -0.3);
    addTo(voiceBus, start + int(n), sLate + dry, 0.3);
    addTo(reverbSend, start + int(n), 0.3 * (s + dry), 0.0);
    addTo(delaySend, start + int(n), 0.12 * s, 0.0);
  }
}

// --- Effects on the sends ---

// A small Schroeder reverb: parallel damped combs into series all-passes, one set per side.
void addReverb(const Bus& send, Bus& out, double wet) {
  const int combLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  const int allPassLengths[4] = {556, 441, 341, 225};
  for (int side = 0; side < 2; ++side) {
    std::vector<float>& dst = side ? out.r : out.l;
    const int spread = side ? 23 : 0;
    std::vector<std::vector<float>> combs, allPasses;
    std::vector<size_t> combPos(8, 0), allPassPos(4, 0);
    std::vector<double> damp(8, 0.0);
    for (int c : combLengths) combs.emplace_back(c + spread, 0.0f);
    for (int a : allPassLengths) allPasses.emplace_back(a + spread, 0.0f);
    for (int n = 0; n < songSamples; ++n) {
      const double x = 0.0075 * (send.l[n] + send.r[n]);
      double y = 0.0;
      for (int c = 0; c < 8; ++c) {
        float& cell = combs[c][combPos[c]];
        const double o = cell;
        damp[c] = o * 0.75 + damp[c] * 0.25;
        cell = float(x + damp[c] * 0.86);
        y += o;
        combPos[c] = (combPos[c] + 1) % combs[c].size();
      }
      for (int a = 0; a < 4; ++a) {
        float& cell = allPasses[a][allPassPos[a]];
        const double o = cell;
        cell = float(y + o * 0.5);
        y = o - y;
        allPassPos[a] = (allPassPos[a] + 1) % allPasses[a].size();
      }
      dst[n] += float(wet * y);
    }
  }
}

// Ping-pong echo on the dotted eighth, darkened on every repeat.
void addDelay(const Bus& send, Bus& out, double wet) {
  const int length = sampleAt(0.375);
  std::vector<float> lineL(length, 0.0f), lineR(length, 0.0f);
  double toneL = 0.0, toneR = 0.0;
  for (int n = 0, pos = 0; n < songSamples; ++n, pos = (pos + 1) % length) {
    const double fromL = lineL[pos], fromR = lineR[pos];
    toneL += (fromL - toneL) * 0.35;
    toneR += (fromR - toneR) * 0.35;
    lineL[pos] = float(0.5 * (send.l[n] + send.r[n]) + 0.4 * toneR);
    lineR[pos] = float(0.4 * toneL);
    out.l[n] += float(wet * fromL);
    out.r[n] += float(wet * fromR);
  }
}

// --- The arrangement ---

bool drumsPlay(double t) {
  return (t >= 2.0 && t < flyStart) || (t >= 23.0 && t < breakStart) || (t >= ringStart && t < captionsStart);
}

void arrangeDrums() {
  for (int sixteenth = 0; sixteenth < int(captionsStart * 8); ++sixteenth) {
    const double t = sixteenth * 0.125;
    if (!drumsPlay(t)) continue;
    const int inBeat = sixteenth % 4, beat = (sixteenth / 4) % 4;
    const bool halfTime = t >= sinkStart && t < flyStart;
    const bool full = t >= 4.0;
    if (inBeat == 0 && (!halfTime || beat % 2 == 0)) kick(t, 0.9);
    if (full && !halfTime && inBeat == 0 && (beat == 1 || beat == 3)) snare(t, 0.5);
    const bool busyHats = (t >= rockStart && t < rockEnd) || (t >= 62.0 && t < breakStart);
    const bool chorus = (t >= dropTime && t < lightCycleStart) || (t >= 46.0 && t < 62.0) || t >= ringStart;
    if (full && !halfTime) {
      if (inBeat == 2) hat(t, chorus ? 0.22 : 0.16, chorus ? 0.09 : 0.03, 0.3);
      else if (busyHats) hat(t, 0.08, 0.02, -0.3);
    }
    if (t >= rockStart && t < rockEnd && inBeat == 3) {
      const bool left = (sixteenth / 4) % 2 == 0;
      pendulumTick(t, left ? 1250.0 : 880.0, left ? -0.8 : 0.8);
    }
  }
  // Fills into the sections and the accelerating roll of the fly-away.
  for (double t = 15.5; t < 16.0; t += 0.125) snare(t, 0.3);
  for (int k = 0; k < 24; ++k) {
    const double x = k / 24.0;
    snare(flyStart + (dropTime - 0.1 - flyStart) * (1.0 - (1.0 - x) * (1.0 - x)), 0.15 + 0.3 * x);
  }
  for (double t = 73.0; t < breakStart; t += 0.125) snare(t, 0.2 + 0.3 * (t - 73.0));
  for (double t = 77.0; t < ringStart; t += 0.0625) snare(t, 0.1 + 0.3 * (t - 77.0));
  // The marked moments.
  crash(4.0, 0.35);
  crash(rockStart, 0.2);
  boom(dropTime, 1.0, 160.0, 38.0, 2.4);
  crash(dropTime, 0.6);
  crash(lightCycleStart, 0.45);
  crash(46.0, 0.4);
  boom(breakStart, 0.7, 120.0, 30.0, 2.0);
  crash(breakStart, 0.4);
  boom(ringStart, 0.9, 160.0, 38.0, 2.0);
  crash(ringStart, 0.55);
  boom(captionsStart, 1.0, 140.0, 33.0, 4.0);
  crash(captionsStart, 0.6);
}

void arrangeBass() {
  for (int eighth = 8; eighth < int(breakStart * 4); ++eighth) {
    const double t = eighth * 0.25;
    if (t >= sinkStart && t < dropTime) continue;
    const Chord& chord = chordAt(t);
    const bool chorus = t >= dropTime && ((t < lightCycleStart) || (t >= 46.0 && t < 62.0));
    const int note = chord.root + (chorus && eighth % 2 == 1 ? 12 : 0);
    bassNote(t, 0.2, note, 0.55);
  }
  bassNote(sinkStart, flyStart - sinkStart, chordAt(sinkStart).root + 12, 0.5, -12.0);
  bassNote(dropTime, 1.4, chordAt(dropTime).root, 0.6);
  for (int eighth = int(ringStart * 4); eighth < int(captionsStart * 4); ++eighth) {
    const double t = eighth * 0.25;
    bassNote(t, 0.2, chordAt(t).root + (eighth % 2 == 1 ? 12 : 0), 0.55);
  }
  bassNote(captionsStart, 7.0, chordAm.root, 0.7, 0.0, 1.6);
}

void arrangePad() {
  padChord(0.0, 1.9, chordAm, 0.9, 0.25, 0.8);
  for (int bar = 1; bar < 46; ++bar) {
    const double t = bar * barSeconds;
    const Chord& chord = *chordOfBar[bar];
    if (bar == 11) {
      padChord(dropTime, barSeconds - (dropTime - t), chord, 1.1, 0.01, 0.8);  // the drop hits
    } else {
      padChord(t, barSeconds, chord, bar >= 37 && bar < 39 ? 1.3 : 0.9, 0.08, 0.8);
    }
  }
  padChord(captionsStart, 2.0, chordAm, 1.2, 0.01, 7.0);
}

void arrangeArp() {
  uint32_t panState = 0x9E3779B9u;
  for (int sixteenth = int(lightCycleStart * 8); sixteenth < int(captionsStart * 8); ++sixteenth) {
    const double t = sixteenth * 0.125;
    if (t >= breakStart && t < ringStart) continue;
    const Chord& chord = chordAt(t);
    const int step = sixteenth % 8;
    const int note = chord.tones[step % 4] + (step >= 4 ? 12 : 0) + 12;
    panState = panState * 1664525u + 1013904223u;
    const double pan = (panState >> 8) / double(1 << 24) * 1.6 - 0.8;  // flickers side to side
    arpNote(t, note, sixteenth % 4 == 0 ? 0.16 : 0.1, pan);
  }
}

void arrangeLead() {
  playMotif(chorusMotif, 22.0, 0.12, dropTime);  // the choruses: softly, under the words
  playMotif(chorusMotif, 46.0, 0.12);
  playMotif(chorusMotif, 54.0, 0.12);
  playMotif(verseMotif, ringStart, 0.3);  // the ring: the lead takes over
  playMotif(verseMotif, 86.0, 0.3);
  leadNote(captionsStart, 3.0, 81, 0.3);
}

void arrangeSweeps() {
  sweep(sinkStart, flyStart, 0.12, false);  // sinking
  sweep(flyStart, dropTime, 0.5, true);     // flying away into the drop
  sweep(breakStart, breakStart + 3.0, 0.25, false);  // the tunnel falls apart
  sweep(76.0, ringStart, 0.3, true);        // into the ring
}

void arrangeVoices(const std::string& voiceDir) {
  for (int i = 0; i < lyricLineCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/line%02d.wav", i);
    std::vector<float> voice = readMonoWav(voiceDir + name);
    if (voice.empty()) {
      std::fprintf(stderr, "make_song: no voice %s%s\n", voiceDir.c_str(), name);
      continue;
    }
    // Sung on the downbeat of the line's phrase, 0.3 s after its window opens, and gone
    // 0.2 s before it closes.
    const double opens = lyricLines[i].startMs / 1000.0, closes = lyricLines[i].endMs / 1000.0;
    placeVoice(voice, opens + 0.3, closes - 0.2, 2.0);
  }
  const std::vector<float> title = readMonoWav(voiceDir + "/title.wav");
  for (double t : {ringStart, 82.0, 86.0}) {
    if (!title.empty()) placeVoice(title, t, t + 3.5, 1.6);
  }
}

// Limits the mix into 16 bits: scaled so that loud passages sit near full scale, peaks
// rounded off softly, and the last moments of the ring-out faded to digital silence.
std::vector<int16_t> master(const Bus& mix) {
  std::vector<float> peaks;
  for (int n = 0; n < songSamples; n += 64) peaks.push_back(std::max(std::fabs(mix.l[n]), std::fabs(mix.r[n])));
  std::sort(peaks.begin(), peaks.end());
  const double reference = std::max(1e-6f, peaks[peaks.size() * 999 / 1000]);
  std::vector<int16_t> out(size_t(songSamples) * 2);
  for (int n = 0; n < songSamples; ++n) {
    const double t = double(n) / sampleRate;
    const double fade = t < songSeconds - 1.5 ? 1.0 : std::max(0.0, (songSeconds - t) / 1.5);
    for (int c = 0; c < 2; ++c) {
      double x = (c ? mix.r[n] : mix.l[n]) / reference * 0.8;
      const double a = std::fabs(x);
      if (a > 0.7) x = std::copysign(0.7 + 0.28 * std::tanh((a - 0.7) / 0.28), x);
      out[size_t(n) * 2 + c] = int16_t(std::lround(x * fade * 32767.0));
    }
  }
  return out;
}

bool writeWav(const std::string& path, const std::vector<int16_t>& samples) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<uint8_t> head;
  auto put16 = [&](uint32_t v) { head.push_back(v & 0xFF); head.push_back((v >> 8) & 0xFF); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  for (char c : std::string("RIFF")) head.push_back(c);
  put32(36 + dataBytes);
  for (char c : std::string("WAVEfmt ")) head.push_back(c);
  put32(16);
  put16(1);
  put16(2);
  put32(sampleRate);
  put32(sampleRate * 4);
  put16(4);
  put16(16);
  for (char c : std::string("data")) head.push_back(c);
  put32(dataBytes);
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
  std::vector<uint8_t> body(dataBytes);
  for (size_t i = 0; i < samples.size(); ++i) {
    body[2 * i] = uint16_t(samples[i]) & 0xFF;
    body[2 * i + 1] = uint16_t(samples[i]) >> 8;
  }
  ok = std::fwrite(body.data(), 1, body.size(), f) == body.size() && ok;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--lyrics") {
    for (const LyricLine& line : lyricLines) std::printf("%s\n", line.text);
    return 0;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_song --lyrics | make_song OUT.wav [VOICE_DIR]\n");
    return 2;
  }
  arrangeDrums();
  arrangeBass();
  arrangePad();
  arrangeArp();
  arrangeLead();
  arrangeSweeps();
  if (argc == 3) arrangeVoices(argv[2]);

  Bus mix;
  for (int n = 0; n < songSamples; ++n) {
    mix.l[n] = drumBus.l[n] + kickDuck[n] * musicBus.l[n] + voiceBus.l[n];
    mix.r[n] = drumBus.r[n] + kickDuck[n] * musicBus.r[n] + voiceBus.r[n];
  }
  addReverb(reverbSend, mix, 1.0);
  addDelay(delaySend, mix, 0.6);
  if (!writeWav(argv[1], master(mix))) {
    std::fprintf(stderr, "make_song: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
