// Where the graphics service's text comes from: a source of glyph coverage at a pixel
// size. The FreeType font (host/linux/font.cpp) is one; a build without FreeType links
// another definition of open_glyph_source. Nothing here is thread-safe.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

inline constexpr const char* kDefaultFontPattern = "DejaVu Sans";
inline constexpr const char* kFontPackage = "fonts-dejavu-core";
constexpr int kMaxTextSize = 255;  // largest size a text can be drawn at

class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  // Rows of a cell above the baseline at `size` (0..size).
  virtual int ascent(int size) const = 0;
  // The source's own advance of `byte` (taken as Latin-1) at `size`, whole pixels.
  virtual int advance(unsigned char byte, int size) = 0;
  // Coverage (0..255) of `byte` in a cell `width` wide and `size` tall, row by row. With
  // `centre` the ink is centred in the cell, else it sits at the glyph's own left bearing.
  virtual void render(unsigned char byte, int size, int width, bool centre,
                      std::vector<std::uint8_t>* coverage) = 0;
};

// `text` in one line of cells `size` tall, each as wide as its character's source
// advance (characters without one take no room), as coverage: one byte a pixel, row by row.
struct LineCoverage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};
LineCoverage line_coverage(GlyphSource& glyphs, const std::string& text, int size);

// The glyphs for `pattern` (a font pattern, or a font file's path beginning with '/').
// On failure returns null and says why in one line, naming the package to install.
std::unique_ptr<GlyphSource> open_glyph_source(const std::string& pattern, std::string* why);

}  // namespace host
