// Where primitives go: as triangles into the batch, drawn when a change of state would alter how
// they look, or into the display list being compiled.
#include "platform/gl1es/gl1es_state.h"

using namespace gl1es;

namespace {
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
}  // namespace

namespace gl1es {
// Clears what a glClear held back and draws what immediate mode gathered; every call that
// changes how they would look comes here first, so they are always made under the state they
// were asked in.
void flushBatch() {
  if (layer.heldClear != 0) {
    glClear(layer.heldClear);
    layer.heldClear = 0;
  }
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
}  // namespace gl1es
