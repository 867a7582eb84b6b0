#include "platform/glyph_outlines.h"
#include "platform/outline_flattening.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cstring>

namespace {
// The font the demo asks for, and the families known to share its advances, so that every
// text keeps the width its layout was made for.
constexpr const char* requestedFamily = "Arial";
constexpr const char* metricFamilies[] = {"Arial", "Liberation Sans", "Arimo"};
constexpr const char* standInFamily = "Liberation Sans";

struct FaceState {
  bool chosen = false;
  OutlineFaceChoice choice;
} faceState;

bool isMetricFamily(const char* family) {
  for (const char* name : metricFamilies)
    if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(family),
                           reinterpret_cast<const FcChar8*>(name)) == 0)
      return true;
  return false;
}

// Asks fontconfig for a bold scalable face of the family; it always answers with something,
// so the caller checks what came back.
OutlineFaceChoice matchBoldFace(FcConfig* config, const char* family) {
  OutlineFaceChoice choice;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return choice;

  FcChar8* file = nullptr;
  FcChar8* name = nullptr;
  FcChar8* style = nullptr;
  FcBool outline = FcFalse;
  int weight = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
      FcPatternGetBool(match, FC_OUTLINE, 0, &outline) == FcResultMatch && outline) {
    choice.found = true;
    choice.file = reinterpret_cast<const char*>(file);
    choice.family = reinterpret_cast<const char*>(name);
    if (FcPatternGetString(match, FC_STYLE, 0, &style) == FcResultMatch)
      choice.style = reinterpret_cast<const char*>(style);
    FcPatternGetInteger(match, FC_INDEX, 0, &choice.index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    // A family can list several names ("DejaVu Sans", "DejaVu Sans Condensed"): any may match.
    bool metricFamily = false;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
      metricFamily = metricFamily || isMetricFamily(reinterpret_cast<const char*>(name));
    // A regular face of the right family has other advances than the bold one.
    choice.metricCompatible = metricFamily && weight >= FC_WEIGHT_BOLD;
  }
  FcPatternDestroy(match);
  return choice;
}

uint32_t unitsPerEm(FT_Face face) { return face->units_per_EM ? face->units_per_EM : 2048; }

bool openChosenFace(FT_Library* library, FT_Face* face) {
  const OutlineFaceChoice& choice = chooseOutlineFace();
  if (!choice.found || FT_Init_FreeType(library) != 0) return false;
  if (FT_New_Face(*library, choice.file.c_str(), choice.index, face) != 0) {
    FT_Done_FreeType(*library);
    return false;
  }
  FT_Select_Charmap(*face, FT_ENCODING_UNICODE);
  return true;
}

// FreeType's outline walker hands each segment over with the outline being built as user data.
// It runs with coordinates doubled (shift 1): the on-curve points it implies halfway between two
// controls then keep their half units, as every other outline reader gives them.
OutlineBuilder& builderOf(void* user) { return *static_cast<OutlineBuilder*>(user); }

double unit(FT_Pos doubled) { return double(doubled) / 2; }

int moveTo(const FT_Vector* to, void* user) {
  outlineMoveTo(builderOf(user), unit(to->x), unit(to->y));
  return 0;
}

int lineTo(const FT_Vector* to, void* user) {
  outlineLineTo(builderOf(user), unit(to->x), unit(to->y));
  return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  outlineConicTo(builderOf(user), unit(control->x), unit(control->y), unit(to->x), unit(to->y));
  return 0;
}

int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to,
            void* user) {
  outlineCubicTo(builderOf(user), unit(control1->x), unit(control1->y), unit(control2->x),
                 unit(control2->y), unit(to->x), unit(to->y));
  return 0;
}

void loadGlyph(FT_Face face, uint8_t code, GlyphOutline& glyph) {
  glyph = GlyphOutline{};
  const FT_UInt index = FT_Get_Char_Index(face, codePage1252ToUnicode(code));
  // Unscaled and unhinted: the design outline in font units, untouched by grid fitting.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
    return;
  const FT_GlyphSlot slot = face->glyph;
  const double emScale = 1.0 / unitsPerEm(face);
  glyph.advance = float(slot->metrics.horiAdvance * emScale);
  glyph.blackBoxX = float(slot->metrics.width * emScale);
  glyph.blackBoxY = float(slot->metrics.height * emScale);
  glyph.originX = float(slot->metrics.horiBearingX * emScale);
  glyph.originY = float(slot->metrics.horiBearingY * emScale);
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_contours == 0) return;

  const FT_Outline_Funcs walker = {moveTo, lineTo, conicTo, cubicTo, 1, 0};
  OutlineBuilder builder;
  if (FT_Outline_Decompose(&slot->outline, &walker, &builder) != 0) return;
  const bool fillOnRight =
      FT_Outline_Get_Orientation(&slot->outline) == FT_ORIENTATION_FILL_RIGHT;
  finishContours(builder, fillOnRight, emScale, glyph.contours);
}
}  // namespace

const OutlineFaceChoice& chooseOutlineFace() {
  if (faceState.chosen) return faceState.choice;
  faceState.chosen = true;
  // A configuration of our own, never the process's: other users of fontconfig in the process
  // (on Wayland the window decorations SDL draws through libdecor) keep theirs.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return faceState.choice;
  // fontconfig substitutes silently where nothing matches: keep its answer only when it is
  // the face asked for or one with the same advances; otherwise name the stand-in outright,
  // and failing that take the best bold sans face there is and still draw.
  OutlineFaceChoice choice = matchBoldFace(config, requestedFamily);
  if (!choice.metricCompatible) {
    OutlineFaceChoice standIn = matchBoldFace(config, standInFamily);
    choice = standIn.metricCompatible ? standIn : matchBoldFace(config, "sans-serif");
  }
  faceState.choice = choice;
  // The answer is kept and fontconfig is not asked again: the configuration goes.
  FcConfigDestroy(config);
  return faceState.choice;
}

bool loadCodePageOutlines(int count, std::vector<GlyphOutline>& glyphs) {
  glyphs.clear();
  FT_Library library;
  FT_Face face;
  if (!openChosenFace(&library, &face)) return false;
  glyphs.resize(std::clamp(count, 0, 255));
  for (size_t code = 0; code < glyphs.size(); ++code) loadGlyph(face, uint8_t(code), glyphs[code]);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return true;
}

float faceAdvanceOfCharacter(uint32_t unicode) {
  FT_Library library;
  FT_Face face;
  if (!openChosenFace(&library, &face)) return 0.0f;
  FT_Fixed advance = 0;
  FT_Get_Advance(face, FT_Get_Char_Index(face, unicode), FT_LOAD_NO_SCALE, &advance);
  const float em = float(double(advance) / unitsPerEm(face));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return em;
}
