#pragma once
// From 22.6 s a burst of 1000 small squares streams out of one point 40 units ahead, each
// re-emitted from there when its energy runs out.
#include <cstdint>

struct Particle {
  bool enabled;       // drawn and advanced
  float energy;       // remaining energy, also the alpha
  float decay;        // energy lost per frame
  float colour[3];    // r, g, b
  float position[3];  // x, y, z, before the depth offset is added to z
  float velocity[3];  // per frame, in 1/300 scene unit
  float gravity[3];   // added to the velocity every frame
};

constexpr int particleCount = 1000;
constexpr float particleColour[3] = {1.0f, 0.5f, 0.5f};
constexpr float particleSlowFactor = 0.3f;
constexpr float particleDepthOffset = -40.0f;

struct ParticleBurstState {
  Particle particles[particleCount];
  // The burst's own random source: fixed seed, never re-seeded, so every run (and every
  // platform) emits the same particles frame by frame; the sequence continues across
  // re-initialisations.
  uint32_t randomState;
};
extern ParticleBurstState particleBurst;

// The next draw, 0 .. 2^31 - 1.
int32_t particleRandom();

// One frame of a particle's life after it has been drawn: move, accelerate, age, re-emit.
void advanceParticle(Particle& p);
// Set-up: fresh energy, decay, colour and course for every particle, where it is.
void initParticles();
// The section: every particle drawn and moved on, from 22.6 s.
void drawParticleBurst();
