// Display lists: runs of indexed triangles in one buffer per context and the matrix and
// current-value calls between them, replayed when a list is called.
#include "platform/gl1es/gl1es_state.h"

#include <cstring>

using namespace gl1es;

namespace {
// Every list shares one vertex buffer and one index buffer. Both arrays are sent again whole, and
// only when the flag is set.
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

// Ops replay in the order they were recorded. Matrix ops act on the current matrix mode, and value
// ops overwrite the caller's current values.
void runOp(const ListOp& op) {
  const float* v = op.values;
  switch (op.kind) {
    case OpKind::Draw:
      if (op.indexCount > 0)
        drawTriangles(layer.listBuffer, layer.listIndexBuffer, op.attribs, op.baseVertex, op.firstIndex,
                      op.indexCount);
      break;
    // Assigning the matrix directly bypasses the helpers, so the stale mark has to be set here.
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

// Name 0, a name past the table and a deleted name all do nothing.
void callList(GLuint name) {
  if (name == 0 || name >= layer.lists.size() || !layer.lists[name].exists) return;
  const ListRange& range = layer.lists[name];
  for (uint32_t i = 0; i < range.opCount; ++i) runOp(layer.ops[range.firstOp + i]);
}
}  // namespace

// ---- display lists ----

GLuint gl1esGenLists(GLsizei range) {
  // Names come from the end of the table, and the new entries exist with empty ranges. For
  // example, with a table of 5, a range of 3 returns 5 and makes names 5 to 7.
  if (range <= 0) return 0;
  const GLuint first = GLuint(layer.lists.size());
  layer.lists.resize(layer.lists.size() + size_t(range), ListRange{0, 0, true});
  return first;
}

// Only the entries are cleared. The ops and vertices of a deleted list stay in the shared arrays.
void gl1esDeleteLists(GLuint list, GLsizei range) {
  for (GLsizei i = 0; i < range; ++i) {
    const GLuint name = list + GLuint(i);
    if (name != 0 && name < layer.lists.size()) layer.lists[name] = ListRange{0, 0, false};
  }
}

// The call is ignored for name 0, while another list is compiling, or inside glBegin. A name past
// the table grows the table.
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
  // A list's range is the ops added since glNewList: compileStart 10 with 14 ops gives a count of
  // 4.
  layer.lists[list] = ListRange{layer.compileStart, uint32_t(layer.ops.size()) - layer.compileStart, true};
  layer.compiling = 0;
  // Uploading before the call puts the list's new vertices in the buffer it draws from.
  if (layer.compileMode == GL_COMPILE_AND_EXECUTE) {
    flushBatch();
    uploadListVertices();
    callList(list);
  }
}

// Lists are called, never nested into the one being compiled (the demo nests none).
void gl1esCallLists(GLsizei n, GLenum type, const void* lists) {
  // The call is ignored while compiling. Held-back primitives are drawn first, so drawing order is
  // kept.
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
    // For example, a base of 32 and a byte of 65 call list 97. An unknown type stops the loop at
    // that element.
    callList(layer.state.listBase + offset);
  }
}

// The base is part of the server state, so glPopAttrib restores it under GL_LIST_BIT.
void gl1esListBase(GLuint base) { layer.state.listBase = base; }
