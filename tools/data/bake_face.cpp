// bake_face: the face's solid letters, as this build makes them from the system's font, written
// to a file for the page in a browser, which has neither the font reader nor the tessellator.
#include <cstdio>
#include <cstring>

#include "text/face_geometry.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "usage: bake_face OUT\n  writes the demo's face geometry (what the page reads as %s)\n",
                 bakedFacePath);
    return 2;
  }
  FaceGeometry face;
  if (!makeFaceGeometry(face)) {
    std::fprintf(stderr, "bake_face: no outline face could be read (see fc-match \"Arial:bold\")\n");
    return 1;
  }
  const std::vector<uint8_t> bytes = serialiseFaceGeometry(face);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "bake_face: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu bytes\n", argv[1], bytes.size());
  return 0;
}
