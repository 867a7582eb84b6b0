#pragma once
// The scripted clock of both renderers (vrk-render and the page's render mode): the demo's own
// initScene and drawFrame, driven through the timer's seam by a timer that keeps the live run's
// rules. Waiting (the ten seconds before the song, the pacing) passes no real time, and every
// drawn frame costs a fixed figure of clock time, as drawing and presenting do live. So the
// frames right after the song start run back to back, a frame's cost apart, until the pacing has
// caught up, and then one every frame period, exactly as a machine drawing a frame in that time
// shows them.
//
// The frame on screen at a song time T (ms after the song start) is the last frame whose
// nowMs lies at or before songStartMs + T: the frame that had begun by then and was not yet
// followed by another.
#include <cstdint>

constexpr uint32_t frameCostMs = 8;  // clock time from one frame's nowMs to the start of the next

struct ScriptedClock {
  uint32_t nowMs;        // the scripted timer
  uint64_t framesDrawn;
  bool bufferHoldsLastStep;  // the back buffer shows the last frame drawn, not a picture between
};
extern ScriptedClock scriptedClock;

// Takes over the timer before initScene, so that the pacing base and the ten-second wait are
// counted on the scripted clock; both renderers start it at the same reading, so that their
// frames are the same.
void startScriptedClock();
void stopScriptedClock();

// Song time of the frame drawn last.
int64_t drawnFrameSongMs();
// Draws frames until the one on screen at songMs (>= 0) is in the back buffer. Frames already
// drawn stay: times must be asked for in increasing order. False when a frame did not come at
// the foreseen time: the pictures would then be taken from the wrong frames.
bool drawFramesUntilShown(int64_t songMs);
// The same moment with the motion between steps: the frame on screen there moved on towards the
// next step by the share of the period gone since it, where the next step comes one period
// later. During the catch-up after the song start, where the frames are a frame's cost apart,
// and at a step's own moment, the picture is the frame on screen. The next step is taken ahead
// of its moment when a picture falls between: times must be asked for in increasing order.
bool drawFrameBetweenStepsAt(int64_t songMs);
