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

// What one step's frame draws of a particle.
struct ParticlePose {
  bool enabled;
  float energy;  // the alpha
  float colour[3];
  float position[3];
};
struct ParticleBurstPose {
  bool shown;
  ParticlePose particles[particleCount];
};

// The next draw, 0 .. 2^31 - 1.
int32_t particleRandom();

// One frame of a particle's life after it has been drawn: move, accelerate, age, re-emit.
void advanceParticle(Particle& p);
// Set-up: fresh energy, decay, colour and course for every particle, where it is.
void initParticles();
// One step of the burst: the pose of every particle, then each moved on, in particle order.
void stepParticleBurst(ParticleBurstPose* pose);
void drawParticleBurstPose(const ParticleBurstPose& pose);
// The burst between two steps: each particle flies on, but one re-emitted at b stays where a
// had it until b's moment, and the burst's start snaps at b.
void particleBurstBetween(const ParticleBurstPose& a, const ParticleBurstPose& b, float f, ParticleBurstPose* pose);
// The section: every particle drawn and moved on, from 22.6 s.
void drawParticleBurst();
