#include "scene/light_cycle.h"

#include <cmath>

#include "platform/gl.h"
#include "scene/between_steps.h"
#include "scene/scene_clock.h"

LightCycleState lightCycle = {.light1Diffuse = {1.0f, 1.0f, 1.0f, 1.0f},
                              .light1Position = {0.0f, 0.0f, -6.0f, 1.0f},
                              .counter = 1};

void prepareNextLight() {
  const int32_t c = lightCycle.counter;
  lightCycle.light1Position[2] = float(c * 0.2);
  // One radian per frame: the brightness jumps about irregularly, darkening when negative.
  const float flicker = float(std::sin(double(-c)));
  for (int k = 0; k < 3; ++k) lightCycle.light1Diffuse[k] = flicker;
  lightCycle.counter += 1;
  if (lightCycle.counter > 0) lightCycle.counter = -360;
}

LightPose stepLightCycle() {
  LightPose pose = {SceneLight::White, {}, {}};
  if (sceneFrom(30000)) {
    pose.light = SceneLight::Cycle;
    for (int k = 0; k < 4; ++k) pose.diffuse[k] = lightCycle.light1Diffuse[k];
    for (int k = 0; k < 4; ++k) pose.position[k] = lightCycle.light1Position[k];
    prepareNextLight();
  }
  return pose;
}

void applyLight(const LightPose& pose) {
  switch (pose.light) {
    case SceneLight::None:
      glDisable(GL_LIGHT1);
      glDisable(GL_LIGHT2);
      break;
    case SceneLight::White:
      glLightfv(GL_LIGHT2, GL_AMBIENT, light2Ambient);
      glEnable(GL_LIGHT2);
      glDisable(GL_LIGHT1);
      break;
    case SceneLight::Cycle:
      glLoadIdentity();
      glLightfv(GL_LIGHT1, GL_AMBIENT, light1Ambient);
      glLightfv(GL_LIGHT1, GL_DIFFUSE, pose.diffuse);
      glLightfv(GL_LIGHT1, GL_POSITION, pose.position);
      glEnable(GL_LIGHT1);
      glDisable(GL_LIGHT2);
      break;
  }
}

// The point light travels towards the viewer a fifth of a unit per step, and jumps back to
// the far end when its cycle starts again: it travels on only where b is nearer than a.
LightPose lightBetween(const LightPose& a, const LightPose& b, float f) {
  LightPose pose = stepBetween(a, b, f);
  if (f > 0.0f && f < 1.0f && a.light == SceneLight::Cycle && b.light == SceneLight::Cycle &&
      b.position[2] > a.position[2]) {
    pose.position[2] = valueBetween(a.position[2], b.position[2], f);
  }
  return pose;
}

void updateLightCycle() { applyLight(stepLightCycle()); }
