// GL 1.x as the demo uses it, over OpenGL ES 2. Immediate-mode primitives become indexed
// triangles in a batch that is drawn when any state that shapes the picture changes; display
// lists become runs of indexed triangles in one buffer per context, replayed with the matrix and
// current values in force when they are called. Each vertex is shaded once, however many
// triangles share it (a strip's vertices serve three). One shader pair does GL's per-vertex
// lighting and modulates by the texture.
#define GL1ES_NO_RENAMING
#include "platform/gl1es/gl1es.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int maxLights = 8;
constexpr size_t maxAttribDepth = 16;  // GL's smallest allowed depth of both attribute stacks
// ES 2 indexes with 16 bits: a run (a glyph, a batch) holds at most this many vertices.
constexpr size_t maxRunVertices = 65536;

// Column-major, as GL keeps its matrices.
struct Matrix {
  float m[16];
};

struct Vertex {
  float position[3];
  float normal[3];
  float colour[4];
  float texCoord[2];
};

// The attributes a run of list vertices carries of its own; the others are the current values
// when the list is called (a list made from vertex and normal arrays takes the caller's colour).
enum VertexAttribBits : uint8_t { normalBit = 1, colourBit = 2, texCoordBit = 4, allBits = 7 };

struct Light {
  float ambient[4];
  float diffuse[4];
  float position[4];  // in eye coordinates, as given under the modelview of its glLightfv
  bool enabled;
};

// What glPushAttrib can save and glPopAttrib restore.
struct ServerState {
  float colour[4];
  float normal[3];
  float texCoord[2];
  bool lighting;
  bool colourMaterial;
  bool texturing;
  bool blend;
  Light lights[maxLights];
  GLuint listBase;
};

struct SavedServerState {
  GLbitfield mask;
  ServerState state;
};

struct ClientArrays {
  bool vertexEnabled;
  bool normalEnabled;
  GLint vertexSize;
  GLenum vertexType;
  GLsizei vertexStride;
  const void* vertexPointer;
  GLenum normalType;
  GLsizei normalStride;
  const void* normalPointer;
};

enum class OpKind : uint8_t { Draw, LoadIdentity, Translate, Rotate, Normal, Colour, TexCoord };
struct ListOp {
  OpKind kind;
  uint8_t attribs;     // Draw: VertexAttribBits
  uint32_t baseVertex;  // Draw: the run's vertices in the list buffer, from here
  uint32_t firstIndex;  // Draw: its triangles' corners, relative to baseVertex
  uint32_t indexCount;
  float values[4];
};
struct ListRange {
  uint32_t firstOp;
  uint32_t opCount;
  bool exists;
};

struct TextureInfo {
  bool hasImage;
  bool mipmapFilter;  // GL's default minification asks for mipmaps, which the demo never makes
};

struct ShaderSlots {
  GLint modelview, projection, normalMatrix;
  GLint lighting, colourMaterial, sceneAmbient;
  GLint materialAmbient, materialDiffuse, materialEmission;
  GLint lightCount, lightAmbient, lightDiffuse, lightPosition;
  GLint texturing, texture;
};

enum AttribSlot : GLuint { positionSlot = 0, normalSlot = 1, colourSlot = 2, texCoordSlot = 3 };

struct Layer {
  bool ready = false;
  char problem[1024] = "";  // why the shaders could not be built, in the driver's words
  GLuint program = 0;
  GLuint batchBuffer = 0;
  GLuint batchIndexBuffer = 0;
  GLuint listBuffer = 0;
  GLuint listIndexBuffer = 0;
  ShaderSlots slots = {};

  GLenum matrixMode = GL_MODELVIEW;
  Matrix modelview = {};
  Matrix projection = {};
  bool modelviewStale = true;  // the shader's copy, and the normal matrix with it
  bool projectionStale = true;
  bool lightsStale = true;

  ServerState state = {};
  ClientArrays arrays = {};
  std::vector<SavedServerState> attribStack;
  std::vector<ClientArrays> clientStack;

