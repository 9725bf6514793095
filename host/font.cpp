/*
 * Turns single bytes of text into pixels: a font file is found through fontconfig, opened with
 * FreeType, rendered to 8-bit coverage cells and blended into RGB tiles. TextRenderer sits in
 * front of Font and asks it for an ascent, an advance or a rendering only when its caches lack the
 * answer; tile() builds on coverage(), which builds on advance(). With no font, it falls back to
 * computed metrics and blank cells. Nothing here takes a lock, although look-ups fill caches and
 * change the face's current size, so the caller must keep calls on one object from overlapping.
 */
#include "host/font.h"

// The browser build has no FreeType: its Font answers from glyphs baked at build time by
// this file's Font (host/web/baked_font.cpp); the TextRenderer below is shared.
#ifndef PLENVIK_BAKED_GLYPHS
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

#include <algorithm>
#include <cmath>
#include <utility>

namespace host {
namespace {

constexpr int kFixedWidthSize = 24;  // the size whose advances follow the width table
// Both limits count pixel data only, not the overhead of the containers. A 12 by 24 cell takes 288
// bytes as coverage and 864 as a tile.
constexpr std::size_t kCoverageCacheBytes = 8u << 20;
constexpr std::size_t kTileCacheBytes = 16u << 20;
constexpr double kNoFontAscent = 0.8;  // share of a cell above the baseline without a font

// The advances the application's expression view assumes at size 24, for the bytes an
// expression is made of; 0 for the others (letters keep the font's own advance, so that
// "Error" stays in its box and "Delete" on the screen).
int fixed_width(unsigned char byte) {
  switch (byte) {
    case '*':
      return 11;
    case '+':
      return 20;
    case '-':
      return 8;
    case '.':
      return 6;
    case '/':
      return 10;
    default:
      // 0 means "no fixed width", and advance() then turns to the font or the fallback.
      return byte >= '0' && byte <= '9' ? 12 : 0;
  }
}

#ifndef PLENVIK_BAKED_GLYPHS
std::string install_hint() {
  return std::string("; install the Debian package ") + kFontPackage;
}

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// The file of the best match for `pattern`, refused when it is not the family asked for
// (fontconfig always offers some fallback).
bool find_font_file(const std::string& pattern, std::string* file, int* index,
                    std::string* why) {
  std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
  if (!config) {
    *why = "fontconfig cannot load its configuration" + install_hint();
    return false;
  }
  PatternPtr wanted(FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str())));
  if (!wanted) {
    *why = "\"" + pattern + "\" is not a fontconfig pattern";
    return false;
  }
  // The family is copied before the substitutions below, which can add other families to the
  // pattern. It stays empty when the pattern names none, and then whatever match is offered is
  // accepted.
  std::string family;
  FcChar8* value = nullptr;
  if (FcPatternGetString(wanted.get(), FC_FAMILY, 0, &value) == FcResultMatch) {
    family = reinterpret_cast<const char*>(value);
  }
  FcPatternAddBool(wanted.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config.get(), wanted.get(), FcMatchPattern);
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(config.get(), wanted.get(), &result));
  if (!match) {
    *why = "no font found for \"" + pattern + "\"" + install_hint();
    return false;
  }
  if (!family.empty()) {
    bool same = false;
    std::string offered;
    // A font can list several family names, so a match with any of them will do, ignoring case;
    // the first is kept for the message.
    for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &value) == FcResultMatch;
         ++i) {
      if (i == 0) offered = reinterpret_cast<const char*>(value);
      if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) {
        same = true;
      }
    }
    if (!same) {
      *why = "font \"" + family + "\" not found (fontconfig offers \"" + offered + "\")" +
             install_hint();
      return false;
    }
  }
  if (FcPatternGetString(match.get(), FC_FILE, 0, &value) != FcResultMatch) {
    *why = "fontconfig gives no file for \"" + pattern + "\"" + install_hint();
    return false;
  }
  *file = reinterpret_cast<const char*>(value);
  // If the match has no index, the caller's value stays, which is 0 from Font::open().
  int found_index = 0;
  if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &found_index) == FcResultMatch) {
    *index = found_index;
  }
  return true;
}

#endif  // PLENVIK_BAKED_GLYPHS

}  // namespace

