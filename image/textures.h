#pragma once
#include <cstdint>

struct RgbImage;

constexpr const char* tunnelImagePath = "Data/kina.bmp";
constexpr const char* particleImagePath = "Data/Particle.bmp";  // optional
constexpr const char* textImagePath = "Data/Kalo4.bmp";

extern uint32_t tunnelTexture;
extern uint32_t particleTexture;
extern uint32_t textTexture;

// A missing file gives null quietly; a present but unreadable one shows the loader's message
// (with the system's reason when it could not be opened: "Permission denied").
RgbImage* loadBitmapIfPresent(const char* name);
// Makes the three textures in the current context; 0 when a required one is missing or
// unreadable. An optional one that cannot be opened is said on standard error and left out.
int loadTextures();
