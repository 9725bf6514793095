// Text for the host's graphics service: a scalable font found by fontconfig, rendered by
// FreeType into character cells of pre-blended pixels that drawing copies row by row.
//
// The cell of a character at size s is `advance` pixels wide and s rows tall: ascent(s)
// rows above the baseline and s - ascent(s) from the baseline down, where ascent(s) is
// s scaled by the font's ascender / (ascender - descender). The cell is opaque: its
// pixels blend from the background colour (no coverage) to the foreground colour (full
// coverage); ink outside the cell is clipped.
//
// Nothing here is thread-safe: the display service calls it under its own lock.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

inline constexpr const char* kDefaultFontPattern = "DejaVu Sans";
inline constexpr const char* kFontPackage = "fonts-dejavu-core";
constexpr int kMaxTextSize = 255;  // largest size a text can be drawn at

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
};

// An open scalable font face.
class Font {
 public:
  // `pattern` is a fontconfig pattern ("DejaVu Sans", "DejaVu Sans:bold") or the path of
  // a font file (beginning with '/'). On failure returns null and says why in one line.
  static std::unique_ptr<Font> open(const std::string& pattern, std::string* why);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& file() const { return file_; }
  // Rows of a cell above the baseline at `size`.
  int ascent(int size) const;
  // The font's own advance of `byte` (taken as Latin-1) at `size`, whole pixels.
  int advance(unsigned char byte, int size);
  // Coverage of `byte` in a cell `width` wide and `size` tall. With `centre` the ink is
  // centred in the cell, else it sits at the font's own left bearing.
  void render(unsigned char byte, int size, int width, bool centre,
              std::vector<std::uint8_t>* coverage);

  struct Impl;

 private:
  explicit Font(std::unique_ptr<Impl> impl, std::string file);
  bool select_size(int size);

  std::unique_ptr<Impl> impl_;
  std::string file_;
  int selected_size_ = 0;
};

// Character cells for every (byte, size, foreground, background) drawn, cached.
class TextRenderer {
 public:
  // Replaces the font (null: none, cells are background only) and empties the caches.
  void set_font(std::unique_ptr<Font> font);
  bool has_font() const { return font_ != nullptr; }
  const Font* font() const { return font_.get(); }

  int ascent(int size);
  // Width of the cell of `byte` at `size`: at 24 the fixed widths of digits and "+-*/.",
  // with their ink centred; otherwise the font's own advance.
  int advance(unsigned char byte, int size);
  // The cell, valid until the next call on this renderer.
  const Tile& tile(unsigned char byte, int size, Rgb foreground, Rgb background);

  std::size_t cached_tiles() const { return tiles_.size(); }

 private:
  struct SizeInfo {
    int ascent = 0;
    std::array<std::int16_t, 256> advance;  // -1 until asked for
  };
  SizeInfo& size_info(int size);
  const std::vector<std::uint8_t>& coverage(unsigned char byte, int size);

  std::unique_ptr<Font> font_;
  std::unordered_map<int, SizeInfo> sizes_;  // at most kMaxTextSize entries
  std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> coverage_;
  std::size_t coverage_bytes_ = 0;
  std::unordered_map<std::uint64_t, Tile> tiles_;
  std::size_t tile_bytes_ = 0;
};

}  // namespace host
