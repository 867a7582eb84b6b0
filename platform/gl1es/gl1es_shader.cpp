// The one shader pair that does GL's per-vertex lighting with colour material and modulates by
// the texture: made with each context, fed the matrices and lights before a draw, and the draw
// of a run of triangles through it.
#include "platform/gl1es/gl1es_state.h"

#include <cstdio>
#include <cstring>

using namespace gl1es;

namespace {
// Adds emission, scene ambient times the material ambient, and for each light its ambient plus its
// diffuse weighted by max(N·L, 0). A w of 0 makes the light directional. Alpha comes from the
// diffuse. The loop runs to the constant 8 and breaks at lightCount, because GLSL ES 1.0 needs
// constant loop bounds.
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

// Uses high precision where the driver offers it in fragments, and otherwise medium.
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

// ---- shaders ----

// The driver's complaint is kept for the backend to pass on, and printed.
void noteShaderProblem(const char* what, const char* log) {
  // snprintf cuts the message to fit layer.problem and always ends it with a terminator.
  std::snprintf(layer.problem, sizeof layer.problem, "%s: %s", what, log);
  std::fprintf(stderr, "GL layer: %s\n", layer.problem);
}

// Returns the shader's name, or 0 after the log is noted and the shader deleted; callers read 0 as
// failure.
GLuint compileShader(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  // The log starts empty, so the message still ends properly if the driver writes nothing into it.
  char log[768] = "";
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  noteShaderProblem(kind == GL_VERTEX_SHADER ? "the vertex shader does not compile" : "the fragment shader does not compile", log);
  glDeleteShader(shader);
  return 0;
}

bool linkProgram() {
  GLuint vertex = compileShader(GL_VERTEX_SHADER, vertexShaderSource);
  // The fragment shader is compiled only after the vertex shader succeeds, so a 0 here covers
  // either failure.
  GLuint fragment = vertex ? compileShader(GL_FRAGMENT_SHADER, fragmentShaderSource) : 0;
  if (!fragment) {
    if (vertex) glDeleteShader(vertex);
    return false;
  }
  layer.program = glCreateProgram();
  glAttachShader(layer.program, vertex);
  glAttachShader(layer.program, fragment);
  // Attribute locations take effect at link time, so they are bound before glLinkProgram.
  // drawTriangles feeds these same slot numbers.
  glBindAttribLocation(layer.program, positionSlot, "position");
  glBindAttribLocation(layer.program, normalSlot, "normal");
  glBindAttribLocation(layer.program, colourSlot, "colour");
  glBindAttribLocation(layer.program, texCoordSlot, "texCoord");
  glLinkProgram(layer.program);
  // The shaders stay attached to the program, so GL frees them only when the program itself goes.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(layer.program, GL_LINK_STATUS, &ok);
  // On failure, false leaves layer.ready false in gl1esContextMade, so flushBatch draws nothing.
  if (!ok) {
    char log[768] = "";
    glGetProgramInfoLog(layer.program, sizeof log, nullptr, log);
    noteShaderProblem("the shaders do not link", log);
    return false;
  }
  return true;
}

void findShaderSlots() {
  // A name the linker dropped gives -1, and GL ignores a glUniform call on location -1.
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
  // The program made current here stays in use for every later draw and uniform upload. The
  // sampler reads texture unit 0.
  glUseProgram(layer.program);
  glUniform4f(layer.slots.sceneAmbient, 0.2f, 0.2f, 0.2f, 1.0f);
  glUniform4f(layer.slots.materialAmbient, 0.2f, 0.2f, 0.2f, 1.0f);
  glUniform4f(layer.slots.materialDiffuse, 0.8f, 0.8f, 0.8f, 1.0f);
  glUniform4f(layer.slots.materialEmission, 0.0f, 0.0f, 0.0f, 1.0f);
  glUniform1i(layer.slots.texture, 0);
}

// Normals go through the inverse transpose of the modelview's upper 3x3, unnormalised as in GL
// with GL_NORMALIZE off (the demo's rotations and translations keep them unit length).
void normalMatrixOf(const Matrix& mv, float out[9]) {
  const float* m = mv.m;
  // a to i are the upper 3x3 read row by row: a, b and c are row 0, taken from m[0], m[4] and
  // m[8].
  const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
  const float cofactor[9] = {e * i - f * h, -(d * i - f * g), d * h - e * g,
                             -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                             b * f - c * e, -(a * f - c * d), a * e - b * d};
  // The determinant expands along row 0. A singular matrix gives a scale of 0 and an all-zero
  // normal matrix, so every facing term becomes 0 and only emission and ambient light remain.
  const float det = a * cofactor[0] + b * cofactor[1] + c * cofactor[2];
  const float scale = det != 0.0f ? 1.0f / det : 0.0f;
  // cofactor[] is row-major (row r, column k at r * 3 + k); the inverse transpose is the
  // cofactor matrix over the determinant, stored column-major.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) out[col * 3 + row] = cofactor[row * 3 + col] * scale;
}

// GL 1.x draws untextured where the bound texture is incomplete; ES 2 would sample black.
bool texturingInEffect() {
  // A texture counts only if level 0 holds an image and its minification filter is GL_NEAREST or
  // GL_LINEAR. Names never seen before are added with no image.
  if (!layer.state.texturing) return false;
  const TextureInfo* info = textureInfo(layer.boundTexture);
  return info->hasImage && !info->mipmapFilter;
}

void uploadLights() {
  // Enabled lights are packed to the front in order. With lights 0 and 3 enabled, they fill
  // entries 0 and 1 and count is 2.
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
  // With no lights enabled the arrays are not sent, and the shader loop breaks at once.
  if (count > 0) {
    glUniform4fv(layer.slots.lightAmbient, count, ambient);
    glUniform4fv(layer.slots.lightDiffuse, count, diffuse);
    glUniform4fv(layer.slots.lightPosition, count, position);
  }
}

void applyStateForDraw() {
  // Matrices and lights are sent only when flagged. Texturing is sent on every draw because
  // binding a texture or setting its filter raises no flag.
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
  // The stride of one Vertex steps through interleaved records. Because a buffer is bound, the
  // pointer argument is read as a byte offset into it.
  glVertexAttribPointer(slot, size, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offset));
}

