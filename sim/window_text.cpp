/*
 * Turns one line of text into an 8-bit coverage bitmap. Loading asks fontconfig for the file that
 * best matches a pattern and opens it with FreeType; rendering measures the text in a first pass
 * and draws the glyphs in a second. Both work on the one face kept in Impl, so rendering before a
 * successful load gives an empty bitmap.
 */
#include "sim/window_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace sim {

struct LabelFont::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  // The face goes first: closing the library also destroys its faces, so the other order would
  // release the face twice.
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

LabelFont::LabelFont() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
LabelFont::~LabelFont() = default;

bool LabelFont::loaded() const { return impl_->face != nullptr; }

bool LabelFont::load(const std::string& pattern, std::string* why) {
  std::string path;
  if (FcInit()) {
    FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (want) {
      // Both substitutions have to come before the match, which expects a pattern completed by the
      // configuration and the defaults.
      FcConfigSubstitute(nullptr, want, FcMatchPattern);
      FcDefaultSubstitute(want);
      FcResult result = FcResultNoMatch;
      FcPattern* match = FcFontMatch(nullptr, want, &result);
      FcChar8* file = nullptr;
      if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        // Copied now, because the string belongs to `match` and goes away with it below.
        path = reinterpret_cast<const char*>(file);
      }
      if (match) FcPatternDestroy(match);
      FcPatternDestroy(want);
    }
  }
  if (path.empty()) {
    *why = "no font for \"" + pattern + "\" (install fonts-dejavu-core)";
    return false;
  }
  if (FT_Init_FreeType(&impl_->library) != 0 ||
      FT_New_Face(impl_->library, path.c_str(), 0, &impl_->face) != 0) {
    // loaded() and render() judge by the face alone, so it must be null after a failure.
    impl_->face = nullptr;
    *why = "cannot open the font " + path;
    return false;
  }
  return true;
}

LabelBitmap LabelFont::render(const std::string& text, int pixel_size) {
  LabelBitmap bitmap;
  FT_Face face = impl_->face;
  if (!face || pixel_size <= 0 || FT_Set_Pixel_Sizes(face, 0, pixel_size) != 0) return bitmap;

  // FreeType's metrics are in 64ths of a pixel, and the descender is negative below the baseline:
  // 960 and -320 give 15 and 5, a height of 20.
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  const int descent = static_cast<int>(-face->size->metrics.descender >> 6);
  int width = 0;
  for (unsigned char c : text) {
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) {
      width += static_cast<int>(face->glyph->advance.x >> 6);
    }
  }
  // At least one pixel each way, so empty text gives a bitmap one pixel wide, unlike the 0 by 0 of
  // a failure.
  bitmap.width = std::max(width, 1);
  bitmap.height = std::max(ascent + descent, 1);
  bitmap.coverage.assign(static_cast<std::size_t>(bitmap.width) * bitmap.height, 0);

  int pen = 0;
  for (unsigned char c : text) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& source = glyph->bitmap;
    for (unsigned row = 0; row < source.rows; ++row) {
      // The baseline lies `ascent` rows down: with ascent 15 and a glyph top of 11, its first row
      // lands on y = 4. Pixels outside the bitmap are dropped.
      const int y = ascent - glyph->bitmap_top + static_cast<int>(row);
      if (y < 0 || y >= bitmap.height) continue;
      for (unsigned col = 0; col < source.width; ++col) {
        const int x = pen + glyph->bitmap_left + static_cast<int>(col);
        if (x < 0 || x >= bitmap.width) continue;
        std::uint8_t& out = bitmap.coverage[static_cast<std::size_t>(y) * bitmap.width + x];
        // Where neighbouring glyphs overlap, the stronger coverage stays, so a later glyph's blank
        // pixels don't erase an earlier one.
        out = std::max(out, source.buffer[row * source.pitch + col]);
      }
    }
    pen += static_cast<int>(glyph->advance.x >> 6);
  }
  return bitmap;
}

}  // namespace sim
