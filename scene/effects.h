#pragma once
// The seven sections of a frame and the set-up stages that initScene runs, in their order.

void initRingAngles();     // letter ring
void initParticles();      // particle burst
extern float lyricDepth;   // lyric scroller: initScene puts the line in flight back at -35

void drawLyricScroller();
void drawTunnel();
void drawGlyphFigure();
void drawParticleBurst();
void updateLightCycle();
void drawLetterRing();
void drawClosingCaptions();
