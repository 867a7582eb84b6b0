#pragma once
// The scene's light: plain white ambient for the song's first 30 s, then a flickering point
// light that travels along the view axis from 72 units ahead up to the viewer, every 361 frames.
#include <cstdint>

constexpr float light1Ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
constexpr float light2Ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The light a frame gives the GL: none yet (a fresh GL context), the plain white ambient one, or
// the cycle's point light with its values.
enum class SceneLight { None, White, Cycle };
struct LightPose {
  SceneLight light;
  float diffuse[4];
  float position[4];
};

struct LightCycleState {
  float light1Diffuse[4];   // r, g, b rewritten every cycle frame
  float light1Position[4];  // z rewritten every cycle frame
  int32_t counter;          // 1 at start, then -360 up to 0, again and again
};
extern LightCycleState lightCycle;

// Prepares the values that the next cycle frame gives the light, and moves the counter on.
void prepareNextLight();
constexpr LightPose noLight = {SceneLight::None, {}, {}};

// One step of the cycle: the light its section sets.
LightPose stepLightCycle();
// Sets the light, placed under the identity so that it sits on the view axis.
void applyLight(const LightPose& pose);
// The light between two steps: it flickers on b's step, and the point light travels on.
LightPose lightBetween(const LightPose& a, const LightPose& b, float f);
// The section: one light or the other, in every frame.
void updateLightCycle();
