#pragma once
// What the web backend's files share: the page's own script (page.js) holds the browser's side
// (the canvas, the dialogs, the sound, the event queue); these are the C++ side's ways to
// give the page its turn.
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

// How long the demo's waits have kept the page busy in all, in ms: their own time that was not
// handed to the browser (the spinning the frame log reports per frame).
double pageWaitBusyMs();

// The frame log's two readings of the demo's timer: the last time read before a present (the
// frame's own time) and the deadline the last wait aimed at (0: the frame did not wait).
void noteTimerRead(uint32_t ms);
void noteWaitTarget(uint32_t ms);
