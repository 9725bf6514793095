// Glyph coverage baked at build time by web/bake_glyphs.cpp from the host's FreeType font,
// so that the browser draws the same cells through the same TextRenderer.
#pragma once
#include <cstdint>

namespace host::baked {

// The sizes the application draws text at, and the bytes it can draw (printable ASCII).
inline constexpr int kSizes[] = {14, 18, 22, 24};
inline constexpr int kFirstByte = 32;
inline constexpr int kLastByte = 126;

// One rendered cell: `width` x `size` coverage bytes, of which only the rows
// [top, top + rows) can be nonzero; those are stored at `offset` in kCoverage.
struct Cell {
  std::uint8_t byte;
  std::uint8_t size;
  std::uint8_t centred;  // the ink is centred in the cell (fixed-width bytes)
  std::uint8_t width;
  std::uint8_t top;
  std::uint8_t rows;
  std::uint32_t offset;
};

struct Size {
  std::uint8_t size;
  std::uint8_t ascent;
  std::int16_t advance[kLastByte - kFirstByte + 1];  // the font's own advances
};

extern const char kFontFile[];  // the file the glyphs came from
extern const Size kSizeTable[];
extern const int kSizeCount;
extern const Cell kCells[];
extern const int kCellCount;
extern const std::uint8_t kCoverage[];

}  // namespace host::baked
