// The face's solid letters read back from the file a native build baked: the page has no font
// reader and no tessellator, and this way its letters are exactly the native build's.
#include <cstdio>

#include "text/face_geometry.h"

bool makeFaceGeometry(FaceGeometry& face) {
  std::FILE* file = std::fopen(bakedFacePath, "rb");
  if (!file) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return parseFaceGeometry(bytes, face);
}
