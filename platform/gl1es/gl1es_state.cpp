// The layer's state record, GL's defaults for it, and lookups into it.
#include "platform/gl1es/gl1es_state.h"

namespace gl1es {
// The one record that every file of the layer reads and changes.
Layer layer;
}  // namespace gl1es

using namespace gl1es;

namespace {
ServerState defaultServerState() {
  // Zeroing leaves every light disabled. The current colour then becomes white, the normal (0, 0,
  // 1), and each light position (0, 0, 1, 0), a directional light along +z.
  ServerState s = {};
  setFour(s.colour, 1, 1, 1, 1);
  s.normal[2] = 1.0f;
  for (int i = 0; i < maxLights; ++i) {
    Light& light = s.lights[i];
    setFour(light.ambient, 0, 0, 0, 1);
    // Light 0 alone shines white by default; the others only once given a colour.
    if (i == 0)
      setFour(light.diffuse, 1, 1, 1, 1);
    else
      setFour(light.diffuse, 0, 0, 0, 1);
    setFour(light.position, 0, 0, 1, 0);
  }
  return s;
}

ClientArrays defaultClientArrays() {
  // In field order: both arrays off, a vertex size of 4, float types, zero strides and null
  // pointers.
  return {false, false, 4, GL_FLOAT, 0, nullptr, GL_FLOAT, 0, nullptr};
}
}  // namespace

namespace gl1es {
Matrix identity() {
  Matrix r = {};
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
  return r;
}

void setFour(float* to, float a, float b, float c, float d) {
  to[0] = a;
  to[1] = b;
  to[2] = c;
  to[3] = d;
}

void resetLayerState() {
  layer.matrixMode = GL_MODELVIEW;
  layer.modelview = identity();
  layer.projection = identity();
  // Every flag is raised so the first draw uploads all of the uniforms.
  layer.modelviewStale = layer.projectionStale = layer.lightsStale = true;
  layer.state = defaultServerState();
  layer.arrays = defaultClientArrays();
  layer.attribStack.clear();
  layer.clientStack.clear();
  layer.inBegin = false;
  layer.primitive.clear();
  layer.batch.clear();
  layer.batchIndices.clear();
  layer.heldClear = 0;
  layer.ops.clear();
  layer.listVertices.clear();
  layer.listIndices.clear();
  // Entry 0 fills list name 0, so list names index the table directly.
  layer.lists.assign(1, ListRange{0, 0, false});
  layer.listBufferStale = false;
  layer.compiling = 0;
  layer.boundTexture = 0;
  // Texture 0 starts with no image and with a mipmap filter, as GL's default minification asks.
  layer.textures.assign(1, TextureInfo{false, true});
  layer.packAlignment = 4;
}


Light* lightFor(GLenum cap) {
  // Any capability outside GL_LIGHT0 to GL_LIGHT7 gives null.
  if (cap < GL_LIGHT0 || cap >= GLenum(GL_LIGHT0 + maxLights)) return nullptr;
  return &layer.state.lights[cap - GL_LIGHT0];
}

TextureInfo* textureInfo(GLuint name) {
  // Any name grows the table, filling new entries with no image and a mipmap filter. A later
  // growth may move the entries and leave earlier pointers dangling.
  if (name >= layer.textures.size()) layer.textures.resize(name + 1, TextureInfo{false, true});
  return &layer.textures[name];
}
}  // namespace gl1es
