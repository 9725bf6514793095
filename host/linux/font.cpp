/*
 * Turns a font pattern or path into an open FreeType face and rasterises single characters from it
 * into coverage cells. Opening tries a fixed file for the default pattern, then asks fontconfig
 * unless given a path, and ends in open_file, which checks the face and fixes the ascender and
 * line height that later scaling uses. Measuring and rendering both go through select_size,
 * sharing the one size set on the face, and each loads its glyph into the face's slot, replacing
 * the last one there.
 */
#include "host/linux/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace host {
namespace {

// Where Debian's fonts-dejavu-core puts the default family's regular face; opening it
// directly saves fontconfig's configuration parse, the larger part of start-up.
constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// What would provide the font of `pattern`, when that is known; nothing otherwise, as
// advice to install some other font would not give the one asked for.
std::string install_hint(const std::string& pattern) {
  const std::string package = font_package(pattern);
  return package.empty() ? "" : "; the Debian package " + package + " provides it";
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
  // A configuration of its own, not fontconfig's global one; the deleter frees it on each return
  // path.
  std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
  if (!config) {
    *why = "fontconfig cannot load its configuration; the Debian package fontconfig-config "
           "provides it";
    return false;
  }
  PatternPtr wanted(FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str())));
  if (!wanted) {
    *why = "\"" + pattern + "\" is not a fontconfig pattern";
    return false;
  }
  // Copied before the substitutions below, which can add other families to the pattern; the check
  // after the match needs the name that was asked for.
  std::string family;
  FcChar8* value = nullptr;
  if (FcPatternGetString(wanted.get(), FC_FAMILY, 0, &value) == FcResultMatch) {
    family = reinterpret_cast<const char*>(value);
  }
  FcPatternAddBool(wanted.get(), FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitutions to have run on the pattern first, the configuration's
  // rules and then the defaults.
  FcConfigSubstitute(config.get(), wanted.get(), FcMatchPattern);
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(config.get(), wanted.get(), &result));
  if (!match) {
    *why = "no font found for \"" + pattern + "\"" + install_hint(pattern);
    return false;
  }
  // A pattern without a family, such as ":bold", takes whatever font matches best.
  if (!family.empty()) {
    bool same = false;
    std::string offered;
    // A font can carry several family names, so one equal name at any position is enough; the
    // first is kept for the message.
    for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &value) == FcResultMatch;
         ++i) {
      if (i == 0) offered = reinterpret_cast<const char*>(value);
      if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) {
        same = true;
      }
    }
    if (!same) {
      *why = "font \"" + family + "\" not found (fontconfig offers \"" + offered + "\")" +
             install_hint(pattern);
      return false;
    }
  }
  if (FcPatternGetString(match.get(), FC_FILE, 0, &value) != FcResultMatch) {
    *why = "fontconfig gives no file for \"" + pattern + "\"" + install_hint(pattern);
    return false;
  }
  *file = reinterpret_cast<const char*>(value);
  // Selects the face inside a file that holds several; when fontconfig gives none, the caller's 0
  // stands.
  int found_index = 0;
  if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &found_index) == FcResultMatch) {
    *index = found_index;
  }
  return true;
}

}  // namespace

std::string font_package(const std::string& pattern) {
  if (pattern.empty() || pattern[0] == '/') return "";
  // Without a ':' find gives npos and the whole pattern is the family; "DejaVu Sans :bold" leaves
  // "DejaVu Sans " and the loop below drops the space.
  std::string family = pattern.substr(0, pattern.find(':'));
  while (!family.empty() && family.back() == ' ') family.pop_back();
  struct Known {
    const char* family;
    const char* package;
  };
  static constexpr Known kKnown[] = {
      {"DejaVu Sans", kFontPackage},             {"DejaVu Sans Mono", kFontPackage},
      {"DejaVu Serif", kFontPackage},            {"Liberation Sans", "fonts-liberation"},
      {"Liberation Serif", "fonts-liberation"},  {"Liberation Mono", "fonts-liberation"},
      {"Noto Sans", "fonts-noto-core"},          {"Noto Serif", "fonts-noto-core"},
      {"Noto Sans Mono", "fonts-noto-mono"},
  };
  for (const Known& known : kKnown) {
    if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(family.c_str()),
                           reinterpret_cast<const FcChar8*>(known.family)) == 0) {
      return known.package;
    }
  }
  return "";
}

struct Font::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  double ascender = 0;    // font units above the baseline
  double line_units = 0;  // font units of one line: ascender - descender

  // The face belongs to the library, so it has to go first.
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

Font::Font(std::unique_ptr<Impl> impl, std::string file)
    : impl_(std::move(impl)), file_(std::move(file)) {}

Font::~Font() = default;

