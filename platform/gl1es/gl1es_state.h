#pragma once
// What the GL 1.x layer's files share: its one state record, and the helpers that one file
// offers the files above it. Private to platform/gl1es/; the demo sees only gl1es.h.
//
// How the layer works: immediate-mode primitives become indexed triangles in a batch that is
// drawn when any state that shapes the picture changes; display lists become runs of indexed
// triangles in one buffer per context, replayed with the matrix and current values in force
// when they are called. Each vertex is shaded once, however many triangles share it (a strip's
// vertices serve three). One shader pair does GL's per-vertex lighting and modulates by the
// texture.
//
// The files stand in floors, each calling only those below it: the state record; the shader,
// which draws a run of triangles under that state; where primitives go (the batch, or the list
// being compiled); the matrices; and on top the calls of display lists, immediate mode and
// client arrays, enables and lights, textures and the frame buffer.
// The layer's own source sees ES 2's names, not the demo's renamed ones.
#define GL1ES_NO_RENAMING
#include "platform/gl1es/gl1es.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gl1es {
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
  GLbitfield heldClear = 0;       // buffers to clear before the batch, under the present state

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
};

extern Layer layer;

// The record, GL's defaults and lookups into it (gl1es_state.cpp).
Matrix identity();
void setFour(float* to, float a, float b, float c, float d);
// Everything back at GL's defaults, with no lists and no textures: a new context's state.
void resetLayerState();
// The light of a GL_LIGHTi capability; null for any other.
Light* lightFor(GLenum cap);
TextureInfo* textureInfo(GLuint name);

// The shader (gl1es_shader.cpp): draws indexCount corners of a run of vertices in buffer from
// baseVertex, with the attributes the run does not carry taken from the current values.
void drawTriangles(GLuint buffer, GLuint indexBuffer, uint8_t attribs, uint32_t baseVertex,
                   uint32_t firstIndex, uint32_t indexCount);

// Where primitives go (gl1es_primitives.cpp).
void flushBatch();
void batchPrimitive(GLenum mode, const Vertex* v, size_t n);
bool recording();
void recordOp(OpKind kind, float a, float b, float c, float d);
void recordTriangles(GLenum mode, const Vertex* v, size_t n, uint8_t attribs);

// Matrices (gl1es_matrix.cpp): the current one is the matrix mode's.
Matrix& currentMatrix();
void markMatrixStale();
void translateCurrent(float x, float y, float z);
void rotateCurrent(float degrees, float x, float y, float z);
void transformPoint(const Matrix& mv, const float in[4], float out[4]);
}  // namespace gl1es
