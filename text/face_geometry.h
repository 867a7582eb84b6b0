#pragma once
// The face's solid letters as geometry: for each character code a mesh of vertices with
// normals, drawn as runs of triangles (the faces) and strips (the walls), and its measures.
// It does not depend on any GL context, so it is made once per process: tessellated from the
// system's outlines where the GL utility library is at hand, or read back from a file that a
// native build wrote (the page in a browser has no tessellator of its own).
#include <cstdint>
#include <string>
#include <vector>

#include "text/outline_font.h"

constexpr int faceGlyphCount = 255;  // codes 0..254; list 255 stays empty

struct MeshVertex {
  float position[3];
  float normal[3];
};

// A stretch of vertices drawn as one primitive; mode is a GL primitive (GL_TRIANGLES or
// GL_TRIANGLE_STRIP), kept as its number so that the file can carry it.
struct MeshRun {
  uint32_t mode;
  int32_t first;
  int32_t count;
};

struct GlyphMesh {
  std::vector<MeshVertex> vertices;
  std::vector<MeshRun> runs;
};

struct FaceGeometry {
  std::vector<GlyphMesh> meshes;  // faceGlyphCount of them once made
  GlyphMetrics metrics[faceGlyphCount] = {};
};

// The face's geometry by this build's own means; false when there is no face to make it from.
// Memory running out while it is made throws std::bad_alloc.
bool makeFaceGeometry(FaceGeometry& face);

// The geometry as bytes and back. The file is little-endian with a tag and a version: a file
// from another build or a cut one is refused, not half read.
std::vector<uint8_t> serialiseFaceGeometry(const FaceGeometry& face);
bool parseFaceGeometry(const std::vector<uint8_t>& bytes, FaceGeometry& face);

// Where the page finds the baked face among its data files.
constexpr const char* bakedFacePath = "Data/face.glyphs";
