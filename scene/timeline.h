#pragma once
// The timeline: the scene's set-up in each fresh GL context, the song's start, and the seven
// sections of every frame, in their order, each in its own window of the song's time.
#include <cstdint>

struct SoundSample;

constexpr uint32_t songDelayMs = 10000;  // the quiet wait between initialisation and the song
constexpr const char* songPath = "Data/Zorbel_quant_ivemaxo.mp3";
extern SoundSample* songSample;  // from the first frame on; the shell frees it at exit

// Prepares the scene in a fresh GL context; false only when the textures fail.
bool initScene();
// Draws one frame: the ten-second wait and song start on the first call, then the pacing
// and the seven sections. Always true.
bool drawFrame();
// The seven sections in their order, at the frame time already in sceneClock.nowMs.
void drawTimelineSections();
