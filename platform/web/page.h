#pragma once
// What the web backend's files share: the page's own script (page.js) holds the browser's side
// (the canvas, the dialogs, the sound, the event queue); these are the C++ side's ways to
// give the page its turn, and the frame log's readings that go with each present.
#include <cstdint>

// Hands control back to the browser for about ms milliseconds (0: just one turn): it draws,
// delivers events and runs its timers meanwhile. Every wait of the demo ends up here, and every
// call that awaits a promise of the page's is followed by one turn, so that the demo always goes
// on from a browser timer: emscripten takes the demo's end (exit) for an uncaught error when it
// comes in a promise's turn.
void yieldToPage(double ms);
// Yields one turn when the demo has kept the browser waiting too long: the frames owed after
// the song start run back to back, and a minimised demo only polls its queue, so neither would
// give the page a turn otherwise.
void keepPageResponsive();

// Each step of a wait begins by asking when its tick is due (the deadline it aims at) and ends
// by reading the timer; the time between that was not handed to the browser kept the page busy.
void notePageWaitStep(uint32_t targetMs);
void notePageTimerRead(uint32_t ms);

// The frame log's line for a present: the last time read before it (the frame's own time), the
// deadline the last wait aimed at (0: the frame did not wait) and how long the waits since the
// last present kept the page busy, in ms. Taking it starts the next frame's line.
struct PageFrameLog {
  uint32_t nowMs;
  uint32_t targetMs;
  double busyMs;
};
PageFrameLog takePageFrameLog();
