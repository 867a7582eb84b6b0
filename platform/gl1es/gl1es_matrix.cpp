// The modelview and projection matrices, kept here and handed to the shader before a draw.
#include "platform/gl1es/gl1es_state.h"

#include <cmath>

using namespace gl1es;

namespace {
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
}  // namespace

namespace gl1es {
// Any mode other than GL_PROJECTION selects the modelview, so GL_TEXTURE or an unknown mode also
// lands here.
Matrix& currentMatrix() { return layer.matrixMode == GL_PROJECTION ? layer.projection : layer.modelview; }

// Only the current mode's flag is raised; applyStateForDraw uploads that matrix again before the
// next draw and then clears the flag.
void markMatrixStale() {
  if (layer.matrixMode == GL_PROJECTION)
    layer.projectionStale = true;
  else
    layer.modelviewStale = true;
}

void translateCurrent(float x, float y, float z) {
  float* m = currentMatrix().m;
  // Multiplying on the right by a translation changes only column 3: each row gains x, y and z
  // times its first three columns. Starting from identity with x = 2, only m[12] changes, from 0
  // to 2.
  for (int row = 0; row < 4; ++row) m[12 + row] += m[row] * x + m[4 + row] * y + m[8 + row] * z;
  markMatrixStale();
}

// The angle's sine and cosine are taken in double, as GL implementations commonly do, so that
// a quarter turn is exact.
void rotateCurrent(float degrees, float x, float y, float z) {
  const double radians = double(degrees) * 3.14159265358979323846 / 180.0;
  const float s = float(std::sin(radians)), c = float(std::cos(radians));
  const float length = std::sqrt(x * x + y * y + z * z);
  // A zero-length axis leaves the matrix untouched and nothing is marked stale.
  if (length == 0.0f) return;
  x /= length;
  y /= length;
  z /= length;
  const float t = 1.0f - c;
  // Rodrigues' rotation about the unit axis, written column-major: r.m[1] is row 1 of column 0,
  // and r.m[4] is row 0 of column 1.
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
  // Multiplying on the right, as GL does, makes the rotation act on vertices before everything
  // already in the matrix.
  currentMatrix() = multiply(currentMatrix(), r);
  markMatrixStale();
}

// Computes out = mv × in for a column-major matrix; in[3] of 1 moves a point, and 0 turns a
// direction without moving it.
void transformPoint(const Matrix& mv, const float in[4], float out[4]) {
  for (int row = 0; row < 4; ++row)
    out[row] = mv.m[row] * in[0] + mv.m[4 + row] * in[1] + mv.m[8 + row] * in[2] + mv.m[12 + row] * in[3];
}
}  // namespace gl1es

// ---- matrices ----

void gl1esMatrixMode(GLenum mode) {
  if (recording()) return;
  flushBatch();
  layer.matrixMode = mode;
}

void gl1esLoadIdentity() {
  // While a list is compiled, the identity is recorded for replay and the current matrix stays as
  // it is.
  if (recording()) return recordOp(OpKind::LoadIdentity, 0, 0, 0, 0);
  flushBatch();
  // The batch is drawn first, so triangles already gathered keep the matrix they were given under.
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
  // This is half the vertical field of view in radians. For a fovy of 90, half is π/4 and the
  // cotangent is 1.
  const double half = fovyDegrees / 2 * 3.14159265358979323846 / 180;
  const double depth = zFar - zNear, sine = std::sin(half);
  // A zero depth range, sine or aspect would divide by zero, so the call returns and the current
  // matrix is kept.
  if (depth == 0 || sine == 0 || aspect == 0) return;
  const double cotangent = std::cos(half) / sine;
  // The matrix starts all zero. m[11] (row 3, column 2) of -1 puts -z_eye into w, and m[14] (row
  // 2, column 3) carries the depth offset.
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
