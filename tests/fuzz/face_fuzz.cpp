// libFuzzer target for the baked face reader: no read outside the input, no block larger than
// the input could fill (the run sets a small malloc limit), a refused file leaves no geometry,
// and a file it takes is written back byte for byte, so nothing was half read or made up.
#include <cstdlib>
#include <cstring>

#include "text/face_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  FaceGeometry face;
  if (!parseFaceGeometry(bytes, face)) {
    if (!face.meshes.empty()) std::abort();
    return 0;
  }
  for (const GlyphMesh& mesh : face.meshes)
    for (const MeshRun& run : mesh.runs)
      if (run.first < 0 || run.count < 0 || size_t(run.first) + size_t(run.count) > mesh.vertices.size()) std::abort();
  if (serialiseFaceGeometry(face) != bytes) std::abort();
  return 0;
}
