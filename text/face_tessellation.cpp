// The face's solid letters made from the system's outlines with the GL utility library's
// tessellator: the native builds' way; the page reads what a native build made this way.
#include <cmath>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "platform/gl.h"
#include "platform/glyph_outlines.h"
#include "text/face_geometry.h"

namespace {
constexpr float extrusionDepth = 0.05f;
// Wall edges meeting at less than this angle belong to one curve and share a normal, so the
// flattened curves shade round; sharper corners keep a crease.
const float smoothCornerCos = std::cos(30.0f * 3.14159265f / 180.0f);

// The tessellator works on pointers it is handed; vertices it invents where contours cross
// are kept here, at stable addresses, until the glyph's triangles have been copied out.
struct TessVertex {
  GLdouble position[3];
  uint32_t index;
};
struct Tessellation {
  std::deque<TessVertex> vertices;
  std::vector<uint32_t> corners;  // three per triangle, indices into vertices
  bool outOfMemory = false;       // ours or the tessellator's; thrown once it has returned
};

// The callbacks run inside the tessellator, which is C: no exception may pass through it. A
// failed allocation is noted, and the polygon's end throws it in our own code.
void GLAPIENTRY onTessVertex(void* vertex, void* polygon) {
  Tessellation& tess = *static_cast<Tessellation*>(polygon);
  try {
    tess.corners.push_back(static_cast<TessVertex*>(vertex)->index);
  } catch (const std::bad_alloc&) {
    tess.outOfMemory = true;
  }
}

void GLAPIENTRY onTessCombine(GLdouble coords[3], void* neighbours[4], GLfloat /*weights*/[4],
                              void** made, void* polygon) {
  Tessellation& tess = *static_cast<Tessellation*>(polygon);
  try {
    tess.vertices.push_back({{coords[0], coords[1], coords[2]}, uint32_t(tess.vertices.size())});
    *made = &tess.vertices.back();
  } catch (const std::bad_alloc&) {
    tess.outOfMemory = true;
    *made = neighbours[0];  // any vertex will do: the glyph is thrown away
  }
}

// GLU_OUT_OF_MEMORY among the tessellator's errors; the others leave the glyph as it came.
void GLAPIENTRY onTessError(GLenum error, void* polygon) {
  if (error == GLU_OUT_OF_MEMORY) static_cast<Tessellation*>(polygon)->outOfMemory = true;
}

// Its presence alone makes the tessellator give separate triangles, no fans or strips.
void GLAPIENTRY onTessEdgeFlag(GLboolean /*boundary*/, void* /*polygon*/) {}

void pushVertex(GlyphMesh& mesh, double x, double y, float z, float nx, float ny, float nz) {
  mesh.vertices.push_back({{float(x), float(y), z}, {nx, ny, nz}});
}

// Front at z = 0 facing the viewer, back at the extrusion depth facing away; both wound
// counter-clockwise as seen from the side they face.
void addFace(const Tessellation& tess, GlyphMesh& mesh, bool front) {
  const GLint first = GLint(mesh.vertices.size());
  const float z = front ? 0.0f : -extrusionDepth, nz = front ? 1.0f : -1.0f;
  for (size_t i = 0; i + 2 < tess.corners.size(); i += 3) {
    const GLdouble* a = tess.vertices[tess.corners[i]].position;
    const GLdouble* b = tess.vertices[tess.corners[i + 1]].position;
    const GLdouble* c = tess.vertices[tess.corners[i + 2]].position;
    const bool counterClockwise = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) > 0;
    if (counterClockwise != front) std::swap(b, c);
    for (const GLdouble* p : {a, b, c}) pushVertex(mesh, p[0], p[1], z, 0, 0, nz);
  }
  const GLsizei count = GLsizei(mesh.vertices.size()) - first;
  if (count > 0) mesh.runs.push_back({GL_TRIANGLES, first, count});
}

void tessellateFaces(GLUtesselator* tessellator, const GlyphOutline& outline, GlyphMesh& mesh) {
  Tessellation tess;
  for (const std::vector<OutlinePoint>& contour : outline.contours)
    for (const OutlinePoint& point : contour)
      tess.vertices.push_back({{point.x, point.y, 0.0}, uint32_t(tess.vertices.size())});
  gluTessBeginPolygon(tessellator, &tess);
  size_t next = 0;
  for (const std::vector<OutlinePoint>& contour : outline.contours) {
    gluTessBeginContour(tessellator);
    for (size_t i = 0; i < contour.size(); ++i, ++next)
      gluTessVertex(tessellator, tess.vertices[next].position, &tess.vertices[next]);
    gluTessEndContour(tessellator);
  }
  gluTessEndPolygon(tessellator);
  if (tess.outOfMemory) throw std::bad_alloc();
  addFace(tess, mesh, true);
  addFace(tess, mesh, false);
}

struct Normal2 {
  float x, y;
};

