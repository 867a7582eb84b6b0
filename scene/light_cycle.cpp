#include "scene/light_cycle.h"

#include <cmath>

#include "platform/gl.h"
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

// The light's position is given under the identity that the particle burst loaded: its window
// holds the whole cycle's, so the light sits on the view axis.
void updateLightCycle() {
  if (sceneFrom(30000)) {
    glLightfv(GL_LIGHT1, GL_AMBIENT, light1Ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, lightCycle.light1Diffuse);
    glLightfv(GL_LIGHT1, GL_POSITION, lightCycle.light1Position);
    glEnable(GL_LIGHT1);
    glDisable(GL_LIGHT2);
    prepareNextLight();
  } else {
    glLightfv(GL_LIGHT2, GL_AMBIENT, light2Ambient);
    glEnable(GL_LIGHT2);
    glDisable(GL_LIGHT1);
  }
}
