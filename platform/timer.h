#pragma once
#include <cstdint>

// The demo's millisecond timer: 32 bits, wrapping after 2^32 ms like the system clock it
// stands for. All waits go through waitUntilMs so that a test can drive time.
uint32_t timerNowMs();

// Waits until timerNowMs() has reached targetMs, measured as an elapsed difference so that
// a target across the wrap is still a short wait. Sleeps on a finer clock until a fraction of
// a millisecond before the target's tick and spins only that, so the deadline is kept to the
// millisecond without burning a core. A wait longer than a frame takes the system's messages
// every 50 ms on the way, into the demo's queue (the scripted clock below takes none).
void waitUntilMs(uint32_t targetMs);

// True when `a` lies after `b` on the wrapping timer (a - b is positive as a signed 32-bit value).
inline bool timerIsAfter(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

// Test seam: a scripted clock. `now` answers timerNowMs; `sleepFor` is called instead of a real
// sleep or spin and must advance the scripted clock. Pass nullptrs to return to the real timer.
using FakeNowFn = uint32_t (*)();
using FakeSleepFn = void (*)(uint32_t ms);
void setFakeTimer(FakeNowFn now, FakeSleepFn sleepFor);
// True while a scripted clock stands in: its time is not the time a listener hears the song in.
bool timerIsScripted();
