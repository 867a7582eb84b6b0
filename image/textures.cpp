// The three textures the effects bind, made from the bitmaps under Data at every
// initialisation (each new context needs its own names).
#include "platform/gl.h"
#include "image/textures.h"

#include <cstdio>
#include <cstdlib>

#include "image/rgb_image.h"
#include "platform/file_map.h"

uint32_t tunnelTexture = 0;
uint32_t particleTexture = 0;
uint32_t textTexture = 0;

namespace {
// Our rows are tightly packed (3 * width bytes); with the default alignment of 4 any width that
// is not a multiple of 4 would upload skewed.
void uploadImage(const RgbImage* image) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, image->width, image->height, 0, GL_RGB, GL_UNSIGNED_BYTE,
               image->pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void setLinearFilter(GLenum which) { glTexParameteri(GL_TEXTURE_2D, which, GL_LINEAR); }

void freeImage(RgbImage* image) {
  if (image->pixels) std::free(image->pixels);
  std::free(image);
}

void makeTexture(uint32_t* name) {
  GLuint made = 0;
  glGenTextures(1, &made);
  *name = made;
  glBindTexture(GL_TEXTURE_2D, made);
}
}  // namespace

RgbImage* loadBitmapIfPresent(const char* name) {
  if (!name) return nullptr;
  // A missing file is no error worth a box; only a present but unreadable one is, with the
  // system's reason when it cannot even be opened. Anything that is not a file to read (a
  // folder of that name) counts as missing.
  int file = openFileForReading(name);
  if (file < 0 && !fileProblem()) return nullptr;
  closeFile(file);
  return loadDibImage(name);
}

namespace {
// The particles' glow is optional: a file that is there but cannot be opened (no permission)
// takes it away as a missing one does, said in one line where it can be read.
RgbImage* loadOptionalBitmap(const char* name, const char* without) {
  int file = openFileForReading(name);
  if (file < 0) {
    if (fileProblem()) std::fprintf(stderr, "VRK: %s: %s; %s.\n", name, fileProblem(), without);
    return nullptr;
  }
  closeFile(file);
  return loadDibImage(name);
}
}  // namespace

int loadTextures() {
  RgbImage* image = loadBitmapIfPresent(tunnelImagePath);
  if (!image) return 0;
  makeTexture(&tunnelTexture);
  uploadImage(image);
  setLinearFilter(GL_TEXTURE_MIN_FILTER);
  setLinearFilter(GL_TEXTURE_MAG_FILTER);
  freeImage(image);

  image = loadOptionalBitmap(particleImagePath, "the particles are drawn without it");
  if (image) {
    makeTexture(&particleTexture);
    setLinearFilter(GL_TEXTURE_MAG_FILTER);
    setLinearFilter(GL_TEXTURE_MIN_FILTER);
    uploadImage(image);
    freeImage(image);
  }

  image = loadBitmapIfPresent(textImagePath);
  if (!image) return 0;
  makeTexture(&textTexture);
  uploadImage(image);
  setLinearFilter(GL_TEXTURE_MIN_FILTER);
  setLinearFilter(GL_TEXTURE_MAG_FILTER);
  freeImage(image);
  return 1;
}
