#pragma once
// The demo's options, shared by the Linux and Windows programs and the page:
//   --frame-log FILE     each presented frame's song time, a line each (see setFrameLog)
//   --audio-offset MS    the sound reaches the viewer MS later than the system says (a headset's
//                        own buffering, a TV's picture delay: what no system reports), from
//                        -1000 to 1000; the picture keeps that much behind the song, or ahead
// Any other argument is ignored (--version is main's: only the program knows its version).

// The least and most that --audio-offset takes, in ms.
constexpr long leastAudioOffsetMs = -1000;
constexpr long mostAudioOffsetMs = 1000;

// A whole number of ms from leastAudioOffsetMs to mostAudioOffsetMs, an optional minus sign
// before its digits, nothing else.
bool parseAudioOffset(const char* text, long* ms);
// Takes the options: -1 when the demo is to start, else the status to end with at once, having
// said why on standard error: 1 when the frame log cannot be written, 2 for an option without a
// proper value.
int takeCommandLine(int argc, char** argv);