  bool inBegin = false;
  GLenum beginMode = GL_TRIANGLES;
  uint8_t beginAttribs = 0;  // compiling: what the vertices since glBegin set of their own
  ServerState beforeBegin = {};  // compiling: the current values, which a compile leaves as they are
  std::vector<Vertex> primitive;  // the vertices since glBegin
  std::vector<Vertex> batch;      // vertices waiting to be drawn under the present state
  std::vector<GLushort> batchIndices;  // their triangles

  std::vector<ListOp> ops;
  std::vector<Vertex> listVertices;
  std::vector<GLushort> listIndices;
  std::vector<ListRange> lists;  // by name; 0 is never a list
  bool listBufferStale = false;
  GLuint compiling = 0;
  GLenum compileMode = GL_COMPILE;
  uint32_t compileStart = 0;

  GLuint boundTexture = 0;
  std::vector<TextureInfo> textures;  // by name
  GLint packAlignment = 4;
  std::vector<uint8_t> readScratch;
} layer;

const char* const vertexShaderSource = R"(
attribute vec4 position;
attribute vec3 normal;
attribute vec4 colour;
attribute vec2 texCoord;
uniform mat4 modelview;
uniform mat4 projection;
uniform mat3 normalMatrix;
uniform bool lighting;
uniform bool colourMaterial;
uniform vec4 sceneAmbient;
uniform vec4 materialAmbient;
uniform vec4 materialDiffuse;
uniform vec4 materialEmission;
uniform int lightCount;
uniform vec4 lightAmbient[8];
uniform vec4 lightDiffuse[8];
uniform vec4 lightPosition[8];
varying vec4 litColour;
varying vec2 texPoint;

void main() {
  vec4 eye = modelview * position;
  gl_Position = projection * eye;
  texPoint = texCoord;
  if (!lighting) {
    litColour = clamp(colour, 0.0, 1.0);
    return;
  }
  vec4 ambient = colourMaterial ? colour : materialAmbient;
  vec4 diffuse = colourMaterial ? colour : materialDiffuse;
  vec3 n = normalMatrix * normal;
  vec3 sum = materialEmission.rgb + sceneAmbient.rgb * ambient.rgb;
  for (int i = 0; i < 8; ++i) {
    if (i >= lightCount) break;
    vec4 p = lightPosition[i];
    vec3 towardLight = p.w == 0.0 ? p.xyz : p.xyz / p.w - eye.xyz / eye.w;
    float facing = max(dot(n, normalize(towardLight)), 0.0);
    sum += lightAmbient[i].rgb * ambient.rgb + facing * lightDiffuse[i].rgb * diffuse.rgb;
  }
  litColour = clamp(vec4(sum, diffuse.a), 0.0, 1.0);
}
)";

const char* const fragmentShaderSource = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform bool texturing;
uniform sampler2D image;
varying vec4 litColour;
varying vec2 texPoint;

void main() {
  gl_FragColor = texturing ? litColour * texture2D(image, texPoint) : litColour;
}
)";

// ---- matrices ----

Matrix identity() {
  Matrix r = {};
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
  return r;
}

Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = sum;
    }
  return r;
}

Matrix& currentMatrix() { return layer.matrixMode == GL_PROJECTION ? layer.projection : layer.modelview; }

void markMatrixStale() {
  if (layer.matrixMode == GL_PROJECTION)
    layer.projectionStale = true;
  else
    layer.modelviewStale = true;
}

void translateCurrent(float x, float y, float z) {
  float* m = currentMatrix().m;
  for (int row = 0; row < 4; ++row) m[12 + row] += m[row] * x + m[4 + row] * y + m[8 + row] * z;
  markMatrixStale();
}