Normal2 bisector(Normal2 a, Normal2 b) {
  const float x = a.x + b.x, y = a.y + b.y;
  const float length = std::sqrt(x * x + y * y);
  return {x / length, y / length};
}

void pushWallPair(GlyphMesh& mesh, const OutlinePoint& point, Normal2 normal) {
  pushVertex(mesh, point.x, point.y, 0.0f, normal.x, normal.y, 0);
  pushVertex(mesh, point.x, point.y, -extrusionDepth, normal.x, normal.y, 0);
}

void endWallRun(GlyphMesh& mesh, GLint first) {
  mesh.runs.push_back({GL_TRIANGLE_STRIP, first, GLsizei(mesh.vertices.size()) - first});
}

// The wall along one contour, front edge to back edge, as strips. Contours keep the filled side
// on their left, so the outward normal is the right of the direction of travel. Edges meeting
// at a gentle bend belong to one flattened curve and share the normal there, so curves shade
// round; at a real corner the strip ends and the next starts with the next edge's normal.
void addWalls(const std::vector<OutlinePoint>& contour, GlyphMesh& mesh) {
  const size_t n = contour.size();
  std::vector<Normal2> edgeNormals(n);  // edge i runs from point i to point i + 1
  for (size_t i = 0; i < n; ++i) {
    const OutlinePoint& p = contour[i];
    const OutlinePoint& q = contour[(i + 1) % n];
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    edgeNormals[i] = {float(dy / length), float(-dx / length)};
  }
  auto incoming = [&](size_t i) { return edgeNormals[(i + n - 1) % n]; };
  auto smoothAt = [&](size_t i) {
    const Normal2 a = incoming(i), b = edgeNormals[i];
    return a.x * b.x + a.y * b.y >= smoothCornerCos;
  };
  // Start at a corner where there is one, so that no strip wraps past the contour's start.
  size_t start = 0;
  while (start < n && smoothAt(start)) ++start;
  if (start == n) start = 0;

  GLint first = GLint(mesh.vertices.size());
  const bool startSmooth = smoothAt(start);
  pushWallPair(mesh, contour[start],
               startSmooth ? bisector(incoming(start), edgeNormals[start]) : edgeNormals[start]);
  for (size_t k = 1; k <= n; ++k) {
    const size_t i = (start + k) % n;
    const bool smooth = smoothAt(i);
    if (smooth) {
      pushWallPair(mesh, contour[i], bisector(incoming(i), edgeNormals[i]));
    } else {
      pushWallPair(mesh, contour[i], incoming(i));
    }
    if (k == n) break;
    if (!smooth) {
      endWallRun(mesh, first);
      first = GLint(mesh.vertices.size());
      pushWallPair(mesh, contour[i], edgeNormals[i]);
    }
  }
  endWallRun(mesh, first);
}

struct TessDeleter {
  void operator()(GLUtesselator* tessellator) const { gluDeleteTess(tessellator); }
};

GlyphMetrics metricsOf(const GlyphOutline& outline) {
  return {outline.blackBoxX, outline.blackBoxY, outline.originX,
          outline.originY,   outline.advance,   0.0f};
}

}  // namespace

// Reads the face and makes every glyph's solid; false when there is no face to read.
bool makeFaceGeometry(FaceGeometry& face) {
  std::vector<GlyphOutline> outlines;
  if (!loadCodePageOutlines(faceGlyphCount, outlines)) return false;
  // The tessellator is the GL utility library's: gone again on every way out, a throw included.
  std::unique_ptr<GLUtesselator, TessDeleter> owner(gluNewTess());
  GLUtesselator* tessellator = owner.get();
  if (!tessellator) throw std::bad_alloc();  // its only failure
  gluTessProperty(tessellator, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  gluTessNormal(tessellator, 0, 0, 1);
  gluTessCallback(tessellator, GLU_TESS_VERTEX_DATA, reinterpret_cast<GluTessCallback>(onTessVertex));
  gluTessCallback(tessellator, GLU_TESS_COMBINE_DATA,
                  reinterpret_cast<GluTessCallback>(onTessCombine));
  gluTessCallback(tessellator, GLU_TESS_EDGE_FLAG_DATA,
                  reinterpret_cast<GluTessCallback>(onTessEdgeFlag));
  gluTessCallback(tessellator, GLU_TESS_ERROR_DATA, reinterpret_cast<GluTessCallback>(onTessError));
  face.meshes.assign(faceGlyphCount, GlyphMesh{});
  for (int code = 0; code < faceGlyphCount; ++code) {
    GlyphMesh& mesh = face.meshes[code];
    tessellateFaces(tessellator, outlines[code], mesh);
    for (const std::vector<OutlinePoint>& contour : outlines[code].contours)
      addWalls(contour, mesh);
    face.metrics[code] = metricsOf(outlines[code]);
  }
  return true;
}
