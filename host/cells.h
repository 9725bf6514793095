// Character cells for the host's graphics service: each character of a text drawn at a
// size in two colours is a cell of pre-blended pixels, advance pixels wide and size rows
// tall, opaque: its pixels blend from the background colour (no coverage) to the
// foreground colour (full coverage). Cells come from a glyph source and are cached.
//
// Nothing here is thread-safe: the graphics service calls it under its own lock.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/glyphs.h"

namespace host {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// One character cell: width x height pixels, 3 bytes a pixel, row-major.
struct Tile {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  // Rows [ink_top, ink_bottom) hold every pixel that is not the background colour.
  int ink_top = 0;
  int ink_bottom = 0;
};

// What a cell shows, in 64 bits: byte, size and the two colours. For one glyph source,
// cells with equal keys have equal pixels.
using CellKey = std::uint64_t;

constexpr std::uint32_t pack(Rgb color) {
  return static_cast<std::uint32_t>(color.red) << 16 |
         static_cast<std::uint32_t>(color.green) << 8 | color.blue;
}

constexpr CellKey cell_key(unsigned char byte, int size, Rgb foreground, Rgb background) {
  return byte | static_cast<CellKey>(size & 0xff) << 8 |
         static_cast<CellKey>(pack(foreground)) << 16 |
         static_cast<CellKey>(pack(background)) << 40;
}

class TextCells {
 public:
  // Replaces the glyph source (null: none, cells are background only); empties the caches.
  void set_source(std::unique_ptr<GlyphSource> source);
  bool has_source() const { return source_ != nullptr; }

  // Widths and the ascent of one size, looked up once per text.
  struct SizeInfo {
    int ascent = 0;
    std::array<std::int16_t, 256> advance;  // -1 until asked for
  };
  SizeInfo& size_info(int size) {
    std::unique_ptr<SizeInfo>& info = sizes_[static_cast<std::size_t>(size) & 0xff];
    if (!info) info = make_size_info(size);
    return *info;
  }
  int ascent(int size) { return size_info(size).ascent; }
  // Width of the cell of `byte` at `size`: at 24 the fixed widths of digits and "+-*/.",
  // with their ink centred; otherwise the source's own advance.
  int advance(SizeInfo& info, unsigned char byte, int size) {
    const int width = info.advance[byte];
    return width >= 0 ? width : measure(info, byte, size);
  }
  int advance(unsigned char byte, int size) { return advance(size_info(size), byte, size); }

  // The cell of `key`, valid until the next call on this object.
  const Tile& tile(CellKey key) {
    Entry& entry = tiles_[slot(key)];
    if (entry.filled && entry.key == key) return entry.tile;
    return fill(entry, key);
  }

  std::size_t cached_tiles() const;

 private:
  static constexpr int kTileSlotBits = 9;
  struct Entry {
    bool filled = false;
    CellKey key = 0;
    Tile tile;
  };
  static std::size_t slot(CellKey key) {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> (64 - kTileSlotBits));
  }
  std::unique_ptr<SizeInfo> make_size_info(int size) const;
  int measure(SizeInfo& info, unsigned char byte, int size);
  const std::vector<std::uint8_t>& coverage(unsigned char byte, int size);
  const Tile& fill(Entry& entry, CellKey key);

  std::unique_ptr<GlyphSource> source_;
  std::array<std::unique_ptr<SizeInfo>, 256> sizes_;
  std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> coverage_;
  std::size_t coverage_bytes_ = 0;
  // Direct-mapped: a key has one slot, and a new key there replaces the old one.
  std::vector<Entry> tiles_ = std::vector<Entry>(std::size_t{1} << kTileSlotBits);
  std::size_t tile_bytes_ = 0;
};

}  // namespace host
