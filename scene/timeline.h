#pragma once
// The timeline: the scene's set-up in each fresh GL context, the song's start and stop, and the
// seven sections of every frame, in their order, each in its own window of the song's time.
#include <cstdint>

constexpr uint32_t songDelayMs = 10000;  // the quiet wait between initialisation and the song
constexpr const char* songPath = "Data/Zorbel_quant_ivemaxo.mp3";

// Prepares the scene in a fresh GL context; false only when the textures fail.
bool initScene();
// Draws one frame: the ten-second wait and song start on the first call, then the pacing
// and the seven sections. Always true.
bool drawFrame();
// The seven sections in their order, at the frame time already in sceneClock.nowMs.
void drawTimelineSections();
// The song's end, which the first frame started: frees its sample and closes the sound output.
// Each runner calls it once it draws no more frames; safe when no song was started.
void stopSong();
// True from the song's start until stopSong, where the song could be read.
bool songLoaded();