// An attribute a run does not carry per vertex is the current value, as GL takes it.
void pointOrHold(uint8_t attribs, VertexAttribBits bit, GLuint slot, GLint size, size_t offset,
                 const float* current) {
  // A run that carries the attribute reads it per vertex. Otherwise the array is turned off and
  // the shader gets one constant value for every vertex.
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
}  // namespace

namespace gl1es {
void drawTriangles(GLuint buffer, GLuint indexBuffer, uint8_t attribs, uint32_t baseVertex,
                   uint32_t firstIndex, uint32_t indexCount) {
  applyStateForDraw();
  // Buffers are bound before the pointers are set, because glVertexAttribPointer takes the
  // ARRAY_BUFFER bound at that moment.
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
  // This shifts every attribute to the run's first vertex, so indices relative to baseVertex land
  // on the right vertices. A baseVertex of 100 is byte 4800 of 48-byte vertices.
  const size_t base = size_t(baseVertex) * sizeof(Vertex);
  pointAttribute(positionSlot, 3, base + offsetof(Vertex, position));
  pointOrHold(attribs, normalBit, normalSlot, 3, base + offsetof(Vertex, normal), layer.state.normal);
  pointOrHold(attribs, colourBit, colourSlot, 4, base + offsetof(Vertex, colour), layer.state.colour);
  pointOrHold(attribs, texCoordBit, texCoordSlot, 2, base + offsetof(Vertex, texCoord), layer.state.texCoord);
  // firstIndex becomes a byte offset into the bound index buffer, two bytes per corner.
  glDrawElements(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void*>(size_t(firstIndex) * sizeof(GLushort)));
}
}  // namespace gl1es

// ---- the backends' hooks ----

bool gl1esContextMade() {
  // State and the problem text start fresh. layer.ready then decides whether flushBatch issues
  // draws at all.
  resetLayerState();
  layer.problem[0] = '\0';
  layer.ready = linkProgram();
  if (!layer.ready) return false;
  findShaderSlots();
  setFixedUniforms();
  // The four buffers are made only once the program links.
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
