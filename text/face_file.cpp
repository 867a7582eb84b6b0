#include <cstring>

#include "text/face_geometry.h"

// The baked face: a tag, a version, then per glyph its six measures, its vertex and run
// counts, its vertices (six floats each) and its runs (three 32-bit words each). All values
// are 32 bits, little-endian, as both the native builds and WebAssembly keep them in memory.
namespace {
constexpr char faceTag[8] = {'V', 'R', 'K', 'F', 'A', 'C', 'E', '1'};
// A glyph of the face has a few thousand vertices at most: a count beyond this is a bad file.
constexpr uint32_t maxPerGlyph = 1u << 20;

struct Reader {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  bool failed = false;
};

void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void putFloat(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  put32(out, bits);
}

uint32_t get32(Reader& in) {
  if (in.failed || in.bytes.size() - in.at < 4) {
    in.failed = true;
    return 0;
  }
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(in.bytes[in.at + size_t(i)]) << (8 * i);
  in.at += 4;
  return value;
}

float getFloat(Reader& in) {
  const uint32_t bits = get32(in);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

void putGlyph(std::vector<uint8_t>& out, const GlyphMesh& mesh, const GlyphMetrics& m) {
  for (float value : {m.blackBoxX, m.blackBoxY, m.originX, m.originY, m.cellIncX, m.cellIncY})
    putFloat(out, value);
  put32(out, uint32_t(mesh.vertices.size()));
  put32(out, uint32_t(mesh.runs.size()));
  for (const MeshVertex& v : mesh.vertices)
    for (float value : {v.position[0], v.position[1], v.position[2], v.normal[0], v.normal[1], v.normal[2]})
      putFloat(out, value);
  for (const MeshRun& run : mesh.runs) {
    put32(out, run.mode);
    put32(out, uint32_t(run.first));
    put32(out, uint32_t(run.count));
  }
}

// A run must stay within its glyph's vertices, or drawing it would read past them.
bool getGlyph(Reader& in, GlyphMesh& mesh, GlyphMetrics& m) {
  for (float* value : {&m.blackBoxX, &m.blackBoxY, &m.originX, &m.originY, &m.cellIncX, &m.cellIncY})
    *value = getFloat(in);
  const uint32_t vertexCount = get32(in), runCount = get32(in);
  if (in.failed || vertexCount > maxPerGlyph || runCount > maxPerGlyph) return false;
  if ((in.bytes.size() - in.at) / 24 < vertexCount) return false;
  mesh.vertices.resize(vertexCount);
  for (MeshVertex& v : mesh.vertices)
    for (float* value : {&v.position[0], &v.position[1], &v.position[2], &v.normal[0], &v.normal[1], &v.normal[2]})
      *value = getFloat(in);
  if ((in.bytes.size() - in.at) / 12 < runCount) return false;  // before a block of that size
  mesh.runs.resize(runCount);
  for (MeshRun& run : mesh.runs) {
    run.mode = get32(in);
    run.first = int32_t(get32(in));
    run.count = int32_t(get32(in));
    if (run.first < 0 || run.count < 0 || uint32_t(run.first) + uint32_t(run.count) > vertexCount) return false;
  }
  return !in.failed;
}
}  // namespace

std::vector<uint8_t> serialiseFaceGeometry(const FaceGeometry& face) {
  std::vector<uint8_t> out;
  for (char c : faceTag) out.push_back(uint8_t(c));
  put32(out, uint32_t(face.meshes.size()));
  for (size_t code = 0; code < face.meshes.size(); ++code) putGlyph(out, face.meshes[code], face.metrics[code]);
  return out;
}

bool parseFaceGeometry(const std::vector<uint8_t>& bytes, FaceGeometry& face) {
  face = FaceGeometry{};
  if (bytes.size() < sizeof faceTag || std::memcmp(bytes.data(), faceTag, sizeof faceTag) != 0) return false;
  Reader in{bytes, sizeof faceTag};
  if (get32(in) != uint32_t(faceGlyphCount)) return false;
  face.meshes.assign(faceGlyphCount, GlyphMesh{});
  for (int code = 0; code < faceGlyphCount; ++code) {
    if (!getGlyph(in, face.meshes[size_t(code)], face.metrics[code])) {
      face = FaceGeometry{};
      return false;
    }
  }
  // Bytes left over mean a file of another layout.
  if (in.at != bytes.size()) {
    face = FaceGeometry{};
    return false;
  }
  return true;
}
