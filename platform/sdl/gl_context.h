#pragma once
// The kind of GL context the SDL backend makes, and the life of the GL 1.x layer over each one
// (platform/gl1es/gl1es.h). The desktop build draws through the system's GL 1.x itself: there
// the layer's hooks do nothing. The window and the offscreen context call these alike.

// Asks SDL for the context kind of this build, before the GL window is made.
void requestGlContextKind();
// Right after a new context is made current: false when the layer cannot draw on it.
bool glLayerContextMade();
// When a context is deleted, current or not.
void glLayerContextGone();
// Before a frame is shown: what the layer still holds back is drawn.
void glLayerFrameDone();
