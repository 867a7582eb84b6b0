// Textures, and the frame buffer: clearing it, the viewport, reading it back, and the flush
// that draws what the layer still holds.
#include "platform/gl1es/gl1es_state.h"

#include <cstring>

using namespace gl1es;

namespace {
// Rows of width pixels of 3 bytes, padded to the pack alignment, from RGBA rows.
void packRgbRows(const uint8_t* rgba, GLsizei width, GLsizei height, uint8_t* out) {
  const GLint align = layer.packAlignment > 0 ? layer.packAlignment : 1;
  const size_t rowBytes = (size_t(width) * 3 + size_t(align) - 1) / size_t(align) * size_t(align);
  for (GLsizei y = 0; y < height; ++y) {
    const uint8_t* from = rgba + size_t(y) * size_t(width) * 4;
    uint8_t* to = out + size_t(y) * rowBytes;
    for (GLsizei x = 0; x < width; ++x) std::memcpy(to + size_t(x) * 3, from + size_t(x) * 4, 3);
  }
}
}  // namespace

// ---- textures ----

void gl1esGenTextures(GLsizei n, GLuint* names) { glGenTextures(n, names); }

void gl1esBindTexture(GLenum target, GLuint name) {
  flushBatch();
  layer.boundTexture = name;
  glBindTexture(target, name);
}

void gl1esTexParameteri(GLenum target, GLenum name, GLint value) {
  flushBatch();
  if (name == GL_TEXTURE_MIN_FILTER)
    textureInfo(layer.boundTexture)->mipmapFilter = value != GL_NEAREST && value != GL_LINEAR;
  glTexParameteri(target, name, value);
}

// GL 1.x also takes a component count for the internal format; ES 2 wants the format itself.
void gl1esTexImage2D(GLenum target, GLint level, GLint /*internalFormat*/, GLsizei width, GLsizei height,
                     GLint border, GLenum format, GLenum type, const void* pixels) {
  flushBatch();
  if (level == 0) textureInfo(layer.boundTexture)->hasImage = width > 0 && height > 0;
  glTexImage2D(target, level, GLint(format), width, height, border, format, type, pixels);
}

void gl1esPixelStorei(GLenum name, GLint value) {
  if (name == GL_PACK_ALIGNMENT) layer.packAlignment = value;
  glPixelStorei(name, value);
}

// ---- frame buffer ----

// A clear is held back with the primitives: a browser shows the canvas whenever the page hands
// it a turn, and the frame waits for its deadline between its clear and its drawing, so a
// clear sent at once would be shown as an empty picture until the frame is drawn.
void gl1esClear(GLbitfield mask) {
  flushBatch();
  layer.heldClear = mask;
}

void gl1esClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  flushBatch();
  glClearColor(r, g, b, a);
}

void gl1esClearDepth(GLclampd depth) {
  flushBatch();
  glClearDepthf(GLfloat(depth));
}

void gl1esScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  flushBatch();
  glScissor(x, y, width, height);
}

void gl1esViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  flushBatch();
  glViewport(x, y, width, height);
}

// An ES 2 context reads the buffer it draws to.
void gl1esReadBuffer(GLenum) {}

// ES 2 always reads RGBA bytes; RGB rows are packed from them at the caller's alignment.
void gl1esReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     void* pixels) {
  flushBatch();
  if (format != GL_RGB || type != GL_UNSIGNED_BYTE || width <= 0 || height <= 0) {
    glReadPixels(x, y, width, height, format, type, pixels);
    return;
  }
  layer.readScratch.resize(size_t(width) * size_t(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, layer.readScratch.data());
  glPixelStorei(GL_PACK_ALIGNMENT, layer.packAlignment);
  packRgbRows(layer.readScratch.data(), width, height, static_cast<uint8_t*>(pixels));
}

void gl1esFlush() {
  flushBatch();
  glFlush();
}

void gl1esFinish() {
  flushBatch();
  glFinish();
}

const GLubyte* gl1esGetString(GLenum name) { return glGetString(name); }
