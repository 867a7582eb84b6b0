#include "text/outline_font.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/gl.h"
#include "platform/window_system.h"
#include "text/face_geometry.h"

uint32_t fontBase = 0;
GlyphMetrics glyphMetrics[256] = {};

namespace {
// The face's geometry does not depend on the context, so it is made once and every later
// build (each F1) only replays it into the new context's lists.
struct FaceState {
  bool ready = false;
  FaceGeometry geometry;
  size_t triangles = 0;
  unsigned buildsToFailure = 0;  // test seam: the build that runs out of memory, counted down
} face;

// The one text buffer: nothing is allocated per print.
char printBuffer[256];

size_t triangleCount(const GlyphMesh& mesh) {
  size_t triangles = 0;
  for (const MeshRun& run : mesh.runs)
    triangles += run.mode == GL_TRIANGLES ? size_t(run.count / 3) : size_t(run.count - 2);
  return triangles;
}

void makeFaceOnce() {
  if (face.ready) return;
  face.ready = makeFaceGeometry(face.geometry) && face.geometry.meshes.size() == size_t(faceGlyphCount);
  face.triangles = 0;
  if (!face.ready) return;
  for (const GlyphMesh& mesh : face.geometry.meshes) face.triangles += triangleCount(mesh);
}

void compileGlyphList(GLuint list, const GlyphMesh& mesh, float advance) {
  glNewList(list, GL_COMPILE);
  if (!mesh.vertices.empty()) {
    glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), mesh.vertices[0].position);
    glNormalPointer(GL_FLOAT, sizeof(MeshVertex), mesh.vertices[0].normal);
    for (const MeshRun& run : mesh.runs) glDrawArrays(GLenum(run.mode), run.first, run.count);
  }
  // The walls end on a side's normal; what is drawn after the text with no normals of its own
  // (the tunnel, the particles) must be lit as facing the viewer, whatever letter came last.
  glNormal3f(0.0f, 0.0f, 1.0f);
  glTranslatef(advance, 0.0f, 0.0f);
  glEndList();
}
}  // namespace

void buildOutlineFont() {
  fontBase = glGenLists(256);
  if (face.buildsToFailure > 0 && --face.buildsToFailure == 0) throw std::bad_alloc();
  makeFaceOnce();
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  for (int code = 0; code < faceGlyphCount; ++code) {
    glyphMetrics[code] = face.ready ? face.geometry.metrics[code] : GlyphMetrics{};
    const GlyphMesh empty;
    compileGlyphList(fontBase + code, face.ready ? face.geometry.meshes[code] : empty,
                     glyphMetrics[code].cellIncX);
  }
  glPopClientAttrib();
  glyphMetrics[255] = GlyphMetrics{};
  glNewList(fontBase + 255, GL_COMPILE);  // reserved and empty: draws nothing, moves nothing
  glEndList();
}

void freeOutlineFont() {
  // At window teardown the context is already gone and has taken its lists with it.
  if (fontBase == 0 || !glContextIsCurrent()) return;
  glDeleteLists(fontBase, 256);
}

void failFontBuildForWantOfMemory(unsigned build) { face.buildsToFailure = build; }

size_t outlineFontTriangleCount() { return face.triangles; }

void printCentred(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  // A longer text is cut at 255 characters rather than overrunning the buffer.
  if (std::vsnprintf(printBuffer, sizeof printBuffer, format, args) < 0) printBuffer[0] = '\0';
  va_end(args);
  const size_t length = std::strlen(printBuffer);
  float width = 0.0f;
  for (size_t i = 0; i < length; ++i)
    width += glyphMetrics[static_cast<unsigned char>(printBuffer[i])].cellIncX;
  glTranslatef(-width * 0.5f, 0.0f, 0.0f);
  glPushAttrib(GL_LIST_BIT);
  glListBase(fontBase);
  glCallLists(GLsizei(length), GL_UNSIGNED_BYTE, printBuffer);
  glPopAttrib();
}