// The angle's sine and cosine are taken in double, as GL implementations commonly do, so that
// a quarter turn is exact.
void rotateCurrent(float degrees, float x, float y, float z) {
  const double radians = double(degrees) * 3.14159265358979323846 / 180.0;
  const float s = float(std::sin(radians)), c = float(std::cos(radians));
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length == 0.0f) return;
  x /= length;
  y /= length;
  z /= length;
  const float t = 1.0f - c;
  Matrix r = identity();
  r.m[0] = x * x * t + c;
  r.m[1] = y * x * t + z * s;
  r.m[2] = x * z * t - y * s;
  r.m[4] = x * y * t - z * s;
  r.m[5] = y * y * t + c;
  r.m[6] = y * z * t + x * s;
  r.m[8] = x * z * t + y * s;
  r.m[9] = y * z * t - x * s;
  r.m[10] = z * z * t + c;
  currentMatrix() = multiply(currentMatrix(), r);
  markMatrixStale();
}

// Normals go through the inverse transpose of the modelview's upper 3x3, unnormalised as in GL
// with GL_NORMALIZE off (the demo's rotations and translations keep them unit length).
void normalMatrixOf(const Matrix& mv, float out[9]) {
  const float* m = mv.m;
  const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
  const float cofactor[9] = {e * i - f * h, -(d * i - f * g), d * h - e * g,
                             -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                             b * f - c * e, -(a * f - c * d), a * e - b * d};
  const float det = a * cofactor[0] + b * cofactor[1] + c * cofactor[2];
  const float scale = det != 0.0f ? 1.0f / det : 0.0f;
  // cofactor[] is row-major (row r, column k at r * 3 + k); the inverse transpose is the
  // cofactor matrix over the determinant, stored column-major.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) out[col * 3 + row] = cofactor[row * 3 + col] * scale;
}

void transformPoint(const Matrix& mv, const float in[4], float out[4]) {
  for (int row = 0; row < 4; ++row)
    out[row] = mv.m[row] * in[0] + mv.m[4 + row] * in[1] + mv.m[8 + row] * in[2] + mv.m[12 + row] * in[3];
}

// ---- defaults ----

void setFour(float* to, float a, float b, float c, float d) {
  to[0] = a;
  to[1] = b;
  to[2] = c;
  to[3] = d;
}

ServerState defaultServerState() {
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
  return {false, false, 4, GL_FLOAT, 0, nullptr, GL_FLOAT, 0, nullptr};
}

// ---- shaders ----

// The driver's complaint is kept for the backend to pass on, and printed.
void noteShaderProblem(const char* what, const char* log) {
  std::snprintf(layer.problem, sizeof layer.problem, "%s: %s", what, log);
  std::fprintf(stderr, "GL layer: %s\n", layer.problem);
}

GLuint compileShader(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  char log[768] = "";
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  noteShaderProblem(kind == GL_VERTEX_SHADER ? "the vertex shader does not compile" : "the fragment shader does not compile", log);
  glDeleteShader(shader);
  return 0;
}

bool linkProgram() {
  GLuint vertex = compileShader(GL_VERTEX_SHADER, vertexShaderSource);
  GLuint fragment = vertex ? compileShader(GL_FRAGMENT_SHADER, fragmentShaderSource) : 0;
  if (!fragment) {
    if (vertex) glDeleteShader(vertex);
    return false;
  }
  layer.program = glCreateProgram();
  glAttachShader(layer.program, vertex);
  glAttachShader(layer.program, fragment);
  glBindAttribLocation(layer.program, positionSlot, "position");
  glBindAttribLocation(layer.program, normalSlot, "normal");
  glBindAttribLocation(layer.program, colourSlot, "colour");
  glBindAttribLocation(layer.program, texCoordSlot, "texCoord");
  glLinkProgram(layer.program);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(layer.program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[768] = "";
    glGetProgramInfoLog(layer.program, sizeof log, nullptr, log);
    noteShaderProblem("the shaders do not link", log);
    return false;
  }
  return true;
}

