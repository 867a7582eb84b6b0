#pragma once
// The scene's light: plain white ambient for the song's first 30 s, then a flickering point
// light that travels along the view axis from 72 units ahead up to the viewer, every 361 frames.
#include <cstdint>

constexpr float light1Ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
constexpr float light2Ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};

struct LightCycleState {
  float light1Diffuse[4];   // r, g, b rewritten every cycle frame
  float light1Position[4];  // z rewritten every cycle frame
  int32_t counter;          // 1 at start, then -360 up to 0, again and again
};
extern LightCycleState lightCycle;

// Prepares the values that the next cycle frame gives the light, and moves the counter on.
void prepareNextLight();
// The section: one light or the other, in every frame.
void updateLightCycle();
