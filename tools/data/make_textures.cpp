// Makes the demo's three bitmaps: the tunnel wall "kina.bmp", the spark "Particle.bmp" and the
// text surface "Kalo4.bmp". Each is written in a different DIB encoding (24-bit with the
// 40-byte header, 8-bit palette with the 12-byte core header, 8-bit palette with the 40-byte
// header and a short colour table), so that loading the demo's own data walks the loader's
// main paths. Standard library only; the pictures are fully determined by this file.
//
//   make_textures [OUT_DIR]     (default: Data)

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// How a picture is stored: the DIB header form, and for palette pictures the colour table.
struct BmpForm {
  int headerSize;              // 12 (core) or 40 (info)
  int bitCount;                // 8 or 24
  std::vector<Rgb> palette;    // written only for 8-bit pictures
};

// Pixels are held top row first, as they are made; the file wants the bottom row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> rgb;        // 24-bit pictures
  std::vector<uint8_t> index;  // palette pictures
};

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::vector<uint8_t> encodeBmp(const Picture& pic, const BmpForm& form) {
  const int bytesPerPixel = form.bitCount / 8;
  const int rowBytes = (pic.width * bytesPerPixel + 3) & ~3;
  const int tableEntry = form.headerSize == 12 ? 3 : 4;
  const int tableBytes = form.bitCount == 8 ? int(form.palette.size()) * tableEntry : 0;
  const uint32_t bitsOffset = 14 + form.headerSize + tableBytes;
  const uint32_t imageBytes = uint32_t(rowBytes) * pic.height;

  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  put32(out, bitsOffset + imageBytes);
  put32(out, 0);
  put32(out, bitsOffset);
  put32(out, form.headerSize);
  if (form.headerSize == 12) {
    put16(out, pic.width);
    put16(out, pic.height);
    put16(out, 1);
    put16(out, form.bitCount);
  } else {
    put32(out, pic.width);
    put32(out, pic.height);
    put16(out, 1);
    put16(out, form.bitCount);
    put32(out, 0);  // uncompressed
    put32(out, imageBytes);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    // A short table is declared through "colours used"; a full one leaves it at 0.
    const uint32_t used = form.bitCount == 8 && form.palette.size() < 256 ? form.palette.size() : 0;
    put32(out, used);
    put32(out, 0);
  }
  if (form.bitCount == 8) {
    for (const Rgb& c : form.palette) {
      out.push_back(c.b);
      out.push_back(c.g);
      out.push_back(c.r);
      if (tableEntry == 4) out.push_back(0);
    }
  }
  for (int y = pic.height - 1; y >= 0; --y) {
    const size_t rowStart = out.size();
    for (int x = 0; x < pic.width; ++x) {
      const size_t i = size_t(y) * pic.width + x;
      if (form.bitCount == 8) {
        out.push_back(pic.index[i]);
      } else {
        out.push_back(pic.rgb[i].b);
        out.push_back(pic.rgb[i].g);
        out.push_back(pic.rgb[i].r);
      }
    }
    while (out.size() - rowStart < size_t(rowBytes)) out.push_back(0);
  }
  return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

uint8_t toByte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// --- Periodic noise: every lattice index wraps, so the pictures tile seamlessly. ---

uint32_t hash3(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ uint32_t(seed) * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return h;
}

double unitHash(int x, int y, int seed) { return (hash3(x, y, seed) & 0xFFFFFF) / double(0xFFFFFF); }

int wrap(int i, int period) { return ((i % period) + period) % period; }

double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise over a lattice of period x period cells spanning the unit square.
double periodicNoise(double u, double v, int period, int seed) {
  const double x = u * period, y = v * period;
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const double fx = smooth(x - x0), fy = smooth(y - y0);
  auto at = [&](int dx, int dy) { return unitHash(wrap(x0 + dx, period), wrap(y0 + dy, period), seed); };
  const double top = at(0, 0) + (at(1, 0) - at(0, 0)) * fx;
  const double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * fx;
  return top + (bottom - top) * fy;
}

double periodicFbm(double u, double v, int basePeriod, int octaves, int seed) {
  double sum = 0.0, amp = 0.5, norm = 0.0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * periodicNoise(u, v, basePeriod << o, seed + o);
    norm += amp;
    amp *= 0.5;
  }
  return sum / norm;
}

// Distances to the nearest and second-nearest feature point of a wrapped cell grid; their
// difference is small along the seams between cells, which become the joints of the stones.
struct CellHit {
  double f1, f2;
  int cellId;
};

