#include "platform/glyph_outlines.h"

#include "platform/outline_flattening.h"

#include "platform/win32/windows_api.h"

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <string>
#include <vector>

namespace {
// The font the demo asks for, and the families known to share its advances, so that every text
// keeps the width its layout was made for.
constexpr const char* requestedFamily = "Arial";
constexpr const char* metricFamilies[] = {"Arial", "Liberation Sans", "Arimo"};
constexpr const char* standInFamily = "Liberation Sans";
constexpr int boldWeightClass = 700;

struct FaceState {
  bool chosen = false;
  OutlineFaceChoice choice;
  std::string requestName;  // the name that gave the chosen face, asked for every read
  int emSize = 2048;        // asked at its own em size, a face's outlines come in font units
} faceState;

// A memory DC with a bold face selected; the font is released with the DC.
struct SelectedFace {
  HDC dc = nullptr;
  HFONT font = nullptr;
};

SelectedFace selectBoldFace(const char* family, int emSize) {
  SelectedFace face;
  face.dc = CreateCompatibleDC(nullptr);
  if (!face.dc) return face;
  face.font =
      CreateFontA(-emSize, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                  CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, family);
  if (face.font) SelectObject(face.dc, face.font);
  return face;
}

void releaseFace(SelectedFace& face) {
  if (face.dc) DeleteDC(face.dc);  // the font is no longer selected once its DC is gone
  if (face.font) DeleteObject(face.font);
  face = SelectedFace{};
}

// The weight class the face's own file declares: a bold made by emboldening a regular face has the
// regular's advances, so the requested weight alone proves nothing.
int weightClassOfFile(HDC dc) {
  constexpr DWORD os2Tag = 'O' | 'S' << 8 | '/' << 16 | '2' << 24;
  unsigned char bigEndian[2] = {};
  if (GetFontData(dc, os2Tag, 4, bigEndian, 2) != 2) return 0;
  return bigEndian[0] << 8 | bigEndian[1];
}

// The file GDI took the face from, through gdi32's font file query where it has one.
struct FontRealizationInfo {
  DWORD size, flags, cacheNumber, instanceId, fileCount;
  WORD faceIndex, simulations;
};
struct FontFileInfo {
  FILETIME writeTime;
  LARGE_INTEGER size;
  WCHAR path[MAX_PATH + 8];
};
using RealizationQuery = BOOL(WINAPI*)(HDC, FontRealizationInfo*);
using FileInfoQuery = BOOL(WINAPI*)(DWORD, DWORD, FontFileInfo*, SIZE_T, SIZE_T*);

// Looked up by name: older systems lack them, and the face is usable without its file name.
template <typename Function>
Function gdiFunction(const char* name) {
  const FARPROC address = GetProcAddress(GetModuleHandleA("gdi32.dll"), name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

void readFaceFile(HDC dc, OutlineFaceChoice& choice) {
  const auto realization = gdiFunction<RealizationQuery>("GetFontRealizationInfo");
  const auto fileInfo = gdiFunction<FileInfoQuery>("GetFontFileInfo");
  FontRealizationInfo info{};
  info.size = sizeof info;
  if (!realization || !fileInfo || !realization(dc, &info)) return;
  FontFileInfo file{};
  SIZE_T needed = 0;
  if (!fileInfo(info.instanceId, 0, &file, sizeof file, &needed)) return;
  const WCHAR* path = file.path;
  if (wcsncmp(path, L"\\??\\", 4) == 0) path += 4;  // the kernel's prefix, not part of the name
  char utf8[4 * MAX_PATH];
  if (WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, sizeof utf8, nullptr, nullptr) > 0)
    choice.file = utf8;
  choice.index = info.faceIndex;
}

bool isMetricFamily(const std::string& family) {
  for (const char* name : metricFamilies)
    if (lstrcmpiA(family.c_str(), name) == 0) return true;
  return false;
}

// What GDI really gave for the name: it substitutes silently, so the caller checks.
OutlineFaceChoice describeBoldFace(const char* family, int* emSize) {
  OutlineFaceChoice choice;
  SelectedFace face = selectBoldFace(family, 12);
  const UINT size = face.font ? GetOutlineTextMetricsA(face.dc, 0, nullptr) : 0;
  std::vector<char> bytes(size);
  auto* metrics = reinterpret_cast<OUTLINETEXTMETRICA*>(bytes.data());
  // Only scalable outline faces have these metrics.
  if (size >= sizeof(OUTLINETEXTMETRICA) && GetOutlineTextMetricsA(face.dc, size, metrics)) {
    choice.found = true;
    choice.family = bytes.data() + reinterpret_cast<size_t>(metrics->otmpFamilyName);
    choice.style = bytes.data() + reinterpret_cast<size_t>(metrics->otmpStyleName);
    readFaceFile(face.dc, choice);
    if (choice.file.empty())
      choice.file = bytes.data() + reinterpret_cast<size_t>(metrics->otmpFaceName);
    choice.metricCompatible =
        isMetricFamily(choice.family) && weightClassOfFile(face.dc) >= boldWeightClass;
    if (metrics->otmEMSquare > 0 && metrics->otmEMSquare <= 16384)
      *emSize = int(metrics->otmEMSquare);
  }
  releaseFace(face);
  return choice;
}

// A native outline being walked: the flattened contours and the box of every point the face stores,
// on and off the curve, which is what the face's own metrics measure.
struct NativeWalk {
  OutlineBuilder builder;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool anyPoint = false;
};

// GDI's 16.16 fixed point, exact in a double; each point read widens the box.
OutlinePoint readPoint(NativeWalk& walk, const POINTFX& fixed) {
  const OutlinePoint point = {fixed.x.value + fixed.x.fract / 65536.0,
                              fixed.y.value + fixed.y.fract / 65536.0};
  if (!walk.anyPoint) {
    walk.minX = walk.maxX = point.x;
    walk.minY = walk.maxY = point.y;
    walk.anyPoint = true;
  }
  walk.minX = std::min(walk.minX, point.x);
  walk.maxX = std::max(walk.maxX, point.x);
  walk.minY = std::min(walk.minY, point.y);
  walk.maxY = std::max(walk.maxY, point.y);
  return point;
}

// A run of quadratic B-spline points: between two control points lies an implied on-curve point
// halfway, and the run's last point is on the curve.
void addQuadraticSpline(NativeWalk& walk, const POINTFX* points, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    const OutlinePoint control = readPoint(walk, points[i]);
    OutlinePoint end = readPoint(walk, points[i + 1]);
    if (i + 2 < count) end = {(control.x + end.x) / 2, (control.y + end.y) / 2};
    outlineConicTo(walk.builder, control.x, control.y, end.x, end.y);
  }
}

void addCubicSpline(NativeWalk& walk, const POINTFX* points, int count) {
  for (int i = 0; i + 2 < count; i += 3) {
    const OutlinePoint a = readPoint(walk, points[i]);
    const OutlinePoint b = readPoint(walk, points[i + 1]);
    const OutlinePoint end = readPoint(walk, points[i + 2]);
    outlineCubicTo(walk.builder, a.x, a.y, b.x, b.y, end.x, end.y);
  }
}

void addLines(NativeWalk& walk, const POINTFX* points, int count) {
  for (int i = 0; i < count; ++i) {
    const OutlinePoint end = readPoint(walk, points[i]);
    outlineLineTo(walk.builder, end.x, end.y);
  }
}

// Walks GDI's native outline: polygons, each a start point and runs of lines and splines, closed
// back to the start.
void walkNativeOutline(const std::vector<unsigned char>& buffer, NativeWalk& walk) {
  const unsigned char* at = buffer.data();
  const unsigned char* end = at + buffer.size();
  while (at + sizeof(TTPOLYGONHEADER) <= end) {
    const auto* polygon = reinterpret_cast<const TTPOLYGONHEADER*>(at);
    if (polygon->cb < sizeof(TTPOLYGONHEADER)) return;
    const unsigned char* polygonEnd = at + std::min<size_t>(polygon->cb, end - at);
    const OutlinePoint start = readPoint(walk, polygon->pfxStart);
    outlineMoveTo(walk.builder, start.x, start.y);
    for (const unsigned char* run = at + sizeof(TTPOLYGONHEADER);
         run + offsetof(TTPOLYCURVE, apfx) <= polygonEnd;) {
      const auto* curve = reinterpret_cast<const TTPOLYCURVE*>(run);
      const unsigned char* runEnd =
          reinterpret_cast<const unsigned char*>(curve->apfx + curve->cpfx);
      if (runEnd > polygonEnd) break;
      if (curve->wType == TT_PRIM_LINE) addLines(walk, curve->apfx, curve->cpfx);
      if (curve->wType == TT_PRIM_QSPLINE) addQuadraticSpline(walk, curve->apfx, curve->cpfx);
      if (curve->wType == TT_PRIM_CSPLINE) addCubicSpline(walk, curve->apfx, curve->cpfx);
      run = runEnd;
    }
    at = polygonEnd;
  }
}

// The glyph of a Unicode character, or the face's missing-glyph shape (glyph 0) when it has none,
// asked by index: by character, GDI gives its default character, which need not be glyph 0.
UINT glyphIndexOf(HDC dc, uint32_t unicode) {
  WCHAR character = WCHAR(unicode);
  WORD index = 0xFFFF;
  if (unicode > 0xFFFF ||
      GetGlyphIndicesW(dc, &character, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR ||
      index == 0xFFFF)
    return 0;
  return index;
}

constexpr MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// At the em size the advance is in font units, exact.
float emAdvanceOfGlyph(HDC dc, UINT index) {
  GLYPHMETRICS metrics{};
  if (GetGlyphOutlineW(dc, index, GGO_METRICS | GGO_UNHINTED | GGO_GLYPH_INDEX, &metrics, 0,
                       nullptr, &identity) == GDI_ERROR)
    return 0.0f;
  return float(double(metrics.gmCellIncX) / faceState.emSize);
}

// Unhinted, in the face's own units: the design outline, untouched by grid fitting.
std::vector<unsigned char> nativeOutlineOf(HDC dc, UINT index) {
  constexpr UINT format = GGO_NATIVE | GGO_UNHINTED | GGO_GLYPH_INDEX;
  GLYPHMETRICS metrics{};
  const DWORD size = GetGlyphOutlineW(dc, index, format, &metrics, 0, nullptr, &identity);
  if (size == GDI_ERROR || size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (GetGlyphOutlineW(dc, index, format, &metrics, size, buffer.data(), &identity) == GDI_ERROR)
    return {};
  return buffer;
}

void loadGlyph(HDC dc, uint8_t code, GlyphOutline& glyph) {
  glyph = GlyphOutline{};
  const UINT index = glyphIndexOf(dc, codePage1252ToUnicode(code));
  glyph.advance = emAdvanceOfGlyph(dc, index);
  const std::vector<unsigned char> buffer = nativeOutlineOf(dc, index);
  const double emScale = 1.0 / faceState.emSize;
  NativeWalk walk;
  walkNativeOutline(buffer, walk);
  // The inked box is the box of the stored points, as the face's metrics define it: GDI's own black
  // box is a 1x1 cell for a blank glyph and is cut to the face's descent for some.
  glyph.blackBoxX = float((walk.maxX - walk.minX) * emScale);
  glyph.blackBoxY = float((walk.maxY - walk.minY) * emScale);
  glyph.originX = float(walk.minX * emScale);
  glyph.originY = float(walk.maxY * emScale);
  finishContours(walk.builder, outlineFillsOnRight(walk.builder), emScale, glyph.contours);
}
}  // namespace

const OutlineFaceChoice& chooseOutlineFace() {
  if (faceState.chosen) return faceState.choice;
  faceState.chosen = true;
  // Keep GDI's answer only when it is the face asked for or one with the same advances; otherwise
  // name the stand-in outright, and failing that take what GDI gives and still draw.
  faceState.requestName = requestedFamily;
  faceState.choice = describeBoldFace(requestedFamily, &faceState.emSize);
  if (!faceState.choice.metricCompatible) {
    int emSize = faceState.emSize;
    OutlineFaceChoice standIn = describeBoldFace(standInFamily, &emSize);
    if (standIn.metricCompatible) {
      faceState.choice = standIn;
      faceState.requestName = standInFamily;
      faceState.emSize = emSize;
    }
  }
  return faceState.choice;
}

bool loadCodePageOutlines(int count, std::vector<GlyphOutline>& glyphs) {
  glyphs.clear();
  if (!chooseOutlineFace().found) return false;
  SelectedFace face = selectBoldFace(faceState.requestName.c_str(), faceState.emSize);
  if (!face.font) {
    releaseFace(face);
    return false;
  }
  glyphs.resize(std::clamp(count, 0, 255));
  for (size_t code = 0; code < glyphs.size(); ++code)
    loadGlyph(face.dc, uint8_t(code), glyphs[code]);
  releaseFace(face);
  return true;
}

float faceAdvanceOfCharacter(uint32_t unicode) {
  if (!chooseOutlineFace().found) return 0.0f;
  SelectedFace face = selectBoldFace(faceState.requestName.c_str(), faceState.emSize);
  const float em = face.font ? emAdvanceOfGlyph(face.dc, glyphIndexOf(face.dc, unicode)) : 0.0f;
  releaseFace(face);
  return em;
}