void findShaderSlots() {
  auto at = [](const char* name) { return glGetUniformLocation(layer.program, name); };
  ShaderSlots& s = layer.slots;
  s.modelview = at("modelview");
  s.projection = at("projection");
  s.normalMatrix = at("normalMatrix");
  s.lighting = at("lighting");
  s.colourMaterial = at("colourMaterial");
  s.sceneAmbient = at("sceneAmbient");
  s.materialAmbient = at("materialAmbient");
  s.materialDiffuse = at("materialDiffuse");
  s.materialEmission = at("materialEmission");
  s.lightCount = at("lightCount");
  s.lightAmbient = at("lightAmbient");
  s.lightDiffuse = at("lightDiffuse");
  s.lightPosition = at("lightPosition");
  s.texturing = at("texturing");
  s.texture = at("image");
}

// GL's light model and material defaults; the demo sets none of its own.
void setFixedUniforms() {
  glUseProgram(layer.program);
  glUniform4f(layer.slots.sceneAmbient, 0.2f, 0.2f, 0.2f, 1.0f);
  glUniform4f(layer.slots.materialAmbient, 0.2f, 0.2f, 0.2f, 1.0f);
  glUniform4f(layer.slots.materialDiffuse, 0.8f, 0.8f, 0.8f, 1.0f);
  glUniform4f(layer.slots.materialEmission, 0.0f, 0.0f, 0.0f, 1.0f);
  glUniform1i(layer.slots.texture, 0);
}

// ---- drawing ----

TextureInfo* textureInfo(GLuint name) {
  if (name >= layer.textures.size()) layer.textures.resize(name + 1, TextureInfo{false, true});
  return &layer.textures[name];
}

// GL 1.x draws untextured where the bound texture is incomplete; ES 2 would sample black.
bool texturingInEffect() {
  if (!layer.state.texturing) return false;
  const TextureInfo* info = textureInfo(layer.boundTexture);
  return info->hasImage && !info->mipmapFilter;
}

void uploadLights() {
  float ambient[maxLights * 4], diffuse[maxLights * 4], position[maxLights * 4];
  int count = 0;
  for (const Light& light : layer.state.lights) {
    if (!light.enabled) continue;
    std::memcpy(ambient + count * 4, light.ambient, sizeof light.ambient);
    std::memcpy(diffuse + count * 4, light.diffuse, sizeof light.diffuse);
    std::memcpy(position + count * 4, light.position, sizeof light.position);
    ++count;
  }
  glUniform1i(layer.slots.lightCount, count);
  if (count > 0) {
    glUniform4fv(layer.slots.lightAmbient, count, ambient);
    glUniform4fv(layer.slots.lightDiffuse, count, diffuse);
    glUniform4fv(layer.slots.lightPosition, count, position);
  }
}

void applyStateForDraw() {
  if (layer.modelviewStale) {
    float normals[9];
    normalMatrixOf(layer.modelview, normals);
    glUniformMatrix4fv(layer.slots.modelview, 1, GL_FALSE, layer.modelview.m);
    glUniformMatrix3fv(layer.slots.normalMatrix, 1, GL_FALSE, normals);
    layer.modelviewStale = false;
  }
  if (layer.projectionStale) {
    glUniformMatrix4fv(layer.slots.projection, 1, GL_FALSE, layer.projection.m);
    layer.projectionStale = false;
  }
  if (layer.lightsStale) {
    glUniform1i(layer.slots.lighting, layer.state.lighting);
    glUniform1i(layer.slots.colourMaterial, layer.state.colourMaterial);
    uploadLights();
    layer.lightsStale = false;
  }
  glUniform1i(layer.slots.texturing, texturingInEffect());
}

void pointAttribute(GLuint slot, GLint size, size_t offset) {
  glEnableVertexAttribArray(slot);
  glVertexAttribPointer(slot, size, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offset));
}

// An attribute a run does not carry per vertex is the current value, as GL takes it.
void pointOrHold(uint8_t attribs, VertexAttribBits bit, GLuint slot, GLint size, size_t offset,
                 const float* current) {
  if (attribs & bit) {
    pointAttribute(slot, size, offset);
    return;
  }
  glDisableVertexAttribArray(slot);
  if (size == 2)
    glVertexAttrib2fv(slot, current);
  else if (size == 3)
    glVertexAttrib3fv(slot, current);
  else
    glVertexAttrib4fv(slot, current);
}

