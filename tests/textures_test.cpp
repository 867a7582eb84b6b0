// Texture set-up in a real offscreen context, from Data folders made for each case.
#include <gtest/gtest.h>

#include "platform/gl.h"

#include <filesystem>
#include <string>

#include "image/rgb_image.h"
#include "image/textures.h"
#include "platform/offscreen_gl.h"
#include "support/image_fixtures.h"

namespace {
// A 24-bit bitmap whose pixel (x, y) is red 10 + x, green 20 + y, blue `tag`.
Bytes bitmap(int32_t width, int32_t height, uint8_t tag) {
  BmpFile f;
  f.width = width, f.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) f.bits.insert(f.bits.end(), {tag, uint8_t(20 + y), uint8_t(10 + x)});
    f.bits.resize(f.bits.size() + (4 - 3 * width % 4) % 4, 0);
  }
  return bmpBytes(f);
}

Bytes unreadable() {
  Bytes bytes = bitmap(2, 2, 0);
  bytes[14] = 108;  // a header form the loader does not read
  return bytes;
}

class Textures : public testing::Test {
 protected:
  void SetUp() override {
    projectRoot = std::filesystem::current_path();
    ASSERT_TRUE(openOffscreenGlContext(64, 64));
    std::string folder = makeScratchFolder();
    data = folder + "/Data";
    ASSERT_TRUE(std::filesystem::create_directory(data));
    std::filesystem::current_path(folder);
    tunnelTexture = particleTexture = textTexture = 0;
  }
  void TearDown() override {
    std::filesystem::current_path(projectRoot);
    closeOffscreenGlContext();
  }
  void put(const char* name, const Bytes& bytes) { writeScratchFile(data, name, bytes); }

  // The next name the context would hand out: unchanged when no texture name was generated.
  GLuint nextName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glDeleteTextures(1, &name);
    return name;
  }

  std::filesystem::path projectRoot;
  std::string data;
};

GLint levelParameter(GLuint texture, GLenum which) {
  GLint value = -1;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &value);
  return value;
}

GLint filter(GLuint texture, GLenum which) {
  GLint value = -1;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
  return value;
}

// Texels as GL holds them, tightly packed, bottom row first.
Bytes texels(GLuint texture, int32_t width, int32_t height) {
  Bytes out(size_t(width) * height * 3);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, out.data());
  return out;
}

Bytes expectedTexels(int32_t width, int32_t height, uint8_t tag) {
  Bytes out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out.insert(out.end(), {uint8_t(10 + x), uint8_t(20 + y), tag});
  }
  return out;
}