CellHit periodicCells(double u, double v, int cells, int seed) {
  const double x = u * cells, y = v * cells;
  const int cx = int(std::floor(x)), cy = int(std::floor(y));
  CellHit hit{1e9, 1e9, 0};
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int gx = cx + dx, gy = cy + dy;
      const int wx = wrap(gx, cells), wy = wrap(gy, cells);
      const double px = gx + 0.15 + 0.7 * unitHash(wx, wy, seed);
      const double py = gy + 0.15 + 0.7 * unitHash(wx, wy, seed + 101);
      const double d = std::hypot(px - x, py - y);
      if (d < hit.f1) {
        hit.f2 = hit.f1;
        hit.f1 = d;
        hit.cellId = wy * cells + wx;
      } else if (d < hit.f2) {
        hit.f2 = d;
      }
    }
  }
  return hit;
}

// The tunnel wall: pale stone blocks with dark joints, grain and worn spots, tinted only
// lightly so that the tunnel's own colour cycle stays visible through modulation.
Picture makeTunnelWall(int size) {
  Picture pic;
  pic.width = pic.height = size;
  pic.rgb.resize(size_t(size) * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double u = (x + 0.5) / size, v = (y + 0.5) / size;
      const CellHit cell = periodicCells(u, v, 5, 7);
      const double joint = std::clamp((cell.f2 - cell.f1) / 0.09, 0.0, 1.0);
      const double grain = periodicFbm(u, v, 8, 5, 11);
      const double fine = periodicNoise(u, v, 64, 23);
      const double stoneShade = 0.82 + 0.14 * unitHash(cell.cellId, 0, 31);
      // Concentric rings etched into each stone around its feature point.
      const double etch = 0.5 + 0.5 * std::cos(cell.f1 * 38.0);
      double light = stoneShade * (0.78 + 0.30 * grain) + 0.05 * (fine - 0.5) - 0.06 * etch * (1.0 - cell.f1);
      light *= 0.40 + 0.60 * smooth(joint);
      const double warm = periodicFbm(u, v, 4, 3, 41) - 0.5;
      pic.rgb[size_t(y) * size + x] = {toByte(light * (1.0 + 0.10 * warm)), toByte(light),
                                      toByte(light * (1.0 - 0.10 * warm))};
    }
  }
  return pic;
}

// The spark: a round glow, white in the middle and fading to black at the rim, in 256 greys.
Picture makeSpark(int size, std::vector<Rgb>& palette) {
  Picture pic;
  pic.width = pic.height = size;
  pic.index.resize(size_t(size) * size);
  palette.clear();
  for (int i = 0; i < 256; ++i) palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
  const double centre = size / 2.0, radius = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double r = std::hypot(x + 0.5 - centre, y + 0.5 - centre) / radius;
      const double glow = r >= 1.0 ? 0.0 : std::pow(1.0 - r, 2.2) * 0.85 + 0.15 * std::exp(-r * r * 40.0);
      pic.index[size_t(y) * size + x] = toByte(glow / 1.0);
    }
  }
  return pic;
}

// The text surface: glyphs sample one texel near a corner (they carry no coordinates of
// their own), so the corners are white and the text shows exactly the colours its effects
// set; the middle holds a small pattern in a 32-colour table.
Picture makeTextSurface(int size, std::vector<Rgb>& palette) {
  Picture pic;
  pic.width = pic.height = size;
  pic.index.resize(size_t(size) * size);
  palette.clear();
  for (int i = 0; i < 32; ++i) {
    const double t = i / 31.0;  // 0: deep blue middle, 1: white corners
    palette.push_back({toByte(0.15 + 0.85 * t * t), toByte(0.25 + 0.75 * t), toByte(0.55 + 0.45 * t)});
  }
  const double centre = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = std::fabs(x + 0.5 - centre) / centre, dy = std::fabs(y + 0.5 - centre) / centre;
      const double diamond = (dx + dy) / 2.0;   // 0 in the middle, 1 in the corners
      const double ripple = 0.06 * std::cos(std::max(dx, dy) * 18.0);
      const double t = std::clamp(smooth(std::clamp((diamond - 0.15) / 0.6, 0.0, 1.0)) + ripple * (1.0 - diamond), 0.0, 1.0);
      pic.index[size_t(y) * size + x] = uint8_t(std::lround(t * 31.0));
    }
  }
  return pic;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "Data";

  const Picture wall = makeTunnelWall(256);
  BmpForm wallForm{40, 24, {}};

  BmpForm sparkForm{12, 8, {}};
  const Picture spark = makeSpark(64, sparkForm.palette);

  BmpForm textForm{40, 8, {}};
  const Picture text = makeTextSurface(64, textForm.palette);

  bool ok = writeFile(dir + "/kina.bmp", encodeBmp(wall, wallForm));
  ok = writeFile(dir + "/Particle.bmp", encodeBmp(spark, sparkForm)) && ok;
  ok = writeFile(dir + "/Kalo4.bmp", encodeBmp(text, textForm)) && ok;
  if (!ok) {
    std::fprintf(stderr, "make_textures: cannot write the bitmaps into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