void drawTriangles(GLuint buffer, GLuint indexBuffer, uint8_t attribs, uint32_t baseVertex,
                   uint32_t firstIndex, uint32_t indexCount) {
  applyStateForDraw();
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
  const size_t base = size_t(baseVertex) * sizeof(Vertex);
  pointAttribute(positionSlot, 3, base + offsetof(Vertex, position));
  pointOrHold(attribs, normalBit, normalSlot, 3, base + offsetof(Vertex, normal), layer.state.normal);
  pointOrHold(attribs, colourBit, colourSlot, 4, base + offsetof(Vertex, colour), layer.state.colour);
  pointOrHold(attribs, texCoordBit, texCoordSlot, 2, base + offsetof(Vertex, texCoord), layer.state.texCoord);
  glDrawElements(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void*>(size_t(firstIndex) * sizeof(GLushort)));
}

// Draws what immediate mode gathered; every call that changes how it would look comes here
// first, so the batch is always drawn under the state it was made in.
void flushBatch() {
  if (layer.batch.empty()) return;
  if (layer.ready && !layer.batchIndices.empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, layer.batchBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(layer.batch.size() * sizeof(Vertex)), layer.batch.data(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, layer.batchIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(layer.batchIndices.size() * sizeof(GLushort)),
                 layer.batchIndices.data(), GL_STREAM_DRAW);
    drawTriangles(layer.batchBuffer, layer.batchIndexBuffer, allBits, 0, 0, uint32_t(layer.batchIndices.size()));
  }
  layer.batch.clear();
  layer.batchIndices.clear();
}

// The triangles of any primitive of n vertices, as corners numbered from base, in GL's order.
void appendTriangleCorners(GLenum mode, size_t n, size_t base, std::vector<GLushort>& out) {
  auto tri = [&](size_t a, size_t b, size_t c) {
    out.push_back(GLushort(base + a));
    out.push_back(GLushort(base + b));
    out.push_back(GLushort(base + c));
  };
  switch (mode) {
    case GL_TRIANGLES:
      for (size_t i = 0; i + 2 < n; i += 3) tri(i, i + 1, i + 2);
      break;
    case GL_TRIANGLE_STRIP:
      for (size_t i = 0; i + 2 < n; ++i) {
        if (i % 2 == 0)
          tri(i, i + 1, i + 2);
        else
          tri(i + 1, i, i + 2);
      }
      break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
      for (size_t i = 1; i + 1 < n; ++i) tri(0, i, i + 1);
      break;
    case GL_QUADS:
      for (size_t i = 0; i + 3 < n; i += 4) {
        tri(i, i + 1, i + 3);
        tri(i + 1, i + 2, i + 3);
      }
      break;
    case GL_QUAD_STRIP:
      for (size_t i = 0; i + 3 < n; i += 2) {
        tri(i, i + 1, i + 3);
        tri(i, i + 3, i + 2);
      }
      break;
    default:
      break;  // points and lines: the demo draws none
  }
}

// An immediate-mode primitive joins the batch (drawn first when the batch would overflow).
void batchPrimitive(GLenum mode, const Vertex* v, size_t n) {
  if (n == 0 || n > maxRunVertices) return;
  if (layer.batch.size() + n > maxRunVertices) flushBatch();
  const size_t base = layer.batch.size();
  layer.batch.insert(layer.batch.end(), v, v + n);
  appendTriangleCorners(mode, n, base, layer.batchIndices);
}