#ifndef PLENVIK_BAKED_GLYPHS
// Owns the FreeType library and the one face opened from it. Either may be null when Font::open()
// gives up halfway, and the destructor copes with that.
struct Font::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  double ascender = 0;    // font units above the baseline
  double line_units = 0;  // font units of one line: ascender - descender

  ~Impl() {
    // The face must go first: FT_Done_FreeType also destroys the faces of its library, so the
    // other order would release the face twice.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

Font::Font(std::unique_ptr<Impl> impl, std::string file)
    : impl_(std::move(impl)), file_(std::move(file)) {}

// Defined here because destroying impl_ needs the complete Impl.
Font::~Font() = default;

std::unique_ptr<Font> Font::open(const std::string& pattern, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  std::string file;
  int index = 0;
  // A pattern that starts with '/' is taken as a file path: fontconfig is skipped, and face 0 of
  // the file is opened.
  if (!pattern.empty() && pattern[0] == '/') {
    file = pattern;
  } else if (!find_font_file(pattern.empty() ? kDefaultFontPattern : pattern, &file, &index,
                             why)) {
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) {
    impl->library = nullptr;
    *why = "FreeType cannot start";
    return nullptr;
  }
  FT_Error error = FT_New_Face(impl->library, file.c_str(), index, &impl->face);
  if (error != 0) {
    impl->face = nullptr;
    *why = "cannot open the font file " + file + " (FreeType error " +
           std::to_string(error) + ")" + install_hint();
    return nullptr;
  }
  FT_Face face = impl->face;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    *why = "the font file " + file + " is not scalable" + install_hint();
    return nullptr;
  }
  // With the Unicode charmap, a byte is looked up as the code point of the same number, so bytes
  // from 0x80 up read as Latin-1.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  // The descender is normally negative, so subtracting it adds the part below the baseline: 1900
  // and -500 give 2400 units. The fallbacks keep the line above zero, as select_size() and
  // ascent() divide by it.
  double line = static_cast<double>(face->ascender) - face->descender;
  if (line <= 0) line = face->height;
  if (line <= 0) line = face->units_per_EM;
  impl->line_units = line;
  impl->ascender = std::clamp<double>(face->ascender, 0, line);
  return std::unique_ptr<Font>(new Font(std::move(impl), file));
}

// Remembers the size last set on the face, so that repeated calls cost nothing. Heights are in
// 1/64 pixel: for size 24, 2048 units per em and a line of 2400 units, 24 * 64 * 2048 / 2400
// rounds to 1311, an em of about 20.5 pixels.
bool Font::select_size(int size) {
  if (size == selected_size_) return true;
  // The character height that makes one line (ascender - descender) `size` pixels.
  FT_F26Dot6 height =
      std::lround(size * 64.0 * impl_->face->units_per_EM / impl_->line_units);
  // At 72 dpi a point is one pixel, and a width of 0 means the same as the height. On failure the
  // remembered size is forgotten, so the next call tries again.
  if (FT_Set_Char_Size(impl_->face, 0, std::max<FT_F26Dot6>(height, 1), 72, 72) != 0) {
    selected_size_ = 0;
    return false;
  }
  selected_size_ = size;
  return true;
}

// Baseline row within a cell of `size` rows: with 1900 of 2400 units above the baseline, size 24
// gives 19.
int Font::ascent(int size) const {
  long rows = std::lround(size * impl_->ascender / impl_->line_units);
  return static_cast<int>(std::clamp<long>(rows, 0, size));
}

