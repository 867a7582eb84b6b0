#include "scene/tunnel.h"

#include <cmath>

#include "platform/gl.h"
#include "image/textures.h"
#include "platform/timer.h"
#include "scene/between_steps.h"
#include "scene/scene_clock.h"

TunnelState tunnel = {.travel = 0.0f,
                      .phase = 0.0f,
                      .ringOffset = 0,
                      .ringCount = 20,
                      .hue = 0.0f,
                      .hueStep = +1};

namespace {
constexpr float ringRadius = 3.0f;
constexpr float ringLength = 5.0f;
constexpr float segmentAngle = 0.5235f;  // a twelfth of the circle, a sliver short

// Twelve quads round the tube, each carrying the whole texture; the next ring follows deeper.
void drawTunnelRing() {
  for (float a = 0.0f; a > -5.9f; a = a - segmentAngle) {
    const float b = a - segmentAngle;
    const float ax = ringRadius * float(std::sin(double(a)));
    const float ay = ringRadius * float(std::cos(double(a)));
    const float bx = ringRadius * float(std::sin(double(b)));
    const float by = ringRadius * float(std::cos(double(b)));
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(ax, ay, 0);
    glTexCoord2f(1, 0);
    glVertex3f(bx, by, 0);
    glTexCoord2f(1, 1);
    glVertex3f(bx, by, -ringLength);
    glTexCoord2f(0, 1);
    glVertex3f(ax, ay, -ringLength);
    glEnd();
  }
  glTranslatef(0, 0, -ringLength);
}

void setTunnelColour(float hue) {
  glColor3f(float(std::cos(0.1 * hue)), float(std::sin(0.04 * hue)), float(1 - 0.5 * std::tan(hue / 17)));
}

// Where the nearest ring drawn lies along the tube.
float nearRingDepth(float travel, int32_t ringOffset) { return -travel - ringLength * float(ringOffset); }
}  // namespace

float advanceTunnelTravel() {
  tunnel.travel = tunnel.travel - 0.1f;
  tunnel.phase = tunnel.phase - 0.1f;
  const float rollDegrees = 10 * tunnel.travel;
  if (tunnel.phase < -4.9f) {
    tunnel.phase = 0.0f;
    tunnel.ringOffset += 1;
    // Travel and push-back cancel out here, so restarting both leaves the picture as it is.
    if (tunnel.ringOffset == tunnelLoopRings) {
      tunnel.ringOffset = 0;
      tunnel.travel = 0.0f;
    }
  }
  return rollDegrees;
}

void updateTunnelRingCount(uint32_t timerMs) {
  if (tunnel.ringCount <= tunnelEmptyRingCount) return;
  // Once 74 s have passed every ring but the farthest of 20 is already due, so the tube loses
  // one ring per frame. Measured from the song start, so the timer's wrap does not matter.
  const float threshold = 74000 + 200 - 4000 / (tunnel.ringCount + 0.003f);
  const int32_t sinceSongMs = int32_t(timerMs - sceneClock.songStartMs);
  if (double(sinceSongMs) > double(threshold)) tunnel.ringCount -= 1;
}

void advanceTunnelHue() {
  if (tunnel.hue > 20.0f) tunnel.hueStep = -1;
  if (tunnel.hue < -20.0f) tunnel.hueStep = +1;
  tunnel.hue = tunnel.hue + tunnel.hueStep * 0.1f;
}

TunnelPose stepTunnel() {
  TunnelPose pose;
  pose.rollDegrees = advanceTunnelTravel();
  pose.travel = tunnel.travel;
  // The collapse reads the timer afresh, not the frame's time.
  updateTunnelRingCount(timerNowMs());
  advanceTunnelHue();
  pose.ringOffset = tunnel.ringOffset;
  pose.ringCount = tunnel.ringCount;
  pose.hue = tunnel.hue;
  return pose;
}

void drawTunnelPose(const TunnelPose& pose) {
  glLoadIdentity();
  glRotatef(pose.rollDegrees, 0, 0, 1);
  glTranslatef(0, 0, -pose.travel);
  setTunnelColour(pose.hue);
  glTranslatef(0, 0, -ringLength * float(pose.ringOffset));
  glBindTexture(GL_TEXTURE_2D, tunnelTexture);
  for (int32_t r = pose.ringOffset; r < pose.ringOffset + pose.ringCount; ++r) drawTunnelRing();
}

// Between two steps the tube keeps a's rings and moves on towards b's depth. A ring length
// passed (or the loop closed) between them moves the rings one length on: that is the same
// picture, so b's depth is counted on from a's rings, one ring length further.
TunnelPose tunnelBetween(const TunnelPose& a, const TunnelPose& b, float f) {
  if (f <= 0.0f || f >= 1.0f) return stepBetween(a, b, f);
  const int32_t ringsPassed = ((b.ringOffset - a.ringOffset) % tunnelLoopRings + tunnelLoopRings) % tunnelLoopRings;
  const float bDepthFromA = nearRingDepth(b.travel, b.ringOffset) + ringLength * float(ringsPassed);
  TunnelPose pose = a;
  pose.rollDegrees = angleBetween(a.rollDegrees, b.rollDegrees, f);
  pose.travel = -valueBetween(nearRingDepth(a.travel, a.ringOffset), bDepthFromA, f) - ringLength * float(a.ringOffset);
  pose.hue = valueBetween(a.hue, b.hue, f);
  return pose;
}

void drawTunnel() { drawTunnelPose(stepTunnel()); }