// A primitive recorded into the list being compiled; it joins the run before it when nothing
// lies between them and the run stays within 16-bit corners.
void recordTriangles(GLenum mode, const Vertex* v, size_t n, uint8_t attribs) {
  if (n == 0 || n > maxRunVertices) return;
  const uint32_t firstVertex = uint32_t(layer.listVertices.size());
  ListOp* run = nullptr;
  if (layer.ops.size() > layer.compileStart) {
    ListOp& last = layer.ops.back();
    if (last.kind == OpKind::Draw && last.attribs == attribs &&
        last.firstIndex + last.indexCount == layer.listIndices.size() &&
        firstVertex - last.baseVertex + n <= maxRunVertices)
      run = &last;
  }
  if (!run) {
    layer.ops.push_back({OpKind::Draw, attribs, firstVertex, uint32_t(layer.listIndices.size()), 0, {}});
    run = &layer.ops.back();
  }
  layer.listVertices.insert(layer.listVertices.end(), v, v + n);
  const size_t before = layer.listIndices.size();
  appendTriangleCorners(mode, n, firstVertex - run->baseVertex, layer.listIndices);
  run->indexCount += uint32_t(layer.listIndices.size() - before);
  layer.listBufferStale = true;
}

bool recording() { return layer.compiling != 0; }

void recordOp(OpKind kind, float a, float b, float c, float d) {
  layer.ops.push_back({kind, 0, 0, 0, 0, {a, b, c, d}});
}

void uploadListVertices() {
  if (!layer.listBufferStale) return;
  glBindBuffer(GL_ARRAY_BUFFER, layer.listBuffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(layer.listVertices.size() * sizeof(Vertex)),
               layer.listVertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, layer.listIndexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(layer.listIndices.size() * sizeof(GLushort)),
               layer.listIndices.data(), GL_STATIC_DRAW);
  layer.listBufferStale = false;
}

void runOp(const ListOp& op) {
  const float* v = op.values;
  switch (op.kind) {
    case OpKind::Draw:
      if (op.indexCount > 0)
        drawTriangles(layer.listBuffer, layer.listIndexBuffer, op.attribs, op.baseVertex, op.firstIndex,
                      op.indexCount);
      break;
    case OpKind::LoadIdentity:
      currentMatrix() = identity();
      markMatrixStale();
      break;
    case OpKind::Translate:
      translateCurrent(v[0], v[1], v[2]);
      break;
    case OpKind::Rotate:
      rotateCurrent(v[0], v[1], v[2], v[3]);
      break;
    case OpKind::Normal:
      std::memcpy(layer.state.normal, v, sizeof layer.state.normal);
      break;
    case OpKind::Colour:
      std::memcpy(layer.state.colour, v, sizeof layer.state.colour);
      break;
    case OpKind::TexCoord:
      std::memcpy(layer.state.texCoord, v, sizeof layer.state.texCoord);
      break;
  }
}

void callList(GLuint name) {
  if (name == 0 || name >= layer.lists.size() || !layer.lists[name].exists) return;
  const ListRange& range = layer.lists[name];
  for (uint32_t i = 0; i < range.opCount; ++i) runOp(layer.ops[range.firstOp + i]);
}

// ---- client arrays ----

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

// ---- state changes ----

Light* lightFor(GLenum cap) {
  if (cap < GL_LIGHT0 || cap >= GLenum(GL_LIGHT0 + maxLights)) return nullptr;
  return &layer.state.lights[cap - GL_LIGHT0];
}

void setCapability(GLenum cap, bool on) {
  if (!layer.ready) return;
  flushBatch();
  if (Light* light = lightFor(cap)) {
    light->enabled = on;
    layer.lightsStale = true;
    return;
  }
  switch (cap) {
    case GL_LIGHTING:
      layer.state.lighting = on;
      layer.lightsStale = true;
      return;
    case GL_COLOR_MATERIAL:
      layer.state.colourMaterial = on;
      layer.lightsStale = true;
      return;
    case GL_TEXTURE_2D:
      layer.state.texturing = on;
      return;
    case GL_BLEND:
      layer.state.blend = on;
      break;
    default:
      break;
  }
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
}