int Font::advance(unsigned char byte, int size) {
  if (!select_size(size)) return 0;
  FT_UInt glyph = FT_Get_Char_Index(impl_->face, byte);
  if (FT_Load_Glyph(impl_->face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) {
    return 0;
  }
  // The advance is in 1/64 pixel; adding 32 rounds to the nearest pixel, so 743 becomes 12. The
  // clamp also keeps the result from going negative, which TextRenderer::advance() would read as
  // "not measured yet".
  long pixels = (impl_->face->glyph->advance.x + 32) >> 6;
  return static_cast<int>(std::clamp<long>(pixels, 0, 4 * kMaxTextSize));
}

void Font::render(unsigned char byte, int size, int width, bool centre,
                  std::vector<std::uint8_t>* coverage) {
  // Sized and zeroed before anything can fail, so each early return leaves a blank cell of the
  // right size.
  coverage->assign(static_cast<std::size_t>(width) * size, 0);
  if (!select_size(size)) return;
  FT_UInt glyph = FT_Get_Char_Index(impl_->face, byte);
  if (FT_Load_Glyph(impl_->face, glyph,
                    FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) {
    return;
  }
  const FT_GlyphSlot slot = impl_->face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || !bitmap.buffer) return;
  const int columns = static_cast<int>(bitmap.width);
  const int rows = static_cast<int>(bitmap.rows);
  // Centring serves widths that come from the table and not from the font: 9 columns in a width of
  // 12 start at column 1. A glyph wider than its cell starts at a negative column and is clipped
  // on both sides.
  const int left = centre ? (width - columns) / 2 : slot->bitmap_left;
  const int top = ascent(size) - slot->bitmap_top;
  for (int r = 0; r < rows; ++r) {
    const int cell_row = top + r;
    if (cell_row < 0 || cell_row >= size) continue;
    // A negative pitch means that the rows are stored bottom up, so they are read from the far
    // end.
    const unsigned char* source =
        bitmap.pitch >= 0 ? bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch
                          : bitmap.buffer + static_cast<std::ptrdiff_t>(rows - 1 - r) *
                                                -bitmap.pitch;
    std::uint8_t* target = coverage->data() + static_cast<std::size_t>(cell_row) * width;
    for (int c = 0; c < columns; ++c) {
      const int cell_column = left + c;
      if (cell_column < 0 || cell_column >= width) continue;
      target[cell_column] = std::max<std::uint8_t>(target[cell_column], source[c]);
    }
  }
}

#endif  // PLENVIK_BAKED_GLYPHS

// Every cached value depends on the font, so all three caches are emptied with it. References
// returned earlier by coverage() or tile() are then no longer valid.
void TextRenderer::set_font(std::unique_ptr<Font> font) {
  font_ = std::move(font);
  sizes_.clear();
  coverage_.clear();
  coverage_bytes_ = 0;
  tiles_.clear();
  tile_bytes_ = 0;
}

TextRenderer::SizeInfo& TextRenderer::size_info(int size) {
  auto found = sizes_.find(size);
  if (found != sizes_.end()) return found->second;
  SizeInfo info;
  info.ascent = font_ ? font_->ascent(size)
                      : static_cast<int>(std::lround(size * kNoFontAscent));
  // -1 marks an advance not worked out yet; 0 is a valid width.
  info.advance.fill(-1);
  return sizes_.emplace(size, info).first->second;
}

int TextRenderer::ascent(int size) { return size_info(size).ascent; }

int TextRenderer::advance(unsigned char byte, int size) {
  SizeInfo& info = size_info(size);
  std::int16_t& width = info.advance[byte];
  if (width < 0) {
    // The table wins at size 24 even without a font. `width` refers into the cached entry, so
    // assigning it also stores the result.
    const int fixed = size == kFixedWidthSize ? fixed_width(byte) : 0;
    if (fixed > 0) {
      width = static_cast<std::int16_t>(fixed);
    } else if (font_) {
      width = static_cast<std::int16_t>(font_->advance(byte, size));
    } else {
      // Without a font every cell is as wide as a digit would be.
      width = static_cast<std::int16_t>(
          std::max(1L, std::lround(12.0 * size / kFixedWidthSize)));
    }
  }
  return width;
}

const std::vector<std::uint8_t>& TextRenderer::coverage(unsigned char byte, int size) {
  // The byte fills the low 8 bits and the size starts at bit 8: 'A' at size 24 gives 0x1841.
  const std::uint32_t key = byte | static_cast<std::uint32_t>(size) << 8;
  auto found = coverage_.find(key);
  if (found != coverage_.end()) return found->second;
  std::vector<std::uint8_t> cells;
  const int width = advance(byte, size);
  if (font_) {
    font_->render(byte, size, width, size == kFixedWidthSize && fixed_width(byte) > 0,
                  &cells);
  } else {
    cells.assign(static_cast<std::size_t>(width) * size, 0);
  }
  // A bounded cache: start again rather than grow without end.
  if (coverage_bytes_ + cells.size() > kCoverageCacheBytes) {
    // Emptying the cache ends references from earlier calls, so a caller must not keep one across
    // another coverage() call.
    coverage_.clear();
    coverage_bytes_ = 0;
  }
  coverage_bytes_ += cells.size();
  return coverage_.emplace(key, std::move(cells)).first->second;
}

const Tile& TextRenderer::tile(unsigned char byte, int size, Rgb foreground, Rgb background) {
  auto pack = [](Rgb colour) {
    return static_cast<std::uint64_t>(colour.red) << 16 |
           static_cast<std::uint64_t>(colour.green) << 8 | colour.blue;
  };
  // Bits 0 to 7 hold the byte, 8 to 15 the size, 16 to 39 the foreground and 40 to 63 the
  // background.
  const std::uint64_t key = byte | static_cast<std::uint64_t>(size & 0xff) << 8 |
                            pack(foreground) << 16 | pack(background) << 40;
  auto found = tiles_.find(key);
  if (found != tiles_.end()) return found->second;

  // This reference lasts through the loop because advance() does not touch the coverage cache.
  const std::vector<std::uint8_t>& cells = coverage(byte, size);
  Tile tile;
  tile.width = advance(byte, size);
  tile.height = size;
  tile.rgb.resize(cells.size() * 3);
  auto blend = [](std::uint8_t from, std::uint8_t to, std::uint8_t alpha) {
    // Adding 127 rounds to nearest, and alpha 0 and 255 give exactly `from` and `to`. From 10 to
    // 200 at alpha 128 is 26997 / 255, which gives 105.
    return static_cast<std::uint8_t>((from * (255 - alpha) + to * alpha + 127) / 255);
  };
  for (std::size_t i = 0; i < cells.size(); ++i) {
    tile.rgb[3 * i] = blend(background.red, foreground.red, cells[i]);
    tile.rgb[3 * i + 1] = blend(background.green, foreground.green, cells[i]);
    tile.rgb[3 * i + 2] = blend(background.blue, foreground.blue, cells[i]);
  }
  if (tile_bytes_ + tile.rgb.size() > kTileCacheBytes) {
    tiles_.clear();
    tile_bytes_ = 0;
  }
  tile_bytes_ += tile.rgb.size();
  return tiles_.emplace(key, std::move(tile)).first->second;
}

}  // namespace host
