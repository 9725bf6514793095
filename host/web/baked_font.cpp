// The browser's Font: what the host's FreeType font answered at build time, looked up in
// the baked tables. A size or byte that was not baked draws as an empty cell.
#include <algorithm>
#include <cstring>

#include "host/font.h"
#include "host/web/baked_glyphs.h"

namespace host {

struct Font::Impl {};

Font::Font(std::unique_ptr<Impl> impl, std::string file)
    : impl_(std::move(impl)), file_(std::move(file)) {}

Font::~Font() = default;

namespace {

const baked::Size* size_entry(int size) {
  for (int i = 0; i < baked::kSizeCount; ++i) {
    if (baked::kSizeTable[i].size == size) return &baked::kSizeTable[i];
  }
  return nullptr;
}

bool baked_byte(unsigned char byte) {
  return byte >= baked::kFirstByte && byte <= baked::kLastByte;
}

}  // namespace

// There is one font, the baked one, whatever the pattern.
std::unique_ptr<Font> Font::open(const std::string& /*pattern*/, std::string* /*why*/) {
  return std::unique_ptr<Font>(new Font(std::make_unique<Impl>(), baked::kFontFile));
}

bool Font::select_size(int size) {
  selected_size_ = size;
  return size_entry(size) != nullptr;
}

int Font::ascent(int size) const {
  const baked::Size* entry = size_entry(size);
  return entry ? entry->ascent : 0;
}

int Font::advance(unsigned char byte, int size) {
  const baked::Size* entry = size_entry(size);
  if (!entry || !baked_byte(byte)) return 0;
  return entry->advance[byte - baked::kFirstByte];
}

void Font::render(unsigned char byte, int size, int width, bool centre,
                  std::vector<std::uint8_t>* coverage) {
  coverage->assign(static_cast<std::size_t>(width) * size, 0);
  for (int i = 0; i < baked::kCellCount; ++i) {
    const baked::Cell& cell = baked::kCells[i];
    if (cell.byte != byte || cell.size != size || cell.centred != centre) continue;
    if (cell.width != width) return;  // not a cell the renderer was baked for
    std::memcpy(coverage->data() + static_cast<std::size_t>(cell.top) * width,
                baked::kCoverage + cell.offset, static_cast<std::size_t>(cell.rows) * width);
    return;
  }
}

}  // namespace host