void restoreServerState(const SavedServerState& saved) {
  const ServerState& from = saved.state;
  ServerState& to = layer.state;
  if (saved.mask & GL_CURRENT_BIT) {
    std::memcpy(to.colour, from.colour, sizeof to.colour);
    std::memcpy(to.normal, from.normal, sizeof to.normal);
    std::memcpy(to.texCoord, from.texCoord, sizeof to.texCoord);
  }
  if (saved.mask & (GL_ENABLE_BIT | GL_LIGHTING_BIT)) {
    to.lighting = from.lighting;
    to.colourMaterial = from.colourMaterial;
    for (int i = 0; i < maxLights; ++i) to.lights[i].enabled = from.lights[i].enabled;
    layer.lightsStale = true;
  }
  if (saved.mask & GL_LIGHTING_BIT) {
    for (int i = 0; i < maxLights; ++i) {
      const bool enabled = to.lights[i].enabled;
      to.lights[i] = from.lights[i];
      to.lights[i].enabled = enabled;
    }
  }
  if (saved.mask & (GL_ENABLE_BIT | GL_TEXTURE_BIT)) to.texturing = from.texturing;
  if ((saved.mask & GL_ENABLE_BIT) && to.blend != from.blend) setCapability(GL_BLEND, from.blend);
  if (saved.mask & GL_LIST_BIT) to.listBase = from.listBase;
}

void resetLayerState() {
  layer.matrixMode = GL_MODELVIEW;
  layer.modelview = identity();
  layer.projection = identity();
  layer.modelviewStale = layer.projectionStale = layer.lightsStale = true;
  layer.state = defaultServerState();
  layer.arrays = defaultClientArrays();
  layer.attribStack.clear();
  layer.clientStack.clear();
  layer.inBegin = false;
  layer.primitive.clear();
  layer.batch.clear();
  layer.batchIndices.clear();
  layer.ops.clear();
  layer.listVertices.clear();
  layer.listIndices.clear();
  layer.lists.assign(1, ListRange{0, 0, false});
  layer.listBufferStale = false;
  layer.compiling = 0;
  layer.boundTexture = 0;
  layer.textures.assign(1, TextureInfo{false, true});
  layer.packAlignment = 4;
}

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

// ---- the backends' hooks ----

bool gl1esContextMade() {
  resetLayerState();
  layer.problem[0] = '\0';
  layer.ready = linkProgram();
  if (!layer.ready) return false;
  findShaderSlots();
  setFixedUniforms();
  glGenBuffers(1, &layer.batchBuffer);
  glGenBuffers(1, &layer.batchIndexBuffer);
  glGenBuffers(1, &layer.listBuffer);
  glGenBuffers(1, &layer.listIndexBuffer);
  return true;
}

const char* gl1esProblem() { return layer.problem; }

// The context may already be released: its objects end with it, only their names are dropped.
void gl1esContextGone() {
  layer.program = layer.batchBuffer = layer.batchIndexBuffer = layer.listBuffer = layer.listIndexBuffer = 0;
  layer.ready = false;
  resetLayerState();
}

// ---- matrices ----

void gl1esMatrixMode(GLenum mode) {
  if (recording()) return;
  flushBatch();
  layer.matrixMode = mode;
}

void gl1esLoadIdentity() {
  if (recording()) return recordOp(OpKind::LoadIdentity, 0, 0, 0, 0);
  flushBatch();
  currentMatrix() = identity();
  markMatrixStale();
}

void gl1esTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  if (recording()) return recordOp(OpKind::Translate, x, y, z, 0);
  flushBatch();
  translateCurrent(x, y, z);
}

void gl1esRotatef(GLfloat degrees, GLfloat x, GLfloat y, GLfloat z) {
  if (recording()) return recordOp(OpKind::Rotate, degrees, x, y, z);
  flushBatch();
  rotateCurrent(degrees, x, y, z);
}

// GLU works it out in double and hands GL the matrix to multiply.
void gl1esPerspective(GLdouble fovyDegrees, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  const double half = fovyDegrees / 2 * 3.14159265358979323846 / 180;
  const double depth = zFar - zNear, sine = std::sin(half);
  if (depth == 0 || sine == 0 || aspect == 0) return;
  const double cotangent = std::cos(half) / sine;
  Matrix p = {};
  p.m[0] = float(cotangent / aspect);
  p.m[5] = float(cotangent);
  p.m[10] = float(-(zFar + zNear) / depth);
  p.m[11] = -1.0f;
  p.m[14] = float(-2 * zNear * zFar / depth);
  flushBatch();
  currentMatrix() = multiply(currentMatrix(), p);
  markMatrixStale();
}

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

