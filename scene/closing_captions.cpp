#include "scene/closing_captions.h"

#include "platform/gl.h"
#include "scene/scene_clock.h"
#include "text/outline_font.h"

namespace {
void printCaptionAt(const float position[3], const char* text) {
  glLoadIdentity();
  glTranslatef(position[0], position[1], position[2]);
  printCentred("%s", text);
}
}  // namespace

// No colour or texture of their own: the captions are drawn in the grey the letter ring leaves.
bool stepClosingCaptions() { return sceneFrom(92000); }

void drawClosingCaptionsPose(bool shown) {
  if (!shown) return;
  printCaptionAt(quitHintPosition, quitHint);
  printCaptionAt(creditLinePosition, creditLine);
}

void drawClosingCaptions() { drawClosingCaptionsPose(stepClosingCaptions()); }
