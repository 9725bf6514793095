/*
 * Lays a text out as one row of glyph cells in two passes: the first collects the advances to size
 * the buffer, the second renders each cell and copies it in at the pen.
 */
#include "host/glyphs.h"

#include <algorithm>

namespace host {

LineCoverage line_coverage(GlyphSource& glyphs, const std::string& text, int size) {
  LineCoverage line;
  if (size <= 0) return line;
  std::vector<int> advances;
  int width = 0;
  for (unsigned char c : text) {
    advances.push_back(glyphs.advance(c, size));
    width += std::max(advances.back(), 0);
  }
  // An empty text still gets one blank column, so the line is never zero wide.
  line.width = std::max(width, 1);
  line.height = size;
  line.coverage.assign(static_cast<std::size_t>(line.width) * line.height, 0);
  std::vector<std::uint8_t> cell;
  int pen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int advance = advances[i];
    if (advance <= 0) continue;
    glyphs.render(static_cast<unsigned char>(text[i]), size, advance, false, &cell);
    for (int row = 0; row < size; ++row) {
      std::copy_n(&cell[static_cast<std::size_t>(row) * advance], advance,
                  &line.coverage[static_cast<std::size_t>(row) * line.width + pen]);
    }
    pen += advance;
  }
  return line;
}

}  // namespace host