TEST_F(Textures, AllThreeMadeEachWithItsOwnSize) {
  put("kina.bmp", bitmap(3, 2, 1));  // width 3: rows of 9 bytes, not a multiple of 4
  put("Particle.bmp", bitmap(5, 3, 2));
  put("Kalo4.bmp", bitmap(4, 4, 3));
  BoxCapture boxes;
  ASSERT_EQ(loadTextures(), 1);
  GLuint names[3] = {tunnelTexture, particleTexture, textTexture};
  EXPECT_TRUE(names[0] && names[1] && names[2]);
  EXPECT_NE(names[0], names[1]);
  EXPECT_NE(names[1], names[2]);
  EXPECT_NE(names[0], names[2]);
  const int32_t sizes[3][2] = {{3, 2}, {5, 3}, {4, 4}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(levelParameter(names[i], GL_TEXTURE_WIDTH), sizes[i][0]);
    EXPECT_EQ(levelParameter(names[i], GL_TEXTURE_HEIGHT), sizes[i][1]);
    EXPECT_EQ(filter(names[i], GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(filter(names[i], GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(texels(names[i], sizes[i][0], sizes[i][1]),
              expectedTexels(sizes[i][0], sizes[i][1], uint8_t(i + 1)));
  }
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Textures, MissingParticleLeavesItsNameAndSaysNothing) {
  put("kina.bmp", bitmap(2, 2, 1));
  put("Kalo4.bmp", bitmap(2, 2, 3));
  particleTexture = 77;  // the name from a previous context
  BoxCapture boxes;
  EXPECT_EQ(loadTextures(), 1);
  EXPECT_EQ(particleTexture, 77u);
  EXPECT_TRUE(glIsTexture(tunnelTexture) && glIsTexture(textTexture));
  EXPECT_TRUE(boxes.texts.empty());
}

// The loader's own message, but no failure of the set-up: the particles are optional.
TEST_F(Textures, UnreadableParticleShowsTheLoaderMessageOnly) {
  put("kina.bmp", bitmap(2, 2, 1));
  put("Particle.bmp", unreadable());
  put("Kalo4.bmp", bitmap(2, 2, 3));
  BoxCapture boxes;
  EXPECT_EQ(loadTextures(), 1);
  EXPECT_EQ(particleTexture, 0u);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Unknown DIB file format."});
}

// The other files are not even opened: their faults would show a box.
TEST_F(Textures, MissingTunnelFailsBeforeAnyTexture) {
  put("Particle.bmp", unreadable());
  put("Kalo4.bmp", unreadable());
  GLuint before = nextName();
  BoxCapture boxes;
  EXPECT_EQ(loadTextures(), 0);
  EXPECT_EQ(tunnelTexture, 0u);
  EXPECT_EQ(particleTexture, 0u);
  EXPECT_EQ(textTexture, 0u);
  EXPECT_EQ(nextName(), before + 1);
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(Textures, MissingTextFailsAfterTunnelAndParticle) {
  put("kina.bmp", bitmap(2, 2, 1));
  put("Particle.bmp", bitmap(1, 1, 2));
  BoxCapture boxes;
  EXPECT_EQ(loadTextures(), 0);
  EXPECT_TRUE(glIsTexture(tunnelTexture));
  EXPECT_TRUE(glIsTexture(particleTexture));
  EXPECT_EQ(textTexture, 0u);
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(Textures, UnreadableTunnelFailsWithTheLoaderMessage) {
  put("kina.bmp", unreadable());
  put("Kalo4.bmp", bitmap(2, 2, 3));
  BoxCapture boxes;
  EXPECT_EQ(loadTextures(), 0);
  EXPECT_EQ(tunnelTexture, 0u);
  EXPECT_EQ(textTexture, 0u);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Unknown DIB file format."});
}

// A folder or a device where a bitmap should be holds no picture: it is missing, without a box.
TEST_F(Textures, FolderInPlaceOfABitmapCountsAsMissing) {
  namespace fs = std::filesystem;
  put("kina.bmp", bitmap(2, 2, 1));
  put("Kalo4.bmp", bitmap(2, 2, 3));
  const fs::path particle = fs::path(data) / "Particle.bmp";
  BoxCapture boxes;
  ASSERT_TRUE(fs::create_directory(particle));
  EXPECT_EQ(loadTextures(), 1);
  fs::remove(particle);
  if (fs::exists("/dev/null")) {  // where the system shows its devices as files
    fs::create_symlink("/dev/null", particle);
    EXPECT_EQ(loadTextures(), 1);
  }
  EXPECT_EQ(particleTexture, 0u);
  fs::remove(fs::path(data) / "kina.bmp");
  ASSERT_TRUE(fs::create_directory(fs::path(data) / "kina.bmp"));
  EXPECT_EQ(loadTextures(), 0);
  EXPECT_TRUE(boxes.texts.empty());
}

#ifndef _WIN32
// A file that is there but cannot be opened (here a link that leads round in a circle, which
// refuses even root, as a file without read permission refuses other users) is no missing
// file: a required one is named with the system's reason, an optional one said on stderr.
TEST_F(Textures, RefusedFilesAreNamedWithTheSystemsReason) {
  namespace fs = std::filesystem;
  put("Kalo4.bmp", bitmap(2, 2, 3));
  put("kina.bmp", bitmap(2, 2, 1));
  fs::create_symlink("Particle.bmp", fs::path(data) / "Particle.bmp");
  BoxCapture boxes;
  testing::internal::CaptureStderr();
  EXPECT_EQ(loadTextures(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "VRK: Data/Particle.bmp: Too many levels of symbolic links; the particles are drawn without it.\n");
  EXPECT_EQ(particleTexture, 0u);
  EXPECT_TRUE(boxes.texts.empty());

  fs::remove(fs::path(data) / "kina.bmp");
  fs::create_symlink("kina.bmp", fs::path(data) / "kina.bmp");
  EXPECT_EQ(loadTextures(), 0);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{
                             "Failed to open DIB file Data/kina.bmp.\nToo many levels of symbolic links."});
}
#endif

TEST(LoadBitmapIfPresent, NullNameGivesNull) {
  BoxCapture boxes;
  EXPECT_EQ(loadBitmapIfPresent(nullptr), nullptr);
  EXPECT_TRUE(boxes.texts.empty());
}
}  // namespace
