#include "scene/particle_burst.h"

#include "platform/gl.h"
#include "image/textures.h"
#include "scene/between_steps.h"
#include "scene/scene_clock.h"

ParticleBurstState particleBurst = {.particles = {}, .randomState = 2463534242u};

namespace {
void setDecay(Particle& p) { p.decay = float((particleRandom() % 100) * 0.001 + 0.003); }

void setColour(Particle& p) {
  for (int k = 0; k < 3; ++k) p.colour[k] = particleColour[k];
}

// Fresh energy and a new course from the emission point.
void reemitParticle(Particle& p) {
  p.energy = 1.0f;
  setDecay(p);
  for (float& c : p.position) c = 0.0f;
  p.velocity[0] = float(particleRandom() % 60 - 32);
  p.velocity[1] = float(particleRandom() % 60 - 30);
  p.velocity[2] = float(particleRandom() % 60 - 30);
  setColour(p);
}

// A unit square facing the viewer, 40 units deeper than the particle's own position.
void drawParticle(const ParticlePose& p) {
  glColor4f(p.colour[0], p.colour[1], p.colour[2], p.energy);
  const float x = p.position[0];
  const float y = p.position[1];
  const float d = p.position[2] + particleDepthOffset;
  glBegin(GL_TRIANGLE_STRIP);
  glTexCoord2d(1, 1);
  glVertex3f(x + 0.5f, y + 0.5f, d);
  glTexCoord2d(0, 1);
  glVertex3f(x - 0.5f, y + 0.5f, d);
  glTexCoord2d(1, 0);
  glVertex3f(x + 0.5f, y - 0.5f, d);
  glTexCoord2d(0, 0);
  glVertex3f(x - 0.5f, y - 0.5f, d);
  glEnd();
}
}  // namespace

int32_t particleRandom() {
  // xorshift32: small, fast and the same everywhere.
  uint32_t s = particleBurst.randomState;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  particleBurst.randomState = s;
  return int32_t(s >> 1);
}

// Positions are left where they are: after a re-initialisation the burst goes on from there.
void initParticles() {
  for (Particle& p : particleBurst.particles) {
    p.enabled = true;
    p.energy = 1.0f;
    setDecay(p);
    setColour(p);
    p.velocity[0] = float(particleRandom() % 50 - 26);
    p.velocity[1] = float(particleRandom() % 50 - 25);
    p.velocity[2] = float(particleRandom() % 50 - 25);
    p.gravity[0] = 0.0f;
    p.gravity[1] = 0.0f;
    p.gravity[2] = 2.5f;
  }
}

void advanceParticle(Particle& p) {
  for (int k = 0; k < 3; ++k) p.position[k] = p.position[k] + p.velocity[k] / (particleSlowFactor * 1000);
  for (int k = 0; k < 3; ++k) p.velocity[k] = p.velocity[k] + p.gravity[k];
  p.energy = p.energy - p.decay;
  // Exactly zero is still alive: drawn once more, fully transparent.
  if (p.energy < 0.0f) reemitParticle(p);
}

void stepParticleBurst(ParticleBurstPose* pose) {
  pose->shown = sceneFrom(22600);
  if (!pose->shown) return;
  for (int i = 0; i < particleCount; ++i) {
    Particle& p = particleBurst.particles[i];
    ParticlePose& shown = pose->particles[i];
    shown.enabled = p.enabled;
    if (!p.enabled) continue;
    shown.energy = p.energy;
    for (int k = 0; k < 3; ++k) shown.colour[k] = p.colour[k];
    for (int k = 0; k < 3; ++k) shown.position[k] = p.position[k];
    advanceParticle(p);
  }
}

void drawParticleBurstPose(const ParticleBurstPose& pose) {
  if (!pose.shown) return;
  glLoadIdentity();
  glBindTexture(GL_TEXTURE_2D, particleTexture);
  for (const ParticlePose& p : pose.particles) {
    if (p.enabled) drawParticle(p);
  }
}

// A particle only loses energy while it flies: at b with as much as at a or more, it was
// re-emitted in between.
void particleBurstBetween(const ParticleBurstPose& a, const ParticleBurstPose& b, float f, ParticleBurstPose* pose) {
  *pose = stepBetween(a, b, f);
  if (f <= 0.0f || f >= 1.0f || !a.shown || !b.shown) return;
  for (int i = 0; i < particleCount; ++i) {
    const ParticlePose& from = a.particles[i];
    const ParticlePose& to = b.particles[i];
    if (!from.enabled || !to.enabled || to.energy >= from.energy) continue;
    ParticlePose& p = pose->particles[i];
    p.energy = valueBetween(from.energy, to.energy, f);
    for (int k = 0; k < 3; ++k) p.position[k] = valueBetween(from.position[k], to.position[k], f);
  }
}

void drawParticleBurst() {
  static ParticleBurstPose pose;
  stepParticleBurst(&pose);
  drawParticleBurstPose(pose);
}
