#pragma once
// From 92 s two captions in the letter ring's grey: how to quit, near the bottom left, and the
// credit line, near the top right.

constexpr const char* quitHint = "Press ESC to terminate!";
constexpr const char* creditLine = "By Dalmun & Fesko of VRK";

// Where each caption is centred, at depth -20 (the picture there is about 22 by 16.6 units).
constexpr float quitHintPosition[3] = {-5.0f, -7.4f, -20.0f};
constexpr float creditLinePosition[3] = {4.0f, 6.9f, -20.0f};

// Whether one step's frame shows the captions: once the song has played 92 s.
bool stepClosingCaptions();
void drawClosingCaptionsPose(bool shown);
// The section: both captions, once the song has played 92 s.
void drawClosingCaptions();
