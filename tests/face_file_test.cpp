// The baked face the page reads: the native build's geometry comes back from its bytes exactly,
// and a file that is cut, of another layout or whose runs reach past their vertices is refused
// whole (the page would otherwise draw from memory past a glyph's vertices).
#include <gtest/gtest.h>

#include <cstring>

#include "text/face_geometry.h"

namespace {
const FaceGeometry& realFace() {
  static FaceGeometry face;
  static const bool made = makeFaceGeometry(face);
  EXPECT_TRUE(made) << "no outline face: the font tests need fonts-liberation2";
  return face;
}

bool sameGeometry(const FaceGeometry& a, const FaceGeometry& b) {
  if (a.meshes.size() != b.meshes.size()) return false;
  for (size_t code = 0; code < a.meshes.size(); ++code) {
    const GlyphMesh &x = a.meshes[code], &y = b.meshes[code];
    if (x.vertices.size() != y.vertices.size() || x.runs.size() != y.runs.size()) return false;
    if (!x.vertices.empty() && std::memcmp(x.vertices.data(), y.vertices.data(), x.vertices.size() * sizeof(MeshVertex)) != 0) return false;
    for (size_t r = 0; r < x.runs.size(); ++r)
      if (x.runs[r].mode != y.runs[r].mode || x.runs[r].first != y.runs[r].first || x.runs[r].count != y.runs[r].count) return false;
    if (std::memcmp(&a.metrics[code], &b.metrics[code], sizeof(GlyphMetrics)) != 0) return false;
  }
  return true;
}

// Offset of glyph `code`'s first run in the bytes: header, then each glyph's measures, counts,
// vertices and runs.
size_t firstRunOffset(const FaceGeometry& face, int code) {
  size_t at = 8 + 4;
  for (int c = 0; c < code; ++c)
    at += 6 * 4 + 8 + face.meshes[c].vertices.size() * 24 + face.meshes[c].runs.size() * 12;
  return at + 6 * 4 + 8 + face.meshes[code].vertices.size() * 24;
}
}  // namespace

TEST(FaceFile, TheRealFaceComesBackExactly) {
  const FaceGeometry& face = realFace();
  ASSERT_EQ(face.meshes.size(), size_t(faceGlyphCount));
  FaceGeometry back;
  ASSERT_TRUE(parseFaceGeometry(serialiseFaceGeometry(face), back));
  EXPECT_TRUE(sameGeometry(face, back));
  EXPECT_GT(back.metrics['A'].cellIncX, 0.5f);
  EXPECT_FALSE(back.meshes['A'].runs.empty());
}

TEST(FaceFile, BadFilesAreRefusedWhole) {
  const FaceGeometry& face = realFace();
  const std::vector<uint8_t> good = serialiseFaceGeometry(face);
  const size_t runA = firstRunOffset(face, 'A');
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"cut in the middle", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))});
  cases.push_back({"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  cases.push_back({"a byte too many", good});
  cases.back().bytes.push_back(0);
  cases.push_back({"another tag", good});
  cases.back().bytes[7] = '2';
  cases.push_back({"another glyph count", good});
  cases.back().bytes[8] = 254;
  // 'A''s first run made to reach one vertex past the glyph's own.
  cases.push_back({"a run past its vertices", good});
  {
    const uint32_t count = uint32_t(face.meshes['A'].vertices.size()) - uint32_t(face.meshes['A'].runs[0].first) + 1;
    std::memcpy(&cases.back().bytes[runA + 8], &count, 4);
  }
  for (const Case& c : cases) {
    FaceGeometry back;
    EXPECT_FALSE(parseFaceGeometry(c.bytes, back)) << c.what;
    EXPECT_TRUE(back.meshes.empty()) << c.what;
  }
}
