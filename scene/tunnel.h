#pragma once
// The backdrop: a rolling tube of textured rings that the viewer flies through, which
// collapses ring by ring from 74 s on.
#include <cstdint>

struct TunnelState {
  float travel;        // -0.1 per frame: 10x is the roll in degrees, minus it the travel
  float phase;         // position within one ring length, back to 0 below -4.9
  int32_t ringOffset;  // ring lengths travelled since the loop began (0..35)
  int32_t ringCount;   // rings drawn; none at zero or less
  float hue;           // colour cycle, between -20 and 20
  int32_t hueStep;     // +1 or -1
};
extern TunnelState tunnel;

// 1800 frames bring the tube back to exactly where it started: 36 ring lengths (180 units) of
// travel and 1800 degrees (five whole turns) of roll. The travel and the ring offset start
// afresh there, so that single precision keeps its 0.1 step for as long as the demo runs.
constexpr int32_t tunnelLoopRings = 36;
// Once the last ring is gone the count stays here instead of falling for ever.
constexpr int32_t tunnelEmptyRingCount = -1;

// What one step's frame gives the GL: the roll, the two pushes along the tube, the rings drawn
// and the hue their colour comes from.
struct TunnelPose {
  float rollDegrees;
  float travel;        // after the loop's restart, as the push along the tube takes it
  int32_t ringOffset;
  int32_t ringCount;
  float hue;
};

// The step's state changes, in the order the tunnel takes them (stepTunnel calls them).
// Moves travel and phase on by one frame; returns the roll angle of this frame in degrees.
float advanceTunnelTravel();
// The collapse rule against a fresh timer reading.
void updateTunnelRingCount(uint32_t timerMs);
void advanceTunnelHue();
// One step of the tube, with the pose its frame shows.
TunnelPose stepTunnel();
void drawTunnelPose(const TunnelPose& pose);
// The tube between two steps: the roll and the travel move on, the ring count snaps at b.
TunnelPose tunnelBetween(const TunnelPose& a, const TunnelPose& b, float f);
// The section: one step of the tube, drawn.
void drawTunnel();
