// Immediate mode and the client arrays: the vertices of a primitive, with the current values
// they take, and the arrays' vertices drawn as one.
#include "platform/gl1es/gl1es_state.h"

#include <cstring>

using namespace gl1es;

namespace {
const float* arrayElement(const void* pointer, GLsizei stride, size_t elementBytes, GLint index) {
  const size_t step = stride != 0 ? size_t(stride) : elementBytes;
  return reinterpret_cast<const float*>(static_cast<const uint8_t*>(pointer) + step * size_t(index));
}

// The arrays' vertices with the current values for what no enabled array gives.
void gatherArrayVertices(GLint first, GLsizei count, std::vector<Vertex>& out) {
  const ClientArrays& a = layer.arrays;
  out.clear();
  for (GLint i = first; i < first + count; ++i) {
    Vertex vertex;
    const float* p = arrayElement(a.vertexPointer, a.vertexStride, sizeof(float) * size_t(a.vertexSize), i);
    vertex.position[0] = p[0];
    vertex.position[1] = a.vertexSize > 1 ? p[1] : 0.0f;
    vertex.position[2] = a.vertexSize > 2 ? p[2] : 0.0f;
    const float* n = a.normalEnabled ? arrayElement(a.normalPointer, a.normalStride, sizeof(float) * 3, i)
                                     : layer.state.normal;
    std::memcpy(vertex.normal, n, sizeof vertex.normal);
    std::memcpy(vertex.colour, layer.state.colour, sizeof vertex.colour);
    std::memcpy(vertex.texCoord, layer.state.texCoord, sizeof vertex.texCoord);
    out.push_back(vertex);
  }
}
}  // namespace

// ---- immediate mode ----

void gl1esBegin(GLenum mode) {
  layer.inBegin = true;
  layer.beginMode = mode;
  layer.beginAttribs = 0;
  layer.beforeBegin = layer.state;
  layer.primitive.clear();
}

void gl1esEnd() {
  if (!layer.inBegin) return;
  layer.inBegin = false;
  if (recording()) {
    recordTriangles(layer.beginMode, layer.primitive.data(), layer.primitive.size(), layer.beginAttribs);
    layer.state = layer.beforeBegin;
  } else {
    batchPrimitive(layer.beginMode, layer.primitive.data(), layer.primitive.size());
  }
}

void gl1esVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  if (!layer.inBegin) return;
  Vertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  std::memcpy(v.normal, layer.state.normal, sizeof v.normal);
  std::memcpy(v.colour, layer.state.colour, sizeof v.colour);
  std::memcpy(v.texCoord, layer.state.texCoord, sizeof v.texCoord);
  layer.primitive.push_back(v);
}

// Inside a list being compiled, current values are recorded for its calls. A glBegin there
// keeps per vertex what its vertices set (from the first vertex on), and takes the rest from
// the caller, as GL does.
namespace {
void noteBeginAttrib(VertexAttribBits bit) {
  if (recording() && layer.inBegin) layer.beginAttribs |= bit;
}
}  // namespace

void gl1esNormal3f(GLfloat x, GLfloat y, GLfloat z) {
  if (recording() && !layer.inBegin) return recordOp(OpKind::Normal, x, y, z, 0);
  noteBeginAttrib(normalBit);
  layer.state.normal[0] = x;
  layer.state.normal[1] = y;
  layer.state.normal[2] = z;
}

void gl1esColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  if (recording() && !layer.inBegin) return recordOp(OpKind::Colour, r, g, b, a);
  noteBeginAttrib(colourBit);
  setFour(layer.state.colour, r, g, b, a);
}

void gl1esColor3f(GLfloat r, GLfloat g, GLfloat b) { gl1esColor4f(r, g, b, 1.0f); }

void gl1esColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
  gl1esColor4f(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

void gl1esTexCoord2f(GLfloat s, GLfloat t) {
  if (recording() && !layer.inBegin) return recordOp(OpKind::TexCoord, s, t, 0, 0);
  noteBeginAttrib(texCoordBit);
  layer.state.texCoord[0] = s;
  layer.state.texCoord[1] = t;
}

void gl1esTexCoord2d(GLdouble s, GLdouble t) { gl1esTexCoord2f(GLfloat(s), GLfloat(t)); }

// ---- client arrays ----

void gl1esEnableClientState(GLenum array) {
  if (array == GL_VERTEX_ARRAY) layer.arrays.vertexEnabled = true;
  if (array == GL_NORMAL_ARRAY) layer.arrays.normalEnabled = true;
}

void gl1esDisableClientState(GLenum array) {
  if (array == GL_VERTEX_ARRAY) layer.arrays.vertexEnabled = false;
  if (array == GL_NORMAL_ARRAY) layer.arrays.normalEnabled = false;
}

void gl1esVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  layer.arrays.vertexSize = size;
  layer.arrays.vertexType = type;
  layer.arrays.vertexStride = stride;
  layer.arrays.vertexPointer = pointer;
}

void gl1esNormalPointer(GLenum type, GLsizei stride, const void* pointer) {
  layer.arrays.normalType = type;
  layer.arrays.normalStride = stride;
  layer.arrays.normalPointer = pointer;
}

// Only float arrays are read (all the demo has); a list keeps the vertices as they were when
// it was compiled, as GL's lists do.
void gl1esDrawArrays(GLenum mode, GLint first, GLsizei count) {
  const ClientArrays& a = layer.arrays;
  if (!a.vertexEnabled || !a.vertexPointer || a.vertexType != GL_FLOAT || count <= 0) return;
  if (a.normalEnabled && (!a.normalPointer || a.normalType != GL_FLOAT)) return;
  if (layer.inBegin) return;
  gatherArrayVertices(first, count, layer.primitive);
  if (recording())
    recordTriangles(mode, layer.primitive.data(), layer.primitive.size(), a.normalEnabled ? normalBit : 0);
  else
    batchPrimitive(mode, layer.primitive.data(), layer.primitive.size());
  layer.primitive.clear();
}

void gl1esPushClientAttrib(GLbitfield /*mask: the arrays are all it holds*/) {
  if (layer.clientStack.size() < maxAttribDepth) layer.clientStack.push_back(layer.arrays);
}

void gl1esPopClientAttrib() {
  if (layer.clientStack.empty()) return;
  layer.arrays = layer.clientStack.back();
  layer.clientStack.pop_back();
}
