#pragma once
#include <cstdint>

struct RgbImage;

extern uint32_t tunnelTexture;    // "Data/kina.bmp"
extern uint32_t particleTexture;  // "Data/Particle.bmp", optional
extern uint32_t textTexture;      // "Data/Kalo4.bmp"

// A missing file gives null quietly; a present but unreadable one shows the loader's message.
RgbImage* loadBitmapIfPresent(const char* name);
// Makes the three textures in the current context; 0 when a required one is missing.
int loadTextures();