std::unique_ptr<Font> Font::open(const std::string& pattern, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  const std::string wanted = pattern.empty() ? kDefaultFontPattern : pattern;
  if (wanted == kDefaultFontPattern) {
    // A failure here is not final, so its reason is dropped and the same pattern goes on to
    // fontconfig.
    std::string ignored_why;
    if (std::unique_ptr<Font> font = open_file(kDefaultFontFile, 0, kDefaultFontPattern,
                                               &ignored_why)) {
      return font;
    }
  }
  std::string file;
  int index = 0;
  if (wanted[0] == '/') {
    file = wanted;
  } else if (!find_font_file(wanted, &file, &index, why)) {
    return nullptr;
  }
  // A null family skips the name and style check: a path is taken as given, and find_font_file has
  // already compared the family.
  return open_file(file, index, nullptr, why);
}

std::unique_ptr<Font> Font::open_file(const std::string& file, int index, const char* family,
                                      std::string* why) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) {
    impl->library = nullptr;
    *why = "FreeType cannot start";
    return nullptr;
  }
  FT_Error error = FT_New_Face(impl->library, file.c_str(), index, &impl->face);
  if (error != 0) {
    // Kept null after a failure, so that ~Impl releases only the library.
    impl->face = nullptr;
    *why = "cannot open the font file " + file + " (FreeType error " +
           std::to_string(error) + ")";
    return nullptr;
  }
  FT_Face face = impl->face;
  // A known file stands in for fontconfig only while it is the regular face of the family.
  if (family && (!face->family_name || std::strcmp(face->family_name, family) != 0 ||
                 (face->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC)) != 0)) {
    *why = "the font file " + file + " is not the regular " + family;
    return nullptr;
  }
  // units_per_EM is a factor of the height in select_size, so a face without it cannot be sized.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    *why = "the font file " + file + " is not scalable";
    return nullptr;
  }
  // Latin-1 codes equal the first 256 Unicode code points, so with this charmap a byte serves
  // directly as the character code.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  // The descender is normally negative, so 900 and -300 make a line of 1200 units. The fallbacks
  // keep the value above zero, since select_size and ascent divide by it.
  double line = static_cast<double>(face->ascender) - face->descender;
  if (line <= 0) line = face->height;
  if (line <= 0) line = face->units_per_EM;
  impl->line_units = line;
  impl->ascender = std::clamp<double>(face->ascender, 0, line);
  return std::unique_ptr<Font>(new Font(std::move(impl), file));
}

// Sets the face to `size` unless it is already there. With 1000 units per em and a line of 1200,
// size 24 gives 24 * 64 * 1000 / 1200 = 1280, which is 20 pixels in FreeType's 1/64 units; at 72
// dpi a point is a pixel. A failure resets the remembered size, so the next call tries again.
bool Font::select_size(int size) {
  if (size == selected_size_) return true;
  // The character height that makes one line (ascender - descender) `size` pixels.
  FT_F26Dot6 height =
      std::lround(size * 64.0 * impl_->face->units_per_EM / impl_->line_units);
  if (FT_Set_Char_Size(impl_->face, 0, std::max<FT_F26Dot6>(height, 1), 72, 72) != 0) {
    selected_size_ = 0;
    return false;
  }
  selected_size_ = size;
  return true;
}

// Pure arithmetic that leaves the face's selected size alone: an ascender of 900 in a line of 1200
// gives 18 rows at size 24.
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
  // Rounds 1/64 pixels to whole ones: 650 gives 682 >> 6 = 10, and 672, exactly 10.5, gives 11.
  long pixels = (impl_->face->glyph->advance.x + 32) >> 6;
  return static_cast<int>(std::clamp<long>(pixels, 0, 4 * kMaxTextSize));
}

void Font::render(unsigned char byte, int size, int width, bool centre,
                  std::vector<std::uint8_t>* coverage) {
  // Zeroed first, so each early return below leaves a blank cell of the full size.
  coverage->assign(static_cast<std::size_t>(width) * size, 0);
  if (!select_size(size)) return;
  FT_UInt glyph = FT_Get_Char_Index(impl_->face, byte);
  if (FT_Load_Glyph(impl_->face, glyph,
                    FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) {
    return;
  }
  const FT_GlyphSlot slot = impl_->face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  // A glyph without ink, such as a space, may have no buffer to copy.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || !bitmap.buffer) return;
  const int columns = static_cast<int>(bitmap.width);
  const int rows = static_cast<int>(bitmap.rows);
  // Ink 9 wide in a cell of 15 starts at column 3; ink 20 wide starts at -2 and is clipped on both
  // sides.
  const int left = centre ? (width - columns) / 2 : slot->bitmap_left;
  // bitmap_top counts rows from the baseline up to the top of the ink: with an ascent of 18 and a
  // bitmap_top of 14, the ink starts at row 4.
  const int top = ascent(size) - slot->bitmap_top;
  for (int r = 0; r < rows; ++r) {
    const int cell_row = top + r;
    if (cell_row < 0 || cell_row >= size) continue;
    // A negative pitch is read as rows stored bottom up, so row r is counted back from the last
    // one.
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

std::unique_ptr<GlyphSource> open_glyph_source(const std::string& pattern, std::string* why) {
  return Font::open(pattern, why);
}

}  // namespace host
