#pragma once
// A real GL 1.x context without a display, for tools and tests that draw the demo's frames
// (SDL's offscreen video driver over EGL; Mesa's software renderer where there is no GPU).
// Draws go to the back buffer; read them with glReadPixels before the next frame.
#include <cstdint>
#include <string>

bool openOffscreenGlContext(int width, int height);
void closeOffscreenGlContext();
// Hands a frame drawn offscreen over to GL, as a buffer swap does for a window. Every frame
// drawn without being presented must end with it: the driver otherwise keeps the commands of
// every frame so far (Mesa's software renderer grew by almost 1 MB a frame, more than a 32-bit
// process can hold over the timeline).
void finishOffscreenFrame();

// Frames of a capture's own size, drawn into framebuffer objects of the offscreen context
// rather than into a window. Edges are smoothed by multisampling where the GL has it, else (or
// beyond its largest sample count) by drawing a 2x2 grid of pixels for each one and averaging.
struct CaptureTarget {
  int width, height;          // the frame as read back
  int drawWidth, drawHeight;  // the picture as drawn: twice the frame's under supersampling
  int samples;                // per frame pixel: multisamples times the supersampling grid
  int multisamples;           // per drawn pixel (1: none)
};
// The capture comes in two variants, side by side in platform/capture/ and named by what they
// need; each backend's file list in CMakeLists.txt builds one of them:
//   framebuffer_objects.cpp: a desktop GL context with the EXT framebuffer objects (and their
//     multisampling and blits where the driver has them): any sample count, any size.
//   back_buffer.cpp: only the offscreen window's back buffer (the SDL backend's), at its own
//     size and a single sample: what OpenGL ES 2 offers.
// Opens the offscreen context (when not yet open) and makes it draw into a target of
// width x height with about `samples` samples a pixel (1, 2, 4 or 8; the GL may give other
// counts, as *target says). False, with the reason in *why, when the GL cannot.
bool openCaptureTarget(int width, int height, int samples, CaptureTarget* target, std::string* why);
// Reads the frame just drawn as width x height RGB bytes, bottom row first, into `rgb`, and
// leaves the target ready for the next frame.
void readCaptureFrame(const CaptureTarget& target, uint8_t* rgb);
