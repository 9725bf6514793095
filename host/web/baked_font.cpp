// The browser's glyph source: what the host's FreeType font answered at build time,
// looked up in the baked tables. A size or byte that was not baked draws as an empty cell.
#include <cstring>

#include "host/glyphs.h"
#include "host/web/baked_glyphs.h"

namespace host {
namespace {

const baked::Size* size_entry(int size) {
  for (int i = 0; i < baked::kSizeCount; ++i) {
    if (baked::kSizeTable[i].size == size) return &baked::kSizeTable[i];
  }
  return nullptr;
}

class BakedGlyphs : public GlyphSource {
 public:
  int ascent(int size) const override {
    const baked::Size* entry = size_entry(size);
    return entry ? entry->ascent : 0;
  }

  int advance(unsigned char byte, int size) override {
    const baked::Size* entry = size_entry(size);
    if (!entry || byte < baked::kFirstByte || byte > baked::kLastByte) return 0;
    return entry->advance[byte - baked::kFirstByte];
  }

  void render(unsigned char byte, int size, int width, bool centre,
              std::vector<std::uint8_t>* coverage) override {
    coverage->assign(static_cast<std::size_t>(width) * size, 0);
    for (int i = 0; i < baked::kCellCount; ++i) {
      const baked::Cell& cell = baked::kCells[i];
      if (cell.byte != byte || cell.size != size || cell.centred != centre) continue;
      if (cell.width != width) return;  // not a cell the graphics service was baked for
      std::memcpy(coverage->data() + static_cast<std::size_t>(cell.top) * width,
                  baked::kCoverage + cell.offset, static_cast<std::size_t>(cell.rows) * width);
      return;
    }
  }
};

}  // namespace

// There is one font, the baked one, whatever the pattern.
std::unique_ptr<GlyphSource> open_glyph_source(const std::string& /*pattern*/,
                                               std::string* /*why*/) {
  return std::make_unique<BakedGlyphs>();
}

}  // namespace host
