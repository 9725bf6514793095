#include "host/cells.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace host {
namespace {

constexpr int kFixedWidthSize = 24;  // the size whose advances follow the width table
constexpr std::size_t kCoverageCacheBytes = 8u << 20;
constexpr std::size_t kTileCacheBytes = 16u << 20;
constexpr double kNoFontAscent = 0.8;  // share of a cell above the baseline without a font

// The advances the application's expression view assumes at size 24 (the twin of
// Glyph_width in screen/expression_view.cpp, which the host cannot include), for the
// bytes an expression is made of; 0 for the others (letters keep the font's own advance, so that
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
      return byte >= '0' && byte <= '9' ? 12 : 0;
  }
}

std::uint8_t blend(std::uint8_t from, std::uint8_t to, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((from * (255 - alpha) + to * alpha + 127) / 255);
}

Rgb unpack(std::uint32_t packed) {
  return {static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
          static_cast<std::uint8_t>(packed)};
}

}  // namespace

void TextCells::set_source(std::unique_ptr<GlyphSource> source) {
  source_ = std::move(source);
  for (auto& info : sizes_) info.reset();
  coverage_.clear();
  coverage_bytes_ = 0;
  for (Entry& entry : tiles_) entry = Entry();
  tile_bytes_ = 0;
}

std::unique_ptr<TextCells::SizeInfo> TextCells::make_size_info(int size) const {
  auto info = std::make_unique<SizeInfo>();
  info->ascent = source_ ? source_->ascent(size)
                         : static_cast<int>(std::lround(size * kNoFontAscent));
  info->advance.fill(-1);
  return info;
}

int TextCells::measure(SizeInfo& info, unsigned char byte, int size) {
  const int fixed = size == kFixedWidthSize ? fixed_width(byte) : 0;
  int width = 0;
  if (fixed > 0) {
    width = fixed;
  } else if (source_) {
    width = std::clamp(source_->advance(byte, size), 0, 4 * kMaxTextSize);
  } else {
    // Without a font every cell is as wide as a digit would be.
    width = static_cast<int>(std::max(1L, std::lround(12.0 * size / kFixedWidthSize)));
  }
  info.advance[byte] = static_cast<std::int16_t>(width);
  return width;
}

const std::vector<std::uint8_t>& TextCells::coverage(unsigned char byte, int size) {
  const std::uint32_t key = byte | static_cast<std::uint32_t>(size) << 8;
  auto found = coverage_.find(key);
  if (found != coverage_.end()) return found->second;
  std::vector<std::uint8_t> cells;
  const int width = advance(byte, size);
  if (source_) {
    source_->render(byte, size, width, size == kFixedWidthSize && fixed_width(byte) > 0,
                    &cells);
  }
  cells.resize(static_cast<std::size_t>(width) * size, 0);
  // A bounded cache: start again rather than grow without end.
  if (coverage_bytes_ + cells.size() > kCoverageCacheBytes) {
    coverage_.clear();
    coverage_bytes_ = 0;
  }
  coverage_bytes_ += cells.size();
  return coverage_.emplace(key, std::move(cells)).first->second;
}

const Tile& TextCells::fill(Entry& entry, CellKey key) {
  const auto byte = static_cast<unsigned char>(key & 0xff);
  const int size = static_cast<int>((key >> 8) & 0xff);
  const Rgb foreground = unpack(static_cast<std::uint32_t>(key >> 16) & 0xffffff);
  const Rgb background = unpack(static_cast<std::uint32_t>(key >> 40) & 0xffffff);
  const std::vector<std::uint8_t>& cells = coverage(byte, size);
  Tile& tile = entry.tile;
  tile_bytes_ -= tile.rgb.capacity();
  tile.width = advance(byte, size);
  tile.height = size;
  tile.rgb.resize(cells.size() * 3);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    tile.rgb[3 * i] = blend(background.red, foreground.red, cells[i]);
    tile.rgb[3 * i + 1] = blend(background.green, foreground.green, cells[i]);
    tile.rgb[3 * i + 2] = blend(background.blue, foreground.blue, cells[i]);
  }
  // No coverage blends to exactly the background.
  tile.ink_top = tile.height;
  tile.ink_bottom = 0;
  for (int row = 0; row < tile.height && tile.width > 0; ++row) {
    const auto first = cells.begin() + static_cast<std::ptrdiff_t>(row) * tile.width;
    if (std::any_of(first, first + tile.width, [](std::uint8_t c) { return c != 0; })) {
      tile.ink_top = std::min(tile.ink_top, row);
      tile.ink_bottom = row + 1;
    }
  }
  if (tile.ink_bottom == 0) tile.ink_top = 0;
  entry.filled = true;
  entry.key = key;
  tile_bytes_ += tile.rgb.capacity();
  // A bounded cache: huge sizes give back the storage of every other cell.
  if (tile_bytes_ > kTileCacheBytes) {
    for (Entry& other : tiles_) {
      if (&other == &entry) continue;
      tile_bytes_ -= other.tile.rgb.capacity();
      other = Entry();
    }
  }
  return tile;
}

std::size_t TextCells::cached_tiles() const {
  return static_cast<std::size_t>(
      std::count_if(tiles_.begin(), tiles_.end(), [](const Entry& e) { return e.filled; }));
}

}  // namespace host