// ---- display lists ----

GLuint gl1esGenLists(GLsizei range) {
  if (range <= 0) return 0;
  const GLuint first = GLuint(layer.lists.size());
  layer.lists.resize(layer.lists.size() + size_t(range), ListRange{0, 0, true});
  return first;
}

void gl1esDeleteLists(GLuint list, GLsizei range) {
  for (GLsizei i = 0; i < range; ++i) {
    const GLuint name = list + GLuint(i);
    if (name != 0 && name < layer.lists.size()) layer.lists[name] = ListRange{0, 0, false};
  }
}

void gl1esNewList(GLuint list, GLenum mode) {
  if (list == 0 || recording() || layer.inBegin) return;
  if (list >= layer.lists.size()) layer.lists.resize(list + 1, ListRange{0, 0, false});
  layer.compiling = list;
  layer.compileMode = mode;
  layer.compileStart = uint32_t(layer.ops.size());
}

void gl1esEndList() {
  if (!recording()) return;
  const GLuint list = layer.compiling;
  layer.lists[list] = ListRange{layer.compileStart, uint32_t(layer.ops.size()) - layer.compileStart, true};
  layer.compiling = 0;
  if (layer.compileMode == GL_COMPILE_AND_EXECUTE) {
    flushBatch();
    uploadListVertices();
    callList(list);
  }
}

// Lists are called, never nested into the one being compiled (the demo nests none).
void gl1esCallLists(GLsizei n, GLenum type, const void* lists) {
  if (!layer.ready || recording() || n <= 0 || !lists) return;
  flushBatch();
  uploadListVertices();
  for (GLsizei i = 0; i < n; ++i) {
    GLuint offset;
    if (type == GL_UNSIGNED_BYTE)
      offset = static_cast<const GLubyte*>(lists)[i];
    else if (type == GL_UNSIGNED_SHORT)
      offset = static_cast<const GLushort*>(lists)[i];
    else if (type == GL_UNSIGNED_INT)
      offset = static_cast<const GLuint*>(lists)[i];
    else
      return;
    callList(layer.state.listBase + offset);
  }
}

void gl1esListBase(GLuint base) { layer.state.listBase = base; }

void gl1esPushAttrib(GLbitfield mask) {
  if (layer.attribStack.size() < maxAttribDepth) layer.attribStack.push_back({mask, layer.state});
}

void gl1esPopAttrib() {
  if (layer.attribStack.empty()) return;
  flushBatch();
  restoreServerState(layer.attribStack.back());
  layer.attribStack.pop_back();
}

// ---- fixed-function state ----

void gl1esEnable(GLenum cap) { setCapability(cap, true); }
void gl1esDisable(GLenum cap) { setCapability(cap, false); }

void gl1esLightfv(GLenum which, GLenum name, const GLfloat* values) {
  Light* light = lightFor(which);
  if (!light || !values) return;
  flushBatch();
  if (name == GL_AMBIENT) std::memcpy(light->ambient, values, sizeof light->ambient);
  if (name == GL_DIFFUSE) std::memcpy(light->diffuse, values, sizeof light->diffuse);
  if (name == GL_POSITION) transformPoint(layer.modelview, values, light->position);
  layer.lightsStale = true;
}

// Colours are interpolated across every triangle: smooth shading is all there is.
void gl1esShadeModel(GLenum) {}
void gl1esHint(GLenum, GLenum) {}
// Filled polygons are all ES 2 draws.
void gl1esPolygonMode(GLenum, GLenum) {}

void gl1esBlendFunc(GLenum source, GLenum destination) {
  flushBatch();
  glBlendFunc(source, destination);
}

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

void gl1esClear(GLbitfield mask) {
  flushBatch();
  glClear(mask);
}

void gl1esClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { glClearColor(r, g, b, a); }
void gl1esClearDepth(GLclampd depth) { glClearDepthf(GLfloat(depth)); }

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
